#!/usr/bin/env bash
# A results file that a killed writer left ending inside a line (written
# here from bash): the next search's lines start on a line of their own, so
# the fragment keeps its line and every new line is whole. A file that ends
# in LF gains no empty line, nor one that holds only a byte-order mark (as
# editors and Excel make them), and neither file changes without a hit.
#   mid_line_results_test.sh WINE_SCRIPT PREFIX QUELP_SEARCH_EXE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/lib.sh"
wine_script=$1 prefix=$2 exe=$3
export LC_ALL=C

desktop=$(desktop_of "$prefix")
scoped_c_folder tree "$prefix" mid-line
scoped_folder scratch "$(dirname "$prefix")" mid-line
remove_on_exit "$desktop/results_search.txt" "$desktop/results_search.csv"
root=$(windows_path "$tree")
for name in one.txt two.txt three.txt; do echo x >"$tree/$name"; done

# check LABEL FILE EARLIER SEPARATOR LF [OPTION...]: FILE starts as EARLIER
# (printf %b form); after a search of the tree it must hold EARLIER, an LF
# when LF is "lf" (EARLIER ends inside a line), and the three hits' lines.
check() {
  local label=$1 file=$2 earlier=$3 separator=$4 lf=$5
  shift 5
  printf '%b' "$earlier" >"$file"
  local status=0 output
  output=$("$wine_script" run "$prefix" "$exe" "$@" "$root" 2>&1 \
    </dev/null | tr -d '\r') || status=$?
  [[ $status == 0 ]] || fail "$label: exit code $status"$'\n'"$output"
  grep -qx 'status:  3 (done)' <<<"$output" ||
    fail "$label: want 3 hits:"$'\n'"$output"
  # shellcheck disable=SC2154 # scoped_folder sets scratch (printf -v)
  local want=$scratch/want got=$scratch/got
  printf '%b' "$earlier" >"$want"
  [[ $lf != lf ]] || printf '\n' >>"$want"
  # The new lines in the order the walk gave them.
  tail -c +$(($(wc -c <"$want") + 1)) "$file" >"$got.new"
  [[ $(wc -l <"$got.new") == 3 && $(tail -c 1 "$got.new" | od -An -tx1) == ' 0a' ]] ||
    fail "$label: want three whole new lines:"$'\n'"$(cat -A "$file")"
  for name in one.txt two.txt three.txt; do
    grep -qxF "$name$separator$root\\$name" "$got.new" ||
      fail "$label: no whole line for $name:"$'\n'"$(cat -A "$file")"
  done
  cat "$got.new" >>"$want"
  cmp -s "$want" "$file" ||
    fail "$label: the file differs:"$'\n'"$(diff <(cat -A "$want") <(cat -A "$file"))"
}
txt=$desktop/results_search.txt
check 'a fragment' "$txt" 'earlier\tC:\\old\\a.txt\npart' $'\t' lf
check 'a fragment of one byte' "$txt" 'p' $'\t' lf
check 'a whole last line' "$txt" 'earlier\tC:\\old\\a.txt\n' $'\t' -
check 'an empty file' "$txt" '' $'\t' -
check 'only a byte-order mark' "$txt" '\xef\xbb\xbf' $'\t' -
check 'a byte-order mark after a whole line' "$txt" \
  'earlier\tC:\\old\n\xef\xbb\xbf' $'\t' -
check 'a byte-order mark inside a line' "$txt" 'part\xef\xbb\xbf' $'\t' lf
check 'a fragment cut inside a character, Shift_JIS' "$txt" \
  'earlier\tC:\\old\npa\x82' $'\t' lf --sjis
check 'a fragment, .csv' "$desktop/results_search.csv" 'earlier,C:\\old\nc' , lf --csv

# A search without hits leaves a fragment as it is.
printf 'part' >"$txt"
"$wine_script" run "$prefix" "$exe" --ext none "$root" >/dev/null 2>&1 </dev/null ||
  fail 'no hits: the search failed'
[[ $(cat "$txt") == part ]] || fail "no hits: the file changed:"$'\n'"$(cat -A "$txt")"
exit $((failures > 0))
