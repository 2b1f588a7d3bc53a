"""The PostgreSQL extension on the server that run.sh started (PGHOST,
PGUSER, PGDATABASE), through psql; the Python package is the reference.

Environment: PSQL, TINTL_TABLES (named to the server through the setting
tintl.tables), TINTL_LIBRARY and PYTHONPATH for the package.
"""

import os
import subprocess
import unittest

import tintl

PSQL = os.environ["PSQL"]
TABLES = os.environ["TINTL_TABLES"]

WORDS = ["Zebra", "zon", "Apfel", "aal", "Äpfel", "Aachen", "äb", "Müller", "muller", "Mueller",
         "Straße", "strasse", "Strasse", "Öl", "ol", "Ofen", "apfel"]


def psql(sql, check=True):
    """Rows of the last statement as lists of fields (unaligned, tab-separated)."""
    run = subprocess.run([PSQL, "-X", "-q", "-A", "-t", "-F", "\t", "-v", "ON_ERROR_STOP=1"],
                         input=sql, capture_output=True, text=True)
    if check and run.returncode:
        raise AssertionError(f"psql failed: {run.stderr}\n{sql[:2000]}")
    return run if not check else [line.split("\t") for line in run.stdout.splitlines()]


def literal(s):
    return "'" + s.replace("'", "''") + "'"


class Extension(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        psql("CREATE EXTENSION IF NOT EXISTS tintl;\n"
             f"ALTER DATABASE postgres SET tintl.tables = {literal(TABLES)};\n")
        cls.h = tintl.open(language="de")

    @classmethod
    def tearDownClass(cls):
        cls.h.close()

    def test_the_table_file_setting(self):
        self.assertEqual(psql("SELECT tintl_tables();"), [[TABLES]])
        self.assertEqual(psql(f"SET tintl.tables = {literal(TABLES + '/TUINTL.TB')}; SELECT tintl_tables();"),
                         [[TABLES]])
        run = psql("SET tintl.tables = '/nowhere'; SELECT tintl_decode('\\x41', 'cp850');", check=False)
        self.assertIn("tintl_decode: no table file /nowhere/TUINTL.TB", run.stderr)

    def test_round_trips_of_every_page(self):
        pages = [cp for cp in self.h.codepages() if cp not in (1200, 932, 17316)]
        self.assertGreater(len(pages), 60)
        rows = psql("CREATE TEMP TABLE raw AS SELECT cp, decode(lpad(to_hex(i), 2, '0'), 'hex') AS b"
                    f" FROM unnest(ARRAY{pages}) cp, generate_series(1, 255) i;\n"
                    "SELECT cp, encode(b, 'hex'), encode(convert_to(tintl_decode(b, cp::text), 'UTF8'), 'hex'),"
                    " encode(tintl_encode(tintl_decode(b, cp::text), cp::text, 'replace'), 'hex'),"
                    " encode(tintl_translate(b, cp::text, 'utf-8'), 'hex') FROM raw;")
        self.assertEqual(len(rows), 255 * len(pages))
        bad = []
        for cp, b, text, back, utf8 in rows:
            want = self.h.decode(bytes.fromhex(b), int(cp), "replace")
            got = (bytes.fromhex(text).decode(), bytes.fromhex(back), bytes.fromhex(utf8).decode())
            if got != (want, self.h.encode(want, int(cp), errors="replace"), want):
                bad.append((cp, b, got))
        self.assertEqual(bad, [])
        # Shift-JIS and UTF-16 round trips, whole texts.
        text = "日本語のテキスト, Grüße 😀"
        self.assertEqual(psql(f"SELECT tintl_decode(tintl_encode({literal(text)}, 'utf-16be'), 'utf-16be'),"
                              f" tintl_decode(tintl_encode({literal(text[:8])}, 'sjis'), '932');"),
                         [[text, text[:8]]])

    def test_compare_as_the_library(self):
        for variant in (-1, 0, 1, 2, 3):
            with self.subTest(variant=variant):
                values = ", ".join(f"({literal(a)}, {literal(b)})" for a in WORDS for b in WORDS[:5])
                rows = psql(f"SELECT a, b, tintl_compare(a, b, 'de', {variant}) FROM (VALUES {values}) v(a, b);")
                for a, b, r in rows:
                    if variant >= 0:
                        want = self.h.compare(a, b, variant=variant)
                    else:
                        want = next((x for x in (self.h.compare(a, b, variant=v) for v in (0, 1, 2)) if x),
                                    (a > b) - (a < b))
                    self.assertEqual(int(r), want, (a, b))

    def test_order_by_sort_keys(self):
        words = list(WORDS)
        if os.path.exists("/usr/share/dict/ngerman"):
            with open("/usr/share/dict/ngerman", encoding="utf-8") as f:
                words += f.read().splitlines()[::20]
        values = ",".join(f"({literal(w)})" for w in words)
        ordered = [r[0] for r in psql(f"CREATE TABLE w AS SELECT * FROM (VALUES {values}) v(name);\n"
                                      "SELECT name FROM w ORDER BY tintl_sortkey(name, 'de');")]
        self.assertEqual(sorted(ordered), sorted(words))
        # In the comparison's order, pair by pair.
        pairs = ",".join(f"({literal(a)}, {literal(b)})" for a, b in zip(ordered, ordered[1:]))
        self.assertEqual(psql(f"SELECT count(*) FROM (VALUES {pairs}) p(a, b) WHERE tintl_compare(a, b, 'de') > 0;"),
                         [["0"]])
        # The tool's order, wherever it is the comparison's.
        tool = subprocess.run([os.environ["TINTL_CLI"], "sort", "-l", "de"], input="".join(w + "\n" for w in words),
                              capture_output=True, text=True, check=True).stdout.splitlines()
        pairs = ",".join(f"({literal(a)}, {literal(b)})" for a, b in zip(tool, tool[1:]))
        if psql(f"SELECT count(*) FROM (VALUES {pairs}) p(a, b) WHERE tintl_compare(a, b, 'de') > 0;") == [["0"]]:
            self.assertEqual(ordered, tool)
        # An expression index on the key, used by the plan.
        plan = psql("CREATE INDEX w_key ON w (tintl_sortkey(name, 'de')); ANALYZE w;\n"
                    "EXPLAIN SELECT name FROM w ORDER BY tintl_sortkey(name, 'de') LIMIT 5;")
        self.assertIn("Index Scan using w_key", " ".join(r[0] for r in plan))
        first = psql("SET enable_seqscan = off; SELECT name FROM w ORDER BY tintl_sortkey(name, 'de') LIMIT 5;")
        self.assertEqual([r[0] for r in first], ordered[:5])
        for variant in range(4):
            with self.subTest(variant=variant):
                one = [r[0] for r in psql(f"SELECT name FROM w ORDER BY tintl_sortkey(name, 'de', {variant}), name;")]
                pairs = ",".join(f"({literal(a)}, {literal(b)})" for a, b in zip(one, one[1:]))
                self.assertEqual(psql(f"SELECT count(*) FROM (VALUES {pairs}) p(a, b)"
                                      f" WHERE tintl_compare(a, b, 'de', {variant}) > 0;"), [["0"]])

    def test_bad_arguments(self):
        cases = [
            ("SELECT tintl_decode('\\x41', 'nope')", "tintl_decode: unknown code page 'nope'"),
            ("SELECT tintl_decode('\\x41', '4711')", "no conversion table for the code page"),
            ("SELECT tintl_decode('\\x814081', 'sjis')", "malformed input: malformed Shift-JIS at byte 2"),
            ("SELECT tintl_decode('\\x410042', 'utf-16le')", "malformed input: UTF-16 of an odd length"),
            ("SELECT tintl_decode('\\x41ff', 'utf-8')", "malformed input: malformed UTF-8 at byte 1"),
            ("SELECT tintl_encode('a€', 'cp850')", "character U\\+20AC \\(at character 1\\) is not in ibm850"),
            ("SELECT tintl_encode('a', 'cp850', 'loose')", "errors is 'strict', 'replace' or 'ignore'"),
            ("SELECT tintl_compare('a', 'b', 'xx')", "tintl_compare: .*no sort table"),
            ("SELECT tintl_compare('a', 'b', 'german')", "a language is two letters"),
            ("SELECT tintl_compare('a', 'b', 'de', 7)", "tintl_compare: a sort variant is 0 to 3"),
            ("SELECT tintl_sortkey('a', 'de', 4)", "tintl_sortkey: a sort variant is 0 to 3"),
            ("SELECT tintl_decode('\\x410042', 'cp850')", "tintl_decode: malformed input: U\\+0000 \\(at byte 1"),
        ]
        for sql, message in cases:
            with self.subTest(sql=sql):
                run = psql(sql + ";", check=False)
                self.assertNotEqual(run.returncode, 0)
                self.assertIn("ERROR:  tintl_", run.stderr)
                self.assertRegex(run.stderr, message)
        # STRICT: NULL in, NULL out.
        self.assertEqual(psql("SELECT tintl_decode(NULL, 'cp850') IS NULL, tintl_encode('a', NULL) IS NULL;"),
                         [["t", "t"]])

    def test_handles_per_backend(self):
        # Parallel workers and many calls in one backend: the same answers.
        rows = psql("SET max_parallel_workers_per_gather = 2; SET parallel_setup_cost = 0;"
                    " SET parallel_tuple_cost = 0; SET min_parallel_table_scan_size = 0;\n"
                    "CREATE TEMP TABLE n AS SELECT i FROM generate_series(1, 20000) i;\n"
                    "SELECT count(DISTINCT tintl_decode(decode(lpad(to_hex(1 + i % 255), 2, '0'), 'hex'), 'cp850'))"
                    " FROM n;")
        self.assertEqual(rows, [["255"]])


if __name__ == "__main__":
    unittest.main()
