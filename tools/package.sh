#!/usr/bin/env bash
# Builds the SDK ZIP from a fresh clone, in one command (as root it first
# installs any missing packages with apt-get):
#
#   tools/package.sh
#
# It configures and builds the Windows tier (mingw-w64) and packs what
# `cmake --install` lays out: quelp.dll and quelp-search.exe, quelp.h, the
# import libraries libquelp.dll.a and quelp.lib, the CMake package, the
# bindings, docs/abi.md and the licences, as
# build/windows/package/quelp-<version>-win64.zip. tools/test.sh tests it.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

tools/install-deps.sh
cmake --workflow --preset package

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' \
  build/windows/CPackConfig.cmake)
zip=build/windows/package/quelp-$version-win64.zip
[[ -f $zip ]] || {
  echo "tools/package.sh: $zip was not made" >&2
  exit 1
}
echo "== $zip"
