#!/usr/bin/env bash
# Runs a binding's test against stub_quelp.c on Linux, where its runtime is:
# Python's ctypes, or C# compiled with Mono's mcs and run on Mono.
#
#   stub_bindings_test.sh python|csharp WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../fixtures.sh"
bindings=$(cd "$here/../../../bindings" && pwd)
language=$1 work=$2/$1
rm -rf "$work"
mkdir -p "$work"

build_stub "$work/libquelp.so"

case $language in
  python)
    # No __pycache__ in the source tree.
    PYTHONDONTWRITEBYTECODE=1 python3 "$here/python_binding_test.py" "$work/libquelp.so" "$bindings"
    ;;
  csharp)
    mcs -warnaserror -out:"$work/CSharpBindingTest.exe" \
      "$bindings/QuelpNative.cs" "$here/StubChecks.cs" "$here/CSharpBindingTest.cs"
    LD_LIBRARY_PATH=$work mono "$work/CSharpBindingTest.exe"
    # Two libraries that each compile the source, and a program that
    # references both and compiles it too: warnings are errors, so a type
    # seen twice (CS0436) fails the build.
    for library in First Second; do
      define=()
      [[ $library == First ]] && define=(-define:FIRST)
      mcs -warnaserror -target:library "${define[@]}" -out:"$work/$library.dll" \
        "$bindings/QuelpNative.cs" "$here/CopyHolder.cs"
    done
    mcs -warnaserror -r:"$work/First.dll" -r:"$work/Second.dll" \
      -out:"$work/CSharpSearchTest.exe" "$bindings/QuelpNative.cs" \
      "$here/StubChecks.cs" "$here/CSharpSearchTest.cs"
    # Mono's Desktop is $HOME/Desktop when no XDG setting names another.
    mkdir -p "$work/home/Desktop"
    HOME=$work/home XDG_CONFIG_HOME=$work/home/.config LD_LIBRARY_PATH=$work \
      mono "$work/CSharpSearchTest.exe" "$work/home/Desktop"
    ;;
  *)
    echo "usage: $0 python|csharp WORK_DIR" >&2
    exit 64
    ;;
esac
