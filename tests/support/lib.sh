# shellcheck shell=bash
# Shared by the shell tests: the count of failed checks, the Wine prefix's
# Desktop, and scoped test folders on its C: drive and elsewhere in the build
# tree. Source it; it sets `failures` to 0 and the script's EXIT trap, and
# defines functions.

failures=0

# Reports a failed check and goes on, so that one run shows every failure;
# the script ends with `exit $((failures > 0))`.
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The Desktop folder of the prefix's user (not Public's); fails when the
# prefix has none.
desktop_of() {
  "$(dirname "${BASH_SOURCE[0]}")/../../cmake/wine.sh" desktop "$1"
}

# --- Scoped test folders ----------------------------------------------------
# What a test makes for itself (its trees, scratch folders, files it adds to
# the prefix) is removed when the script exits, however it ends: lib.sh sets
# the script's EXIT trap, and scripts add to it with on_exit instead of a
# trap of their own. Everything made or removed here lies inside the build
# tree, the nearest folder above that holds CMakeCache.txt: a path outside
# it is refused, and the script ends, before anything is touched.

_exit_commands=()
_exit_paths=()
_build_tree=''

# The build tree that holds PATH (it may not exist yet), or failure.
_build_tree_of() {
  local dir
  dir=$(realpath -m -- "$1")
  while [[ $dir != / ]]; do
    if [[ -f $dir/CMakeCache.txt ]]; then
      printf '%s\n' "$dir"
      return 0
    fi
    dir=$(dirname "$dir")
  done
  return 1
}

# Ends the script unless PATH lies inside the build tree (the first one
# that a scoped path named).
_require_inside_build_tree() {
  local tree path
  path=$(realpath -m -- "$1")
  tree=$(_build_tree_of "$path") || {
    echo "lib.sh: refusing $1: it lies in no build tree" >&2
    exit 2
  }
  _build_tree=${_build_tree:-$tree}
  if [[ $path == "$_build_tree" || $path != "$_build_tree"/* ]]; then
    echo "lib.sh: refusing $1: it lies outside the build tree $_build_tree" >&2
    exit 2
  fi
}

# Runs COMMAND (a line of shell) when the script exits, before the paths
# go; the last one given runs first.
on_exit() {
  _exit_commands+=("$1")
}

# Removes each PATH (a file, a link, or a folder with all it holds, never
# across into another file system) when the script exits.
remove_on_exit() {
  local path
  for path in "$@"; do
    _require_inside_build_tree "$path"
    _exit_paths+=("$path")
  done
}

_exit_scope() {
  local status=$? i
  trap - EXIT
  for ((i = ${#_exit_commands[@]} - 1; i >= 0; i--)); do
    eval "${_exit_commands[i]}" || true
  done
  for ((i = ${#_exit_paths[@]} - 1; i >= 0; i--)); do
    rm -rf --one-file-system -- "${_exit_paths[i]}" || true
  done
  exit "$status"
}
trap _exit_scope EXIT

# VAR := a fresh folder NAME.XXXXXX in FOLDER (inside the build tree),
# removed on exit.
#   scoped_folder VAR FOLDER NAME
scoped_folder() {
  local _made
  _require_inside_build_tree "$2/$3"
  mkdir -p -- "$2"
  _made=$(mktemp -d "$2/$3.XXXXXX")
  remove_on_exit "$_made"
  printf -v "$1" '%s' "$_made"
}

# VAR := a fresh folder NAME.XXXXXX directly below the prefix's C: drive,
# removed on exit; windows_path gives its Windows path.
#   scoped_c_folder VAR PREFIX NAME
scoped_c_folder() {
  local _drive
  _drive=$("$(dirname "${BASH_SOURCE[0]}")/../../cmake/wine.sh" drive "$2")
  scoped_folder "$1" "$_drive" "$3"
}

# The Windows path of a folder directly below the prefix's C: drive.
windows_path() {
  printf 'C:\\%s\n' "$(basename "$1")"
}

# VAR := a file on a file system without a free byte: a tmpfs of one page,
# mounted on a fresh folder beside the prefix (inside the build tree) and
# filled up, so that every write to the file fails (ENOSPC, which Wine
# reports as 112) while the file itself is an ordinary disk file. Needs root
# for the mount; the tmpfs is unmounted and its folder removed on exit.
#   scoped_full_file VAR PREFIX
scoped_full_file() {
  local _disk
  scoped_folder _disk "$(dirname "$2")" full-disk
  mount -t tmpfs -o size=4k,nr_inodes=16 quelp-full "$_disk" || return 1
  on_exit "umount '$_disk'"
  : >"$_disk/results_search.txt"
  dd if=/dev/zero of="$_disk/filler" bs=4k count=2 2>/dev/null || true
  printf -v "$1" '%s' "$_disk/results_search.txt"
}
