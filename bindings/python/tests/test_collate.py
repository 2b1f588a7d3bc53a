import os
import random
import subprocess

import pytest

import tintl

pytestmark = pytest.mark.usefixtures("engine")

WORDS = "/usr/share/dict/ngerman"


def test_sorting_a_word_list_as_the_tool_does(h, cli, tables):
    if not os.path.exists(WORDS):
        pytest.skip("no German word list (wngerman)")
    words = open(WORDS, encoding="utf-8").read().split("\n")[:-1]
    words = random.Random(17).sample(words, 20000) + ["Äpfel", "apfel", "Apfel", "", "ä", "a"]
    data = "".join(w + "\n" for w in words).encode()
    levels, variant0, folded = h.sort_key(), h.sort_key(variant=0), h.sort_key(fold_case=True)
    assert isinstance(levels("Äpfel"), bytes)
    cases = [  # the tool's options, and the key that sorts alike
        ([], levels),  # the multi-level order: only equal words tie
        (["-s", "--variant", "0"], variant0),
        (["-f"], lambda w: (folded(w), w.encode())),  # sort(1)'s last resort: the bytes
    ]
    for options, key in cases:
        tool = subprocess.run([cli, "sort", "-l", "de", "--tables", tables] + options, input=data,
                              capture_output=True, check=True).stdout.decode().split("\n")[:-1]
        assert sorted(words, key=key) == tool, options
    assert h.sort_keys(words[:50]) == [levels(w) for w in words[:50]]
    by_key = list(words)
    by_key.sort(key=variant0, reverse=True)
    assert by_key[0] == sorted(words, key=variant0)[-1]


CASES = [("abc", "ABC"), ("Äpfel", "Apfel"), ("Äpfel", "Zebra"), ("abc", "abcdef"), ("abcdef", "abc"),
         ("ß", "ss"), ("", "a"), ("co-op", "coop")]
OPTIONS = [{}, {"fold_case": True}, {"variant": 0}, {"variant": 1}, {"variant": 2}, {"variant": 3},
           {"variant": 1, "fold_case": True},
           {"ignore_left_tail": True}, {"ignore_right_tail": True}]


def test_keys_of_str_are_the_keys_of_their_utf16(h):
    # The compiled engine builds a str's key itself, from each storage kind
    # (1-byte short and long, 2-byte with a lone surrogate, 4-byte); the
    # bytes go the general way.
    words = ["Äpfel", "apfel", "", "Straße", "\U0001d11e note", "co-op", "Ωmega €", "x\ud800y", "ä" * 300]
    for options in [{}, {"fold_case": True}, {"variant": 3}]:
        by_str, by_bytes = h.sort_key(**options), h.sort_key(codepage=1200, **options)
        expected = [by_bytes(w.encode("utf-16-le", "surrogatepass")) for w in words]
        assert [by_str(w) for w in words] == expected == h.sort_keys(words, **options)
        assert h.sort_keys([w.encode("cp1252", "replace") for w in words[:4]], codepage=1252, **options) \
            == [h.sort_key(codepage=1252, **options)(w.encode("cp1252")) for w in words[:4]]
    for bad_call in [lambda k: k(b"bytes"), lambda k: k("a", "b"), lambda k: k()]:
        with pytest.raises(TypeError):
            bad_call(h.sort_key())
    with pytest.raises(TypeError):
        h.sort_keys(["a", b"b"])
    closed = tintl.open(h.tables, language="de")
    key = closed.sort_key()
    closed.close()
    for call in [lambda: closed.sort_keys(["a"]), lambda: key("a")]:
        with pytest.raises(tintl.Error):
            call()


def test_compare_agrees_with_the_tool(h, cli, tables):
    for options in OPTIONS:
        args = (["-V", str(options["variant"])] if "variant" in options else []) + \
            ["--" + k.replace("_", "-") for k in options if k != "variant"]
        for a, b in CASES:
            out = subprocess.run([cli, "compare", "-l", "de", "--tables", tables] + args + ["--", a, b],
                                 capture_output=True, text=True, check=True).stdout
            assert h.compare(a, b, **options) == int(out), (a, b, options)


def test_compare_texts(h):
    assert h.compare("Äpfel", "Zebra") == -1 and h.compare("Zebra", "Äpfel") == 1 and h.compare("a", "a") == 0
    assert h.compare("abc", "abcdef", ignore_right_tail=True) == 0 != h.compare("abc", "abcdef")
    # bytes in a code page compare as their text does
    for a, b in [("Äpfel", "Apfel"), ("Zebra", "ähnlich"), ("ß", "ss")]:
        assert h.compare(a.encode("cp1252"), b.encode("cp1252"), codepage="cp1252") == h.compare(a, b)
        assert h.compare(a.encode("cp850"), b.encode("cp850"), codepage=850) == h.compare(a, b)
    key = h.sort_key(codepage=1252)
    assert sorted([b"Zebra", b"\xc4pfel"], key=key) == [b"\xc4pfel", b"Zebra"]
    with pytest.raises(TypeError):
        h.compare(b"a", b"b")
    with pytest.raises(TypeError):
        h.compare("a", b"b", codepage=1252)
    with pytest.raises(ValueError):
        h.compare("a", "b", variant=4)


def test_sort_tables_by_language_and_variant(tables):
    with tintl.open(tables, "sv") as sv, tintl.open(tables, "de") as de:
        # Swedish sorts Ä after Z, German with A.
        assert sv.compare("Ärlig", "Zebra") == 1 and de.compare("Ärlig", "Zebra") == -1
    with tintl.open(tables, "xx") as none:
        with pytest.raises(tintl.NoTableError) as e:
            none.compare("a", "b")
        assert e.value.status == 0xC04


SPLITS = [("cs", "chata", 1), ("cs", "chata", 2), ("da", "aa", 1), ("es", "mucho", 3), ("hu", "ccs", 1),
          ("de", "abc", 0), ("de", "abc", 9), ("cs", "Übach", 3)]


def test_split_agrees_with_the_tool(cli, tables):
    for lang, text, at in SPLITS:
        out = subprocess.run([cli, "split", "-l", lang, "--tables", tables, str(at), text], capture_output=True,
                             text=True, check=True).stdout
        with tintl.open(tables, lang) as h:
            assert h.split(text, at) == int(out), (lang, text, at)
            assert h.split(text.encode("cp1252"), at, codepage="cp1252") == int(out), (lang, text, at)
    with tintl.open(tables, "cs") as cs:
        assert cs.split("chata", 1) == 0  # "ch" is one letter in Czech
        # Past the library's 16-bit lengths: the split point still moves.
        long = "x" * 70000 + "chata"
        assert cs.split(long, 70001) == 70000 and cs.split(long, 70002) == 70002
        assert cs.split("😀ch", 2) == 1 and cs.split("😀😀", 1) == 1
    assert tintl.open(tables).split(b"\x93\xfa\x96{", 1, codepage=932) == 1  # Shift-JIS: as it stands


def test_highest_and_normalize_agree_with_the_tool(h, cli, tables):
    for cp in ("cp1252", "cp850", "koi8-r"):
        out = subprocess.run([cli, "highest", "-l", "de", "--tables", tables, cp], capture_output=True,
                             text=True, check=True).stdout.split("\t")
        assert h.highest(cp) == int(out[1], 16)
    assert h.highest(1200) == 255
    text = "Äbc Grüße ÉÀ ñ"
    out = subprocess.run([cli, "normalize", "--tables", tables], input=text, capture_output=True, text=True,
                         check=True).stdout
    assert h.normalize(text) == out.rstrip("\n")
    assert h.normalize(text.encode("cp1252"), codepage=1252) == \
        bytes(ord(c) & 0xFF for c in h.normalize(text))
