"""A ZIP archive whose bytes depend on its contents only: entries in the
order given, one fixed time stamp, fixed permissions, deflated. Wheels and
.nupkg files are such archives with a layout of their own."""

import zipfile

# The earliest time a ZIP entry can hold.
TIMESTAMP = (1980, 1, 1, 0, 0, 0)


def write_zip(path, entries):
    """entries: (name in the archive, bytes) pairs, written in that order."""
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=TIMESTAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so that the mode below counts
            info.external_attr = 0o644 << 16
            archive.writestr(info, data)
