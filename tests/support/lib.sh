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
