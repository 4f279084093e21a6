#!/usr/bin/env bash
# The lint tier: reads the sources, builds nothing. Runs every check and
# reports every finding before it fails, so one run shows them all.
#
#   shell scripts   shellcheck, every one in tools/ cmake/ tests/ bench/ .ci/
#                   (.shellcheckrc lets it follow what they source)
#   clang-format    the C and C++ of src/ include/ tests/ bench/ fuzz/ against
#                   .clang-format (clang-format 14)
#   pyflakes3       the Python of bindings/ packaging/ bench/ tests/, as
#                   Debian installs it (its own /usr/bin/python3)
#   check-includes  tools/check-includes.sh: includes point down, and only
#                   the files it names include Windows headers
#
#   tools/lint.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# The files git tracks and those it would add (untracked, not ignored): a
# new script is checked before its first commit.
files_under() {
  git ls-files --cached --others --exclude-standard -- "$@" |
    while IFS= read -r file; do [[ -f $file ]] && printf '%s\n' "$file"; done
}

failed=()
check() {
  local name=$1
  shift
  echo "== lint: $name"
  if ! "$@"; then
    failed+=("$name")
  fi
}

shell_scripts=()
while IFS= read -r file; do
  if [[ $file == *.sh ]] || head -n 1 -- "$file" | grep -qE '^#!.*\b(ba)?sh\b'; then
    shell_scripts+=("$file")
  fi
done < <(files_under tools cmake tests bench .ci)

mapfile -t cxx_files < <(files_under src include tests bench fuzz |
  grep -E '\.(c|cc|cpp|h|hpp|inc)$')
mapfile -t python_files < <(files_under bindings packaging bench tests |
  grep -E '\.py$')

check shellcheck shellcheck "${shell_scripts[@]}"
check clang-format clang-format-14 --dry-run --Werror "${cxx_files[@]}"
check pyflakes3 /usr/bin/pyflakes3 "${python_files[@]}"
check check-includes tools/check-includes.sh

echo "== lint: ${#shell_scripts[@]} shell scripts, ${#cxx_files[@]} C/C++ files, ${#python_files[@]} Python files"
if ((${#failed[@]} > 0)); then
  echo "tools/lint.sh: failed: ${failed[*]}" >&2
  exit 1
fi
