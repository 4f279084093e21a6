#!/usr/bin/env bash
# Installs the packages that building and testing quelp need, when some are
# missing (needs root then); does nothing on a machine that has them all.
set -euo pipefail

packages=(
  cmake ninja-build g++ googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  wine64 lld clang python3
  # wine and wineboot on PATH, as the README's try of the ZIP uses them.
  wine
  # libFuzzer for clang (tools/fuzz.sh).
  libclang-rt-14-dev
  gnuplot-nox strace
  # The SDK: quelp.lib (llvm-dlltool) and the checks of the C#, Delphi and
  # Python declarations (mcs and mono, Free Pascal with its win64 sources).
  llvm mono-mcs fp-compiler fpc-source
  # Mono's Shift_JIS (code page 932) for the C# results reader, and xbuild
  # with the .NET Framework reference assemblies for the NuGet targets.
  libmono-i18n-cjk4.0-cil mono-xbuild mono-devel
  # The wheel's check: Debian's wheel tool verifies it against its RECORD,
  # mypy reads its type hints.
  python3-wheel python3-mypy
  # The docs test: bsdtar stands in for Windows' tar (the same program),
  # unzip unpacks the ZIP on Linux as the README says.
  libarchive-tools unzip
  # The Windows workflow's check (npm, tools/workflow-check).
  nodejs
  # The second Windows tier: a Debian 13 root with its Wine (tools/trixie-root.sh).
  mmdebstrap
  # The lint tier: the shell scripts, the C++ layout (clang-format 14), the
  # Python files.
  shellcheck clang-format-14 pyflakes3
)

installed() {
  [[ $(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) == 'install ok installed' ]]
}

missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
# Debian's npm is a package of its own; some nodejs builds carry npm inside.
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]} > 0)); then
  echo "== installing: ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then
    echo "tools/install-deps.sh: missing packages; run as root or install: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y "${missing[@]}"
fi
for tool in cmake ninja g++ x86_64-w64-mingw32-g++-posix \
  x86_64-w64-mingw32-windres x86_64-w64-mingw32-objdump; do
  if ! command -v "$tool" >/dev/null; then
    echo "tools/install-deps.sh: $tool not found after installing" >&2
    exit 1
  fi
done
# Wine is not on PATH; cmake/wine.sh knows where it is.
if ! "$(dirname "${BASH_SOURCE[0]}")/../cmake/wine.sh" version >/dev/null 2>&1; then
  echo "tools/install-deps.sh: Wine not found after installing" >&2
  exit 1
fi

# The workflow validator, pinned by tools/workflow-check/package-lock.json;
# the check itself runs offline.
workflow_check=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/workflow-check
if [[ ! -x $workflow_check/node_modules/.bin/action-validator ]]; then
  echo "== installing the workflow validator (npm ci in tools/workflow-check)"
  npm ci --prefix "$workflow_check" --no-audit --no-fund
fi
