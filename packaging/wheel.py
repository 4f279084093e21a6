"""Builds the Python wheel quelp-VERSION-py3-none-win_amd64.whl: the package
quelp (bindings/quelp.py as its __init__.py) with quelp.dll beside it, so
that the module finds the DLL in its own folder, and the py.typed marker
that tells type checkers the module's hints are its own.

    wheel.py --version V --module quelp.py --dll quelp.dll --readme R.md
             --license FILE [--license FILE ...] --out DIR
"""

import argparse
import base64
import hashlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from deterministic_zip import write_zip  # noqa: E402

TAG = "py3-none-win_amd64"


def record_hash(data):
    digest = hashlib.sha256(data).digest()
    return "sha256=" + base64.urlsafe_b64encode(digest).rstrip(b"=").decode()


def metadata(version, readme, licenses):
    fields = [
        ("Metadata-Version", "2.1"),
        ("Name", "quelp"),
        ("Version", version),
        ("Summary", "ctypes binding of quelp.dll, a file search for 64-bit "
                    "Windows, with the DLL"),
        ("License", "MIT"),
        ("Requires-Python", ">=3.8"),
        ("Classifier", "License :: OSI Approved :: MIT License"),
        ("Classifier", "Operating System :: Microsoft :: Windows"),
        ("Classifier", "Programming Language :: Python :: 3"),
        ("Classifier", "Typing :: Typed"),
    ]
    fields += [("License-File", name) for name in licenses]
    fields.append(("Description-Content-Type", "text/markdown"))
    head = "".join(f"{key}: {value}\n" for key, value in fields)
    return (head + "\n" + readme).encode()


def main():
    parser = argparse.ArgumentParser()
    for option in ("--version", "--module", "--dll", "--readme", "--out"):
        parser.add_argument(option, required=True)
    parser.add_argument("--license", action="append", required=True)
    args = parser.parse_args()

    def read(path):
        with open(path, "rb") as file:
            return file.read()

    info = f"quelp-{args.version}.dist-info"
    licenses = [os.path.basename(path) for path in args.license]
    files = [
        ("quelp/__init__.py", read(args.module)),
        ("quelp/py.typed", b""),
        ("quelp/quelp.dll", read(args.dll)),
    ]
    files += [(f"{info}/{name}", read(path))
              for name, path in zip(licenses, args.license)]
    files += [
        (f"{info}/METADATA",
         metadata(args.version, read(args.readme).decode(), licenses)),
        (f"{info}/WHEEL",
         ("Wheel-Version: 1.0\nGenerator: quelp packaging/wheel.py\n"
          f"Root-Is-Purelib: false\nTag: {TAG}\n").encode()),
    ]
    record = "".join(f"{name},{record_hash(data)},{len(data)}\n"
                     for name, data in files)
    record += f"{info}/RECORD,,\n"
    files.append((f"{info}/RECORD", record.encode()))

    os.makedirs(args.out, exist_ok=True)
    write_zip(os.path.join(args.out, f"quelp-{args.version}-{TAG}.whl"), files)


if __name__ == "__main__":
    main()
