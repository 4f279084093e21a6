#!/usr/bin/env bash
# A results file that is a link to /dev/full: every write fails (Wine gives
# 112), so the search must end with -21 or -22 and say so.
#   full_device_test.sh WINE_SCRIPT PREFIX QUELP_SEARCH_EXE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/lib.sh"
wine_script=$1 prefix=$2 host=$3

desktop=$(desktop_of "$prefix")
results=$desktop/results_search.txt
tree=$(make_drive_c_folder "$prefix" full-device-tree)
cleanup() { rm -f "$results"; rm -rf "$tree"; }
trap cleanup EXIT

rm -f "$results"
ln -s /dev/full "$results"
for i in $(seq 1 50); do echo x >"$tree/file-$i.txt"; done

status=0
output=$("$wine_script" run "$prefix" "$host" "$(windows_path "$tree")" 2>&1) || status=$?
echo "$output"
if [[ $status -ne 1 ]]; then
  echo "expected exit code 1, got $status" >&2
  exit 1
fi
grep -Eq '^status: +-2[12] ' <<<"$output" || {
  echo "expected status -21 or -22" >&2
  exit 1
}
