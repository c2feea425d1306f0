#!/usr/bin/env python3
"""The daemon's life: start-up lines, pid file, data-directory lock, log rotation on SIGHUP,
clean exit on SIGTERM, and the checks that stop a start before anything is touched."""
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_true, read_file  # noqa: E402


class NodeLifecycleTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        self.check_refused_starts(node)

        node.start()
        node.wait_for_log("init message: Done loading")
        log = node.debug_log()
        assert_in("Corvane version v13.2.0-g", log, "start banner")
        assert_in("Using data directory %s" % node.netdir, log, "data directory line")
        pidfile = os.path.join(node.netdir, "corvaned.pid")
        assert_equal(read_file(pidfile), "%d\n" % node.process.pid, "pid file")

        # A second node on the same data directory is refused and leaves the first running.
        code, _, err = node.run_to_exit()
        assert_equal(code, 1, "exit code of a second node")
        assert_in("Cannot obtain a lock on data directory", err, "lock message")
        assert_true(node.is_running(), "the first node keeps running")

        # A rotator moves the log away; after SIGHUP the next line goes to a fresh debug.log.
        rotated = node.debug_log_path + ".1"
        os.rename(node.debug_log_path, rotated)
        node.send_signal(signal.SIGHUP)
        node.stop()
        assert_in("Shutdown: done", node.debug_log(), "shutdown lines in the fresh log")
        assert_true("Corvane version" not in node.debug_log(), "the fresh log starts after the rotation")
        assert_in("Corvane version", read_file(rotated), "the rotated log keeps the earlier lines")
        assert_true(not os.path.exists(pidfile), "pid file removed at shutdown")

    def check_refused_starts(self, node):
        cases = [
            (["-testnet"], "Error: Invalid combination of -regtest and -testnet."),
            (["-datadir=" + os.path.join(self.options.tmpdir, "missing")], "Error: Specified data directory"),
            (["getinfo"], "There is no RPC client functionality in corvaned anymore"),
        ]
        for args, message in cases:
            code, _, err = node.run_to_exit(args)
            assert_equal(code, 1, "exit code for %s" % args)
            assert_in(message, err, "message for %s" % args)
        assert_true(not os.path.exists(node.debug_log_path), "refused starts write no log")


if __name__ == "__main__":
    NodeLifecycleTest().main()
