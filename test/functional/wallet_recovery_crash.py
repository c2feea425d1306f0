#!/usr/bin/env python3
"""Crash safety of -salvagewallet and -zapwallettxes: a node whose wallet holds the key that every block of the
1,000-block fixture chain pays is started with each of them and killed with SIGKILL at random moments (half of the
kills inside the rescan that follows, some of them again during the plain start after it). Every plain start after
the kills ends with the transaction count and balance of a clean run, and -zapwallettxes=1 keeps the times the
transactions were first seen even when its rescan was cut short.

--kills N runs N kills per option instead of the few of the test suite."""
import os
import random
import re
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.txtools import TEST_SECRET  # noqa: E402
from test_framework.util import assert_equal, assert_true  # noqa: E402
from test_framework.walletfile import key_record, make_wallet_file  # noqa: E402

MAX_TIP_AGE = "-maxtipage=4000000000"
TEST_PUBKEY = bytes.fromhex("02cb0477f34bc8c34e93b4df1d446f7188804ff35526cb8630e6ea603d9cb11de4")
# (option, whether the times first seen survive it); -zapwallettxes=1 comes first, while the times are the first ones.
OPTIONS = [("-zapwallettxes=1", True), ("-salvagewallet", False), ("-zapwallettxes=2", False)]


class WalletRecoveryCrashTest(CorvaneTestFramework):
    def add_options(self, parser):
        parser.add_argument("--kills", type=int, default=3, help="kills per option (default: %(default)s)")

    def run_test(self):
        chain = Fixture(self.options.srcdir, "chain-pow1000")
        node = self.nodes[0]
        os.makedirs(node.netdir, exist_ok=True)
        make_wallet_file(os.path.join(node.netdir, "wallet.dat"), [key_record(TEST_SECRET, TEST_PUBKEY)])
        node.start([MAX_TIP_AGE, "-loadblock=" + chain.path])
        node.wait_for_tip(chain.tip, timeout=300)
        node.wait_for_rpc()
        reference = self.wallet_state(node)
        first_seen = self.times_received(node)
        assert_equal(reference[0], len(chain.blocks), "a wallet transaction for every block")
        node.stop()

        seed = random.randrange(1 << 30)
        rng = random.Random(seed)
        print("kill schedule seed %d" % seed)
        for option, keeps_times in OPTIONS:
            start, rescan = self.clean_run(node, option, reference)
            print("%s: start-up %.2fs, of which the rescan %.2fs" % (option, start, rescan))
            for i in range(self.options.kills):
                mark = node.log_mark()
                node.start([MAX_TIP_AGE, option])
                if i % 2:
                    node.wait_for_log("Rescanning last", since=mark)
                    time.sleep(rng.uniform(0, rescan))
                else:
                    time.sleep(rng.uniform(0, start))
                self.kill(node)
                if rng.random() < 0.3:
                    # The plain start that finishes the interrupted work is cut short too.
                    node.start([MAX_TIP_AGE])
                    time.sleep(rng.uniform(0, start))
                    self.kill(node)
                node.start([MAX_TIP_AGE])
                node.wait_for_rpc(timeout=120)
                what = "plain start after a kill during %s (kill %d, seed %d)" % (option, i, seed)
                assert_equal(self.wallet_state(node), reference, what)
                if keeps_times:
                    assert_equal(self.times_received(node), first_seen, "times first seen at the " + what)
                node.stop()
                leftovers = [f for f in os.listdir(node.netdir) if f.startswith("wallet.dat.")]
                assert_equal(leftovers, [], "files beside wallet.dat after the " + what)
        backups = [f for f in os.listdir(node.netdir) if f.startswith("wallet.") and f.endswith(".bak")]
        assert_true(backups, "a salvage keeps the old file as wallet.<time>.bak")

    def clean_run(self, node, option, reference):
        """Runs the option to the end; returns the seconds to the first RPC answer and those the rescan took."""
        mark = node.log_mark()
        started = time.time()
        node.start([MAX_TIP_AGE, option])
        node.wait_for_rpc(timeout=120)
        duration = time.time() - started
        assert_equal(self.wallet_state(node), reference, "after a whole run of " + option)
        node.stop()
        log = node.log_since(mark)
        rescan_ms = [int(ms) for ms in re.findall(r" rescan +(\d+)ms", log)]
        assert_equal(len(rescan_ms), 1, "one rescan in a run of " + option)
        return duration, rescan_ms[0] / 1000.0

    @staticmethod
    def kill(node):
        if node.is_running():
            node.send_signal(signal.SIGKILL)
        node.wait_for_exit(expected_code=None)

    @staticmethod
    def wallet_state(node):
        """(transaction count, balance, listed transactions) of the wallet."""
        return (node.rpc.getwalletinfo()["txcount"], node.rpc.getbalance(),
                len(node.rpc.listtransactions("*", 100000)))

    @staticmethod
    def times_received(node):
        return {(t["txid"], t["timereceived"]) for t in node.rpc.listtransactions("*", 100000)}


if __name__ == "__main__":
    WalletRecoveryCrashTest().main()
