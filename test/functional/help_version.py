#!/usr/bin/env python3
"""-?, -h, -help and -version print and exit 0 in an empty home directory, before any configuration file or
data directory is read or written, and leave no file behind. The option reference, with and without -help-debug,
and the version text with the licence are compared with their golden files in data/; --update rewrites those files
from the daemon's output (read the diff before committing it)."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.util import TestFailure, assert_equal, assert_in, assert_true  # noqa: E402


class HelpVersionTest(CorvaneTestFramework):
    num_nodes = 0

    def run_test(self):
        home = os.path.join(self.options.tmpdir, "home")
        os.makedirs(home)
        env = dict(os.environ, HOME=home)
        cases = [
            (["-?"], True),
            (["-h"], True),
            (["-help"], True),
            (["--help"], True),
            (["-version"], False),
            (["-help", "-help-debug"], True),
            (["-testnet", "-help"], True),
        ]
        for args, help_expected in cases:
            res = subprocess.run([self.options.corvaned] + args, capture_output=True, text=True, timeout=60, env=env)
            assert_equal(res.returncode, 0, "exit code of %s" % args)
            assert_true(res.stdout.startswith("Corvane Daemon version v13.2.0"), "version line of %s" % args)
            if help_expected:
                assert_in("Usage:\n  corvaned [options]", res.stdout, "usage of %s" % args)
                assert_in("  -datadir=<dir>\n", res.stdout, "option list of %s" % args)
                assert_equal("  -checkmempool=<n>\n" in res.stdout, "-help-debug" in args,
                             "debug options of %s" % args)
            else:
                assert_true("Usage:" not in res.stdout, "-version prints no option list")
            assert_equal(os.listdir(home), [], "files left in the home directory by %s" % args)

        self.check_golden(env)

    def add_options(self, parser):
        parser.add_argument("--update", action="store_true", help="rewrite the golden files from the output")

    def check_golden(self, env):
        cases = [
            (["-h"], "help.txt"),
            (["-?", "-help-debug"], "help-debug.txt"),
            (["-help", "-help-debug=0"], "help.txt"),
            (["-version"], "version.txt"),
            (["-version=0"], "version.txt"),
        ]
        for args, name in cases:
            res = subprocess.run([self.options.corvaned] + args, capture_output=True, text=True, timeout=60, env=env)
            assert_equal(res.returncode, 0, "exit code of %s" % args)
            # The lower bound of -par is the machine's core count; the golden files hold it for four cores (up to
            # 99 cores wrap the same way), and their version line has no commit id.
            out = re.sub(r"threads \(-\d+ to 16,", "threads (-4 to 16,", res.stdout)
            # The commit id after "-g" changes with every commit.
            out = re.sub(r"^(Corvane Daemon version v[0-9.]+-g)[0-9a-f]*\n", r"\1\n", out)
            path = os.path.join(self.options.srcdir, "test", "functional", "data", name)
            if self.options.update:
                with open(path, "w") as f:
                    f.write(out)
            with open(path) as f:
                golden = f.read()
            if out != golden:
                first = next(i for i, (a, b) in enumerate(zip(out.splitlines() + [""], golden.splitlines() + [""]))
                             if a != b)
                raise TestFailure("%s differs from data/%s at line %d:\n  got:    %r\n  wanted: %r"
                                     % (args, name, first + 1, (out.splitlines() + [""])[first],
                                        (golden.splitlines() + [""])[first]))


if __name__ == "__main__":
    HelpVersionTest().main()
