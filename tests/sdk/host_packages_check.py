"""Checks the wheel and the NuGet package as their installers read them:
file lists, metadata, the wheel's RECORD, the .nupkg's OPC parts.

    host_packages_check.py WHEEL NUPKG VERSION
"""

import base64
import hashlib
import os
import sys
import unittest
import xml.etree.ElementTree as ET
import zipfile

WHEEL, NUPKG, VERSION = sys.argv[1:4]
del sys.argv[1:4]
NUSPEC_NS = "{http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd}"


def headers(text):
    """The RFC 822 style fields of METADATA or WHEEL, before the body."""
    fields = []
    for line in text.split("\n\n", 1)[0].splitlines():
        key, _, value = line.partition(": ")
        fields.append((key, value))
    return fields


class WheelTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.zip = zipfile.ZipFile(WHEEL)
        cls.info = f"quelp-{VERSION}.dist-info"

    def text(self, name):
        return self.zip.read(name).decode()

    def test_file_name_and_contents(self):
        self.assertEqual(os.path.basename(WHEEL),
                         f"quelp-{VERSION}-py3-none-win_amd64.whl")
        self.assertEqual(sorted(self.zip.namelist()), sorted([
            "quelp/__init__.py", "quelp/quelp.dll",
            f"{self.info}/LICENSE", f"{self.info}/LICENSE-BSD-3-Clause.txt",
            f"{self.info}/METADATA", f"{self.info}/WHEEL",
            f"{self.info}/RECORD"]))

    def test_wheel_file_tags_a_platform_wheel(self):
        fields = dict(headers(self.text(f"{self.info}/WHEEL")))
        self.assertEqual(fields["Wheel-Version"], "1.0")
        self.assertEqual(fields["Root-Is-Purelib"], "false")
        self.assertEqual(fields["Tag"], "py3-none-win_amd64")

    def test_metadata(self):
        text = self.text(f"{self.info}/METADATA")
        fields = headers(text)
        single = dict(fields)
        self.assertEqual(single["Metadata-Version"], "2.1")
        self.assertEqual(single["Name"], "quelp")
        self.assertEqual(single["Version"], VERSION)
        self.assertEqual(single["Requires-Python"], ">=3.8")
        self.assertEqual(single["Description-Content-Type"], "text/markdown")
        licenses = [v for k, v in fields if k == "License-File"]
        self.assertEqual(licenses, ["LICENSE", "LICENSE-BSD-3-Clause.txt"])
        self.assertIn("pip install", text.split("\n\n", 1)[1])

    def test_record_lists_every_file_with_its_hash_and_size(self):
        rows = [line.split(",") for line in
                self.text(f"{self.info}/RECORD").splitlines()]
        self.assertEqual(sorted(row[0] for row in rows),
                         sorted(self.zip.namelist()))
        for name, digest, size in rows:
            if name == f"{self.info}/RECORD":
                self.assertEqual((digest, size), ("", ""))
                continue
            data = self.zip.read(name)
            want = base64.urlsafe_b64encode(
                hashlib.sha256(data).digest()).rstrip(b"=").decode()
            self.assertEqual(digest, "sha256=" + want, name)
            self.assertEqual(int(size), len(data), name)


class NupkgTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.zip = zipfile.ZipFile(NUPKG)
        cls.nuspec = ET.fromstring(cls.zip.read("Quelp.Native.nuspec"))
        cls.metadata = cls.nuspec.find(NUSPEC_NS + "metadata")

    def field(self, name):
        element = self.metadata.find(NUSPEC_NS + name)
        self.assertIsNotNone(element, name)
        return element

    def test_layout_that_package_reference_expects(self):
        self.assertEqual(sorted(self.zip.namelist()), sorted([
            "[Content_Types].xml", "_rels/.rels", "Quelp.Native.nuspec",
            "runtimes/win-x64/native/quelp.dll",
            "contentFiles/cs/any/Quelp/QuelpNative.cs",
            "README.md", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt",
            "package/services/metadata/core-properties/quelp.psmdcp"]))

    def test_nuspec(self):
        self.assertEqual(self.field("id").text, "Quelp.Native")
        self.assertEqual(self.field("version").text, VERSION)
        nuget_version = VERSION[:-2] if VERSION.endswith(".0") else VERSION
        self.assertEqual(os.path.basename(NUPKG),
                         f"Quelp.Native.{nuget_version}.nupkg")
        license = self.field("license")
        self.assertEqual(license.get("type"), "file")
        self.assertIn(license.text, self.zip.namelist())
        self.assertIn(self.field("readme").text, self.zip.namelist())
        self.assertTrue(self.field("authors").text)
        self.assertTrue(self.field("description").text)
        groups = self.field("dependencies").findall(NUSPEC_NS + "group")
        self.assertEqual([g.get("targetFramework") for g in groups],
                         [".NETStandard2.0"])

    def test_content_files_compile_the_declarations(self):
        files = self.field("contentFiles").findall(NUSPEC_NS + "files")
        self.assertEqual([(f.get("include"), f.get("buildAction"))
                          for f in files],
                         [("cs/any/Quelp/QuelpNative.cs", "Compile")])
        self.assertIn("contentFiles/" + files[0].get("include"),
                      self.zip.namelist())

    def test_opc_parts(self):
        types = ET.fromstring(self.zip.read("[Content_Types].xml"))
        extensions = {d.get("Extension") for d in types}
        for name in self.zip.namelist():
            if name != "[Content_Types].xml":
                self.assertIn(name.rsplit(".", 1)[-1], extensions, name)
        rels = ET.fromstring(self.zip.read("_rels/.rels"))
        targets = {r.get("Type").rsplit("/", 1)[-1]: r.get("Target")
                   for r in rels}
        self.assertEqual(targets["manifest"], "/Quelp.Native.nuspec")
        self.assertIn(targets["core-properties"].lstrip("/"),
                      self.zip.namelist())

    def test_same_dll_as_the_wheel(self):
        with zipfile.ZipFile(WHEEL) as wheel:
            self.assertEqual(
                self.zip.read("runtimes/win-x64/native/quelp.dll"),
                wheel.read("quelp/quelp.dll"))


if __name__ == "__main__":
    unittest.main()
