#!/usr/bin/env python3
"""Every command's help text, and the listing, as a client reads them in each state that changes them: a wallet in
the clear, an encrypted wallet (the passphrase commands appear, the spending ones name the passphrase) and no wallet
(the wallet's commands are gone). The texts are compared with the ones kept in data/rpc_help.json, word for word.

With CORVANE_WRITE_RPC_HELP=1 in the environment the script writes that file from the node under test instead."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.util import assert_equal  # noqa: E402

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "rpc_help.json")
# Commands the listing leaves out but that answer help by name, and those it lists only for an encrypted wallet.
HIDDEN = ("invalidateblock", "reconsiderblock", "resendwallettransactions", "setmocktime")
PASSPHRASE = ("walletlock", "walletpassphrase", "walletpassphrasechange")
STATES = (("clear", []), ("encrypted", []), ("nowallet", ["-disablewallet"]))


def names_in(listing):
    return [line.split(" ", 1)[0] for line in listing.splitlines() if line and not line.startswith("== ")]


class RpcHelpTest(CorvaneTestFramework):
    def texts(self, rpc, asked):
        """The listing, and the help of each command it lists and of each name asked (which answers "unknown
        command" where the state has no such command)."""
        listing = rpc.help()
        texts = {"": listing}
        for name in sorted(set(names_in(listing)) | asked):
            texts[name] = rpc.help(name)
        return texts

    def run_test(self):
        node = self.nodes[0]
        seen = {}
        asked = set(HIDDEN + PASSPHRASE)
        for state, args in STATES:
            node.start(args)
            node.wait_for_rpc()
            seen[state] = self.texts(node.rpc, asked)
            asked |= set(seen[state]) - {""}
            if state == "clear":
                node.rpc.encryptwallet("passphrase")
                node.wait_for_exit()
            else:
                node.stop()

        if os.environ.get("CORVANE_WRITE_RPC_HELP") == "1":
            with open(GOLDEN + ".tmp", "w") as f:
                json.dump(seen, f, indent=1, sort_keys=True)
                f.write("\n")
            os.replace(GOLDEN + ".tmp", GOLDEN)
            return
        with open(GOLDEN) as f:
            kept = json.load(f)
        for state, _ in STATES:
            assert_equal(sorted(seen[state]), sorted(kept[state]), "the commands with help (%s)" % state)
            for name, text in kept[state].items():
                assert_equal(seen[state][name], text, "help %s (%s)" % (name or "listing", state))


if __name__ == "__main__":
    RpcHelpTest().main()
