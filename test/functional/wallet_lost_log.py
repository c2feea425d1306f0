#!/usr/bin/env python3
"""A wallet whose database log lost its newest files, as a power cut leaves one when the names of new log files never
reached the disk: the node pays itself and hands out new addresses, is killed, and loses every log file, or the newest
ones while an older one that the library had removed comes back as it was earlier (its removal lost too). wallet.dat
is intact, but its pages carry log sequence numbers past the end of what is left of the log. The restart must not call it corrupt: it warns that the log was lost, keeps the file as it was in a
wallet.<time>.bak backup, and opens it with every payment and address; -salvagewallet on such a file salvages it
instead of failing. The start after that is a plain one."""
import filecmp
import glob
import os
import shutil
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import WALLET_CHAIN, Fixture, submit_blocks, write_wallet_holding_key  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.util import assert_equal, assert_true, read_file  # noqa: E402

MATURITY = 10
MAX_TIP_AGE = "-maxtipage=4000000000"
PAYMENTS = 20
ADDRESSES = 20
LOST_LOG = "The database log of wallet.dat was lost (after a crash or power cut?)"


def log_files(directory):
    return sorted(glob.glob(os.path.join(directory, "log.*")))


def lose_logs(logdir, _):
    for path in log_files(logdir):
        os.remove(path)


def bring_back_older_logs(logdir, earlier):
    lose_logs(logdir, earlier)
    for path in log_files(earlier):
        shutil.copy(path, logdir)


# (what, how the log directory is changed, extra start option, whether the start keeps the unconfirmed payments)
CASES = [
    ("every log file lost", lose_logs, [], True),
    ("the newest log files lost, an older one back", bring_back_older_logs, [], True),
    # A salvage keeps the keys alone; the rescan brings back what the chain holds.
    ("every log file lost, -salvagewallet", lose_logs, ["-salvagewallet"], False),
]


class WalletLostLogTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        write_wallet_holding_key(node)
        # A large key pool, so that the log runs over more than one file.
        logdir = os.path.join(node.netdir, "database")
        node.start([MAX_TIP_AGE])
        node.wait_for_rpc()
        submit_blocks(node.rpc, Fixture(self.options.srcdir, WALLET_CHAIN), MATURITY + 1)
        # An orderly stop puts the chain on disk, so that the kill below costs the wallet alone.
        node.stop()
        node.start([MAX_TIP_AGE])
        node.wait_for_rpc()
        # The log as it stands between two answers, each of which made it durable.
        earlier = os.path.join(self.options.tmpdir, "earlier-logs")
        shutil.copytree(logdir, earlier)
        addresses = [node.rpc.getnewaddress() for _ in range(ADDRESSES)]
        payments = [node.rpc.sendtoaddress(addresses[i % ADDRESSES], 1 + i) for i in range(PAYMENTS)]
        # A large key pool, so that the log moves on to new files.
        node.rpc.keypoolrefill(2000)
        before = self.wallet_state(node)
        node.send_signal(signal.SIGKILL)
        node.wait_for_exit(expected_code=None)
        names = [[os.path.basename(p) for p in log_files(d)] for d in (earlier, logdir)]
        print("log files earlier %s, at the kill %s" % tuple(names))
        assert_true(max(names[0]) < min(names[1]), "the log moved on to new files after the earlier copy")
        template = os.path.join(self.options.tmpdir, "killed")
        shutil.copytree(node.datadir, template)

        for what, change_logs, options, keeps_payments in CASES:
            shutil.rmtree(node.datadir)
            shutil.copytree(template, node.datadir)
            change_logs(logdir, earlier)
            node.start([MAX_TIP_AGE] + options)
            node.wait_for_rpc(timeout=120)
            for address in addresses:
                assert_true(node.rpc.validateaddress(address)["ismine"], "%s: address %s kept" % (what, address))
            if keeps_payments:
                assert_equal(self.wallet_state(node), before, "%s: the wallet as it was at the kill" % what)
                for txid in payments:
                    node.rpc.gettransaction(txid)
            warnings = [line for line in read_file(node.stderr_path).splitlines() if line.startswith("Warning")]
            assert_equal(len(warnings), 1, "%s: one warning, about the log: %s" % (what, warnings))
            assert_true(LOST_LOG in warnings[0], "%s: the warning names the lost log: %s" % (what, warnings[0]))
            backups = glob.glob(os.path.join(node.netdir, "wallet.*.bak"))
            named = [b for b in backups if os.path.basename(b) in warnings[0]]
            assert_equal(len(named), 1, "%s: the warning names a backup of %s" % (what, backups))
            assert_true(filecmp.cmp(named[0], os.path.join(template, "regtest", "wallet.dat"), shallow=False),
                        "%s: the backup is the file as it was" % what)
            node.stop()

            node.start([MAX_TIP_AGE])
            node.wait_for_rpc(timeout=120)
            if keeps_payments:
                assert_equal(self.wallet_state(node), before, "%s: the wallet at the next start" % what)
            err = read_file(node.stderr_path)
            assert_equal([line for line in err.splitlines() if line.startswith(("Error", "Warning"))], [],
                         "%s: the next start is a plain one" % what)
            node.stop()

    @staticmethod
    def wallet_state(node):
        """(transaction count, balance, listed transactions) of the wallet."""
        rpc = node.rpc
        return (rpc.getwalletinfo()["txcount"], rpc.getbalance("*", 0),
                sorted(t["txid"] + t["category"] for t in rpc.listtransactions("*", 100000)))


if __name__ == "__main__":
    WalletLostLogTest().main()
