#!/usr/bin/env bash
# Runs the programs that tests/dotnet/user_path_test.sh published, under the
# Wine that cmake/wine.sh chooses (Debian 12's, or the trixie root's Wine 10
# inside tools/trixie-root.sh run), on trees with Japanese names made here,
# and checks their hits and lines.
#
#   run_published.sh WORK_DIR PREFIX
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../sdk/fixtures.sh"
wine_script=$here/../../cmake/wine.sh
work=$(realpath "$1") prefix=$2
out=$work/user/out
# .NET maps an assembly that holds no native code through LoadLibrary,
# which Wine hands to its mscoree for such images: it must not be left out
# as for the other tests.
export QUELP_WINEDLLOVERRIDES='mshtml='
"$wine_script" setup "$prefix" >/dev/null
on_exit "'$wine_script' stop '$prefix' >/dev/null 2>&1 || true"
wine_name=$("$wine_script" version)

fail() {
  echo "FAIL ($wine_name): $*" >&2
  exit 1
}

tree="" big=""
scoped_c_folder tree "$prefix" dotnet-tree
scoped_c_folder big "$prefix" dotnet-big
mkdir -p "$tree/写真/旅行" "$tree/写真/.hidden"
for file in 写真/a.jpg 写真/旅行/富士山.jpg 写真/旅行/b.JPG 写真/c.txt 写真/.hidden/d.jpg; do
  echo x >"$tree/$file"
done
make_slow_tree "$big"
root="$(windows_path "$tree")\\写真"
expected=$(printf '%s\n' "a.jpg	$root\\a.jpg" "富士山.jpg	$root\\旅行\\富士山.jpg" \
  "b.JPG	$root\\旅行\\b.JPG" | sort)
results=$("$wine_script" desktop "$prefix")/results_search.txt

run() {
  "$wine_script" run "$prefix" "$@" </dev/null | tr -d '\r'
}

# The user's program: the hits and lines of a search, then a second search
# cancelled through its token.
output=$(run "$out/app/app.exe" "$root" "$(windows_path "$big")") ||
  fail "app.exe exited $?: $output"
[[ $(grep '^hits ' <<<"$output") == "hits 3" ]] || fail "app.exe: $output"
lines=$(sed -n 's/^line //p' <<<"$output" | sort)
[[ $lines == "$expected" ]] || fail "app.exe printed the lines"$'\n'"$lines"$'\n'"want"$'\n'"$expected"
while IFS= read -r line; do
  grep -qxF "$line" "$results" || fail "the results file lacks: $line"
done <<<"$expected"
# The big tree's 20,101 entries were not all delivered.
cancelled=$(grep '^cancelled after ' <<<"$output") || fail "app.exe did not cancel: $output"
count=${cancelled//[^0-9]/}
((count > 0 && count < 20101)) || fail "app.exe: $cancelled"

# The README's example.
output=$(run "$out/readme/readme.exe" "$root") || fail "readme.exe exited $?: $output"
[[ $(sort <<<"$output") == "$expected" ]] ||
  fail "the README's program printed"$'\n'"$output"$'\n'"want"$'\n'"$expected"

# The host example: finished on a small tree, cancelled on a slow one.
check_search_and_cancel "$wine_script" "$prefix" "$out/example/SearchAndCancel.exe" ||
  fail "examples/hosts/csharp"

echo "$wine_name: the published programs found and wrote the expected lines ($cancelled)"
