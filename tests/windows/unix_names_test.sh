#!/usr/bin/env bash
# Names made on the Unix side that Windows has no room for: bytes that are
# not UTF-8, and characters that Win32 forbids in a name. Wine lists them
# all (bad bytes as U+FFFD) but opens only some. The search must go on past
# every one of them and find all the other entries; what it reports for each
# odd name is pinned down below.
#   unix_names_test.sh WINE_SCRIPT PREFIX QUELP_SEARCH_EXE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/lib.sh"
wine_script=$1 prefix=$2 exe=$3
export LC_ALL=C

desktop=$(desktop_of "$prefix")
results=$desktop/results_search.txt
scoped_c_folder tree "$prefix" unix-names
scoped_folder scratch "$(dirname "$prefix")" unix-names
remove_on_exit "$results"
root=$(windows_path "$tree")

# label|the Unix name|the name as the results file shows it|whether Wine
# opens it by that name (names in printf %b form; \x7c is '|'). Wine lists
# bad bytes as U+FFFD; a line feed becomes U+FFFD in the line. Each name N
# is made as a file N.txt and as a folder N-dir holding in.txt.
cases=(
  'a byte that is not UTF-8|bad-\xff|bad-\xef\xbf\xbd|1'
  'a UTF-8 surrogate|surrogate-\xed\xa0\x80|surrogate-\xef\xbf\xbd\xef\xbf\xbd|1'
  'an overlong form|overlong-\xc0\xaf|overlong-\xef\xbf\xbd\xef\xbf\xbd|1'
  'a colon|co:lon|co:lon|1'
  'a backslash|back\\slash|back\\slash|0'
  'wildcards|st*r?|st*r?|0'
  'quotes and angle brackets|"<q>"|"<q>"|0'
  'a pipe|pi\x7cpe|pi\x7cpe|0'
  'a control character|ctrl-\x01|ctrl-\x01|0'
  'a tab|tab-\t|tab-\t|0'
  'a line feed|lf-\n|lf-\xef\xbf\xbd|0'
)

# Entries with plain names, which must all be found: name|path below root.
plain_files=(ok.txt ok-dir\\in.txt zz-last.txt)
mkdir "$tree/ok-dir"
echo x >"$tree/ok.txt"
echo x >"$tree/ok-dir/in.txt"
echo x >"$tree/zz-last.txt"

# One hit, "name<TAB>path": LINE NAME [PATH BELOW ROOT, default NAME]. A
# listed name is the hit's name whole, backslashes included.
line() {
  printf '%s\t%s\n' "$1" "$root\\${2:-$1}"
}
# shellcheck disable=SC2154 # scoped_folder sets scratch (printf -v)
: >"$scratch/all" && : >"$scratch/sized"
printf '%s\t%s\n' "$(basename "$tree")" "$root" >>"$scratch/all"
line ok-dir >>"$scratch/all"
for file in "${plain_files[@]}"; do
  line "${file##*\\}" "$file" | tee -a "$scratch/sized" >>"$scratch/all"
done
for case in "${cases[@]}"; do
  IFS='|' read -r _ unix listed opens <<<"$case"
  unix=$(printf '%b_' "$unix") && unix=${unix%_}
  listed=$(printf '%b_' "$listed") && listed=${listed%_}
  echo x >"$tree/$unix.txt"
  mkdir "$tree/$unix-dir"
  echo x >"$tree/$unix-dir/in.txt"
  line "$listed.txt" >>"$scratch/all"
  line "$listed-dir" >>"$scratch/all"
  if ((opens)); then
    line "$listed.txt" >>"$scratch/sized"
    line in.txt "$listed-dir\\in.txt" | tee -a "$scratch/sized" >>"$scratch/all"
  fi
done

# Names that read as paths are still names in their folder: a folder "C:"
# (not the current folder of drive C:), a folder "\windows" (not
# C:\windows, and Wine opens no path to it) and a file "C:.f".
mkdir "$tree/C:" "$tree/\\windows"
echo x >"$tree/C:/in.txt"
echo x >"$tree/\\windows/in.txt"
echo x >"$tree/C:.f"
{
  line 'C:'
  line in.txt 'C:\in.txt' | tee -a "$scratch/sized"
  line '\windows'
  line 'C:.f' | tee -a "$scratch/sized"
} >>"$scratch/all"
hits() { grep -c $'\t' "$1"; }

# Every entry, folders too; then files under a size test, which opens each
# by its path.
for search in "all|--dirs" "sized|--min-mib 0"; do
  IFS='|' read -r expected options <<<"$search"
  rm -f "$results"
  status=0
  # shellcheck disable=SC2086
  output=$("$wine_script" run "$prefix" "$exe" $options "$root" 2>&1 \
    </dev/null | tr -d '\r') || status=$?
  want=$(hits "$scratch/$expected")
  [[ $status == 0 ]] || fail "$options: exit code $status"$'\n'"$output"
  grep -qx "status:  $want (done)" <<<"$output" ||
    fail "$options: want $want hits:"$'\n'"$output"
  if ! cmp -s <(sort "$scratch/$expected") <(sort "$results" 2>/dev/null); then
    fail "$options: the results file differs from what was expected:"$'\n'"$(
      diff <(sort "$scratch/$expected" | cat -A) <(sort "$results" | cat -A))"
  fi
done
exit $((failures > 0))
