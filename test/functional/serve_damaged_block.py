#!/usr/bin/env python3
"""A block file damaged under a running node is never served: a peer that asks for the damaged block (whole,
filtered, compact, or its transactions by getblocktxn) gets none of its bytes, and the node stops in an orderly way
(no assertion: exit status 0, the stop and the flush in its log) with a message naming the block file and -reindex.
Restarted, it keeps its block index; restarted with -reindex, it comes back below the damaged block and takes the
blocks again.

The chain is the funded end of proof of work (chain-pow1000 to height 989, then chain-stake-funding) and three blocks
staked here; one node data directory is made once and copied for each case. One byte of one stored block changes
in each case, in a place the block hash covers or in one it does not (the transactions, the block signature)."""
import os
import shutil
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import SKIP, CorvaneTestFramework  # noqa: E402
from test_framework.funding import LAST_POW_HEIGHT, FundedChain, fixtures_present, write_funded_wallet  # noqa: E402
from test_framework.p2p import RawPeer, compact_size  # noqa: E402
from test_framework.stake import STAKE_SUBSIDY, StakeBlock, coinstake, pay_to_key_script, signed  # noqa: E402
from test_framework.stake import wallet_key  # noqa: E402
from test_framework.txtools import parse_block, serialize_tx  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_true, wait_until  # noqa: E402

MAX_TIP_AGE = "-maxtipage=2000000000"
STAKE_SLOT = 16
STAKED_BLOCKS = 3
INV_BLOCK, INV_FILTERED_BLOCK, INV_COMPACT_BLOCK = 2, 3, 4
# What would carry a stored block's bytes to the peer.
BLOCK_MESSAGES = {"block", "merkleblock", "cmpctblock", "tx", "blocktxn"}
# A filter of every bit set matches every transaction.
MATCH_ALL_FILTER = compact_size(512) + b"\xff" * 512 + struct.pack("<IIB", 1, 0, 0)


def tx_offsets(tx):
    """Offsets inside a serialized transaction: its first input's script (its first byte is the length of the
    signature push), the first output's amount, the second output's (a coinstake's first is empty)."""
    head = 4 + (4 if tx["version"] < 2 else 0) + len(compact_size(len(tx["vin"])))
    first_script = head + 36 + len(compact_size(len(tx["vin"][0]["scriptSig"])))
    inputs = sum(36 + len(compact_size(len(i["scriptSig"]))) + len(i["scriptSig"]) + 4 for i in tx["vin"])
    first_value = head + inputs + len(compact_size(len(tx["vout"])))
    first_script_out = tx["vout"][0]["script"]
    second_value = first_value + 8 + len(compact_size(len(first_script_out))) + len(first_script_out)
    return {"script": first_script, "value": first_value, "second value": second_value}


def block_offsets(raw):
    """Offsets inside a serialized block of the places the cases damage."""
    block = parse_block(raw)
    starts, pos = [], 80 + len(compact_size(len(block["tx"])))
    for tx in block["tx"]:
        starts.append(pos)
        pos += len(serialize_tx(tx))
    last = block["tx"][-1]
    sig = len(raw) - len(block["signature"])
    return {
        "header": 4,  # a byte of the parent's hash
        "tx count": 80,
        "coinbase script": starts[0] + tx_offsets(block["tx"][0])["script"],
        "tx byte": starts[-1] + 4 + 4 + 1 + 5,  # inside the last transaction's first prevout
        "amount": starts[-1] + tx_offsets(last)["value"],
        "second amount": starts[-1] + tx_offsets(last)["second value"] if len(last["vout"]) > 1 else None,
        "input signature length": starts[-1] + tx_offsets(last)["script"],
        "input signature DER length": starts[-1] + tx_offsets(last)["script"] + 2,
        "block signature length": sig - 1,
        "block signature DER length": sig + 1,
        "block signature byte": len(raw) - 1,
    }


# (case, block: height or "staked", place, new byte or None for the byte xor 1, request)
CASES = [
    ("a header byte", LAST_POW_HEIGHT, "header", None, "block"),
    ("the record's size", LAST_POW_HEIGHT, "record size", None, "block"),
    ("the message start", LAST_POW_HEIGHT, "message start", None, "compact"),
    ("a transaction count set to 0", LAST_POW_HEIGHT, "tx count", 0, "block"),
    ("a transaction count that makes the record unreadable", LAST_POW_HEIGHT, "tx count", 0xfd, "filtered"),
    ("a transaction byte", LAST_POW_HEIGHT, "tx byte", None, "block"),
    ("a coinbase script byte", LAST_POW_HEIGHT, "coinbase script", None, "block"),
    ("an output amount", LAST_POW_HEIGHT, "amount", None, "filtered"),
    ("a signature length", LAST_POW_HEIGHT, "input signature length", None, "block"),
    ("a signature's DER length", LAST_POW_HEIGHT, "input signature DER length", None, "compact"),
    ("a mined block's empty signature made one byte long", LAST_POW_HEIGHT, "block signature length", 1, "block"),
    ("a transaction byte of the 31-transaction block", LAST_POW_HEIGHT - 10, "tx byte", None, "block"),
    ("a staked block's header byte", "staked", "header", None, "compact"),
    ("a staked block's coinstake amount", "staked", "second amount", None, "block"),
    ("the block signature's length", "staked", "block signature length", None, "block"),
    ("a byte inside the block signature", "staked", "block signature byte", None, "compact"),
    ("a byte inside the block signature, asked by getblocktxn", "staked", "block signature byte", None,
     "getblocktxn"),
]
# A block signature whose sequence length is damaged still verifies under the consensus rules' lax parse, but no
# peer takes it: it is not sent, and the node goes on (a node may hold such a block through submitblock or an import).
REFUSED_ONLY = ("the block signature's DER length, which a lax parse ignores", "staked", "block signature DER length",
                None, "block")
# The cases whose node is also reindexed: one mined and one staked block.
REINDEXED = {"a transaction byte", "a byte inside the block signature"}


class ServeDamagedBlockTest(CorvaneTestFramework):
    num_nodes = 1

    def run_test(self):
        if not fixtures_present(self.options.srcdir):
            print("skipped: the fixtures chain-pow1000 and chain-stake-funding are not in test/functional/data")
            sys.exit(SKIP)
        self.node = self.nodes[0]
        self.base = os.path.join(self.options.tmpdir, "base")
        self.make_base(FundedChain(self.options.srcdir))
        for case in CASES:
            self.run_case(*case)
        self.run_refused_case(*REFUSED_ONLY)

    def args(self):
        return [MAX_TIP_AGE, "-mocktime=%d" % self.clock, "-staking=0"]

    # -- the data directory of every case

    def make_base(self, chain):
        node = self.node
        self.clock = chain.tip["time"]
        write_funded_wallet(node, [k for p in chain.payments for k in p["keys"]])
        blocks = os.path.join(self.options.tmpdir, "funded.dat")
        chain.write(blocks)
        node.start(self.args() + ["-loadblock=" + blocks])
        node.wait_for_rpc()
        node.wait_for_tip(chain.tip, timeout=300)
        # checkkernel wants a peer.
        peer = RawPeer("127.0.0.1", node.p2p_port)
        peer.handshake()
        coins = [{"txid": u["txid"], "vout": u["vout"]} for u in node.rpc.listunspent(1)]
        for _ in range(STAKED_BLOCKS):
            block = self.stake(coins)
            assert_equal(node.rpc.submitblock(block.hex()), None, "a staked block accepted")
        peer.close()
        self.height = node.rpc.getblockcount()
        assert_equal(self.height, LAST_POW_HEIGHT + STAKED_BLOCKS)
        self.blocks = {}
        for height in range(LAST_POW_HEIGHT - 10, self.height + 1):
            block_hash = node.rpc.getblockhash(height)
            self.blocks[height] = (block_hash, bytes.fromhex(node.rpc.getblock(block_hash, False)))
        self.staked_height = LAST_POW_HEIGHT + 1
        self.served_intact()
        node.stop()
        shutil.copytree(node.datadir, self.base)

    def stake(self, coins):
        """A block staked on the tip by the first coin that is a kernel in the next slots."""
        rpc = self.node.rpc
        for _ in range(200):
            self.clock = self.clock - self.clock % STAKE_SLOT + STAKE_SLOT
            rpc.setmocktime(self.clock)
            reply = rpc.checkkernel(coins, True)
            if reply["found"]:
                break
        else:
            raise AssertionError("no kernel within 200 slots")
        kernel = reply["kernel"]
        coins.remove({"txid": kernel["txid"], "vout": kernel["vout"]})
        coin = next(u for u in rpc.listunspent(1) if (u["txid"], u["vout"]) == (kernel["txid"], kernel["vout"]))
        block = StakeBlock(reply)
        key = wallet_key(rpc, coin["address"])
        value = round(coin["amount"] * 1e8) + STAKE_SUBSIDY
        stake = signed(rpc, coinstake(block.time, [(kernel["txid"], kernel["vout"])],
                                      [(value, pay_to_key_script(key.pubkey))]))
        block.txs.insert(1, serialize_tx(stake))
        return block.sign(key)

    def served_intact(self):
        """Each request of the cases gets the intact block: what a case does not receive, the node did not send."""
        block_hash, raw = self.blocks[self.staked_height]
        answers = {"block": "block", "filtered": "merkleblock", "compact": "cmpctblock", "getblocktxn": "blocktxn"}
        for request, answer in answers.items():
            peer = RawPeer("127.0.0.1", self.node.p2p_port)
            peer.handshake()
            self.request(peer, block_hash, request)
            payload = peer.wait_for(answer)
            if request == "block":
                assert_equal(payload, raw, "the intact block in its stored bytes")
            peer.close()

    # -- one case

    def block_file(self):
        return os.path.join(self.node.netdir, "blocks", "corv00000.dat")

    def damage(self, height, place, new_byte):
        """Changes one byte of the stored block; its offset in the block file and the byte it held."""
        raw = self.blocks[height][1]
        with open(self.block_file(), "rb") as f:
            data = f.read()
        start = data.find(raw)
        assert_true(start >= 8 and data.find(raw, start + 1) == -1, "the block stored once in the file")
        offset = {"message start": start - 8, "record size": start - 4}.get(place)
        if offset is None:
            offset = start + block_offsets(raw)[place]
        old = data[offset]
        new = old ^ 1 if new_byte is None else new_byte
        assert_true(new != old, "%s: a byte of another value" % place)
        with open(self.block_file(), "r+b") as f:
            f.seek(offset)
            f.write(bytes([new]))
        return offset, old

    def ask(self, block_hash, request):
        """Asks for the block the way the request says; what the node sent until it closed the connection."""
        peer = RawPeer("127.0.0.1", self.node.p2p_port)
        peer.handshake()
        self.request(peer, block_hash, request)
        peer.wait_closed(timeout=60)
        return [m[1] for m in peer.received]

    @staticmethod
    def request(peer, block_hash, request):
        inv_hash = bytes.fromhex(block_hash)[::-1]
        if request == "getblocktxn":
            peer.send("getblocktxn", inv_hash + compact_size(2) + compact_size(0) + compact_size(0))
            return
        if request == "filtered":
            peer.send("filterload", MATCH_ALL_FILTER)
        kind = {"block": INV_BLOCK, "filtered": INV_FILTERED_BLOCK, "compact": INV_COMPACT_BLOCK}[request]
        peer.send("getdata", compact_size(1) + struct.pack("<I", kind) + inv_hash)

    def start_damaged(self, name, height, place, new_byte):
        """A node on a fresh copy of the base, with the block's byte damaged under it once it runs: the height, the
        block's hash, the log mark before the damage, and the offset and old value of the byte."""
        node = self.node
        height = self.staked_height if height == "staked" else height
        shutil.rmtree(node.datadir)
        shutil.copytree(self.base, node.datadir)
        node.start(self.args() + ["-disablewallet"])
        node.wait_for_rpc()
        assert_equal(node.rpc.getblockcount(), self.height, "%s: the chain before" % name)
        mark = node.log_mark()
        offset, old = self.damage(height, place, new_byte)
        return height, self.blocks[height][0], mark, offset, old

    def run_case(self, name, height, place, new_byte, request):
        node = self.node
        height, block_hash, mark, offset, old = self.start_damaged(name, height, place, new_byte)
        sent = self.ask(block_hash, request)
        served = sorted(BLOCK_MESSAGES.intersection(sent))
        assert_equal(served, [], "%s (%s): nothing of the block sent; got %s" % (name, request, sent))
        assert_equal(node.wait_for_exit(timeout=60, expected_code=None), 0, "%s: the exit status" % name)
        log = node.log_since(mark)
        path = os.path.abspath(self.block_file())
        assert_in("*** Failed to read block %s from %s" % (block_hash, path), log, "%s: the abort" % name)
        assert_in("Error: The block file %s is damaged. Please restart with -reindex." % path,
                  log + open(node.stderr_path).read(), "%s: the message to the user" % name)
        assert_in("Shutdown: done", log, "%s: an orderly stop" % name)
        assert_true("Assertion" not in log + open(node.stderr_path).read(), "%s: no assertion" % name)

        # The damaged block lies below the tip, which is all this start verifies: the index is the one flushed.
        node.start(self.args() + ["-disablewallet", "-checkblocks=1"])
        node.wait_for_rpc()
        assert_equal(node.rpc.getblockcount(), self.height, "%s: the index kept over the restart" % name)
        node.stop()
        if name in REINDEXED:
            self.reindex(name, height)
        print("%s (%s, byte %d was %#04x): not served, orderly stop, index kept" % (name, request, offset, old))

    def run_refused_case(self, name, height, place, new_byte, request):
        node = self.node
        _, block_hash, mark, _, _ = self.start_damaged(name, height, place, new_byte)
        peer = RawPeer("127.0.0.1", node.p2p_port)
        peer.handshake()
        self.request(peer, block_hash, request)
        # A ping answered after the request: the request has been handled.
        peer.send("ping", struct.pack("<Q", 7))
        peer.wait_for("pong", timeout=60)
        sent = [m[1] for m in peer.received]
        assert_equal(sorted(BLOCK_MESSAGES.intersection(sent)), [], "%s: nothing of the block sent; got %s" %
                     (name, sent))
        assert_in("Not serving block %s" % block_hash, node.log_since(mark), "%s: the refusal logged" % name)
        assert_true(node.is_running(), "%s: the node goes on" % name)
        assert_equal(node.rpc.getblockcount(), self.height, "%s: the chain as before" % name)
        peer.close()
        node.stop()
        print("%s (%s): not served, the node goes on" % (name, request))

    def reindex(self, name, height):
        """A reindex keeps the blocks below the damaged one; the rest come again (here by submitblock)."""
        node = self.node
        node.start(self.args() + ["-disablewallet", "-reindex"])
        node.wait_for_rpc()
        wait_until(lambda: node.rpc.getblockcount() == height - 1 and "Reindexing finished" in node.debug_log(),
                   timeout=120, what="%s: the reindex below the damaged block" % name)
        for h in range(height, self.height + 1):
            # The damaged copy left the block's header in the index: the block itself then answers "duplicate".
            reply = node.rpc.submitblock(self.blocks[h][1].hex())
            assert_true(reply in (None, "duplicate"), "%s: block %d again: %r" % (name, h, reply))
        assert_equal(node.rpc.getbestblockhash(), self.blocks[self.height][0], "%s: the tip again" % name)
        node.stop()
        print("%s: -reindex keeps heights below %d, the blocks taken again" % (name, height))


if __name__ == "__main__":
    ServeDamagedBlockTest().main()
