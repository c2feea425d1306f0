#!/usr/bin/env python3
"""Memory-pool queries on a chain of three pool transactions (a parent, a child spending two of its outputs, a
grandchild): the summary, both listings and their orders, entry objects, ancestors and descendants, and the
argument errors."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.txtools import (COINBASE_VALUE, TEST_ADDRESS, TEST_WIF, p2pkh_address, pubkey_of,  # noqa: E402
                                    spend_hex, wif)
from test_framework.util import assert_equal, assert_rpc_error  # noqa: E402

MAX_TIP_AGE = "-maxtipage=4000000000"
ENTRY_KEYS = ["size", "fee", "modifiedfee", "time", "height", "startingpriority", "currentpriority",
              "descendantcount", "descendantsize", "descendantfees", "ancestorcount", "ancestorsize", "ancestorfees",
              "depends"]
FEE = 100000


def by_internal_bytes(txids):
    return sorted(txids, key=lambda t: bytes.fromhex(t)[::-1])


class MempoolQueriesTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        main = Fixture(self.options.srcdir, "chain-main")
        node.start([MAX_TIP_AGE, "-loadblock=" + main.path, "-maxmempool=5"])
        node.wait_for_tip(main.tip)
        node.wait_for_rpc()
        rpc = node.rpc

        info = rpc.getmempoolinfo()
        assert_equal(list(info), ["size", "bytes", "usage", "maxmempool", "mempoolminfee"], "summary keys")
        assert_equal((info["size"], info["bytes"], info["maxmempool"]), (0, 0, 5000000), "empty pool")
        assert_equal((rpc.getrawmempool(), rpc.getrawmempool(True)), ([], {}), "empty listings")

        other = bytes(range(1, 33))
        other_address = p2pkh_address(pubkey_of(other))
        coinbase = main.block_at(31)["txids"][0]
        half = (COINBASE_VALUE - FEE) // 2
        a = rpc.sendrawtransaction(spend_hex(rpc, [(coinbase, 0)], {TEST_ADDRESS: half, other_address: half}))
        b = rpc.sendrawtransaction(spend_hex(rpc, [(a, 0), (a, 1)], {TEST_ADDRESS: 2 * half - FEE},
                                             keys=[TEST_WIF, wif(other)]))
        c = rpc.sendrawtransaction(spend_hex(rpc, [(b, 0)], {TEST_ADDRESS: 2 * half - 2 * FEE}))

        entries = {t: rpc.getmempoolentry(t) for t in (a, b, c)}
        for e in entries.values():
            assert_equal(list(e), ENTRY_KEYS, "entry keys")
            assert_equal((e["fee"], e["modifiedfee"], e["height"]), (0.001, 0.001, 120), "fee and height")
            assert_equal(e["currentpriority"] >= e["startingpriority"] >= 0, True, "priorities")
        ea, eb, ec = entries[a], entries[b], entries[c]
        assert_equal((ea["depends"], eb["depends"], ec["depends"]), ([], [a], [b]), "parents, each listed once")
        assert_equal((ea["ancestorcount"], ea["ancestorsize"], ea["descendantcount"]), (1, ea["size"], 3), "parent")
        assert_equal((ec["ancestorcount"], ec["ancestorsize"], ec["descendantcount"]),
                     (3, ea["size"] + eb["size"] + ec["size"], 1), "grandchild")
        assert_equal((ea["descendantfees"], ec["ancestorfees"]), (3 * FEE, 3 * FEE), "package fees in mirells")

        info = rpc.getmempoolinfo()
        assert_equal((info["size"], info["bytes"]), (3, sum(e["size"] for e in entries.values())), "summary")
        assert_equal(rpc.getrawmempool(), [a, b, c], "parents before children")
        verbose = rpc.getrawmempool(True)
        assert_equal((sorted(verbose), verbose[b]), (sorted([a, b, c]), eb), "verbose listing")

        assert_equal(rpc.getmempoolancestors(c), by_internal_bytes([a, b]), "ancestors in byte order")
        assert_equal(rpc.getmempoolancestors(c, True), {a: ea, b: eb}, "verbose ancestors")
        assert_equal(rpc.getmempooldescendants(a), by_internal_bytes([b, c]), "descendants")
        assert_equal(rpc.getmempooldescendants(b, True), {c: ec}, "verbose descendants")
        assert_equal((rpc.getmempoolancestors(a), rpc.getmempooldescendants(c, True)), ([], {}), "none")

        for fn in (rpc.getmempoolentry, rpc.getmempoolancestors, rpc.getmempooldescendants):
            assert_rpc_error(-8, "parameter 1 must be of length 64 (not 62)", fn, "ab" * 31)
            assert_rpc_error(-8, "parameter 1 must be hexadecimal string (not '%s')" % ("a" * 63), fn, "a" * 63)
            assert_rpc_error(-8, "parameter 1 must be hexadecimal string (not '')", fn, 5)
            assert_rpc_error(-5, "Transaction not in mempool", fn, "11" * 32)
        for fn in (rpc.getmempoolancestors, rpc.getmempooldescendants):
            assert_rpc_error(-1, "JSON value is not a boolean as expected", fn, "xyz", 1)
        for flag in (1, "true"):
            assert_rpc_error(-1, "JSON value is not a boolean as expected", rpc.getrawmempool, flag)
        e = assert_rpc_error(-1, "getmempoolentry txid...", rpc.getmempoolentry, a, True)
        assert_equal(e.message, rpc.help("getmempoolentry"), "arity")
        node.stop()


if __name__ == "__main__":
    MempoolQueriesTest().main()
