#!/usr/bin/env bash
# Builds pascal_binding_test.pas with Free Pascal for win64, in Delphi mode,
# and runs it under Wine against the real quelp.dll, and the Delphi example
# (examples/hosts/delphi) with it. Debian ships no win64 units, so the few
# the test needs (system, objpas, sysinit, fpintres) are built here from
# Debian's Free Pascal sources, once per build tree.
#
#   pascal_binding_test.sh WINE_SCRIPT PREFIX QUELP_DLL WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../fixtures.sh"
wine_script=$1 prefix=$2 dll=$3 work=$4

version=$(fpc -iV)
rtl=/usr/share/fpcsrc/$version/rtl
units=$work/units-$version-win64
mkdir -p "$work"
if [[ ! -e $units/.complete ]]; then
  rm -rf "$units"
  mkdir -p "$units"
  options=(-Twin64 -Px86_64 -n -O2 -Fi"$rtl/inc" -Fi"$rtl/x86_64" -Fi"$rtl/win"
    -Fi"$rtl/win64" -Fu"$units" -FU"$units")
  (
    cd "$rtl/win64"
    fpc "${options[@]}" -Us -Sg system.pp
    fpc "${options[@]}" -Fi"$rtl/objpas" "$rtl/objpas/objpas.pp"
    fpc "${options[@]}" sysinit.pp
    fpc "${options[@]}" "$rtl/inc/fpintres.pp"
  ) >"$work/units.log" 2>&1 || {
    cat "$work/units.log" >&2
    exit 1
  }
  touch "$units/.complete"
fi

out=$work/pascal
rm -rf "$out"
mkdir -p "$out"
# -Sew: warnings are errors, as for the C and C++ code.
fpc -Twin64 -Px86_64 -n -Sew -Fu"$units" -Fu"$here/../../../bindings" \
  -FU"$out" -FE"$out" "$here/pascal_binding_test.pas" >"$out/build.log" 2>&1 || {
  cat "$out/build.log" >&2
  exit 1
}
# The Delphi example, built the same way.
fpc -Twin64 -Px86_64 -n -Sew -Fu"$units" -Fu"$here/../../../bindings" \
  -FU"$out" -FE"$out" "$here/../../../examples/hosts/delphi/SearchAndCancel.dpr" \
  >"$out/example.log" 2>&1 || {
  cat "$out/example.log" >&2
  exit 1
}
cp "$dll" "$out/"

desktop=$(desktop_of "$prefix")
scoped_c_folder tree "$prefix" pascal-tree
scoped_c_folder slow "$prefix" pascal-slow
remove_on_exit "$desktop/results_search.txt" "$desktop/results_search.csv"
make_tree "$tree"
make_slow_tree "$slow"
rm -f "$desktop/results_search.txt" "$desktop/results_search.csv"

"$wine_script" run "$prefix" "$out/pascal_binding_test.exe" \
  "$(windows_path "$tree")" "$(windows_path "$slow")" </dev/null | tr -d '\r'

# The comma-separated call wrote its one hit to the .csv file.
want="sub,$(windows_path "$tree")\\sub"
got=$(cat "$desktop/results_search.csv")
[[ $got == "$want" ]] || {
  echo "FAIL: results_search.csv holds '$got', want '$want'" >&2
  exit 1
}

check_search_and_cancel "$wine_script" "$prefix" "$out/SearchAndCancel.exe"
echo "SearchAndCancel.exe: finished and cancelled searches right"
