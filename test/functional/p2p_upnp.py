#!/usr/bin/env python3
"""Port mapping by a running node, inside a private network namespace that this test makes: only the loopback
interface is up there and the gateway search's multicast is routed to it, so nothing reaches the host's interfaces.
With the python3 gateway of src/test/data/upnp_fake_igd.py the node maps its port at start-up, adds the gateway's
external address to its own, and deletes the mapping exactly once when it stops; without a gateway it says so.

The script starts itself again under `unshare --net` and skips when namespaces are not permitted."""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.netns import add_namespace_option, main_in_namespace  # noqa: E402
from test_framework.util import assert_equal, assert_in, wait_until  # noqa: E402

EXTERNAL_IP = "21.8.0.1"


class P2PUPnPTest(CorvaneTestFramework):
    num_nodes = 1

    def add_options(self, parser):
        add_namespace_option(parser)

    def run_test(self):
        for args in (["ip", "link", "set", "lo", "up"], ["ip", "route", "add", "239.0.0.0/8", "dev", "lo"]):
            subprocess.run(args, check=True, capture_output=True)
        node = self.nodes[0]
        upnp = ["-upnp=1", "-discover=1"]

        # No gateway.
        node.start(upnp)
        node.wait_for_rpc()
        node.wait_for_log("No valid UPnP IGDs found")
        node.stop()
        assert_equal(node.debug_log().count("UPNP_DeletePortMapping"), 0, "deletions without a gateway")

        # A gateway.
        gateway_log = os.path.abspath(os.path.join(self.options.tmpdir, "gateway.log"))
        gateway = subprocess.Popen([sys.executable, os.path.join(self.options.srcdir, "src", "test", "data",
                                                                 "upnp_fake_igd.py"), gateway_log,
                                    "--external-ip", EXTERNAL_IP], stdout=subprocess.PIPE, text=True)
        try:
            assert gateway.stdout.readline().startswith("READY ")
            mark = node.log_mark()
            node.start(upnp)
            node.wait_for_rpc()
            node.wait_for_log("UPnP Port Mapping successful.", since=mark)
            log = node.log_since(mark)
            assert_in("UPnP: ExternalIPAddress = %s" % EXTERNAL_IP, log)
            assert_in("AddLocal(%s:%d," % (EXTERNAL_IP, node.p2p_port), log)
            node.stop()
            log = node.log_since(mark)
            assert_equal(log.count("UPNP_DeletePortMapping() returned: 0"), 1, "deletions logged")
            assert_in("upnp thread interrupt", log)
        finally:
            gateway.terminate()
            gateway.wait()

        with open(gateway_log) as f:
            actions = [json.loads(line) for line in f]
        port = str(node.p2p_port)
        adds = [a["args"] for a in actions if a["action"] == "AddPortMapping"]
        deletes = [a["args"] for a in actions if a["action"] == "DeletePortMapping"]
        assert_equal(len(adds), 1, "mappings made")
        assert_equal((adds[0]["NewExternalPort"], adds[0]["NewInternalPort"], adds[0]["NewProtocol"],
                      adds[0]["NewLeaseDuration"]), (port, port, "TCP", "0"))
        assert_equal(deletes, [{"NewRemoteHost": "", "NewExternalPort": port, "NewProtocol": "TCP"}],
                     "mappings deleted")


if __name__ == "__main__":
    main_in_namespace(P2PUPnPTest, __file__)
