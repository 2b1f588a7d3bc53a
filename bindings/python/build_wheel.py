"""The package's build backend, with the standard library alone, so that
``pip install bindings/python`` needs neither a download nor setuptools and
wheel.

The compiled engine (tintl/_native.c) is built with the system's C compiler
against the interpreter's headers (Debian's python3-dev) and the library's
tintl.h; the wheel is then for this interpreter and platform.  Where either
is missing, or the compiler fails, the wheel holds the pure-Python package,
which runs on ctypes and says why in ``tintl.__engine__``.
"""

import base64
import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import zipfile
from typing import Any, Dict, Iterator, List, Optional, Tuple

HERE = os.path.dirname(os.path.abspath(__file__))


def header_version(path: str = os.path.join(HERE, "..", "..", "include", "tintl_version.h")) -> str:
    """The version that the project's tintl_version.h holds, "MAJOR.MINOR.PATCH"."""
    with open(path, encoding="ascii") as f:
        text = f.read()
    parts = [re.search(rf"^#define TINTL_VERSION_{part} +([0-9]+)$", text, re.M) for part in
             ("MAJOR", "MINOR", "PATCH")]
    found = [m.group(1) for m in parts if m]
    if len(found) != 3:
        raise RuntimeError(f"{path}: no TINTL_VERSION_MAJOR, _MINOR and _PATCH")
    return ".".join(found)


NAME, VERSION = "tintl", header_version()
DIST_INFO = f"{NAME}-{VERSION}.dist-info"
INCLUDE = os.path.normpath(os.path.join(HERE, "..", "..", "include"))  # tintl.h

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
Root-Is-Purelib: {purelib}
Tag: {tag}
"""


def _compiler() -> Optional[List[str]]:
    for cc in (os.environ.get("CC"), sysconfig.get_config_var("CC"), "cc", "gcc", "clang"):
        if cc and shutil.which(shlex.split(cc)[0]):
            return shlex.split(cc)
    return None


def _compile(tmp: str) -> Tuple[Optional[str], Optional[str]]:
    """(path of the built module, None) or (None, why not)."""
    if sys.implementation.name != "cpython" or sys.platform == "win32":
        return None, f"no compiled engine for {sys.implementation.name} on {sys.platform}"
    headers = sysconfig.get_paths()["include"]
    if not os.path.isfile(os.path.join(headers, "Python.h")):
        return None, f"no Python.h in {headers} (Debian's python3-dev)"
    if not os.path.isfile(os.path.join(INCLUDE, "tintl.h")):
        return None, f"no tintl.h in {INCLUDE}"
    cc = _compiler()
    if cc is None:
        return None, "no C compiler (cc, gcc or clang)"
    out = os.path.join(tmp, "_native" + sysconfig.get_config_var("EXT_SUFFIX"))
    cmd = cc + ["-shared", "-fPIC", "-O2", "-std=c11", "-fvisibility=hidden", "-I", headers, "-I", INCLUDE,
                os.path.join(HERE, NAME, "_native.c"), "-o", out]
    if sys.platform.startswith("linux"):
        cmd.append("-ldl")
    elif sys.platform == "darwin":
        cmd += ["-undefined", "dynamic_lookup"]
    run = subprocess.run(cmd, capture_output=True, text=True)
    if run.returncode != 0:
        sys.stderr.write(run.stdout + run.stderr)
        return None, f"the compiler failed: {' '.join(cmd[:1])} exit {run.returncode}"
    return out, None


def _tag(native: Optional[str]) -> str:
    if not native:
        return "py3-none-any"
    py = f"cp{sys.version_info[0]}{sys.version_info[1]}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{py}-{py}{getattr(sys, 'abiflags', '')}-{platform}"


def _files(native: Optional[str], why: Optional[str]) -> Iterator[Tuple[str, bytes]]:
    src = os.path.join(HERE, NAME)
    for name in sorted(os.listdir(src)):
        if name.endswith((".py", ".pyi")) and name not in ("_installed.py", "_version.py") or name == "py.typed":
            with open(os.path.join(src, name), "rb") as f:  # those two are written by the installs
                yield f"{NAME}/{name}", f.read()
    yield f"{NAME}/_version.py", VERSION_PY.format(VERSION).encode()
    if native:
        with open(native, "rb") as f:
            yield f"{NAME}/{os.path.basename(native)}", f.read()
    else:
        yield f"{NAME}/_buildinfo.py", (f"# Written by build_wheel.py: why the wheel has no compiled engine.\n"
                                       f"NATIVE_SKIPPED = {why!r}\n").encode()
    with open(os.path.join(HERE, "README.md"), encoding="utf-8") as f:
        yield f"{DIST_INFO}/METADATA", (METADATA + f.read()).encode()
    yield f"{DIST_INFO}/WHEEL", WHEEL.format(purelib="false" if native else "true", tag=_tag(native)).encode()
    yield f"{DIST_INFO}/top_level.txt", f"{NAME}\n".encode()


def build_wheel(wheel_directory: str, config_settings: Optional[Dict[str, Any]] = None,
                metadata_directory: Optional[str] = None) -> str:
    with tempfile.TemporaryDirectory() as tmp:
        native, why = _compile(tmp)
        if why:
            sys.stderr.write(f"tintl: {why}; the package runs on ctypes\n")
        filename = f"{NAME}-{VERSION}-{_tag(native)}.whl"
        record = []
        with zipfile.ZipFile(os.path.join(wheel_directory, filename), "w", zipfile.ZIP_DEFLATED) as whl:
            for path, data in _files(native, why):
                whl.writestr(path, data)
                digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
                record.append(f"{path},sha256={digest},{len(data)}")
            record.append(f"{DIST_INFO}/RECORD,,")
            whl.writestr(f"{DIST_INFO}/RECORD", "\n".join(record) + "\n")
    return filename


def get_requires_for_build_wheel(config_settings: Optional[Dict[str, Any]] = None) -> List[str]:
    return []
