#!/usr/bin/env python3
"""Wallet payments a second: `sendtoaddress` from several RPC clients at once, on a small and a large wallet history.

Mines once, into the benchmark cache (~/.cache/corvane-bench, or $CORVANE_BENCH_CACHE), a chain whose blocks, once
the first coinbase is mature, are full of one-input, one-output spends of the chain tool's test key (about 5,000 a
block). A wallet that holds the test key holds every one of those transactions, so the history of a wallet is
chosen by how many blocks of the chain its node imports: the small template imports enough for --small
transactions, the large one for --large. Each template node imports its blocks with the key already in its wallet
and is stopped; every round then copies each template into a fresh data directory, starts it on regtest (RPC on
127.0.0.1 only, no peers) and sends --payments payments of 0.01 to an address of its own wallet from --clients
client processes, each on one kept-alive connection. The small and the large wallet alternate which goes first.
Prints per round the payments a second of each, their ratio and the load average before and after, then the
ranges over the rounds.

With --against, a second binary (labelled b; the first is a) runs in the same rounds, the order alternating, so that
a change can be compared with the tree before it on a machine whose load moves.

Usage: contrib/walletbench/payment_rate.py [--builddir build] [--binary corvaned] [--against other-corvaned]
       [--small 10000] [--large 100000] [--rounds 3] [--clients 4] [--payments 400]
"""
import argparse
import os
import shutil
import sys
import tempfile

SRCDIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(SRCDIR, "test", "functional"))
from test_framework.bench import BenchNodes, cached_chain, clients_seconds, loadavg  # noqa: E402
from test_framework.blockfile import parse_block, read_record_file, write_record  # noqa: E402
from test_framework.txtools import TEST_WIF  # noqa: E402
from test_framework.util import set_port_seed  # noqa: E402

# Enough filled blocks for a history of 100,000 transactions and some over.
CHAIN_BLOCKS = 36
CREDENTIALS = "bench:paymentbench"


def chain_prefix(chain, ntxs, tmpdir):
    """A block file of the chain's first blocks that hold at least ntxs transactions, and its height."""
    out_path = os.path.join(tmpdir, "prefix-%d.dat" % ntxs)
    total = 0
    height = 0
    with open(out_path, "wb") as out:
        for record in read_record_file(chain):
            write_record(out, record.data)
            height += 1
            total += len(parse_block(record.data).txs)
            if total >= ntxs:
                return out_path, height, total
    raise SystemExit("the chain holds only %d transactions, not %d" % (total, ntxs))


def pay(client, count_and_address):
    count, address = count_and_address
    for _ in range(count):
        client.call("sendtoaddress", address, 0.01)


def rate(port, address, payments, clients):
    """Payments a second from this many client processes, from the common start to the last reply."""
    shares = [(payments // clients + (1 if i < payments % clients else 0), address) for i in range(clients)]
    return payments / clients_seconds(port, CREDENTIALS, shares, pay, call_timeout=600, timeout=1800)


def bench_nodes(tmpdir):
    # A node importing a large history answers late.
    return BenchNodes(tmpdir, CREDENTIALS, ["-rpcthreads=8", "-rpcworkqueue=64", "-connect=0"], rpc_timeout=3600)


def make_template(nodes, index, binary, prefix, height):
    """A stopped node whose wallet holds the test key and every transaction of the prefix."""
    node = nodes.node(index, binary)
    try:
        nodes.start(node)
        node.rpc.call("importprivkey", TEST_WIF, "", False)
        node.stop(timeout=300)
        nodes.import_chain(node, prefix, height, timeout=3600)
        ntxs = node.rpc.call("getwalletinfo")["txcount"]
        node.stop(timeout=600)
    except BaseException:
        node.kill()
        raise
    return node, ntxs


def rate_on_fresh_node(nodes, template, index, binary, payments, clients):
    """The rate of rate() on a copy of the template node, started for it and stopped after it."""
    node = nodes.start_copy(template, index, binary, timeout=600)
    try:
        address = node.rpc.call("getnewaddress")
        return rate(node.rpcport, address, payments, clients)
    finally:
        try:
            node.stop(timeout=600)
        finally:
            node.kill()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--builddir", default=os.path.join(SRCDIR, "build"))
    parser.add_argument("--binary", help="the corvaned to measure (default: the one in --builddir)")
    parser.add_argument("--against", help="another corvaned measured in the same rounds, alternating with the first")
    parser.add_argument("--small", type=int, default=10000, help="transactions of the small wallet's history")
    parser.add_argument("--large", type=int, default=100000, help="transactions of the large wallet's history")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--clients", type=int, default=4)
    parser.add_argument("--payments", type=int, default=400, help="payments made on each wallet each round")
    parser.add_argument("--portseed", type=int, default=600 + os.getpid() % 90)
    options = parser.parse_args()
    set_port_seed(options.portseed)
    binary = options.binary or os.path.join(options.builddir, "src", "corvaned")

    chain = cached_chain(options.builddir, "payments1", CHAIN_BLOCKS, ["-fillspends", "-fillinputs=1", "-threads=4"])
    tmpdir = tempfile.mkdtemp(prefix="paymentbench-")
    nodes = bench_nodes(tmpdir)
    templates = {}
    try:
        for index, size in ((0, options.small), (1, options.large)):
            prefix, height, total = chain_prefix(chain, size, tmpdir)
            node, ntxs = make_template(nodes, index, binary, prefix, height)
            templates[size] = node
            print("template %d: %d blocks, %d chain transactions, %d wallet transactions" % (
                size, height, total, ntxs), flush=True)
        binaries = [binary] + ([options.against] if options.against else [])
        print("%-6s %-8s %10s %10s %7s   %-16s %-16s" % ("round", "binary", "small/s", "large/s", "ratio",
                                                          "load before", "load after"), flush=True)
        results = {b: ([], []) for b in binaries}
        for n in range(options.rounds):
            for b in (binaries if n % 2 == 0 else binaries[::-1]):
                before = loadavg()
                order = [options.small, options.large]
                rates = {}
                for size in (order if n % 2 == 0 else order[::-1]):
                    rates[size] = rate_on_fresh_node(nodes, templates[size], 2, b, options.payments,
                                                     options.clients)
                small, large = rates[options.small], rates[options.large]
                results[b][0].append(small)
                results[b][1].append(large)
                print("%-6d %-8s %10.1f %10.1f %7.2f   %-16s %-16s" % (
                    n + 1, "ab"[binaries.index(b)], small, large, small / large, before, loadavg()), flush=True)
        for b in binaries:
            smalls, larges = results[b]
            print("%s (%s): payments/s with %d clients, small wallet %.1f-%.1f, large %.1f-%.1f, "
                  "small/large %.2f-%.2f" % (
                      "ab"[binaries.index(b)], b, options.clients, min(smalls), max(smalls), min(larges),
                      max(larges), min(s / l for s, l in zip(smalls, larges)),
                      max(s / l for s, l in zip(smalls, larges))))
    finally:
        for node in templates.values():
            node.kill()
        shutil.rmtree(tmpdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
