#!/usr/bin/env bash
# A Desktop that the user moved (HKCU User Shell Folders): to the root of a
# mapped drive D:, the results file is D:\results_search.txt, opened with one
# backslash (Wine's file trace shows the path CreateFileW was given); to a
# folder that does not exist, SHGetKnownFolderPath fails and the search
# returns -18 without touching any file. The registry value is put back
# afterwards, also when the test fails.
#   desktop_redirect_test.sh WINE_SCRIPT PREFIX QUELP_SEARCH_EXE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/lib.sh"
wine_script=$1 prefix=$2 exe=$3
export LC_ALL=C

readonly key='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
scoped_folder work "$(dirname "$prefix")" redirect
reg() { "$wine_script" run "$prefix" reg "$@" </dev/null | tr -d '\r'; }
set_desktop() { reg add "$key" /v Desktop /t REG_EXPAND_SZ /d "$1" /f >/dev/null; }

"$wine_script" setup "$prefix"
# The prefix's folders through wine.sh, which knows which Wine's they are.
c_drive=$("$wine_script" drive "$prefix")
drive=$(dirname "$c_drive")/dosdevices/d:
original=$(reg query "$key" /v Desktop | sed -n 's/^ *Desktop *REG_EXPAND_SZ *//p')
if [[ -z $original ]]; then
  echo "no Desktop value under $key" >&2
  exit 1
fi
on_exit "set_desktop '$original'"
if [[ -e $drive || -L $drive ]]; then
  echo "the prefix already maps D: ($drive)" >&2
  exit 1
fi
remove_on_exit "$drive"
# shellcheck disable=SC2154 # scoped_folder sets work (printf -v)
mkdir -p "$work/d-root" "$work/tree"
echo x >"$work/tree/a.txt"
ln -s "$work/d-root" "$drive"
root="Z:${work//\//\\}\\tree"

set_desktop "D:\\"
# The tool's report shares stderr with the trace.
QUELP_WINEDEBUG=trace+file "$wine_script" run "$prefix" "$exe" "$root" \
  2>"$work/trace" </dev/null || fail "D:\\ Desktop: exit code $?"
grep -qx 'status:  1 (done)' <(tr -d '\r' <"$work/trace") ||
  fail "D:\\ Desktop: $(grep -a -v ':file:' "$work/trace")"
expected=$(printf 'a.txt\t%s\\a.txt' "$root")
[[ $(cat "$work/d-root/results_search.txt" 2>/dev/null) == "$expected" ]] ||
  fail "D:\\ Desktop: the results file in the drive root holds" \
    "'$(cat "$work/d-root/results_search.txt" 2>/dev/null)'"
# debugstr_w doubles each backslash: D:\results_search.txt reads D:\\...
opened=$(grep -a 'trace:file:CreateFileW L".*results_search' "$work/trace" |
  sed 's/^[^"]*"\([^"]*\)".*/\1/' | sort -u)
[[ $opened == 'D:\\results_search.txt' ]] ||
  fail "D:\\ Desktop: CreateFileW was given '$opened'"

set_desktop 'C:\quelp-no-such-desktop'
status=0
output=$("$wine_script" run "$prefix" "$exe" "$root" 2>&1 </dev/null |
  tr -d '\r') || status=$?
[[ $status == 1 ]] || fail "missing Desktop: exit code $status"
grep -q '^status:  -18 ' <<<"$output" || fail "missing Desktop: $output"
[[ ! -e $c_drive/quelp-no-such-desktop ]] ||
  fail "missing Desktop: the folder was made"

exit $((failures > 0))
