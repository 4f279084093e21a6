#!/usr/bin/env bash
# cmake/wine.sh makes a prefix again when it is not ready, which removes the
# folder first: a folder that is not a prefix (say a build tree named by
# mistake) or a file must be refused before anything is touched, and nothing
# made beside it. Also the usage line and the Desktop of a non-prefix. No
# Wine program runs: each case is refused first.
#   wine_script_test.sh WINE_SCRIPT BUILD_TREE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/lib.sh"
wine_script=$1
scoped_folder work "$2" wine-script

# The target's names, contents and times, to compare before and after.
snapshot() {
  tar -cf - -C "$(dirname "$1")" "$(basename "$1")" | sha256sum
}

# label|what the target is|the verb and what follows the target
cases=(
  'setup on a folder with files|folder|setup'
  'run on a folder with files|folder|run cmd /c exit 0'
  'setup on a file|file|setup'
)
for case in "${cases[@]}"; do
  IFS='|' read -r label kind command <<<"$case"
  read -r -a words <<<"$command"
  # shellcheck disable=SC2154 # scoped_folder sets work (printf -v)
  target=$work/${label// /-}
  if [[ $kind == folder ]]; then
    mkdir -p "$target/CMakeFiles"
    echo cache >"$target/CMakeCache.txt"
    echo rules >"$target/CMakeFiles/rules.ninja"
  else
    echo data >"$target"
  fi
  before=$(snapshot "$target")
  status=0
  output=$("$wine_script" "${words[0]}" "$target" "${words[@]:1}" 2>&1) ||
    status=$?
  [[ $status == 1 ]] || fail "$label: exit code $status, want 1"$'\n'"$output"
  grep -q 'is not a Wine prefix' <<<"$output" ||
    fail "$label: no refusal printed:"$'\n'"$output"
  [[ $(snapshot "$target") == "$before" ]] || fail "$label: the target changed"
  for beside in "$target-home" "$target.lock" "$target.boot.log"; do
    [[ ! -e $beside ]] || fail "$label: made $beside"
  done
done

# The Desktop of a folder that is no prefix: an error, not a made-up path.
status=0
output=$("$wine_script" desktop "$work" 2>/dev/null) || status=$?
[[ $status != 0 && -z $output ]] ||
  fail "desktop of a non-prefix: exit code $status, printed '$output'"

# The usage line names every verb.
status=0
usage=$("$wine_script" 2>&1) || status=$?
[[ $status == 64 ]] || fail "no arguments: exit code $status, want 64"
for verb in setup run stop desktop prefix version; do
  grep -qw -- "$verb" <<<"$usage" || fail "the usage line lacks $verb: $usage"
done
exit $((failures > 0))
