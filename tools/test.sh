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

packages=(
  cmake ninja-build g++ googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  wine64 lld clang python3
)

installed() {
  [[ $(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) == 'install ok installed' ]]
}

missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
if ((${#missing[@]} > 0)); then
  echo "== installing: ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then
    echo "tools/test.sh: missing packages; run as root or install: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y "${missing[@]}"
fi
for tool in cmake ninja g++ x86_64-w64-mingw32-g++-posix \
  x86_64-w64-mingw32-windres x86_64-w64-mingw32-objdump /usr/lib/wine/wine64; do
  if ! command -v "$tool" >/dev/null; then
    echo "tools/test.sh: $tool not found after installing" >&2
    exit 1
  fi
done

# Whatever happens, no Wine server of ours outlives the run.
trap 'cmake/wine.sh stop build/windows/wine-prefix >/dev/null 2>&1 || true' EXIT

# Each tier's time is told when the next one starts, so that the run ends
# with ctest's own summary.
failed=()
previous=''
start=$SECONDS
for tier in native windows; do
  if [[ -n $previous ]]; then
    echo "== $previous tier took $((SECONDS - start)) s"
  fi
  echo "== $tier tier"
  start=$SECONDS
  previous=$tier
  if ! cmake --workflow --preset "$tier"; then
    failed+=("$tier")
  fi
done

if ((${#failed[@]} > 0)); then
  echo "tools/test.sh: failed: ${failed[*]}" >&2
  exit 1
fi
