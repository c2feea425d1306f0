#!/usr/bin/env python3
"""Chain tracking of a wallet fed by another node. The wallet holds the key the committed chains pay, so every block
it receives from its peer pays it: what it has received at each depth matches the chain; a payment relayed by the
peer appears unconfirmed and runs -walletnotify with its txid; a reorganisation onto the side branch, whose spends
take the same coin as the main chain's last spends, leaves those spends at a negative depth, written as such to the
wallet file; -zapwallettxes=1 brings the confirmed transactions back with their metadata and drops the unconfirmed
one, -zapwallettxes=2 drops the metadata too."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.blockfile import parse_block, read_record_file  # noqa: E402
from test_framework.chains import Fixture  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.txtools import COINBASE_VALUE, TEST_ADDRESS, TEST_SCRIPT, TEST_SECRET, spend_hex  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_true, read_file, wait_until  # noqa: E402
from test_framework.walletfile import key_record, make_wallet_file, read_wallet_records  # noqa: E402

MAX_TIP_AGE = "-maxtipage=4000000000"
FEE = 100000
TEST_PUBKEY = bytes.fromhex("02cb0477f34bc8c34e93b4df1d446f7188804ff35526cb8630e6ea603d9cb11de4")


def mirells(amount):
    return int(round(amount * 100000000))


def display(raw_hex):
    """A hash as the wallet file holds it (internal byte order) in the order RPC shows it."""
    return bytes.fromhex(raw_hex)[::-1].hex()


class ChainPayments:
    """The non-coinbase payments to the test key in a list of fixture blocks: (height, txid, mirells)."""

    def __init__(self, parts):
        self.payments = []
        for fixture, first, last in parts:
            heights = {b["hash"]: b["height"] for b in fixture.blocks}
            for record in read_record_file(fixture.path):
                block = parse_block(record.data)
                height = heights[block.hash[::-1].hex()]
                if not first <= height <= last:
                    continue
                for tx in block.txs[1:]:
                    paid = sum(out.value for out in tx.vout if out.script.hex() == TEST_SCRIPT)
                    if paid:
                        self.payments.append((height, tx.txid[::-1].hex(), paid))

    def received(self, tip_height, minconf):
        return sum(paid for height, _, paid in self.payments if tip_height - height + 1 >= minconf)


class WalletTrackingTest(CorvaneTestFramework):
    num_nodes = 2

    def run_test(self):
        self.main = Fixture(self.options.srcdir, "chain-main")
        self.side = Fixture(self.options.srcdir, "chain-side")
        a, b = self.nodes
        a.start([MAX_TIP_AGE, "-loadblock=" + self.main.path])
        a.wait_for_tip(self.main.tip)
        a.wait_for_rpc()

        # The wallet's first start finds the chains' key in its file and makes the rest of a new wallet around it.
        os.makedirs(b.netdir, exist_ok=True)
        make_wallet_file(os.path.join(b.netdir, "wallet.dat"), [key_record(TEST_SECRET, TEST_PUBKEY)])
        self.notify_path = os.path.join(b.datadir, "notify.txt")
        self.b_args = [MAX_TIP_AGE, "-connect=127.0.0.1:%d" % a.p2p_port,
                       "-walletnotify=echo %s >> " + self.notify_path]
        b.start(self.b_args)
        b.wait_for_tip(self.main.tip, timeout=120)
        b.wait_for_rpc()
        # An address-book entry, so that the received lists show the key.
        b.rpc.setaccount(TEST_ADDRESS, "chain")

        self.check_blocks_from_peer(b)
        payment = self.check_relayed_payment(a, b)
        self.check_reorganisation(a, b, payment)
        self.check_zap(b, payment)
        for node in self.nodes:
            node.stop()

    def check_received(self, rpc, payments, tip_height, what):
        for minconf in (0, 1, 2, 6, 50, 101, 102, 200):
            assert_equal(mirells(rpc.getreceivedbyaddress(TEST_ADDRESS, minconf)),
                         payments.received(tip_height, minconf), "%s: received at %d confirmations" % (what, minconf))

    def check_blocks_from_peer(self, b):
        main = ChainPayments([(self.main, 1, 120)])
        assert_true(len(main.payments) >= 20, "the fixture's spends pay the key")
        self.check_received(b.rpc, main, 120, "main chain")
        entry = self.received_entry(b.rpc, 0, TEST_ADDRESS)
        assert_equal(entry["confirmations"], 1, "the newest payment is in the tip")
        # A transaction is listed once for each of its outputs to the address.
        assert_equal(set(entry["txids"]), {txid for _, txid, _ in main.payments}, "every spend is listed")
        self.wait_notified([txid for _, txid, _ in main.payments], "the payments in blocks")

    def wait_notified(self, txids, what):
        def notified():
            try:
                return set(read_file(self.notify_path).split())
            except FileNotFoundError:
                return set()
        wait_until(lambda: set(txids) <= notified(), timeout=60, what="-walletnotify with the txids of " + what)

    @staticmethod
    def received_entry(rpc, minconf, address):
        entries = [e for e in rpc.listreceivedbyaddress(minconf) if e["address"] == address]
        assert_equal(len(entries), 1, "one entry for %s at minconf %d" % (address, minconf))
        return entries[0]

    def check_relayed_payment(self, a, b):
        address = b.rpc.getnewaddress()
        coinbase = self.main.block_at(50)["txids"][0]
        tx_hex = spend_hex(a.rpc, [(coinbase, 0)], {address: COINBASE_VALUE - FEE})
        txid = a.rpc.sendrawtransaction(tx_hex)
        self.wait_notified([txid], "the relayed payment")
        assert_equal(mirells(b.rpc.getreceivedbyaddress(address, 0)), COINBASE_VALUE - FEE, "unconfirmed, received")
        assert_equal(mirells(b.rpc.getreceivedbyaddress(address, 1)), 0, "not yet in a block")
        entry = self.received_entry(b.rpc, 0, address)
        assert_equal((entry["confirmations"], entry["txids"]), (0, [txid]), "listed at depth 0")
        assert_true(all(e["address"] != address for e in b.rpc.listreceivedbyaddress(1)), "not at depth 1")
        return {"txid": txid, "address": address}

    def check_reorganisation(self, a, b, payment):
        # Until the branch outgrows the main chain its blocks are stored, not connected: "inconclusive".
        results = [a.rpc.submitblock(record.data.hex()) for record in read_record_file(self.side.path)]
        assert_equal(results, ["inconclusive"] * 5 + [None], "submitblock of the side blocks")
        b.wait_for_tip(self.side.tip, timeout=120)
        wait_until(lambda: b.rpc.getblockcount() == self.side.tip["height"], timeout=30, what="node1 at the side tip")

        fork = self.side.index["fork_height"]
        now = ChainPayments([(self.main, 1, fork), (self.side, fork + 1, 121)])
        self.check_received(b.rpc, now, 121, "after the reorganisation")
        # The main chain's last spends took the coin the side branch's spends take: two blocks deep in conflict.
        entry = self.received_entry(b.rpc, -100, TEST_ADDRESS)
        assert_equal(entry["confirmations"], -2, "the conflicted spends' depth")
        conflicted = self.main.block_at(120)["txids"][1:]
        for txid in conflicted:
            assert_in(txid, entry["txids"], "a conflicted spend is still in the wallet")
        assert_equal(mirells(b.rpc.getreceivedbyaddress(payment["address"], 0)), COINBASE_VALUE - FEE,
                     "the relayed payment spends an older coin and stays")
        self.wait_notified(self.side.block_at(120)["txids"][1:], "the side branch's spends")

        b.stop()
        records = {display(r["key_txid"]): r for r in self.tx_records(b)}
        side_120 = bytes.fromhex(self.side.block_at(120)["hash"])[::-1].hex()
        for txid in conflicted:
            assert_equal((records[txid]["pos"], records[txid]["block_hash"]), (-1, side_120),
                         "the conflicted spend %s on disk" % txid)
        for txid in self.side.block_at(120)["txids"][1:]:
            assert_equal(records[txid]["block_hash"], side_120, "the side branch's spend %s on disk" % txid)
            assert_true(records[txid]["pos"] > 0, "the side branch's spend has its place in the block")
        self.before_zap = records

    def tx_records(self, node):
        return [r for r in read_wallet_records(self.options.srcdir, os.path.join(node.netdir, "wallet.dat"))
                if r["type"] == "tx"]

    def check_zap(self, b, payment):
        fork = self.side.index["fork_height"]
        now = ChainPayments([(self.main, 1, fork), (self.side, fork + 1, 121)])
        confirmed = {txid for _, txid, _ in now.payments}
        # Times are whole seconds: a zap that kept nothing stamps the transactions later than the first sight.
        latest = max(r["time_received"] for r in self.before_zap.values())
        wait_until(lambda: int(time.time()) > latest, timeout=5, what="a second after the first sight")
        for mode in ("1", "2"):
            started = int(time.time())
            b.start(self.b_args + ["-zapwallettxes=" + mode])
            b.wait_for_rpc()
            wait_until(lambda: b.rpc.getblockcount() == 121, timeout=30, what="node1 at the side tip")
            self.check_received(b.rpc, now, 121, "after -zapwallettxes=" + mode)
            assert_equal(mirells(b.rpc.getreceivedbyaddress(payment["address"], 0)), 0,
                         "-zapwallettxes=%s drops the unconfirmed payment" % mode)
            b.stop()
            records = {display(r["key_txid"]): r for r in self.tx_records(b)}
            assert_true(payment["txid"] not in records, "the unconfirmed payment is gone from the file")
            for txid in self.main.block_at(120)["txids"][1:]:
                assert_true(txid not in records, "the conflicted spend %s is gone from the file" % txid)
            for txid in confirmed:
                old, new = self.before_zap[txid], records[txid]
                if mode == "1":
                    assert_equal((new["time_received"], new["map"]), (old["time_received"], old["map"]),
                                 "-zapwallettxes=1 keeps the metadata of %s" % txid)
                else:
                    assert_true(new["time_received"] >= started > old["time_received"],
                                "-zapwallettxes=2 drops the metadata of %s" % txid)


if __name__ == "__main__":
    WalletTrackingTest().main()
