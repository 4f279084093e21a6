#!/usr/bin/env bash
# A .NET user's path with the Quelp.Native package, on Linux up to the
# published programs (tests/dotnet/run_published.sh runs them under a Wine):
#
#   - dotnet new console, dotnet add package from a local feed that holds
#     NUPKG, tests/dotnet/UserProgram.cs as Program.cs, and a class library
#     of the same solution that references the package too: the solution
#     builds with no warning (no CS0436: one type identity);
#   - the README's C# example and examples/hosts/csharp, each as a user
#     project of its own;
#   - each published with dotnet publish -r win-x64 --self-contained (the
#     runtime pack from NuGet) for FRAMEWORK;
#   - a net48 console project and a classic packages.config project build
#     against the package (neither can run here: Wine has no .NET
#     Framework), the DLL copied beside their output by its targets.
#
#   user_path_test.sh NUPKG WORK_DIR [FRAMEWORK]
#
# WORK_DIR keeps the NuGet package folder between runs (the runtime packs);
# the package under test is taken afresh every time.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$(dirname "$here")")
nupkg=$(realpath "$1") work=$(realpath -m "$2") framework=${3:-net10.0}
export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
export MSBUILDDISABLENODEREUSE=1 DOTNET_CLI_USE_MSBUILD_SERVER=0
# A package folder of the test's own: the same version of Quelp.Native is
# packed again and again, and NuGet never looks twice at a version it has.
export NUGET_PACKAGES=$work/nuget-packages
rm -rf "$NUGET_PACKAGES/quelp.native" "$work/feed" "$work/user"
mkdir -p "$work/feed" "$work/user"
cp "$nupkg" "$work/feed/"
version=$(basename "$nupkg" .nupkg)
version=${version#Quelp.Native.}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# dotnet's output, shown only when it failed.
quietly() {
  local log=$work/user/last.log
  "$@" >"$log" 2>&1 || {
    cat "$log" >&2
    fail "$*"
  }
}

cd "$work/user"
# The feed beside nuget.org, as a user's nuget.config would have it.
cat >nuget.config <<XML
<?xml version="1.0" encoding="utf-8"?>
<configuration>
  <packageSources>
    <add key="local" value="$work/feed" />
  </packageSources>
</configuration>
XML

# The SDK's templates offer its own framework only: an older one is set in
# the project made.
new_project() {
  local template=$1 name=$2 folder=$3
  quietly dotnet new "$template" --name "$name" --output "$folder"
  sed -i "s|<TargetFramework>[^<]*</TargetFramework>|<TargetFramework>$framework</TargetFramework>|" \
    "$folder/$name.csproj"
  quietly dotnet add "$folder" package Quelp.Native --version "$version" --source "$work/feed"
}
new_console() {
  new_project console "$1" "$1"
}

# The user's program and a library of the same solution.
new_console app
cp "$here/UserProgram.cs" app/Program.cs
new_project classlib Shared shared
cat >shared/Class1.cs <<'CS'
namespace Shared;

// The template's nullable context is on: the package's annotations allow
// a null keyword without a warning.
public static class Jpeg
{
    public static Quelp.SearchOptions Options => new() { Extension = "jpg", Keyword = null };
}
CS
quietly dotnet add app reference shared/Shared.csproj
quietly dotnet new sln --name User
quietly dotnet sln User.slnx add app/app.csproj shared/Shared.csproj
dotnet build User.slnx -c Release -warnaserror >build.log 2>&1 || {
  cat build.log >&2
  fail "the solution of two projects that reference the package did not build"
}
if grep -E 'warning|CS0436' build.log; then
  fail "the solution built with warnings"
fi
grep -q ' 0 Warning(s)' build.log || fail "no warning count in the build log"

# The README's example, as a user pastes it.
new_console readme
python3 - "$repo/README.md" readme/Program.cs <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
blocks = re.findall(r"<!-- the dotnet tier publishes this program[^\n]*-->\n```csharp\n(.*?)```",
                    text, re.S)
if len(blocks) != 1:
    sys.exit(f"README.md: {len(blocks)} C# blocks marked as the program, want 1")
open(sys.argv[2], "w", encoding="utf-8").write(blocks[0])
PY
# The host example, its project as the ZIP holds it.
cp -r "$repo/examples/hosts/csharp" example
sed -i "s|<TargetFramework>[^<]*</TargetFramework>|<TargetFramework>$framework</TargetFramework>|" \
  example/SearchAndCancel.csproj

for project in app readme example; do
  dotnet publish "$project" -c Release -r win-x64 --self-contained -o "out/$project" \
    -warnaserror >"$project.publish.log" 2>&1 || {
    cat "$project.publish.log" >&2
    fail "dotnet publish $project"
  }
done
# The published DLL is the package's.
(mkdir -p package && cd package && unzip -q -o "$nupkg")
for project in app readme example; do
  cmp "out/$project/quelp.dll" package/runtimes/win-x64/native/quelp.dll ||
    fail "$project: the published quelp.dll is not the package's"
done

# .NET Framework 4.8, reference assemblies from NuGet: it builds, the
# targets copy quelp.dll, and a 32-bit one is warned.
mkdir -p net48
cat >net48/Net48.csproj <<XML
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <OutputType>Exe</OutputType>
    <TargetFramework>net48</TargetFramework>
    <LangVersion>7.3</LangVersion>
    <TreatWarningsAsErrors>true</TreatWarningsAsErrors>
    <WarningsNotAsErrors>QUELP001</WarningsNotAsErrors>
  </PropertyGroup>
  <ItemGroup>
    <PackageReference Include="Quelp.Native" Version="$version" />
  </ItemGroup>
</Project>
XML
cat >net48/Program.cs <<'CS'
static class Program
{
    static int Main(string[] args)
    {
        var options = new Quelp.SearchOptions { Extension = "jpg", Encoding = Quelp.ResultsEncoding.ShiftJis };
        System.Console.WriteLine(Quelp.QuelpSearch.RunAndRead(args[0], options).HitCount);
        return 0;
    }
}
CS
# platform | QUELP001
for entry in "x64|no" "x86|yes" "AnyCPU|no"; do
  IFS='|' read -r platform warned <<<"$entry"
  rm -rf net48/bin net48/obj
  dotnet build net48 -c Release "-p:PlatformTarget=$platform" >net48.log 2>&1 || {
    cat net48.log >&2
    fail "net48, $platform: the build failed"
  }
  output=$(find net48/bin -name Net48.exe -printf '%h\n')
  [[ -n $output ]] || fail "net48, $platform: no Net48.exe"
  cmp "$output/quelp.dll" package/runtimes/win-x64/native/quelp.dll ||
    fail "net48, $platform: quelp.dll not copied beside the program"
  [[ -f $output/Quelp.Native.dll ]] || fail "net48, $platform: no Quelp.Native.dll"
  if grep -q 'warning QUELP001' net48.log; then said=yes; else said=no; fi
  [[ $said == "$warned" ]] || fail "net48, $platform: warning QUELP001: $said, want $warned"
done

# A classic packages.config project, as NuGet leaves it once the package
# is installed into packages/: a reference into lib/, the targets imported
# from the .csproj. Built by the SDK's MSBuild with the net48 reference
# assemblies that the restore above fetched.
references=$(find "$NUGET_PACKAGES/microsoft.netframework.referenceassemblies.net48" \
  -maxdepth 3 -name build -type d | head -n 1)
[[ -n $references ]] || fail "no .NET Framework 4.8 reference assemblies in $NUGET_PACKAGES"
mkdir -p "classic/packages/Quelp.Native.$version"
(cd "classic/packages/Quelp.Native.$version" && unzip -q -o "$nupkg")
cat >classic/Classic.csproj <<XML
<?xml version="1.0" encoding="utf-8"?>
<Project ToolsVersion="15.0" DefaultTargets="Build" xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
  <PropertyGroup>
    <OutputType>Exe</OutputType>
    <AssemblyName>Classic</AssemblyName>
    <TargetFrameworkVersion>v4.8</TargetFrameworkVersion>
    <PlatformTarget>x64</PlatformTarget>
    <OutputPath>bin\\</OutputPath>
    <TreatWarningsAsErrors>true</TreatWarningsAsErrors>
  </PropertyGroup>
  <ItemGroup>
    <Reference Include="System" />
    <Reference Include="netstandard" />
    <Reference Include="Quelp.Native">
      <HintPath>packages\\Quelp.Native.$version\\lib\\netstandard2.0\\Quelp.Native.dll</HintPath>
    </Reference>
    <Compile Include="..\\net48\\Program.cs" />
  </ItemGroup>
  <Import Project="\$(MSBuildToolsPath)\\Microsoft.CSharp.targets" />
  <Import Project="packages\\Quelp.Native.$version\\build\\Quelp.Native.targets" Condition="Exists('packages\\Quelp.Native.$version\\build\\Quelp.Native.targets')" />
</Project>
XML
dotnet msbuild classic/Classic.csproj -nologo "-p:TargetFrameworkRootPath=$references" >classic.log 2>&1 || {
  cat classic.log >&2
  fail "the packages.config project did not build"
}
cmp classic/bin/quelp.dll package/runtimes/win-x64/native/quelp.dll ||
  fail "packages.config: quelp.dll not copied beside the program"
[[ -f classic/bin/Classic.exe && -f classic/bin/Quelp.Native.dll ]] ||
  fail "packages.config: no Classic.exe with Quelp.Native.dll"

echo "Quelp.Native $version: $framework programs published; solution, net48 and packages.config projects built"
