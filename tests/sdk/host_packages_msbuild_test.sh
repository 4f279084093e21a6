#!/usr/bin/env bash
# The NuGet package's build/Quelp.Native.targets in classic .NET Framework
# projects, built by Mono's xbuild (MSBuild's format, Microsoft.Common
# targets) as NuGet's clients lay a package out: a packages.config project
# imports the targets from its .csproj and gets the source and the DLL; a
# PackageReference project (NuGetProjectStyle set, the content file compiled
# as NuGet's generated props compile it) gets the DLL and no second copy of
# the source, and none with a win-x64 runtime identifier, which NuGet
# serves itself; a 32-bit project is warned. Each built program runs on Mono
# against the stand-in library.
#
#   host_packages_msbuild_test.sh NUPKG WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/fixtures.sh"
nupkg=$(realpath "$1") work=$2
rm -rf "$work"
mkdir -p "$work/packages/Quelp.Native"
(cd "$work/packages/Quelp.Native" && cmake -E tar xf "$nupkg")
build_stub "$work/libquelp.so"
package=$work/packages/Quelp.Native
source_file=$package/contentFiles/cs/any/Quelp/QuelpNative.cs

# What NuGet writes into a packages.config project, after the C# targets.
cat >"$work/App.csproj.in" <<'EOF'
<?xml version="1.0" encoding="utf-8"?>
<Project ToolsVersion="15.0" DefaultTargets="Build" xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
  <PropertyGroup>
    <OutputType>Exe</OutputType>
    <AssemblyName>App</AssemblyName>
    <TargetFrameworkVersion>v4.5</TargetFrameworkVersion>
    <OutputPath>bin\</OutputPath>
    <TreatWarningsAsErrors>true</TreatWarningsAsErrors>
  </PropertyGroup>
  <ItemGroup>
    <Reference Include="System" />
    <Compile Include="..\App.cs" />
    <Compile Include="$(ContentFile)" Condition="'$(ContentFile)' != ''" />
  </ItemGroup>
  <Import Project="$(MSBuildToolsPath)\Microsoft.CSharp.targets" />
  <Import Project="..\packages\Quelp.Native\build\Quelp.Native.targets" Condition="Exists('..\packages\Quelp.Native\build\Quelp.Native.targets')" />
</Project>
EOF
cat >"$work/App.cs" <<'EOF'
static class App
{
    static int Main()
    {
        System.Console.WriteLine(Quelp.QuelpSearch.Run(@"C:\data"));
        return 0;
    }
}
EOF

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# name | xbuild properties | quelp.dll copied (yes/no) | QUELP001 (yes/no)
cases=(
  "packages.config, x64|/p:PlatformTarget=x64|yes|no"
  "PackageReference, x64|/p:PlatformTarget=x64 /p:NuGetProjectStyle=PackageReference /p:ContentFile=$source_file|yes|no"
  "PackageReference, win-x64|/p:PlatformTarget=x64 /p:NuGetProjectStyle=PackageReference /p:ContentFile=$source_file /p:RuntimeIdentifier=win-x64|no|no"
  "packages.config, AnyCPU|/p:PlatformTarget=AnyCPU /p:Prefer32Bit=false|yes|no"
  "packages.config, AnyCPU preferring 32 bits|/p:PlatformTarget=AnyCPU /p:Prefer32Bit=true|yes|yes"
  "packages.config, x86|/p:PlatformTarget=x86|yes|yes"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name properties copied warned <<<"$entry"
  project=$work/project-${name//[^a-zA-Z0-9]/-}
  mkdir -p "$project"
  cp "$work/App.csproj.in" "$project/App.csproj"
  # shellcheck disable=SC2086 # the properties are separate words
  if ! (cd "$project" && xbuild /nologo $properties App.csproj >build.log 2>&1); then
    fail "$name: the build failed"
    cat "$project/build.log" >&2
    continue
  fi
  if [[ -f $project/bin/quelp.dll ]]; then has=yes; else has=no; fi
  [[ $has == "$copied" ]] || fail "$name: quelp.dll in the output: $has, want $copied"
  if [[ $has == yes ]] && ! cmp -s "$project/bin/quelp.dll" "$package/runtimes/win-x64/native/quelp.dll"; then
    fail "$name: the output's quelp.dll is not the package's"
  fi
  if grep -q 'warning QUELP001' "$project/build.log"; then said=yes; else said=no; fi
  [[ $said == "$warned" ]] || fail "$name: warning QUELP001: $said, want $warned"
  output=$(LD_LIBRARY_PATH=$work mono "$project/bin/App.exe") || true
  [[ $output == 42 ]] || fail "$name: the program printed: $output"
done

if ((failures > 0)); then
  exit 1
fi
echo "Quelp.Native's targets: ${#cases[@]} projects built and ran as expected"
