# shellcheck shell=bash
# The trees and host runs that the SDK tests share. Source it: it sources
# the shell tests' library, tests/support/lib.sh, and adds functions only.
source "$(dirname "${BASH_SOURCE[0]}")/../support/lib.sh"

# The tree the hosts search. With the extension txt it has three hits,
# a.txt, b.TXT and sub\d.txt; dot-names and node_modules are passed over.
# With folders allowed and the keyword "sub" it has one, the folder sub.
make_tree() {
  local root=$1
  mkdir -p "$root/sub" "$root/node_modules" "$root/.git"
  echo a >"$root/a.txt"
  echo b >"$root/b.TXT"
  echo c >"$root/c.log"
  echo d >"$root/sub/d.txt"
  echo e >"$root/sub/.hidden.txt"
  echo f >"$root/node_modules/f.txt"
  echo g >"$root/.git/g.txt"
}

# A tree whose search takes seconds under Wine, for cancel tests: 20,000
# empty folders (Wine lists a few thousand a second), below 100 first-level
# folders that each hold x.txt, so that hits come early.
make_slow_tree() {
  local root=$1 folder
  mkdir -p "$root"/{0..99}/{0..199}
  for folder in "$root"/*/; do
    echo x >"$folder/x.txt"
  done
}

# Lines in a file, 0 when it is missing.
line_count() {
  if [[ -f $1 ]]; then wc -l <"$1"; else echo 0; fi
}

# Waits up to 30 s until a file has at least N lines.
wait_for_lines() {
  local file=$1 lines=$2 i
  for ((i = 0; i < 300; i++)); do
    (($(line_count "$file") >= lines)) && return 0
    sleep 0.1
  done
  echo "no $lines lines in $file after 30 s" >&2
  return 1
}

# Builds stub_quelp.c, the Linux stand-in for quelp.dll, as OUT. Mono
# resolves DllImport("quelp.dll") to libquelp.so; ctypes loads any path.
build_stub() {
  cc -std=c11 -D_POSIX_C_SOURCE=200809L -Wall -Wextra -Wpedantic -Werror \
    -shared -fPIC -o "$1" "$(dirname "${BASH_SOURCE[0]}")/bindings/stub_quelp.c"
}

# Runs a search_and_cancel example (examples/hosts) under Wine, each root
# named in Japanese, as a host must pass it on whole (not through an ANSI
# code page): on make_tree's tree it finishes with its 4 files; on the slow
# tree it cancels after a second and still reports its hits. Returns
# non-zero and says why on a wrong answer.
check_search_and_cancel() {
  local wine_script=$1 prefix=$2 exe=$3 tree slow output status=0
  scoped_c_folder tree "$prefix" 例-写真
  scoped_c_folder slow "$prefix" 例-遅い木
  make_tree "$tree"
  make_slow_tree "$slow"
  output=$("$wine_script" run "$prefix" "$exe" "$(windows_path "$tree")" 30 \
    </dev/null | tr -d '\r') || status=$?
  if [[ $status != 0 || $output != "4 hits, in results_search.txt on the Desktop" ]]; then
    echo "FAIL: $(basename "$exe") on a small tree: exit code $status, printed: $output" >&2
    status=1
  else
    output=$("$wine_script" run "$prefix" "$exe" "$(windows_path "$slow")" 1 \
      </dev/null | tr -d '\r') || status=$?
    if [[ $status != 0 || ! $output =~ ^[1-9][0-9]*\ hits\ \(cancelled\), ]]; then
      echo "FAIL: $(basename "$exe") on a slow tree: exit code $status, printed: $output" >&2
      status=1
    fi
  fi
  return "$status"
}
