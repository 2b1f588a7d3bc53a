"""The package's build backend: a wheel of the pure-Python package, built
with the standard library alone, so that ``pip install bindings/python``
needs neither a download nor setuptools and wheel."""

import base64
import hashlib
import os
import re
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def header_version(path=os.path.join(HERE, "..", "..", "include", "tintl_version.h")):
    """The version that the project's tintl_version.h holds, "MAJOR.MINOR.PATCH"."""
    with open(path, encoding="ascii") as f:
        text = f.read()
    parts = [re.search(rf"^#define TINTL_VERSION_{part} +([0-9]+)$", text, re.M) for part in
             ("MAJOR", "MINOR", "PATCH")]
    if not all(parts):
        raise RuntimeError(f"{path}: no TINTL_VERSION_MAJOR, _MINOR and _PATCH")
    return ".".join(m.group(1) for m in parts)


NAME, VERSION = "tintl", header_version()
DIST_INFO = f"{NAME}-{VERSION}.dist-info"

METADATA = f"""Metadata-Version: 2.1
Name: {NAME}
Version: {VERSION}
Summary: International text over the tintl library: code pages, codecs, collation, compressed Unicode
Requires-Python: >=3.8
Description-Content-Type: text/markdown

"""

# The package's version, as the wheel and the CMake install write it.
VERSION_PY = '# Written by the install: the version of tintl_version.h.\nVERSION = "{}"\n'

WHEEL = """Wheel-Version: 1.0
Generator: tintl build_wheel.py
Root-Is-Purelib: true
Tag: py3-none-any
"""


def _files():
    src = os.path.join(HERE, NAME)
    for name in sorted(os.listdir(src)):
        if name.endswith(".py") and name not in ("_installed.py", "_version.py"):  # written by the installs
            with open(os.path.join(src, name), "rb") as f:
                yield f"{NAME}/{name}", f.read()
    yield f"{NAME}/_version.py", VERSION_PY.format(VERSION).encode()
    with open(os.path.join(HERE, "README.md"), encoding="utf-8") as f:
        yield f"{DIST_INFO}/METADATA", (METADATA + f.read()).encode()
    yield f"{DIST_INFO}/WHEEL", WHEEL.encode()
    yield f"{DIST_INFO}/top_level.txt", f"{NAME}\n".encode()


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    filename = f"{NAME}-{VERSION}-py3-none-any.whl"
    record = []
    with zipfile.ZipFile(os.path.join(wheel_directory, filename), "w", zipfile.ZIP_DEFLATED) as whl:
        for path, data in _files():
            whl.writestr(path, data)
            digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
            record.append(f"{path},sha256={digest},{len(data)}")
        record.append(f"{DIST_INFO}/RECORD,,")
        whl.writestr(f"{DIST_INFO}/RECORD", "\n".join(record) + "\n")
    return filename


def get_requires_for_build_wheel(config_settings=None):
    return []
