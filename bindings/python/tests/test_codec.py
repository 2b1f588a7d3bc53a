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
