"""What the RPC benchmarks in contrib share: chains mined once into the benchmark cache, nodes that authenticate with
fixed credentials and import such a chain, and client processes that call a node at once, each on one kept-alive
connection.

The cache is ~/.cache/corvane-bench, or $CORVANE_BENCH_CACHE: the chains take minutes to mine and stay there between
runs and build trees.
"""
import base64
import http.client
import json
import multiprocessing
import os
import shutil
import subprocess
import time

from .node import TestNode
from .rpc import RPCClient
from .util import wait_until

# The cached chains' blocks are old: a node would stay in initial block download with them as its tip.
MAX_TIP_AGE = "-maxtipage=2000000000"


def cache_dir():
    path = os.environ.get("CORVANE_BENCH_CACHE", os.path.expanduser("~/.cache/corvane-bench"))
    os.makedirs(path, exist_ok=True)
    return path


def cached_chain(builddir, name, blocks, chaingen_args):
    """The path of the cached chain <name>-<blocks>.dat, mined with the build's chain tool and these arguments the
    first time it is asked for."""
    path = os.path.join(cache_dir(), "%s-%d.dat" % (name, blocks))
    if not os.path.exists(path):
        tool = os.path.join(builddir, "test", "tools", "corvane-chaingen")
        print("mining %d blocks into %s (once)..." % (blocks, path), flush=True)
        tmp = path + ".partial"
        subprocess.run([tool, "-out=" + tmp, "-index=" + tmp + ".json", "-blocks=%d" % blocks] + list(chaingen_args),
                       check=True, stdout=subprocess.DEVNULL)
        os.replace(tmp, path)
    return path


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


class Client:
    """One kept-alive JSON-RPC connection with fixed credentials ("user:password")."""

    def __init__(self, port, credentials, timeout):
        self.conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
        auth = base64.b64encode(credentials.encode()).decode()
        self.headers = {"Content-Type": "application/json", "Authorization": "Basic " + auth}

    def call(self, method, *params):
        self.conn.request("POST", "/", json.dumps({"method": method, "params": list(params), "id": 1}),
                          self.headers)
        reply = json.loads(self.conn.getresponse().read())
        if reply.get("error") is not None:
            raise RuntimeError("%s: %s" % (method, reply["error"]))
        return reply["result"]


class BenchNodes:
    """The regtest nodes of one benchmark run, under tmpdir, all run by binaries given call by call with the same
    fixed credentials and base arguments; rpc_timeout bounds the framework's own calls to them (a node importing a
    large chain answers late)."""

    def __init__(self, tmpdir, credentials, args, rpc_timeout=60):
        self.tmpdir = tmpdir
        self.credentials = credentials
        self.user, self.password = credentials.split(":", 1)
        self.args = list(args)
        self.rpc_timeout = rpc_timeout

    def base_args(self):
        return [MAX_TIP_AGE, "-rpcuser=" + self.user, "-rpcpassword=" + self.password] + self.args

    def node(self, index, binary):
        node = TestNode(index, self.tmpdir, binary)
        node.rpc = RPCClient(node.rpcport, credentials=self.credentials, timeout=self.rpc_timeout)
        return node

    def start(self, node, extra_args=(), timeout=60):
        node.start(self.base_args() + list(extra_args))
        node.wait_for_rpc(timeout=timeout)

    def import_chain(self, node, chain, height, timeout=600):
        """Starts the node on the chain's block file and waits until its tip is at the height and it answers."""
        node.start(self.base_args() + ["-loadblock=" + chain])
        wait_until(lambda: node.tip() is not None and node.tip()[1] == height, timeout=timeout,
                   what="the node to import the chain")
        node.wait_for_rpc(timeout=timeout)

    def start_copy(self, template, index, binary, timeout=60):
        """A node started on a fresh copy of the stopped template's data directory, with its own configuration and
        a log of this start alone."""
        datadir = os.path.join(self.tmpdir, "node%d" % index)
        shutil.rmtree(datadir, ignore_errors=True)
        shutil.copytree(template.datadir, datadir)
        node = self.node(index, binary)
        node.write_conf()
        if os.path.exists(node.debug_log_path):
            os.remove(node.debug_log_path)
        try:
            self.start(node, timeout=timeout)
        except BaseException:
            node.kill()
            raise
        return node


def _client_share(port, credentials, call_timeout, work, share, ready, go, results):
    client = Client(port, credentials, call_timeout)
    client.call("getblockcount")  # the connection is open before the clock starts
    ready.release()
    go.wait()
    work(client, share)
    results.put(time.time())


def clients_seconds(port, credentials, shares, work, call_timeout, timeout):
    """Seconds from the common start to the last reply of one client process a share, each on its own kept-alive
    connection, opened before the clock starts; work(client, share) makes a share's calls. call_timeout bounds one
    call, timeout the wait for every client to end."""
    ctx = multiprocessing.get_context("fork")
    ready, go, results = ctx.Semaphore(0), ctx.Event(), ctx.Queue()
    procs = [ctx.Process(target=_client_share, args=(port, credentials, call_timeout, work, share, ready, go, results))
             for share in shares]
    for p in procs:
        p.start()
    for _ in procs:
        ready.acquire()
    start = time.time()
    go.set()
    end = max(results.get(timeout=timeout) for _ in procs)
    for p in procs:
        p.join()
        if p.exitcode != 0:
            raise RuntimeError("a client failed (exit code %d)" % p.exitcode)
    return end - start
