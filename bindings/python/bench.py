#!/usr/bin/env python3
"""Speed of the Python package beside Python's built-in codecs and PyICU
(Debian's python3-icu), in one run, as ratios:

- per call on short strings, for every page the table file and Python both
  know: h.decode / h.encode of each word and of each line (up to 80
  characters), and h.decode_all of the words; the ratio is tintl's time
  over the built-in codec's (at most 1 is the goal);
- 1 MiB decoded and encoded (strict) on cp1252, cp1251, cp850, cp037 and
  cp932: the built-in codec's time over tintl's (the goal: at least 1.5 for
  decoding, 4 for encoding), and PyICU's;
- 4 threads with their own handles decoding 1 MiB buffers, against one
  thread doing the same work: the speed-up (the goal: at least 3).  Each
  thread decodes for about a quarter of a second, all released together
  by a barrier, so that the steady state is measured, not thread starts.

    TINTL_LIBRARY=build/rel/libtintl.so.1 TINTL_TABLES=build/rel/tables \\
    TINTL_NATIVE=build/rel/bindings/python/tintl/_native*.so \\
        python3 bindings/python/bench.py [--repeat N] [--engine ctypes]

Times are the best of N runs (default 7).  The words are Debian's word
lists and hunspell dictionaries, the Japanese text its Japanese manual
pages (manpages-ja), where installed.
"""

import argparse
import codecs
import glob
import gzip
import os
import random
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tintl  # noqa: E402

try:
    import icu  # PyICU
except ImportError:
    icu = None

MIB = 1 << 20
PY_NAMES = {28591: "latin_1", 20866: "koi8_r", 21866: "koi8_u", 10000: "mac_roman", 10006: "mac_greek",
            10007: "mac_cyrillic", 10029: "mac_latin2", 10079: "mac_iceland", 10081: "mac_turkish",
            20127: "ascii", 932: "cp932"}
BIG = [(1252, "latin"), (1251, "cyrillic"), (850, "latin"), (37, "latin"), (932, "japanese")]


def py_codec(cp):
    name = PY_NAMES.get(cp) or ("iso8859_%d" % (cp - 28590) if 28591 <= cp <= 28606 else "cp%03d" % cp)
    try:
        return codecs.lookup(name).name
    except LookupError:
        return None


def icu_name(cp, py):
    if icu is None:
        return None
    for name in (py, "cp%d" % cp, "ibm-%d" % cp, "windows-%d" % cp):
        try:
            icu.UnicodeString(b"a", name)
            return name
        except icu.ICUError:
            continue
    return None


def japanese():
    text = []
    for path in sorted(glob.glob("/usr/share/man/ja/man*/*.gz")):
        try:
            text.append(gzip.open(path).read().decode("utf-8"))
        except (OSError, UnicodeDecodeError):
            continue
        if sum(map(len, text)) > MIB:
            break
    return "".join(text) or "日本語の文章とカタカナ、ｶﾀｶﾅ、ASCII text 123。東京都千代田区\n" * 20000


def word_pool():
    words = []
    for path in ("/usr/share/dict/ngerman", "/usr/share/dict/french", "/usr/share/dict/bulgarian",
                 "/usr/share/dict/ukrainian", "/usr/share/dict/polish"):
        if os.path.exists(path):
            words += open(path, encoding="utf-8", errors="ignore").read().split()[::7]
    for path in sorted(glob.glob("/usr/share/hunspell/*.dic")):
        with open(path, encoding="utf-8", errors="ignore") as f:
            words += [line.split("/")[0].strip() for line in f.readlines()[1:4000:3]]
    words += japanese().split()[:20000]
    words = [w for w in words if w and len(w) <= 30]
    random.Random(7).shuffle(words)
    return words


def best(f, repeat):
    t = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        f()
        t = min(t, time.perf_counter() - start)
    return t


def strict(f, *a):
    try:
        return f(*a)
    except (UnicodeError, tintl.Error):
        return None


def short_texts(h, cp, py, pool):
    """Words both encode alike (half of them beyond ASCII where the page has
    such), and lines of them up to 80 characters."""
    wide, narrow = [], []
    for w in pool:
        if len(wide) >= 1000 and len(narrow) >= 1000:
            break
        b = strict(w.encode, py)
        if b is None or strict(h.encode, w, cp) != b:
            continue
        (narrow if w.isascii() else wide).append(w)
    words = wide[:1000] + narrow[:2000 - len(wide[:1000])]
    lines, line = [], ""
    for w in words * 3:
        if len(line) + len(w) + 1 > 80:
            lines.append(line)
            line = ""
        line = (line + " " + w) if line else w
    return words, lines[:1000]


def per_call(h, repeat):
    pool = word_pool()
    print("\nPer call on short strings: time per call in ns; ratio = tintl's time over the other's "
          "(the goal: at most 1 against Python's codec)")
    print(f"{'page':>6} {'codec':<14} {'call':<13} {'tintl':>7} {'Python':>7} {'PyICU':>7} "
          f"{'/Python':>8} {'/PyICU':>7}")
    worst = {}
    for cp in h.codepages():
        py = py_codec(cp)
        if py is None or cp == 17316:
            continue
        words, lines = short_texts(h, cp, py, pool)
        iname = icu_name(cp, py)
        for what, texts in (("word", words), ("line", lines)):
            data = [t.encode(py) for t in texts]
            n = len(texts)
            dec, enc = h.decode, h.encode
            rows = [
                (f"decode {what}", lambda: [dec(b, cp) for b in data], lambda: [b.decode(py) for b in data],
                 iname and (lambda: [str(icu.UnicodeString(b, iname)) for b in data])),
                (f"encode {what}", lambda: [enc(t, cp) for t in texts], lambda: [t.encode(py) for t in texts],
                 iname and (lambda: [icu.UnicodeString(t).encode(iname) for t in texts])),
            ]
            if what == "word":
                rows.append(("decode_all", lambda: h.decode_all(data, cp), lambda: [b.decode(py) for b in data],
                             None))
            for call, ours, theirs, icus in rows:
                tt, tp = best(ours, repeat) / n, best(theirs, repeat) / n
                ti = best(icus, repeat) / n if icus else None
                worst[call] = max(worst.get(call, (0, 0)), (tt / tp, cp))
                print(f"{cp:>6} {py:<14} {call:<13} {tt * 1e9:>7.0f} {tp * 1e9:>7.0f} "
                      f"{ti * 1e9 if ti else float('nan'):>7.0f} {tt / tp:>8.2f} "
                      f"{tt / ti if ti else float('nan'):>7.2f}")
    print("worst ratio over Python per call: " +
          ", ".join(f"{call} {r:.2f} ({cp})" for call, (r, cp) in worst.items()))


def big_text(h, cp, kind):
    if kind == "japanese":
        text = japanese()
    else:
        path = "/usr/share/dict/ngerman" if kind == "latin" else "/usr/share/dict/bulgarian"
        text = open(path, encoding="utf-8").read() if os.path.exists(path) else "Grüße aus Köln\nПривет\n"
    py = py_codec(cp)
    text = (text * (MIB // len(text) + 1))
    data = text.encode(py, "ignore")[:MIB]
    text = data.decode(py, "ignore")
    # Characters both know alike.
    text = "".join(c for c in text if strict(h.encode, c, cp) == strict(c.encode, py)) \
        if h.encode(text, cp, "replace") != text.encode(py) else text
    text = (text * (MIB // max(1, len(text.encode(py))) + 1))
    data = text.encode(py)[:MIB]
    data = data[:len(data) - 1] if data[-1:] and h.decode(data, cp, "replace")[-1:] == "\ufffd" else data
    return data.decode(py, "ignore").encode(py)


def one_mebibyte(h, repeat):
    print("\n1 MiB (strict): ms; speed-up = the other's time over tintl's (the goal against Python: "
          "decode at least 1.5, encode at least 4)")
    print(f"{'page':>6} {'call':<7} {'tintl':>7} {'Python':>7} {'PyICU':>7} {'Python/tintl':>13} {'PyICU/tintl':>12}")
    for cp, kind in BIG:
        py = py_codec(cp)
        data = big_text(h, cp, kind)
        text = data.decode(py)
        assert h.decode(data, cp) == text and h.encode(text, cp) == data, cp
        iname = icu_name(cp, py)
        rows = [("decode", lambda: h.decode(data, cp), lambda: data.decode(py),
                 iname and (lambda: str(icu.UnicodeString(data, iname)))),
                ("encode", lambda: h.encode(text, cp), lambda: text.encode(py),
                 iname and (lambda: icu.UnicodeString(text).encode(iname)))]
        for call, ours, theirs, icus in rows:
            tt, tp = best(ours, repeat), best(theirs, repeat)
            ti = best(icus, repeat) if icus else None
            print(f"{cp:>6} {call:<7} {tt * 1e3:>7.3f} {tp * 1e3:>7.3f} {ti * 1e3 if ti else float('nan'):>7.3f} "
                  f"{tp / tt:>13.2f} {ti / tt if ti else float('nan'):>12.2f}")


def threads(tables, engine, repeat, n=4, seconds=0.25):
    """The steady state: each thread decodes for about `seconds` (at least
    40 decodes), all started together behind a barrier once they exist, and
    the time runs from the barrier to the last one's end."""
    data = big_text(tintl.open(tables, engine=engine), 1251, "cyrillic")
    handles = [tintl.open(tables, engine=engine) for _ in range(n)]
    for h in handles:
        h.decode(data, 1251)
    rounds = max(40, int(seconds / best(lambda: handles[0].decode(data, 1251), repeat)))

    def run(k):
        barrier = threading.Barrier(k)
        spans = [None] * k

        def work(i):
            h = handles[i]
            barrier.wait()
            start = time.perf_counter()
            for _ in range(rounds):
                h.decode(data, 1251)
            spans[i] = (start, time.perf_counter())

        ts = [threading.Thread(target=work, args=(i,)) for i in range(k)]
        for t in ts:
            t.start()
        for t in ts:
            t.join()
        return max(e for _, e in spans) - min(s for s, _ in spans)

    one = min(run(1) for _ in range(repeat))
    many = min(run(n) for _ in range(repeat))
    print(f"\nThreads: {n} threads with their own handles, each decoding 1 MiB of cp1251 {rounds} times: "
          f"{many * 1e3:.1f} ms; one thread the same {rounds} times: {one * 1e3:.1f} ms; "
          f"speed-up {n * one / many:.2f} (the goal: at least 3; {os.cpu_count()} CPUs)")
    for h in handles:
        h.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--repeat", type=int, default=7)
    ap.add_argument("--engine", choices=("native", "ctypes"))
    args = ap.parse_args()
    h = tintl.open(engine=args.engine)
    lib = tintl.load_library()
    print(f"tintl engine {type(h).__name__} ({tintl.__engine__}), library {lib._tintl_path}, tables "
          f"{h.tables}; Python {sys.version.split()[0]}; PyICU "
          f"{icu.VERSION + ' on ICU ' + icu.ICU_VERSION if icu else 'not installed (python3-icu)'}; "
          f"best of {args.repeat}")
    per_call(h, args.repeat)
    one_mebibyte(h, args.repeat)
    threads(h.tables, args.engine, args.repeat)
    h.close()


if __name__ == "__main__":
    main()
