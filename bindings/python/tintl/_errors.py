"""The error handlers' loop, for both engines: decoding and encoding with an
``errors`` that the engine does not do itself ("ignore",
"backslashreplace", a handler registered with ``codecs``).

Each engine gives four calls: ``_decode_scan(data, cp, start)`` finds the
first code at or after ``start`` that does not decode, as ``(start, end,
reason)``; ``_decode_clean(data, cp)`` decodes bytes that hold none;
``_encode_scan(text, cp, start)`` finds the first run of characters the
page lacks, as ``(start, end)``; ``_encode_clean(text, cp)`` encodes text
as the library does.
"""

from __future__ import annotations

import codecs
from typing import Any

from ._names import label


def decode(h: Any, data: bytes, cp: int, errors: str) -> str:
    name = "tintl-" + label(cp)
    handler = None if errors == "strict" else codecs.lookup_error(errors)
    n = len(data)
    pieces, pos = [], 0
    while True:
        bad = h._decode_scan(data, cp, pos)
        end = bad[0] if bad else n
        if end > pos:
            pieces.append(h._decode_clean(data[pos:end], cp))
        if bad is None:
            return "".join(pieces)
        e = UnicodeDecodeError(name, data, bad[0], bad[1], bad[2])
        if handler is None:
            raise e
        replacement, pos = handler(e)
        pieces.append(replacement)
        if pos < 0:
            pos += n
        if not 0 <= pos <= n:
            raise IndexError(f"position {pos} from the error handler is out of range")
        if pos == n:
            return "".join(pieces)


def encode(h: Any, text: str, cp: int, errors: str) -> bytes:
    name = "tintl-" + label(cp)
    reason = f"not in {label(cp)}"
    handler = None if errors in ("strict", "ignore") else codecs.lookup_error(errors)
    pieces, pos = [], 0
    while True:
        run = h._encode_scan(text, cp, pos)
        end = run[0] if run else len(text)
        if end > pos:
            pieces.append(h._encode_clean(text[pos:end], cp))
        if run is None:
            return b"".join(pieces)
        e = UnicodeEncodeError(name, text, run[0], run[1], reason)
        if errors == "strict":
            raise e
        if handler is None:
            pos = run[1]
            continue
        replacement, pos = handler(e)
        pieces.append(h.encode(replacement, cp, "strict") if isinstance(replacement, str) else bytes(replacement))
        if pos < 0:
            pos += len(text)
        if not 0 <= pos <= len(text):
            raise IndexError(f"position {pos} from the error handler is out of range")
