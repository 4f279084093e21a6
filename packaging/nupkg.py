"""Builds the NuGet package Quelp.Native.<version>.nupkg: quelp.dll as the
win-x64 native asset, the C# source (every type internal) that
PackageReference compiles into the project, MSBuild targets (build/ and
buildTransitive/) that copy the DLL for .NET Framework projects and compile
the source in packages.config projects, the licences and a readme.

    nupkg.py --version V --dll quelp.dll --declarations QuelpNative.cs
             --targets Quelp.Native.targets --readme R.md --license LICENSE
             --notice NOTICE --out DIR

A .nupkg is an OPC package: a ZIP with the .nuspec, [Content_Types].xml and
_rels/.rels. It is written here directly, byte for byte the same on every
run, instead of by a NuGet client (Debian's is a decade old).
"""

import argparse
import os
import sys
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from deterministic_zip import write_zip  # noqa: E402

PACKAGE_ID = "Quelp.Native"
DLL = "runtimes/win-x64/native/quelp.dll"
DECLARATIONS = "contentFiles/cs/any/Quelp/QuelpNative.cs"
TARGETS = [f"{folder}/{PACKAGE_ID}.targets"
           for folder in ("build", "buildTransitive")]
PROPERTIES = "package/services/metadata/core-properties/quelp.psmdcp"
DESCRIPTION = ("quelp.dll, a file search for 64-bit Windows with one export, "
               "search_quelp, and its C# API (QuelpSearch, SearchOptions, "
               "QuelpException; the P/Invoke declaration QuelpNative), "
               "compiled into the project as internal types.")


def normalized(version):
    """NuGet's form of a version: a fourth part of 0 is dropped."""
    parts = version.split(".")
    if len(parts) == 4 and parts[3] == "0":
        parts = parts[:3]
    return ".".join(parts)


def nuspec(version):
    return f"""<?xml version="1.0" encoding="utf-8"?>
<package xmlns="http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd">
  <metadata minClientVersion="5.10">
    <id>{PACKAGE_ID}</id>
    <version>{escape(version)}</version>
    <title>quelp (native, win-x64)</title>
    <authors>the quelp developers</authors>
    <license type="file">LICENSE.txt</license>
    <readme>README.md</readme>
    <requireLicenseAcceptance>false</requireLicenseAcceptance>
    <description>{escape(DESCRIPTION)}</description>
    <tags>file-search native pinvoke win-x64</tags>
    <dependencies>
      <group targetFramework=".NETStandard2.0" />
    </dependencies>
    <contentFiles>
      <files include="cs/any/Quelp/QuelpNative.cs" buildAction="Compile" />
    </contentFiles>
  </metadata>
</package>
""".encode()


CONTENT_TYPES = b"""<?xml version="1.0" encoding="utf-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
  <Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml" />
  <Default Extension="psmdcp" ContentType="application/vnd.openxmlformats-package.core-properties+xml" />
  <Default Extension="nuspec" ContentType="application/octet" />
  <Default Extension="dll" ContentType="application/octet" />
  <Default Extension="cs" ContentType="application/octet" />
  <Default Extension="md" ContentType="application/octet" />
  <Default Extension="txt" ContentType="application/octet" />
  <Default Extension="targets" ContentType="application/octet" />
</Types>
"""


def relationships():
    return f"""<?xml version="1.0" encoding="utf-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Type="http://schemas.microsoft.com/packaging/2010/07/manifest" Target="/{PACKAGE_ID}.nuspec" Id="R0" />
  <Relationship Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="/{PROPERTIES}" Id="R1" />
</Relationships>
""".encode()


def core_properties(version):
    return f"""<?xml version="1.0" encoding="utf-8"?>
<coreProperties xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns="http://schemas.openxmlformats.org/package/2006/metadata/core-properties">
  <dc:creator>the quelp developers</dc:creator>
  <dc:description>{escape(DESCRIPTION)}</dc:description>
  <dc:identifier>{PACKAGE_ID}</dc:identifier>
  <version>{escape(version)}</version>
  <keywords>file-search native pinvoke win-x64</keywords>
  <lastModifiedBy>quelp packaging/nupkg.py</lastModifiedBy>
</coreProperties>
""".encode()


def main():
    parser = argparse.ArgumentParser()
    for option in ("--version", "--dll", "--declarations", "--targets",
                   "--readme", "--license", "--notice", "--out"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()

    def read(path):
        with open(path, "rb") as file:
            return file.read()

    entries = [
        ("_rels/.rels", relationships()),
        (f"{PACKAGE_ID}.nuspec", nuspec(args.version)),
        (DLL, read(args.dll)),
        (DECLARATIONS, read(args.declarations)),
    ]
    entries += [(name, read(args.targets)) for name in TARGETS]
    entries += [
        ("README.md", read(args.readme)),
        ("LICENSE.txt", read(args.license)),
        ("THIRD-PARTY-NOTICES.txt", read(args.notice)),
        (PROPERTIES, core_properties(args.version)),
        ("[Content_Types].xml", CONTENT_TYPES),
    ]
    os.makedirs(args.out, exist_ok=True)
    name = f"{PACKAGE_ID}.{normalized(args.version)}.nupkg"
    write_zip(os.path.join(args.out, name), entries)


if __name__ == "__main__":
    main()
