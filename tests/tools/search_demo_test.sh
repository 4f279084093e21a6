#!/usr/bin/env bash
# tools/search-demo.sh's own part, in a copy of the scripts it calls with
# stand-ins for the build and for Wine: --help and --version pass on the
# tool's whole text, and a search ends with the results file's path.
#
#   search_demo_test.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../support/lib.sh
source "$here/../support/lib.sh"

work=''
scoped_folder work "$1" search-demo
work=$(cd "$work" && pwd)
mkdir -p "$work/tools" "$work/cmake" "$work/bin"
cp "$here/../../tools/search-demo.sh" "$work/tools/"
printf '#!/bin/sh\n' >"$work/tools/install-deps.sh"
printf '#!/bin/sh\n' >"$work/bin/cmake"
# The tool's stand-in: 40 lines of help, or one hit and a report.
cat >"$work/cmake/wine.sh" <<'STUB'
#!/usr/bin/env bash
case $1 in
  prefix) echo /prefix ;;
  desktop) echo /prefix/drive_c/users/me/Desktop ;;
  run)
    if [[ " $* " == *' --help '* || " $* " == *' --version '* ]]; then
      for i in {1..40}; do echo "help line $i"; done
    else
      printf 'a.dll\tC:\\windows\\a.dll\n'
      echo 'status:  1 (done)' >&2
    fi ;;
esac
STUB
chmod +x "$work/tools/"*.sh "$work/cmake/wine.sh" "$work/bin/cmake"

demo() { PATH=$work/bin:$PATH bash "$work/tools/search-demo.sh" "$@" 2>&1 || true; }
for option in --help --version; do
  got=$(demo "$option")
  want=$(for i in {1..40}; do echo "help line $i"; done)
  [[ $got == "$want" ]] ||
    fail "search-demo.sh $option printed"$'\n'"$got"$'\n'"want the tool's 40 lines alone"
done
got=$(demo -e dll 'C:\windows')
grep -Fxq '(the results file: /prefix/drive_c/users/me/Desktop/results_search.txt)' <<<"$got" ||
  fail "search-demo.sh: no results file path:"$'\n'"$got"
got=$(demo --csv -e dll 'C:\windows')
grep -Fxq '(the results file: /prefix/drive_c/users/me/Desktop/results_search.csv)' <<<"$got" ||
  fail "search-demo.sh --csv: no .csv path:"$'\n'"$got"
((failures == 0)) || exit 1
echo "search-demo.sh: --help and --version whole, the results file named"
