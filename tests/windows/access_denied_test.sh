#!/usr/bin/env bash
# What a user who is not root is denied. Root reads everything, so as root
# Wine runs as uid 65534 in a prefix of that user's own (Wine refuses a
# prefix that another user owns); as anyone else it runs as that user. A
# folder of mode 000 must be delivered without its children, counted when
# folders count, and the walk must go on to its siblings; as the root, with
# or without a trailing separator, it is searched (its record comes from
# the listing, which refuses a name ending in a backslash); a read-only
# results file gives -20 and stays unchanged; the seam contract's rows give
# their Windows results where only root made Wine differ.
#   access_denied_test.sh WINE_SCRIPT FOLDER QUELP_SEARCH_EXE
# FOLDER (in the build tree) holds the prefix, its home and its lock.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/lib.sh"
wine_script=$1 base=$2 exe=$3
export LC_ALL=C

if [[ $(id -u) == 0 ]]; then
  readonly uid=65534
  # A Wine in another root (QUELP_WINE_ROOT) is entered with chroot, which
  # the user may then do and nothing more.
  caps=()
  if [[ -n ${QUELP_WINE_ROOT:-} ]]; then
    caps=(--inh-caps=+sys_chroot --ambient-caps=+sys_chroot)
  fi
  as_user() { setpriv --reuid="$uid" --regid="$uid" --clear-groups "${caps[@]}" "$@"; }
  if ! why=$(as_user true 2>&1); then
    echo "cannot run as uid $uid with setpriv: $why" >&2
    exit 1
  fi
  mkdir -p "$base"
  chown "$uid:$uid" "$base"
else
  as_user() { "$@"; }
  mkdir -p "$base"
fi
for needed in "$base" "$exe" "$(dirname "$exe")/quelp.dll"; do
  if ! as_user test -r "$needed"; then
    echo "uid $(as_user id -u) cannot read $needed: the build tree must be" \
      "readable by that user" >&2
    exit 1
  fi
done
prefix=$("$wine_script" prefix "$base")
on_exit "as_user '$wine_script' stop '$prefix'"

# Made once per build tree, like the main prefix.
as_user "$wine_script" setup "$prefix"
results=$(desktop_of "$prefix")/results_search.txt
remove_on_exit "$results"
# Made by that user, so that the folders it closes are closed to it.
tree=$(as_user mktemp -d "$prefix/drive_c/denied.XXXXXX")
remove_on_exit "$tree"
on_exit "chmod -R u+rwx '$tree'"
root=$(windows_path "$tree")

# locked (000) and open\deep-locked (000) hold files the search must not
# reach; list-only (444) can be read but not entered, enter-only (111)
# entered but not read; big-locked.bin (000) is listed with its size.
# shellcheck disable=SC2016 # the script is the inner shell's to expand, as that user
as_user bash -c '
  set -e
  cd "$1"
  mkdir -p locked/inner open/deep-locked open/after list-only/sub enter-only/sub
  for file in a.txt z.txt locked/b.txt locked/inner/c.txt open/c.txt \
      open/deep-locked/d.txt open/after/e.txt list-only/f.txt enter-only/g.txt; do
    echo x >"$file"
  done
  head -c 2097152 /dev/zero >big-locked.bin
  chmod 000 locked open/deep-locked big-locked.bin
  chmod 444 list-only
  chmod 111 enter-only
' bash "$tree"
# As root this would pass: the denials are real only for another user.
if as_user ls "$tree/locked" >/dev/null 2>&1; then
  echo "uid $(as_user id -u) can list a folder of mode 000" >&2
  exit 1
fi

# options|root below the tree ('' for the tree)|the hits, below the root
# ('' for none)
cases=(
  "--dirs||.;a.txt;z.txt;big-locked.bin;locked;open;open\\c.txt;open\\deep-locked;open\\after;open\\after\\e.txt;list-only;enter-only"
  "||a.txt;z.txt;big-locked.bin;open\\c.txt;open\\after\\e.txt"
  "--min-mib 1||big-locked.bin"
  "--dirs|locked|."
  "--dirs|locked\\|."
  "--dirs|open|.;c.txt;deep-locked;after;after\\e.txt"
  "--min-mib 1|open|"
)
for case in "${cases[@]}"; do
  IFS='|' read -r options below hits <<<"$case"
  search_root=$root${below:+\\$below}
  expected=$(
    IFS=';'
    for hit in $hits; do
      # A root's trailing separator is not part of the reported paths.
      path=${search_root%\\}
      [[ $hit == . ]] || path+=\\$hit
      printf '%s\t%s\n' "${path##*\\}" "$path"
    done | sort
  )
  # An empty list is no hit, not one empty line.
  want=0
  [[ -z $expected ]] || want=$(wc -l <<<"$expected")
  if [[ -n $results ]]; then rm -f "$results"; fi
  label="quelp-search $options $search_root"
  status=0
  # shellcheck disable=SC2086
  output=$(as_user "$wine_script" run "$prefix" "$exe" $options "$search_root" \
    2>&1 </dev/null | tr -d '\r') || status=$?
  [[ $status == 0 ]] || fail "$label: exit code $status"$'\n'"$output"
  grep -qx "status:  $want (done)" <<<"$output" ||
    fail "$label: want $want hits:"$'\n'"$output"
  got=$(sort "$results" 2>/dev/null || true)
  [[ $got == "$expected" ]] ||
    fail "$label: the hits differ:"$'\n'"$(diff <(echo "$expected") <(echo "$got"))"
done
# A read-only results file: -20, its content unchanged.
# shellcheck disable=SC2016 # $1 is the inner shell's, given after the script
as_user bash -c 'printf "earlier\n" >"$1" && chmod 444 "$1"' bash "$results"
status=0
output=$(as_user "$wine_script" run "$prefix" "$exe" "$root" 2>&1 </dev/null |
  tr -d '\r') || status=$?
[[ $status == 1 ]] || fail "read-only results file: exit code $status"
grep -q '^status:  -20 ' <<<"$output" || fail "read-only results file: $output"
[[ $(cat "$results") == earlier ]] ||
  fail "read-only results file: now holds '$(cat "$results")'"
rm -f "$results"

# A root inside a folder the user may not enter is refused (-1), and the
# sample tool says why on stderr, naming the root.
status=0
refused=$root\\locked\\inner
output=$(as_user "$wine_script" run "$prefix" "$exe" "$refused" 2>&1 \
  >/dev/null </dev/null | tr -d '\r') || status=$?
[[ $status == 1 ]] || fail "root below a locked folder: exit code $status"
grep -qF "$refused: access denied" <<<"$output" ||
  fail "root below a locked folder: stderr says:"$'\n'"$output"

# The seam contract with nothing denied to root no more.
tests=$(dirname "$exe")/quelp_windows_tests.exe
status=0
output=$(as_user "$wine_script" run "$prefix" "$tests" \
  --gtest_filter='Rows/SeamContract*' 2>&1 </dev/null | tr -d '\r') ||
  status=$?
{ [[ $status == 0 ]] && grep -q '^\[  PASSED  \] [1-9]' <<<"$output"; } ||
  fail "seam contract as uid $(as_user id -u):"$'\n'"$output"
! grep -q 'differs.*denied nothing' <<<"$output" ||
  fail "seam contract: the rows took Wine for root"

exit $((failures > 0))
