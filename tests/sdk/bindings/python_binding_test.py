"""bindings/quelp.py against stub_quelp.c, a Linux library with
search_quelp's C signature that reports how each argument arrived.

    python3 python_binding_test.py STUB_LIBRARY BINDINGS_DIR
"""

import ctypes
import errno
import inspect
import os
import pathlib
import sys
import tempfile
import threading
import time
import unittest

STUB = sys.argv.pop(1)
sys.path.insert(0, sys.argv.pop(1))
import quelp  # noqa: E402


class QuelpBindingTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.library = quelp.load(STUB)
        cls.stub = ctypes.CDLL(STUB)
        cls.stub.stub_report.restype = ctypes.c_char_p
        # ctypes' c_wchar_p is wchar_t: UTF-16 on Windows, 4 bytes here.
        cls.stub.stub_set_unit_size(ctypes.sizeof(ctypes.c_wchar))

    def report(self):
        return self.stub.stub_report().decode()

    def test_declaration_matches_the_header(self):
        f = self.library.search_quelp
        self.assertEqual(f.restype, ctypes.c_int32)
        self.assertEqual(
            [t.__name__ for t in f.argtypes],
            ["c_wchar_p"] * 4 + ["c_int"] * 3 + ["c_ubyte", "LP_c_int"])
        self.assertEqual(ctypes.sizeof(f.argtypes[7]), 1)
        self.assertEqual(ctypes.sizeof(f.argtypes[4]), 4)
        self.assertEqual(ctypes.sizeof(f.argtypes[8]._type_), 4)

    def test_arguments_arrive_as_given(self):
        # (search() keywords, what the stub must have received)
        cases = [
            ({}, r'method="quelp-search-method" root="C:\data" ext=null '
                 'keyword=null min=-1 csv=0 sjis=0 dirs=0 cancel=null'),
            (dict(ext="jpg", keyword="2024", min_size_mib=5, csv=True,
                  sjis=True, include_dirs=True),
             r'method="quelp-search-method" root="C:\data" ext="jpg" '
             'keyword="2024" min=5 csv=1 sjis=1 dirs=1 cancel=null'),
            (dict(ext="", keyword=""),
             r'method="quelp-search-method" root="C:\data" ext="" '
             'keyword="" min=-1 csv=0 sjis=0 dirs=0 cancel=null'),
            (dict(cancel=quelp.CancelWord()),
             r'method="quelp-search-method" root="C:\data" ext=null '
             'keyword=null min=-1 csv=0 sjis=0 dirs=0 cancel=0'),
        ]
        for options, want in cases:
            with self.subTest(options=options):
                self.assertEqual(self.library.search("C:\\data", **options), 42)
                self.assertEqual(self.report(), want)

    def test_non_ascii_text_arrives_as_characters(self):
        self.library.search("C:\\写真", keyword="é")
        self.assertIn(r'root="C:\\u5199\u771F"', self.report())
        self.assertIn(r'keyword="\u00E9"', self.report())

    def test_cancel_from_another_thread_stops_the_call(self):
        # A CancelWord is the DLL's word itself; for an event, a watcher
        # thread sets the word. The stub waits for the word to hold 1: the
        # GIL must be free.
        word = quelp.CancelWord()
        event = threading.Event()
        for cancel, set_it in ((word, word.cancel), (event, event.set)):
            with self.subTest(cancel=type(cancel).__name__):
                timer = threading.Timer(0.2, set_it)
                started = time.monotonic()
                timer.start()
                status = self.library.search("wait-for-cancel", cancel=cancel)
                timer.join()
                self.assertEqual(status, 1)
                self.assertLess(time.monotonic() - started, 5)
        self.assertTrue(word.cancelled)
        self.assertEqual(
            [t.name for t in threading.enumerate() if t.name == "quelp-cancel"],
            [], "the watcher outlived the call")

    def test_module_search_takes_keywords_and_none_for_no_size(self):
        quelp._default = self.library
        parameters = inspect.signature(quelp.search).parameters
        self.assertTrue(all(p.kind is p.KEYWORD_ONLY
                            for name, p in parameters.items() if name != "root"))
        self.assertEqual(quelp.search("C:\\data", min_size_mib=None), 42)
        self.assertIn("min=-1 ", self.report())
        # -1 stays accepted, as it was before None.
        self.assertEqual(quelp.search("C:\\data", min_size_mib=-1), 42)
        self.assertIn("min=-1 ", self.report())
        with self.assertRaises(TypeError):
            quelp.search("C:\\data", "jpg")

    def test_event_set_before_the_call_sets_the_word(self):
        event = threading.Event()
        event.set()
        self.assertEqual(self.library.search("C:\\data", cancel=event), 42)
        self.assertIn("cancel=1", self.report())
        self.library.search("C:\\data", cancel=threading.Event())
        self.assertIn("cancel=0", self.report())

    def test_statuses_raise_their_subclass(self):
        cases = [
            (quelp.STATUS_BAD_METHOD, quelp.MethodError),
            (quelp.STATUS_NO_PROFILE, quelp.ProfileError),
            (quelp.STATUS_NO_DESKTOP, quelp.DesktopError),
            (quelp.STATUS_OPEN_FAILED, quelp.OpenFailedError),
            (quelp.STATUS_WRITE_FAILED, quelp.WriteFailedError),
            (quelp.STATUS_FINISH_FAILED, quelp.FinishFailedError),
            (quelp.STATUS_OUT_OF_MEMORY, quelp.OutOfMemoryError),
            (-5, quelp.QuelpError),
        ]
        try:
            for status, error in cases:
                with self.subTest(status=status):
                    self.stub.stub_set_result(status)
                    with self.assertRaises(quelp.QuelpError) as raised:
                        self.library.search("C:\\x")
                    self.assertIs(type(raised.exception), error)
                    self.assertEqual(raised.exception.status, status)
        finally:
            self.stub.stub_set_result(42)

    def test_root_errors_name_the_root_and_are_os_errors(self):
        # -1: the binding looks at the root, as Python's own calls would
        # report it. (root, its type, the OSError it also is, its errno)
        folder = tempfile.mkdtemp()
        afile = os.path.join(folder, "a.txt")
        with open(afile, "w"):
            pass
        missing = os.path.join(folder, "写真")
        cases = [
            (missing, quelp.RootNotFoundError, FileNotFoundError,
             errno.ENOENT),
            (pathlib.Path(missing), quelp.RootNotFoundError,
             FileNotFoundError, errno.ENOENT),
            (afile, quelp.RootNotADirectoryError, NotADirectoryError,
             errno.ENOTDIR),
            # There, yet refused (Windows may deny what Python can stat).
            (folder, quelp.RootError, None, None),
        ]
        self.stub.stub_set_result(quelp.STATUS_BAD_ROOT)
        try:
            for root, kind, os_error, code in cases:
                with self.subTest(root=root):
                    with self.assertRaises(quelp.RootError) as raised:
                        self.library.search(root)
                    error = raised.exception
                    self.assertIs(type(error), kind)
                    self.assertIsInstance(error, quelp.QuelpError)
                    self.assertEqual(error.status, quelp.STATUS_BAD_ROOT)
                    self.assertEqual(error.root, os.fspath(root))
                    self.assertIn(os.fspath(root), str(error))
                    self.assertIn("not an existing folder", str(error))
                    if os_error is None:
                        self.assertNotIsInstance(error, OSError)
                        continue
                    self.assertIsInstance(error, os_error)
                    self.assertEqual(error.errno, code)
                    self.assertEqual(error.filename, os.fspath(root))
        finally:
            self.stub.stub_set_result(42)
            os.remove(afile)
            os.rmdir(folder)

    def test_path_like_root_arrives_as_its_text(self):
        self.assertEqual(self.library.search(pathlib.PurePath("写真")), 42)
        self.assertIn(r'root="\u5199\u771F"', self.report())

    def test_negative_status_raises_with_words(self):
        self.stub.stub_set_result(quelp.STATUS_BAD_ROOT)
        try:
            with self.assertRaises(quelp.QuelpError) as raised:
                self.library.search("C:\\missing")
        finally:
            self.stub.stub_set_result(42)
        self.assertEqual(raised.exception.status, quelp.STATUS_BAD_ROOT)
        self.assertIn("not an existing folder", str(raised.exception))


class OwnLinesTest(unittest.TestCase):
    """search_lines: the lines the results file gained during the call."""

    @classmethod
    def setUpClass(cls):
        cls.library = quelp.load(STUB)
        cls.stub = ctypes.CDLL(STUB)
        cls.stub.stub_set_unit_size(ctypes.sizeof(ctypes.c_wchar))
        cls.stub.stub_set_lines.argtypes = (ctypes.c_char_p, ctypes.c_char_p)
        cls.desktop = tempfile.mkdtemp()
        # The Desktop lookup is Windows' own; the stand-in writes here.
        cls.lookup = quelp._desktop_folder
        quelp._desktop_folder = lambda: cls.desktop

    @classmethod
    def tearDownClass(cls):
        cls.stub.stub_set_lines(None, None)
        quelp._desktop_folder = cls.lookup
        for name in os.listdir(cls.desktop):
            os.remove(os.path.join(cls.desktop, name))
        os.rmdir(cls.desktop)

    def call_appends(self, data):
        self.stub.stub_set_lines(self.desktop.encode(), data)

    def test_lines_of_this_call_decoded_and_split(self):
        # (options, what the call appends, its (name, path) pairs)
        cases = [
            ({}, "写真.jpg\tC:\\data\\写真.jpg\n\tC:\\\ndata\tC:\\data\n".encode(),
             [("写真.jpg", "C:\\data\\写真.jpg"), ("", "C:\\"),
              ("data", "C:\\data")]),
            (dict(csv=True), b"a,b.txt,C:\\x\\a,b.txt\na,a,C:\\x/a,a\n",
             [("a,b.txt", "C:\\x\\a,b.txt"), ("a,a", "C:\\x/a,a")]),
            (dict(sjis=True),
             "写真.jpg\tC:\\写真\\写真.jpg\n".encode("cp932"),
             [("写真.jpg", "C:\\写真\\写真.jpg")]),
            # A last piece without its line feed is no line yet.
            ({}, b"a.txt\tC:\\a.txt\nb.t", [("a.txt", "C:\\a.txt")]),
        ]
        for options, data, want in cases:
            with self.subTest(options=options, data=data):
                path = quelp.results_file_path(options.get("csv", False))
                self.assertEqual(os.path.dirname(path), self.desktop)
                with open(path, "wb") as file:
                    file.write(b"earlier.txt\tC:\\earlier.txt\n")
                self.call_appends(data)
                result = self.library.search_lines("C:\\data", **options)
                os.remove(path)
                self.assertEqual(result.hits, 42)
                self.assertEqual(result.lines, want)
                self.assertEqual([line.name for line in result.lines],
                                 [name for name, _ in want])

    def test_a_line_left_unfinished_before_the_call_is_no_line(self):
        # The DLL ends the other writer's line with an LF of its own.
        path = quelp.results_file_path()
        with open(path, "wb") as file:
            file.write(b"earlier.txt\tC:\\earlier.txt\npart")
        self.call_appends(b"\nx.txt\tC:\\x.txt\n")
        try:
            self.assertEqual(self.library.search_lines("C:\\data").lines,
                             [("x.txt", "C:\\x.txt")])
        finally:
            os.remove(path)

    def test_a_file_changed_during_the_call_raises(self):
        # What happens to the file while the call waits for its cancel:
        # each leaves no way to tell the call's lines from others.
        def cut(path):
            with open(path, "r+b") as file:
                file.truncate(10)

        def regrow(path):
            with open(path, "wb") as file:
                file.write(b"other.txt\tC:\\other.txt\n" * 20)

        def replace(path):
            with open(path + ".new", "wb") as file:
                file.write(b"earlier.txt\tC:\\earlier.txt\n" * 20)
            os.replace(path + ".new", path)

        def hold(path):
            # Windows' sharing violation, as open() raises it there.
            def held(*_args, **_kwargs):
                error = PermissionError(errno.EACCES, "The process cannot "
                                        "access the file", path)
                error.winerror = 32
                raise error
            quelp.open = held

        cases = [
            (cut, "was cut below the"),
            (regrow, "was cut and written again"),
            (replace, "was replaced by another file"),
            (os.remove, "was deleted"),
            (hold, "another program holds it without read sharing"),
        ]
        path = quelp.results_file_path()
        for change, words in cases:
            with self.subTest(change=change.__name__):
                with open(path, "wb") as file:
                    file.write(b"earlier.txt\tC:\\earlier.txt\n" * 2)
                self.call_appends(b"x.txt\tC:\\x.txt\n")
                event = threading.Event()

                def change_then_cancel():
                    change(path)
                    event.set()
                threading.Timer(0.1, change_then_cancel).start()
                try:
                    with self.assertRaises(quelp.ResultsReadError) as raised:
                        self.library.search_lines("wait-for-cancel",
                                                  cancel=event)
                finally:
                    vars(quelp).pop("open", None)
                self.assertIn(words, str(raised.exception))
                self.assertIn(path, str(raised.exception))
                self.assertIsInstance(raised.exception, OSError)
                self.assertEqual(raised.exception.filename, path)
                self.assertEqual(raised.exception.hits, 1)
                if os.path.exists(path):
                    os.remove(path)

    def test_a_file_held_before_the_call_searches_nothing(self):
        path = quelp.results_file_path()
        with open(path, "wb"):
            pass

        def held(*_args, **_kwargs):
            error = PermissionError(errno.EACCES, "denied", path)
            error.winerror = 32
            raise error
        quelp.open = held
        try:
            with self.assertRaises(quelp.ResultsReadError) as raised:
                self.library.search_lines("C:\\held")
        finally:
            del quelp.open
            os.remove(path)
        self.assertIsNone(raised.exception.hits)
        self.stub.stub_report.restype = ctypes.c_char_p
        self.assertNotIn("held", self.stub.stub_report().decode())

    def test_new_file_and_a_cancelled_call(self):
        self.call_appends(b"x.txt\tC:\\x.txt\n")
        quelp._default = self.library
        self.assertEqual(quelp.search_lines("C:\\data"),
                         (42, [("x.txt", "C:\\x.txt")]))
        # The same line again, from a call that an event stops.
        event = threading.Event()
        threading.Timer(0.2, event.set).start()
        self.assertEqual(quelp.search_lines("wait-for-cancel", cancel=event),
                         (1, [("x.txt", "C:\\x.txt")]))
        os.remove(quelp.results_file_path())


if __name__ == "__main__":
    unittest.main()
