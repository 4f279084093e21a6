#!/usr/bin/env bash
# The one test command, for developers and CI alike: installs the build's
# packages when some are missing (needs root then), then configures, builds
# and tests every tier, or only the tiers named. Exits non-zero if anything
# failed.
#
#   tools/test.sh [TIER...]
#
#   lint     shellcheck, clang-format, pyflakes3 and the include rules over
#            the sources (tools/lint.sh); builds nothing
#   native   host g++ with AddressSanitizer and UBSan: the search logic
#            against the in-memory volume
#   fuzz     each libFuzzer target for a bounded time (tools/fuzz.sh)
#   windows  quelp.dll cross-built with mingw-w64, its tests run under Wine
#            (Debian 12's Wine 8.0)
#   wine10   the same DLL and test programs (build/windows) again, under
#            Debian 13's Wine 10.0 in a cached trixie root
#            (tools/trixie-root.sh; needs root)
#   dotnet   the C# API with the .NET SDK: xunit tests, the NuGet package
#            in a user's projects, their published programs under both
#            Wines (tests/dotnet/dotnet_tier.sh; needs root for Wine 10)
#   bench    the native per-entry benchmarks in Release, a few repetitions,
#            printed beside their targets (tools/bench.sh --targets); the
#            figures never fail it, they are for the release steps to compare
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

# One run at a time in a clone: two would share build/windows's prefix and
# Desktop and fail each other's tests. The script runs again under flock,
# which holds the lock alone (-o), so that nothing the tests leave running
# keeps it; a run that is killed lets go of it with its flock.
if [[ -z ${QUELP_TEST_LOCK_HELD:-} ]]; then
  mkdir -p build
  export QUELP_TEST_LOCK_HELD=1
  if ! flock -n -o build/.test.lock true; then
    echo "tools/test.sh: another tools/test.sh is running in this clone" \
      "(build/.test.lock); waiting for it to end" >&2
  fi
  exec flock -o build/.test.lock "$PWD/tools/test.sh" "$@"
fi

readonly all_tiers=(lint native fuzz windows wine10 dotnet bench)
tiers=("$@")
((${#tiers[@]} > 0)) || tiers=("${all_tiers[@]}")
for tier in "${tiers[@]}"; do
  if [[ " ${all_tiers[*]} " != *" $tier "* ]]; then
    echo "tools/test.sh: no tier '$tier'; the tiers are ${all_tiers[*]}" >&2
    exit 64
  fi
done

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

# Each tier's time is told when the next one starts, and all of them at the
# end.
failed=()
times=()
previous=''
start=$SECONDS
# wine10 builds nothing new when the windows tier ran; alone it builds
# build/windows first. Its prefixes, mounts and servers live and end inside
# tools/trixie-root.sh run.
# (Called as an if's condition, where set -e does not stop it: hence &&.)
wine10_tier() {
  { [[ -f build/windows/CTestTestfile.cmake ]] || cmake --preset windows; } &&
    cmake --build --preset windows &&
    tools/trixie-root.sh run ctest --preset windows
}
for tier in "${tiers[@]}"; do
  if [[ -n $previous ]]; then
    echo "== $previous tier took $((SECONDS - start)) s"
    times+=("$previous $((SECONDS - start)) s")
  fi
  echo "== $tier tier"
  start=$SECONDS
  previous=$tier
  if [[ $tier == lint ]]; then
    run=(tools/lint.sh)
  elif [[ $tier == fuzz ]]; then
    run=(tools/fuzz.sh)
  elif [[ $tier == wine10 ]]; then
    run=(wine10_tier)
  elif [[ $tier == dotnet ]]; then
    run=(tests/dotnet/dotnet_tier.sh)
  elif [[ $tier == bench ]]; then
    run=(tools/bench.sh --targets)
  else
    run=(cmake --workflow --preset "$tier")
  fi
  if ! "${run[@]}"; then
    failed+=("$tier")
  fi
done
times+=("$previous $((SECONDS - start)) s")

for log in $(restart_logs); do
  echo "== Wine starts made again ($log):"
  cat "$log"
done

joined=$(IFS=,; echo "${times[*]}")
echo "== tier times: ${joined//,/, }"

if ((${#failed[@]} > 0)); then
  echo "tools/test.sh: failed: ${failed[*]}" >&2
  exit 1
fi
