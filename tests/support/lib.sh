# Shared by the shell tests: the count of failed checks, and the Wine
# prefix's Desktop and test folders on its C: drive. Source it; it sets
# `failures` to 0 and defines functions only.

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

# A fresh folder directly below the prefix's C: drive; prints its Unix path.
#   make_drive_c_folder PREFIX NAME
make_drive_c_folder() {
  local drive
  drive=$("$(dirname "${BASH_SOURCE[0]}")/../../cmake/wine.sh" drive "$1")
  mktemp -d "$drive/$2.XXXXXX"
}

# The Windows path of a folder directly below the prefix's C: drive.
windows_path() {
  printf 'C:\\%s\n' "$(basename "$1")"
}

# A file on a file system without a free byte: a tmpfs of one page, mounted
# on a fresh folder beside the prefix (inside the build tree) and filled up,
# so that every write to the file fails (ENOSPC, which Wine reports as 112)
# while the file itself is an ordinary disk file. Prints the file's path.
# Needs root for the mount; release_full_file undoes it.
#   make_full_file PREFIX
make_full_file() {
  local folder
  folder=$(mktemp -d "$(dirname "$1")/full-disk.XXXXXX")
  mount -t tmpfs -o size=4k,nr_inodes=16 quelp-full "$folder" || {
    rmdir "$folder"
    return 1
  }
  : >"$folder/results_search.txt"
  dd if=/dev/zero of="$folder/filler" bs=4k count=2 2>/dev/null || true
  printf '%s\n' "$folder/results_search.txt"
}

# Unmounts and removes what make_full_file made for FILE; nothing else.
release_full_file() {
  local folder
  folder=$(dirname "$1")
  [[ $(basename "$folder") == full-disk.* ]] || return 0
  if mountpoint -q "$folder"; then umount "$folder"; fi
  rmdir "$folder" 2>/dev/null || true
}
