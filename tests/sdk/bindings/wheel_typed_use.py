"""A user's script against the wheel's quelp package, for the type checker
only (host_packages_test.sh runs mypy --strict on it, never Python): the
package's hints, found through its py.typed marker, must accept it."""

import pathlib
import threading

import quelp

version: str = quelp.__version__

stop = threading.Event()
hits: int = quelp.search("C:\\data", ext="jpg", min_size_mib=None,
                         include_dirs=True, cancel=stop)
word = quelp.CancelWord()
hits = quelp.search("C:\\data", keyword="2024", csv=True, sjis=True,
                    cancel=word)
result = quelp.search_lines("C:\\data", csv=True)
count: int = result.hits
pairs: list[tuple[str, str]] = [(line.name, line.path)
                                for line in result.lines]
hits = quelp.search(pathlib.Path("C:/data"), ext="jpg")
result = quelp.search_lines(pathlib.PureWindowsPath("C:/data"))
try:
    quelp.search("C:\\missing")
except FileNotFoundError as missing:
    named: str = missing.filename
except quelp.RootError as error:
    code: int = error.status
    root: "str | None" = error.root
except quelp.ResultsReadError as unread:
    hits_then: "int | None" = unread.hits
library: quelp.Library = quelp.load("C:\\quelp\\quelp.dll")
