"""A corvaned process under test: writes its configuration, starts, stops and inspects it."""
import os
import http.client
import re
import signal
import subprocess

from .rpc import JSONRPCException, RPCClient
from .util import TestFailure, p2p_port, rpc_port, wait_until

# Written before every start: a test node never forks, never reaches for outside hosts and
# listens on loopback only (its RPC server binds 127.0.0.1 and ::1 while no rpcallowip is given).
BASE_CONF = """daemon=0
server=1
staking=0
listen=1
bind=127.0.0.1
upnp=0
dnsseed=0
discover=0
listenonion=0
printtoconsole=0
shrinkdebugfile=0
"""


class TestNode:
    def __init__(self, index, basedir, binary, extra_conf="", chain="regtest"):
        self.index = index
        # "regtest", or "main" for the tests that run in a private network namespace of their own.
        self.chain = chain
        self.binary = binary
        self.datadir = os.path.join(basedir, "node%d" % index)
        self.process = None
        # Where the log of the latest start begins.
        self.start_mark = 0
        self.stdout_path = os.path.join(self.datadir, "stdout.txt")
        self.stderr_path = os.path.join(self.datadir, "stderr.txt")
        os.makedirs(self.datadir, exist_ok=True)
        self.write_conf(extra_conf)
        # Authenticates with the cookie the node writes at each start.
        self.rpc = RPCClient(rpc_port(index), cookie_path=os.path.join(self.netdir, ".cookie"))

    @property
    def rpcport(self):
        return rpc_port(self.index)

    @property
    def netdir(self):
        return os.path.join(self.datadir, "regtest") if self.chain == "regtest" else self.datadir

    @property
    def debug_log_path(self):
        return os.path.join(self.netdir, "debug.log")

    def write_conf(self, extra=""):
        conf = ("regtest=1\n" if self.chain == "regtest" else "") + BASE_CONF
        if self.chain == "regtest":
            conf += "port=%d\nrpcport=%d\n" % (p2p_port(self.index), rpc_port(self.index))
        conf += extra
        with open(os.path.join(self.datadir, "corvane.conf"), "w") as f:
            f.write(conf)

    def args(self, extra_args):
        chain = ["-regtest"] if self.chain == "regtest" else []
        return [self.binary, "-datadir=" + self.datadir] + chain + list(extra_args)

    @property
    def p2p_port(self):
        return p2p_port(self.index)

    def memory_kib(self):
        """(VmRSS, VmHWM) of the running process in KiB."""
        values = {}
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key in ("VmRSS", "VmHWM"):
                    values[key] = int(rest.split()[0])
        return values["VmRSS"], values["VmHWM"]

    def open_fds(self):
        return len(os.listdir("/proc/%d/fd" % self.process.pid))

    def start(self, extra_args=()):
        self.start_mark = self.log_mark()
        self.stdout = open(self.stdout_path, "w")
        self.stderr = open(self.stderr_path, "w")
        self.process = subprocess.Popen(self.args(extra_args), stdout=self.stdout, stderr=self.stderr)

    def run_to_exit(self, extra_args=(), timeout=60):
        """Runs the node as a one-shot command; returns (exit code, stdout, stderr)."""
        res = subprocess.run(self.args(extra_args), capture_output=True, text=True, timeout=timeout)
        return res.returncode, res.stdout, res.stderr

    def is_running(self):
        return self.process is not None and self.process.poll() is None

    def debug_log(self):
        try:
            with open(self.debug_log_path, "r", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def log_mark(self):
        """A position in debug.log; the log since it holds what happened after this call."""
        return len(self.debug_log())

    def log_since(self, mark):
        return self.debug_log()[mark:]

    def wait_for_log(self, text, timeout=60, since=0):
        wait_until(lambda: text in self.log_since(since), timeout=timeout, what="log line %r" % text)

    def tip(self, since=0):
        """(hash, height) of the last UpdateTip line since the mark, or None."""
        tips = re.findall(r"UpdateTip: new best=([0-9a-f]{64}) height=(\d+)", self.log_since(since))
        return (tips[-1][0], int(tips[-1][1])) if tips else None

    def wait_for_tip(self, block, timeout=60, since=0):
        """Waits until the tip is the fixture block (a dict with hash and height)."""
        want = (block["hash"], block["height"])
        wait_until(lambda: self.tip(since) == want, timeout=timeout, what="tip %s at height %d" % want)

    def catches_sigterm(self):
        """Whether the process has a handler for SIGTERM installed (Linux: the caught-signal mask in /proc)."""
        try:
            with open("/proc/%d/status" % self.process.pid) as f:
                for line in f:
                    if line.startswith("SigCgt:"):
                        return bool(int(line.split()[1], 16) & (1 << (signal.SIGTERM - 1)))
        except OSError:
            pass
        return False

    def send_signal(self, sig):
        self.process.send_signal(sig)

    def rpc_ready(self):
        """Whether the node answers RPC calls (its start-up has ended)."""
        try:
            self.rpc.uptime()
            return True
        except JSONRPCException:
            return False
        except (OSError, http.client.HTTPException):
            return False

    def wait_for_rpc(self, timeout=60):
        wait_until(lambda: self.rpc_ready() or not self.is_running(), timeout=timeout,
                   what="node%d to answer RPC" % self.index)
        if not self.is_running():
            raise TestFailure("node%d exited during start-up; stderr: %s" % (self.index, open(self.stderr_path).read()))

    def rpc_stop(self):
        """Asks the node to stop over RPC; False when it has no server or does not answer yet."""
        try:
            self.rpc.stop()
            return True
        except JSONRPCException:
            return False
        except (OSError, http.client.HTTPException):
            return False

    def stop(self, timeout=60, expected_code=0):
        """Stops the node with the RPC stop where it answers, else with SIGTERM, and checks its exit code."""
        if not self.is_running():
            return
        if self.rpc_stop():
            self.wait_for_exit(timeout, expected_code)
            return
        if expected_code == 0 and self.wait_for_startup(timeout) and self.rpc_stop():
            self.wait_for_exit(timeout, expected_code)
            return
        # A SIGTERM before the daemon installs its handler would kill it outright.
        wait_until(lambda: not self.is_running() or self.catches_sigterm(),
                   timeout=timeout, what="node%d to install its signal handlers" % self.index)
        if self.is_running():
            self.process.send_signal(signal.SIGTERM)
        self.wait_for_exit(timeout, expected_code)

    def wait_for_startup(self, timeout):
        """Waits until the latest start-up has ended or the node has exited: a stop asked for during start-up ends
        it as a failed start (status 1), and the chain may be connected before start-up is over. False when neither
        came within the timeout (a node started without its usual log)."""
        try:
            wait_until(lambda: not self.is_running() or "init message: Done loading" in self.log_since(self.start_mark),
                       timeout=timeout, what="node%d to end its start-up" % self.index)
        except TestFailure:
            return False
        return True

    def wait_for_exit(self, timeout=60, expected_code=0):
        try:
            code = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise TestFailure("node%d did not exit within %ss" % (self.index, timeout))
        finally:
            self.stdout.close()
            self.stderr.close()
        if expected_code is not None and code != expected_code:
            raise TestFailure("node%d exited with %d, want %d; stderr: %s" % (
                self.index, code, expected_code, open(self.stderr_path).read()[-2000:]))
        return code

    def kill(self):
        if self.is_running():
            self.process.kill()
            self.process.wait()
            self.stdout.close()
            self.stderr.close()
