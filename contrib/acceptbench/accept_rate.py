#!/usr/bin/env python3
"""Pool admission benchmark: independent transactions a second through `sendrawtransaction`, one client and eight.

Mines once, into the benchmark cache (~/.cache/corvane-bench, or $CORVANE_BENCH_CACHE), a short chain whose last
blocks are full of one-input, one-output spends of the chain tool's test key, and signs once one spend of each
unspent output of those: none depends on another. Each round copies a node that imported the chain into a fresh
data directory, starts it on regtest (RPC on 127.0.0.1 only) and sends one share of the spends from one client;
then the same again with another share from eight clients at once, each client a process of its own on one
kept-alive connection. The order of the two alternates from round to round. Prints per round the transactions a
second of each, their ratio and the load average before and after, then the ranges over the rounds.

With --against, a second binary (labelled b; the first is a) runs in the same rounds, the order of the two
alternating, so that a change can be compared with the tree before it on a machine whose load moves.

Usage: contrib/acceptbench/accept_rate.py [--builddir build] [--binary corvaned] [--against other-corvaned]
       [--rounds 4] [--clients 8] [--one 2500] [--many 4500] [--rpcthreads 16]
"""
import argparse
import json
import multiprocessing
import os
import shutil
import sys
import tempfile

SRCDIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(SRCDIR, "test", "functional"))
from test_framework.bench import BenchNodes, Client, cached_chain, clients_seconds, loadavg  # noqa: E402
from test_framework.blockfile import parse_block, read_record_file  # noqa: E402
from test_framework.txtools import TEST_ADDRESS, TEST_SCRIPT, TEST_WIF, corv  # noqa: E402
from test_framework.util import set_port_seed  # noqa: E402

# The coinbase of block 1 matures at block 11, which splits it into 19,000 outputs; from there on every block is
# filled with one-input, one-output spends of the oldest outputs left. The outputs of the last blocks' spends are
# the pool of independent spends: each is the only output of its transaction, so that fetching its coins copies one
# output, not the thousands of outputs of a split that a transaction's coins would otherwise hold.
CHAIN_BLOCKS = 15
FEE = 100000
CREDENTIALS = "bench:acceptbench"


def unspent_key_outputs(chain):
    """[(txid, n, value)] of the test key's outputs that no later transaction of the chain spends and that are the
    only output of their transaction (coinbases and splits left out)."""
    unspent = {}
    for record in read_record_file(chain):
        block = parse_block(record.data)
        for i, tx in enumerate(block.txs):
            for txin in tx.vin:
                unspent.pop((txin.prev_hash, txin.prev_n), None)
            if i == 0 or len(tx.vout) != 1:
                continue
            for n, out in enumerate(tx.vout):
                if out.script.hex() == TEST_SCRIPT:
                    unspent[(tx.txid, n)] = out.value
    return [(h[::-1].hex(), n, v) for (h, n), v in unspent.items()]


def sign_share(args):
    port, outputs = args
    client = Client(port, CREDENTIALS, timeout=120)
    signed = []
    for txid, n, value in outputs:
        raw = client.call("createrawtransaction", [{"txid": txid, "vout": n}], {TEST_ADDRESS: corv(value - FEE)})
        result = client.call("signrawtransaction", raw, None, [TEST_WIF])
        if not result["complete"]:
            raise RuntimeError("signing %s:%d failed: %r" % (txid, n, result.get("errors")))
        signed.append(result["hex"])
    return signed


def cached_spends(chain, node, clients):
    path = chain + ".spends.json"
    if os.path.exists(path):
        with open(path) as f:
            return json.load(f)
    outputs = unspent_key_outputs(chain)
    print("signing %d spends into %s (once)..." % (len(outputs), path), flush=True)
    shares = [(node.rpcport, outputs[i::clients]) for i in range(clients)]
    with multiprocessing.Pool(clients) as pool:
        parts = pool.map(sign_share, shares)
    spends = [tx for part in parts for tx in part]
    with open(path + ".partial", "w") as f:
        json.dump(spends, f)
    os.replace(path + ".partial", path)
    return spends


def send(client, txs):
    for tx in txs:
        client.call("sendrawtransaction", tx)


def rate(port, txs, clients):
    """Transactions a second of sending txs from this many client processes, from the common start to the last
    reply."""
    shares = [txs[i::clients] for i in range(clients)]
    return len(txs) / clients_seconds(port, CREDENTIALS, shares, send, call_timeout=120, timeout=600)


def bench_nodes(tmpdir, rpcthreads):
    # Enough HTTP threads and queue for every client, so that the server's own limits do not cap the eight.
    return BenchNodes(tmpdir, CREDENTIALS, ["-rpcthreads=%d" % rpcthreads, "-rpcworkqueue=64"])


def rate_on_fresh_node(nodes, template, binary, txs, clients):
    """The rate of rate() on a copy of the template node, started for it and stopped after it."""
    node = nodes.start_copy(template, 1, binary)
    try:
        return rate(node.rpcport, txs, clients)
    finally:
        node.stop(timeout=300)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--builddir", default=os.path.join(SRCDIR, "build"))
    parser.add_argument("--binary", help="the corvaned to measure (default: the one in --builddir)")
    parser.add_argument("--against", help="another corvaned measured in the same rounds, alternating with the first")
    parser.add_argument("--rounds", type=int, default=4)
    parser.add_argument("--clients", type=int, default=8)
    parser.add_argument("--one", type=int, default=2500, help="transactions sent by the single client each round")
    parser.add_argument("--many", type=int, default=4500, help="transactions sent by the clients together each round")
    parser.add_argument("--rpcthreads", type=int, default=16)
    parser.add_argument("--portseed", type=int, default=700 + os.getpid() % 90)
    options = parser.parse_args()
    set_port_seed(options.portseed)
    binary = options.binary or os.path.join(options.builddir, "src", "corvaned")

    chain = cached_chain(options.builddir, "accept1", CHAIN_BLOCKS, ["-fillspends", "-fillinputs=1"])
    height = len(read_record_file(chain))
    tmpdir = tempfile.mkdtemp(prefix="acceptbench-")
    nodes = bench_nodes(tmpdir, options.rpcthreads)
    template = nodes.node(0, binary)
    try:
        nodes.import_chain(template, chain, height, timeout=600)
        spends = cached_spends(chain, template, options.clients)
        template.stop(timeout=300)
        if len(spends) < options.one + options.many:
            raise SystemExit("only %d spends for %d + %d a round" % (len(spends), options.one, options.many))
        print("chain: %s, %d blocks, %d independent spends; load average %s" % (
            chain, height, len(spends), loadavg()), flush=True)
        binaries = [binary] + ([options.against] if options.against else [])
        print("%-6s %-8s %10s %10s %7s   %-16s %-16s" % ("round", "binary", "1 client", "%d clients" % options.clients,
                                                          "ratio", "load before", "load after"))
        results = {b: ([], []) for b in binaries}
        for n in range(options.rounds):
            for b in (binaries if n % 2 == 0 else binaries[::-1]):
                before = loadavg()
                # Each count of clients meets a fresh node with an empty pool, in alternating order.
                order = [(1, spends[:options.one]),
                         (options.clients, spends[options.one:options.one + options.many])]
                rates = {}
                for clients, txs in (order if n % 2 == 0 else order[::-1]):
                    rates[clients] = rate_on_fresh_node(nodes, template, b, txs, clients)
                one, many = rates[1], rates[options.clients]
                results[b][0].append(one)
                results[b][1].append(many)
                print("%-6d %-8s %10.0f %10.0f %7.2f   %-16s %-16s" % (
                    n + 1, "ab"[binaries.index(b)], one, many, many / one, before, loadavg()), flush=True)
        for b in binaries:
            ones, manys = results[b]
            print("%s (%s): tx/s with 1 client %.0f-%.0f, with %d clients %.0f-%.0f, scaling %.2f-%.2f" % (
                "ab"[binaries.index(b)], b, min(ones), max(ones), options.clients, min(manys), max(manys),
                min(m / o for m, o in zip(manys, ones)), max(m / o for m, o in zip(manys, ones))))
    finally:
        template.kill()
        shutil.rmtree(tmpdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
