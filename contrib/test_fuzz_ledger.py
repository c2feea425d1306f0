#!/usr/bin/env python3
"""Tests of contrib/fuzz_ledger.py on a small tree of its own: two targets, a shared header."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fuzz_ledger  # noqa: E402


class FuzzLedgerTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        root = self.tmp.name
        self.saved = {name: getattr(fuzz_ledger, name)
                      for name in ("SRCDIR", "FUZZ_DIR", "CORPUS_DIR", "LEDGER", "SOURCES_DIR")}
        fuzz_ledger.SRCDIR = root
        fuzz_ledger.FUZZ_DIR = os.path.join(root, "src", "test", "fuzz")
        fuzz_ledger.CORPUS_DIR = os.path.join(fuzz_ledger.FUZZ_DIR, "corpus")
        fuzz_ledger.LEDGER = os.path.join(fuzz_ledger.CORPUS_DIR, "RUNS")
        fuzz_ledger.SOURCES_DIR = os.path.join(fuzz_ledger.CORPUS_DIR, "SOURCES")
        os.makedirs(os.path.join(fuzz_ledger.CORPUS_DIR, "alpha"))
        os.makedirs(os.path.join(root, "src", "util"))
        for path in ("src/test/fuzz/alpha.cpp", "src/test/fuzz/beta.cpp", "src/test/fuzz/fuzz.cpp",
                     "src/util/shared.h"):
            self.write(path, "// %s\n" % path)
        fuzz_ledger.write_rows({})
        self.snapshot = os.path.join(root, "snapshot")
        # The coverage of alpha's replay, as a build in another checkout names its files.
        self.coverage = os.path.join(root, "coverage.log")
        with open(self.coverage, "w") as f:
            f.write("COVERED_FUNC: hits: 3 edges: 2/4 Read(int) /elsewhere/build-fuzz/../src/util/shared.h:7\n"
                    "COVERED_FUNC: hits: 1 edges: 1/1 std::string::size() /usr/include/c++/12/bits/basic_string.h:9\n"
                    "UNCOVERED_FUNC: hits: 0 edges: 0/3 Beta() /elsewhere/src/test/fuzz/beta.cpp:3\n")

    def tearDown(self):
        for name, value in self.saved.items():
            setattr(fuzz_ledger, name, value)
        self.tmp.cleanup()

    def write(self, path, text):
        with open(os.path.join(fuzz_ledger.SRCDIR, path), "w") as f:
            f.write(text)

    def run_tool(self, *args):
        out = io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(out):
            status = fuzz_ledger.main(["fuzz_ledger.py"] + list(args))
        return status, out.getvalue()

    def campaign(self, runs):
        self.assertEqual(self.run_tool("snapshot", self.snapshot)[0], 0)
        status, out = self.run_tool("record", "alpha", str(runs), "10", "20", "2027-01-02", self.coverage,
                                    self.snapshot)
        self.assertEqual(status, 0, out)

    def row(self, target):
        return fuzz_ledger.read_rows()[target]

    def test_runs_add_up_on_the_same_code_and_start_again_on_changed_code(self):
        self.campaign(600)
        with open(os.path.join(fuzz_ledger.SOURCES_DIR, "alpha")) as f:
            listed = [line.split()[1] for line in f]
        self.assertEqual(listed, ["src/test/fuzz/alpha.cpp", "src/util/shared.h"])
        self.campaign(400)
        self.assertEqual(self.run_tool("runs", "alpha"), (0, "1000\n"))
        # A file the target's corpus reached changes: no runs on this code, and the check says which file.
        self.write("src/util/shared.h", "// changed\n")
        self.assertEqual(self.run_tool("runs", "alpha"), (0, "0\n"))
        status, out = self.run_tool("check")
        self.assertEqual(status, 0)
        self.assertIn("alpha: code changed since its 1000 runs (src/util/shared.h)", out)
        self.assertIn("not yet run: beta", out)
        self.campaign(50)
        self.assertEqual((self.row("alpha")["runs"], self.row("alpha")["earlier"]), ("50", "1000"))
        self.assertIn("1 current, 0 changed", self.run_tool("check")[1])

    def test_an_edit_during_the_campaign_counts_against_the_snapshot(self):
        self.run_tool("snapshot", self.snapshot)
        self.write("src/util/shared.h", "// edited while the campaign ran\n")
        self.run_tool("record", "alpha", "5", "1", "1", "2027-01-02", self.coverage, self.snapshot)
        self.assertEqual(self.run_tool("runs", "alpha"), (0, "0\n"))

    def test_malformed_ledgers_fail_the_check(self):
        self.campaign(600)
        with open(fuzz_ledger.LEDGER) as f:
            good = f.read()
        alpha = [line for line in good.splitlines() if line.startswith("alpha")][0]
        cases = {
            "no row": good.replace(alpha + "\n", ""),
            "a second row": good + alpha + "\n",
            "a row of no target": good + "gamma 0 - - - - 0\n",
            "a missing field": good.replace(alpha, alpha.rsplit(None, 1)[0]),
            "runs not a count": good.replace(alpha, alpha.replace(" 600 ", " 6e2 ")),
            "runs on no code": good.replace("beta                                0", "beta                                7"),
        }
        for name, text in cases.items():
            with self.subTest(name):
                with open(fuzz_ledger.LEDGER, "w") as f:
                    f.write(text)
                self.assertEqual(self.run_tool("check")[0], 1)
        with open(fuzz_ledger.LEDGER, "w") as f:
            f.write(good)
        with open(os.path.join(fuzz_ledger.SOURCES_DIR, "alpha"), "a") as f:
            f.write("0123456789abcdef  src/util/other.h\n")
        status, out = self.run_tool("check")
        self.assertEqual(status, 1)
        self.assertIn("does not hash to the ledger's code", out)


if __name__ == "__main__":
    unittest.main()
