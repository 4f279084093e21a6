#!/usr/bin/env bash
# Dependencies inside src/ run one way: a folder includes its own headers and
# those of folders below it, never one above it or beside it. A folder that
# is not in the order below fails too, so that a new one is given its place.
#
# Only the files named in windows_files include <windows.h> (or another
# header of the Windows SDK): the rest of src/ is portable C++ and is built
# and tested on Linux too.
#
#   tools/check-includes.sh [SRC_DIR]    (default: the repository's src/)
#
# The order, lowest first; folders on one line are beside each other.
layers=(
  "os"             # the seam over Windows and the handle owners
  "paths"          # UTF-16 paths, text conversion, the form for Windows
  "walk results"   # the depth-first walk and examining what it meets; the
                   # results file and its lines
  "filter"         # judging the walk's entries
  "search"         # decoding the arguments, the user's folders, the run loop
  "dll tool"       # the export, its .def and version resource; quelp-search,
                   # the command-line tool that ships beside the DLL: it loads
                   # the DLL at run time like any host, and names the results
                   # file with the library's own code (user folders, format)
                   # so that it reads the very file a search appends to
)
# The real OS layer, and the tool's own Windows code (its console, the
# library it loads, the handles it owns, its output and progress).
windows_files=(
  os/windows_os.cpp
  tool/console.h tool/handle.h tool/hit_printer.h tool/library.h
  tool/main.cpp tool/progress.h
)
# The headers of the Windows SDK that src/ has reason to name.
windows_headers='windows|knownfolders|shlobj|shlwapi|winbase|winnt|winioctl|winternl|winerror|fileapi|handleapi|synchapi'
set -euo pipefail

src=${1:-"$(dirname "${BASH_SOURCE[0]}")/../src"}
[[ -d $src ]] || {
  echo "check-includes: no folder $src" >&2
  exit 2
}

declare -A rank
for i in "${!layers[@]}"; do
  for folder in ${layers[i]}; do rank[$folder]=$i; done
done

bad=0
report() {
  echo "$1" >&2
  bad=$((bad + 1))
}

shopt -s nullglob globstar
for file in "$src"/**/*.{h,cpp,inc}; do
  relative=${file#"$src"/}
  from=${relative%%/*}
  if [[ -z ${rank[$from]+set} ]]; then
    report "$relative: folder $from has no place in tools/check-includes.sh"
    continue
  fi
  line_number=0
  while IFS= read -r line; do
    line_number=$((line_number + 1))
    if [[ ${line,,} =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<($windows_headers)\.h\> &&
      " ${windows_files[*]} " != *" $relative "* ]]; then
      report "$relative:$line_number: includes <${BASH_REMATCH[1]}.h>; only the files in windows_files may"
      continue
    fi
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] ||
      continue
    target=${BASH_REMATCH[1]}
    # Without a folder: the public header from include/.
    [[ $target == */* ]] || continue
    to=${target%%/*}
    [[ $to == "$from" ]] && continue
    if [[ -z ${rank[$to]+set} ]]; then
      report "$relative:$line_number: includes $target, from no known folder"
    elif ((rank[$to] >= rank[$from])); then
      report "$relative:$line_number: $from includes $target, which is not below it"
    fi
  done <"$file"
done

if ((bad)); then
  echo "check-includes: $bad finding(s); the order: ${layers[*]}; Windows headers: ${windows_files[*]}" >&2
  exit 1
fi
echo "check-includes: every include of $src points down, and Windows headers are only in the ${#windows_files[@]} files named"
