"""Where data lives, side by side in one run, as ratios: the SQLite
extension against SQLite's BINARY collation, the PostgreSQL extension's key
against PostgreSQL's own ICU collation, and the Dask recipe's conversion on
1, 2 and 4 worker processes.  Not a test; run through scripts/bench-data.

    data_bench.py sqlite|postgresql|dask

Environment: TINTL_SQLITE_EXT, TINTL_TABLES, TINTL_LIBRARY, PYTHONPATH (the
package and examples/dask), ROWS (default 1000000), WORDS (a word list,
default /usr/share/dict/ngerman); for postgresql PSQL and PGHOST from
bindings/postgresql/tests/run.sh.
"""

import os
import random
import sqlite3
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


def report(what, ours, theirs, goal):
    print(f"{what}: {ours:.3f} s against {theirs:.3f} s, ratio {ours / theirs:.2f} ({goal})", flush=True)


def bench_sqlite():
    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(os.environ["TINTL_SQLITE_EXT"])
    db.execute("CREATE TABLE t (name TEXT, key BLOB)")
    db.executemany("INSERT INTO t (name) VALUES (?)", ((w,) for w in rows()))
    # The whole sort, one row out: OFFSET keeps every row in the sorter.
    last = f"LIMIT 1 OFFSET {ROWS - 1}"

    def order(by):
        return lambda: db.execute(f"SELECT name FROM t ORDER BY {by} {last}").fetchall()

    binary = best(order("name"))
    report(f"sqlite ORDER BY name COLLATE tintl_de, {ROWS} rows / BINARY", best(order("name COLLATE tintl_de")),
           binary, "goal: at most 2")
    db.execute("UPDATE t SET key = tintl_sortkey(name, 'de')")
    report(f"sqlite ORDER BY a stored tintl_sortkey column, {ROWS} rows / BINARY", best(order("key")), binary,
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
    settings = "SET work_mem = '1GB'; SET max_parallel_workers_per_gather = 0;"

    def order(by):
        return lambda: psql(f"{settings} SELECT name FROM t ORDER BY {by} OFFSET {ROWS - 1};")

    report(f"postgresql ORDER BY tintl_sortkey(name, 'de'), {ROWS} rows / COLLATE \"de-x-icu\"",
           best(order("tintl_sortkey(name, 'de')")), best(order('name COLLATE "de-x-icu"')), "goal: at most 1")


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
