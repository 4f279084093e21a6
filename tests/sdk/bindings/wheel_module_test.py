"""The wheel's quelp package, unpacked, with stub_quelp.c built as the
quelp.dll beside its module: it must load that file by its full path,
whatever the current folder, and say which path it tried when it cannot.

    python3 wheel_module_test.py SITE_DIR

SITE_DIR holds the package folder quelp/ as pip installs it.
"""

import ctypes
import importlib.util
import os
import shutil
import sys
import tempfile
import unittest

SITE = os.path.abspath(sys.argv.pop(1))
sys.path.insert(0, SITE)
import quelp  # noqa: E402

DLL = os.path.join(SITE, "quelp", "quelp.dll")


class WheelModuleTest(unittest.TestCase):
    def test_default_is_the_full_path_beside_the_module(self):
        self.assertEqual(quelp.default_path(), DLL)
        self.assertTrue(os.path.isabs(quelp.default_path()))

    def test_search_loads_the_dll_beside_the_module(self):
        # Another current folder: the module must not depend on it.
        os.chdir(tempfile.gettempdir())
        stub = ctypes.CDLL(DLL)  # the same module that quelp loads
        stub.stub_set_unit_size(ctypes.sizeof(ctypes.c_wchar))
        stub.stub_report.restype = ctypes.c_char_p
        self.assertEqual(quelp.search("C:\\data", ext="jpg"), 42)
        self.assertEqual(quelp._default.path, DLL)
        self.assertIn('root="C:\\data" ext="jpg"', stub.stub_report().decode())

    def test_version_is_the_wheels(self):
        import glob
        metadata, = glob.glob(os.path.join(SITE, "quelp-*.dist-info",
                                           "METADATA"))
        with open(metadata, encoding="utf-8") as text:
            version, = [line.split(":", 1)[1].strip() for line in text
                        if line.startswith("Version:")]
        self.assertEqual(quelp.__version__, version)

    def test_explicit_path(self):
        self.assertEqual(quelp.load(DLL).path, DLL)

    def test_failure_names_the_path_tried(self):
        missing = os.path.join(tempfile.mkdtemp(), "quelp.dll")
        with self.assertRaises(OSError) as raised:
            quelp.load(missing)
        self.assertIn(f"cannot load quelp.dll from {missing}",
                      str(raised.exception))
        os.rmdir(os.path.dirname(missing))

    def test_failure_of_the_default_names_the_module_folder(self):
        # A copy of the package without its DLL.
        site = tempfile.mkdtemp()
        try:
            shutil.copytree(os.path.join(SITE, "quelp"),
                            os.path.join(site, "quelp"),
                            ignore=shutil.ignore_patterns("quelp.dll",
                                                          "__pycache__"))
            spec = importlib.util.spec_from_file_location(
                "quelp_copy", os.path.join(site, "quelp", "__init__.py"))
            copy = importlib.util.module_from_spec(spec)
            spec.loader.exec_module(copy)
            with self.assertRaises(OSError) as raised:
                copy.Library()
            self.assertIn(os.path.join(site, "quelp", "quelp.dll"),
                          str(raised.exception))
        finally:
            shutil.rmtree(site)


if __name__ == "__main__":
    unittest.main()
