#!/usr/bin/env bash
# The shell tests' scoped folders: made fresh, removed when the script ends
# (also when it fails), and never made or removed outside the build tree,
# however the path is spelled. The cases run in a bash of their own, in a
# build tree of their own made inside this one (its own CMakeCache.txt), so
# that a broken lib.sh can only reach folders made to be lost.
#   lib_test.sh BUILD_TREE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
scoped_folder work "$1" lib-test
lib=$(realpath "$(dirname "${BASH_SOURCE[0]}")/lib.sh")
# shellcheck disable=SC2154 # scoped_folder sets work (printf -v)
tree=$work/tree
mkdir -p "$tree" "$work/beside"
: >"$tree/CMakeCache.txt"
echo keep >"$work/beside/keep"

# run_case LABEL WANT_STATUS SCRIPT: SCRIPT after sourcing lib.sh, with the
# case's tree as its first scoped folder's home.
run_case() {
  local label=$1 want=$2 status=0
  (cd "$tree" && bash -c "source '$lib'; scoped_folder home '$tree' home; $3") \
    >"$work/out" 2>&1 || status=$?
  [[ $status == "$want" ]] ||
    fail "$label: exit code $status, want $want:"$'\n'"$(cat "$work/out")"
}

run_case 'a scoped folder goes at the end' 0 \
  "scoped_folder f '$tree' a; echo x >\"\$f/x\"; echo \"\$f\" >'$work/made'"
[[ -s $work/made && ! -e $(cat "$work/made") ]] ||
  fail 'a scoped folder outlived its script'

run_case 'and when the script fails' 3 \
  "scoped_folder f '$tree' b; echo \"\$f\" >'$work/made'; exit 3"
[[ ! -e $(cat "$work/made") ]] || fail 'a failed script left its folder'

run_case 'on_exit runs before the paths go, last first' 0 \
  "scoped_folder f '$tree' c; on_exit \"echo one >>'$work/order'\";
   on_exit \"test -d \\\"\$f\\\" && echo two >>'$work/order'\""
[[ $(tr '\n' ' ' <"$work/order" 2>/dev/null) == 'two one ' ]] ||
  fail "on_exit order: $(cat "$work/order" 2>/dev/null)"

# Outside the case's tree: refused before anything is made or removed.
for spelling in "$work/beside" "$tree/../beside" "$tree"; do
  run_case "remove_on_exit $spelling" 2 "remove_on_exit '$spelling'"
done
run_case 'scoped_folder beside the tree' 2 "scoped_folder f '$work/beside' x"
run_case 'a path in no build tree' 2 "remove_on_exit /proc/self/no-such-thing"
[[ $(cat "$work/beside/keep" 2>/dev/null) == keep && -f $tree/CMakeCache.txt ]] ||
  fail 'something outside the scope was removed'
[[ -z $(find "$work/beside" -name 'x.*') ]] || fail 'a refused folder was made'
exit $((failures > 0))
