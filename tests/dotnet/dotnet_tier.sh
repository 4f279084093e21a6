#!/usr/bin/env bash
# The dotnet tier of tools/test.sh: the C# API with the .NET SDK.
#
#   - xunit tests of the managed code (bindings/dotnet/Quelp.Native.Tests);
#   - the NuGet package, packed by the Windows tier's build, in a user's
#     projects (tests/dotnet/user_path_test.sh), and the programs published
#     from them run under Debian 12's Wine 8 and under the trixie root's
#     Wine 10 (tests/dotnet/run_published.sh; the second needs root).
#
# Builds build/windows first when the windows tier has not.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
export MSBUILDDISABLENODEREUSE=1 DOTNET_CLI_USE_MSBUILD_SERVER=0

step() { echo "== dotnet: $*"; }

[[ -f build/windows/CTestTestfile.cmake ]] || cmake --preset windows
cmake --build --preset windows
nupkg=$(grep '\.nupkg$' build/windows/package-files.txt)

step "dotnet test"
dotnet test bindings/dotnet/Quelp.Native.Tests --nologo --artifacts-path build/dotnet \
  -p:UseSharedCompilation=false

step "a user's projects with the package"
work=build/windows/dotnet-test
bash tests/dotnet/user_path_test.sh "$nupkg" "$work"

prefix=$PWD/build/windows/dotnet-prefix
step "the published programs under Wine 8"
bash tests/dotnet/run_published.sh "$work" "$prefix"
step "the published programs under Wine 10"
tools/trixie-root.sh run bash tests/dotnet/run_published.sh "$work" "$prefix"
