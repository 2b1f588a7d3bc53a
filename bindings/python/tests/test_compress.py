import random

import pytest

import tintl

TEXTS = ["", "a", "hello world", "Grüße aus Köln", "Привет, мир", "日本語のテキスト", "a😀b", "\0\0\0",
         "".join(chr(c) for c in range(0x20, 0x3000, 7)), "ab" * 20000 + "日本" * 9000]


@pytest.mark.parametrize("text", TEXTS, ids=range(len(TEXTS)))
def test_round_trip(text):
    data = tintl.compress(text)
    assert tintl.decompress(data) == text
    assert tintl.compressed_length(data) == len(data)
    if text:
        assert tintl.decompress(data + b"trailing") == text  # the stream delimits itself


def test_cut_streams_raise():
    for text in TEXTS[1:8]:
        data = tintl.compress(text)
        for cut in range(len(data)):
            with pytest.raises(ValueError):
                tintl.decompress(data[:cut] if cut else b"\x02")


def test_hostile_bytes_raise_or_decode_within_the_buffer():
    # Streams of random and mutated bytes: each either raises ValueError or
    # gives exactly the characters its leading count says (never a crash;
    # under the sanitizer stage every read is checked).
    rng = random.Random(4711)
    seeds = [tintl.compress(t) for t in TEXTS[1:9]]
    cases = [bytes(rng.randrange(256) for _ in range(rng.randrange(1, 40))) for _ in range(3000)]
    for _ in range(3000):
        data = bytearray(rng.choice(seeds))
        for _ in range(rng.randrange(1, 4)):
            data[rng.randrange(len(data))] = rng.randrange(256)
        cases.append(bytes(data))
    cases += [b"\x7e\xfc\x00A", b"\x02\x00\x00", b"\xff\xff\xff\xff", b"\x03\x00\x00\x40", b"\x01"]
    raised = 0
    for data in cases:
        try:
            text = tintl.decompress(data)
        except ValueError:
            raised += 1
            continue
        assert len(text.encode("utf-16-le", "surrogatepass")) == tintl.load_library() \
            .tuIntlGetCompUnicodeNoOfBytes(data)
    assert 0 < raised < len(cases)


@pytest.mark.parametrize("text", TEXTS, ids=range(len(TEXTS)))
def test_file_round_trip(text):
    data = tintl.compress_file(text)
    assert data[:4] == b"TUZ\x1a"
    assert tintl.decompress_file(data) == text


def test_file_of_many_streams():
    text = "x\U0001F600" * 700000  # past a stream's 2**20 units, a pair at the cut
    assert tintl.decompress_file(tintl.compress_file(text)) == text


@pytest.mark.parametrize("damage", ["flip", "cut", "appended", "signature"])
def test_damaged_file_raises(damage):
    data = bytearray(tintl.compress_file("Grüße aus Köln, 日本語"))
    if damage == "flip":
        data[9] ^= 0x01
    elif damage == "cut":
        data = data[:-3]
    elif damage == "appended":
        data += b"\0"
    else:
        data[0] = ord("X")
    with pytest.raises(ValueError):
        tintl.decompress_file(bytes(data))


def test_file_is_the_tools_format(cli, tmp_path):
    import subprocess
    text = "Grüße, 世界 😀\n" * 50
    (tmp_path / "t.txt").write_text(text, encoding="utf-8")
    subprocess.run([cli, "compress", "-o", str(tmp_path / "t.tuz"), str(tmp_path / "t.txt")], check=True)
    assert tintl.decompress_file((tmp_path / "t.tuz").read_bytes()) == text
    (tmp_path / "p.tuz").write_bytes(tintl.compress_file(text))
    out = subprocess.run([cli, "decompress", str(tmp_path / "p.tuz")], check=True, capture_output=True).stdout
    assert out.decode("utf-8") == text
