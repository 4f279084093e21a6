"""quelp.dll for Python: 64-bit Python 3.8+ on Windows, through ctypes.

    import quelp
    hits = quelp.search(r"C:\\Users\\me\\Pictures", ext="jpg")

search() runs the whole search on the calling thread, with the GIL
released, and returns the hit count; the hits are appended to
results_search.txt (or .csv) on the user's Desktop. A negative status
raises a QuelpError subclass (RootError for -1, ...) whose status attribute
holds the code. To stop a search from another thread, pass a
threading.Event (or any object with is_set() and wait(timeout)) as cancel
and set it: a watcher thread then sets the DLL's cancel word.

search_lines() takes the same arguments and gives back the hit count and
the call's own lines as (name, path) pairs: what the results file gained
during the call, read from the size it had before the call and decoded
(UTF-8, or Shift_JIS as code page 932). The DLL marks no call's lines, so
lines that another search, thread or program appends to the same file
during the call come back too.

quelp.dll is loaded by its full path from this module's own folder, where
the wheel installs it (or where you put it beside quelp.py): since Python
3.8, ctypes no longer looks for a DLL in the script's or the current folder.
load(path) loads another one.

The raw function is load(path).search_quelp, declared exactly as quelp.h
declares it. docs/abi.md describes every parameter and status code.
"""

import ctypes
import os
import threading
from typing import (Any, Dict, List, NamedTuple, Optional, Protocol, Type,
                    Union)

__all__ = [
    "METHOD_NAME", "STATUS_BAD_METHOD", "STATUS_BAD_ROOT",
    "STATUS_NO_PROFILE", "STATUS_NO_DESKTOP", "STATUS_OPEN_FAILED",
    "STATUS_WRITE_FAILED", "STATUS_FINISH_FAILED", "STATUS_OUT_OF_MEMORY",
    "STATUS_WORDS", "QuelpError", "MethodError", "RootError",
    "ProfileError", "DesktopError", "OpenFailedError", "WriteFailedError",
    "FinishFailedError", "OutOfMemoryError", "error_for", "CancelWord",
    "ResultLine", "SearchResult", "Library", "default_path", "load",
    "search", "search_lines", "results_file_path",
]

METHOD_NAME = "quelp-search-method"

STATUS_BAD_METHOD = -99
STATUS_BAD_ROOT = -1
STATUS_NO_PROFILE = -19
STATUS_NO_DESKTOP = -18
STATUS_OPEN_FAILED = -20
STATUS_WRITE_FAILED = -21
STATUS_FINISH_FAILED = -22
STATUS_OUT_OF_MEMORY = -30

STATUS_WORDS: Dict[int, str] = {
    STATUS_BAD_METHOD: "the method name was refused",
    STATUS_BAD_ROOT: "the root is not an existing folder",
    STATUS_NO_PROFILE: "the user profile folder is unavailable",
    STATUS_NO_DESKTOP: "the Desktop folder is unavailable",
    STATUS_OPEN_FAILED: "the results file can be neither opened nor created",
    STATUS_WRITE_FAILED: "writing to the results file failed",
    STATUS_FINISH_FAILED: "the last write to the results file failed",
    STATUS_OUT_OF_MEMORY: "memory ran out",
}

# int32_t search_quelp(const wchar_t *method, const wchar_t *root_dir,
#     const wchar_t *ext_filter, const wchar_t *name_keyword,
#     int32_t min_size_mib, int32_t csv_output, int32_t sjis_output,
#     uint8_t include_dirs, const volatile int32_t *cancel_flag);
# include_dirs is one byte, not a 4-byte BOOL. On Windows c_wchar_p is
# UTF-16, as the DLL reads it.
ARGTYPES = (
    ctypes.c_wchar_p, ctypes.c_wchar_p, ctypes.c_wchar_p, ctypes.c_wchar_p,
    ctypes.c_int32, ctypes.c_int32, ctypes.c_int32,
    ctypes.c_uint8,
    ctypes.POINTER(ctypes.c_int32),
)
RESTYPE = ctypes.c_int32

# How often the watcher of a cancel event looks whether the call ended.
_WATCH_SECONDS = 0.02


class QuelpError(Exception):
    """A search that ended with a negative status, held in .status."""

    def __init__(self, status: int) -> None:
        self.status = status
        words = STATUS_WORDS.get(status, "an unknown status")
        super().__init__(f"quelp status {status}: {words}")


class MethodError(QuelpError):
    """-99: the method name was refused."""


class RootError(QuelpError):
    """-1: the root is not an existing folder."""


class ProfileError(QuelpError):
    """-19: the user profile folder is unavailable."""


class DesktopError(QuelpError):
    """-18: the Desktop folder is unavailable."""


class OpenFailedError(QuelpError):
    """-20: the results file can be neither opened nor created."""


class WriteFailedError(QuelpError):
    """-21: writing to the results file failed."""


class FinishFailedError(QuelpError):
    """-22: the last write to the results file failed."""


class OutOfMemoryError(QuelpError):
    """-30: memory ran out."""


_ERRORS: Dict[int, Type[QuelpError]] = {
    STATUS_BAD_METHOD: MethodError,
    STATUS_BAD_ROOT: RootError,
    STATUS_NO_PROFILE: ProfileError,
    STATUS_NO_DESKTOP: DesktopError,
    STATUS_OPEN_FAILED: OpenFailedError,
    STATUS_WRITE_FAILED: WriteFailedError,
    STATUS_FINISH_FAILED: FinishFailedError,
    STATUS_OUT_OF_MEMORY: OutOfMemoryError,
}


def error_for(status: int) -> QuelpError:
    """The QuelpError subclass for a negative status; QuelpError itself
    for a code this version does not know."""
    return _ERRORS.get(status, QuelpError)(status)


class CancelWord:
    """The 32-bit word that stops a running search when it holds 1.

    The DLL reads it once per entry; cancel() may be called from any thread.
    Keep the object alive until the search has returned. search() also
    takes a threading.Event instead.
    """

    def __init__(self) -> None:
        self._word = ctypes.c_int32(0)

    def cancel(self) -> None:
        self._word.value = 1

    @property
    def cancelled(self) -> bool:
        return self._word.value == 1

    @property
    def pointer(self) -> Any:
        """What search_quelp takes as its last argument."""
        return ctypes.byref(self._word)


class CancelEvent(Protocol):
    """What cancel= takes besides a CancelWord: a threading.Event or any
    object with the same is_set() and wait(timeout)."""

    def is_set(self) -> bool: ...

    def wait(self, timeout: Optional[float] = None) -> bool: ...


class ResultLine(NamedTuple):
    """One line of the results file."""
    name: str
    path: str


class SearchResult(NamedTuple):
    """What search_lines() gives back: the hit count that search_quelp
    returned (more than len(lines) with Shift_JIS when lines were dropped
    as unencodable) and the call's own lines."""
    hits: int
    lines: List[ResultLine]


def default_path() -> str:
    """quelp.dll in this module's folder, as a full path."""
    return os.path.join(os.path.dirname(os.path.abspath(__file__)),
                        "quelp.dll")


def _desktop_folder() -> str:
    """The Desktop folder that the DLL writes to (FOLDERID_Desktop)."""
    # {B4BFCC3A-DB2C-424C-B029-7FE99A87C641}
    class Guid(ctypes.Structure):
        _fields_ = [("data1", ctypes.c_uint32), ("data2", ctypes.c_uint16),
                    ("data3", ctypes.c_uint16),
                    ("data4", ctypes.c_ubyte * 8)]

    desktop = Guid(0xB4BFCC3A, 0xDB2C, 0x424C,
                   (ctypes.c_ubyte * 8)(0xB0, 0x29, 0x7F, 0xE9, 0x9A, 0x87,
                                        0xC6, 0x41))
    shell32 = ctypes.WinDLL("shell32")
    ole32 = ctypes.WinDLL("ole32")
    path = ctypes.c_wchar_p()
    result = shell32.SHGetKnownFolderPath(ctypes.byref(desktop), 0, None,
                                          ctypes.byref(path))
    try:
        if result != 0 or path.value is None:
            raise DesktopError(STATUS_NO_DESKTOP)
        return path.value
    finally:
        ole32.CoTaskMemFree(path)


def results_file_path(csv: bool = False) -> str:
    """results_search.txt (or .csv) in the user's Desktop folder."""
    return os.path.join(_desktop_folder(),
                        "results_search.csv" if csv else "results_search.txt")


def _split(line: str, separator: str) -> ResultLine:
    """name SEPARATOR path, where the path ends with the name: a comma in a
    .csv line's name is part of the name when the rest then ends with it."""
    at = line.find(separator)
    first = at
    while at >= 0:
        name, path = line[:at], line[at + 1:]
        if not name or path == name:
            return ResultLine(name, path)
        if path.endswith(name) and path[-len(name) - 1] in "\\/":
            return ResultLine(name, path)
        at = line.find(separator, at + 1)
    # Not one of the DLL's lines (another writer's).
    if first < 0:
        return ResultLine(line, "")
    return ResultLine(line[:first], line[first + 1:])


def _read_lines(path: str, start: int, csv: bool,
                sjis: bool) -> List[ResultLine]:
    try:
        with open(path, "rb") as file:
            file.seek(0, os.SEEK_END)
            # A file cut shorter since is read from its start.
            file.seek(start if start <= file.tell() else 0)
            data = file.read()
    except FileNotFoundError:
        return []
    # LF ends a whole line in both encodings (no Shift_JIS byte pair holds
    # 0x0A); a last piece without one is not a line yet.
    pieces = data.split(b"\n")[:-1]
    encoding = "cp932" if sjis else "utf-8"
    separator = "," if csv else "\t"
    return [_split(piece.decode(encoding, "replace"), separator)
            for piece in pieces]


def _size_of(path: str) -> int:
    try:
        return os.path.getsize(path)
    except FileNotFoundError:
        return 0


class Library:
    """quelp.dll, loaded once, with search_quelp declared."""

    def __init__(self, path: Union[str, "os.PathLike[str]", None] = None
                 ) -> None:
        # A full path: it is the only form that Python 3.8+ finds beside a
        # script, and it avoids picking up another quelp.dll.
        self.path = default_path() if path is None else os.fspath(path)
        try:
            # On 64-bit Windows there is one calling convention: CDLL and
            # WinDLL are the same. CDLL releases the GIL during each call.
            self._dll = ctypes.CDLL(self.path)
        except OSError as error:
            raise OSError(f"cannot load quelp.dll from {self.path}: {error}"
                          ) from error
        self.search_quelp = self._dll.search_quelp
        self.search_quelp.argtypes = ARGTYPES
        self.search_quelp.restype = RESTYPE

    def search(self, root: str, ext: Optional[str] = None,
               keyword: Optional[str] = None,
               min_size_mib: Optional[int] = None, csv: bool = False,
               sjis: bool = False, include_dirs: bool = False,
               cancel: Union[CancelWord, CancelEvent, None] = None) -> int:
        """Searches below root; returns the hit count or raises a
        QuelpError subclass.

        ext: the extension without its dot, in lower case ("jpg" matches
        Photo.JPG; "JPG" and ".jpg" match nothing); None for none, "" for
        names that end in a dot. keyword: a case-sensitive part of the
        name; None or "" for none. min_size_mib: the least file size in
        MiB; None (or -1) for none. include_dirs: folders can be hits.
        csv: comma-separated results_search.csv instead of the
        tab-separated results_search.txt. sjis: Shift_JIS lines instead of
        UTF-8 (a line holding a character that Shift_JIS lacks is dropped,
        its hit still counted). cancel: a threading.Event-like object or a
        CancelWord; setting it stops the search, which returns the hits so
        far (cancel.is_set() tells the two endings apart).
        """
        if isinstance(cancel, CancelWord):
            return self._call(root, ext, keyword, min_size_mib, csv, sjis,
                              include_dirs, cancel)
        if cancel is None:
            return self._call(root, ext, keyword, min_size_mib, csv, sjis,
                              include_dirs, None)
        event: CancelEvent = cancel
        word = CancelWord()
        if event.is_set():
            word.cancel()
        ended = threading.Event()

        def watch() -> None:
            # The word is referenced here, so it outlives the call.
            while not ended.is_set():
                if event.wait(_WATCH_SECONDS):
                    word.cancel()
                    return

        watcher = threading.Thread(target=watch, name="quelp-cancel",
                                   daemon=True)
        watcher.start()
        try:
            return self._call(root, ext, keyword, min_size_mib, csv, sjis,
                              include_dirs, word)
        finally:
            ended.set()
            watcher.join()

    def search_lines(self, root: str, ext: Optional[str] = None,
                     keyword: Optional[str] = None,
                     min_size_mib: Optional[int] = None, csv: bool = False,
                     sjis: bool = False, include_dirs: bool = False,
                     cancel: Union[CancelWord, CancelEvent, None] = None
                     ) -> SearchResult:
        """search(), and the lines that the results file gained during the
        call, as (name, path) pairs. Lines that another search, thread or
        program appends to the same file meanwhile come back too."""
        path = results_file_path(csv)
        start = _size_of(path)
        hits = self.search(root, ext=ext, keyword=keyword,
                           min_size_mib=min_size_mib, csv=csv, sjis=sjis,
                           include_dirs=include_dirs, cancel=cancel)
        return SearchResult(hits, _read_lines(path, start, csv, sjis))

    def _call(self, root: str, ext: Optional[str], keyword: Optional[str],
              min_size_mib: Optional[int], csv: bool, sjis: bool,
              include_dirs: bool, word: Optional[CancelWord]) -> int:
        status: int = self.search_quelp(
            METHOD_NAME, root, ext, keyword,
            -1 if min_size_mib is None else min_size_mib,
            1 if csv else 0, 1 if sjis else 0, 1 if include_dirs else 0,
            None if word is None else word.pointer)
        if status < 0:
            raise error_for(status)
        return status


_default: Optional[Library] = None


def load(path: Union[str, "os.PathLike[str]", None] = None) -> Library:
    """The Library at path (default: quelp.dll beside this module);
    search() uses the first one loaded."""
    global _default
    library = Library(path)
    if _default is None:
        _default = library
    return library


def _library() -> Library:
    return _default if _default is not None else load()


def search(root: str, *, ext: Optional[str] = None,
           keyword: Optional[str] = None, min_size_mib: Optional[int] = None,
           include_dirs: bool = False, csv: bool = False, sjis: bool = False,
           cancel: Union[CancelWord, CancelEvent, None] = None) -> int:
    """Library.search on the library that load() gave (the default one if
    none)."""
    return _library().search(root, ext=ext, keyword=keyword,
                             min_size_mib=min_size_mib, csv=csv, sjis=sjis,
                             include_dirs=include_dirs, cancel=cancel)


def search_lines(root: str, *, ext: Optional[str] = None,
                 keyword: Optional[str] = None,
                 min_size_mib: Optional[int] = None,
                 include_dirs: bool = False, csv: bool = False,
                 sjis: bool = False,
                 cancel: Union[CancelWord, CancelEvent, None] = None
                 ) -> SearchResult:
    """Library.search_lines on the default library, as search() does."""
    return _library().search_lines(root, ext=ext, keyword=keyword,
                                   min_size_mib=min_size_mib, csv=csv,
                                   sjis=sjis, include_dirs=include_dirs,
                                   cancel=cancel)
