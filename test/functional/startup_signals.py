#!/usr/bin/env python3
"""SIGINT and SIGTERM while the node starts and imports the fixture chain: every exit is status 0 or 1 with a log
line that says why, never a death by signal or an assertion, and each restart reaches the fixture's tip.

First the signal comes right after a fresh node logs that it has read the whole file (chain selection may not have
connected anything yet), then at random moments; --signals N sets how many (the CTest run keeps a few)."""
import os
import random
import shutil
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.util import TestFailure, assert_equal, assert_in, assert_true, wait_until  # noqa: E402

ARGS = ["-maxtipage=2000000000"]
# What an orderly end of a start cut short leaves as its last words.
EXIT_REASONS = ["Shutdown: done"]


def wait_for_text(node, mark, text, timeout=60):
    deadline = time.time() + timeout
    while text not in node.log_since(mark):
        if not node.is_running() or time.time() > deadline:
            raise TestFailure("no %r before the node ended" % text)
        time.sleep(0.001)


class StartupSignalsTest(CorvaneTestFramework):
    def add_options(self, parser):
        parser.add_argument("--signals", type=int, default=6, help="signals at random moments")

    def run_test(self):
        self.main = Fixture(self.options.srcdir, "chain-main")
        node = self.nodes[0]
        self.load = ["-loadblock=" + self.main.path]

        for sig in (signal.SIGINT, signal.SIGTERM):
            shutil.rmtree(node.netdir, ignore_errors=True)
            mark = node.log_mark()
            node.start(ARGS + self.load)
            wait_for_text(node, mark, "Loaded 120 blocks from external file")
            self.interrupt(node, sig, mark, "%s after the file was read" % sig.name)
            self.restart_to_tip(node)

        start = time.time()
        shutil.rmtree(node.netdir, ignore_errors=True)
        self.restart_to_tip(node)
        duration = time.time() - start
        seed = random.randrange(1 << 30)
        rng = random.Random(seed)
        print("random signals: seed %d, one start with its import takes %.2fs" % (seed, duration))
        for i in range(self.options.signals):
            if rng.random() < 0.5:
                shutil.rmtree(node.netdir, ignore_errors=True)
            sig = rng.choice([signal.SIGINT, signal.SIGTERM])
            mark = node.log_mark()
            node.start(ARGS + self.load)
            # Before main() runs, the kernel's default action ends any process; the node installs its handlers
            # first thing there.
            wait_until(lambda: node.catches_sigterm() or not node.is_running(), timeout=60,
                       what="the signal handlers")
            time.sleep(rng.uniform(0, duration))
            self.interrupt(node, sig, mark, "signal %d (%s)" % (i, sig.name))
            self.restart_to_tip(node)

    def interrupt(self, node, sig, mark, what):
        if node.is_running():
            node.send_signal(sig)
        code = node.wait_for_exit(expected_code=None)
        log = node.log_since(mark)
        if code not in (0, 1):
            raise TestFailure("%s: exit status %d; log tail:\n%s" % (what, code, log[-2000:]))
        assert_true("Assertion" not in log and "Assertion" not in open(node.stderr_path).read(),
                    "%s: an assertion failed" % what)
        if log:
            assert_true(any(reason in log for reason in EXIT_REASONS), "%s: the log does not say why it ended" % what)

    def restart_to_tip(self, node):
        mark = node.log_mark()
        node.start(ARGS + self.load + ["-stopafterblockimport"])
        assert_equal(node.wait_for_exit(expected_code=None), 0, "exit status of the restart")
        log = node.log_since(mark)
        assert_in("Stopping after block import", log, "the restart finished its import")
        best = [line for line in log.splitlines() if "UpdateTip: new best=" in line]
        # A restart that finds the chain complete logs no new tip; the chain state line says where it stands.
        at_tip = (best and "height=%d " % self.main.tip["height"] in best[-1]) or \
            ("hashBestChain=%s height=%d" % (self.main.tip["hash"], self.main.tip["height"])) in log
        assert_true(at_tip, "the restart reaches the fixture's tip")


if __name__ == "__main__":
    StartupSignalsTest().main()
