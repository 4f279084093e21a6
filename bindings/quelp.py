"""quelp.dll for Python: 64-bit Python 3.8+ on Windows, through ctypes.

    import quelp
    hits = quelp.search(r"C:\\Users\\me\\Pictures", ext="jpg")

search() runs the whole search on the calling thread, with the GIL
released, and returns the hit count; the hits are appended to
results_search.txt (or .csv) on the user's Desktop. The root is a str or
any os.PathLike (pathlib.Path). A negative status raises a QuelpError
subclass whose status attribute holds the code: for -1 a RootError that
names the root and is also a FileNotFoundError (RootNotFoundError) or a
NotADirectoryError (RootNotADirectoryError) when the root is missing or a
file. To stop a search from another thread, pass a
threading.Event (or any object with is_set() and wait(timeout)) as cancel
and set it: a watcher thread then sets the DLL's cancel word.

search_lines() takes the same arguments and gives back the hit count and
the call's own lines as (name, path) pairs: what the results file gained
during the call, read from the size it had before the call and decoded
(UTF-8, or Shift_JIS as code page 932). The DLL marks no call's lines, so
lines that another search, thread or program appends to the same file
during the call come back too. When the file cannot be read back whole (it
was cut, replaced or deleted meanwhile, or another program holds it
without read sharing) it raises ResultsReadError, an OSError, rather than
return lines that are not the call's.

quelp.dll is loaded by its full path from this module's own folder, where
the wheel installs it (or where you put it beside quelp.py): since Python
3.8, ctypes no longer looks for a DLL in the script's or the current folder.
load(path) loads another one.

The raw function is load(path).search_quelp, declared exactly as quelp.h
declares it. docs/abi.md in the SDK ZIP (not in the wheel) describes every
parameter and status code.
"""

import ctypes
import errno
import os
import stat
import threading
from typing import (Any, Dict, List, NamedTuple, Optional, Protocol, Tuple,
                    Type, Union)

__version__ = "1.0.2.0"

__all__ = [
    "METHOD_NAME", "STATUS_BAD_METHOD", "STATUS_BAD_ROOT",
    "STATUS_NO_PROFILE", "STATUS_NO_DESKTOP", "STATUS_OPEN_FAILED",
    "STATUS_WRITE_FAILED", "STATUS_FINISH_FAILED", "STATUS_OUT_OF_MEMORY",
    "STATUS_WORDS", "QuelpError", "MethodError", "RootError",
    "RootNotFoundError", "RootNotADirectoryError", "ProfileError", "DesktopError", "OpenFailedError", "WriteFailedError",
    "FinishFailedError", "OutOfMemoryError", "error_for", "CancelWord",
    "ResultLine", "SearchResult", "ResultsReadError", "StrPath", "Library", "default_path", "load",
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

# What a root or a path may be: a str or any os.PathLike of str.
StrPath = Union[str, "os.PathLike[str]"]


class QuelpError(Exception):
    """A search that ended with a negative status, held in .status; .root
    is the searched root when the status is about it (-1), else None."""

    def __init__(self, status: int, root: Optional[str] = None) -> None:
        words = STATUS_WORDS.get(status, "an unknown status")
        self._message = f"quelp status {status}: {words}"
        if root is not None:
            self._message += f": {root}"
        super().__init__(self._message)
        self.status = status
        self.root = root

    def __str__(self) -> str:
        return self._message


class MethodError(QuelpError):
    """-99: the method name was refused."""


class RootError(QuelpError):
    """-1: the root is not an existing folder."""


class RootNotFoundError(RootError, FileNotFoundError):
    """-1 for a root that does not exist: also a FileNotFoundError, with
    errno ENOENT and the root as .filename."""

    def __init__(self, status: int, root: Optional[str] = None) -> None:
        super().__init__(status, root)
        self.errno = errno.ENOENT
        self.strerror = STATUS_WORDS[STATUS_BAD_ROOT]
        self.filename = root


class RootNotADirectoryError(RootError, NotADirectoryError):
    """-1 for a root that is a file: also a NotADirectoryError, with errno
    ENOTDIR and the root as .filename."""

    def __init__(self, status: int, root: Optional[str] = None) -> None:
        super().__init__(status, root)
        self.errno = errno.ENOTDIR
        self.strerror = STATUS_WORDS[STATUS_BAD_ROOT]
        self.filename = root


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


def error_for(status: int, root: Optional[StrPath] = None) -> QuelpError:
    """The QuelpError subclass for a negative status; QuelpError itself
    for a code this version does not know. Given the root, -1 looks at it:
    RootNotFoundError when it does not exist, RootNotADirectoryError when
    it is not a folder, else RootError, each naming it."""
    if status != STATUS_BAD_ROOT or root is None:
        return _ERRORS.get(status, QuelpError)(status)
    path = os.fspath(root)
    try:
        facts = os.stat(path)
    except FileNotFoundError:
        return RootNotFoundError(status, path)
    except OSError:
        # Denied, a name Windows refuses, ...: the library's word alone.
        return RootError(status, path)
    if not stat.S_ISDIR(facts.st_mode):
        return RootNotADirectoryError(status, path)
    return RootError(status, path)


class ResultsReadError(OSError):
    """search_lines() could not read back the call's lines: the results
    file was cut, replaced or deleted during the call, or another program
    holds it without read sharing. .filename is the file; .hits is the
    call's hit count, or None when the file could not be read before the
    call and nothing was searched."""

    def __init__(self, message: str, path: str,
                 hits: Optional[int]) -> None:
        super().__init__(message)
        self._message = message
        self.filename = path
        self.hits = hits

    def __str__(self) -> str:
        return self._message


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
    # CDLL, not WinDLL, which exists on Windows only: on 64-bit Windows the
    # two are one calling convention, and type checkers on other systems
    # then find nothing missing.
    shell32 = ctypes.CDLL("shell32")
    ole32 = ctypes.CDLL("ole32")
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


class _FileMark(NamedTuple):
    """The results file as the call found it: its size, its identity
    (device and file number; None when it did not exist) and its last
    bytes, by which a file cut and grown again shows."""
    size: int
    identity: Optional[Tuple[int, int]]
    tail: bytes


# How many of the last bytes before the call's are compared afterwards.
_TAIL_BYTES = 256


def _cannot_read(path: str, error: OSError,
                 hits: Optional[int]) -> ResultsReadError:
    # A sharing violation (Windows error 32) comes as PermissionError.
    held = getattr(error, "winerror", None) == 32
    why = ("another program holds it without read sharing" if held
           else str(error))
    return ResultsReadError(f"cannot read the results file {path}: {why}",
                            path, hits)


def _mark(path: str) -> _FileMark:
    try:
        with open(path, "rb") as file:
            facts = os.fstat(file.fileno())
            size = facts.st_size
            file.seek(max(0, size - _TAIL_BYTES))
            tail = file.read(size - max(0, size - _TAIL_BYTES))
            return _FileMark(size, (facts.st_dev, facts.st_ino), tail)
    except FileNotFoundError:
        return _FileMark(0, None, b"")
    except OSError as error:
        raise _cannot_read(path, error, None) from error


def _read_lines(path: str, mark: _FileMark, csv: bool, sjis: bool,
                hits: int) -> List[ResultLine]:
    """The whole lines that the file gained after mark; ResultsReadError
    when they cannot be told apart from what was there."""
    def changed(what: str) -> ResultsReadError:
        return ResultsReadError(
            f"the results file {path} {what} during the search, so its "
            f"{hits} hits cannot be read back", path, hits)

    try:
        with open(path, "rb") as file:
            facts = os.fstat(file.fileno())
            if mark.identity not in (None, (facts.st_dev, facts.st_ino)):
                raise changed("was replaced by another file")
            if facts.st_size < mark.size:
                raise changed(f"was cut below the {mark.size} bytes it held")
            file.seek(mark.size - len(mark.tail))
            if file.read(len(mark.tail)) != mark.tail:
                raise changed("was cut and written again")
            data = file.read()
    except FileNotFoundError as error:
        raise changed("was deleted") from error
    except ResultsReadError:
        raise
    except OSError as error:
        raise _cannot_read(path, error, hits) from error
    # LF ends a whole line in both encodings (no Shift_JIS byte pair holds
    # 0x0A); a last piece without one is not a line yet. No line of the DLL
    # is empty: an empty piece is the LF with which the DLL ends a line that
    # another writer left unfinished before the call.
    pieces = [piece for piece in data.split(b"\n")[:-1] if piece]
    encoding = "cp932" if sjis else "utf-8"
    separator = "," if csv else "\t"
    return [_split(piece.decode(encoding, "replace"), separator)
            for piece in pieces]


class Library:
    """quelp.dll, loaded once, with search_quelp declared."""

    def __init__(self, path: Optional[StrPath] = None) -> None:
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

    def search(self, root: StrPath, ext: Optional[str] = None,
               keyword: Optional[str] = None,
               min_size_mib: Optional[int] = None, csv: bool = False,
               sjis: bool = False, include_dirs: bool = False,
               cancel: Union[CancelWord, CancelEvent, None] = None) -> int:
        """Searches below root (a str or os.PathLike); returns the hit
        count or raises a QuelpError subclass.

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

    def search_lines(self, root: StrPath, ext: Optional[str] = None,
                     keyword: Optional[str] = None,
                     min_size_mib: Optional[int] = None, csv: bool = False,
                     sjis: bool = False, include_dirs: bool = False,
                     cancel: Union[CancelWord, CancelEvent, None] = None
                     ) -> SearchResult:
        """search(), and the lines that the results file gained during the
        call, as (name, path) pairs. Lines that another search, thread or
        program appends to the same file meanwhile come back too."""
        path = results_file_path(csv)
        mark = _mark(path)
        hits = self.search(root, ext=ext, keyword=keyword,
                           min_size_mib=min_size_mib, csv=csv, sjis=sjis,
                           include_dirs=include_dirs, cancel=cancel)
        return SearchResult(hits, _read_lines(path, mark, csv, sjis, hits))

    def _call(self, root: StrPath, ext: Optional[str],
              keyword: Optional[str],
              min_size_mib: Optional[int], csv: bool, sjis: bool,
              include_dirs: bool, word: Optional[CancelWord]) -> int:
        status: int = self.search_quelp(
            METHOD_NAME, os.fspath(root), ext, keyword,
            -1 if min_size_mib is None else min_size_mib,
            1 if csv else 0, 1 if sjis else 0, 1 if include_dirs else 0,
            None if word is None else word.pointer)
        if status < 0:
            raise error_for(status, root)
        return status


_default: Optional[Library] = None


def load(path: Optional[StrPath] = None) -> Library:
    """The Library at path (default: quelp.dll beside this module);
    search() uses the first one loaded."""
    global _default
    library = Library(path)
    if _default is None:
        _default = library
    return library


def _library() -> Library:
    return _default if _default is not None else load()


def search(root: StrPath, *, ext: Optional[str] = None,
           keyword: Optional[str] = None, min_size_mib: Optional[int] = None,
           include_dirs: bool = False, csv: bool = False, sjis: bool = False,
           cancel: Union[CancelWord, CancelEvent, None] = None) -> int:
    """Library.search on the library that load() gave (the default one if
    none)."""
    return _library().search(root, ext=ext, keyword=keyword,
                             min_size_mib=min_size_mib, csv=csv, sjis=sjis,
                             include_dirs=include_dirs, cancel=cancel)


def search_lines(root: StrPath, *, ext: Optional[str] = None,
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
