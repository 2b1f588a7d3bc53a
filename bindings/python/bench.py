#!/usr/bin/env python3
"""Speed of the Python package, side by side in one run:

- h.decode / h.encode on 1 MiB against the library's own call on the same
  buffer (tuIntlTranslateStr through ctypes into a ready buffer), as a ratio;
- h.decode / h.encode against Python's built-in codecs for the pages both
  have, as MB/s and a ratio.

    TINTL_LIBRARY=build/rel/libtintl.so.1 TINTL_TABLES=build/rel/tables \\
        python3 bindings/python/bench.py [--repeat N]

Times are the best of N runs (default 15).  The text is Debian's word lists
where installed (wngerman, wfrench, wbulgarian, wukrainian), else a fixed
sample, cut to 1 MiB in each page.
"""

import argparse
import codecs
import ctypes
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tintl  # noqa: E402
from tintl import _text  # noqa: E402

MIB = 1 << 20
SAMPLES = {
    "latin": ("/usr/share/dict/ngerman", "/usr/share/dict/french"),
    "cyrillic": ("/usr/share/dict/bulgarian", "/usr/share/dict/ukrainian"),
}
PAGES = [  # (page, Python's codec, text)
    (1252, "cp1252", "latin"), (850, "cp850", "latin"), (28591, "latin_1", "latin"),
    (1251, "cp1251", "cyrillic"), (866, "cp866", "cyrillic"), (20866, "koi8_r", "cyrillic"),
    (932, "cp932", "japanese"),
]


def sample(kind):
    if kind == "japanese":
        base = "日本語の文章とカタカナ、ｶﾀｶﾅ、ASCII text 123。東京都千代田区\n"
    else:
        base = ""
        for path in SAMPLES[kind]:
            if os.path.exists(path):
                base += open(path, encoding="utf-8", errors="replace").read()
        base = base or ("Grüße aus Köln, Ærø, façade\n" if kind == "latin" else "Привет, мир, Україна\n")
    return base * (MIB // max(1, len(base)) + 1)


def best(f, repeat):
    t = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        f()
        t = min(t, time.perf_counter() - start)
    return t


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--repeat", type=int, default=15)
    args = ap.parse_args()
    h = tintl.open()
    lib = tintl.load_library()
    print(f"library {lib._tintl_path}, tables {h.tables}; best of {args.repeat}; 1 MiB of text in each page")
    print(f"{'page':>6} {'call':<16} {'C call ms':>9} {'wrapper ms':>10} {'ratio':>6} "
          f"{'Python ms':>9} {'tintl/Python':>12}")
    for cp, pyname, kind in PAGES:
        text = sample(kind)
        # 1 MiB in the page, of characters both know.
        data = text.encode(pyname, "ignore")[:MIB]
        data = data.decode(pyname, "ignore").encode(pyname)
        text = data.decode(pyname)
        if h.decode(data, cp) != text:  # where the tables differ, the library's text
            text = h.decode(data, cp)
            data = h.encode(text, cp, "replace")
            text = h.decode(data, cp)
        units = _text.to_units(text)
        dec_out = ctypes.create_string_buffer(2 * len(data))
        enc_out = ctypes.create_string_buffer(2 * len(units))
        handle = h._h
        rows = [
            ("decode", lambda: lib.tuIntlTranslateStr(handle, cp, data, len(data), 1200, dec_out, 0, 0),
             lambda: h.decode(data, cp), lambda: data.decode(pyname)),
            ("encode strict", lambda: lib.tuIntlTranslateStr(handle, 1200, units, len(units), cp, enc_out, 0, 0),
             lambda: h.encode(text, cp), lambda: text.encode(pyname)),
            ("encode replace", lambda: lib.tuIntlTranslateStr(handle, 1200, units, len(units), cp, enc_out, 0, 0),
             lambda: h.encode(text, cp, "replace"), lambda: text.encode(pyname, "replace")),
        ]
        assert h.decode(data, cp) == text and h.encode(text, cp) == data
        for what, c_call, wrapper, python in rows:
            tc, tw, tp = (best(f, args.repeat) for f in (c_call, wrapper, python))
            print(f"{cp:>6} {what:<16} {tc * 1e3:>9.3f} {tw * 1e3:>10.3f} {tw / tc:>6.2f} "
                  f"{tp * 1e3:>9.3f} {tw / tp:>12.2f}")
    h.close()


if __name__ == "__main__":
    main()
