"""The handle: translation and collation on one open table file."""

from __future__ import annotations

import array
import codecs
import ctypes
import os
import re
import sys
import threading
from typing import TYPE_CHECKING, Any, Callable, Dict, FrozenSet, Iterable, List, Optional, Pattern, Tuple, TypeVar, Union

from . import _engine, _errors, _text
from ._layout import INTL_CMP_FOLD_CASE as FOLD_CASE
from ._layout import INTL_CMP_IGNORE_LEFT_TAIL as IGNORE_LEFT_TAIL
from ._layout import INTL_CMP_IGNORE_RIGHT_TAIL as IGNORE_RIGHT_TAIL
from ._layout import INTL_SORT_LEVELS as SORT_LEVELS  # the multi-level order, the default
from ._layout import INTL_SORT_VARIANT_MASK as VARIANT_MASK
from ._lib import (CP_NONE, CP_UNICODE, ERR_BAD_HANDLE, ERR_BUFFER_TOO_SMALL, Error, load_library,
                   locate_tables, read_pages, status_error)
from ._names import CodePage, _key, codepage as _codepage, label

Text = Union[str, bytes, bytearray, memoryview]
_Self = TypeVar("_Self", bound="_Common")


def _language(language: str) -> bytes:
    # "de", "DE", "de_DE.UTF-8": the first two letters.
    if not isinstance(language, str) or len(language) < 2 or not language[:2].isascii() \
            or not language[:2].isalpha() or (len(language) > 2 and language[2].isalpha()):
        raise ValueError(f"a language is two letters (\"de\", \"en_US\"), not {language!r}")
    return language[:2].lower().encode("ascii")


def _flags(variant: Optional[int], fold_case: bool, ignore_left_tail: bool, ignore_right_tail: bool) -> int:
    """Library flags: variant None (the default) is the multi-level order,
    without its case level with fold_case; a variant is that one variant."""
    if variant is None and not (ignore_left_tail or ignore_right_tail):
        return SORT_LEVELS | (FOLD_CASE if fold_case else 0)
    if variant is None:
        variant = 0  # the tail flags compare by one variant
    if not isinstance(variant, int) or not 0 <= variant <= 3:
        raise ValueError(f"a sort variant is 0 to 3, not {variant!r}")
    return (variant | (FOLD_CASE if fold_case else 0) | (IGNORE_LEFT_TAIL if ignore_left_tail else 0)
            | (IGNORE_RIGHT_TAIL if ignore_right_tail else 0))


def _as_bytes(data: object) -> bytes:
    if isinstance(data, bytes):
        return data
    if isinstance(data, (bytearray, memoryview)):
        return bytes(data)
    raise TypeError(f"expected bytes, not {type(data).__name__}")


# Pages the tool converts itself, not the library: Python's own codecs do
# what they would.
_PYTHON_ONLY = {65001: "utf-8", 1201: "utf-16-be"}
_PYTHON_ONLY_NAMES = {"utf8": 65001, "cp65001": 65001, "65001": 65001, "utf16be": 1201, "ucs2be": 1201,
                      "unicodefffe": 1201, "cp1201": 1201, "1201": 1201}


def page_number(page: CodePage) -> int:
    """The number of a code page the library translates, by number or name;
    UTF-8 and UTF-16BE, which the tool converts itself, are refused with a
    pointer to Python's codec."""
    cp = _PYTHON_ONLY_NAMES.get(_key(page)) if isinstance(page, str) else page
    if cp in _PYTHON_ONLY and not isinstance(cp, bool):
        raise LookupError(f"{page!r} is not a page of the library: use Python's own "
                          f"{_PYTHON_ONLY[cp]!r} codec (str.encode, bytes.decode)")
    return _codepage(page)


UNDEFINED = "character maps to <undefined>"


def _check_length(n: int) -> None:
    if n > 0xFFFFFFFF:
        raise ValueError("texts are limited to 4 GiB a call")


class _Page:
    """What a handle learnt about encoding into one code page."""
    __slots__ = ("ascii_exact", "lossy", "leads", "undefined", "walk")

    def __init__(self) -> None:
        self.ascii_exact: Optional[bool] = None          # every ASCII character comes back
        self.lossy: Optional[Pattern[str]] = None        # regex of runs of characters that do not
        self.leads: Optional[FrozenSet[int]] = None      # bytes that start a two-byte code
        self.undefined: Optional[Pattern[bytes]] = None  # regex of single bytes that do not decode
        self.walk: Optional[Pattern[bytes]] = None       # regex of whole codes, up to a lead byte without a trail


def _byte_class(values: Iterable[int]) -> bytes:
    return b"[" + b"".join(re.escape(bytes([v])) for v in values) + b"]"


def _prepare(tables: Optional[str], language: str, cache: int) -> Tuple[str, bytes]:
    lang = _language(language)
    if not isinstance(cache, int) or not 0 <= cache <= 0xFFFF:
        raise ValueError(f"cache is 0 (no bound) to 65535 tables, not {cache!r}")
    return locate_tables(tables), lang


class _Common:
    """What both engines share: everything over the library's calls."""

    tables: str
    language: str

    if TYPE_CHECKING:  # each engine's own calls
        @property
        def closed(self) -> bool: ...
        def close(self) -> None: ...
        def _translate(self, data: bytes, from_cp: int, to_cp: int) -> bytes: ...
        def _cmp(self, cp: int, a: bytes, b: bytes, flags: int) -> int: ...
        def _key_raw(self, cp: int, data: bytes, flags: int) -> bytes: ...
        def _split_raw(self, cp: int, window: bytes, at: int) -> int: ...
        def _highest_raw(self, cp: int, flags: int) -> int: ...
        def _normalize_raw(self, cp: int, buf: bytearray, count: int) -> None: ...

    def __enter__(self: _Self) -> _Self:
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self.closed else "open"
        return f"<tintl.Handle {state} on {self.tables!r}, language {self.language!r}>"

    def codepages(self) -> List[int]:
        """The code pages the table file translates to and from Unicode."""
        pairs = set(read_pages(self.tables))
        return sorted(cp for cp, to in pairs if to == CP_UNICODE and (CP_UNICODE, cp) in pairs)

    def translate(self, data: bytes, from_codepage: CodePage, to_codepage: CodePage) -> bytes:
        """Translate bytes from one code page into another, through Unicode,
        as the library does: characters the target lacks become "?" or the
        table's stand-in for them."""
        src = _as_bytes(data)
        return bytes(self._translate(src, page_number(from_codepage), page_number(to_codepage)))



    # -- collation and text services, over each engine's calls --------------

    def _text(self, text: Text, codepage: Optional[CodePage]) -> Tuple[int, bytes]:
        if isinstance(text, str):
            if codepage is not None and page_number(codepage) != CP_UNICODE:
                raise TypeError("a str is compared as Unicode: give bytes for another code page")
            return CP_UNICODE, _text.to_units(text)
        if codepage is None:
            raise TypeError("bytes need a code page (codepage=...)")
        return page_number(codepage), _as_bytes(text)

    def compare(self, a: Text, b: Text, *, codepage: Optional[CodePage] = None, variant: Optional[int] = None,
                fold_case: bool = False, ignore_left_tail: bool = False,
                ignore_right_tail: bool = False) -> int:
        """-1, 0 or 1 as a sorts before, with or after b by the handle's
        language.  Two str, or two bytes in ``codepage``.  By default the
        multi-level order (see ``sort_key``); ``variant=N`` one variant, as
        the tail flags do."""
        cpa, da = self._text(a, codepage)
        cpb, db = self._text(b, codepage)
        if cpa != cpb:
            raise TypeError("compare two str, or two bytes in one code page")
        _check_length(max(len(da), len(db)))
        return self._cmp(cpa, da, db, _flags(variant, fold_case, ignore_left_tail, ignore_right_tail))

    def sort_key(self, *, codepage: Optional[CodePage] = None, variant: Optional[int] = None,
                 fold_case: bool = False, ignore_left_tail: bool = False,
                 ignore_right_tail: bool = False) -> Callable[[Text], Union[bytes, "SortKey"]]:
        """A key function for ``sorted(words, key=h.sort_key())``,
        ``list.sort`` and pandas' ``sort_values(key=...)``: each text's sort
        key as ``bytes``, whose order is the language's (so a key may also
        go into a database column and be sorted there).

        By default the multi-level order, as ``tintl sort`` and ``tintl
        compare`` have it: letters (variant 0), then accents (variant 1),
        then case (variant 2), then the characters' codes, each only on a
        tie of those before.  ``fold_case=True`` drops the case level;
        ``variant=N`` gives the key of that one variant.  The tail flags
        make no order a byte key could follow: with them the key is an
        object that compares through the library, as before."""
        flags = _flags(variant, fold_case, ignore_left_tail, ignore_right_tail)
        if ignore_left_tail or ignore_right_tail:
            def compared(text: Text) -> SortKey:
                cp, data = self._text(text, codepage)
                _check_length(len(data))
                return SortKey(self, cp, flags, data)
            return compared

        if codepage is None and hasattr(self, "_key_function"):  # the compiled engine's, for str
            key_function: Callable[[int], Callable[[Text], bytes]] = getattr(self, "_key_function")
            return key_function(flags)

        def key(text: Text) -> bytes:
            cp, data = self._text(text, codepage)
            _check_length(len(data))
            return self._key_raw(cp, data, flags)
        return key

    def sort_keys(self, texts: Iterable[Text], *, codepage: Optional[CodePage] = None,
                  variant: Optional[int] = None, fold_case: bool = False) -> List[bytes]:
        """The sort keys of a list of texts at once (options as for
        ``sort_key``)."""
        if codepage is None and hasattr(self, "_keys_of"):
            keys_of: Callable[[int, Iterable[Text]], List[bytes]] = getattr(self, "_keys_of")
            return keys_of(_flags(variant, fold_case, False, False), texts)
        key = self.sort_key(codepage=codepage, variant=variant, fold_case=fold_case)
        return [key(t) for t in texts]  # type: ignore[misc]

    def split(self, text: Text, at: int, *, codepage: Optional[CodePage] = None) -> int:
        """A split point at or just before ``at`` that does not cut a
        contraction of the language (variant 0): a character index for a
        str, a byte offset for bytes in ``codepage``.  ``at`` past the end is
        the end."""
        if not isinstance(at, int) or at < 0:
            raise ValueError(f"a split point is a non-negative index, not {at!r}")
        is_str = isinstance(text, str)
        cp, data = self._text(text, codepage)
        unit = 2 if cp == CP_UNICODE else 1
        if isinstance(text, str):
            offset = len(_text.to_units(text[:at]))
        else:
            offset = min(at, len(data)) & ~(unit - 1)
        # The length and split point are 16-bit: the library is given a
        # window around the split point, which it looks at one character to
        # either side of.
        start = max(0, offset - 64)
        window = data[start:start + (0xFFFF & ~(unit - 1))]
        result = start + self._split_raw(cp, window, offset - start)
        if not is_str:
            return result
        k = result // 2
        if 0 < k < len(data) // 2 and 0xD8 <= data[2 * k - 1] <= 0xDB and 0xDC <= data[2 * k + 1] <= 0xDF:
            k -= 1  # not between the halves of a pair
        return len(_text.from_units(data[:2 * k]))

    def highest(self, codepage: CodePage, variant: int = 0) -> int:
        """The byte from 0x80 to 0xFF of a single-byte code page that sorts
        highest in the variant; 255 when none does (and for 1200, 932)."""
        return self._highest_raw(page_number(codepage), _flags(variant, False, False, False))

    def normalize(self, text: Text, *, codepage: Optional[CodePage] = None) -> Text:
        """text through the normalisation table, character by character: a
        str gives a str; bytes in ``codepage`` give bytes (each byte becomes
        the low byte of its replacement's Unicode value)."""
        is_str = isinstance(text, str)
        cp, data = self._text(text, codepage)
        buf = bytearray(data)
        count = len(buf) // 2 if cp == CP_UNICODE else len(buf)
        _check_length(count)
        self._normalize_raw(cp, buf, count)
        return _text.from_units(buf) if is_str else bytes(buf)


class CtypesHandle(_Common):
    """An open table file: translation between code pages, comparison by a
    language's sorting rules, split points, highest characters and
    normalisation.

    Made by ``tintl.open()``.  A handle is a context manager; ``close()``
    releases it, and any later call raises ``tintl.Error``.  Calls on one
    handle from several threads take turns on its lock; give each thread a
    handle of its own for speed (handles share nothing).

    This is the engine over ``ctypes``, the package's fallback where the
    compiled module was not built.
    """

    def __init__(self, tables: Optional[str] = None, language: str = "en", cache: int = 0,
                 library: Optional[str] = None):
        self._lib = load_library(library)
        self.tables, lang = _prepare(tables, language, cache)
        self.language: str = lang.decode()
        self._lock = threading.RLock()
        self._pages: Dict[int, _Page] = {}
        self._res16 = ctypes.c_int16()
        self._res16_ref = ctypes.byref(self._res16)
        self._len32 = ctypes.c_uint32()
        self._len32_ref = ctypes.byref(self._len32)
        h = ctypes.c_void_p()
        status = self._lib.tuIntlInit(os.fsencode(self.tables), cache, lang, ctypes.byref(h))
        if status:
            raise status_error(status, os.path.join(self.tables, "TUINTL.TB"))
        self._h = h.value

    # -- lifecycle ---------------------------------------------------------

    def close(self) -> None:
        """Release every table and the file.  Closing twice is harmless."""
        with self._lock:
            h, self._h = self._h, None
            if h:
                status = self._lib.tuIntlTerminate(h)
                if status:
                    raise status_error(status, "closing the table file")

    def __del__(self) -> None:
        try:
            if getattr(self, "_h", None):
                self._lib.tuIntlTerminate(self._h)
                self._h = None
        except Exception:
            pass

    @property
    def closed(self) -> bool:
        return not self._h

    def _open(self) -> int:
        if not self._h:
            raise Error("the handle is closed", ERR_BAD_HANDLE)
        return self._h

    def unload(self) -> None:
        """Release every table read so far; they are read again on demand."""
        with self._lock:
            self._lib.tuIntlUnloadTables(self._open())

    # -- translation -------------------------------------------------------

    def _call(self, from_cp: int, src: _text.Buffer, n: int, to_cp: int, dst: _text.Buffer) -> None:
        status = self._lib.tuIntlTranslateStr(self._open(), from_cp, src, n, to_cp, _text.pointer(dst), 0, 0)
        if status:
            raise status_error(status, f"{label(from_cp)} to {label(to_cp)}")

    def _alone(self, from_cp: int, ch: bytes, to_cp: int) -> bytes:
        # The output of one character: what two differently filled buffers
        # agree on.
        a, b = bytearray(b"\xaa" * 8), bytearray(b"\x55" * 8)
        self._call(from_cp, ch, len(ch), to_cp, a)
        self._call(from_cp, ch, len(ch), to_cp, b)
        w = 0
        while w < 8 and a[w] == b[w]:
            w += 1
        return bytes(a[:w])

    def _translate(self, src: bytes, from_cp: int, to_cp: int) -> bytes:
        with self._lock:
            return bytes(self._run(from_cp, src, to_cp))

    def _run(self, from_cp: int, src: bytes, to_cp: int) -> bytes:
        """The library's output for src (the caller holds the lock)."""
        n = len(src) & ~1 if from_cp == CP_UNICODE else len(src)
        _check_length(n)
        if n == 0:
            self._open()
            return b""
        size = _text.output_size(from_cp, n, to_cp)
        if size is not None:
            out = _text.new_output(size)
            self._call(from_cp, src, n, to_cp, out)
            return out
        # Shift-JIS on one side: the output is 1 or 2 bytes (or one unit) a
        # character, and the library says not how long.  Into a zeroed
        # buffer, it ends at the last non-zero byte when the last character's
        # output ends in one; otherwise (or when the output holds long runs
        # of zero bytes) a second translation into a buffer of 0xFF bytes
        # tells where the two stop agreeing.
        cap = 2 * n
        out = bytearray(cap)
        self._call(from_cp, src, n, to_cp, out)
        unit = 2 if to_cp == CP_UNICODE else 1
        least = n if _text.kind(from_cp) == "b" else (n + 1) // 2  # characters at least
        length = _text.zero_tail(out, least * unit)
        tail = self._alone(from_cp, _text.last_char(src[:n], from_cp), to_cp)
        if length is None or len(tail) < unit or not any(tail[-unit:]):
            other = bytearray(b"\xff") * cap
            self._call(from_cp, src, n, to_cp, other)
            lo, hi = least * unit, cap  # the first position where they differ
            while lo < hi:
                mid = (lo + hi) // 2
                if out[mid] != other[mid]:
                    hi = mid
                else:
                    lo = mid + 1
            length = lo
        length += -length % unit
        return bytes(out[:length])

    def _info(self, cp: int) -> _Page:
        """The page's lead bytes and undefined single bytes, as the library
        decodes them (the caller holds the lock)."""
        page = self._page(cp)
        if page.leads is None:
            leads = [b for b in range(256) if len(self._run(cp, bytes([b, 0x40]), CP_UNICODE)) == 2]
            back = self._run(CP_UNICODE, "\ufffd".encode("utf-16-le"), cp)
            undefined = [b for b in range(256) if b not in leads and bytes([b]) != back
                         and self._run(cp, bytes([b]), CP_UNICODE) == b"\xfd\xff"]
            page.undefined = re.compile(_byte_class(undefined)) if undefined and not leads else None
            if leads:
                trail = rb"[\x40-\x7e\x80-\xfc]"
                page.walk = re.compile(b"(?:%s%s|[^%s])*" % (_byte_class(leads), trail, _byte_class(leads)[1:-1]))
            page.leads = frozenset(leads)
        return page

    def _decode_scan(self, data: bytes, cp: int, start: int) -> Optional[Tuple[int, int, str]]:
        with self._lock:
            page = self._info(cp)
        if not page.leads:
            m = page.undefined.search(data, start) if page.undefined else None
            return None if m is None else (m.start(), m.start() + 1, UNDEFINED)
        walked = page.walk.match(data, start) if page.walk else None
        assert walked is not None  # a page with lead bytes has a walk, which matches the empty text
        end = walked.end()
        k = self._decode_clean(data[start:end], cp).find("\ufffd")
        if k >= 0:
            at = start
            for _ in range(k):
                at += 2 if data[at] in page.leads else 1
            return at, at + (2 if data[at] in page.leads else 1), UNDEFINED
        if end < len(data):
            if end + 1 == len(data):
                return end, end + 1, "incomplete multibyte sequence"
            return end, end + 1, "illegal multibyte sequence"
        return None

    def _decode_clean(self, data: bytes, cp: int) -> str:
        with self._lock:
            return _text.from_units(self._run(cp, data, CP_UNICODE))

    def decode(self, data: bytes, codepage: CodePage, errors: str = "strict") -> str:
        """The text of bytes in a code page.

        A byte the page leaves undefined, and in Shift-JIS a lead byte
        without a trail byte, raise ``UnicodeDecodeError`` with
        ``errors="strict"``; ``"replace"`` gives U+FFFD for each,
        ``"ignore"`` leaves it out, and any handler registered with
        ``codecs`` works.  Code page 1200 is UTF-16LE units (surrogates
        kept as they are); an odd last byte is ignored.
        """
        src = _as_bytes(data)
        cp = page_number(codepage)
        if cp in (CP_UNICODE, CP_NONE):
            with self._lock:
                self._open()
            return _text.from_units(src[:len(src) & ~1])
        if errors == "replace":
            with self._lock:
                two_byte = bool(self._info(cp).leads)
            if not two_byte:
                return self._decode_clean(src, cp)
        if self._decode_scan(src, cp, 0) is None:
            return self._decode_clean(src, cp)
        return _errors.decode(self, src, cp, errors)

    def encode(self, text: str, codepage: CodePage, errors: str = "strict") -> bytes:
        """The bytes of text in a code page.

        A character the page lacks (one whose bytes do not decode back to
        it) raises ``UnicodeEncodeError`` with ``errors="strict"``, becomes
        the library's "?" or stand-in with ``"replace"``, is left out with
        ``"ignore"``; any other error handler registered with ``codecs``
        works too.  A character outside the BMP is a surrogate pair, each
        half translated by itself.
        """
        if not isinstance(text, str):
            raise TypeError(f"expected str, not {type(text).__name__}")
        cp = page_number(codepage)
        units = _text.to_units(text)
        with self._lock:
            if cp in (CP_UNICODE, CP_NONE):
                self._open()
                return units
            out = self._run(CP_UNICODE, units, cp)
            if errors == "replace":
                return bytes(out)
            page = self._page(cp)
            if page.ascii_exact is None:
                probe = bytes(range(128)).decode("ascii")
                page.ascii_exact = self._roundtrips(probe, cp)
            if page.ascii_exact and text.isascii():
                return bytes(out)
            if self._run(cp, out, CP_UNICODE) == units:
                return bytes(out)
        return _errors.encode(self, text, cp, errors)

    def decode_all(self, items: Iterable[bytes], codepage: CodePage, errors: str = "strict") -> List[str]:
        """``decode`` of each item, in one call."""
        return [self.decode(item, codepage, errors) for item in items]

    def encode_all(self, items: Iterable[str], codepage: CodePage, errors: str = "strict") -> List[bytes]:
        """``encode`` of each item, in one call."""
        return [self.encode(item, codepage, errors) for item in items]

    def _encode_scan(self, text: str, cp: int, start: int) -> Optional[Tuple[int, int]]:
        with self._lock:
            m = self._lossy(cp).search(text, start)
        return None if m is None else (m.start(), m.end())

    def _encode_clean(self, text: str, cp: int) -> bytes:
        with self._lock:
            return bytes(self._run(CP_UNICODE, _text.to_units(text), cp))

    def _page(self, cp: int) -> _Page:
        page = self._pages.get(cp)
        if page is None:
            page = self._pages[cp] = _Page()
        return page

    def _roundtrips(self, text: str, cp: int) -> bool:
        units = _text.to_units(text)
        return self._run(cp, self._run(CP_UNICODE, units, cp), CP_UNICODE) == units

    def _lossy(self, cp: int) -> Pattern[str]:
        """A regex matching runs of characters that cp lacks, from a verdict
        on each of the 65536 UTF-16 units, as the tool judges them."""
        page = self._page(cp)
        if page.lossy is not None:
            return page.lossy
        every = array.array("H", range(0x10000))
        if sys.byteorder != "little":
            every.byteswap()
        units = every.tobytes()
        back = self._run(cp, self._run(CP_UNICODE, units, cp), CP_UNICODE)
        if len(back) == len(units):
            got = array.array("H")
            got.frombytes(back)
            if sys.byteorder != "little":
                got.byteswap()
            exact = bytes(g == u for u, g in enumerate(got))
        else:  # outputs that run into each other: each unit by itself
            exact = bytes(self._alone(cp, self._alone(CP_UNICODE, units[2 * u:2 * u + 2], cp), CP_UNICODE)
                          == units[2 * u:2 * u + 2] for u in range(0x10000))

        def ranges(lo: int, hi: int) -> List[Tuple[int, int]]:  # runs of units that come back, from lo to hi
            return [(lo + m.start(), lo + m.end() - 1) for m in re.finditer(b"\x01+", exact[lo:hi + 1])]

        spans = ranges(0, 0xFFFF)
        highs, lows = ranges(0xD800, 0xDBFF), ranges(0xDC00, 0xDFFF)
        for h0, h1 in highs:  # a pair comes back when both halves do
            for h in range(h0, h1 + 1):
                for l0, l1 in lows:
                    base = 0x10000 + ((h - 0xD800) << 10)
                    spans.append((base + l0 - 0xDC00, base + l1 - 0xDC00))
        if spans:
            cls = "".join("\\U%08x-\\U%08x" % span for span in spans)
            page.lossy = re.compile("[^%s]+" % cls)
        else:
            page.lossy = re.compile("(?s).+")
        return page.lossy

    # -- the library's other calls ------------------------------------------

    def _cmp(self, cp: int, a: bytes, b: bytes, flags: int) -> int:
        with self._lock:
            if flags & SORT_LEVELS:
                status = self._lib.tuIntlStrCmpLevels(self._open(), cp, a, len(a), b, len(b),
                                                      flags & ~SORT_LEVELS, self._res16_ref)
            else:
                status = self._lib.tuIntlStrCmp(self._open(), cp, a, len(a), b, len(b), flags, self._res16_ref)
            if status:
                raise status_error(status, f"comparing in {label(cp)}, language {self.language}")
            return self._res16.value

    def _key_raw(self, cp: int, data: bytes, flags: int) -> bytes:
        room = 2 * len(data) + 16  # most keys fit; a longer one is asked for again
        with self._lock:
            h = self._open()
            while True:
                buf = ctypes.create_string_buffer(room)
                status = self._lib.tuIntlSortKey(h, cp, data, len(data), flags, buf, room, self._len32_ref)
                if status == 0:
                    return buf.raw[:self._len32.value]
                if status != ERR_BUFFER_TOO_SMALL or self._len32.value <= room:
                    raise status_error(status, f"sort key in {label(cp)}, language {self.language}")
                room = self._len32.value

    def _split_raw(self, cp: int, window: bytes, at: int) -> int:
        length = ctypes.c_uint16(len(window))
        with self._lock:
            status = self._lib.tuIntlSplitStr(self._open(), cp, window, at, ctypes.byref(length))
            if status:
                raise status_error(status, f"split point in {label(cp)}, language {self.language}")
        return length.value

    def _highest_raw(self, cp: int, flags: int) -> int:
        out = ctypes.c_uint8()
        with self._lock:
            status = self._lib.tuIntlHighestChar(self._open(), cp, flags, ctypes.byref(out))
            if status:
                raise status_error(status, f"highest character of {label(cp)}, language {self.language}")
        return out.value

    def _normalize_raw(self, cp: int, buf: bytearray, count: int) -> None:
        with self._lock:
            h = self._open()
            if count:
                status = self._lib.tuIntlNormalizeStr(h, cp, _text.pointer(buf), count)
                if status:
                    raise status_error(status, f"normalising {label(cp)}")


NativeHandle: Optional[type] = None
if _engine.native is not None:
    class NativeHandle(_Common, _engine.native.Handle):  # type: ignore
        __doc__ = CtypesHandle.__doc__.replace(  # type: ignore[union-attr]
            "This is the engine over ``ctypes``, the package's fallback where the\n    compiled module was not built.",
            "This is the compiled engine: calls over 8 KiB let other threads run\n    meanwhile.")

        def __init__(self, tables: Optional[str] = None, language: str = "en", cache: int = 0,
                     library: Optional[str] = None):
            lib = load_library(library)
            _engine.bind(lib, status_error, page_number, label, _errors.decode, _errors.encode)
            self.tables, lang = _prepare(tables, language, cache)
            self.language = lang.decode()
            self._open(os.fsencode(self.tables), cache, lang, os.path.join(self.tables, "TUINTL.TB"))

if TYPE_CHECKING:
    Handle = CtypesHandle
else:
    Handle = NativeHandle or CtypesHandle


class SortKey:
    """A text's key for sorting by a handle's language; keys of one
    ``sort_key()`` compare with each other."""
    __slots__ = ("_h", "_cp", "_flags", "_data")

    def __init__(self, handle: _Common, cp: int, flags: int, data: bytes):
        self._h, self._cp, self._flags, self._data = handle, cp, flags, data

    def _against(self, other: "SortKey") -> int:
        if not isinstance(other, SortKey) or other._cp != self._cp:
            raise TypeError("sort keys of one sort_key() compare with each other only")
        return self._h._cmp(self._cp, self._data, other._data, self._flags)

    def __lt__(self, other: "SortKey") -> bool: return self._against(other) < 0
    def __le__(self, other: "SortKey") -> bool: return self._against(other) <= 0
    def __gt__(self, other: "SortKey") -> bool: return self._against(other) > 0
    def __ge__(self, other: "SortKey") -> bool: return self._against(other) >= 0
    def __eq__(self, other: object) -> bool: return isinstance(other, SortKey) and self._against(other) == 0
    __hash__ = None  # type: ignore[assignment]


def open(tables: Optional[str] = None, language: str = "en", cache: int = 0,
         engine: Optional[str] = None) -> Handle:
    """Open the table file and return a ``Handle``.

    tables:   the directory holding ``TUINTL.TB`` (or the file itself); by
              default ``TINTL_TABLES``, then the installed ``share/tintl``.
    language: two letters ("de", "DE", "de_DE.UTF-8" all give German).
    cache:    most conversion tables resident at once; 0 = no bound.
    engine:   "native" or "ctypes"; by default the compiled module where
              it was built (``tintl.__engine__`` says which).
    """
    if engine is None:
        return Handle(tables, language, cache)
    if engine == "ctypes":
        return CtypesHandle(tables, language, cache)
    if engine == "native":
        if NativeHandle is None:
            raise Error(f"no compiled engine: {_engine.ENGINE}")
        native: Handle = NativeHandle(tables, language, cache)
        return native
    raise ValueError(f"an engine is 'native' or 'ctypes', not {engine!r}")
