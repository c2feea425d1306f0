#!/usr/bin/env python3
"""Responsiveness of corvane-qt, beside the daemon's start-up benchmark (contrib/startbench).

Each measure runs under a private X display with a window manager and a tray (test_framework/gui.py), on the
1,000-block fixture chain (test/functional/data/chain-pow1000.dat).
1. The longest stall of the GUI's event loop, read from the program's stall probe (CORVANE_QT_STALL_PROBE, a 10 ms
   timer on the GUI thread that reports how late it came), in four runs, each from the start of the process:
   - start:   started on a data directory that holds the chain, until the window stands synced;
   - sync:    started on a fresh data directory, until it has the chain from a corvaned peer over 127.0.0.1;
   - reindex: started with -reindex on the chain, until the reindex reaches the tip;
   - send:    a wallet holding the key the chain's coinbases pay, started on the first blocks, then a payment
              made in the window (send page, confirmation, Yes after its countdown) while the rest of the chain
              arrives over submitblock, one block after another.
   - history: a wallet of 100,000 records (100 transactions of 1,000 outputs each, paid with sendmany by a corvaned
              peer holding the fixture chain's coins, mined on its first blocks (proof of work ends at the fixture's
              tip); made once and kept under the build
              directory), started, then one new block, one incoming payment and one letter typed into the history's
              search field.
   For each run it prints the longest stall and every stall of at least 50 ms; for "send" the longest while the
   payment was made, for "history" the longest of each step. Goal: no stall over 100 ms (history: the start-up
   while the models are built at most 1 s, a block and a payment 50 ms, a keystroke 150 ms).
2. Start-up: corvane-qt from the start of the process to its main window mapped, against corvaned from the start of
   the process to its first RPC answer, on the same data directory, in alternating rounds. Goal: the GUI's median at
   most 1.5 times the daemon's median plus 1 s.

    /usr/bin/python3 contrib/guibench/gui_bench.py [--builddir build] [--rounds 5] [--scenarios start,sync,...]

The history scenario is not among the default ones (making its wallet takes minutes the first time):
    /usr/bin/python3 contrib/guibench/gui_bench.py --rounds 0 --scenarios history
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
from test_framework.chains import BlockFeeder, Fixture, submit_blocks, write_wallet_holding_test_key  # noqa: E402
from test_framework.gui import GuiSession, WalletWindow, missing_tools  # noqa: E402
from test_framework.node import TestNode  # noqa: E402
from test_framework.util import set_port_seed, wait_until  # noqa: E402

# The fixture's blocks are old: without a large tip age the node would stay in initial download.
ARGS = ["-maxtipage=2000000000", "-server=1", "-splash=0"]
WINDOW = r"^Corvane - Wallet \[regtest\]$"
FIXTURE = "chain-pow1000"
FIXTURE_HEIGHT = 1000
SCENARIOS = ("start", "sync", "reindex", "send")
EXTRA_SCENARIOS = ("history",)
GOAL_MS = 100
# After the tip is reached: what the window does once the node is at rest (the last notices, the models catching
# up) counts too.
SETTLE_S = 3
# The send run: the blocks the wallet holds before the payment (their first coinbases are mature), the pause between
# two of the blocks that follow, and what is paid.
SEND_FIRST_BLOCKS = 200
SEND_BLOCK_PAUSE_S = 0.02
SEND_AMOUNT = "1"
# The history run: its wallet's transactions and their outputs, each output a record of the wallet, and how many
# payments go into one block (a regtest block takes seconds to mine here).
HISTORY_TXS = 100
HISTORY_OUTPUTS = 1000
HISTORY_TXS_A_BLOCK = 10
HISTORY_FIRST_BLOCKS = 300
HISTORY_CACHE = "guibench-history-%d" % (HISTORY_TXS * HISTORY_OUTPUTS)
# What each step of the history run may stall at most, in ms.
HISTORY_GOALS = {"start-up": 1000, "a new block": 50, "an incoming payment": 50, "a search keystroke": 150}


def summary(name, values, unit="ms", scale=1000):
    return "%-34s median %8.1f %s   min %8.1f %s   max %8.1f %s" % (
        name, statistics.median(values) * scale, unit, min(values) * scale, unit, max(values) * scale, unit)


def load_chain(datadir_base, corvaned):
    """A regtest data directory holding the fixture's blocks, imported once by the daemon."""
    node = TestNode(0, datadir_base, corvaned)
    node.write_conf()
    fixture = Fixture(SRCDIR, FIXTURE)
    node.start(ARGS + ["-loadblock=" + fixture.path, "-stopafterblockimport"])
    node.wait_for_exit(timeout=1800)
    return node


def read_probe(path):
    """(longest stall, [(monotonic end in s, length in ms) of every logged stall]) of a probe's report."""
    try:
        with open(path) as f:
            lines = f.read().split("\n")
    except OSError:
        return 0, []
    try:
        longest = int(lines[0] or 0)
        stalls = [(int(end) / 1000.0, int(length)) for end, length in (line.split() for line in lines[1:] if line)]
    except ValueError:
        return 0, []
    return longest, stalls


class ProbedRun:
    """One corvane-qt run with the stall probe on; stops the program at the end and prints what the probe saw."""

    def __init__(self, session, name, gui, tmpdir):
        self.session, self.name, self.gui = session, name, gui
        self.probe = os.path.join(tmpdir, "stall-%s.txt" % name)

    def start(self, args):
        self.session.env["CORVANE_QT_STALL_PROBE"] = self.probe
        try:
            self.gui.start(ARGS + list(args))
        finally:
            del self.session.env["CORVANE_QT_STALL_PROBE"]
        self.session.wait_for_window(WINDOW, timeout=600, process=self.gui.process)
        self.gui.wait_for_rpc(timeout=600)

    def wait_for_tip(self, what):
        wait_until(lambda: self.gui.rpc.getblockcount() == FIXTURE_HEIGHT, timeout=1800, what=what)
        time.sleep(SETTLE_S)

    def finish(self, phases=()):
        """Stops the program; prints the longest stall of the run, of each (name, begin, end) phase and the long
        ones; returns the longest."""
        longest, stalls = read_probe(self.probe)
        self.gui.rpc.stop()
        self.gui.wait_for_exit(timeout=300)
        print("%-8s longest GUI stall %5d ms (goal: at most %d ms)%s" % (
            self.name, longest, GOAL_MS, "" if longest <= GOAL_MS else "  NOT met"))
        for phase, begin, end in phases:
            inside = [length for stall_end, length in stalls if begin <= stall_end <= end]
            print("         during %s: longest logged stall %s" % (
                phase, "%d ms" % max(inside) if inside else "none (all under 50 ms)"))
        if stalls:
            print("         stalls of 50 ms or more: %s" % ", ".join("%d" % length for _, length in stalls))
        return longest


def run_start(session, daemon, tmpdir):
    gui = session.add_node()
    gui.datadir, gui.rpc = daemon.datadir, daemon.rpc
    run = ProbedRun(session, "start", gui, tmpdir)
    run.start([])
    run.wait_for_tip("the window on the chain")
    return run.finish()


def run_reindex(session, daemon, tmpdir):
    gui = session.add_node()
    gui.datadir, gui.rpc = daemon.datadir, daemon.rpc
    run = ProbedRun(session, "reindex", gui, tmpdir)
    run.start(["-reindex"])
    run.wait_for_tip("the reindex to reach the fixture's tip")
    return run.finish()


def run_sync(session, daemon, tmpdir):
    daemon.start(ARGS)
    daemon.wait_for_rpc(timeout=600)
    try:
        gui = session.add_node()
        run = ProbedRun(session, "sync", gui, tmpdir)
        run.start(["-connect=127.0.0.1:%d" % daemon.p2p_port])
        run.wait_for_tip("the sync from the peer")
        return run.finish()
    finally:
        daemon.rpc.stop()
        daemon.wait_for_exit(timeout=300)


def run_send(session, tmpdir, corvaned):
    gui = session.add_node()
    gui.enable_widget_report()
    write_wallet_holding_test_key(gui)
    # The wallet's first coins come before the window: a plain corvaned on the same data directory takes the first
    # blocks.
    fixture = Fixture(SRCDIR, FIXTURE)
    daemon = TestNode(gui.index, session.tmpdir, corvaned)
    daemon.start(ARGS)
    daemon.wait_for_rpc(timeout=600)
    submit_blocks(daemon.rpc, fixture, SEND_FIRST_BLOCKS)
    daemon.stop(timeout=300)

    run = ProbedRun(session, "send", gui, tmpdir)
    run.start(["-staking=0"])
    wallet = WalletWindow(session, gui)
    wallet.window = session.search_windows(WINDOW)[0]
    gui.wait_for_widgets(lambda w: "hd" in w and w["hd"]["toolTip"] != "", "the wallet's view added")
    payee = gui.rpc.getnewaddress()
    # The fixture's blocks are old: the overlay stands over the wallet until the person hides it.
    wallet.hide_sync_overlay()

    # The rest of the chain, one block after another, while the payment is made.
    begin = time.monotonic()
    feeder = BlockFeeder(gui, fixture, SEND_FIRST_BLOCKS, SEND_BLOCK_PAUSE_S).start()
    session.key(wallet.window, "alt+2")
    gui.wait_for_widgets(lambda w: w["sendButton"]["visible"], "the send page", window="SendCoinsDialog")
    wallet.fill_recipient(payee, SEND_AMOUNT)
    wallet.confirm_send(shot="bench-send-confirm.png")
    # Every block brings a coinbase of the wallet's own: the whole list is read.
    wait_until(lambda: any(t["category"] == "send" for t in gui.rpc.listtransactions("*", 100000)), timeout=120,
               what="the payment in the wallet")
    end = time.monotonic()
    print("send     paid while the node went from block %d to %d (of %d)" % (
        SEND_FIRST_BLOCKS, SEND_FIRST_BLOCKS + feeder.submitted, FIXTURE_HEIGHT))
    feeder.stop(wait_for_end=True)
    run.wait_for_tip("the rest of the chain")
    return run.finish([("the payment", begin, end)])


def make_history(cache, corvaned, tmpdir):
    """The two data directories of the history run (payer: the chain and the coins; wallet: the same chain and the
    wallet of many records), made once into cache/payer and cache/wallet."""
    base = os.path.join(tmpdir, "history-make")
    payer = TestNode(0, base, corvaned)
    payee = TestNode(1, base, corvaned)
    write_wallet_holding_test_key(payer)
    payer.start(ARGS + ["-staking=0"])
    payer.wait_for_rpc(timeout=600)
    payee.start(ARGS + ["-staking=0", "-connect=127.0.0.1:%d" % payer.p2p_port])
    payee.wait_for_rpc(timeout=600)
    try:
        for node in (payer, payee):
            node.rpc.timeout = 600
        submit_blocks(payer.rpc, Fixture(SRCDIR, FIXTURE), HISTORY_FIRST_BLOCKS)
        addresses = [payee.rpc.getnewaddress() for _ in range(HISTORY_OUTPUTS)]
        for i in range(HISTORY_TXS):
            payer.rpc.sendmany("", {address: 0.01 for address in addresses})
            if i % HISTORY_TXS_A_BLOCK == HISTORY_TXS_A_BLOCK - 1:
                payer.rpc.generate(1)
        height = payer.rpc.getblockcount()
        wait_until(lambda: payee.rpc.getblockcount() == height, timeout=600, what="the wallet node on the chain")
        records = len(payee.rpc.listtransactions("*", 10 * HISTORY_TXS * HISTORY_OUTPUTS))
        print("history  made a wallet of %d records at height %d" % (records, height))
    finally:
        for node in (payee, payer):
            node.rpc.stop()
            node.wait_for_exit(timeout=600)
    os.makedirs(cache, exist_ok=True)
    for name, node in (("payer", payer), ("wallet", payee)):
        shutil.copytree(node.netdir, os.path.join(cache, name + ".new"), ignore=shutil.ignore_patterns(
            "debug.log", ".cookie", "*.pid", ".lock"))
        os.rename(os.path.join(cache, name + ".new"), os.path.join(cache, name))


def phase_stalls(stalls, begin, end):
    """The longest logged stall (of at least 50 ms) that ended between begin and end; 0 for none."""
    inside = [length for stall_end, length in stalls if begin <= stall_end <= end]
    return max(inside) if inside else 0


def run_history(session, tmpdir, corvaned, builddir):
    cache = os.path.join(builddir, HISTORY_CACHE)
    if not os.path.isdir(os.path.join(cache, "wallet")):
        make_history(cache, corvaned, tmpdir)
    payer = TestNode(len(session.nodes), session.tmpdir, corvaned)
    session.nodes.append(payer)
    gui = session.add_node()
    gui.enable_widget_report()
    for name, node in (("payer", payer), ("wallet", gui)):
        shutil.rmtree(node.netdir, ignore_errors=True)
        shutil.copytree(os.path.join(cache, name), node.netdir)
    payer.start(ARGS + ["-staking=0"])
    payer.wait_for_rpc(timeout=600)
    payer.rpc.timeout = 600
    steps = []
    try:
        run = ProbedRun(session, "history", gui, tmpdir)
        begin = time.monotonic()
        run.start(["-staking=0", "-connect=127.0.0.1:%d" % payer.p2p_port])
        gui.wait_for_widgets(lambda w: "hd" in w and w["hd"]["toolTip"] != "", "the wallet's view added", timeout=600)
        time.sleep(SETTLE_S)
        steps.append(("start-up", begin, time.monotonic()))
        window = session.search_windows(WINDOW)[0]

        begin = time.monotonic()
        height = gui.rpc.getblockcount()
        payer.rpc.generate(1)
        wait_until(lambda: gui.rpc.getblockcount() == height + 1, timeout=120, what="the new block in the window")
        time.sleep(SETTLE_S)
        steps.append(("a new block", begin, time.monotonic()))

        begin = time.monotonic()
        txid = payer.rpc.sendtoaddress(gui.rpc.getnewaddress(), 1)
        wait_until(lambda: any(t.get("txid") == txid for t in gui.rpc.listtransactions("*", 10)), timeout=120,
                   what="the payment in the wallet")
        time.sleep(SETTLE_S)
        steps.append(("an incoming payment", begin, time.monotonic()))

        session.key(window, "alt+4")
        search = gui.wait_for_widgets(lambda w: "search" in w and w["search"]["visible"], "the history's search field",
                                      window="TransactionView")["search"]
        x, y, w, h = search["rect"]
        session.click(x + w // 2, y + h // 2)
        time.sleep(SETTLE_S)
        begin = time.monotonic()
        session.type_text("m")
        gui.wait_for_widgets(lambda w: w["search"]["text"] == "m", "the letter in the search field",
                             window="TransactionView")
        time.sleep(SETTLE_S)
        steps.append(("a search keystroke", begin, time.monotonic()))
        _, stalls = read_probe(run.probe)
        longest = run.finish(steps)
    finally:
        payer.rpc.stop()
        payer.wait_for_exit(timeout=300)
    met = all(phase_stalls(stalls, b, e) <= HISTORY_GOALS[name] for name, b, e in steps)
    print("history  goals (%s): %s" % (", ".join("%s %d ms" % item for item in HISTORY_GOALS.items()),
                                               "met" if met else "NOT met"))
    return longest


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--builddir", default=os.path.join(SRCDIR, "build"))
    parser.add_argument("--rounds", type=int, default=5, help="start-up rounds (0: none)")
    parser.add_argument("--scenarios", default=",".join(SCENARIOS),
                        help="the stall runs, of %s (empty: none)" % ", ".join(SCENARIOS + EXTRA_SCENARIOS))
    parser.add_argument("--portseed", type=int, default=900 + os.getpid() % 90)
    options = parser.parse_args()
    scenarios = [s for s in options.scenarios.split(",") if s]
    for name in scenarios:
        if name not in SCENARIOS + EXTRA_SCENARIOS:
            parser.error("no scenario %r" % name)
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
        # Only the history run goes without the fixture chain.
        fixture_runs = [name for name in scenarios if name != "history"] or options.rounds > 0
        daemon = load_chain(tmpdir, corvaned) if fixture_runs else TestNode(0, tmpdir, corvaned)
        with GuiSession(os.path.join(tmpdir, "session"), corvane_qt) as session:
            # The daemon is node 0; each run's GUI node gets an index of its own.
            session.nodes.append(daemon)
            runs = {"start": lambda: run_start(session, daemon, tmpdir),
                    "sync": lambda: run_sync(session, daemon, tmpdir),
                    "reindex": lambda: run_reindex(session, daemon, tmpdir),
                    "send": lambda: run_send(session, tmpdir, corvaned),
                    "history": lambda: run_history(session, tmpdir, corvaned, options.builddir)}
            longest = {name: runs[name]() for name in scenarios}
            if longest:
                worst = max(longest.values())
                print("longest GUI stall of all runs: %d ms (goal: at most %d ms): %s"
                      % (worst, GOAL_MS, "met" if worst <= GOAL_MS else "NOT met"))

            if options.rounds > 0:
                measure_startup(session, daemon, options.rounds)
    finally:
        shutil.rmtree(tmpdir, ignore_errors=True)


def measure_startup(session, daemon, rounds):
    """Start-up, alternating the two programs on the same data directory."""
    gui = session.add_node()
    # The GUI runs on the daemon's data directory and configuration.
    gui.datadir, gui.rpc = daemon.datadir, daemon.rpc
    daemon_starts, gui_starts = [], []
    for i in range(rounds):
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


if __name__ == "__main__":
    main()
