#!/usr/bin/env python3
"""The status codes are defined once, in include/quelp.h; every other place
that names them (the host declarations, their words for each code, the
tool's report, the ABI document) must name each code of the header with its
value, and no other, so that a code added to the header and forgotten
elsewhere fails here.

    status_copies_test.py [REPO_DIR]    (default: this file's repository)
"""

import re
import sys
from pathlib import Path

# The header's codes: QUELP_STATUS_<NAME> (<value>).
HEADER = "include/quelp.h"
HEADER_CODE = r"^#define QUELP_STATUS_(?P<name>\w+) \((?P<value>-?\d+)\)"

# Every copy: the file, what it holds, and how one entry reads there. The
# pattern's `name` is the code's name, spelled as in the header after
# QUELP_STATUS_ (BAD_METHOD) or in camel case (BadMethod); where it has a
# `value`, that is checked too; without one (tables keyed by the constant)
# only that each code is there. A file that moves is a change to its row.
COPIES = [
    ("bindings/QuelpNative.cs", "C# constants",
     r"public const int Status(?P<name>\w+) = (?P<value>-?\d+);"),
    ("bindings/QuelpNative.cs", "C# Describe",
     r"case Status(?P<name>\w+): return "),
    ("bindings/quelp.py", "Python constants",
     r"^STATUS_(?P<name>[A-Z_]+) = (?P<value>-?\d+)$"),
    ("bindings/quelp.py", "Python STATUS_WORDS",
     r"^ +STATUS_(?P<name>[A-Z_]+): \""),
    ("bindings/quelp.py", "Python error classes",
     r"^ +STATUS_(?P<name>[A-Z_]+): \w+Error,$"),
    ("bindings/Quelp.pas", "Pascal constants",
     r"^ +QUELP_STATUS_(?P<name>\w+) = (?P<value>-?\d+);"),
    ("bindings/Quelp.pas", "Pascal QuelpStatusText",
     r"^ +QUELP_STATUS_(?P<name>\w+):"),
    ("bindings/Quelp.bas", "VBA constants",
     r"^Public Const QUELP_STATUS_(?P<name>\w+) As Long = (?P<value>-?\d+)"),
    ("bindings/Quelp.bas", "VBA QuelpStatusText",
     r"^ +Case QUELP_STATUS_(?P<name>\w+)$"),
    ("src/tool/main.cpp", "the tool's words for each status",
     r"^ +\{QUELP_STATUS_(?P<name>\w+),"),
    ("src/search/status.h", "the library's statuses",
     r"= QUELP_STATUS_(?P<name>\w+);"),
    ("docs/abi.md", "the ABI document's table",
     r"^\| (?P<value>-\d+) \| `QUELP_STATUS_(?P<name>\w+)` \|"),
]


def header_name(name):
    """BadMethod -> BAD_METHOD; BAD_METHOD stays."""
    return re.sub(r"(?<=[a-z0-9])(?=[A-Z])", "_", name).upper()


def entries(text, pattern):
    """Each (name, value or None) the pattern finds, in order."""
    found = []
    for match in re.finditer(pattern, text, re.M):
        value = match.groupdict().get("value")
        found.append((header_name(match["name"]),
                      int(value) if value is not None else None))
    return found


def problems_of(codes, found):
    """What a copy gets wrong against the header's codes."""
    problems = []
    names = [name for name, _ in found]
    for name in sorted(set(n for n in names if names.count(n) > 1)):
        problems.append(f"names {name} more than once")
    for name, value in codes.items():
        if name not in names:
            problems.append(f"lacks {name} ({value})")
    for name, value in found:
        if name not in codes:
            problems.append(f"names {name}, which quelp.h does not define")
        elif value is not None and value != codes[name]:
            problems.append(f"gives {name} the value {value}, quelp.h {codes[name]}")
    return problems


def main():
    repo = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2]
    codes = {name: value for name, value in entries((repo / HEADER).read_text(), HEADER_CODE)}
    if not codes:
        print(f"FAIL: {HEADER} defines no QUELP_STATUS_ code", file=sys.stderr)
        return 1
    failures = 0
    for path, what, pattern in COPIES:
        text = (repo / path).read_text(encoding="utf-8")
        for problem in problems_of(codes, entries(text, pattern)):
            print(f"FAIL: {path} ({what}) {problem}", file=sys.stderr)
            failures += 1
    if failures:
        return 1
    print(f"{len(codes)} status codes of {HEADER}, the same in {len(COPIES)} copies")
    return 0


if __name__ == "__main__":
    sys.exit(main())
