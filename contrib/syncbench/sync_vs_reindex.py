#!/usr/bin/env python3
"""Sync benchmark: how long a node takes to fetch and connect a chain of filled blocks from a peer over loopback,
against how long the same node takes to connect the same blocks again from its own block files with
-reindex-chainstate. The two runs alternate, round after round, so that both see the same load; each round prints
both times, their ratio and the load average, and the end gives the range of the ratios. The sync should take at
most 1.1 times the reindex in every round; the script exits non-zero when one round took longer. On a virtual
machine whose host also runs other guests, each round also prints the share of the time the cores wanted to run that
the host took ("steal") during each run, and the ratio once that is taken out.

From the logs of the sync (both nodes log the "net" category with microsecond times) it also prints where the sync
waited: the stalls, gaps between a new tip and the handling of the next block (the blocks were not there yet; a run
of queued blocks is stored before it is connected, so only the first block after a run's last tip counts), and the
latency of the block requests, from the receiver's "getdata" to the sender's handling of it (the n-th getdata sent
pairs with the n-th received: one connection keeps them in order; a request queued behind blocks still being sent
waits for them, which is the pipeline at work rather than a stall).

Two chains (blocks filled with single-key P2PKH spends, see corvane-chaingen -fillspends): --inputs 1 gives
signature-heavy blocks of one-input spends (170 blocks by default), --inputs 100 blocks of larger spends (200 by
default). Each is mined once and cached outside the tree, in $CORVANE_BENCH_CACHE (default ~/.cache/corvane-bench);
mining a few hundred blocks takes a while. All nodes run on regtest on 127.0.0.1 and are stopped by the script.

Usage: contrib/syncbench/sync_vs_reindex.py [--builddir build] [--inputs 1|100] [--blocks N] [--rounds 3]
                                            [--chain FILE] [--keep]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SRCDIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(SRCDIR, "test", "functional"))
from test_framework.blockfile import read_record_file  # noqa: E402
from test_framework.node import TestNode  # noqa: E402
from test_framework.util import p2p_port, set_port_seed, wait_until  # noqa: E402

MAX_TIP_AGE = "-maxtipage=2000000000"


def nowhere():
    """The only peer of a node that must not sync: an address where nobody listens."""
    return "-connect=127.0.0.1:%d" % p2p_port(2)
TIMESTAMP = re.compile(r"^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(?:\.\d+)?) ")


def cached_chain(builddir, blocks, inputs=100):
    """The filled chain of this many blocks whose spends gather up to `inputs` inputs each, mined once."""
    cache = os.environ.get("CORVANE_BENCH_CACHE", os.path.expanduser("~/.cache/corvane-bench"))
    os.makedirs(cache, exist_ok=True)
    # The name carries both figures: chains of other input counts share the cache.
    path = os.path.join(cache, "fill%d-%d.dat" % (inputs, blocks))
    if not os.path.exists(path):
        tool = os.path.join(builddir, "test", "tools", "corvane-chaingen")
        print("mining %d filled blocks into %s (once)..." % (blocks, path), flush=True)
        tmp = path + ".partial"
        subprocess.run([tool, "-out=" + tmp, "-index=" + tmp + ".json", "-blocks=%d" % blocks, "-fillspends",
                        "-fillinputs=%d" % inputs],
                       check=True, stdout=subprocess.DEVNULL)
        os.replace(tmp, path)
    return path


def log_time(line):
    """Seconds since the epoch of a log line's timestamp (local time, as the log writes it), or None."""
    m = TIMESTAMP.match(line)
    if not m:
        return None
    whole, _, fraction = m.group(1).partition(".")
    return time.mktime(time.strptime(whole, "%Y-%m-%d %H:%M:%S")) + float("0." + (fraction or "0"))


def first_line_time(log, needle):
    for line in log.splitlines():
        if needle in line:
            return log_time(line)
    return None


def span_to_last_tip(log, needle):
    """Seconds from the first line holding the needle to the last new tip, or None."""
    tips = [line for line in log.splitlines() if "UpdateTip: new best=" in line]
    start = first_line_time(log, needle)
    return log_time(tips[-1]) - start if tips and start is not None else None


def stalls_and_requests(receiver_log, sender_log):
    """(stall gaps, getdata latencies) in seconds, from the two logs of one sync."""
    events = []
    for line in receiver_log.splitlines():
        if "UpdateTip: new best=" in line:
            events.append(("tip", log_time(line)))
        elif "received: block (" in line:
            events.append(("block", log_time(line)))
    stalls = []
    last_tip = None
    for kind, t in events:
        if t is None:
            continue
        if kind == "tip":
            last_tip = t
        elif last_tip is not None:
            stalls.append(t - last_tip)
            last_tip = None
    sent = [log_time(line) for line in receiver_log.splitlines() if "sending: getdata (" in line]
    handled = [log_time(line) for line in sender_log.splitlines() if "received: getdata (" in line]
    latencies = [b - a for a, b in zip(sent, handled) if a is not None and b is not None]
    return stalls, latencies


class CHostClock:
    """The machine's CPU time over a span, from /proc/stat: on a virtual machine the host may run its cores for other
    guests while this one wants them, and the kernel counts that time as "steal". Work that wanted the cores for a
    time and was given a share 1 - s of it took 1 / (1 - s) times as long; two runs are only compared fairly once that
    is taken out."""

    def __init__(self):
        self.start = self.read()

    @staticmethod
    def read():
        """(ticks the cores wanted to run, ticks of that the host took)."""
        with open("/proc/stat") as f:
            # user nice system idle iowait irq softirq steal (guest time is counted in user already)
            fields = [int(v) for v in f.readline().split()[1:9]]
        return sum(fields) - fields[3] - fields[4], fields[7]

    @staticmethod
    def share(start, end):
        """The share of the wanted time between two readings that the host took."""
        return (end[1] - start[1]) / (end[0] - start[0]) if end[0] > start[0] else 0.0

    def steal(self):
        """The share of the time the cores wanted to run since the start that the host took."""
        return self.share(self.start, self.read())


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))] if ordered else 0.0


def describe_waits(stalls, latencies):
    long_stalls = [s for s in stalls if s > 0.010]
    print("  stalls > 10 ms:   %d of %d waits from a new tip to the next block, %.3f s in all, max %.1f ms" % (
        len(long_stalls), len(stalls), sum(long_stalls), 1000 * max(stalls or [0])))
    print("  getdata latency:  %d requests, median %.1f ms, p90 %.1f ms, max %.1f ms" % (
        len(latencies), 1000 * percentile(latencies, 0.5), 1000 * percentile(latencies, 0.9),
        1000 * max(latencies or [0])))


def timed_until_tip(node, args, height, since):
    start = time.time()
    node.start(args)
    wait_until(lambda: node.tip(since) is not None and node.tip(since)[1] == height, timeout=3600,
               what="height %d" % height)
    elapsed = time.time() - start
    # Start-up may still be under way while the chain is connected: a stop before its end cuts it short.
    node.wait_for_log("init message: Done loading", since=since, timeout=300)
    node.stop(timeout=300)
    return elapsed


def sync_round(source, node, chain_height, extra_args):
    """Seconds of a sync from the source into the node's fresh data directory, and the waits it logged."""
    shutil.rmtree(node.datadir, ignore_errors=True)
    os.makedirs(node.datadir)
    node.write_conf()
    # A first start without a peer makes the wallet and its key pool, which the reindex finds made: the timed
    # start of both runs then does the same work besides getting the blocks.
    mark = node.log_mark()
    node.start([MAX_TIP_AGE, nowhere()])
    node.wait_for_log("init message: Done loading", since=mark, timeout=300)
    node.stop(timeout=300)
    mark = node.log_mark()
    source_mark = source.log_mark()
    seconds = timed_until_tip(
        node, [MAX_TIP_AGE, "-debug=net", "-logtimemicros", "-connect=127.0.0.1:%d" % source.p2p_port] + extra_args,
        chain_height, mark)
    log = node.log_since(mark)
    stalls, latencies = stalls_and_requests(log, source.log_since(source_mark))
    t_getheaders = first_line_time(log, "initial getheaders")
    t_request = first_line_time(log, "Requesting block")
    if t_getheaders is not None and t_request is not None and t_request > t_getheaders:
        print("  header sync:      %d headers in %.3f s, %.0f headers/s" % (
            chain_height, t_request - t_getheaders, chain_height / (t_request - t_getheaders)))
    return seconds, span_to_last_tip(log, "initial getheaders"), stalls, latencies


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--builddir", default=os.path.join(SRCDIR, "build"))
    parser.add_argument("--inputs", type=int, default=100, choices=(1, 100),
                        help="inputs per spend of the cached chain: 1 (signature-heavy) or 100 (larger spends)")
    parser.add_argument("--blocks", type=int, help="blocks of the cached chain (default: 170 for --inputs 1, else 200)")
    parser.add_argument("--rounds", type=int, default=3, help="sync and reindex runs, alternating")
    parser.add_argument("--chain", help="a block file to use instead of the cached chain")
    parser.add_argument("--portseed", type=int, default=900 + os.getpid() % 90)
    parser.add_argument("--keep", action="store_true", help="keep the data directories")
    parser.add_argument("--debug", action="append", default=[],
                        help="another log category for both runs of the receiving node (e.g. bench)")
    options = parser.parse_args()
    set_port_seed(options.portseed)
    binary = os.path.join(options.builddir, "src", "corvaned")
    blocks = options.blocks or (170 if options.inputs == 1 else 200)

    chain = options.chain or cached_chain(options.builddir, blocks, options.inputs)
    records = read_record_file(chain)
    height = len(records)
    size = sum(len(r.data) for r in records)
    print("chain: %s, %d blocks, %.1f MB" % (chain, height, size / 1e6), flush=True)

    tmpdir = tempfile.mkdtemp(prefix="syncbench-")
    source = TestNode(0, tmpdir, binary)
    node = TestNode(1, tmpdir, binary)
    ratios = []
    fair_ratios = []
    try:
        source.start([MAX_TIP_AGE, "-loadblock=" + chain, "-debug=net", "-logtimemicros"])
        wait_until(lambda: source.tip() is not None and source.tip()[1] == height, timeout=3600,
                   what="the source node to import the chain")
        source.wait_for_rpc()

        for round_number in range(1, options.rounds + 1):
            load_before = os.getloadavg()[0]
            extra_args = ["-debug=" + category for category in options.debug]
            clock = CHostClock()
            sync_seconds, sync_span, stalls, latencies = sync_round(source, node, height, extra_args)
            sync_steal = clock.steal()
            mark = node.log_mark()
            # The reindex reads its own block files only.
            clock = CHostClock()
            reindex_seconds = timed_until_tip(
                node, [MAX_TIP_AGE, "-reindex-chainstate", "-logtimemicros", nowhere()] + extra_args, height, mark)
            reindex_steal = clock.steal()
            reindex_span = span_to_last_tip(node.log_since(mark), "UpdateTip: new best=")
            load_after = os.getloadavg()[0]
            ratio = sync_seconds / reindex_seconds
            ratios.append(ratio)
            fair = (sync_seconds * (1 - sync_steal)) / (reindex_seconds * (1 - reindex_steal))
            fair_ratios.append(fair)
            print("round %d: sync %.2f s, reindex-chainstate %.2f s, ratio %.2f, load average %.1f -> %.1f" % (
                round_number, sync_seconds, reindex_seconds, ratio, load_before, load_after), flush=True)
            print("  host's steal:     %.1f %% of the cores' busy time during the sync, %.1f %% during the reindex; "
                  "ratio with it taken out %.2f" % (100 * sync_steal, 100 * reindex_steal, fair), flush=True)
            if sync_span and reindex_span:
                print("  from the logs:    sync %.2f s (first getheaders to last tip), reindex %.2f s (genesis to "
                      "last tip), ratio %.2f" % (sync_span, reindex_span, sync_span / reindex_span))
            describe_waits(stalls, latencies)

        print("ratio sync/reindex: %.2f .. %.2f over %d rounds (target <= 1.10); with the host's steal taken out "
              "%.2f .. %.2f" % (min(ratios), max(ratios), len(ratios), min(fair_ratios), max(fair_ratios)))
        # The target holds for every round, not for the luckiest one.
        fMet = max(ratios) <= 1.1
        print("target (every round <= 1.10): %s; with the host's steal taken out: %s" % (
            "met" if fMet else "not met", "met" if max(fair_ratios) <= 1.1 else "not met"))
        return 0 if fMet else 1
    finally:
        source.kill()
        node.kill()
        if not options.keep:
            shutil.rmtree(tmpdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
