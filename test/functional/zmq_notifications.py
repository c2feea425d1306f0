#!/usr/bin/env python3
"""ZeroMQ publishers of a running node, seen by python3-zmq subscribers on the loopback interface.

Node 0 publishes hashblock, hashtx and rawtx on one address (one socket, reused) and rawblock on another, and
imports the main test chain from a named pipe that the test fills only once both subscribers are connected: every
transaction of every connected block (the genesis block's first) arrives as hashtx and rawtx, in order, with sequence numbers from 0, and no
tip is published, since every tip of an import is reached while catching up. Node 1 is given an address already in
use: it says so in its log without any debug category, runs on without publishers, and stops cleanly. Node 2, past its import, publishes each block submitted to it as
hashblock and rawblock, counted from 0, and a transaction that enters its pool as hashtx and rawtx."""
import os
import re
import socket
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.blockfile import parse_block, read_record_file  # noqa: E402
from test_framework.chains import Fixture, write_branch  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.txtools import spend_hex  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_true, p2p_port  # noqa: E402
from test_framework.zmqsub import Subscriber  # noqa: E402

MAX_TIP_AGE = ["-maxtipage=2000000000"]
GENESIS_HASH = "8d820c891d0e256bef46d86cd6804e16c1461a0e49adadbe7b0f86c83238c99b"


def endpoint(port):
    return "tcp://127.0.0.1:%d" % port


class ZMQNotificationsTest(CorvaneTestFramework):
    num_nodes = 3

    def run_test(self):
        self.publishes_transactions_of_an_import()
        self.runs_on_when_the_address_is_busy()
        self.publishes_new_tips_and_pool_entries()

    def publishes_new_tips_and_pool_entries(self):
        """Tips the running node reaches by submission, and a transaction that enters its pool."""
        main = Fixture(self.options.srcdir, "chain-main")
        node = self.nodes[2]
        # Node 0 has stopped: its publisher ports are free again.
        blocks, txs = endpoint(p2p_port(4)), endpoint(p2p_port(5))
        branch = os.path.join(self.options.tmpdir, "first-117.dat")
        write_branch(branch, [(main, 117)])
        node.start(MAX_TIP_AGE + ["-loadblock=" + branch, "-zmqpubhashblock=" + blocks, "-zmqpubrawblock=" + blocks,
                                  "-zmqpubhashtx=" + txs, "-zmqpubrawtx=" + txs])
        node.wait_for_tip(main.block_at(117))
        node.wait_for_rpc()
        sub_blocks, sub_txs = Subscriber(blocks), Subscriber(txs)
        try:
            for sub in (sub_blocks, sub_txs):
                assert_true(sub.wait_connected(60), "no publisher")
            records = {parse_block(r.data).hash[::-1].hex(): r.data for r in read_record_file(main.path)}
            new_tips = [main.block_at(h)["hash"] for h in (118, 119, 120)]
            for h in new_tips:
                assert_equal(node.rpc.submitblock(records[h].hex()), None, "submitblock")
            messages = sub_blocks.receive_all(6, timeout=60)
            by_topic = {}
            for msg in messages:
                by_topic.setdefault(msg["topic"], []).append(msg)
            for topic in ("hashblock", "rawblock"):
                assert_equal([(m["seq"], m["hash"]) for m in by_topic[topic]], list(enumerate(new_tips)),
                             topic + ": sequence and hash of each tip")
            assert_equal([m["body"] for m in by_topic["rawblock"]], [records[h].hex() for h in new_tips],
                         "raw blocks as stored")

            # The coinbase of height 12 is left unspent by the chain.
            sub_txs.receive_all(10**6, timeout=1.0)
            coinbase = main.block_at(12)["txids"][0]
            raw = spend_hex(node.rpc, [(coinbase, 0)], {main.index["address"]: 542000000000 - 100000})
            txid = node.rpc.sendrawtransaction(raw)
            got = sub_txs.receive_all(2, timeout=60)
            assert_equal(sorted((m["topic"], m["hash"]) for m in got), [("hashtx", txid), ("rawtx", txid)],
                         "the pool entry on both topics")
            assert_equal([m["body"] for m in got if m["topic"] == "rawtx"], [raw], "the raw transaction")
        finally:
            sub_blocks.close()
            sub_txs.close()
        node.stop()

    def publishes_transactions_of_an_import(self):
        main = Fixture(self.options.srcdir, "chain-main")
        node = self.nodes[0]
        shared, raw = endpoint(p2p_port(4)), endpoint(p2p_port(5))
        pipe = os.path.join(self.options.tmpdir, "blocks.pipe")
        os.mkfifo(pipe)

        node.start(MAX_TIP_AGE + ["-debug=zmq", "-loadblock=" + pipe, "-zmqpubrawtx=" + shared,
                                  "-zmqpubhashblock=" + shared, "-zmqpubrawblock=" + raw, "-zmqpubhashtx=" + shared])
        sub_shared, sub_raw = Subscriber(shared), Subscriber(raw)
        try:
            for sub, address in ((sub_shared, shared), (sub_raw, raw)):
                assert_true(sub.wait_connected(60), "no publisher at %s" % address)
            log = node.debug_log()
            assert_equal(log.count("zmq: Reusing socket for address %s\n" % shared), 2, "reuse lines")
            for kind, address in (("pubhashblock", shared), ("pubhashtx", shared), ("pubrawblock", raw),
                                  ("pubrawtx", shared)):
                assert_in("  Notifier %s ready (address = %s)\n" % (kind, address), log)

            # The import thread waits in its open of the pipe until the chain comes.
            writer = threading.Thread(target=lambda: open(pipe, "wb").write(open(main.path, "rb").read()))
            writer.start()
            node.wait_for_tip(main.tip)
            writer.join()

            txids = []
            for record in read_record_file(main.path):
                txids.extend(tx.txid[::-1].hex() for tx in parse_block(record.data).txs)
            assert_equal(len(txids), 142, "transactions of the main chain")
            # The genesis block's coinbase comes first: the node connects the genesis block after the publishers
            # are bound.
            log = node.debug_log()
            genesis_part = log[log.index("UpdateTip: new best=%s height=0 " % GENESIS_HASH):
                               log.index("UpdateTip: new best=%s height=1 " % main.block_at(1)["hash"])]
            published = re.findall(r"zmq: Publish hashtx ([0-9a-f]{64})\n", genesis_part)
            assert_equal(len(published), 1, "transactions of the genesis block")
            txids = published + txids
            messages = sub_shared.receive_all(2 * len(txids), timeout=60)
            by_topic = {}
            for msg in messages:
                assert_equal(msg["frames"], 3, "frames of %r" % msg)
                assert_equal(msg["seqlen"], 4, "sequence frame of %r" % msg)
                by_topic.setdefault(msg["topic"], []).append(msg)
            assert_equal(sorted(by_topic), ["hashtx", "rawtx"], "topics published during the import")
            for topic in ("hashtx", "rawtx"):
                assert_equal([m["seq"] for m in by_topic[topic]], list(range(len(txids))), topic + " sequence")
                assert_equal([m["hash"] for m in by_topic[topic]], txids, topic + " transactions")

            # Nothing more comes: the tips were all reached while importing.
            assert_equal(sub_shared.receive(1.0), None, "message after the import's transactions")
            assert_equal(sub_raw.receive(0.1), None, "raw block of a tip reached while importing")
            assert_true("zmq: Publish hashblock" not in node.debug_log(), "hashblock published while importing")
        finally:
            sub_shared.close()
            sub_raw.close()

        mark = node.log_mark()
        node.stop()
        log = node.log_since(mark)
        for address in (shared, raw):
            assert_equal(log.count("Close socket at address %s\n" % address), 1, "closes of " + address)

    def runs_on_when_the_address_is_busy(self):
        node = self.nodes[1]
        busy = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            busy.bind(("127.0.0.1", p2p_port(6)))
            busy.listen(1)
            node.start(["-zmqpubhashblock=" + endpoint(p2p_port(6))])
            node.wait_for_rpc()
            log = node.debug_log()
            assert_in("zmq: Error: Failed to bind address, errno=", log)
            assert_in("  Notifier pubhashblock failed (address = %s)\n" % endpoint(p2p_port(6)), log)
            node.wait_for_log("init message: Done loading")
            assert_true(node.is_running(), "the node runs on without publishers")
            node.stop()
        finally:
            busy.close()


if __name__ == "__main__":
    ZMQNotificationsTest().main()
