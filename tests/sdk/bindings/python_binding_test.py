"""bindings/quelp.py against stub_quelp.c, a Linux library with
search_quelp's C signature that reports how each argument arrived.

    python3 python_binding_test.py STUB_LIBRARY BINDINGS_DIR
"""

import ctypes
import sys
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
        word = quelp.CancelWord()
        timer = threading.Timer(0.2, word.cancel)
        started = time.monotonic()
        timer.start()
        # The stub waits for the word to hold 1; the GIL must be free.
        status = self.library.search("wait-for-cancel", cancel=word)
        timer.join()
        self.assertEqual(status, 1)
        self.assertTrue(word.cancelled)
        self.assertLess(time.monotonic() - started, 5)

    def test_negative_status_raises_with_words(self):
        self.stub.stub_set_result(quelp.STATUS_BAD_ROOT)
        try:
            with self.assertRaises(quelp.QuelpError) as raised:
                self.library.search("C:\\missing")
        finally:
            self.stub.stub_set_result(42)
        self.assertEqual(raised.exception.status, quelp.STATUS_BAD_ROOT)
        self.assertIn("not an existing folder", str(raised.exception))


if __name__ == "__main__":
    unittest.main()
