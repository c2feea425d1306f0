#!/usr/bin/env python3
"""Import benchmark: what making new files and directories durable by name costs a node that imports a chain.

Each round starts every given corvaned on a fresh regtest data directory with -loadblock of the 1,000-block
fixture chain (test/functional/data/chain-pow1000.dat) and -stopafterblockimport, and times the process from its
start to its exit, which takes in the creation of the data, blocks, index and chain-state directories at start-up,
the creation of the block and undo files and every flush of the import. The binaries take turns within each round,
so that the machine's other load falls on all of them alike; the script prints the median and the spread of the
runs of each, and the difference to the first binary (give the build before a change first and the one after it
second).

With --count, one further run of each binary under strace counts the calls that force data to disk (fsync and
fdatasync) and the directories among what fsync was given, with the time spent in those: the counts do not depend
on the machine's load, and the time shows what the directory syncs themselves cost.

The data directories lie under --tmpdir, which should be on the disk the node would use (a memory file system
makes every sync free). Nodes run on regtest, listen on 127.0.0.1 only and end by themselves.

Usage: contrib/importbench/import_syncs.py --binary OLD/corvaned --binary NEW/corvaned [--rounds 7]
       [--tmpdir DIR] [--count]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SRCDIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(SRCDIR, "test", "functional"))
from test_framework.chains import Fixture  # noqa: E402
from test_framework.node import TestNode  # noqa: E402
from test_framework.util import set_port_seed  # noqa: E402

# The node's tip after the fixture, from the log, proves each run imported the whole chain.
UPDATE_TIP = re.compile(r"UpdateTip: new best=([0-9a-f]{64}) height=(\d+)")
STRACE_SYNC = re.compile(r"^\d+\s+(fsync|fdatasync)\((\d+)<([^>]*)>.*<([0-9.]+)>$")


def fresh_node(basedir, index, binary):
    shutil.rmtree(os.path.join(basedir, "node%d" % index), ignore_errors=True)
    return TestNode(index, basedir, binary)


def import_once(node, chain, wrapper=()):
    """Runs one import to its end; returns the seconds from start to exit."""
    args = list(wrapper) + node.args(["-loadblock=" + chain.path, "-stopafterblockimport", "-txindex=0"])
    start = time.monotonic()
    res = subprocess.run(args, capture_output=True, text=True, timeout=600)
    elapsed = time.monotonic() - start
    tips = UPDATE_TIP.findall(node.debug_log())
    want = (chain.tip["hash"], str(chain.tip["height"]))
    if res.returncode != 0 or not tips or tips[-1] != want:
        sys.exit("import with %s failed (exit %d, last tip %s): %s" % (node.binary, res.returncode,
                                                                    tips[-1] if tips else None, res.stderr[-2000:]))
    return elapsed, res


def count_syncs(basedir, index, binary, chain):
    """(fsync calls, of them on directories, seconds in those, fdatasync calls) of one import under strace."""
    node = fresh_node(basedir, index, binary)
    trace = os.path.join(basedir, "strace%d.txt" % index)
    # Unfinished calls would split a line in two; -T appends the time spent in the call.
    import_once(node, chain, ["strace", "-f", "-y", "-T", "-qq", "--seccomp-bpf", "-e", "trace=fsync,fdatasync",
                              "-o", trace])
    n_fsync = n_dir = n_fdatasync = 0
    dir_seconds = 0.0
    with open(trace) as f:
        for line in f:
            m = STRACE_SYNC.match(line.rstrip())
            if not m:
                continue
            if m.group(1) == "fdatasync":
                n_fdatasync += 1
                continue
            n_fsync += 1
            if os.path.isdir(m.group(3)):
                n_dir += 1
                dir_seconds += float(m.group(4))
    return n_fsync, n_dir, dir_seconds, n_fdatasync


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", action="append", required=True, help="a corvaned to time (repeat)")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--tmpdir", default=None, help="where the data directories go (default: a new one in /tmp)")
    parser.add_argument("--portseed", type=int, default=419)
    parser.add_argument("--count", action="store_true", help="also count the syncs of one run under strace")
    args = parser.parse_args()
    set_port_seed(args.portseed)
    chain = Fixture(SRCDIR, "chain-pow1000")
    basedir = args.tmpdir or tempfile.mkdtemp(prefix="importbench-")
    os.makedirs(basedir, exist_ok=True)
    binaries = [os.path.abspath(b) for b in args.binary]

    times = {b: [] for b in binaries}
    for r in range(args.rounds):
        for i, binary in enumerate(binaries):
            elapsed, _ = import_once(fresh_node(basedir, i, binary), chain)
            times[binary].append(elapsed)
        print("round %d: %s" % (r + 1, "  ".join("%.3fs" % times[b][-1] for b in binaries)), flush=True)

    print("\nimport of %d blocks (%s), %d rounds, load average %s" % (
        chain.tip["height"], os.path.basename(chain.path), args.rounds, " ".join(
            "%.2f" % x for x in os.getloadavg())))
    base = statistics.median(times[binaries[0]])
    for i, binary in enumerate(binaries):
        med = statistics.median(times[binary])
        line = "%-50s median %.3fs (min %.3fs, max %.3fs)" % (binary, med, min(times[binary]), max(times[binary]))
        if i > 0:
            line += "  %+.3fs (%+.1f%%) against the first" % (med - base, 100.0 * (med - base) / base)
        print(line)
    if args.count:
        print("\nsyncs of one import (strace):")
        for i, binary in enumerate(binaries):
            n_fsync, n_dir, dir_seconds, n_fdatasync = count_syncs(basedir, i, binary, chain)
            print("%-50s fsync %d (%d on directories, %.1f ms in those), fdatasync %d" % (
                binary, n_fsync, n_dir, 1000 * dir_seconds, n_fdatasync))
    if not args.tmpdir:
        shutil.rmtree(basedir, ignore_errors=True)


if __name__ == "__main__":
    main()
