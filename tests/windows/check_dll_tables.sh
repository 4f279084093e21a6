#!/usr/bin/env bash
# Checks quelp.dll's export and import tables as objdump reads them:
# one export, search_quelp, as ordinal 1, and imports of system DLLs only
# (no libstdc++, libgcc or winpthread DLL that a host would have to ship).
#
#   check_dll_tables.sh OBJDUMP DLL
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/lib.sh"

if [[ $# -ne 2 ]]; then
  echo "usage: $0 OBJDUMP DLL" >&2
  exit 64
fi
objdump=$1
dll=$2

dump=$("$objdump" -p "$dll")
# Lines of one objdump section: from its heading to the next blank line.
section() {
  awk -v heading="$1" '
    index($0, heading) == 1 { inside = 1; next }
    inside && /^[[:space:]]*$/ { exit }
    inside { print }
  ' <<<"$dump"
}

# --- Exports -----------------------------------------------------------------
ordinal_base=$(section 'Export Address Table -- Ordinal Base' |
  sed -n 's/.*+base\[ *\([0-9]*\)\].*/\1/p')
names=$(section '[Ordinal/Name Pointer] Table' |
  sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\1 \2/p')

if [[ $ordinal_base != 1 ]]; then
  fail "want exactly one exported address, ordinal 1; got ordinals: ${ordinal_base//$'\n'/ }"
fi
# The name table maps each name to an index into the address table; index 0
# is the first ordinal.
if [[ $names != '0 search_quelp' ]]; then
  fail "want exactly one exported name, 'search_quelp' at index 0; got: ${names//$'\n'/ }"
fi

# --- Imports -----------------------------------------------------------------
allowed='^(kernel32\.dll|msvcrt\.dll|shell32\.dll|ole32\.dll|api-ms-win-.*\.dll)$'
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
if ! grep -qix 'kernel32.dll' <<<"$imports"; then
  fail "no import of KERNEL32.dll: is the import table read at all?"
fi
while IFS= read -r name; do
  [[ -z $name ]] && continue
  if ! grep -qiE "$allowed" <<<"$name"; then
    fail "imports $name, which is not on the allow-list"
  fi
done <<<"$imports"

if ((failures > 0)); then
  echo "objdump -p $dll:" >&2
  echo "$dump" | grep -E 'DLL Name|Ordinal Base|\+base\[|^\s+\[ *[0-9]+\] ' >&2
  exit 1
fi
echo "exports: search_quelp @1; imports: ${imports//$'\n'/ }"
