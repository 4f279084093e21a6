#!/usr/bin/env bash
# Builds consumer/ against the unpacked SDK with one toolchain and runs it
# under Wine on make_tree's tree, then checks the lines it appended.
#
#   consumer_test.sh CMAKE WINE_SCRIPT PREFIX BUILD_DIR IMPORT_LIBRARY
#                    TOOLCHAIN_FILE [CMAKE_ARG...]
# IMPORT_LIBRARY is the file the link must use (quelp.lib, libquelp.dll.a).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/fixtures.sh"
cmake=$1 wine_script=$2 prefix=$3 build=$4 implib=$5 toolchain=$6
shift 6

rm -rf "$build"
"$cmake" -S "$here/consumer" -B "$build" -G Ninja --toolchain "$toolchain" \
  -DCMAKE_BUILD_TYPE=Release "$@" >"$build.configure.log" 2>&1 || {
  cat "$build.configure.log" >&2
  exit 1
}
"$cmake" --build "$build" >"$build.build.log" 2>&1 || {
  cat "$build.build.log" >&2
  exit 1
}
grep -q "/lib/$implib" "$build/build.ninja" || {
  echo "FAIL: the link does not use lib/$implib" >&2
  exit 1
}

desktop=$(desktop_of "$prefix")
results=$desktop/results_search.txt
scoped_c_folder tree "$prefix" consumer-tree
remove_on_exit "$results"
make_tree "$tree"
root=$(windows_path "$tree")
rm -f "$results"

"$wine_script" run "$prefix" "$build/consumer.exe" "$root" </dev/null

want=$(sort <<EOF_LINES
a.txt	$root\\a.txt
b.TXT	$root\\b.TXT
d.txt	$root\\sub\\d.txt
sub	$root\\sub
EOF_LINES
)
got=$(sort "$results")
[[ $got == "$want" ]] || {
  echo "FAIL: results_search.txt holds"$'\n'"$got"$'\n'"want"$'\n'"$want" >&2
  exit 1
}
echo "consumer.exe linked against lib/$implib: every answer right"
