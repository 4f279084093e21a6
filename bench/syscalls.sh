#!/usr/bin/env bash
# Counts the Linux system calls that Wine makes per entry for the bare loop,
# the bare loop with a size query per file, a search without hits, a
# size-only search and the std::filesystem loop, over one tree: the evidence
# of what each listed entry and each size query costs under Wine. Run by
# tools/bench.sh
# after the timed runs (strace slows everything, so nothing here is timed).
#
#   bench/syscalls.sh PREFIX TREE_NAME OUT_DIR
#
# Each variant runs once with one round and once with three; the difference
# is two walks, which takes Wine's start-up out of the counts.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
prefix=$1
name=$2
out=$3
manifest=$prefix/drive_c/bench/$name.json
field() {
  /usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$1" "$2"
}
args=("$(field "$manifest" entries)" "$(field "$manifest" dat_files)"
  "$(field "$manifest" big_dat_files)" "$(field "$manifest" listed_by_dir)")
# The server starts here, outside strace: it outlives each run.
cmake/wine.sh setup "$prefix"
for variant in bare_enumeration bare_with_attributes quelp_no_hits \
  quelp_size_only filesystem_loop; do
  for rounds in 1 3; do
    strace -f -c -o "$out/strace-$name-$variant-$rounds.txt" \
      cmake/wine.sh run "$prefix" build/bench-windows/bin/quelp_walk_bench.exe \
      "C:\\bench\\$name" "$rounds" "C:\\bench\\$name-strace.tsv" "${args[@]}" \
      "$variant" >/dev/null 2>&1
  done
done
