"""Compressed Unicode: UTF-16 packed into a self-delimiting byte stream.

The library reads a stream without knowing its length, so every stream is
walked here first: its runs must lie within the bytes given, and a stream
that a writer never makes raises before the library sees it.
"""

from __future__ import annotations

import ctypes
import zlib
from typing import Tuple

from . import _text
from ._layout import COUNT_MAX as _COUNT_MAX
from ._layout import PACKED_HEADER_SIZE, PACKED_SIGNATURE, PACKED_TRAILER_SIZE, PACKED_VERSION
from ._lib import load_library, status_error


def _count(data: bytes, at: int) -> Tuple[int, int]:
    # A count code: 1, 2 or 4 bytes, the first byte's low bits its width.
    if at >= len(data):
        raise ValueError(f"compressed stream cut at byte {at}")
    first = data[at]
    width = 1 if first & 1 == 0 else 2 if first & 3 == 1 else 4
    if at + width > len(data):
        raise ValueError(f"compressed stream cut at byte {at}")
    value = int.from_bytes(data[at:at + width], "little")
    return value >> (1 if width == 1 else 2), at + width


def _walk(data: bytes) -> Tuple[int, int]:
    """(characters, bytes the stream takes); raises ValueError for a stream
    cut short or one a writer never makes, as the library reads them."""
    total, at = _count(data, 0)
    remaining, high, after_empty = total, 1, False
    while remaining:
        run = at
        length, at = _count(data, run)
        if length == 0:
            if after_empty:
                raise ValueError(f"compressed stream broken at byte {run}: two empty runs")
            after_empty, high = True, high ^ 1
            continue
        header = at - run + high
        unit = 1 if high else 2
        if length < header + unit:
            raise ValueError(f"compressed stream broken at byte {run}: a run with no room for a character")
        taken = min((length - header) // unit, remaining)
        end = run + header + taken * unit
        if end > len(data):
            raise ValueError(f"compressed stream cut at byte {len(data)}: its run at byte {run} "
                             f"needs {end} bytes")
        remaining -= taken
        if not remaining:
            return total, end
        at, after_empty, high = run + length, False, high ^ 1
    return total, at


def compressed_length(data: bytes) -> int:
    """The number of bytes the compressed stream at the start of data takes.
    Raises ValueError when data holds no whole stream."""
    data = bytes(data)
    return _walk(data)[1] if data else 0


def compress(text: str) -> bytes:
    """The compressed form of text (as UTF-16, a character outside the BMP
    being a pair); "" gives b""."""
    if not isinstance(text, str):
        raise TypeError(f"expected str, not {type(text).__name__}")
    units = _text.to_units(text)
    chars = len(units) // 2
    if chars > _COUNT_MAX:
        raise ValueError(f"a compressed stream holds at most {_COUNT_MAX} characters")
    if not chars:
        return b""
    lib = load_library()
    capacity = len(units) + len(units) // 8 + 16
    while True:
        out = bytearray(capacity)
        size = ctypes.c_uint32(capacity)
        status = lib.tuIntlCompressUnicode(units, len(units), _text.pointer(out), ctypes.byref(size))
        if status:
            raise status_error(status, "compressing")
        if lib.tuIntlGetCompUnicodeNoOfBytes(bytes(out[:8])) == len(units):
            return bytes(out[:size.value])
        capacity *= 2  # the text did not fit whole


def decompress(data: bytes) -> str:
    """The text of a compressed stream; bytes after the stream are not read.
    A stream cut short or broken raises ValueError."""
    data = bytes(data)
    if not data:
        return ""
    chars, end = _walk(data)
    lib = load_library()
    # The stream checked, the library reads a copy with room to spare.
    src = data[:end] + bytes(64)
    out = bytearray(2 * chars)
    status = lib.tuIntlDecompressUnicode(src, _text.pointer(out), chars)
    if status:
        raise status_error(status, "decompressing")
    return _text.from_units(out)


# The compressed file (what ``tintl compress`` writes): a signature, the
# streams, the text's length in UTF-16 units and its CRC-32 (as UTF-16LE).
_STREAM_UNITS = 1 << 20  # units a stream of the file holds at most, as the tool writes


def compress_file(text: str) -> bytes:
    """The compressed file of text, as ``tintl compress`` writes it."""
    if not isinstance(text, str):
        raise TypeError(f"expected str, not {type(text).__name__}")
    units = _text.to_units(text)
    parts = [PACKED_SIGNATURE.to_bytes(4, "little"), bytes([PACKED_VERSION, 0])]
    at, count = 0, len(units) // 2
    while True:
        take = min(count - at, _STREAM_UNITS)
        if take < count - at and 0xD800 <= int.from_bytes(units[2 * (at + take) - 2:2 * (at + take)], "little") <= 0xDBFF:
            take -= 1  # a pair is never cut
        piece = units[2 * at:2 * (at + take)]
        parts.append(compress(_text.from_units(piece)) if take else b"\x00")
        at += take
        if at >= count:
            break
    parts.append(count.to_bytes(8, "little") + zlib.crc32(units).to_bytes(4, "little"))
    return b"".join(parts)


def decompress_file(data: bytes) -> str:
    """The text of a compressed file; raises ValueError when it has no
    signature, is cut off or damaged (its streams, length or CRC-32)."""
    data = bytes(data)
    if len(data) < 4 or int.from_bytes(data[:4], "little") != PACKED_SIGNATURE:
        raise ValueError("not a compressed file of tintl (no signature)")
    if len(data) < PACKED_HEADER_SIZE + PACKED_TRAILER_SIZE:
        raise ValueError(f"compressed file cut off at byte {len(data)}")
    if data[4] != PACKED_VERSION or data[5] != 0:
        raise ValueError(f"compressed file of version {data[4]}, flags {data[5]:#04x}; "
                         f"version {PACKED_VERSION} is read")
    end = len(data) - PACKED_TRAILER_SIZE
    pos, units = PACKED_HEADER_SIZE, []
    while pos < end:
        try:
            length = compressed_length(data[pos:end])
        except ValueError as e:
            raise ValueError(f"compressed file damaged at byte {pos}: {e}") from None
        units.append(_text.to_units(decompress(data[pos:pos + length])))
        pos += length
    text = b"".join(units)
    count = int.from_bytes(data[end:end + 8], "little")
    crc = int.from_bytes(data[end + 8:], "little")
    if count != len(text) // 2:
        raise ValueError(f"compressed file damaged: its trailer says {count} characters, "
                         f"the streams hold {len(text) // 2}")
    if crc != zlib.crc32(text):
        raise ValueError(f"compressed file damaged: CRC-32 {zlib.crc32(text):#010x}, "
                         f"the trailer says {crc:#010x}")
    return _text.from_units(text)
