#!/usr/bin/env bash
# Builds the SDK ZIP from a fresh clone, in one command (as root it first
# installs any missing packages with apt-get):
#
#   tools/package.sh
#
# It configures and builds the Windows tier (mingw-w64) and packs what
# `cmake --install` lays out: quelp.dll and quelp-search.exe, quelp.h, the
# import libraries libquelp.dll.a and quelp.lib, the CMake package, the
# bindings, the host examples, docs/abi.md, the README, CHANGELOG.md and the
# licences, as build/windows/package/quelp-<version>-win64.zip. Beside it the
# build makes the Python wheel quelp-<version>-py3-none-win_amd64.whl and the
# NuGet package Quelp.Native.<version>.nupkg. tools/test.sh tests them all.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

tools/install-deps.sh
cmake --workflow --preset package

# The configure step lists what packaging makes (cmake/install.cmake).
mapfile -t packages <build/windows/package-files.txt
for made in "${packages[@]}"; do
  made=${made#"$PWD"/}
  [[ -f $made ]] || {
    echo "tools/package.sh: $made was not made" >&2
    exit 1
  }
  echo "== $made"
done
