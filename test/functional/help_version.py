#!/usr/bin/env python3
"""-?, -h, -help and -version print and exit 0 in an empty home directory, before any configuration file or
data directory is read or written, and leave no file behind."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_true  # noqa: E402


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


if __name__ == "__main__":
    HelpVersionTest().main()
