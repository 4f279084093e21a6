#!/usr/bin/env bash
# A Unix file whose name is made to look like a result line of its own:
# "a" LF "fake.exe" TAB "C:\Windows\fake.exe". Its hit must stay one line,
# the LF written as U+FFFD, so that no reader of the file sees a hit that
# does not exist; in Shift_JIS (no form for U+FFFD) the line is left out
# and the hit still counted. A name with a CR is treated alike.
#   line_break_names_test.sh WINE_SCRIPT PREFIX QUELP_SEARCH_EXE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/lib.sh"
wine_script=$1 prefix=$2 exe=$3
export LC_ALL=C

desktop=$(desktop_of "$prefix")
scoped_c_folder tree "$prefix" line-break-names
remove_on_exit "$desktop/results_search.txt" "$desktop/results_search.csv"
root=$(windows_path "$tree")

forged=$'a\nfake.exe\tC:\\Windows\\fake.exe'
echo x >"$tree/$forged"
echo x >"$tree/"$'cr\r.txt'
# U+FFFD in UTF-8.
readonly fffd=$'\xef\xbf\xbd'

# search OPTIONS...: runs one search of the tree; its output in $output.
search() {
  rm -f "$desktop/results_search.txt" "$desktop/results_search.csv"
  local status=0
  output=$("$wine_script" run "$prefix" "$exe" "$@" "$root" 2>&1 \
    </dev/null | tr -d '\r') || status=$?
  [[ $status == 0 ]] || fail "$*: exit code $status"$'\n'"$output"
  grep -qx 'status:  2 (done)' <<<"$output" ||
    fail "$*: want 2 hits:"$'\n'"$output"
}

for csv in '' --csv; do
  search $csv
  results=$desktop/results_search.txt
  separator=$'\t'
  if [[ -n $csv ]]; then
    results=$desktop/results_search.csv
    separator=,
  fi
  lines=$(wc -l <"$results")
  [[ $lines == 2 ]] || fail "$csv: want 2 lines, got $lines:"$'\n'"$(cat -A "$results")"
  # The path ends in the whole name, the LF as U+FFFD; the text after the
  # name's LF never begins a line of its own.
  grep -qF "$separator$root\\a${fffd}fake.exe"$'\tC:\\Windows\\fake.exe' "$results" ||
    fail "$csv: no line for the forged name:"$'\n'"$(cat -A "$results")"
  grep -qxF $'fake.exe\tC:\\Windows\\fake.exe' "$results" &&
    fail "$csv: a forged line:"$'\n'"$(cat -A "$results")"
  grep -qxF "cr${fffd}.txt$separator$root\\cr${fffd}.txt" "$results" ||
    fail "$csv: no line for the name with a CR:"$'\n'"$(cat -A "$results")"
  [[ $(tail -c 1 "$results" | od -An -tx1) == ' 0a' ]] ||
    fail "$csv: the file does not end in LF"
done

search --sjis
[[ ! -s $desktop/results_search.txt ]] ||
  fail "--sjis: lines were written:"$'\n'"$(cat -A "$desktop/results_search.txt")"
exit $((failures > 0))
