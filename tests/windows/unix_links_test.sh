#!/usr/bin/env bash
# Unix symlinks to folders, which Wine lists as reparse points without a tag
# (attributes 0x410, dwReserved0 0): each is reported like a link and never
# entered, so links to an ancestor or to / neither loop nor leave the tree.
# A root that is such a link is searched through it; Wine's handle shows the
# target folder (0x10), so the root entry is a plain folder.
#   unix_links_test.sh WINE_SCRIPT PREFIX QUELP_SEARCH_EXE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/lib.sh"
wine_script=$1 prefix=$2 exe=$3
export LC_ALL=C

desktop=$(desktop_of "$prefix")
results=$desktop/results_search.txt
scoped_c_folder tree "$prefix" unix-links
scoped_folder scratch "$(dirname "$prefix")" unix-links
remove_on_exit "$tree-link" "$results"
name=$(basename "$tree")

mkdir -p "$tree/a/deep" "$tree/b"
echo x >"$tree/a/f.txt"
echo x >"$tree/a/deep/g.txt"
echo x >"$tree/b/in.txt"
ln -s .. "$tree/a/up"
ln -s ../.. "$tree/a/deep/up2"
ln -s / "$tree/top"
ln -s "$tree/b" "$tree/a/to-b"
ln -s "$tree" "$tree-link"

# search LABEL ROOT_NAME OPTIONS -- EXPECTED LINE...: the results file must
# hold exactly these lines (in any order), and the status their count.
search() {
  local label=$1 root="C:\\$2" options=$3
  shift 4
  # shellcheck disable=SC2154 # scoped_folder sets scratch (printf -v)
  printf '%s\n' "${@//@/$root}" | sort >"$scratch/want"
  rm -f "$results"
  local status=0 output
  # shellcheck disable=SC2086
  output=$(timeout 60 "$wine_script" run "$prefix" "$exe" $options "$root" \
    2>&1 </dev/null | tr -d '\r') || status=$?
  [[ $status == 0 ]] || fail "$label: exit code $status"$'\n'"$output"
  grep -qx "status:  $# (done)" <<<"$output" ||
    fail "$label: want $# hits:"$'\n'"$output"
  if ! cmp -s "$scratch/want" <(sort "$results" 2>/dev/null); then
    fail "$label: the results file differs from what was expected:"$'\n'"$(
      diff "$scratch/want" <(sort "$results" 2>/dev/null) | head -20 |
        cut -c -200)"
  fi
}

tab=$'\t'
files_and_links=(
  "f.txt$tab@\\a\\f.txt" "g.txt$tab@\\a\\deep\\g.txt" "in.txt$tab@\\b\\in.txt"
  "up$tab@\\a\\up" "up2$tab@\\a\\deep\\up2" "top$tab@\\top"
  "to-b$tab@\\a\\to-b")
folders=("a$tab@\\a" "deep$tab@\\a\\deep" "b$tab@\\b")

search 'links are hits and are not entered' "$name" '' -- \
  "${files_and_links[@]}"
search 'with folders' "$name" --dirs -- \
  "$name$tab@" "${files_and_links[@]}" "${folders[@]}"
# The size test examines each link: Wine's handle shows the target folder,
# whose size is 0.
search 'links pass a size of 0' "$name" '--min-mib 0' -- \
  "${files_and_links[@]}"
search 'a root that is such a link' "$name-link" --dirs -- \
  "$name-link$tab@" "${files_and_links[@]}" "${folders[@]}"
exit $((failures > 0))
