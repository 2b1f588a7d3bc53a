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
