import codecs
import re
import subprocess

import pytest

import tintl

pytestmark = pytest.mark.usefixtures("engine")

# Python's codec for each page the table file may hold.
PY_NAMES = {28591: "latin_1", 20866: "koi8_r", 21866: "koi8_u", 10000: "mac_roman", 10006: "mac_greek",
            10007: "mac_cyrillic", 10029: "mac_latin2", 10079: "mac_iceland", 10081: "mac_turkish",
            20127: "ascii"}
def py_codec(cp):
    name = PY_NAMES.get(cp) or ("iso8859_%d" % (cp - 28590) if 28591 < cp <= 28606 else "cp%03d" % cp)
    try:
        return codecs.lookup(name).name
    except LookupError:
        return None


def single_byte_pages(h):
    return [cp for cp in h.codepages() if cp not in (932, 17316) and py_codec(cp)]


def test_single_byte_pages_agree_with_python_codecs(h):
    pages = single_byte_pages(h)
    assert len(pages) >= 30
    for cp in pages:
        name = py_codec(cp)
        defined = [b for b in range(256) if _decodes(bytes([b]), name)]
        data = bytes(defined)
        text = data.decode(name)
        assert h.decode(data, cp) == text, cp
        # Every character Python maps both ways comes back through the library.
        both = "".join(c for c in text if c.encode(name) == data[text.index(c):text.index(c) + 1])
        assert h.encode(both, cp) == both.encode(name), cp
        assert h.decode(h.encode(both, cp), cp) == both
        # long texts go through the library, short ones from what the
        # handle learnt of the page: the same answers
        assert h.decode(data * 40, cp) == text * 40 and h.encode(both * 40, cp) == both.encode(name) * 40


@pytest.mark.parametrize("cp, other", [(20127, "é"), (28591, "é"), (1252, "€"), (850, "ü")])
def test_one_character_beyond_ascii_at_every_place_of_short_texts(h, cp, other):
    # The short texts' word-at-a-time paths: every length up to past two
    # words, the one character at each place.
    name = py_codec(cp)
    for n in range(1, 20):
        for at in range(n):
            text = "abcdefghijklmnopqrst"[:at] + other + "abcdefghijklmnopqrst"[at + 1:n]
            if cp == 20127:
                with pytest.raises(UnicodeEncodeError) as e:
                    h.encode(text, cp)
                assert e.value.start == at
                with pytest.raises(UnicodeDecodeError) as e:
                    h.decode(text.encode("latin-1"), cp)
                assert e.value.start == at
                continue
            data = text.encode(name)
            assert h.encode(text, cp) == data and h.decode(data, cp) == text, (n, at)
            assert h.decode(data[:at], cp) == text[:at] and h.encode(text[:at], cp) == data[:at]


def _decodes(data, name):
    try:
        data.decode(name)
        return True
    except UnicodeDecodeError:
        return False


def test_shift_jis_agrees_with_python_on_jis_x_0208(h):
    # The single bytes and the JIS X 0208 rows; the vendor rows (0x87, 0xED
    # to 0xFC) come from another vendor's table than Python's.
    leads = [b for b in range(0x81, 0xEB) if b <= 0x9F and b != 0x87 or b >= 0xE0]
    codes = [bytes([b]) for b in list(range(0x80)) + list(range(0xA1, 0xE0))]
    codes += [bytes([b, t]) for b in leads for t in range(0x40, 0xFD)]
    data = b"".join(c for c in codes if _decodes(c, "cp932"))
    text = data.decode("cp932")
    assert len(text) > 7000
    assert h.decode(data, "Shift_JIS") == text
    assert h.encode(text, "sjis") == data


def test_shift_jis_lengths(h):
    text = "日本語のテキスト、ｶﾀｶﾅ and ASCII 123 ー"
    data = text.encode("cp932")
    # Two-byte characters decoded on their own and in every prefix: the
    # output length follows the characters, a lead byte cut off is U+FFFD
    # (and raises when strict).
    for cut in range(len(data) + 1):
        head = data[:cut]
        expected = head.decode("cp932", "replace")
        assert h.decode(head, 932, "replace") == expected, cut
        if "\ufffd" in expected:
            with pytest.raises(UnicodeDecodeError):
                h.decode(head, 932)


@pytest.mark.parametrize("text", ["", "a", "\0", "x\0", "日\0\0", "\0日", "ｱ\0", "\0" * 100 + "日", "a" + "\0" * 100])
def test_shift_jis_output_ending_in_zero_bytes(h, text):
    # The library reports no length: text that ends in U+0000 must not lose it.
    data = text.encode("cp932")
    assert h.encode(text, 932) == data
    assert h.decode(data, 932) == text
    assert h.translate(data, 932, 932) == data


def test_translate_between_pages(h):
    word = "Grüße, Ærø"
    assert h.translate(word.encode("cp1252"), "cp1252", "IBM850") == word.encode("cp850")
    assert h.translate(word.encode("cp850"), 850, "latin-1") == word.encode("latin-1")
    assert h.translate("ｶﾅ".encode("cp932"), 932, 1200) == "ｶﾅ".encode("utf-16-le")
    assert h.translate(b"", 1252, 932) == b""


def test_errors_strict_names_the_first_missing_character(h):
    text = "ab😀€c"  # a pair, then a character cp850 lacks
    with pytest.raises(UnicodeEncodeError) as e:
        h.encode(text, "cp850")
    assert (e.value.start, e.value.end) == (2, 4)
    assert e.value.object == text and "850" in e.value.encoding
    assert h.encode(text, 850, "ignore") == b"abc"
    assert h.encode(text, 850, "backslashreplace") == b"ab\\U0001f600\\u20acc"
    replaced = h.encode(text, 850, "replace")
    assert replaced[:2] == b"ab" and replaced[-1:] == b"c" and len(replaced) == 6
    with pytest.raises(UnicodeEncodeError) as e:
        h.encode("ｱ😀", "shift-jis")
    assert (e.value.start, e.value.end) == (1, 2)
    with pytest.raises(LookupError):
        h.encode("x€", 850, "no-such-handler")
    # Long texts of each str kind: the first missing character wherever it is.
    for text, cp, at in [("Grüße " * 300 + "€", 850, 1800), ("Привет" * 300 + "äб", 1251, 1800),
                         ("日本" * 500 + "😀" + "x", 932, 1000), ("a" * 333 + "é", 20127, 333)]:
        with pytest.raises(UnicodeEncodeError) as e:
            h.encode(text, cp)
        assert (e.value.start, e.value.end) == (at, at + 1), cp


def test_fallback_stand_ins_count_as_missing(h):
    # The fallback table may give "e" for "é" in a page without it: that is
    # a replacement all the same, as the tool reports it.
    for cp in single_byte_pages(h):
        name = py_codec(cp)
        for ch in "éß€Ω":
            try:
                exact = ch.encode(name)
            except UnicodeEncodeError:
                exact = None
            if exact is None or len(exact) != 1:
                with pytest.raises(UnicodeEncodeError):
                    h.encode(ch, cp)
            else:
                assert h.encode(ch, cp) == exact


@pytest.mark.parametrize("cp", [850, 1251, 37, 932, 20127])
def test_replace_gives_the_library_bytes_at_every_length(h, cp):
    # Encoding from what the handle learnt of the page: the library's own
    # bytes for each character, stand-ins included, short and long texts of
    # one and two bytes a character.
    for text in ("Grüße € Привет 日本ｱ x", "é€" * 5000, "abc" * 4000 + "日", "a" * 9000 + "é", "Ω"):
        raw = h._translate(text.encode("utf-16-le"), 1200, cp)
        assert h.encode(text, cp, "replace") == raw
        assert h.encode(text[:3], cp, "replace") == h._translate(text[:3].encode("utf-16-le"), 1200, cp)


def test_surrogates_pass_as_units(h):
    text = "a😀b\ud800c"
    assert h.decode(h.encode(text, 1200), "utf-16le") == text
    assert h.decode(text.encode("utf-16-le", "surrogatepass"), 1200) == text
    assert h.decode(b"a\0b", 1200) == "a"  # an odd last byte is not read


def test_code_page_names(h, cli):
    cases = {"CP-1252": 1252, "Windows_1252": 1252, "1252": 1252, "ibm850": 850, "SJIS": 932,
             "shift-jis": 932, "latin1": 28591, "IBM037": 37, "cp 437": 437, 1251: 1251}
    for name, cp in cases.items():
        assert tintl.codepage(name) == cp
    for bad in ("klingon", "cp", "cp70000", -1):
        with pytest.raises(LookupError):
            tintl.codepage(bad)
    with pytest.raises(tintl.NoTableError):
        h.decode(b"x", 4711)
    # Every name the package knows names the same page in the tool.
    listing = subprocess.run([cli, "-l"], capture_output=True, text=True, check=True).stdout
    tool = {}
    for line in listing.splitlines()[1:]:
        m = re.match(r"(\d+)\s+(\S+)\s+\S+\s*(.*?)(?: \(.*\))?$", line)
        if m:
            for name in [m.group(2)] + [a for a in m.group(3).split(", ") if a]:
                tool[name] = int(m.group(1))
    for cp, names in tintl._names.NAMES:
        for name in names:
            if cp in tool.values():  # the tool lists the pages the table file holds
                assert tool.get(name) == cp, name
    for name, cp in tool.items():  # and the package takes every name the tool does
        if cp not in (65001, 1201):  # the tool's own encodings
            assert tintl.codepage(name) == cp, name


def test_one_mebibyte_round_trip(h):
    text = (open("/usr/share/dict/ngerman", encoding="utf-8").read() * 2)[:1 << 20] \
        if _has("/usr/share/dict/ngerman") else "Grüße aus Köln\n" * 70000
    data = text.encode("cp1252")
    assert h.encode(text, 1252) == data and h.decode(data, 1252) == text
    sj = ("東京都ｶﾀｶﾅ" + text[:50]) * 2000
    assert h.decode(h.encode(sj, 932, "replace"), 932) == sj.encode("cp932", "replace").decode("cp932")


def _has(path):
    import os
    return os.path.exists(path)
