import codecs
import io

import pytest

import tintl

pytestmark = pytest.mark.usefixtures("engine")


@pytest.fixture(scope="module", autouse=True)
def registered(h):
    tintl.register(h)
    yield
    tintl.unregister()


def test_str_and_bytes_methods():
    assert "Grüße".encode("tintl-cp850") == "Grüße".encode("cp850")
    assert "日本".encode("tintl-932").decode("TINTL_Shift_JIS") == "日本"
    assert b"\xc1\xc2".decode("tintl-windows-1252") == "ÁÂ"
    assert "€".encode("tintl-cp850", "replace") in (b"?", b"E")
    with pytest.raises(UnicodeEncodeError):
        "€".encode("tintl-cp850")
    with pytest.raises(LookupError):
        "x".encode("tintl-klingon")
    assert codecs.lookup("tintl-1252").name == "tintl-windows-1252"


def test_open_writes_and_reads_files(tmp_path):
    text = "Tokyo 東京\nｶﾀｶﾅ\n" * 1000 + "end\n"
    path = tmp_path / "sjis.txt"
    with open(path, "w", encoding="tintl-sjis", newline="") as f:
        f.write(text)
    assert path.read_bytes() == text.encode("cp932")
    with open(path, encoding="tintl-932", newline="") as f:
        assert f.read() == text
    with open(path, encoding="tintl-932", newline="") as f:  # line by line, with a tell() in between
        lines = []
        for line in iter(f.readline, ""):
            lines.append(line)
            f.tell()
        assert "".join(lines) == text


@pytest.mark.parametrize("name, text", [
    ("tintl-932", "aｱ日本語x"),
    ("tintl-1200", "a😀b日"),
    ("tintl-cp1251", "Привет"),
])
def test_incremental_decoder_across_every_chunk_edge(name, text):
    data = text.encode("utf-16-le" if "1200" in name else codecs.lookup(name).name.replace("tintl-", "")
                       .replace("shift_jis", "cp932"))
    for size in (1, 2, 3):
        dec = codecs.getincrementaldecoder(name)()
        out = "".join(dec.decode(data[i:i + size]) for i in range(0, len(data), size))
        assert out + dec.decode(b"", final=True) == text, size
    dec = codecs.getincrementaldecoder("tintl-932")("replace")
    assert dec.decode(b"a\x93") == "a" and dec.decode(b"", final=True) == "\ufffd"
    enc = codecs.getincrementalencoder(name)()
    assert b"".join(enc.encode(c) for c in text) + enc.encode("", final=True) == data


def test_codecs_open_their_own_handle(tables):
    tintl.register(tables=tables, language="en")
    assert "é".encode("tintl-1252") == b"\xe9"
    own = tintl._codec._handle
    tintl.unregister()
    assert own.closed
    with pytest.raises(LookupError):
        "é".encode("tintl-1252")
    tintl.register(tintl.open(tables))


def test_stream_reader_and_writer():
    raw = io.BytesIO()
    codecs.getwriter("tintl-cp850")(raw).write("Grüße")
    assert raw.getvalue() == "Grüße".encode("cp850")
    raw = io.BytesIO("日本語".encode("cp932"))
    assert codecs.getreader("tintl-932")(raw).read() == "日本語"


# A byte the page leaves undefined, a Shift-JIS lead byte without its trail,
# and one cut off at the end: (data, codec, start, end, reason, replaced).
DECODE_ERRORS = [
    (b"ab\xe9", "tintl-ascii", 2, 3, "undefined", "ab\ufffd"),
    (b"x\xfcy", "tintl-iso-8859-8", 1, 2, "undefined", "x\ufffdy"),
    (b"a\x81\nb", "tintl-932", 1, 2, "illegal multibyte sequence", "a\ufffd\nb"),
    (b"a\x81\x7fb", "tintl-932", 1, 2, "illegal multibyte sequence", "a\ufffd\x7fb"),
    (b"a\x81", "tintl-932", 1, 2, "incomplete multibyte sequence", "a\ufffd"),
    (b"a\x85\x40b", "tintl-932", 1, 3, "undefined", "a\ufffdb"),  # a two-byte code with no character
]


@pytest.mark.parametrize("data, name, start, end, reason, replaced", DECODE_ERRORS)
def test_decode_errors_as_python_reports_them(data, name, start, end, reason, replaced):
    with pytest.raises(UnicodeDecodeError) as e:
        data.decode(name)
    assert (e.value.start, e.value.end, e.value.object) == (start, end, data)
    assert reason in e.value.reason and e.value.encoding.startswith("tintl-")
    assert data.decode(name, "replace") == replaced
    assert data.decode(name, "ignore") == replaced.replace("\ufffd", "")
    assert data.decode(name, "backslashreplace") == replaced.replace(
        "\ufffd", "".join("\\x%02x" % b for b in data[start:end]))
    # Past the short texts decoded from what the handle learnt of the page.
    long = b"." * 300 + data
    assert long.decode(name, "replace") == "." * 300 + replaced
    with pytest.raises(UnicodeDecodeError) as e:
        long.decode(name)
    assert (e.value.start, e.value.end) == (start + 300, end + 300)


def test_shift_jis_bytes_of_no_lead_are_characters():
    # 0x80, 0xA0 and 0xFD to 0xFF are single characters in the library's
    # 932, as in Python's cp932.
    data = b"\x80\xa0\xfd\xfe\xff"
    assert data.decode("tintl-932") == data.decode("cp932")


def test_registered_handlers_both_ways():
    codecs.register_error("tintl-test-spans", lambda e: (f"<{e.start}:{e.end}>", e.end))
    codecs.register_error("tintl-test-skip", lambda e: ("#", e.end + 1))  # skips a character more
    assert b"a\x81\nb\x85\x40".decode("tintl-932", "tintl-test-spans") == "a<1:2>\nb<4:6>"
    assert b"ab\xe9cd".decode("tintl-ascii", "tintl-test-skip") == "ab#d"
    assert "a€b€".encode("tintl-cp850", "tintl-test-spans") == b"a<1:2>b<3:4>"
    assert "a€bc".encode("tintl-cp850", "tintl-test-skip") == b"a#c"
    assert "a€b".encode("tintl-cp850", "xmlcharrefreplace") == b"a&#8364;b"
    assert "a€b".encode("tintl-ascii", "backslashreplace") == b"a\\u20acb"


def test_incremental_decoder_never_lets_a_lead_byte_swallow_a_non_trail():
    for chunks in ([b"a\x81", b"\nb"], [b"a", b"\x81", b"\n", b"b"], [b"a\x81\nb"]):
        dec = codecs.getincrementaldecoder("tintl-932")("replace")
        assert "".join(dec.decode(c) for c in chunks) + dec.decode(b"", True) == "a\ufffd\nb", chunks
        dec = codecs.getincrementaldecoder("tintl-932")()
        with pytest.raises(UnicodeDecodeError):
            for c in chunks:
                dec.decode(c)
    dec = codecs.getincrementaldecoder("tintl-932")()  # a lead byte and its trail in two chunks
    assert dec.decode(b"x\x93") == "x" and dec.decode(b"\xfa") == "日"


def test_unicode_names_as_the_tool_names_them(h):
    assert "a😀".encode("tintl-utf-16le") == "a😀".encode("utf-16-le")
    assert "a😀".encode("utf-16-le").decode("tintl-unicode") == "a😀"
    for name, python in [("tintl-utf-8", "'utf-8'"), ("tintl-utf8", "'utf-8'"), ("tintl-utf-16be", "'utf-16-be'"),
                         ("tintl-cp1201", "'utf-16-be'"), ("tintl-utf-16", "'utf-16'")]:
        with pytest.raises(LookupError, match=python):
            codecs.lookup(name)
    for page in ("utf-8", 65001, "utf-16be", 1201):
        with pytest.raises(LookupError, match="Python's own"):
            h.decode(b"a", page)


def test_batches_as_one_call_each(h):
    words = ["Grüße", "", "Köln", "Ærø", "x" * 300]
    data = [w.encode("cp1252") for w in words]
    assert h.decode_all(data, "cp1252") == words
    assert h.encode_all(words, 1252) == data
    assert h.decode_all((b"a\x81", b"b"), 932, "replace") == ["a\ufffd", "b"]
    with pytest.raises(UnicodeEncodeError):
        h.encode_all(["a", "€"], 850)
    with pytest.raises(TypeError):
        h.decode_all(["str"], 1252)
