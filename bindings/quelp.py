"""ctypes declarations of quelp.dll, for 64-bit Python 3.8+ on Windows.

    import quelp
    hits = quelp.search(r"C:\\Users\\me\\Pictures", ext="jpg")

quelp.dll is loaded by its full path from this module's own folder, where
the wheel installs it (or where you put it beside quelp.py): since Python
3.8, ctypes no longer looks for a DLL in the script's or the current folder.
load(path) loads another one.

search() runs the whole search on the calling thread and returns the hit
count; the hits are appended to results_search.txt (or .csv) on the user's
Desktop. To stop a search from another thread, pass a CancelWord and call
its cancel(). ctypes releases the GIL during the call, so other Python
threads keep running.

The raw function is load(path).search_quelp, declared exactly as quelp.h
declares it. docs/abi.md describes every parameter and status code.
"""

import ctypes
import os

__all__ = [
    "METHOD_NAME", "STATUS_BAD_METHOD", "STATUS_BAD_ROOT",
    "STATUS_NO_PROFILE", "STATUS_NO_DESKTOP", "STATUS_OPEN_FAILED",
    "STATUS_WRITE_FAILED", "STATUS_FINISH_FAILED", "STATUS_OUT_OF_MEMORY",
    "STATUS_WORDS", "QuelpError", "CancelWord", "Library", "default_path",
    "load", "search",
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

STATUS_WORDS = {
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


class QuelpError(Exception):
    """A search that ended with a negative status."""

    def __init__(self, status):
        self.status = status
        words = STATUS_WORDS.get(status, "an unknown status")
        super().__init__(f"quelp status {status}: {words}")


class CancelWord:
    """The 32-bit word that stops a running search when it holds 1.

    The DLL reads it once per entry; cancel() may be called from any thread.
    Keep the object alive until the search has returned.
    """

    def __init__(self):
        self._word = ctypes.c_int32(0)

    def cancel(self):
        self._word.value = 1

    @property
    def cancelled(self):
        return self._word.value == 1

    @property
    def pointer(self):
        """What search_quelp takes as its last argument."""
        return ctypes.byref(self._word)


def default_path():
    """quelp.dll in this module's folder, as a full path."""
    return os.path.join(os.path.dirname(os.path.abspath(__file__)),
                        "quelp.dll")


class Library:
    """quelp.dll, loaded once, with search_quelp declared."""

    def __init__(self, path=None):
        # A full path: it is the only form that Python 3.8+ finds beside a
        # script, and it avoids picking up another quelp.dll.
        self.path = default_path() if path is None else os.fspath(path)
        try:
            # On 64-bit Windows there is one calling convention: CDLL and
            # WinDLL are the same.
            self._dll = ctypes.CDLL(self.path)
        except OSError as error:
            raise OSError(f"cannot load quelp.dll from {self.path}: {error}"
                          ) from error
        self.search_quelp = self._dll.search_quelp
        self.search_quelp.argtypes = ARGTYPES
        self.search_quelp.restype = RESTYPE

    def search(self, root, ext=None, keyword=None, min_size_mib=-1,
               csv=False, sjis=False, include_dirs=False, cancel=None):
        """Searches below root; returns the hit count or raises QuelpError.

        ext: the extension without its dot, in lower case ("jpg" matches
        Photo.JPG); None for none, "" for names that end in a dot.
        keyword: a case-sensitive part of the name; None or "" for none.
        min_size_mib: the least file size in MiB; -1 for none.
        csv: comma-separated results_search.csv instead of the
        tab-separated results_search.txt. sjis: Shift_JIS lines instead of
        UTF-8. include_dirs: folders can be hits. cancel: a CancelWord.
        """
        status = self.search_quelp(
            METHOD_NAME, root, ext, keyword, min_size_mib,
            1 if csv else 0, 1 if sjis else 0, 1 if include_dirs else 0,
            cancel.pointer if cancel is not None else None)
        if status < 0:
            raise QuelpError(status)
        return status


_default = None


def load(path=None):
    """The Library at path (default: quelp.dll beside this module);
    search() uses the first one loaded."""
    global _default
    library = Library(path)
    if _default is None:
        _default = library
    return library


def search(root, **options):
    """Library.search on the library that load() gave (the default one if
    none)."""
    library = _default if _default is not None else load()
    return library.search(root, **options)
