"""Where data lives, side by side in one run, as ratios: the SQLite
extension against SQLite's BINARY collation, the PostgreSQL extension's key
against PostgreSQL's own ICU collation, and the Dask recipe's conversion on
1, 2 and 4 worker processes.  Not a test; run through scripts/bench-data.
The two sides of a ratio run in turn, five rounds (three for the slow
ones), on the same table at the same settings; a ratio is of the best
times, with the ratio of the medians beside it.

    data_bench.py sqlite|postgresql|dask

Environment: TINTL_SQLITE_EXT, TINTL_TABLES, TINTL_LIBRARY, PYTHONPATH (the
package and examples/dask), ROWS (default 1000000), WORDS (a word list,
default /usr/share/dict/ngerman); for postgresql PSQL and PGHOST from
bindings/postgresql/tests/run.sh.
"""

import os
import random
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

ROWS = int(os.environ.get("ROWS", "1000000"))
WORDS = os.environ.get("WORDS", "/usr/share/dict/ngerman")


def rows():
    """ROWS German words, the list repeated and shuffled the same way each run."""
    with open(WORDS, encoding="utf-8") as f:
        words = f.read().splitlines()
    out = (words * (ROWS // len(words) + 1))[:ROWS]
    random.Random(29).shuffle(out)
    return out


def best(fn, runs=3):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


def in_turn(fns, runs=5):
    """Each function once in turn, runs rounds: each one's best and median time, so that both sides of a ratio
    meet the same machine."""
    times = {name: [] for name in fns}
    for _ in range(runs):
        for name, fn in fns.items():
            start = time.perf_counter()
            fn()
            times[name].append(time.perf_counter() - start)
    return {name: (min(t), statistics.median(t)) for name, t in times.items()}


def report(what, ours, theirs, goal):
    """ours and theirs: (best, median) seconds."""
    print(f"{what}: {ours[0]:.3f} s against {theirs[0]:.3f} s, ratio {ours[0] / theirs[0]:.2f} "
          f"(median {ours[1] / theirs[1]:.2f}; {goal})", flush=True)


def bench_sqlite():
    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(os.environ["TINTL_SQLITE_EXT"])
    db.execute("CREATE TABLE t (name TEXT, key BLOB, tkey TEXT)")
    db.executemany("INSERT INTO t (name) VALUES (?)", ((w,) for w in rows()))
    db.execute("UPDATE t SET key = tintl_sortkey(name, 'de'), tkey = tintl_sortkey_text(name, 'de')")
    length = db.execute("SELECT avg(length(CAST(name AS BLOB))), avg(length(key)), avg(length(tkey)) FROM t"
                        ).fetchone()
    print(f"sqlite: {ROWS} rows, names of {length[0]:.1f} bytes, keys of {length[1]:.1f} bytes, "
          f"text keys of {length[2]:.1f}", flush=True)

    # Every ordering on the same table.  The whole result is read, a row at
    # a time, as an application reads it: SQLite's sorter.
    def whole(by):
        def run():
            for _ in db.execute(f"SELECT name FROM t ORDER BY {by}"):
                pass
        return run

    t = in_turn({"binary": whole("name"), "collate": whole("name COLLATE tintl_de"), "key": whole("key"),
                 "tkey": whole("tkey"), "blob": whole("CAST(name AS BLOB)"), "nocase": whole("name COLLATE NOCASE")})
    report("sqlite ORDER BY name COLLATE tintl_de / BINARY", t["collate"], t["binary"], "goal: at most 2")
    report("sqlite ORDER BY a stored tintl_sortkey column / BINARY", t["key"], t["binary"], "goal: at most 1.2")
    report("sqlite ORDER BY a stored tintl_sortkey_text column / BINARY", t["tkey"], t["binary"],
           "goal: at most 1.2")
    report("sqlite ORDER BY CAST(name AS BLOB) / BINARY (the names' own bytes as blobs)", t["blob"], t["binary"],
           "SQLite's sorter compares text on a path of its own, blobs through the general record comparison")
    report("sqlite ORDER BY name COLLATE NOCASE / BINARY (SQLite's own collation)", t["nocase"], t["binary"],
           "the floor of any collation: a call a comparison, through the general record comparison")

    # A deep page: with LIMIT, SQLite keeps the first LIMIT + OFFSET rows
    # in a temporary B-tree instead of sorting them, and a row's bytes
    # count there.
    last = f"LIMIT 1 OFFSET {ROWS - 1}"

    def page(by):
        return lambda: db.execute(f"SELECT name FROM t ORDER BY {by} {last}").fetchall()

    t = in_turn({"binary": page("name"), "collate": page("name COLLATE tintl_de"), "key": page("key"),
                 "tkey": page("tkey")}, runs=3)
    report(f"sqlite ORDER BY name COLLATE tintl_de {last} / BINARY", t["collate"], t["binary"], "goal: at most 2")
    report(f"sqlite ORDER BY a stored tintl_sortkey column {last} / BINARY", t["key"], t["binary"],
           "goal: at most 1.2")
    report(f"sqlite ORDER BY a stored tintl_sortkey_text column {last} / BINARY", t["tkey"], t["binary"],
           "goal: at most 1.2")


def psql(sql):
    return subprocess.run([os.environ["PSQL"], "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1"], input=sql,
                          capture_output=True, text=True, check=True).stdout


def bench_postgresql():
    tables = os.environ["TINTL_TABLES"]
    psql(f"CREATE EXTENSION tintl; ALTER DATABASE postgres SET tintl.tables = '{tables}';")
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt") as f:
        f.write("".join(w + "\n" for w in rows()))
        f.flush()
        subprocess.run([os.environ["PSQL"], "-X", "-q", "-v", "ON_ERROR_STOP=1", "-c",
                        "CREATE TABLE t (name text)", "-c", f"\\copy t FROM '{f.name}'"], check=True)
    psql("VACUUM ANALYZE t;")
    # Both sides in memory, on one core: the sort itself, not the disk.
    settings = "SET work_mem = '1GB'; SET max_parallel_workers_per_gather = 0;"
    ours, icu = "tintl_sortkey(name, 'de')", 'name COLLATE "de-x-icu"'
    for by in (ours, icu):
        plan = psql(f"{settings} EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF) SELECT name FROM t ORDER BY {by};")
        method = " ".join(line.strip() for line in plan.splitlines() if "Sort Method" in line)
        print(f"postgresql ORDER BY {by}: {method}", flush=True)

    def order(by):
        return lambda: psql(f"{settings} SELECT name FROM t ORDER BY {by} OFFSET {ROWS - 1};")

    t = in_turn({"ours": order(ours), "icu": order(icu)})
    report(f"postgresql ORDER BY {ours}, {ROWS} rows / {icu}", t["ours"], t["icu"], "goal: at most 1")


def bench_dask():
    import tintl
    import tintl_dask
    files, size = int(os.environ.get("FILES", "64")), int(os.environ.get("FILE_MB", "8")) << 20
    with tempfile.TemporaryDirectory() as tmp, tintl.open() as h:
        src = os.path.join(tmp, "src")
        os.makedirs(src)
        text = open(WORDS, encoding="utf-8").read()
        data = h.encode((text * (size // len(text) + 1))[:size], "cp850", errors="replace")
        for i in range(files):
            with open(os.path.join(src, f"part{i:03}.cp850"), "wb") as f:
                f.write(data)
        rates = {}
        for workers in (1, 2, 4):
            client, cluster = tintl_dask.make_client(workers, None)
            try:
                tintl_dask.convert_directory(client, src, os.path.join(tmp, "warm"))  # handles opened
                seconds = best(lambda: tintl_dask.convert_directory(client, src, os.path.join(tmp, "dst")), 2)
            finally:
                client.close()
                cluster.close()
            rates[workers] = files * size / seconds / 1e6
            print(f"dask conversion, {workers} worker(s): {rates[workers]:.0f} MB/s, "
                  f"{rates[workers] / workers:.0f} MB/s a worker", flush=True)
        print(f"dask conversion, 4 workers / 1 worker: ratio {rates[4] / rates[1]:.2f} (goal: at least 3; "
              f"{os.cpu_count()} cores here)")


if __name__ == "__main__":
    {"sqlite": bench_sqlite, "postgresql": bench_postgresql, "dask": bench_dask}[sys.argv[1]]()
