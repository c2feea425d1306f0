#!/usr/bin/env python3
"""A node refuses each faulty proof-of-stake block, over P2P and over submitblock, and then takes the good block on
the same parent as if the faulty one had never come; restarted, it holds the same tip and coin set.

Three nodes on loopback in a row, A - C - B: A's wallet holds the coins and builds the test's blocks (checkkernel with
a template, signrawtransaction, dumpprivkey), B is the node under test, C shows what B relays. The faults, one per
block, reach every way block connection refuses a block once the block has passed acceptance: the three checks of
the stake before any transaction is applied (coinstake input signature, stake age, kernel target), a transaction
input that does not exist, an ordinary transaction whose script fails (found by the script checks after the
transactions), and a coinstake that pays itself too much (found after the transactions, before the scripts' verdict).

Then a fresh staked block is relayed to B first with its block signature changed (a high S, a byte appended,
another key's signature): each copy is refused and its sender scored, and the correctly signed block is accepted and
relayed. Last, a staking wallet reports "staking" with a search interval of whole 16-second slots."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import SKIP, CorvaneTestFramework  # noqa: E402
from test_framework.funding import (INPUTS_PER_PAYMENT, LAST_POW_HEIGHT, PAYMENT_FEE_PER_INPUT,  # noqa: E402
                                    PAYMENT_TXS, YOUNG_KEY, FundedChain, fixtures_present, funding_address,
                                    write_funded_wallet)
from test_framework.keys import ORDER, Key  # noqa: E402
from test_framework.p2p import RawPeer  # noqa: E402
from test_framework.stake import (STAKE_SUBSIDY, StakeBlock, coinstake, pay_to_key_script, signed,  # noqa: E402
                                  wallet_key)
from test_framework.txtools import COINBASE_VALUE, TEST_SCRIPT, serialize_tx  # noqa: E402
from test_framework.util import assert_equal, assert_true, wait_until  # noqa: E402

MAX_TIP_AGE = "-maxtipage=2000000000"
STAKE_SLOT = 16
COIN_MATURITY = 10

# (name, fault, what B's log says of it; None: only that the block failed): each is sent first over P2P, then
# over submitblock.
FAULTS = [
    ("stake younger than the coin maturity", "young", "stake prevout is not mature"),
    ("coinstake input signature", "signature", "VerifySignature failed on coinstake"),
    ("kernel above the target", "kernel", "check kernel failed on coinstake"),
    ("input that does not exist", "missing", "ConnectBlock(): inputs missing/spent"),
    ("ordinary transaction whose script fails", "script", None),
    ("coinstake paying too much", "reward", "coinstake pays too much"),
]


def connect_to(node):
    return "-connect=127.0.0.1:%d" % node.p2p_port


class StakeBlockRefusalTest(CorvaneTestFramework):
    num_nodes = 3

    def run_test(self):
        if not fixtures_present(self.options.srcdir):
            print("skipped: the fixtures chain-pow1000 and chain-stake-funding are not in test/functional/data")
            sys.exit(SKIP)
        self.a, self.b, self.c = self.nodes
        self.make_chain(FundedChain(self.options.srcdir))
        for transport in ("p2p", "submitblock"):
            self.refusals(transport)
        self.check_restart()
        self.damaged_signatures()
        self.staking_info()
        for node in self.nodes:
            node.stop()

    # -- the chain: proof of work to its end, with A's wallet holding the coins

    def args(self):
        return [MAX_TIP_AGE, "-mocktime=%d" % self.clock, "-staking=0"]

    def set_clock(self, t):
        self.clock = t
        for node in self.nodes:
            if node.is_running():
                node.rpc.setmocktime(t)

    def make_chain(self, chain):
        """Every node imports the funded chain at once, in the row A - C - B; A's wallet holds every funding key."""
        a = self.a
        self.clock = chain.tip["time"]
        write_funded_wallet(a, [k for p in chain.payments for k in p["keys"]])
        blocks = os.path.join(self.options.tmpdir, "funded.dat")
        chain.write(blocks)
        for node, peer in ((a, None), (self.c, a), (self.b, self.c)):
            node.start(self.args() + ["-loadblock=" + blocks] + ([connect_to(peer)] if peer else []))
        for node in self.nodes:
            node.wait_for_rpc()
            node.wait_for_tip(chain.tip, timeout=300)
        assert_equal(a.rpc.getblockcount(), LAST_POW_HEIGHT)
        self.wait_all_at(a.rpc.getbestblockhash())
        # checkkernel wants a peer: C in the middle has both.
        wait_until(lambda: self.c.rpc.getconnectioncount() == 2, what="the row A - C - B connected")
        # Confirmed in the last proof-of-work block: too young to stake at the first staked heights.
        young = next(p for p in chain.payments if p["keys"] == [YOUNG_KEY])
        self.young_address, self.young_txid = funding_address(YOUNG_KEY), young["txid"]
        self.coins = {(u["txid"], u["vout"]): u for u in a.rpc.listunspent(1) if u["txid"] != self.young_txid}
        assert_equal(len(self.coins), PAYMENT_TXS * INPUTS_PER_PAYMENT, "A holds the funded coins")

    def wait_all_at(self, block_hash, timeout=60):
        wait_until(lambda: all(n.rpc.getbestblockhash() == block_hash for n in self.nodes), timeout=timeout,
                   what="every node at %s" % block_hash)

    # -- blocks of the test's own

    def next_kernel(self):
        """Moves the clock on slot by slot until one of A's coins is a kernel; A's template for it. The kernel is
        the good block's to spend: no other block of the test uses it."""
        candidates = [{"txid": t, "vout": n} for t, n in self.coins]
        for _ in range(200):
            self.set_clock(self.clock - self.clock % STAKE_SLOT + STAKE_SLOT)
            reply = self.a.rpc.checkkernel(candidates, True)
            if reply["found"]:
                coin = self.coins.pop((reply["kernel"]["txid"], reply["kernel"]["vout"]))
                reply["kernel"].update(address=coin["address"], amount=coin["amount"])
                return reply
        raise AssertionError("no kernel among %d coins within 200 slots" % len(candidates))

    def stake_block(self, reply, fault=None):
        """The block of a checkkernel reply staking its kernel, or one with the fault."""
        block = StakeBlock(reply)
        kernel = (block.kernel["txid"], block.kernel["vout"])
        coin = {"address": block.kernel["address"], "amount": block.kernel["amount"]}
        if fault == "young":
            kernel = (self.young_txid, 0)
            coin = {"address": self.young_address, "amount": (COINBASE_VALUE - PAYMENT_FEE_PER_INPUT) / 1e8}
        elif fault == "kernel":
            kernel = next(k for k in self.coins if not self.a.rpc.checkkernel([{"txid": k[0], "vout": k[1]}])["found"])
            coin = self.coins[kernel]
        key = wallet_key(self.a.rpc, coin["address"])
        value = round(coin["amount"] * 1e8) + STAKE_SUBSIDY + (1 if fault == "reward" else 0)
        stake = signed(self.a.rpc, coinstake(block.time, [kernel], [(value, pay_to_key_script(key.pubkey))]))
        if fault == "signature":
            stake["vout"][1]["value"] -= 1
        block.txs.insert(1, serialize_tx(stake))
        if fault in ("missing", "script"):
            block.txs.append(serialize_tx(self.ordinary_tx(block.time, fault)))
        return block.sign(key)

    def ordinary_tx(self, time_, fault):
        """A spend whose only fault is its input: one that does not exist, or one whose signature fails."""
        if fault == "missing":
            spent = ("%064x" % 0xC0FFEE, 0)
        else:
            spent = next(iter(self.coins))
        value = (COINBASE_VALUE - 2 * PAYMENT_FEE_PER_INPUT) if fault == "script" else 100000
        tx = {"version": 1, "time": time_, "locktime": 0,
              "vin": [{"txid": spent[0], "vout": spent[1], "scriptSig": b"", "sequence": 0xFFFFFFFF}],
              "vout": [{"value": value, "script": bytes.fromhex(TEST_SCRIPT)}]}
        if fault == "script":
            tx = signed(self.a.rpc, tx)
            tx["vout"][0]["value"] -= 1
        return tx

    def send(self, block, transport):
        """Sends the block to B; over P2P a fresh peer, which the caller may check for its score."""
        if transport == "submitblock":
            return self.b.rpc.submitblock(block.hex())
        peer = RawPeer("127.0.0.1", self.b.p2p_port)
        peer.handshake()
        peer.send("block", block.serialize())
        return peer

    # -- the refusals

    def refusals(self, transport):
        for name, fault, reason in FAULTS:
            tip = self.b.rpc.getbestblockhash()
            reply = self.next_kernel()
            bad, good = self.stake_block(reply, fault), self.stake_block(reply)
            assert_true(bad.hash != good.hash, "%s: a block of its own" % name)
            mark = self.b.log_mark()
            sent = self.send(bad, transport)
            failed = "ConnectTip(): ConnectBlock %s failed" % bad.hash
            wait_until(lambda: failed in self.b.log_since(mark) or not self.b.is_running(), timeout=30,
                       what="%s over %s: %r in the log" % (name, transport, failed))
            if reason is not None:
                assert_true(reason in self.b.log_since(mark), "%s over %s: %r in the log" % (name, transport, reason))
            if transport == "p2p":
                self.b.wait_for_log("Misbehaving", since=mark, timeout=30)
                sent.close()
            else:
                assert_true(sent is not None, "%s: submitblock says it was refused (%r)" % (name, sent))
            assert_true(self.b.is_running(), "%s over %s: B still runs" % (name, transport))
            assert_equal(self.b.rpc.getbestblockhash(), tip, "%s over %s: the tip stays" % (name, transport))

            sent = self.send(good, transport)
            wait_until(lambda: self.b.rpc.getbestblockhash() == good.hash, timeout=30,
                       what="the good block after the %s over %s" % (name, transport))
            if transport == "p2p":
                sent.close()
            assert_true(self.b.is_running(), "%s over %s: B still runs" % (name, transport))
            self.wait_all_at(good.hash)
            print("%s over %s: refused, then the good block connected" % (name, transport))

    def check_restart(self):
        tip, coins = self.b.rpc.getbestblockhash(), self.b.rpc.gettxoutsetinfo()
        self.b.stop()
        self.b.start(self.args() + [connect_to(self.c)])
        self.b.wait_for_rpc()
        assert_equal(self.b.rpc.getbestblockhash(), tip, "the same tip after a restart")
        assert_equal(self.b.rpc.gettxoutsetinfo(), coins, "the same coin set after a restart")

    # -- a staked block relayed first with another block signature

    def damaged_signatures(self):
        good = self.stake_block(self.next_kernel())
        r_len = good.signature[3]
        r = good.signature[4:4 + r_len]
        s = int.from_bytes(good.signature[6 + r_len:], "big")
        high_s = (ORDER - s).to_bytes(33, "big")
        copies = [
            ("high S", b"\x30" + bytes([4 + len(r) + len(high_s)]) + b"\x02" + bytes([len(r)]) + r + b"\x02"
             + bytes([len(high_s)]) + high_s, "bad block signature encoding (low-s)"),
            ("a byte appended", good.signature + b"\x01", "bad block signature encoding"),
            ("another key", Key(bytes(31) + b"\x07").sign_der(bytes.fromhex(good.hash)[::-1]), "bad-block-signature"),
        ]
        tip = self.b.rpc.getbestblockhash()
        for name, signature, reason in copies:
            copy = StakeBlock.__new__(StakeBlock)
            copy.__dict__.update(good.__dict__)
            copy.signature = signature
            assert_equal(copy.hash, good.hash, "%s: the same block hash" % name)
            mark = self.b.log_mark()
            peer = self.send(copy, "p2p")
            self.b.wait_for_log(reason, since=mark, timeout=30)
            self.b.wait_for_log("Misbehaving", since=mark, timeout=30)
            peer.close()
            assert_equal(self.b.rpc.getbestblockhash(), tip, "%s: refused" % name)
        peer = self.send(good, "p2p")
        wait_until(lambda: self.b.rpc.getbestblockhash() == good.hash, timeout=30,
                   what="the correctly signed block after its damaged copies")
        peer.close()
        # C has it from B, A from C.
        self.wait_all_at(good.hash)
        print("damaged block signatures: refused and scored, the signed block accepted and relayed")

    # -- the staking information of a staking wallet

    def staking_info(self):
        """A wallet that starts staking in the middle of a slot reports a search interval of whole slots within a
        minute."""
        a = self.a
        a.stop()
        self.clock = self.clock - self.clock % STAKE_SLOT + 5
        a.start([MAX_TIP_AGE, "-mocktime=%d" % self.clock, "-staking=1", "-minersleep=100", connect_to(self.c)])
        a.wait_for_rpc()
        deadline = time.time() + 60
        info = a.rpc.getstakinginfo()
        while not info["staking"]:
            assert_true(time.time() < deadline, "staking within a minute: %r" % info)
            time.sleep(1)
            self.set_clock(self.clock + STAKE_SLOT)
            info = a.rpc.getstakinginfo()
        assert_true(info["search-interval"] > 0 and info["search-interval"] % STAKE_SLOT == 0,
                    "a search interval of whole slots: %r" % info)


if __name__ == "__main__":
    StakeBlockRefusalTest().main()
