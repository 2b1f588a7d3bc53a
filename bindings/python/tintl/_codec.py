"""codecs registration: "tintl-<code page>" for str.encode, bytes.decode and
open(..., encoding=...)."""

from __future__ import annotations

import codecs
import threading
from typing import TYPE_CHECKING, Any, Dict, Optional, Tuple

if TYPE_CHECKING:
    from _typeshed import ReadableBuffer

from . import _handle as _handle_module, _text
from ._handle import Handle, page_number
from ._names import _key, label

_lock = threading.Lock()
_handle: Optional[Handle] = None
_settings: Dict[str, Any] = {}
_registered = False
_opened = False  # the handle is the codecs' own, opened on first use


def _shared() -> Handle:
    global _handle, _opened
    with _lock:
        if _handle is None:
            _handle, _opened = _handle_module.Handle(**_settings), True
        return _handle


def _codec(cp: int) -> codecs.CodecInfo:
    k = _text.kind(cp)

    # The names of the arguments are those of codecs.CodecInfo's.
    def encode(input: str, errors: str = "strict") -> Tuple[bytes, int]:
        return _shared().encode(input, cp, errors), len(input)

    def decode(input: bytes, errors: str = "strict") -> Tuple[str, int]:
        return _shared().decode(input, cp, errors), len(input)

    class IncrementalEncoder(codecs.IncrementalEncoder):
        def encode(self, text: str, final: bool = False) -> bytes:
            return _shared().encode(text, cp, self.errors)

    class IncrementalDecoder(codecs.BufferedIncrementalDecoder):
        # A chunk that ends inside a character keeps its start for the next:
        # a Shift-JIS lead byte, half a UTF-16 unit, a high surrogate.
        def _buffer_decode(self, data: ReadableBuffer, errors: str, final: bool) -> Tuple[str, int]:
            data = bytes(data)
            n = len(data)
            if not final:
                if k == "s" and _text.sjis_dangling(data):
                    n -= 1
                elif k == "u":
                    n &= ~1
                    if n >= 2 and 0xD8 <= data[n - 1] <= 0xDB:
                        n -= 2
            return _shared().decode(data[:n], cp, errors), n

    class StreamWriter(codecs.StreamWriter):
        def encode(self, text: str, errors: str = "strict") -> Tuple[bytes, int]:
            return _shared().encode(text, cp, errors), len(text)

    class StreamReader(codecs.StreamReader):
        def decode(self, data: ReadableBuffer, errors: str = "strict") -> Tuple[str, int]:
            return IncrementalDecoder(errors)._buffer_decode(data, errors, False)

    return codecs.CodecInfo(encode, decode, name="tintl-" + label(cp),
                            incrementalencoder=IncrementalEncoder, incrementaldecoder=IncrementalDecoder,
                            streamreader=StreamReader, streamwriter=StreamWriter)


def _search(name: str) -> Optional[codecs.CodecInfo]:
    key = _key(name)
    if not key.startswith("tintl") or len(key) == 5:
        return None
    page = name.lower().split("tintl", 1)[1].lstrip("-_ ")
    if _key(page) == "utf16":
        raise LookupError(f"{name!r}: tintl's UTF-16 is little-endian units with no byte-order mark "
                          "('tintl-utf-16le'); Python's own 'utf-16' codec reads and writes the mark")
    try:
        cp = page_number(page)
    except LookupError as e:
        if "Python's own" in str(e):
            raise LookupError(f"{name!r}: {e}") from None
        return None
    return _codec(cp)


def register(handle: Optional[Handle] = None, *, tables: Optional[str] = None, language: str = "en",
             cache: int = 0) -> None:
    """Make "tintl-<code page>" a codec: ``"text".encode("tintl-cp850")``,
    ``b"...".decode("tintl-932")``, ``open(path, encoding="tintl-ibm037")``.

    The codecs share one handle: the one given, or one opened on first use
    with ``tables``, ``language`` and ``cache``.  Decoding and encoding
    honour ``errors`` as ``Handle.decode`` and ``Handle.encode`` do: strict
    raises at a byte the page leaves undefined, a Shift-JIS lead byte
    without its trail and a character the page lacks.  "tintl-utf-8" and
    "tintl-utf-16be" are refused: Python's own codecs do them.
    """
    global _handle, _registered, _opened
    with _lock:
        _settings.clear()
        _settings.update(tables=tables, language=language, cache=cache)
        if _opened and _handle is not None:
            _handle.close()
        _handle, _opened = handle, False
        if not _registered:
            codecs.register(_search)
            _registered = True


def unregister() -> None:
    """Remove the "tintl-" codecs (and close the handle they opened)."""
    global _handle, _registered, _opened
    with _lock:
        if _registered:
            codecs.unregister(_search)
            _registered = False
        if _opened and _handle is not None:
            _handle.close()
        _handle, _opened = None, False
