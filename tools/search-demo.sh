#!/usr/bin/env bash
# The main job, end to end: builds quelp.dll and the sample host, then
# searches a real tree under Wine and shows the results file.
#
#   tools/search-demo.sh [quelp-search options] [ROOT]
#
# Without arguments it finds every .dll below Wine's C:\windows, then shows
# the lines that this search added to the results file and the file's path.
# --help and --version show the tool's own text. The Wine prefix lives in
# build/windows/wine-prefix, with a Desktop of its own.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

tools/install-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target quelp quelp_search

prefix=$(cmake/wine.sh prefix "$PWD/build/windows")
trap 'cmake/wine.sh stop "$prefix" >/dev/null 2>&1 || true' EXIT
cmake/wine.sh setup "$prefix"

args=("$@")
((${#args[@]} > 0)) || args=(--ext dll 'C:\windows')

# --help and --version search nothing: the tool's words, whole.
for arg in "${args[@]}"; do
  [[ $arg == -- ]] && break
  if [[ $arg == --help || $arg == -h || $arg == '/?' || $arg == --version ]]; then
    status=0
    cmake/wine.sh run "$prefix" build/windows/bin/quelp-search.exe "${args[@]}" ||
      status=$?
    exit "$status"
  fi
done
results=results_search.txt
for arg in "${args[@]}"; do
  [[ $arg == -- ]] && break
  [[ $arg == --csv ]] && results=results_search.csv
done

# --print: the tool itself prints the lines this search appended, not those
# that earlier searches left in the results file; its report goes to stderr.
lines=$(mktemp)
trap 'rm -f "$lines"; cmake/wine.sh stop "$prefix" >/dev/null 2>&1 || true' EXIT
echo "== quelp-search ${args[*]}"
status=0
cmake/wine.sh run "$prefix" build/windows/bin/quelp-search.exe --print "${args[@]}" \
  >"$lines" || status=$?
if [[ -s $lines ]]; then
  echo
  echo "== this search's lines ($(wc -l <"$lines") in all; the first 10):"
  head -n 10 "$lines"
fi
echo
echo "(the results file: $(cmake/wine.sh desktop "$prefix")/$results)"
exit "$status"
