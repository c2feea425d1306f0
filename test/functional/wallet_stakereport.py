#!/usr/bin/env python3
"""The stake reserve and the stake report. reservebalance reports the reserve, sets it rounded down to whole cents,
turns it off, and refuses inconsistent arguments; the start-up value is kept as given. getstakereport of a wallet
without stakes shows every total as "0.00" and no latest stake; its day windows begin at local midnight, so the node
started in two time zones labels today's window with two different UTC times. Without a wallet neither command is
known."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.rpc_util import assert_rpc_error  # noqa: E402
from test_framework.util import assert_equal, assert_true  # noqa: E402

# 2026-12-16 12:00:00 UTC.
NOW = 1797379200 + 12 * 3600
# Fourteen hours east of UTC; the POSIX form where the system has no time-zone database.
KIRITIMATI = "Pacific/Kiritimati" if os.path.exists("/usr/share/zoneinfo/Pacific/Kiritimati") else "<+14>-14"
REPORT_HELP = "getstakereport\nList last single 30 day stake subtotal and last 24h, 7, 30, 365 day subtotal.\n"


class WalletStakeReportTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        self.check_reserve(node)
        # Today in each zone began at this UTC time.
        for zone, today in (("UTC", "2026-12-16 00:00:00"), (KIRITIMATI, "2026-12-16 10:00:00")):
            self.check_empty_report(node, zone, today)
        self.check_disabled(node)

    def check_reserve(self, node):
        node.start(["-reservebalance=0.015"])
        node.wait_for_rpc()
        rpc = node.rpc
        # The start-up value is not rounded; asking changes nothing.
        assert_equal(rpc.reservebalance(), {"reserve": True, "amount": 0.015})
        assert_equal(rpc.reservebalance(), {"reserve": True, "amount": 0.015})

        for args, want in (
            ((True, 0.015), {"reserve": True, "amount": 0.01}),
            ((True, "12.349"), {"reserve": True, "amount": 12.34}),
            ((True, 0.009), {"reserve": False, "amount": 0}),
            ((True, 5), {"reserve": True, "amount": 5}),
            ((False,), {"reserve": False, "amount": 0}),
        ):
            assert_equal(rpc.reservebalance(*args), want, "reservebalance%r" % (args,))
            assert_equal(rpc.reservebalance(), want, "the reserve after reservebalance%r" % (args,))

        rpc.reservebalance(True, 2)
        for args, code, message in (
            ((False, 1), -1, "cannot specify amount to turn off reserve.\n"),
            ((True,), -1, "must provide amount to reserve balance.\n"),
            ((True, 0), -3, "Invalid amount"),
            ((True, -1), -3, "Amount out of range"),
            ((True, "x"), -3, "Invalid amount"),
            (("true", 1), -1, "JSON value is not a boolean as expected"),
            ((True, 1, 2), -1, None),
        ):
            assert_rpc_error(code, message, rpc.reservebalance, *args)
        assert_equal(rpc.reservebalance(), {"reserve": True, "amount": 2}, "refusals leave the reserve alone")
        node.stop()

    def check_empty_report(self, node, zone, today):
        old = os.environ.get("TZ")
        os.environ["TZ"] = zone
        try:
            node.start()
        finally:
            if old is None:
                del os.environ["TZ"]
            else:
                os.environ["TZ"] = old
        node.wait_for_rpc()
        rpc = node.rpc
        rpc.setmocktime(NOW)
        report = rpc.getstakereport()
        keys = list(report.keys())
        assert_equal(len(keys), 42, "30 days, 5 spans, 3 averages, the latest stake and 3 more keys")
        assert_equal(keys[0], today, "today's window in %s" % zone)
        assert_equal(keys[1], "2026-12-15" + today[10:], "yesterday's window in %s" % zone)
        for key in keys[:39]:
            assert_equal(report[key], "0.00", "%s of a wallet without stakes" % key)
        assert_equal(keys[30:39], ["Last 24H", "Last 7 Days", "Last 7 Days Avg", "Last 30 Days", "Last 30 Days Avg",
                                   "Last 365 Days", "Last 365 Days Avg", "Last All", "Latest Stake"])
        assert_equal(report["Latest Time"], "Never")
        assert_equal(report["Stake counted"], 0)
        assert_true(isinstance(report["time took (ms)"], int) and report["time took (ms)"] >= 0, "a duration")
        assert_rpc_error(-1, REPORT_HELP, rpc.getstakereport, 1)
        node.stop()

    def check_disabled(self, node):
        node.start(["-disablewallet"])
        node.wait_for_rpc()
        for method, args in (("getstakereport", ()), ("reservebalance", ()), ("reservebalance", (True, 1))):
            assert_rpc_error(-32601, None, getattr(node.rpc, method), *args)
        help_text = node.rpc.help()
        assert_true("reservebalance" not in help_text and "getstakereport" not in help_text, "no stake command")
        node.stop()


if __name__ == "__main__":
    WalletStakeReportTest().main()
