#!/usr/bin/env bash
# The wheel and the NuGet package that the build makes beside the SDK ZIP
# (tools/package.sh): their metadata and layout, the DLL inside them (the
# ZIP's, byte for byte), the wheel's module importing against the Linux
# stand-in for quelp.dll, and the C# and Python examples run against that
# stand-in from the packages.
#
#   host_packages_test.sh WHEEL NUPKG VERSION OBJDUMP WORK_DIR ZIP_DLL
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/fixtures.sh"
wheel=$(realpath "$1") nupkg=$(realpath "$2") version=$3 objdump=$4 work=$5
zip_dll=$(realpath "$6")
examples=$here/../../examples/hosts
rm -rf "$work"
mkdir -p "$work"
export PYTHONDONTWRITEBYTECODE=1

python3 "$here/host_packages_check.py" "$wheel" "$nupkg" "$version" "$zip_dll"

# Debian's wheel tool unpacks it as pip would install it, checking every
# file against RECORD.
/usr/bin/python3 -m wheel unpack -d "$work/wheel" "$wheel" >/dev/null
site=$work/wheel/quelp-$version
(cd "$work" && cmake -E make_directory nupkg && cd nupkg && cmake -E tar xf "$nupkg")
for dll in "$site/quelp/quelp.dll" "$work/nupkg/runtimes/win-x64/native/quelp.dll"; do
  bash "$here/../windows/check_dll_tables.sh" "$objdump" "$dll" >/dev/null || {
    echo "FAIL: $dll: wrong export or import table" >&2
    exit 1
  }
done

# The module's type hints, as a type checker finds them through py.typed in
# the installed package, and in bindings/quelp.py copied beside a script: a
# user's script passes mypy --strict for Windows and for the system mypy
# runs on (nothing in the module is missing there), and a wrong argument
# type is caught.
typecheck() {
  PYTHONPATH=$site /usr/bin/python3 -m mypy --strict \
    --cache-dir "$work/mypy-cache" "$@"
}
mkdir -p "$work/beside"
cp "$here/../../bindings/quelp.py" "$here/bindings/wheel_typed_use.py" "$work/beside/"
for platform in win32 linux; do
  for script in "$here/bindings/wheel_typed_use.py" "$work/beside/wheel_typed_use.py"; do
    (cd "$(dirname "$script")" &&
      typecheck --platform "$platform" "$(basename "$script")") >"$work/mypy.log" || {
      cat "$work/mypy.log" >&2
      echo "FAIL: mypy --strict --platform $platform refuses $script" >&2
      exit 1
    }
  done
done
printf '%s\n' 'import quelp; quelp.search("C:\\data", ext=1)' >"$work/wrong.py"
if typecheck "$work/wrong.py" >"$work/mypy.log"; then
  echo "FAIL: mypy took ext=1: the wheel's hints are not seen" >&2
  exit 1
fi

# The stand-in takes the DLL's place beside the module.
build_stub "$work/libquelp.so"
cp "$work/libquelp.so" "$site/quelp/quelp.dll"
python3 "$here/bindings/wheel_module_test.py" "$site"

# The examples cancel a search that the stand-in holds until its cancel word
# is 1 (the root "wait-for-cancel"); both must report that cancel.
check_cancelled() {
  local what=$1 output=$2
  [[ $output == "1 hits (cancelled), in results_search.txt on the Desktop" ]] || {
    echo "FAIL: the $what example printed: $output" >&2
    exit 1
  }
}
output=$(cd "$work" && python3 - "$site" "$examples/python/search_and_cancel.py" <<'PY'
import ctypes, os, runpy, sys
site, example = sys.argv[1:3]
sys.path.insert(0, site)
# ctypes passes wchar_t, 4 bytes on Linux: tell the stand-in.
ctypes.CDLL(os.path.join(site, "quelp", "quelp.dll")).stub_set_unit_size(4)
sys.argv = [example, "wait-for-cancel", "0.3"]
runpy.run_path(example, run_name="__main__")
PY
)
check_cancelled Python "$output"

# C#: the example compiled with the package's declarations, as
# PackageReference compiles them; Mono finds quelp.dll as libquelp.so.
mcs -warnaserror -out:"$work/SearchAndCancel.exe" \
  "$examples/csharp/SearchAndCancel.cs" \
  "$work/nupkg/contentFiles/cs/any/Quelp/QuelpNative.cs"
output=$(LD_LIBRARY_PATH=$work mono "$work/SearchAndCancel.exe" wait-for-cancel 0.3)
check_cancelled 'C#' "$output"
echo "the wheel and Quelp.Native $version: metadata, layout and examples right"
