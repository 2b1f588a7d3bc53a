import os
import shutil
import struct
import threading
import time

import pytest

import tintl

pytestmark = pytest.mark.usefixtures("engine")


def test_missing_broken_and_wrong_table_files(tmp_path, tables, monkeypatch):
    with pytest.raises(tintl.FileLayerError):
        tintl.open(str(tmp_path))  # no TUINTL.TB there
    monkeypatch.setenv("TINTL_TABLES", str(tmp_path))
    with pytest.raises(tintl.FileLayerError, match="TINTL_TABLES"):
        tintl.open()
    monkeypatch.delenv("TINTL_TABLES")
    good = open(os.path.join(tables, "TUINTL.TB"), "rb").read()
    cases = [
        (good[:100], tintl.FileLayerError, 0x2001),                # shorter than its header
        (b"\x02\x00" + good[2:], tintl.BadTableFileError, 0xC02),  # version 2
    ]
    for data, error, status in cases:
        (tmp_path / "TUINTL.TB").write_bytes(data)
        with pytest.raises(error) as e:
            tintl.open(str(tmp_path))
        assert e.value.status == status and isinstance(e.value, tintl.Error) and str(e.value)
    # Header and directories whole, every table past the end of the file.
    conv, conv_size, sort, sort_size = struct.unpack_from("<IIII", good, 4)
    (tmp_path / "TUINTL.TB").write_bytes(good[:max(conv + (conv_size & 0xFFFF), sort + (sort_size & 0xFFFF))])
    with tintl.open(str(tmp_path / "TUINTL.TB")) as cut:
        with pytest.raises(tintl.Error) as e:
            for cp in (1252, 932, 28605):
                cut.encode("Grüße 日本", cp, "replace")
                cut.compare("a", "b")
        assert e.value.status == 0x2001
    with pytest.raises(ValueError):
        tintl.open(tables, language="x")


def test_use_after_close(tables):
    h = tintl.open(tables)
    with h:
        assert h.decode(b"a", 1252) == "a"
    assert h.closed
    for call in (lambda: h.decode(b"a", 1252), lambda: h.encode("a", 850), lambda: h.compare("a", "b"),
                 lambda: h.highest(1252), lambda: h.normalize("a"), lambda: h.split("ab", 1), h.unload):
        with pytest.raises(tintl.Error) as e:
            call()
        assert e.value.status == 0xC01
    h.close()


def test_one_handle_from_many_threads(tables):
    text = "Grüße, Ærø, Привет " * 500
    with tintl.open(tables, "de", cache=2) as h:
        expected = {cp: h.encode(text, cp, "replace") for cp in (1252, 850, 1251, 866, 932)}
        key = h.sort_key()
        keys = {t: key(t) for t in (text, "Äpfel")}  # a long call and a short one
        failures = []

        def work(seed):
            try:
                for i in range(30):
                    cp = list(expected)[(seed + i) % len(expected)]
                    assert h.encode(text, cp, "replace") == expected[cp]
                    assert h.compare("Äpfel", "Zebra") == -1
                    assert all(key(t) == k for t, k in keys.items())
                    if i % 7 == 0:
                        h.unload()
            except Exception as e:  # noqa: BLE001
                failures.append(e)

        threads = [threading.Thread(target=work, args=(n,)) for n in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert not failures


def test_close_while_other_threads_call(tables):
    h = tintl.open(tables)
    errors = []
    # Short calls, and long ones that let other threads run while they
    # read what the handle learnt of the page.
    calls = [lambda: h.decode(b"abc", 1252), lambda: h.encode("日本ｱa" * 5000, 932),
             lambda: h.decode("日本ｱa".encode("cp932") * 5000, 932), lambda: h.encode("Grüße" * 5000, 1252)]

    def work(call):
        for _ in range(2000):
            try:
                call()
            except tintl.Error as e:
                errors.append(e.status)
                return

    for call in calls:  # the pages learnt
        call()
    threads = [threading.Thread(target=work, args=(call,)) for call in calls]
    for t in threads:
        t.start()
    time.sleep(0.02)
    h.close()
    for t in threads:
        t.join()
    assert set(errors) <= {0xC01}


def test_library_from_explicit_path():
    lib = tintl.load_library()
    assert tintl.load_library(lib._tintl_path) is lib
    with pytest.raises(tintl.Error, match="already loaded"):  # one library a process
        tintl.load_library(shutil.which("true"))
