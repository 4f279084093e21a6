#!/usr/bin/env bash
# The main job, end to end: builds quelp.dll and the sample host, then
# searches a real tree under Wine and shows the results file.
#
#   tools/search-demo.sh [quelp-search options] [ROOT]
#
# Without arguments it finds every .dll below Wine's C:\windows. The Wine
# prefix lives in build/windows/wine-prefix, with a Desktop of its own.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

tools/install-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target quelp quelp_search

prefix=$PWD/build/windows/wine-prefix
trap 'cmake/wine.sh stop "$prefix" >/dev/null 2>&1 || true' EXIT
cmake/wine.sh setup "$prefix"

args=("$@")
((${#args[@]} > 0)) || args=(--ext dll 'C:\windows')

echo "== quelp-search ${args[*]}"
cmake/wine.sh run "$prefix" build/windows/bin/quelp-search.exe "${args[@]}" | tr -d '\r'

desktop=$(cmake/wine.sh desktop "$prefix")
for results in "$desktop"/results_search.txt "$desktop"/results_search.csv; do
  [[ -f $results ]] || continue
  echo
  echo "== $results ($(wc -l <"$results") lines in all; first 10:)"
  head -n 10 "$results"
done
