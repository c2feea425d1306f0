"""The frame of the power-loss tests (powercut_*.py): one run of corvaned under the write recorder, then crash states
at cut points spread over it (at random with a printed seed, among the moments right after a sync, a name change or
an RPC answer), in both naming models, and a fresh corvaned on each.

A state must start clean, or refuse with a message naming a recovery (-reindex, -reindex-chainstate,
-salvagewallet, ...) that then works; every recovery a message names is tried, from the lightest. Once running, the
state must hold what the answers given before the cut promised: a subclass checks that (check_state), and may look
at the files before any node runs on them (scan_state).

--cuts N sets the number of cut points (the CTest run keeps a few; a long run takes a hundred or more), --seed the
random choice, --jobs the nodes run side by side, --every-sync adds every sync of the run as a cut point."""
import os
import random
import re
import shutil
import subprocess
import threading
import time
from concurrent.futures import ThreadPoolExecutor

from .framework import CorvaneTestFramework
from .node import TestNode
from .powercut import NAME_OPS, OP_REPLY, SYNC_OPS, CrashReplay, read_log, reply_points
from .rpc import JSONRPCException, RPCClient
from .util import TestFailure, wait_until

# Lightest first: a message that offers two must have both work, and the lighter is the one a user tries first.
RECOVERIES = ("-salvagewallet", "-zapwallettxes", "-rescan", "-reindex-chainstate", "-reindex")
RECOVERY_RE = re.compile(r"(?<![\w-])(-reindex-chainstate|-reindex|-salvagewallet|-zapwallettxes|-rescan)\b")
START_TIMEOUT = 180


class StateNode(TestNode):
    """A node on a crash state's directory, with the ports of its worker slot."""

    def __init__(self, index, datadir, binary):
        self.index = index
        self.chain = "regtest"
        self.binary = binary
        self.datadir = datadir
        self.process = None
        self.start_mark = 0
        self.stdout_path = os.path.join(datadir, "stdout.txt")
        self.stderr_path = os.path.join(datadir, "stderr.txt")
        self.write_conf()
        self.rpc = RPCClient(self.rpcport, cookie_path=os.path.join(self.netdir, ".cookie"), timeout=120)


class RecordedCalls:
    """RPC calls of the recorded run with the ids they went out under, so that the log's answers can be matched."""

    def __init__(self, node):
        self.rpc = RPCClient(node.rpcport, cookie_path=os.path.join(node.netdir, ".cookie"), timeout=300)
        # Apart from the ids of the node's own client, which waited for the start.
        self.rpc.next_id = 1 << 40
        self.calls = []

    def __call__(self, method, *params):
        result = self.rpc.call(method, *params)
        self.calls.append((self.rpc.next_id, method, params, result))
        return result


class PowerCutTest(CorvaneTestFramework):
    num_nodes = 1
    default_cuts = 16
    # Arguments of the recorded run and of every node on a crash state.
    node_args = []
    # A method whose answer half the cut points follow.
    focus_after = None
    # Whether record() starts calling before the node has ended its start-up (which it then waits out itself).
    record_during_startup = False

    def add_options(self, parser):
        parser.add_argument("--cuts", type=int, default=self.default_cuts, help="cut points (default %(default)s)")
        parser.add_argument("--seed", type=int, help="seed of the cut points' choice")
        parser.add_argument("--jobs", type=int, default=6, help="nodes run side by side on states (at most 7)")
        parser.add_argument("--every-sync", action="store_true", help="also cut after every sync of the run")

    # ---- what a scenario provides ----

    def prepare(self, node):
        """Writes what the data directory holds before the recorded run."""

    def record(self, node, call):
        """Drives the recorded run through call(method, *params); may leave the node stopped."""
        raise NotImplementedError

    def scan_state(self, path, answered):
        """Failures found in a state's files before any node ran on them."""
        return []

    def check_state(self, node, answered, recovery):
        """Failures of a running node on a state; answered is [(method, params, result)] answered before the cut."""
        return []

    # ---- the run ----

    def recorder_path(self):
        """The recorder of the build tree that made the daemon under test."""
        build = os.path.dirname(os.path.dirname(os.path.abspath(self.options.corvaned)))
        return os.path.join(build, "test", "tools", "writerecorder.so")

    def run_test(self):
        node = self.nodes[0]
        lib = self.recorder_path()
        if not os.path.exists(lib):
            raise TestFailure("no write recorder at %s: build the corvane-writerecorder target" % lib)
        self.prepare(node)
        root = os.path.realpath(node.datadir)
        initial = CrashReplay.from_directory(root)
        log_path = os.path.join(self.options.tmpdir, "record.log")
        env = {"LD_PRELOAD": lib, "CORVANE_RECORD_DIR": root, "CORVANE_RECORD_LOG": log_path,
               # A sanitised daemon wants its runtime first; the recorder does without.
               "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"}
        saved = {k: os.environ.get(k) for k in env}
        os.environ.update(env)
        try:
            node.start(self.node_args)
        finally:
            for k, v in saved.items():
                if v is None:
                    os.environ.pop(k, None)
                else:
                    os.environ[k] = v
        if not self.record_during_startup:
            node.wait_for_rpc(timeout=START_TIMEOUT)
        call = RecordedCalls(node)
        started = time.time()
        self.record(node, call)
        if node.is_running():
            node.stop(timeout=120)
        else:
            node.wait_for_exit(timeout=120)
        records = read_log(log_path)
        print("recorded run: %.1fs, %d records (%d syncs, %d name changes, %d answers), %.1f MB of log"
              % (time.time() - started, len(records), sum(r.op in SYNC_OPS for r in records),
                 sum(r.op in NAME_OPS for r in records), sum(r.op == OP_REPLY for r in records),
                 os.path.getsize(log_path) / 1e6))
        self.check_states(root, initial, records, call.calls)

    def choose_cuts(self, records):
        seed = self.options.seed if self.options.seed is not None else random.randrange(1 << 30)
        rng = random.Random(seed)
        # A cut right after a sync, a name change or an answer is where a lost name or an early answer shows; the
        # end of the run (everything written, nothing synced since the last sync) is always one.
        candidates = sorted({r.index + 1 for r in records if r.op in SYNC_OPS or r.op in NAME_OPS or r.op == OP_REPLY})
        budget = self.options.cuts - 1
        cuts = {len(records)}
        if self.focus_after is not None:
            # Half the cuts fall after the answer the scenario is about, which may come late in a long run.
            start = min((at for at, m, _, _ in self.timeline if m == self.focus_after), default=len(records))
            focus = [c for c in candidates if c >= start]
            cuts |= set(rng.sample(focus, min(budget // 2, len(focus))))
        rest = [c for c in candidates if c not in cuts]
        cuts |= set(rng.sample(rest, min(self.options.cuts - len(cuts), len(rest))))
        # A run with fewer such moments than cuts asked for takes the rest among all its operations.
        rest = [c for c in range(1, len(records)) if c not in cuts]
        cuts |= set(rng.sample(rest, min(max(0, self.options.cuts - len(cuts)), len(rest))))
        if self.options.every_sync:
            cuts |= {r.index + 1 for r in records if r.op in SYNC_OPS}
        print("cut point seed %d: %d cut points of %d candidates" % (seed, len(cuts), len(candidates)))
        return sorted(cuts)

    def check_states(self, root, replay, records, calls):
        answers = reply_points(records)
        self.utxo_by_block = utxo_sets(calls)
        self.coin_sets_compared = 0
        self.count_lock = threading.Lock()
        # [(cut point from which the answer may have been read, method, params, result)]
        self.timeline = sorted((answers[i][0], m, p, r) for i, m, p, r in calls if i in answers)
        missing = [m for i, m, p, r in calls if i not in answers]
        if missing:
            raise TestFailure("the log holds no answer to %d calls (%s...)" % (len(missing), missing[:3]))
        cuts = self.choose_cuts(records)
        statedir = os.path.abspath(os.path.join(self.options.tmpdir, "states"))
        os.makedirs(statedir)
        jobs = max(1, min(self.options.jobs, 7))
        slots = list(range(1, jobs + 1))
        slot_lock = threading.Lock()
        results = []

        def run(point, model, path):
            with slot_lock:
                slot = slots.pop()
            try:
                return point, model, self.run_state(slot, point, model, path)
            finally:
                with slot_lock:
                    slots.append(slot)

        with ThreadPoolExecutor(max_workers=jobs) as pool:
            pending = []
            for point, model, path in replay.states(records, cuts, statedir):
                pending.append(pool.submit(run, point, model, path))
                # Keeps the states on disk to about those being run.
                while sum(not f.done() for f in pending) > 2 * jobs:
                    time.sleep(0.05)
            for f in pending:
                results.append(f.result())
        for note in replay.notes:
            print("note: %s" % note)
        if self.utxo_by_block:
            print("%d states ended at a block whose coin set the run had answered, and were compared"
                  % self.coin_sets_compared)
        self.report(results, records)

    def report(self, results, records):
        outcomes = {}
        failures = []
        for point, model, (outcome, problems) in sorted(results):
            outcomes[(model, outcome)] = outcomes.get((model, outcome), 0) + 1
            for p in problems:
                failures.append("cut %d/%d (%s, after %s), names %s: %s"
                                % (point, len(records), self.describe_point(point), records[point - 1], model, p))
        for (model, outcome), n in sorted(outcomes.items()):
            print("names %s: %d states %s" % (model, n, outcome))
        for f in failures:
            print("FAIL " + f)
        if failures:
            raise TestFailure("%d of %d crash states failed" % (len(failures), len(results)))

    def describe_point(self, point):
        done = [m for at, m, _, _ in self.timeline if at <= point]
        return "%d answers before: last %s" % (len(done), done[-1] if done else "none")

    def answered(self, point):
        return [(m, p, r) for at, m, p, r in self.timeline if at <= point]

    # ---- one state ----

    def run_state(self, slot, point, model, path):
        """(outcome, [problems]) of a node on the state."""
        node = None
        try:
            answered = self.answered(point)
            problems = self.scan_state(path, answered)
            pristine = path + ".pristine"
            shutil.copytree(path, pristine)
            node = StateNode(slot, path, self.options.corvaned)
            message = self.start_state(node)
            if message is None:
                problems += self.checks(node, answered, None)
                node.stop(timeout=120)
                outcome = "started clean"
            else:
                offered = sorted(set(RECOVERY_RE.findall(message)), key=RECOVERIES.index)
                problems += self.refusal_problems(pristine, message)
                if not offered:
                    problems.append("refused without naming a recovery: %s" % message)
                worked = []
                # Each recovery the message offers must work, each on the state as the cut left it.
                for recovery in offered:
                    shutil.rmtree(path)
                    shutil.copytree(pristine, path)
                    node = StateNode(slot, path, self.options.corvaned)
                    again = self.start_state(node, [recovery])
                    if again is not None:
                        problems.append("refused (%s); the offered %s failed too: %s" % (message, recovery, again))
                        continue
                    found = self.checks(node, answered, recovery)
                    node.stop(timeout=120)
                    problems += ["after %s: %s" % (recovery, p) for p in found]
                    if not found:
                        worked.append(recovery)
                outcome = "refused, then recovered with %s" % " and ".join(worked) if worked else \
                    "refused, no recovery worked" if offered else "refused, naming no recovery"
        except Exception as e:  # one state's trouble must not hide the others'
            return "ended in an error", ["%s: %s" % (type(e).__name__, e)]
        finally:
            if node is not None:
                node.kill()
        if not problems and not self.options.keep:
            shutil.rmtree(path, ignore_errors=True)
            shutil.rmtree(pristine, ignore_errors=True)
        return outcome, problems

    def start_state(self, node, extra=()):
        """Starts the node; None once it answers and its chain is settled, else the message it stopped with."""
        node.start(self.node_args_on_state() + list(extra))
        try:
            node.wait_for_rpc(timeout=START_TIMEOUT)
        except TestFailure:
            if node.is_running():
                node.kill()
                return "did not answer within %ds" % START_TIMEOUT
            node.wait_for_exit(expected_code=None)
            return self.stop_message(node)
        try:
            self.settle(node, extra)
        except (TestFailure, JSONRPCException, OSError) as e:
            if node.is_running():
                node.kill()
                return "did not settle: %s" % e
            node.wait_for_exit(expected_code=None)
            return self.stop_message(node)
        return None

    def settle(self, node, extra):
        """Waits until a rebuild has ended and the tip stays put."""
        if any(r.startswith("-reindex") for r in extra):
            wait_until(lambda: "Reindexing finished" in node.log_since(node.start_mark) or not node.is_running(),
                       timeout=START_TIMEOUT, what="the reindex to end")
        last = [None, time.time()]

        def steady():
            if not node.is_running():
                raise TestFailure("the node stopped")
            height = node.rpc.getblockcount()
            if height != last[0]:
                last[0], last[1] = height, time.time()
            return time.time() - last[1] > 1.0
        wait_until(steady, timeout=START_TIMEOUT, what="the tip to stay put")

    @staticmethod
    def stop_message(node):
        with open(node.stderr_path, errors="replace") as f:
            err = f.read().strip()
        log = node.log_since(node.start_mark)
        errors = [line for line in log.splitlines() if "rror" in line or "orrupt" in line]
        text = (err or "(no stderr)") + " | log: " + " / ".join(errors[-4:])
        return re.sub(r"\s*\n\s*", " / ", text)

    def refusal_problems(self, pristine, message):
        """A refusal blamed on the wallet while its file verifies refuses an intact wallet."""
        wallet = os.path.join(pristine, "regtest", "wallet.dat")
        if "wallet" not in message.lower() or not os.path.exists(wallet):
            return []
        scratch = os.path.abspath(pristine + ".verify")
        os.makedirs(scratch)
        try:
            shutil.copyfile(wallet, os.path.join(scratch, "wallet.dat"))
            res = subprocess.run(["db5.3_verify", "-h", scratch, "wallet.dat"], cwd=scratch, capture_output=True)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
        if res.returncode == 0:
            return ["refused a wallet.dat that db5.3_verify passes: %s" % message]
        return []

    def checks(self, node, answered, recovery):
        try:
            return self.check_state(node, answered, recovery)
        except (JSONRPCException, OSError, ValueError) as e:
            # ValueError: an answer that is not JSON at all.
            return ["a check's call failed: %s: %s" % (type(e).__name__, e)]

    def check_chain(self, node, answered):
        """The tip is at least as high as every answered flush, and where the run saw a coin set at the tip's block,
        the state's is the same."""
        problems = []
        info = node.rpc.gettxoutsetinfo()
        want = flushed_height(answered)
        if info["height"] < want:
            problems.append("tip height %d below the flush answered at height %d" % (info["height"], want))
        seen = self.utxo_by_block.get(info["bestblock"])
        if seen is not None:
            with self.count_lock:
                self.coin_sets_compared += 1
            if seen != info["hash_serialized"]:
                problems.append("coin set at %s (height %d) differs from the run's" % (info["bestblock"],
                                                                                      info["height"]))
        return problems

    def node_args_on_state(self):
        return [a for a in self.node_args if not a.startswith("-loadblock")]


def flushed_height(answered):
    """The highest height a gettxoutsetinfo answer (which flushes first) gave before the cut, else 0."""
    heights = [r["height"] for m, _, r in answered if m == "gettxoutsetinfo"]
    return max(heights) if heights else 0


def utxo_sets(calls):
    return {r["bestblock"]: r["hash_serialized"] for _, m, _, r in calls if m == "gettxoutsetinfo"}
