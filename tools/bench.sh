#!/usr/bin/env bash
# The benchmark, end to end: builds quelp.dll and the benchmark programs in
# Release, generates the trees inside a Wine prefix of its own, runs every
# comparison, and writes bench/results/report.md and time-vs-size.png.
# Not part of tools/test.sh; takes some 10 to 15 minutes.
#
#   tools/bench.sh          the full run; writes bench/results/
#   tools/bench.sh --quick  the 10k tree and few repetitions, for a smoke
#                           run; writes build/bench-results/quick/ instead
#   tools/bench.sh --cancel only the cancel latency (a few minutes); writes
#                           its section of bench/results/report.md anew
#   tools/bench.sh --native the native figures again (a few minutes), on
#                           the raw results of the last full run, whose
#                           Wine figures the report keeps; for a moment when
#                           the shared machine is quieter
#   tools/bench.sh --targets
#                           the native per-entry figures alone, few
#                           repetitions (half a minute), printed beside their
#                           targets; no figure fails it (tools/test.sh's
#                           bench tier runs it)
#
# The native programs run pinned to one core (the last), so that the
# scheduler does not move them between rounds.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

quick=0
cancel_only=0
native_only=0
targets_only=0
case ${1:-} in
  '') ;;
  --quick) quick=1 ;;
  --cancel) cancel_only=1 ;;
  --native) native_only=1 ;;
  --targets) targets_only=1 ;;
  *)
    echo "usage: tools/bench.sh [--quick | --cancel | --native | --targets]" >&2
    exit 64
    ;;
esac

tools/install-deps.sh

raw=$PWD/build/bench-results/raw
out=$PWD/bench/results
sizes=(10000 100000 300000)
declare -A rounds=([10000]=7 [100000]=7 [300000]=5)
repetitions=7
cancel_rounds=15
guard_rounds=11
if ((cancel_only)); then
  raw=$PWD/build/bench-results/cancel/raw
fi
if ((quick)); then
  raw=$PWD/build/bench-results/quick/raw
  out=$PWD/build/bench-results/quick
  sizes=(10000)
  rounds=([10000]=2)
  repetitions=2
  cancel_rounds=3
  guard_rounds=2
fi
if ((native_only)); then
  if [[ ! -f $raw/environment.txt ]]; then
    echo "tools/bench.sh --native: no full run in $raw" >&2
    exit 1
  fi
else
  rm -rf "$raw"
fi
if ((targets_only)); then
  raw=$PWD/build/bench-results/targets/raw
  rm -rf "$raw"
fi
mkdir -p "$raw" "$out"
pin=(taskset -c "$(($(nproc) - 1))")

echo "== building (Release)"
if ((!cancel_only)); then
  cmake --preset bench-native >/dev/null
  cmake --build --preset bench-native --target quelp_logic_bench \
    quelp_memory_bench quelp_search_bench
fi

# The per-entry targets alone: the judged entries of the logic benchmark
# and whole searches of the three 100k trees they are measured on.
if ((targets_only)); then
  echo "== logic, native, the per-entry benchmarks"
  "${pin[@]}" build/bench-native/bench/quelp_logic_bench \
    --benchmark_filter='BM_Judge' --benchmark_repetitions=5 \
    --benchmark_enable_random_interleaving=true --benchmark_min_time=0.05 \
    --benchmark_out="$raw/logic.json" --benchmark_out_format=json \
    >/dev/null 2>&1
  echo "== whole searches, native, 5 rounds"
  plans=$raw/plans
  mkdir -p "$plans"
  search_trees=()
  for spec in "t100k 0.1" "ascii100k 0" "japanese100k 1"; do
    read -r name japanese <<<"$spec"
    /usr/bin/python3 bench/make_tree.py "$plans/$name" 100000 --plan \
      --japanese "$japanese" >/dev/null
    search_trees+=("$name=$plans/$name.plan")
  done
  QUELP_BENCH_ROUNDS=5 "${pin[@]}" build/bench-native/bench/quelp_search_bench \
    "$raw/search.tsv" "${search_trees[@]}" 2>/dev/null
  echo "== per-entry figures against the targets ($(git rev-parse --short HEAD 2>/dev/null || echo unknown), load $(cut -d ' ' -f 1-3 /proc/loadavg))"
  /usr/bin/python3 bench/report.py --targets "$raw"
  exit 0
fi

native_figures() {
  echo "== logic, native"
  local min_time=0.2
  ((quick)) && min_time=0.02
  "${pin[@]}" build/bench-native/bench/quelp_logic_bench \
    --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_min_time="$min_time" \
    --benchmark_out="$raw/logic.json" --benchmark_out_format=json

  echo "== whole searches, native, listings from memory"
  # The Wine benchmark's 100k tree and one of 1M of the same mix, and two
  # 100k trees whose names are all ASCII or all Japanese, as lists (no files).
  local plans=$raw/plans spec name size japanese
  local plan_specs=("t10k 10000 0.1") search_trees=()
  if ((!quick)); then
    plan_specs=("t100k 100000 0.1" "t1m 1000000 0.1" "ascii100k 100000 0"
      "japanese100k 100000 1")
  fi
  mkdir -p "$plans"
  for spec in "${plan_specs[@]}"; do
    read -r name size japanese <<<"$spec"
    /usr/bin/python3 bench/make_tree.py "$plans/$name" "$size" --plan \
      --japanese "$japanese" >/dev/null
    search_trees+=("$name=$plans/$name.plan")
  done
  "${pin[@]}" build/bench-native/bench/quelp_search_bench "$raw/search.tsv" \
    "${search_trees[@]}"

  echo "== memory, native"
  build/bench-native/bench/quelp_memory_bench "$raw/memory.tsv"

  echo "== report"
  /usr/bin/python3 bench/report.py "$raw" "$out"
}

if ((native_only)); then
  # The report says when and on which commit these were made.
  sed -i '/^native_/d' "$raw/environment.txt"
  {
    echo "native_date: $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "native_commit: $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
    echo "native_load: $(cut -d ' ' -f 1-3 /proc/loadavg)"
  } >>"$raw/environment.txt"
  native_figures
  echo "written: $out/report.md, $out/time-vs-size.png"
  exit 0
fi

cmake --preset bench-windows >/dev/null
cmake --build --preset bench-windows --target quelp_walk_bench \
  quelp_cancel_bench quelp_call_cost_bench quelp_guard_bench

prefix=$(cmake/wine.sh prefix "$PWD/build/bench-windows")
trap 'cmake/wine.sh stop "$prefix" >/dev/null 2>&1 || true' EXIT
cmake/wine.sh setup "$prefix"

# What the figures were measured on.
{
  echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "commit: $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
  echo "cpu: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
  echo "cores: $(nproc)"
  echo "load: $(cut -d ' ' -f 1-3 /proc/loadavg)"
  echo "wine: $(cmake/wine.sh version 2>/dev/null)"
  echo "mingw: $(x86_64-w64-mingw32-g++-posix -dumpfullversion)"
  echo "gcc: $(g++ -dumpfullversion)"
  echo "kernel: $(uname -r)"
} >"$raw/environment.txt"

if ((cancel_only)); then
  bench/cancel.sh "$prefix" "$raw" "$out/report.md" "$cancel_rounds"
  echo "written: the cancel latency section of $out/report.md"
  exit 0
fi

trees=$prefix/drive_c/bench
mkdir -p "$trees"
field() {
  /usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$1" "$2"
}
for size in "${sizes[@]}"; do
  name=t$((size / 1000))k
  echo "== tree $name"
  /usr/bin/python3 bench/make_tree.py "$trees/$name" "$size"
  cp "$trees/$name.json" "$raw/$name.json"
done

for size in "${sizes[@]}"; do
  name=t$((size / 1000))k
  manifest=$trees/$name.json
  echo "== walk under Wine: $name, ${rounds[$size]} rounds after a warm-up"
  cmake/wine.sh run "$prefix" build/bench-windows/bin/quelp_walk_bench.exe \
    "C:\\bench\\$name" "${rounds[$size]}" "C:\\bench\\$name.tsv" \
    "$(field "$manifest" entries)" "$(field "$manifest" dat_files)" \
    "$(field "$manifest" big_dat_files)" "$(field "$manifest" listed_by_dir)"
  cp "$trees/$name.tsv" "$raw/$name.tsv"
done
echo "== the price of one call, system call by system call"
cmake/wine.sh run "$prefix" build/bench-windows/bin/quelp_call_cost_bench.exe \
  "C:\\bench\\empty-call" "${rounds[${sizes[0]}]}" >"$raw/call_cost.md"
guard_tree=t$((sizes[-1] > 100000 ? 100 : sizes[-1] / 1000))k
echo "== the results file's guard: every-entry searches of $guard_tree with and without it"
{
  echo "tree: $guard_tree"
  cmake/wine.sh run "$prefix" build/bench-windows/bin/quelp_guard_bench.exe \
    "C:\\bench\\$guard_tree" "$guard_rounds"
} >"$raw/guard.txt"
echo "== system calls per entry (strace, untimed)"
bench/syscalls.sh "$prefix" t10k "$raw"
cmake/wine.sh stop "$prefix"

native_figures
bench/cancel.sh "$prefix" "$raw" "$out/report.md" "$cancel_rounds"
echo "written: $out/report.md, $out/time-vs-size.png"
