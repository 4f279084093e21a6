#!/usr/bin/env bash
# The C# wrapper's cost against the bare DLL call from C, under Wine, on
# one tree of 100,000 entries (bench/make_tree.py): bare_call.exe (C),
# WrapperBench.exe with QuelpSearch.Run and WrapperBench.exe with the bare
# P/Invoke (published self-contained) alternate, process by process, in one
# run; each times the search call alone, never the runtime's start. Prints
# the median of each and the ratios (target: the wrapper at most 1.05 times
# the C call). Not a test; not part of tools/test.sh.
#
#   bench/dotnet/wrapper_bench.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
rounds=${1:-8}
calls=4
export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 MSBUILDDISABLENODEREUSE=1
export DOTNET_CLI_USE_MSBUILD_SERVER=0

[[ -f build/windows/CTestTestfile.cmake ]] || cmake --preset windows
cmake --build --preset windows
work=$PWD/build/windows/wrapper-bench
# The stripped DLL that the packages hold.
dll=$PWD/build/windows/packaging/quelp.dll
mkdir -p "$work/bin"
x86_64-w64-mingw32-gcc -O2 -std=c11 -Wall -Wextra -Werror -municode -static \
  -o "$work/bin/bare_call.exe" bench/dotnet/bare_call.c
cp "$dll" "$work/bin/quelp.dll"
dotnet publish bench/dotnet/WrapperBench -c Release -o "$work/bin" --nologo \
  --artifacts-path "$work/artifacts" "-p:QuelpDll=$dll" -p:UseSharedCompilation=false >"$work/publish.log" 2>&1 || {
  cat "$work/publish.log" >&2
  exit 1
}

prefix=$work/prefix
export QUELP_WINEDLLOVERRIDES='mshtml='
cmake/wine.sh setup "$prefix" >/dev/null
trap 'cmake/wine.sh stop "$prefix" >/dev/null 2>&1 || true' EXIT
drive=$(cmake/wine.sh drive "$prefix")
python3 bench/make_tree.py "$drive/tree100k" 100000 >/dev/null
root='C:\tree100k'

: >"$work/times.txt"
for ((round = 1; round <= rounds; round++)); do
  for host in bare_call:C WrapperBench:wrapper WrapperBench:raw; do
    exe=${host%%:*} name=${host#*:}
    # The first call of each process warms the caches; the rest are timed.
    cmake/wine.sh run "$prefix" "$work/bin/$exe.exe" "$root" dat "$calls" "$name" </dev/null |
      tr -d '\r' | tail -n +2 | sed "s/^call /$name /" >>"$work/times.txt"
  done
done
# The wrapper's own cost per call, where the walk costs next to nothing.
mkdir -p "$drive/empty"
overhead=$(cmake/wine.sh run "$prefix" "$work/bin/WrapperBench.exe" 'C:\empty' dat 20000 overhead \
  </dev/null | tr -d '\r')
read -r _ raw_us wrapper_us <<<"$overhead"
echo "an empty folder, 20,000 calls each way: bare P/Invoke $raw_us us, QuelpSearch.Run $wrapper_us us a call"
python3 - "$work/times.txt" <<'PY'
import statistics, sys
times = {}
hits = set()
for line in open(sys.argv[1]):
    host, seconds, count = line.split()
    times.setdefault(host, []).append(float(seconds))
    hits.add(count)
if len(hits) != 1:
    sys.exit(f"the hosts disagree on the hit count: {sorted(hits)}")
# The median, and the fastest call: on a shared machine the other work
# only ever adds time, so the fastest calls are the least disturbed.
rows = [("C, bare search_quelp", "C"), ("C#, QuelpNative.search_quelp", "raw"),
        ("C#, QuelpSearch.Run", "wrapper")]
print(f"tree: 100,000 entries, {hits.pop()} hits per call; "
      f"{len(times['C'])} timed calls each, interleaved")
for title, name in rows:
    print(f"{title + ':':30} median {statistics.median(times[name]) * 1000:7.1f} ms, "
          f"fastest {min(times[name]) * 1000:7.1f} ms")
for how, pick in (("median", statistics.median), ("fastest", min)):
    bare, raw, wrapped = (pick(times[name]) for name in ("C", "raw", "wrapper"))
    print(f"{how}: wrapper / C {wrapped / bare:.3f} (target <= 1.050), "
          f"wrapper / raw P/Invoke {wrapped / raw:.3f}")
PY
