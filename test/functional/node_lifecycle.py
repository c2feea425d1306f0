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
        self.check_refused_options(node)

        node.start(["-bip9params=testdummy:1:2"])
        node.wait_for_log("init message: Done loading")
        log = node.debug_log()
        assert_in("Setting BIP9 activation parameters for testdummy to start=1, timeout=2", log)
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
            (["getinfo"],
             "There is no RPC client functionality in corvaned anymore. Use the corvane-cli utility instead.\n"),
        ]
        for args, message in cases:
            code, _, err = node.run_to_exit(args)
            assert_equal(code, 1, "exit code for %s" % args)
            assert_in(message, err, "message for %s" % args)
        assert_true(not os.path.exists(node.debug_log_path), "refused starts write no log")

    def check_refused_options(self, node):
        # The first option that start-up cannot accept ends it with its message.
        cases = [
            (["-prune=550"], "Prune mode is incompatible with -txindex."),
            (["-prune=549", "-txindex=0"], "Prune configured below the minimum of 550 MiB."),
            (["-checkpoints"], "Error: Unsupported argument -checkpoints found."),
            (["-maxmempool=4"], "-maxmempool must be at least 5 MB"),
            (["-minrelaytxfee=0"], "Invalid amount for -minrelaytxfee=<amount>: '0'"),
            (["-regtest=0", "-acceptnonstdtxn"], "acceptnonstdtxn is not currently supported for main chain"),
            (["-bip9params=testdummy:1"], "BIP9 parameters malformed, expecting deployment:start:end"),
            (["-bip9params=testdummy:x:2"], "Invalid nStartTime (x)"),
            (["-bip9params=other:1:2"], "Invalid deployment (other)"),
            (["-mocktime=99999999999999"], "Invalid -mocktime=99999999999999: the value must be between 0 and"),
            (["-mocktime=-1"], "Invalid -mocktime=-1"),
            (["-maxtipage=-1"], "Invalid -maxtipage=-1"),
        ]
        for args, message in cases:
            code, _, err = node.run_to_exit(args)
            assert_equal(code, 1, "exit code for %s" % args)
            assert_in(message, err, "message for %s" % args)


if __name__ == "__main__":
    NodeLifecycleTest().main()
