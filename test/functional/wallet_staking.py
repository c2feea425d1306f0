#!/usr/bin/env python3
"""Three staking nodes on loopback extend one chain with 100 proof-of-stake blocks after the 1,000 proof-of-work
blocks of the funded fixture.

The fixture pays most of the proof-of-work coinbases to keys of its own, one key an output, confirmed in time for
the coins to be mature when proof of stake begins; each wallet holds the keys of every third payment. The nodes
then stake under a mock clock that the test moves on by stake time slots (16 s): straight past the slots in which
none of the wallets' coins is a kernel (checkkernel tells), then waiting in the slot that has one for the block.
Every staked block is signed over its hash by the key its coinstake pays to (checked here with
python3-cryptography), pays the staker 80 % of the stake subsidy and a development fund the other 20 % (the default
donation; the test gives the network a fund address), and all three nodes end on the same tip. The empty-fund case,
where the staker keeps subsidy and fees, is covered by the unit tests. Last, the idle staking thread's CPU time is
read from /proc while the clock stands still."""
import os
import sys
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.blockfile import parse_block  # noqa: E402
from test_framework.framework import SKIP, CorvaneTestFramework  # noqa: E402
from test_framework.funding import (LAST_POW_HEIGHT, FundedChain, fixtures_present, funding_address,  # noqa: E402
                                    write_funded_wallet)
from test_framework.txtools import TEST_ADDRESS, TEST_SCRIPT, p2pkh_address  # noqa: E402
from test_framework.util import assert_equal, assert_rpc_error, assert_true, wait_until  # noqa: E402

MAX_TIP_AGE = "-maxtipage=2000000000"
STAKED_BLOCKS = 100
STAKE_SLOT = 16
STAKE_SUBSIDY = 200000000
# Seconds the idle staking thread is watched: ten attempts, and at 100 clock ticks a second one tick is 0.2 % of a
# core, a tenth of what the thread may take.
IDLE_WINDOW = 5
# Slots searched for a kernel before the test gives up: with the funded coins about two slots in three have one.
MAX_SLOTS_TO_KERNEL = 100


def connect_to(node):
    return "-connect=127.0.0.1:%d" % node.p2p_port


class StakingTest(CorvaneTestFramework):
    num_nodes = 3

    def run_test(self):
        if not fixtures_present(self.options.srcdir):
            print("skipped: the fixtures chain-pow1000 and chain-stake-funding are not in test/functional/data")
            sys.exit(SKIP)
        chain = FundedChain(self.options.srcdir)
        self.clock = chain.tip["time"]
        self.pool = ThreadPoolExecutor(max_workers=self.num_nodes)

        self.give_keys(chain)
        self.start_nodes(chain, [])
        for node in self.nodes:
            assert_equal(round(node.rpc.getbalance() * 1e8), self.funded[node.index], "node %d funded" % node.index)
            node.stop()

        # The regression-test network has no development fund of its own: the test key's address stands in.
        self.start_nodes(None, ["-staking=1", "-minersleep=100", "-regtestdevfund=" + TEST_ADDRESS])
        self.stake()
        self.check_blocks()
        self.check_staking_info()
        self.measure_idle_cpu()
        for node in self.nodes:
            node.stop()

    def give_keys(self, chain):
        """Gives each wallet the keys of every third payment of the fixture, one key an output so that coinstakes
        do not merge them. The stake target of the regression-test network needs about 2^48 mirells at stake for
        one kernel per 16-second slot, so the payments hold most of the chain's coins."""
        self.funded = [0] * len(self.nodes)
        self.owner = {}
        keys = [[] for _ in self.nodes]
        # The last block's payment pays a key that no wallet here holds.
        confirmed = [p for p in chain.payments if p["height"] < LAST_POW_HEIGHT]
        for k, payment in enumerate(confirmed):
            index = k % len(self.nodes)
            keys[index] += payment["keys"]
            self.funded[index] += payment["value"] * len(payment["keys"])
            for key in payment["keys"]:
                self.owner[funding_address(key)] = index
        for node in self.nodes:
            write_funded_wallet(node, keys[node.index])

    def start_nodes(self, chain, extra):
        """Starts the nodes, the first one's peers connecting to it; with a chain, every node imports it from a
        file at once and takes no blocks from its peers that it does not already have."""
        a = self.nodes[0]
        args = [MAX_TIP_AGE, "-mocktime=%d" % self.clock] + extra
        if chain:
            blocks = os.path.join(self.options.tmpdir, "funded.dat")
            chain.write(blocks)
            args.append("-loadblock=" + blocks)
        for node in self.nodes:
            node.start(args + ([connect_to(a)] if node is not a else []))
        for node in self.nodes:
            node.wait_for_rpc()
        height = LAST_POW_HEIGHT if chain else a.rpc.getblockcount()
        wait_until(lambda: all(n.rpc.getblockcount() == height for n in self.nodes), timeout=300,
                   what="all nodes at height %d" % height)
        # Stakers and checkkernel want a peer.
        wait_until(lambda: a.rpc.getconnectioncount() == len(self.nodes) - 1, what="the first node's peers")

    def on_every_node(self, call):
        """call(node) for every node at once (the nodes answer side by side); the answers in node order."""
        return list(self.pool.map(call, self.nodes))

    def set_clock(self, t):
        """Moves every node's clock on to t, all of them to a second before it first: a node that stakes the
        moment its clock reaches t sends a block that a peer still a slot behind would refuse as too far ahead of
        its own time (15 s), and would not ask for again."""
        for step in (t - 1, t):
            self.on_every_node(lambda n: n.rpc.setmocktime(step))
        self.clock = t

    def wait_for_relay(self):
        """Waits until every node holds as many blocks as the highest: the block of the last slot has reached them
        all, so that none searches the next slot on the tip before it."""
        def level():
            heights = self.on_every_node(lambda n: n.rpc.getblockcount())
            return min(heights) == max(heights)
        wait_until(level, timeout=60, interval=0.02, what="every node at the highest height")

    def next_kernel_slot(self, t):
        """Moves every node's clock on from slot t, slot by slot, to the first in which one of the wallets' coins is
        a kernel on its node's tip; returns that slot. Where no coin is a kernel no wallet can stake, so there is
        nothing to wait for. Each node is asked about its own wallet's coins on its own tip, as its staker sees
        them: two nodes can hold different tips for a moment (two blocks of one slot)."""
        # The coins a staker takes: confirmed at the coin maturity, coinstakes mature.
        candidates = self.on_every_node(
            lambda n: [{"txid": u["txid"], "vout": u["vout"]} for u in n.rpc.listunspent(10)])
        for _ in range(MAX_SLOTS_TO_KERNEL):
            t += STAKE_SLOT
            self.set_clock(t)
            if any(self.on_every_node(lambda n: n.rpc.checkkernel(candidates[n.index])["found"])):
                return t
        raise AssertionError("no kernel among %d coins within %d slots at height %d"
                             % (sum(map(len, candidates)), MAX_SLOTS_TO_KERNEL, self.nodes[0].rpc.getblockcount()))

    def stake(self):
        a = self.nodes[0]
        target = LAST_POW_HEIGHT + STAKED_BLOCKS
        deadline = time.time() + 600
        t = self.clock - self.clock % STAKE_SLOT
        while a.rpc.getblockcount() < target:
            assert_true(time.time() < deadline, "100 staked blocks within 10 minutes (height %d)"
                        % a.rpc.getblockcount())
            self.wait_for_relay()
            before = a.rpc.getblockcount()
            t = self.next_kernel_slot(t)
            # A block of the same slot may reach the kernel's node first and take the kernel's place: then the clock
            # moves on.
            try:
                wait_until(lambda: a.rpc.getblockcount() > before, timeout=3, interval=0.05)
            except Exception:
                pass
        # Two nodes can stake in the same slot: their blocks tie on work and each side keeps the one it saw first,
        # until a block on one of them settles it. So the clock moves on until all agree.
        deadline = time.time() + 180
        while True:
            self.wait_for_relay()
            tips = [(n.rpc.getblockcount(), n.rpc.getbestblockhash()) for n in self.nodes]
            if len(set(tips)) == 1:
                break
            assert_true(time.time() < deadline, "all nodes on one tip within 3 minutes: %s" % tips)
            before = max(height for height, _ in tips)
            t = self.next_kernel_slot(t)
            try:
                wait_until(lambda: any(n.rpc.getblockcount() > before for n in self.nodes), timeout=3, interval=0.05)
            except Exception:
                pass
        self.tip_height = a.rpc.getblockcount()

    def check_blocks(self):
        from cryptography.hazmat.primitives import hashes
        from cryptography.hazmat.primitives.asymmetric import ec, utils

        a = self.nodes[0]
        stakers = set()
        for height in range(LAST_POW_HEIGHT + 1, self.tip_height + 1):
            block = parse_block(bytes.fromhex(a.rpc.getblock(a.rpc.getblockhash(height), False)))
            coinbase, coinstake = block.txs[0], block.txs[1]
            assert_equal([(o.value, o.script) for o in coinbase.vout], [(0, b"")], "empty coinbase at %d" % height)
            assert_equal(coinstake.vout[0], (0, b""), "coinstake marker at %d" % height)
            script = coinstake.vout[1].script
            assert_true(len(script) == 35 and script[0] == 33 and script[-1] == 0xAC,
                        "the staker is paid to a key at %d" % height)
            pubkey = script[1:34]
            ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256K1(), pubkey).verify(
                block.signature, block.hash, ec.ECDSA(utils.Prehashed(hashes.SHA256())))

            value_in = 0
            for txin in coinstake.vin:
                prev = a.rpc.getrawtransaction(txin.prev_hash[::-1].hex(), 1)
                value_in += round(prev["vout"][txin.prev_n]["value"] * 1e8)
            fund = coinstake.vout[-1]
            assert_equal((fund.value, fund.script.hex()), (STAKE_SUBSIDY * 20 // 100, TEST_SCRIPT),
                         "the fund's 20 %% at %d" % height)
            staker_outputs = coinstake.vout[1:-1]
            assert_true(all(o.script == script and o.value > 0 for o in staker_outputs),
                        "the staker's outputs pay its key at %d" % height)
            assert_equal(sum(o.value for o in staker_outputs) - value_in, STAKE_SUBSIDY * 80 // 100,
                         "the staker's 80 %% at %d" % height)
            stakers.add(p2pkh_address(pubkey))

        # Every staker key is one of the funded addresses (a coinstake pays the key its kernel paid).
        assert_true(stakers <= set(self.owner), "every block staked by a funded wallet key")
        for node in self.nodes:
            assert_true(any(self.owner[s] == node.index for s in stakers), "node %d staked a block" % node.index)

    def check_staking_info(self):
        info = self.nodes[0].rpc.getstakinginfo()
        assert_equal(list(info), ["enabled", "staking", "errors", "currentblocksize", "currentblocktx", "pooledtx",
                                  "difficulty", "search-interval", "weight", "netstakeweight", "expectedtime"])
        assert_equal(info["enabled"], True)
        assert_true(info["weight"] > 0, "a stake weight")
        assert_true(info["netstakeweight"] > 0, "a network stake weight")
        a = self.nodes[0]
        assert_equal(a.rpc.checkkernel([]), {"found": False})
        assert_equal(a.rpc.checkkernel([{"txid": "ab", "vout": 0}]), {"found": False})
        assert_rpc_error(-8, "Invalid parameter, vout must be positive", a.rpc.checkkernel,
                         [{"txid": "ab", "vout": -1}])
        self.check_found_kernel()

    def check_found_kernel(self):
        """A reserve above every balance stops the stakers, so the tip stands while the clock moves on slot by slot
        until one of the wallets' coins is a kernel at the masked time."""
        a = self.nodes[0]
        for node in self.nodes:
            node.rpc.reservebalance(True, 10000000)
        # A block staked just before the reserve still has to reach every node.
        time.sleep(1)
        height = a.rpc.getblockcount()
        wait_until(lambda: all(n.rpc.getblockcount() == height for n in self.nodes), timeout=60,
                   what="all nodes at height %d" % height)
        candidates = [{"txid": u["txid"], "vout": u["vout"]} for n in self.nodes for u in n.rpc.listunspent(10)]
        found = None
        for _ in range(100):
            self.set_clock(self.clock + STAKE_SLOT)
            found = a.rpc.checkkernel(candidates)
            if found["found"]:
                break
        assert_true(found["found"], "a kernel among %d coins within 100 slots" % len(candidates))
        kernel = found["kernel"]
        slot_time = self.clock - self.clock % STAKE_SLOT
        assert_equal(list(found), ["found", "kernel"])
        assert_equal(list(kernel), ["txid", "vout", "time"])
        assert_equal(kernel["time"], slot_time, "the kernel's time is the masked clock")
        assert_true({"txid": kernel["txid"], "vout": kernel["vout"]} in candidates, "the kernel is a candidate")

        # The first kernel in order wins; a malformed candidate after it is never read.
        others = [{"txid": "ab", "vout": 0}, {"txid": kernel["txid"], "vout": kernel["vout"]},
                  {"txid": "not hex", "vout": -1}]
        assert_equal(a.rpc.checkkernel(others), found)

        with_template = a.rpc.checkkernel(others[:2], True)
        assert_equal(list(with_template), ["found", "kernel", "blocktemplate", "blocktemplatefees",
                                           "blocktemplatesignkey"])
        assert_equal(with_template["kernel"], kernel)
        assert_true(type(with_template["blocktemplatefees"]) is int, "the template's fees in whole mirells")
        raw = bytes.fromhex(with_template["blocktemplate"])
        block = parse_block(raw)
        assert_equal(block.header.merkle, bytes(32), "no Merkle root yet")
        assert_equal(block.header.nonce, 0)
        assert_equal(block.header.time, slot_time, "the header carries the kernel's time")
        assert_equal(block.txs[0].time, slot_time, "so does the coinbase")
        assert_equal(raw[-1], 0, "an empty block signature")
        assert_true(len(with_template["blocktemplatesignkey"]) in (66, 130), "a serialized public key")
        # The key went back to the pool: the next template is handed the same one.
        again = a.rpc.checkkernel(others[:2], True)
        assert_equal(again["blocktemplatesignkey"], with_template["blocktemplatesignkey"])
        for node in self.nodes:
            node.rpc.reservebalance(False)

    def measure_idle_cpu(self):
        """CPU time of the staking thread between finds, at the main network's pace (an attempt every 500 ms)
        while the clock stands still: every attempt builds its template and finds its masked time searched
        already."""
        node = self.nodes[0]
        node.stop()
        node.start([MAX_TIP_AGE, "-mocktime=%d" % self.clock, "-staking=1", "-minersleep=500"])
        node.wait_for_rpc()
        time.sleep(3)
        task_dir = "/proc/%d/task" % node.process.pid
        tid = None
        for task in os.listdir(task_dir):
            with open(os.path.join(task_dir, task, "comm")) as f:
                if f.read().strip() == "corvane-miner":
                    tid = task
        assert_true(tid is not None, "a thread named corvane-miner")

        def ticks():
            with open(os.path.join(task_dir, tid, "stat")) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])

        hz = os.sysconf("SC_CLK_TCK")
        start_ticks, start = ticks(), time.time()
        time.sleep(IDLE_WINDOW)
        share = (ticks() - start_ticks) / hz / (time.time() - start)
        print("staking thread idle CPU: %.2f %% of a core over %.1f s (attempts every 500 ms)"
              % (share * 100, time.time() - start))
        assert_true(share < 0.02, "the idle staking thread under 2 %% of a core (%.2f %%)" % (share * 100))
        self.check_without_staking_and_peers()

    def check_without_staking_and_peers(self):
        """-staking=0 keeps the thread from ever running; without peers checkkernel fails before it reads any
        candidate."""
        for other in self.nodes:
            other.stop()
        node = self.nodes[0]
        node.start([MAX_TIP_AGE, "-mocktime=%d" % self.clock, "-staking=0"])
        node.wait_for_rpc()
        info = node.rpc.getstakinginfo()
        assert_equal((info["enabled"], info["staking"], info["search-interval"], info["expectedtime"]),
                     (False, False, 0, 0))
        assert_true(info["weight"] > 0, "the wallet still has a stake weight")
        assert_rpc_error(-9, "Corvane is not connected!", node.rpc.checkkernel, [{"txid": "not hex", "vout": -1}])


if __name__ == "__main__":
    StakingTest().main()
