"""Loading the shared library, its prototypes, statuses as exceptions, and
finding the table file."""

from __future__ import annotations

import ctypes
import importlib
import os
import sys
import threading
from typing import Any, Iterator, List, Optional, Tuple

from . import _layout as L
from ._layout import CP_NONE as CP_NONE, CP_SJIS as CP_SJIS, CP_SJIS_ALT as CP_SJIS_ALT  # the package's names
from ._layout import CP_UNICODE as CP_UNICODE

# Statuses of tintl.h and tfile.h, by the package's names.
OK = L.INTL_OK
ERR_NO_MEMORY = L.INTL_ERR_NO_MEMORY
ERR_BAD_HANDLE = L.INTL_ERR_BAD_HANDLE
ERR_TABLE_VERSION = L.INTL_ERR_TABLE_VERSION
ERR_NO_CONV_TABLE = L.INTL_ERR_NO_CONV_TABLE
ERR_NO_SORT_TABLE = L.INTL_ERR_NO_SORT_TABLE
ERR_BUFFER_TOO_SMALL = L.INTL_ERR_BUFFER_TOO_SMALL
ERR_SORT_TABLE_KIND = L.INTL_ERR_SORT_TABLE_KIND
ERR_PATH_TOO_LONG = L.INTL_ERR_PATH_TOO_LONG
TFILE_ERR_OS_BASE = L.TFILE_ERR_OS_BASE
TFILE_ERR_SHORT_READ = L.TFILE_ERR_SHORT_READ

TABLE_FILE = "TUINTL.TB"


class Error(Exception):
    """A failure of the library; ``status`` is its status number (or None
    when the failure was found before the library was called)."""

    def __init__(self, message: str, status: Optional[int] = None):
        super().__init__(message)
        self.status = status


class NoTableError(Error):
    """The table file has no table for the code-page pair, or no sort table
    for the language and variant."""


class BadTableFileError(Error):
    """The table file is not one the library reads (version, sort table kind)."""


class OutOfMemoryError(Error, MemoryError):
    """The library could not allocate memory."""


class FileLayerError(Error):
    """The file-access layer failed: the table file is missing, unreadable or
    shorter than its directories say."""


_MESSAGES = {
    ERR_NO_MEMORY: (OutOfMemoryError, "out of memory"),
    ERR_BAD_HANDLE: (Error, "bad handle"),
    ERR_TABLE_VERSION: (BadTableFileError, f"the table file is not of version {L.TABLE_FILE_VERSION}"),
    ERR_NO_CONV_TABLE: (NoTableError, "no conversion table for the code page"),
    ERR_NO_SORT_TABLE: (NoTableError, "no sort table for the language and variant"),
    ERR_BUFFER_TOO_SMALL: (Error, "buffer too small"),
    ERR_SORT_TABLE_KIND: (BadTableFileError, "sort table of an unknown kind"),
    ERR_PATH_TOO_LONG: (FileLayerError, "the table file's path is too long"),
    TFILE_ERR_SHORT_READ: (FileLayerError, "the table file is shorter than it says"),
    L.TFILE_ERR_MODE: (FileLayerError, "file layer: unsupported open mode"),
    L.TFILE_ERR_ORIGIN: (FileLayerError, "file layer: bad seek origin"),
    L.TFILE_ERR_BAD_FILE: (FileLayerError, "file layer: bad file handle"),
    L.TFILE_ERR_PATH: (FileLayerError, "file layer: null or overlong path"),
    L.TFILE_ERR_RANGE: (FileLayerError, "file layer: seek position out of range"),
}


def status_error(status: int, what: str = "") -> Error:
    """The exception for a failed call's status."""
    if status in _MESSAGES:
        cls, text = _MESSAGES[status]
    elif TFILE_ERR_OS_BASE <= status < TFILE_ERR_SHORT_READ:
        cls, text = FileLayerError, os.strerror(status - TFILE_ERR_OS_BASE)
    else:
        cls, text = FileLayerError, "file-access status 0x%X" % status
    return cls(f"{what}: {text}" if what else text, status)


# ---------------------------------------------------------------------------
# The library: an explicit path, then TINTL_LIBRARY, then the one installed
# beside this package, then the system loader.

if sys.platform == "win32":
    _NAME = "TINTLW32.dll" if ctypes.sizeof(ctypes.c_void_p) == 4 else "tintl.dll"
    _Loader = getattr(ctypes, "WinDLL", ctypes.CDLL)  # __stdcall on 32-bit Windows
else:
    _NAME = "libtintl.dylib" if sys.platform == "darwin" else "libtintl.so.1"
    _Loader = ctypes.CDLL

# The loaded library: a ctypes.CDLL (WinDLL) whose functions are looked up
# by name, with _tintl_path, where it was loaded from; typed as Any, as
# ctypes gives its functions no types of their own.
Library = Any

_lib: Optional[Library] = None
_lib_lock = threading.Lock()


def _installed(name: str) -> Optional[str]:
    """A path the CMake install recorded beside the package, if any."""
    try:  # written by the CMake install
        inst = importlib.import_module("._installed", __package__)
    except ImportError:
        return None
    rel = getattr(inst, name, None)
    if not rel:
        return None
    return os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), rel))


def _candidates(path: Optional[str]) -> Iterator[Tuple[str, str]]:
    if path:
        yield path, "given"
        return
    env = os.environ.get("TINTL_LIBRARY")
    if env:
        yield env, "TINTL_LIBRARY"
        return
    libdir = _installed("LIBDIR")
    if libdir and os.path.exists(os.path.join(libdir, _NAME)):
        yield os.path.join(libdir, _NAME), "installed beside the package"
    yield _NAME, "the system loader"


def _prototype(lib: Library) -> None:
    from ctypes import POINTER, c_char_p, c_int16, c_uint8, c_uint16, c_uint32, c_void_p

    def proto(name: str, restype: Any, *argtypes: Any) -> None:
        f = getattr(lib, name)
        f.restype = restype
        f.argtypes = argtypes

    proto("tuIntlInit", c_uint32, c_char_p, c_uint16, c_char_p, POINTER(c_void_p))
    proto("tuIntlTerminate", c_uint32, c_void_p)
    proto("tuIntlUnloadTables", c_uint32, c_void_p)
    proto("tuIntlTranslateStr", c_uint32, c_void_p, c_uint16, c_void_p, c_uint32, c_uint16, c_void_p,
          c_uint32, c_uint32)
    proto("tuIntlStrCmp", c_uint32, c_void_p, c_uint16, c_void_p, c_uint32, c_void_p, c_uint32, c_uint16,
          POINTER(c_int16))
    proto("tuIntlStrCmpLevels", c_uint32, c_void_p, c_uint16, c_void_p, c_uint32, c_void_p, c_uint32, c_uint16,
          POINTER(c_int16))
    proto("tuIntlSortKey", c_uint32, c_void_p, c_uint16, c_void_p, c_uint32, c_uint16, c_void_p, c_uint32,
          POINTER(c_uint32))
    proto("tuIntlSplitStr", c_uint32, c_void_p, c_uint16, c_void_p, c_uint16, POINTER(c_uint16))
    proto("tuIntlHighestChar", c_uint32, c_void_p, c_uint16, c_uint16, POINTER(c_uint8))
    proto("tuIntlNormalizeStr", c_uint32, c_void_p, c_uint16, c_void_p, c_uint32)
    proto("tuIntlCompressUnicode", c_uint32, c_void_p, c_uint32, c_void_p, POINTER(c_uint32))
    proto("tuIntlDecompressUnicode", c_uint32, c_void_p, c_void_p, c_uint32)
    proto("tuIntlGetCompUnicodeNoOfBytes", c_uint32, c_void_p)


def load_library(path: Optional[str] = None) -> Library:
    """Load the shared library (once per process) and return it.

    ``path`` names the library file; without it ``TINTL_LIBRARY``, then the
    library the CMake install put beside this package, then the system
    loader's search (``libtintl.so.1``) are used.  Calling it again with
    another path after the library is loaded raises ``Error``.
    """
    global _lib
    with _lib_lock:
        if _lib is not None:
            if path and os.path.abspath(path) != _lib._tintl_path:
                raise Error(f"the library is already loaded from {_lib._tintl_path}")
            return _lib
        tried: List[str] = []
        for candidate, how in _candidates(path):
            try:
                lib: Library = _Loader(candidate)
            except OSError as e:
                tried.append(f"{candidate} ({how}): {e}")
                continue
            _prototype(lib)
            lib._tintl_path = os.path.abspath(candidate) if os.sep in candidate else candidate
            _lib = lib
            return lib
        raise Error("cannot load the tintl library: " + "; ".join(tried))


# ---------------------------------------------------------------------------
# The table file: an explicit directory (or the file itself), then
# TINTL_TABLES, then the installed share/tintl.

def _table_dir(place: str) -> str:
    if os.path.basename(place) == TABLE_FILE and os.path.isfile(place):
        place = os.path.dirname(place)
    place = place or "."
    while len(place) > 1 and place.endswith(("/", os.sep)):
        place = place[:-1]
    return place


def locate_tables(tables: Optional[str] = None) -> str:
    """The directory holding the table file ``TUINTL.TB``.

    An explicit ``tables`` (a directory or the file itself) or
    ``TINTL_TABLES`` is final: a wrong one raises ``FileLayerError`` rather
    than falling through to the installed file.
    """
    for given, how in ((tables, "given"), (os.environ.get("TINTL_TABLES"), "given by TINTL_TABLES")):
        if given:
            d = _table_dir(os.fspath(given))
            if not os.path.isfile(os.path.join(d, TABLE_FILE)):
                raise FileLayerError(f"no table file {TABLE_FILE} in {d} ({how})")
            return os.path.abspath(d)
    tried: List[str] = []
    places: List[Optional[str]] = [_installed("DATADIR")]
    lib = _lib
    if lib is not None and os.sep in lib._tintl_path:
        # P/lib/libtintl.so.1 finds P/share/tintl.
        places.append(os.path.join(os.path.dirname(os.path.dirname(lib._tintl_path)), "share", "tintl"))
    places += ["/usr/local/share/tintl", "/usr/share/tintl"]
    for place in places:
        if place and place not in tried:
            if os.path.isfile(os.path.join(place, TABLE_FILE)):
                return place
            tried.append(place)
    raise FileLayerError(f"no table file {TABLE_FILE} found: looked in {', '.join(tried)} "
                         "(none given by tables= or TINTL_TABLES)")


def read_pages(directory: str) -> List[Tuple[int, int]]:
    """The (from, to) code-page pairs the table file's directory lists."""
    import struct
    with open(os.path.join(directory, TABLE_FILE), "rb") as f:
        header = f.read(L.TABLE_HEADER_SIZE)
        if len(header) < L.TABLE_HEADER_SIZE:
            return []
        # A directory's size is read as its low 16 bits.
        offset, = struct.unpack_from("<I", header, L.HEADER_CONV_DIR_OFFSET)
        size, = struct.unpack_from("<H", header, L.HEADER_CONV_DIR_SIZE)
        f.seek(offset)
        data = f.read(size)
    whole = len(data) - len(data) % L.CONV_ENTRY_SIZE
    return [(struct.unpack_from("<H", data, at + L.CONV_FROM_CP)[0], struct.unpack_from("<H", data, at + L.CONV_TO_CP)[0])
            for at in range(0, whole, L.CONV_ENTRY_SIZE)]
