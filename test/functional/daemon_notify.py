#!/usr/bin/env python3
"""What a node tells the world about itself once it runs: a plain HTTP client (curl) reads the block count of a fresh
node as soon as its warm-up ends, and -blocknotify runs its command once for each new tip, in the order of the tips,
with the tip's hash in place of %s."""
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.blockfile import read_record_file  # noqa: E402
from test_framework.chains import Fixture  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.util import assert_equal, read_file, wait_until  # noqa: E402

# The fixture chain is from January 2024: a tip that old still counts as recent, so its blocks are new tips outside
# the initial download.
MAX_TIP_AGE = "-maxtipage=2000000000"
TIPS = 5


class DaemonNotifyTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        out = os.path.join(self.options.tmpdir, "tips.txt")
        node.start([MAX_TIP_AGE, "-blocknotify=echo %%s >> %s" % out])
        node.wait_for_rpc()
        self.block_count_over_plain_http(node)
        self.notify_each_tip(node, out)

    def block_count_over_plain_http(self, node):
        body = json.dumps({"jsonrpc": "1.0", "id": "curl", "method": "getblockcount", "params": []})
        if shutil.which("curl"):
            res = subprocess.run(["curl", "-s", "--user", node.rpc.auth_value(), "--data-binary", body, "-H",
                                  "content-type: text/plain;", "http://127.0.0.1:%d/" % node.rpcport],
                                 capture_output=True, text=True, timeout=60)
            assert_equal(res.returncode, 0, "curl's exit status; stderr %r" % res.stderr)
            reply = json.loads(res.stdout)
        else:
            reply = node.rpc.http(body=body).json()
        assert_equal(reply, {"result": 0, "error": None, "id": "curl"}, "getblockcount of a fresh node")

    def notify_each_tip(self, node, out):
        main = Fixture(self.options.srcdir, "chain-main")
        records = [r.data for r in read_record_file(main.path)][:TIPS]
        for data in records:
            assert_equal(node.rpc.submitblock(data.hex()), None, "submitblock of a fixture block")
        want = [main.block_at(h)["hash"] for h in range(1, TIPS + 1)]
        wait_until(lambda: os.path.exists(out) and len(read_file(out).splitlines()) >= TIPS,
                   what="the notify command for each tip")
        assert_equal(node.rpc.getblockcount(), TIPS, "block count after the submissions")
        # Once the node has ended, every command it queued has run: no tip twice, none late, none missing.
        node.stop()
        assert_equal(read_file(out).splitlines(), want, "hashes written by the notify command, in order")


if __name__ == "__main__":
    DaemonNotifyTest().main()
