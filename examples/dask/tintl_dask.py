"""tintl on Dask: the Python package inside a distributed engine, as it is.

    python3 examples/dask/tintl_dask.py convert SRC_DIR DST_DIR [--workers N] [--scheduler ADDR]
    python3 examples/dask/tintl_dask.py sort WORDS OUT [--language de] [--partitions N] [--workers N]

convert: every file SRC_DIR/NAME.CODEPAGE (code page as the tintl tool names
it: NAME.cp850, NAME.shift_jis) becomes DST_DIR/NAME in UTF-8, a task a
file, in parallel.  Each worker process opens its own handle once (handles
are not shared, and a handle is cheap: it reads tables on demand).  Per file
it reports, as `tintl convert -c` does, the malformed sequences dropped
(Shift-JIS bytes that start no character, a lead byte without its trail
byte, an odd byte of UTF-16) and the characters replaced (none for UTF-8,
which has every character; see `to=`).  An output replaces its file only
once written whole.

sort: the lines of a UTF-8 word file sorted by tintl sort keys across
partitions: a bytes key column made on the workers, then Dask's own shuffle
and sort.  Byte keys are what any engine sorts; the key comes from the
package's `h.sort_key()` where that returns bytes, else from the library's
key export through ctypes (`tuIntlSortKey`), else the sort is refused.

A LocalCluster of worker processes is made unless --scheduler names a
running one ("tcp://host:8786"): the same code then runs on every machine
whose workers can import tintl and find its table file (TINTL_TABLES).
"""

from __future__ import annotations

import argparse
import codecs
import ctypes
import os
import sys
import time
from typing import Callable, Dict, List, Optional

import tintl

# ---- the worker's handle ----------------------------------------------------


def worker_handle(language: str = "en") -> "tintl.Handle":
    """The calling worker's handle for a language, opened on first use and
    kept on the worker object for the worker's lifetime."""
    try:
        from distributed import get_worker
        holder = get_worker()
    except (ImportError, ValueError):  # not on a worker: the process itself
        holder = sys.modules[__name__]
    handles = getattr(holder, "_tintl_handles", None)
    if handles is None:
        handles = {}
        setattr(holder, "_tintl_handles", handles)
    if language not in handles:
        handles[language] = tintl.open(language=language)
    return handles[language]


# ---- conversion -------------------------------------------------------------


def _sjis_clean(data: bytes):
    """Shift-JIS bytes without the malformed sequences, as the tintl tool
    reads them (it drops each with -c): a lead byte whose next byte is no
    trail byte (that byte is read again), or a lead byte cut off at the end.
    Every other byte is a character of its own."""
    out, bad, i, n = bytearray(), 0, 0, len(data)
    while i < n:
        b = data[i]
        if not (0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC):
            out.append(b)
            i += 1
        elif i + 1 < n and 0x40 <= data[i + 1] <= 0xFC and data[i + 1] != 0x7F:
            out += data[i:i + 2]
            i += 2
        else:
            bad += 1
            i += 1
    return bytes(out), bad


def _page(name: str) -> int:
    """A code page number; UTF-8 and UTF-16BE are Python's own here, as they
    are the tintl tool's."""
    key = "".join(c for c in name.lower() if c.isalnum())
    own = {"utf8": 65001, "cp65001": 65001, "utf16be": 1201, "ucs2be": 1201, "cp1201": 1201}
    return own[key] if key in own else tintl.codepage(name)


def _label(cp: int) -> str:
    return {65001: "utf-8", 1201: "utf-16be"}.get(cp) or tintl.label(cp)


def convert_file(src: str, dst: str, codepage: str, to: str = "utf-8") -> Dict[str, object]:
    """One file from codepage into `to`; its counts and sizes."""
    h = worker_handle()
    cp, target = _page(codepage), _page(to)
    with open(src, "rb") as f:
        data = f.read()
    malformed = 0
    if cp == 932:
        data, malformed = _sjis_clean(data)
    elif cp in (1200, 1201) and len(data) % 2:
        data, malformed = data[:-1], 1
    if cp == 65001:
        text = data.decode("utf-8", errors="replace")
    elif cp == 1201:
        text = data.decode("utf-16-be", errors="surrogatepass")
    else:
        text = h.decode(data, cp, "replace")  # undefined codes: U+FFFD, as the tool writes them
    replaced = [0]

    def count(exc):  # a character the target lacks: the library's "?" or stand-in
        replaced[0] += exc.end - exc.start
        return h.encode(exc.object[exc.start:exc.end], target, errors="replace"), exc.end

    if target == 65001:
        out = text.encode("utf-8", errors="surrogatepass")
    else:
        name = "tintl_dask_count_%d" % id(count)
        codecs.register_error(name, count)
        out = h.encode(text, target, errors=name)
    tmp = dst + ".part"
    with open(tmp, "wb") as f:
        f.write(out)
    os.replace(tmp, dst)
    return {"file": os.path.basename(src), "codepage": _label(cp), "bytes": len(data) + malformed,
            "malformed": malformed, "replaced": replaced[0], "worker": os.getpid()}


def convert_directory(client, src_dir: str, dst_dir: str, to: str = "utf-8") -> List[Dict[str, object]]:
    """Every NAME.CODEPAGE file of src_dir into dst_dir/NAME, a task a file."""
    os.makedirs(dst_dir, exist_ok=True)
    futures = []
    for entry in sorted(os.listdir(src_dir)):
        name, dot, codepage = entry.rpartition(".")
        if not dot or not name:
            continue
        futures.append(client.submit(convert_file, os.path.join(src_dir, entry), os.path.join(dst_dir, name),
                                     codepage, to, pure=False))
    return client.gather(futures)


# ---- sorting ----------------------------------------------------------------


def _library_key(h: "tintl.Handle") -> Optional[Callable[[str], bytes]]:
    """The library's sort key (multi-level order) through ctypes, where the
    library has the export."""
    lib = getattr(h, "_lib", None)
    fn = getattr(lib, "tuIntlSortKey", None) if lib is not None else None
    if fn is None:
        return None
    fn.restype = ctypes.c_uint32
    fn.argtypes = [ctypes.c_void_p, ctypes.c_uint16, ctypes.c_char_p, ctypes.c_uint32, ctypes.c_uint16,
                   ctypes.c_void_p, ctypes.c_uint32, ctypes.POINTER(ctypes.c_uint32)]
    levels, too_small = 0x0100, 0xC05
    buf = ctypes.create_string_buffer(1024)
    n = ctypes.c_uint32()

    def key(word: str) -> bytes:
        nonlocal buf
        units = word.encode("utf-16-le", errors="surrogatepass")
        status = fn(h._h, 1200, units, len(units), levels, buf, len(buf), ctypes.byref(n))
        if status == too_small:
            buf = ctypes.create_string_buffer(n.value)
            status = fn(h._h, 1200, units, len(units), levels, buf, len(buf), ctypes.byref(n))
        if status:
            raise tintl.Error(f"tuIntlSortKey failed for {word!r}", status)
        return buf.raw[:n.value]
    return key


def byte_key(language: str) -> Callable[[str], bytes]:
    """A function from a word to its tintl sort key as bytes, on this worker."""
    h = worker_handle(language)
    package = h.sort_key()
    if isinstance(package("a"), (bytes, bytearray)):
        return lambda word: bytes(package(word))
    key = _library_key(h)
    if key is None:
        raise NotImplementedError("this tintl has no byte sort keys (neither h.sort_key() bytes nor "
                                  "tuIntlSortKey): a distributed sort needs them")
    return key


def _keyed(part, language: str):
    keyf = byte_key(language)
    return part.assign(key=[keyf(w) for w in part["word"]])


def sort_words(client, words_file: str, out_file: str, language: str = "de", partitions: int = 8) -> int:
    """The lines of words_file in the language's order into out_file; the
    number of lines."""
    import dask.dataframe as dd
    import pandas as pd

    with open(words_file, encoding="utf-8") as f:
        words = f.read().splitlines()
    frame = dd.from_pandas(pd.DataFrame({"word": words}), npartitions=partitions)
    meta = pd.DataFrame({"word": pd.Series([], dtype=object), "key": pd.Series([], dtype=object)})
    keyed = frame.map_partitions(_keyed, language, meta=meta)
    ordered = keyed.sort_values("key", npartitions=partitions).compute()
    tmp = out_file + ".part"
    with open(tmp, "w", encoding="utf-8") as f:
        for word in ordered["word"]:
            f.write(word + "\n")
    os.replace(tmp, out_file)
    return len(ordered)


# ---- the command ------------------------------------------------------------


def make_client(workers: int, scheduler: Optional[str]):
    from distributed import Client, LocalCluster
    if scheduler:
        return Client(scheduler), None
    cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None)
    return Client(cluster), cluster


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    conv = sub.add_parser("convert")
    conv.add_argument("src")
    conv.add_argument("dst")
    conv.add_argument("--to", default="utf-8")
    srt = sub.add_parser("sort")
    srt.add_argument("words")
    srt.add_argument("out")
    srt.add_argument("--language", default="de")
    srt.add_argument("--partitions", type=int, default=8)
    for p in (conv, srt):
        p.add_argument("--workers", type=int, default=2)
        p.add_argument("--scheduler")
    args = parser.parse_args(argv)
    client, cluster = make_client(args.workers, args.scheduler)
    try:
        start = time.perf_counter()
        if args.command == "convert":
            reports = convert_directory(client, args.src, args.dst, args.to)
            lossy = False
            for r in reports:
                print("{file}: {codepage}, {bytes} bytes, {malformed} malformed, {replaced} replaced".format(**r))
                lossy = lossy or r["malformed"] or r["replaced"]
            total = sum(r["bytes"] for r in reports)
            seconds = time.perf_counter() - start
            print(f"{len(reports)} files, {total} bytes in {seconds:.2f} s", file=sys.stderr)
            return 1 if lossy else 0
        n = sort_words(client, args.words, args.out, args.language, args.partitions)
        print(f"{n} lines in {time.perf_counter() - start:.2f} s", file=sys.stderr)
        return 0
    finally:
        client.close()
        if cluster is not None:
            cluster.close()


if __name__ == "__main__":
    sys.exit(main())
