"""The Dask recipe on a LocalCluster of two worker processes, against the
tintl tool on the same files.

Environment (set by CTest): TINTL_CLI, TINTL_TABLES, TINTL_LIBRARY and
PYTHONPATH for the package and the recipe.
"""

import os
import subprocess
import tempfile
import unittest

import tintl
import tintl_dask

CLI = os.environ["TINTL_CLI"]

TEXT = "Grüße aus Köln, naïve Ärzte: 12 € für Öl.\nZweite Zeile.\n"
RUSSIAN = "Съешь же ещё этих мягких французских булок.\n"
JAPANESE = "日本語のテキスト、カタカナ。\n"


class Recipe(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.client, cls.cluster = tintl_dask.make_client(2, None)
        cls.tmp = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.cluster.close()
        cls.tmp.cleanup()

    def test_convert_a_directory(self):
        src, dst = os.path.join(self.tmp.name, "src"), os.path.join(self.tmp.name, "dst")
        os.makedirs(src)
        with tintl.open() as h:
            files = {
                "letter.cp850": h.encode(TEXT * 50, "cp850", errors="replace"),
                "letter-ansi.windows-1252": h.encode(TEXT * 50, 1252),
                "letter-host.ibm037": h.encode(TEXT, 37, errors="replace"),
                "brief.koi8-r": h.encode(RUSSIAN * 20, "koi8-r"),
                # Shift-JIS with malformed bytes: a lead byte before an
                # ASCII byte, one cut off; 0xA0 is a character of its own.
                "memo.shift_jis": h.encode(JAPANESE, 932) + b"\xa0ok\x81\nend\x81",
                "clean.shift_jis": h.encode(JAPANESE * 30, 932),
            }
        for name, data in files.items():
            with open(os.path.join(src, name), "wb") as f:
                f.write(data)
        reports = {r["file"]: r for r in tintl_dask.convert_directory(self.client, src, dst)}
        self.assertEqual(set(reports), set(files))
        for name in files:
            with self.subTest(name=name):
                stem, _, cp = name.rpartition(".")
                tool = subprocess.run([CLI, "convert", "-c", "-f", cp, "-t", "utf-8", os.path.join(src, name)],
                                      capture_output=True)
                with open(os.path.join(dst, stem), "rb") as f:
                    self.assertEqual(f.read(), tool.stdout)
                messages = tool.stderr.decode().count(", dropped\n")
                self.assertEqual(reports[name]["malformed"], messages, tool.stderr)
                self.assertEqual(reports[name]["replaced"], 0)
        self.assertEqual(reports["memo.shift_jis"]["malformed"], 2)
        # Every worker that converted opened one handle and kept it.
        counts = self.client.run(lambda dask_worker: len(getattr(dask_worker, "_tintl_handles", {})))
        self.assertTrue(all(n <= 1 for n in counts.values()), counts)
        self.assertGreaterEqual(sum(counts.values()), 1)

    def test_convert_into_a_legacy_page_counts_replacements(self):
        src, dst = os.path.join(self.tmp.name, "src2"), os.path.join(self.tmp.name, "dst2")
        os.makedirs(src)
        with open(os.path.join(src, "note.utf-8"), "wb") as f:
            f.write(TEXT.encode())
        [report] = tintl_dask.convert_directory(self.client, src, dst, to="cp850")
        self.assertEqual(report["replaced"], 1)  # the euro sign
        with tintl.open() as h, open(os.path.join(dst, "note"), "rb") as f:
            self.assertEqual(f.read(), h.encode(TEXT, 850, errors="replace"))

    def test_sort_across_partitions(self):
        words_file = os.path.join(self.tmp.name, "words")
        with open("/usr/share/dict/ngerman", encoding="utf-8") if os.path.exists("/usr/share/dict/ngerman") \
                else open(os.devnull) as f:
            words = f.read().splitlines()[::37]
        words += ["Zebra", "zon", "Apfel", "aal", "Äpfel", "Aachen", "äb", "Apfel"]
        with open(words_file, "w", encoding="utf-8") as f:
            f.write("".join(w + "\n" for w in words))
        out = os.path.join(self.tmp.name, "sorted")
        n = tintl_dask.sort_words(self.client, words_file, out, "de", partitions=4)
        key = tintl_dask.byte_key("de")
        with open(out, encoding="utf-8") as f:
            ours = f.read().splitlines()
        self.assertEqual(ours, sorted(words, key=key))
        # The same file as the tool sorts it: both take the multi-level order.
        tool = subprocess.run([CLI, "sort", "-l", "de", words_file], capture_output=True, check=True)
        self.assertEqual(ours, tool.stdout.decode("utf-8").splitlines())
        # German order, not the bytes': Ä with A, after it only on the accent.
        self.assertLess(ours.index("Apfel"), ours.index("Äpfel"))
        self.assertLess(ours.index("Äpfel"), ours.index("Zebra"))
        self.assertEqual(n, len(words))


if __name__ == "__main__":
    unittest.main()
