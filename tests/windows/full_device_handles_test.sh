#!/usr/bin/env bash
# No handle outlives a search whose writes fail. The results file is a link
# to a file on a full tmpfs, which only the Unix side can make: a search whose lines all
# wait in the 8 KiB buffer fails at its last write (-22), one whose lines
# overflow the buffer fails during the walk (-21). quelp-handle-probe counts
# its process's handles around each search.
#   full_device_handles_test.sh WINE_SCRIPT PREFIX QUELP_HANDLE_PROBE_EXE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/lib.sh"
wine_script=$1 prefix=$2 probe=$3

desktop=$(desktop_of "$prefix")
results=$desktop/results_search.txt
remove_on_exit "$results"
scoped_full_file full "$prefix" || { echo "cannot mount a tmpfs (not root?)" >&2; exit 1; }
rm -f "$results"
# shellcheck disable=SC2154 # scoped_full_file sets full (printf -v)
ln -s "$full" "$results"

# label|files|name length|status
cases=(
  "lines-fit-the-buffer|20|20|-22"
  "lines-overflow-the-buffer|200|100|-21"
)
for case in "${cases[@]}"; do
  IFS='|' read -r label files name_length want <<<"$case"
  scoped_c_folder tree "$prefix" handles-tree
  padding=$(printf '%*s' "$name_length" '' | tr ' ' n)
  for ((i = 0; i < files; i++)); do
    echo x >"$tree/$i-$padding"
  done
  output=$("$wine_script" run "$prefix" "$probe" "$(windows_path "$tree")" \
    2>&1 </dev/null | tr -d '\r') || fail "$label: the probe failed"
  echo "$label:"$'\n'"$output"
  grep -qx 'warm-up: 0' <<<"$output" || fail "$label: the warm-up call did not return 0"
  grep -qx "status:  $want" <<<"$output" || fail "$label: the status is not $want"
  before=$(sed -n 's/^handles before: //p' <<<"$output")
  after=$(sed -n 's/^handles after: *//p' <<<"$output")
  [[ -n $before && $before == "$after" ]] ||
    fail "$label: $before handles before the search, $after after it"
done
exit $((failures > 0))
