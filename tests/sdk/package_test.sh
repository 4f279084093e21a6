#!/usr/bin/env bash
# Makes the ZIP as tools/package.sh does, unpacks it as a user would and
# checks what is inside: the exact file list, the import libraries' symbol,
# the packaged (stripped) DLL's export and import tables, and the version
# resources of the DLL and the tool. The consumer tests build against the
# unpacked tree.
#
#   package_test.sh CPACK CPACK_CONFIG OUT_DIR VERSION NM OBJDUMP WINDRES
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../support/lib.sh"
cpack=$1 config=$2 out=$3 version=$4 nm=$5 objdump=$6 windres=$7

name=quelp-$version-win64
rm -rf "$out"
mkdir -p "$out"
"$cpack" --config "$config" -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log" >&2
  exit 1
}
zip=$out/$name.zip
[[ -f $zip ]] || {
  echo "FAIL: cpack made no $name.zip:" >&2
  ls "$out" >&2
  exit 1
}
mkdir "$out/unpacked"
(cd "$out/unpacked" && cmake -E tar xf "$zip")

want=$(sort <<EOF_LIST
$name/CHANGELOG.md
$name/LICENSE
$name/README.md
$name/bin/quelp-search.exe
$name/bin/quelp.dll
$name/bindings/Quelp.bas
$name/bindings/Quelp.pas
$name/bindings/QuelpNative.cs
$name/bindings/quelp.py
$name/docs/abi.md
$name/examples/c/search_and_cancel.c
$name/examples/csharp/SearchAndCancel.cs
$name/examples/csharp/SearchAndCancel.csproj
$name/examples/delphi/SearchAndCancel.dpr
$name/examples/python/search_and_cancel.py
$name/examples/vba/SearchAndCancel.bas
$name/include/quelp.h
$name/lib/cmake/quelp/quelpConfig.cmake
$name/lib/cmake/quelp/quelpConfigVersion.cmake
$name/lib/libquelp.dll.a
$name/lib/quelp.lib
$name/third_party/whatwg/LICENSE-BSD-3-Clause.txt
$name/third_party/whatwg/README.md
EOF_LIST
)
got=$(cd "$out/unpacked" && find . -type f | sed 's|^\./||' | sort)
[[ $got == "$want" ]] || fail "the ZIP holds:"$'\n'"$(diff <(echo "$want") <(echo "$got") || true)"

sdk=$out/unpacked/$name
for lib in quelp.lib libquelp.dll.a; do
  symbols=$("$nm" "$sdk/lib/$lib" 2>&1) || fail "$nm cannot read $lib: $symbols"
  grep -qw '__imp_search_quelp' <<<"$symbols" || fail "$lib has no __imp_search_quelp"
done
grep -q "set(PACKAGE_VERSION \"$version\")" "$sdk/lib/cmake/quelp/quelpConfigVersion.cmake" ||
  fail "quelpConfigVersion.cmake is not version $version"
bash "$here/../windows/check_dll_tables.sh" "$objdump" "$sdk/bin/quelp.dll" >/dev/null ||
  fail "the packaged quelp.dll's tables are wrong"
numbers=${version//./, }
for binary in bin/quelp.dll bin/quelp-search.exe; do
  resource=$("$windres" -i "$sdk/$binary" -O rc 2>&1) || true
  for line in "FILEVERSION $numbers" "PRODUCTVERSION $numbers" \
    "VALUE \"FileVersion\", \"$version\""; do
    grep -qF -- "$line" <<<"$resource" || fail "$binary: no '$line' in its version resource"
  done
done

# The README is the user's: every SDK path it names is in the ZIP.
# shellcheck disable=SC2016 # the backticks are the README's, not a command
for path in $(grep -oE '`(bin|include|lib|bindings|examples|docs)/[^` ]*`' "$sdk/README.md" | tr -d '`' | sort -u); do
  [[ -e $sdk/$path ]] || fail "README.md names $path, which the ZIP does not hold"
done
grep -q "^# quelp $version for 64-bit Windows" "$sdk/README.md" || fail "README.md is not the user's README"
grep -q "^## \[$version\]" "$sdk/CHANGELOG.md" || fail "CHANGELOG.md has no entry for $version"

((failures == 0)) || exit 1
echo "$name.zip: $(wc -l <<<"$got") files, as expected"
