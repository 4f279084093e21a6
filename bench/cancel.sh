#!/usr/bin/env bash
# Cancel latency under Wine (tools/bench.sh runs it): quelp_cancel_bench on
# the 100k benchmark tree and on one folder of a million empty files, then
# the section "Cancel latency under Wine" of REPORT is written anew.
#
#   bench/cancel.sh PREFIX RAW_DIR REPORT ROUNDS
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
prefix=$1 raw=$2 report=$3 rounds=$4

trees=$prefix/drive_c/bench
mkdir -p "$trees" "$raw"
/usr/bin/python3 bench/make_tree.py "$trees/t100k" 100000
# A folder of a million entries, made once and kept like the trees.
flat=$trees/flat1m
if [[ ! -e $flat.done ]]; then
  rm -rf "$flat"
  /usr/bin/python3 - "$flat" <<'PY'
import os, sys
root = sys.argv[1]
os.makedirs(root)
for i in range(1000000):
    open(os.path.join(root, f"f{i:07d}.bin"), "w").close()
PY
  touch "$flat.done"
fi

for tree in t100k flat1m; do
  echo "== cancel latency under Wine: $tree, $rounds rounds"
  cmake/wine.sh run "$prefix" build/bench-windows/bin/quelp_cancel_bench.exe \
    "$tree" "C:\\bench\\$tree" "$rounds" "C:\\bench\\cancel-$tree.tsv"
  cp "$trees/cancel-$tree.tsv" "$raw/cancel-$tree.tsv"
done
/usr/bin/python3 bench/cancel_report.py "$raw" "$report"
