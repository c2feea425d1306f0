#!/usr/bin/env python3
"""Seeding and outbound connections with routable addresses, inside a private network namespace that this test
makes (nothing leaves the machine): a main-network node resolves its DNS seeds through a dnsmasq of its own, puts
the answers into its address manager and opens outbound connections to raw peers listening at those addresses; it
also finds the address of a veth interface and records its routable bind address as its own.

The script starts itself again under `unshare --net --mount` and skips when namespaces are not permitted."""
import os
import shutil
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import netfiles  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.netns import add_namespace_option, main_in_namespace  # noqa: E402
from test_framework.p2p import RawListener  # noqa: E402
from test_framework.util import assert_equal, assert_in, wait_until  # noqa: E402

MAIN_MAGIC = bytes.fromhex("e7e3e2e1")
MAIN_PORT = 31242
NODE_ADDRESS = "20.1.0.1"
# The seeds' answers: three addresses of three network groups, where raw peers listen.
SEED_ANSWERS = {"seed1.seeds.corvane.invalid": ["21.1.0.2", "22.1.0.3"], "seed2.seeds.corvane.invalid": ["23.1.0.4"]}
SEED_SOURCE = ("seeds.corvane.invalid", "21.1.0.9")
VETH_ADDRESS = "24.1.0.1"


def run(*args):
    subprocess.run(list(args), check=True, capture_output=True)


class P2PNamespaceTest(CorvaneTestFramework):
    num_nodes = 0

    def add_options(self, parser):
        add_namespace_option(parser)

    def run_test(self):
        self.set_up_network()
        self.dnsmasq = self.start_dnsmasq()
        try:
            self.check_seeding_and_outbound()
        finally:
            self.dnsmasq.terminate()
            self.dnsmasq.wait()

    def set_up_network(self):
        run("ip", "link", "set", "lo", "up")
        peers = [ip for ips in SEED_ANSWERS.values() for ip in ips]
        for ip in [NODE_ADDRESS] + peers:
            run("ip", "addr", "add", ip + "/32", "dev", "lo")
        run("ip", "link", "add", "veth0", "type", "veth", "peer", "name", "veth1")
        run("ip", "addr", "add", VETH_ADDRESS + "/24", "dev", "veth0")
        run("ip", "link", "set", "veth0", "up")
        run("ip", "link", "set", "veth1", "up")
        # Names resolve through the dnsmasq of this namespace only (the mount namespace is private too).
        resolv = os.path.join(self.options.tmpdir, "resolv.conf")
        with open(resolv, "w") as f:
            f.write("nameserver 127.0.0.1\n")
        run("mount", "--bind", resolv, "/etc/resolv.conf")

    def start_dnsmasq(self):
        args = [shutil.which("dnsmasq"), "-k", "--no-resolv", "--no-hosts", "--listen-address=127.0.0.1",
                "--bind-interfaces", "--port=53", "--user=root",
                "--pid-file=" + os.path.abspath(os.path.join(self.options.tmpdir, "dnsmasq.pid"))]
        for name, ips in SEED_ANSWERS.items():
            args += ["--host-record=%s,%s" % (name, ip) for ip in ips]
        args.append("--host-record=%s,%s" % SEED_SOURCE)
        self.dnsmasq_log = open(os.path.join(self.options.tmpdir, "dnsmasq.err"), "w")
        proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=self.dnsmasq_log)

        def resolves():
            try:
                return socket.gethostbyname("seed2.seeds.corvane.invalid") == "23.1.0.4"
            except OSError:
                return False
        try:
            wait_until(resolves, timeout=20, what="dnsmasq answering")
        except Exception:
            proc.terminate()
            proc.wait()
            raise
        return proc

    def check_seeding_and_outbound(self):
        node = self.add_node("debug=net\ndebug=addrman\n", chain="main")
        listeners = {ip: RawListener(ip, MAIN_PORT, magic=MAIN_MAGIC)
                     for ips in SEED_ANSWERS.values() for ip in ips}
        stop = threading.Event()

        def serve():
            while not stop.is_set():
                for listener in listeners.values():
                    listener.serve()
                time.sleep(0.02)
        server = threading.Thread(target=serve)
        server.start()
        try:
            # A one-shot seed node, reached by its name.
            node.start(["-dnsseed=1", "-discover=1", "-bind=%s:%d" % (NODE_ADDRESS, MAIN_PORT),
                        "-seednode=seed2.seeds.corvane.invalid"])
            node.wait_for_log("init message: Done loading", timeout=120)
            node.wait_for_log("3 addresses found from DNS seeds", timeout=60)
            log = node.debug_log()
            assert_in("Loading addresses from DNS seeds (could take a while)", log)
            assert_in("Added 2 addresses from %s: 0 tried, 2 new" % SEED_SOURCE[1], log)
            assert_in("Added 1 addresses from %s: 0 tried, 3 new" % SEED_SOURCE[1], log)
            # Own addresses: the routable bind address and the veth interface's, not loopback.
            assert_in("AddLocal(%s:%d,2)" % (NODE_ADDRESS, MAIN_PORT), log)
            assert_in("Discover: IPv4 veth0: %s" % VETH_ADDRESS, log)
            wait_until(lambda: "trying connection seed2.seeds.corvane.invalid lastseen=0.0hrs" in node.debug_log(),
                       what="the one-shot connection by name")

            # One outbound connection to each seeded address (three network groups), each opened with our
            # version naming the peer's own routable address.
            wait_until(lambda: all(any(hasattr(p, "version") for p in l.peers) for l in listeners.values()),
                       timeout=60, what="an outbound connection to every seeded address")
            for ip, listener in listeners.items():
                version = next(p.version for p in listener.peers if hasattr(p, "version"))
                assert_equal(version["addr_recv"][8:24], netfiles.ip_bytes(ip), "their address for %s" % ip)
                assert_equal(version["addr_recv"][24:26], MAIN_PORT.to_bytes(2, "big"), "their port")
                assert_equal(len(listener.peers), 1, "one connection to %s" % ip)
            node.stop()
        finally:
            stop.set()
            server.join()
            for listener in listeners.values():
                listener.close()

        parsed = netfiles.read_peers(open(os.path.join(node.netdir, "peers.dat"), "rb").read(), MAIN_MAGIC)
        stored = sorted((r["ip"], r["port"], r["source"]) for r in parsed["new"] + parsed["tried"])
        assert_equal(stored, sorted((ip, MAIN_PORT, SEED_SOURCE[1]) for ips in SEED_ANSWERS.values()
                                    for ip in ips), "the seeded addresses in peers.dat")


if __name__ == "__main__":
    main_in_namespace(P2PNamespaceTest, __file__, unshare_args=("--net", "--mount", "--propagation", "private"),
                      tools=("ip", "mount", "dnsmasq"))
