#!/usr/bin/env python3
"""Power cuts during a wallet's run: a wallet holding the wallet chain's key gets its twelve blocks, then pays itself
again and again (sendtoaddress to a new address each time), hands out more new addresses, and ends with
encryptwallet. Every crash state holds each payment and each address answered before the cut; none is refused while
its wallet file verifies; once encryptwallet has answered, no file of the state holds a secret of the keys from before
the encryption, and the wallet asks for the passphrase."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import WALLET_CHAIN, Fixture, write_wallet_holding_key  # noqa: E402
from test_framework.blockfile import read_record_file  # noqa: E402
from test_framework.keys import b58check_decode  # noqa: E402
from test_framework.powercut_test import PowerCutTest  # noqa: E402
from test_framework.rpc import JSONRPCException  # noqa: E402
from test_framework.util import assert_equal  # noqa: E402

PAYMENTS = 12
PASSPHRASE = "power cut passphrase"


def files_holding(directory, secrets):
    found = []
    for root, _, names in os.walk(directory):
        for name in names:
            with open(os.path.join(root, name), "rb") as f:
                data = f.read()
            found += [os.path.relpath(os.path.join(root, name), directory) for s in secrets if s in data]
    return sorted(set(found))


class PowerCutWalletTest(PowerCutTest):
    node_args = ["-maxtipage=4000000000"]
    focus_after = "encryptwallet"

    def prepare(self, node):
        write_wallet_holding_key(node)

    def record(self, node, call):
        for record in read_record_file(Fixture(self.options.srcdir, WALLET_CHAIN).path):
            assert_equal(call("submitblock", record.data.hex()), None, "wallet chain block")
        for i in range(PAYMENTS):
            call("sendtoaddress", call("getnewaddress"), 1 + i / 100)
            call("getnewaddress")
        dump = os.path.join(self.options.tmpdir, "dump.txt")
        call("dumpwallet", dump)
        self.secrets = set()
        with open(dump) as f:
            for line in f:
                if line.strip() and not line.startswith("#"):
                    self.secrets.add(b58check_decode(line.split()[0])[1:33])
        os.remove(dump)
        # The answer says the server stops: the run ends with it.
        call("encryptwallet", PASSPHRASE)
        node.wait_for_exit(timeout=120)

    @staticmethod
    def encrypted(answered):
        return any(m == "encryptwallet" for m, _, _ in answered)

    def scan_state(self, path, answered):
        if not self.encrypted(answered):
            return []
        held = files_holding(path, self.secrets)
        return ["plain secrets after encryptwallet answered, in %s" % ", ".join(held)] if held else []

    def check_state(self, node, answered, recovery):
        problems = []
        for method, params, result in answered:
            if method == "getnewaddress" and not node.rpc.validateaddress(result).get("ismine"):
                problems.append("address %s answered but not in the wallet" % result)
            if method == "sendtoaddress":
                try:
                    node.rpc.gettransaction(result)
                except JSONRPCException as e:
                    problems.append("payment %s answered but not in the wallet: %s" % (result, e.message))
        if self.encrypted(answered):
            try:
                node.rpc.walletpassphrase(PASSPHRASE, 1)
            except JSONRPCException as e:
                problems.append("encryptwallet answered, but the passphrase does not unlock: %s" % e.message)
        return problems


if __name__ == "__main__":
    PowerCutWalletTest().main()
