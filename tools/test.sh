#!/usr/bin/env bash
# The one test command, for developers and CI alike: installs the build's
# packages when some are missing (needs root then), then configures, builds
# and tests both tiers. Exits non-zero if anything failed.
#
#   native   host g++ with AddressSanitizer and UBSan: the search logic
#            against the in-memory volume
#   windows  quelp.dll cross-built with mingw-w64, its tests run under Wine
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

tools/install-deps.sh

# Whatever happens, no Wine server of ours outlives the run.
trap 'cmake/wine.sh stop "$(cmake/wine.sh prefix build/windows)" >/dev/null 2>&1 || true' EXIT

# Wine starts that cmake/wine.sh made again (Wine gave them up before the
# program ran) are written down beside each prefix; this run's are told at
# the end, when there are any.
# A fresh clone has no build/windows yet: then there are none.
restart_logs() {
  [[ -d build/windows ]] || return 0
  find build/windows -maxdepth 2 -name '*.restarts.log'
}
restart_logs | xargs -r rm -f

# Each tier's time is told when the next one starts, so that the run ends
# with ctest's own summary.
failed=()
previous=''
start=$SECONDS
# fuzz (tools/fuzz.sh) runs each libFuzzer target for a bounded time.
for tier in native fuzz windows; do
  if [[ -n $previous ]]; then
    echo "== $previous tier took $((SECONDS - start)) s"
  fi
  echo "== $tier tier"
  start=$SECONDS
  previous=$tier
  if [[ $tier == fuzz ]]; then
    run=(tools/fuzz.sh)
  else
    run=(cmake --workflow --preset "$tier")
  fi
  if ! "${run[@]}"; then
    failed+=("$tier")
  fi
done

for log in $(restart_logs); do
  echo "== Wine starts made again ($log):"
  cat "$log"
done

if ((${#failed[@]} > 0)); then
  echo "tools/test.sh: failed: ${failed[*]}" >&2
  exit 1
fi
