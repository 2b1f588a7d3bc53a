"""Buffers between Python objects and the library: UTF-16 units from str and
back, output buffers, and the output length of translations with Shift-JIS
on one side (the library reports none)."""

from __future__ import annotations

import codecs
import ctypes
import platform
import sys
from typing import Any, Optional, Union

from ._lib import CP_NONE, CP_SJIS, CP_SJIS_ALT, CP_UNICODE

_LITTLE = sys.byteorder == "little"

# Shift-JIS bytes that start a two-byte character, as the library reads them.
SJIS_LEADS = bytes(list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)))

if platform.python_implementation() == "CPython":
    # A str straight from UTF-16 units and a bytes object to write into: each
    # saves a pass over the text.
    _from_ucs2 = ctypes.pythonapi.PyUnicode_FromKindAndData
    _from_ucs2.restype = ctypes.py_object
    _from_ucs2.argtypes = (ctypes.c_int, ctypes.c_void_p, ctypes.c_ssize_t)
    _new_bytes = ctypes.pythonapi.PyBytes_FromStringAndSize
    _new_bytes.restype = ctypes.py_object
    _new_bytes.argtypes = (ctypes.c_void_p, ctypes.c_ssize_t)
else:  # pragma: no cover
    _from_ucs2 = _new_bytes = None  # type: ignore[assignment]


def to_units(text: str) -> bytes:
    """UTF-16LE units of text; a character outside the BMP becomes a pair, a
    lone surrogate stays one unit."""
    return text.encode("utf-16-le", "surrogatepass")


# What the library reads from and writes into.
Buffer = Union[bytes, bytearray]


def from_units(units: Buffer) -> str:
    """The str of UTF-16LE units (pairs joined, lone surrogates kept)."""
    n = len(units) // 2
    if _from_ucs2 is None or not _LITTLE or n < 32:
        return codecs.utf_16_le_decode(units, "surrogatepass", True)[0]
    s: str
    if isinstance(units, bytes):
        s = _from_ucs2(2, units, n)
    else:
        s = _from_ucs2(2, (ctypes.c_char * len(units)).from_buffer(units), n)
    if sys.getsizeof(s) > 2 * n + 64:  # two bytes a character: may hold surrogates
        try:
            s.encode("utf-16-le")
        except UnicodeEncodeError:
            return codecs.utf_16_le_decode(units, "surrogatepass", True)[0]
    return s


def new_output(size: int) -> Buffer:
    """A buffer of size bytes for the library to fill, returned as is."""
    if _new_bytes is not None and size > 0:
        out: bytes = _new_bytes(None, size)
        return out
    return bytearray(size)


def pointer(buf: Buffer) -> Any:
    """What a c_void_p argument takes for buf."""
    if isinstance(buf, bytearray):
        return (ctypes.c_char * len(buf)).from_buffer(buf) if buf else None
    return buf


_ZEROS = bytes(64)


def zero_tail(out: Buffer, least: int) -> Optional[int]:
    """Where the run of zero bytes that ends out starts, searched from
    least on; None when the output holds a run of 64 zero bytes of its own."""
    at = out.find(_ZEROS, least)
    if at < 0:  # fewer than 64 at the end
        start = max(least, len(out) - 64)
        return start + len(out[start:].rstrip(b"\0"))
    if not out.endswith(bytes(len(out) - at)):
        return None
    return at


def kind(cp: int) -> str:
    if cp == CP_UNICODE:
        return "u"
    if cp in (CP_SJIS, CP_SJIS_ALT):
        return "s"
    return "b"


def sjis_dangling(data: Buffer) -> bool:
    """Whether the last byte of Shift-JIS data is a lead byte with no trail.

    A byte that is not a lead byte always ends a character (as a trail or
    on its own), so only the lead bytes after the last such byte count: an
    odd number leaves the last one alone.
    """
    run = len(data) - len(data.rstrip(SJIS_LEADS))
    return run % 2 == 1


def last_char(data: Buffer, cp: int) -> bytes:
    """The bytes of the last character of data in code page cp."""
    k = kind(cp)
    if k == "u":
        return bytes(data[len(data) - 2:])
    if k == "b":
        return bytes(data[-1:])
    if sjis_dangling(data):
        return bytes(data[-1:])
    if data[-1] in SJIS_LEADS:  # the trail of a lead before it
        return bytes(data[-2:])
    return bytes(data[-2:]) if sjis_dangling(data[:-1]) else bytes(data[-1:])


def output_size(from_cp: int, n: int, to_cp: int) -> Optional[int]:
    """The exact output length for pairs without Shift-JIS; None with it."""
    if from_cp == to_cp or CP_NONE in (from_cp, to_cp):
        return n
    kf, kt = kind(from_cp), kind(to_cp)
    if "s" in (kf, kt):
        return None
    if kf == "u":
        return n // 2
    if kt == "u":
        return 2 * n
    return n
