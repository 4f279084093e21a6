"""Checks the wheel and the NuGet package as their installers read them:
file lists, metadata, the wheel's RECORD, the .nupkg's OPC parts and
targets; and that they hold the same quelp.dll, byte for byte, as the ZIP.

    host_packages_check.py WHEEL NUPKG VERSION ZIP_DLL
"""

import base64
import hashlib
import os
import sys
import unittest
import xml.etree.ElementTree as ET
import zipfile

WHEEL, NUPKG, VERSION, ZIP_DLL = sys.argv[1:5]
del sys.argv[1:5]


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
            "quelp/__init__.py", "quelp/py.typed", "quelp/quelp.dll",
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
        self.assertIn(("Classifier", "Typing :: Typed"), fields)

    def test_typed_marker_beside_the_module(self):
        # PEP 561: an empty py.typed in the package folder.
        self.assertEqual(self.zip.read("quelp/py.typed"), b"")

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
        # The namespace is the one of the schema version dotnet pack wrote.
        cls.ns = cls.nuspec.tag[:cls.nuspec.tag.index("}") + 1]
        cls.metadata = cls.nuspec.find(cls.ns + "metadata")

    def field(self, name):
        element = self.metadata.find(self.ns + name)
        self.assertIsNotNone(element, name)
        return element

    def test_layout_that_package_reference_expects(self):
        names = [name for name in self.zip.namelist()
                 if not name.endswith(".psmdcp")]
        self.assertEqual(sorted(names), sorted([
            "[Content_Types].xml", "_rels/.rels", "Quelp.Native.nuspec",
            "runtimes/win-x64/native/quelp.dll",
            "lib/netstandard2.0/Quelp.Native.dll",
            "lib/netstandard2.0/Quelp.Native.xml",
            "lib/net8.0/Quelp.Native.dll", "lib/net8.0/Quelp.Native.xml",
            "build/Quelp.Native.targets", "buildTransitive/Quelp.Native.targets",
            "README.md", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"]))

    def test_nuspec(self):
        self.assertEqual(self.field("id").text, "Quelp.Native")
        nuget_version = VERSION[:-2] if VERSION.endswith(".0") else VERSION
        self.assertEqual(self.field("version").text, nuget_version)
        self.assertEqual(os.path.basename(NUPKG),
                         f"Quelp.Native.{nuget_version}.nupkg")
        license = self.field("license")
        self.assertEqual(license.get("type"), "file")
        self.assertIn(license.text, self.zip.namelist())
        self.assertIn(self.field("readme").text, self.zip.namelist())
        self.assertTrue(self.field("authors").text)
        self.assertTrue(self.field("description").text)
        groups = self.field("dependencies").findall(self.ns + "group")
        self.assertEqual(sorted(g.get("targetFramework") for g in groups),
                         [".NETStandard2.0", "net8.0"])

    def test_one_fixed_time_stamp(self):
        # dotnet pack in deterministic mode: the bytes depend on the
        # contents only.
        self.assertEqual({info.date_time for info in self.zip.infolist()},
                         {(1980, 1, 1, 0, 0, 0)})

    def test_assemblies_carry_the_version_and_their_pdb(self):
        # The assembly and file versions are the project's four parts (as
        # UTF-16 in the version resource); the PDB is embedded.
        for framework in ("netstandard2.0", "net8.0"):
            data = self.zip.read(f"lib/{framework}/Quelp.Native.dll")
            self.assertIn(VERSION.encode("utf-16-le"), data, framework)
            self.assertIn(b"BSJB", data)
            self.assertIn(b"Quelp.Native.pdb", data, framework)
            docs = ET.fromstring(
                self.zip.read(f"lib/{framework}/Quelp.Native.xml"))
            members = {m.get("name") for m in docs.iter("member")}
            self.assertIn("M:Quelp.QuelpSearch.RunAsync(System.String,"
                          "Quelp.SearchOptions,System.Threading."
                          "CancellationToken)", members, framework)

    def test_targets_copy_the_dll(self):
        build = self.zip.read("build/Quelp.Native.targets")
        self.assertEqual(build,
                         self.zip.read("buildTransitive/Quelp.Native.targets"))
        project = ET.fromstring(build)
        ns = "{http://schemas.microsoft.com/developer/msbuild/2003}"
        # Every package path the targets name is in the package.
        folder = "build/"
        paths = [element.text for element in project.iter()
                 if element.text and "$(MSBuildThisFileDirectory)" in element.text]
        self.assertEqual(len(paths), 1)
        for path in paths:
            inside = path.replace("$(MSBuildThisFileDirectory)", folder)
            inside = os.path.normpath(inside.replace("\\", "/"))
            self.assertIn(inside, self.zip.namelist(), path)
        copied = [item for item in project.iter(ns + "None")]
        self.assertEqual([item.get("Include") for item in copied],
                         ["$(QuelpNativeDll)"])
        self.assertEqual(copied[0].find(ns + "Link").text, "quelp.dll")
        self.assertEqual(list(project.iter(ns + "Compile")), [])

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

    def test_one_dll_in_the_three_packages(self):
        # The same bytes: PE time stamp and checksum included.
        with zipfile.ZipFile(WHEEL) as wheel, open(ZIP_DLL, "rb") as zip_dll:
            dlls = {
                "nupkg": self.zip.read("runtimes/win-x64/native/quelp.dll"),
                "wheel": wheel.read("quelp/quelp.dll"),
                "zip": zip_dll.read(),
            }
        digests = {name: hashlib.sha256(data).hexdigest()
                   for name, data in dlls.items()}
        self.assertEqual(len(set(digests.values())), 1, digests)


if __name__ == "__main__":
    unittest.main()
