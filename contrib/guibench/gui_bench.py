#!/usr/bin/env python3
"""Responsiveness of corvane-qt, beside the daemon's start-up benchmark (contrib/startbench).

Two measures, each under a private X display with a window manager and a tray (test_framework/gui.py):
1. The longest stall of the GUI's event loop while the main window is open during a -reindex of the 1,000-block
   fixture chain (test/functional/data/chain-pow1000.dat): the program's stall probe (CORVANE_QT_STALL_PROBE, a
   10 ms timer on the GUI thread) reports how late its timer came at worst. Goal: at most 250 ms.
2. Start-up: corvane-qt from the start of the process to its main window mapped, against corvaned from the start of
   the process to its first RPC answer, on the same data directory, in alternating rounds. Goal: the GUI's median at
   most 1.5 times the daemon's median plus 1 s.

    /usr/bin/python3 contrib/guibench/gui_bench.py [--builddir build] [--rounds 5]
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

SRCDIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(SRCDIR, "test", "functional"))
from test_framework.chains import Fixture  # noqa: E402
from test_framework.gui import GuiSession, missing_tools  # noqa: E402
from test_framework.node import TestNode  # noqa: E402
from test_framework.util import set_port_seed, wait_until  # noqa: E402

# The fixture's blocks are old: without a large tip age the node would stay in initial download.
ARGS = ["-maxtipage=2000000000", "-server=1", "-splash=0"]
WINDOW = r"^Corvane - Wallet \[regtest\]$"
FIXTURE_HEIGHT = 1000


def summary(name, values, unit="ms", scale=1000):
    return "%-34s median %8.1f %s   min %8.1f %s   max %8.1f %s" % (
        name, statistics.median(values) * scale, unit, min(values) * scale, unit, max(values) * scale, unit)


def load_chain(datadir_base, corvaned):
    """A regtest data directory holding the fixture's blocks, imported once by the daemon."""
    node = TestNode(0, datadir_base, corvaned)
    node.write_conf()
    fixture = Fixture(SRCDIR, "chain-pow1000")
    node.start(ARGS + ["-loadblock=" + fixture.path, "-stopafterblockimport"])
    node.wait_for_exit(timeout=1800)
    return node


def read_stall(path):
    try:
        with open(path) as f:
            return int(f.read().strip() or 0)
    except (OSError, ValueError):
        return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--builddir", default=os.path.join(SRCDIR, "build"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--portseed", type=int, default=900 + os.getpid() % 90)
    options = parser.parse_args()
    corvaned = os.path.join(options.builddir, "src", "corvaned")
    corvane_qt = os.path.join(options.builddir, "src", "corvane-qt")
    for binary in (corvaned, corvane_qt):
        if not os.access(binary, os.X_OK):
            parser.error("no %s: build it first" % binary)
    if missing_tools():
        parser.error("missing: %s (contrib/install_deps.sh installs them)" % ", ".join(missing_tools()))
    set_port_seed(options.portseed)

    tmpdir = tempfile.mkdtemp(prefix="corvane-guibench-")
    try:
        daemon = load_chain(tmpdir, corvaned)
        with GuiSession(os.path.join(tmpdir, "session"), corvane_qt) as session:
            gui = session.add_node()
            # The GUI runs on the daemon's data directory and configuration.
            gui.datadir, gui.rpc = daemon.datadir, daemon.rpc
            probe = os.path.join(tmpdir, "stall.txt")

            # 1. The event loop during a reindex, the main window open from start-up on.
            session.env["CORVANE_QT_STALL_PROBE"] = probe
            gui.start(ARGS + ["-reindex"])
            session.wait_for_window(WINDOW, timeout=600, process=gui.process)
            wait_until(lambda: gui.rpc.getblockcount() == FIXTURE_HEIGHT, timeout=1800,
                       what="the reindex to reach the fixture's tip")
            stall_ms = read_stall(probe)
            gui.rpc.stop()
            gui.wait_for_exit(timeout=300)
            del session.env["CORVANE_QT_STALL_PROBE"]
            print("longest GUI stall during -reindex of %d blocks: %d ms (goal: at most 250 ms)"
                  % (FIXTURE_HEIGHT, stall_ms))

            # 2. Start-up, alternating the two programs on the same data directory.
            daemon_starts, gui_starts = [], []
            for i in range(options.rounds):
                begin = time.monotonic()
                daemon.start(ARGS)
                wait_until(lambda: daemon.rpc_ready(), timeout=600, what="corvaned to answer RPC")
                daemon_starts.append(time.monotonic() - begin)
                daemon.rpc.stop()
                daemon.wait_for_exit(timeout=300)

                begin = time.monotonic()
                gui.start(ARGS)
                session.wait_for_window(WINDOW, timeout=600, process=gui.process)
                gui_starts.append(time.monotonic() - begin)
                wait_until(lambda: gui.rpc_ready(), timeout=600, what="corvane-qt to answer RPC")
                gui.rpc.stop()
                gui.wait_for_exit(timeout=300)
                print("round %d: corvaned to RPC ready %7.1f ms, corvane-qt to main window %7.1f ms"
                      % (i + 1, daemon_starts[-1] * 1000, gui_starts[-1] * 1000))
            print(summary("corvaned start to first RPC answer", daemon_starts))
            print(summary("corvane-qt start to main window", gui_starts))
            limit = 1.5 * statistics.median(daemon_starts) + 1.0
            print("goal: corvane-qt median at most %.1f ms (1.5 x corvaned + 1 s): %s"
                  % (limit * 1000, "met" if statistics.median(gui_starts) <= limit else "NOT met"))
    finally:
        shutil.rmtree(tmpdir, ignore_errors=True)


if __name__ == "__main__":
    main()
