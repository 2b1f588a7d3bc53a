"""The SQLite extension, through Python's sqlite3 module and the sqlite3 shell.

Environment (set by CTest): TINTL_SQLITE_EXT (the module, without its
suffix as .load takes it), TINTL_SQLITE3 (the shell), TINTL_TABLES, TINTL_CLI (the tintl tool),
TINTL_LIBRARY and PYTHONPATH for the Python package, the reference for
every code page; TINTL_CMAKE and TINTL_BUILD_DIR to install the build.
"""

import os
import sqlite3
import subprocess
import tempfile
import unittest

import tintl

EXT = os.environ["TINTL_SQLITE_EXT"]
CLI = os.environ["TINTL_CLI"]
TABLES = os.environ["TINTL_TABLES"]
SHELL = os.environ.get("TINTL_SQLITE3", "sqlite3")
# The tool brings its own sanitizer runtime in a sanitizer build: it runs
# without the one preloaded into the interpreter and the shell.
TOOL_ENV = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}

# German words whose multi-level order has case and accents deciding late.
WORDS = ["Zebra", "zon", "Apfel", "aal", "Äpfel", "Aachen", "äb", "Müller", "muller", "Mueller",
         "Straße", "strasse", "Strasse", "Öl", "ol", "Ofen", "apfel"]


def connect(env_tables=True):
    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(EXT)
    db.enable_load_extension(False)
    return db


def tool_sort(words, *args):
    out = subprocess.run([CLI, "sort", "-l", "de", *args], input="".join(w + "\n" for w in words),
                         capture_output=True, text=True, check=True, env=TOOL_ENV).stdout
    return out.splitlines()


def words_table(db, words=WORDS):
    db.execute("CREATE TABLE t (name TEXT)")
    db.executemany("INSERT INTO t VALUES (?)", [(w,) for w in words])


def pairwise_ordered(h, words, variant=None):
    """Whether words are in the library's order (the multi-level order, or one variant), adjacent pair by pair,
    as the Python package compares them."""
    for a, b in zip(words, words[1:]):
        if h.compare(a, b, variant=variant) > 0:
            return False
    return True


class Collations(unittest.TestCase):
    def setUp(self):
        self.db = connect()
        words_table(self.db)
        self.h = tintl.open(language="de")

    def tearDown(self):
        self.db.close()
        self.h.close()

    def names(self, sql):
        return [r[0] for r in self.db.execute(sql)]

    def test_order_by_each_collation(self):
        multi = self.names("SELECT name FROM t ORDER BY name COLLATE tintl_de")
        self.assertEqual(sorted(WORDS), sorted(multi))
        self.assertTrue(pairwise_ordered(self.h, multi))
        # Case and accents count less than a later letter: Äpfel sits with
        # the other apfels, before "äb" only by its letters.
        self.assertLess(multi.index("Aachen"), multi.index("aal"))
        self.assertLess(multi.index("Zebra"), multi.index("zon"))
        for variant in range(4):
            with self.subTest(variant=variant):
                one = self.names(f"SELECT name FROM t ORDER BY name COLLATE tintl_de_{variant}, name")
                self.assertTrue(pairwise_ordered(self.h, one, variant))
        # A word list, ASCII and not, mixed with the cases above and words
        # past U+00FF: ASCII text is compared without conversion, the rest of
        # Latin 1 as its bytes, other text as UTF-16, pairs of any two kinds
        # alike, and must come out in the same order.
        if os.path.exists("/usr/share/dict/ngerman"):
            with open("/usr/share/dict/ngerman", encoding="utf-8") as f:
                sample = f.read().splitlines()[::150]
            sample += ["Łódź", "Lodz", "Œuvre", "Oeuvre", "œuvre", "Ωmega", "Straßenbahn", "Ärger\u0308"]
            self.db.executemany("INSERT INTO t VALUES (?)", [(w,) for w in sample])
            for collation, variant in [("tintl_de", None), ("tintl_de_0", 0), ("tintl_de_2", 2)]:
                with self.subTest(collation=collation):
                    listed = self.names(f"SELECT name FROM t ORDER BY name COLLATE {collation}, name")
                    self.assertTrue(pairwise_ordered(self.h, listed, variant))
            self.db.execute("DELETE FROM t WHERE rowid > ?", (len(WORDS),))
        # Names are case-insensitive in SQL, as every collation's is.
        self.assertEqual(multi, self.names("SELECT name FROM t ORDER BY name COLLATE TINTL_DE"))

    def test_index_on_the_collation_is_used(self):
        self.db.execute("CREATE INDEX t_de ON t (name COLLATE tintl_de)")
        plan = " ".join(r[-1] for r in self.db.execute(
            "EXPLAIN QUERY PLAN SELECT name FROM t ORDER BY name COLLATE tintl_de"))
        self.assertIn("t_de", plan)
        self.assertNotIn("TEMP B-TREE", plan)
        through_index = self.names("SELECT name FROM t ORDER BY name COLLATE tintl_de")
        self.assertTrue(pairwise_ordered(self.h, through_index))
        # A range scan on the index: the words from "M" up to "O" in German order.
        ranged = self.names("SELECT name FROM t WHERE name COLLATE tintl_de >= 'M' AND "
                            "name COLLATE tintl_de < 'O' ORDER BY name COLLATE tintl_de")
        self.assertEqual(sorted(ranged), sorted(w for w in WORDS if w[0] in "Mm"))

    def test_group_by_and_distinct(self):
        # Variant 0 alone is the primary level: case and accents are equal.
        groups = dict(self.db.execute(
            "SELECT lower(min(name)), count(*) FROM t GROUP BY name COLLATE tintl_de_0"))
        self.assertEqual(groups["apfel"], 3)  # Apfel, apfel, Äpfel
        self.assertEqual(self.db.execute(
            "SELECT count(DISTINCT name COLLATE tintl_de_0) FROM t WHERE name IN ('Öl', 'ol')").fetchone()[0], 1)
        # The multi-level order tells every two different words apart.
        self.assertEqual(self.db.execute("SELECT count(DISTINCT name COLLATE tintl_de) FROM t").fetchone()[0],
                         len(set(WORDS)))

    def test_every_language_of_the_table_file(self):
        listing = subprocess.run([CLI, "tables", "list"], capture_output=True, text=True, check=True,
                                 env=TOOL_ENV).stdout
        languages = sorted({line.split()[0] for line in listing.splitlines() if " variant " in line})
        self.assertGreater(len(languages), 20)
        for lang in languages:
            with self.subTest(lang=lang):
                self.db.execute(f"SELECT name FROM t ORDER BY name COLLATE tintl_{lang}").fetchall()
        with self.assertRaisesRegex(sqlite3.OperationalError, "no such collation sequence: tintl_xx"):
            self.db.execute("SELECT name FROM t ORDER BY name COLLATE tintl_xx")
        with self.assertRaisesRegex(sqlite3.OperationalError, "no such collation sequence"):
            self.db.execute("SELECT name FROM t ORDER BY name COLLATE tintl_de_4")


class SortKeys(unittest.TestCase):
    def setUp(self):
        self.db = connect()
        words_table(self.db)

    def tearDown(self):
        self.db.close()

    def names(self, sql):
        return [r[0] for r in self.db.execute(sql)]

    def test_keys_in_the_collations_order(self):
        for key, collation in [("tintl_sortkey(name, 'de')", "tintl_de"),
                               *((f"tintl_sortkey(name, 'de', {v})", f"tintl_de_{v}") for v in range(4))]:
            with self.subTest(key=key):
                by_key = self.names(f"SELECT name FROM t ORDER BY {key}, name")
                self.assertEqual(by_key, self.names(f"SELECT name FROM t ORDER BY name COLLATE {collation}, name"))
        # A stored key column, with an index the plan uses.
        self.db.execute("ALTER TABLE t ADD COLUMN key BLOB")
        self.db.execute("UPDATE t SET key = tintl_sortkey(name, 'de')")
        self.db.execute("CREATE INDEX t_key ON t (key)")
        plan = " ".join(r[-1] for r in self.db.execute("EXPLAIN QUERY PLAN SELECT name FROM t ORDER BY key"))
        self.assertIn("t_key", plan)
        self.assertEqual(self.names("SELECT name FROM t ORDER BY key"),
                         self.names("SELECT name FROM t ORDER BY name COLLATE tintl_de"))
        # The tool's order, wherever it is the keys' order.
        ours = self.names("SELECT name FROM t ORDER BY key")
        tool = tool_sort(WORDS)
        keys = dict(self.db.execute("SELECT name, key FROM t"))
        if all(keys[a] <= keys[b] for a, b in zip(tool, tool[1:])):
            self.assertEqual(ours, tool)

    def test_text_keys_in_the_blob_keys_order(self):
        # Words of several scripts and lengths, so that keys hold every kind
        # of byte (three-byte steps of 0xFF, tie headers, long runs).
        words = WORDS + ["", "a", "Łódź", "Œuvre", "Ωmega", "日本語", "Ärger\u0308", "x" * 200, "Ab" * 90]
        for name in ("ngerman", "french", "polish", "ukrainian"):
            path = os.path.join("/usr/share/dict", name)
            if os.path.exists(path):
                with open(path, encoding="utf-8") as f:
                    words += f.read().splitlines()[::97]
        for args in ["'de'", "'de', 0", "'de', 2", "'fr'"]:
            with self.subTest(args=args):
                rows = [self.db.execute(f"SELECT tintl_sortkey(?1, {args}), tintl_sortkey_text(?1, {args})",
                                        (w,)).fetchone() for w in words]
                self.assertTrue(all(t.isascii() and "\0" not in t for _, t in rows))
                by_blob = sorted(rows, key=lambda r: r[0])
                self.assertEqual(by_blob, sorted(rows, key=lambda r: r[1].encode()))
                # Equal texts exactly where the keys are equal.
                self.assertEqual(len({k for k, _ in rows}), len({t for _, t in rows}))
        # A stored column, with an index the plan uses, in the collation's
        # order.
        self.db.execute("ALTER TABLE t ADD COLUMN tkey TEXT")
        self.db.execute("UPDATE t SET tkey = tintl_sortkey_text(name, 'de')")
        self.db.execute("CREATE INDEX t_tkey ON t (tkey)")
        plan = " ".join(r[-1] for r in self.db.execute("EXPLAIN QUERY PLAN SELECT name FROM t ORDER BY tkey"))
        self.assertIn("t_tkey", plan)
        self.assertNotIn("TEMP B-TREE", plan)
        self.assertEqual(self.names("SELECT name FROM t ORDER BY tkey"),
                         self.names("SELECT name FROM t ORDER BY name COLLATE tintl_de"))

    def test_bad_arguments(self):
        for function in ("tintl_sortkey", "tintl_sortkey_text"):
            for sql, message in [(f"SELECT {function}('a', 'xx')", f"{function}: .*no sort table"),
                                 (f"SELECT {function}('a', 'german')", "a language is two letters"),
                                 (f"SELECT {function}('a', 'de', 4)", f"{function}: a sort variant is 0 to 3"),
                                 (f"SELECT {function}('a', 'de', '1')", "a sort variant is 0 to 3"),
                                 (f"SELECT {function}(CAST(x'c3' AS TEXT), 'de')", "malformed UTF-8 at byte 0")]:
                with self.subTest(sql=sql):
                    with self.assertRaisesRegex(sqlite3.OperationalError, message):
                        self.db.execute(sql).fetchall()
            self.assertEqual(self.db.execute(f"SELECT {function}(NULL, 'de'), {function}('a', NULL)").fetchone(),
                             (None, None))


def page_samples(cp):
    """Byte strings of every character of a page: each byte of a
    single-byte page, every valid pair of Shift-JIS."""
    if cp == 932:
        singles = [bytes([b]) for b in range(0x100) if b < 0x80 or 0xA1 <= b <= 0xDF]
        pairs = [bytes([a, b]) for a in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
                 for b in range(0x40, 0xFD) if b != 0x7F]
        return singles + pairs
    return [bytes([b]) for b in range(0x100)]


class CodePages(unittest.TestCase):
    def setUp(self):
        self.db = connect()
        self.h = tintl.open()

    def tearDown(self):
        self.db.close()
        self.h.close()

    def test_round_trips_of_every_page(self):
        pages = [cp for cp in self.h.codepages() if cp not in (1200, 17316)]
        self.assertGreater(len(pages), 60)
        self.db.execute("CREATE TABLE raw (cp INTEGER, b BLOB)")
        for cp in pages:
            self.db.executemany("INSERT INTO raw VALUES (?, ?)", [(cp, s) for s in page_samples(cp)])
        rows = self.db.execute("SELECT cp, b, tintl_decode(b, cp), tintl_encode(tintl_decode(b, cp), cp, 'replace'),"
                               " tintl_translate(b, cp, 'utf-8') FROM raw").fetchall()
        bad = []
        for cp, b, text, back, utf8 in rows:
            want = self.h.decode(b, cp, "replace")
            if (text, back, utf8) != (want, self.h.encode(want, cp, errors="replace"), want.encode()):
                bad.append((cp, b, text, back))
        self.assertEqual(bad, [])
        # A page's own characters come back exactly, as a whole column too.
        for cp in (850, 1252, 932, 20273, 866):
            with self.subTest(cp=cp):
                whole = b"".join(s for s in page_samples(cp) if self.h.encode(self.h.decode(s, cp, "replace"), cp,
                                                                             errors="replace") == s)
                self.assertEqual(self.db.execute("SELECT tintl_encode(tintl_decode(?1, ?2), ?2)",
                                                 (whole, cp)).fetchone()[0], whole)

    def test_encode_errors(self):
        q = lambda *a: self.db.execute(f"SELECT tintl_encode({', '.join('?' * len(a))})", a).fetchone()[0]
        self.assertEqual(q("Grüße €", "cp1252"), b"Gr\xfc\xdfe \x80")
        self.assertEqual(q("Grüße €", "cp850", "replace"), self.h.encode("Grüße €", 850, errors="replace"))
        self.assertEqual(q("Grüße €", "cp850", "ignore"), b"Gr\x81\xe1e ")
        self.assertEqual(q("日本😀", "utf-16be"), "日本😀".encode("utf-16-be"))
        self.assertEqual(q("日本😀", "utf-16le"), "日本😀".encode("utf-16-le"))
        self.assertEqual(q("", "cp850"), b"")
        with self.assertRaisesRegex(sqlite3.OperationalError, r"tintl_encode: character U\+20AC .* not in ibm850"):
            q("Grüße €", "cp850")
        with self.assertRaisesRegex(sqlite3.OperationalError, r"U\+1F600 .* not in windows-1252"):
            q("a😀", 1252)

    def test_names_as_the_tool_takes_them(self):
        listing = subprocess.run([CLI, "-l"], capture_output=True, text=True, check=True,
                                 env=TOOL_ENV).stdout.splitlines()[1:]
        checked = 0
        for line in listing:
            number, name, _, rest = line.split(None, 3)
            aliases = rest.split(" (")[0].split(", ") if not rest.startswith("(") else []
            for alias in [name, name.upper(), number, *aliases]:
                self.assertEqual(self.db.execute("SELECT tintl_codepage(?)", (alias,)).fetchone()[0], int(number),
                                 alias)
                checked += 1
        self.assertGreater(checked, 300)
        self.assertEqual(self.db.execute("SELECT tintl_codepage('Windows_1252'), tintl_codepage('cp 850')")
                         .fetchone(), (1252, 850))

    def test_bad_arguments(self):
        cases = [
            ("SELECT tintl_decode(x'41', 'nope')", "tintl_decode: unknown code page 'nope'"),
            ("SELECT tintl_decode(x'41', 0)", "unknown code page 0"),
            ("SELECT tintl_decode(x'41', 4711)", "no conversion table for the code page"),
            ("SELECT tintl_decode(x'8140' || x'81', 'sjis')", "malformed input: malformed Shift-JIS at byte 2"),
            ("SELECT tintl_decode(x'a0', 932)", "malformed input: malformed Shift-JIS at byte 0"),
            ("SELECT tintl_decode(x'410042', 1200)", "malformed input: UTF-16 of an odd length"),
            ("SELECT tintl_decode(x'00d8', 1200)", "malformed input: a lone surrogate U[+]D800"),
            ("SELECT tintl_decode(x'41ff', 'utf-8')", "malformed input: malformed UTF-8 at byte 1"),
            ("SELECT tintl_encode(CAST(x'41c3' AS TEXT), 1252)", "malformed input: malformed UTF-8 at byte 1"),
            ("SELECT tintl_encode('a', 1252, 'loose')", "errors is 'strict', 'replace' or 'ignore'"),
            ("SELECT tintl_translate(x'41', 850, 'nope')", "tintl_translate: unknown code page"),
            ("SELECT tintl_tables('/nowhere')", "tintl_tables: no table file /nowhere/TUINTL.TB"),
        ]
        for sql, message in cases:
            with self.subTest(sql=sql):
                with self.assertRaisesRegex(sqlite3.OperationalError, message):
                    self.db.execute(sql).fetchall()
        # NULL in, NULL out: never for a failure.
        self.assertEqual(self.db.execute("SELECT tintl_decode(NULL, 850), tintl_encode('a', NULL)").fetchone(),
                         (None, None))
        self.assertEqual(self.db.execute("SELECT tintl_decode(x'', 850)").fetchone(), ("",))

    def test_naming_the_table_file(self):
        with tempfile.TemporaryDirectory() as empty:
            env = dict(os.environ, TINTL_TABLES=empty)
            script = f".load {EXT}\nSELECT tintl_decode(x'41', 850);\n"
            run = subprocess.run([SHELL, ":memory:"], input=script, env=env, capture_output=True, text=True)
            self.assertIn(f"TINTL_TABLES={empty} holds no table file", run.stderr)
            # Named from SQL, the directory or the file itself.
            script = (f".load {EXT}\nSELECT tintl_tables('{TABLES}/TUINTL.TB');\n"
                      "SELECT tintl_decode(x'81', 850);\n")
            run = subprocess.run([SHELL, ":memory:"], input=script, env=env, capture_output=True, text=True)
            self.assertEqual((run.stdout, run.returncode), (f"{TABLES}\nü\n", 0), run.stderr)


class Installed(unittest.TestCase):
    def test_the_installed_table_file_wherever_the_prefix_moves(self):
        with tempfile.TemporaryDirectory() as tmp:
            prefix = os.path.join(tmp, "prefix")
            subprocess.run([os.environ["TINTL_CMAKE"], "--install", os.environ["TINTL_BUILD_DIR"], "--prefix", prefix],
                           check=True, capture_output=True, env=TOOL_ENV)
            moved = os.path.join(tmp, "moved")
            os.rename(prefix, moved)
            env = {k: v for k, v in os.environ.items() if k != "TINTL_TABLES"}
            script = f".load {moved}/lib/tintl_sqlite\nSELECT tintl_tables(), tintl_decode(x'81', 850);\n"
            run = subprocess.run([SHELL, ":memory:"], input=script, env=env, capture_output=True, text=True)
            self.assertEqual((run.stdout, run.returncode), (f"{moved}/share/tintl|ü\n", 0), run.stderr)


class Shell(unittest.TestCase):
    def test_the_sqlite3_shell(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "words.db")
            script = "\n".join([
                f".load {EXT}",
                "CREATE TABLE t (name TEXT);",
                *(f"INSERT INTO t VALUES ('{w}');" for w in WORDS),
                "CREATE INDEX t_de ON t (name COLLATE tintl_de);",
                "SELECT name FROM t ORDER BY name COLLATE tintl_de;",
                "SELECT hex(tintl_encode('Grüße', 'cp850'));",
                ""])
            run = subprocess.run([SHELL, path], input=script, capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stderr)
            *order, encoded = run.stdout.splitlines()
            with tintl.open(language="de") as h:
                self.assertTrue(pairwise_ordered(h, order))
            self.assertEqual(encoded, "477281E165")
            # The index names the collation: a connection without the
            # extension cannot use it, one with it reads the index again.
            run = subprocess.run([SHELL, path, "PRAGMA integrity_check;"], capture_output=True, text=True)
            self.assertIn("no such collation sequence: tintl_de", run.stdout + run.stderr)
            run = subprocess.run([SHELL, path], input=f".load {EXT}\nPRAGMA integrity_check;\n",
                                 capture_output=True, text=True)
            self.assertEqual(run.stdout, "ok\n", run.stderr)


if __name__ == "__main__":
    unittest.main()
