#!/usr/bin/env python3
"""Wallet addresses and accounts: a node without a wallet knows no wallet command; new, change and account addresses
come from the key pool and are filed (or not) under their accounts in address-book order; setaccount moves an
account's current address and refuses foreign ones; the accounting commands open only with
-iknowaccountsarebroken and staking off; signmessage signs what verifymessage accepts and refuses what it cannot
sign with the exact errors."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.keys import TEST_SECRET, Key, b58check_decode  # noqa: E402
from test_framework.rpc_util import assert_rpc_error, help_text_of  # noqa: E402
from test_framework.util import assert_equal, assert_true  # noqa: E402

NOT_STRING = "JSON value is not a string as expected"
GATE_TEXT = ("Accounting API is deprecated and will be removed in future.\n"
             "It can easily result in negative or odd balances if misused or misunderstood, which has happened in "
             "the field.\n"
             "If you still want to enable it, add to your config file iknowaccountsarebroken=1\n")
STAKING_TEXT = "If you want to use accounting API, staking must be disabled, add to your config file staking=0\n"


def book_order(addresses):
    """Key addresses in address-book order: by the 20 identifier bytes."""
    return sorted(addresses, key=lambda a: b58check_decode(a)[1:])


class WalletAddressesTest(CorvaneTestFramework):
    num_nodes = 2

    def run_test(self):
        self.check_disabled(self.nodes[1])
        node = self.nodes[0]
        node.start()
        node.wait_for_rpc()
        rpc = node.rpc
        foreign = Key(TEST_SECRET).address()
        self.check_new_addresses(rpc)
        self.check_accounts(rpc, foreign)
        self.check_multisig(rpc)
        self.check_signmessage(rpc, foreign)
        assert_equal(rpc.listaddressgroupings(1, "x"), rpc.listaddressgroupings(), "parameters are not read")
        node.stop()
        self.check_gate(node)

    def check_disabled(self, node):
        node.start(["-disablewallet"])
        node.wait_for_rpc()
        for method in ("getbalance", "getnewaddress", "signmessage"):
            assert_rpc_error(-32601, "Method not found", getattr(node.rpc, method))
        assert_true("getnewaddress" not in node.rpc.help(), "the help listing shows no wallet command")
        node.stop()

    def check_new_addresses(self, rpc):
        first, second = rpc.getnewaddress("acct"), rpc.getnewaddress("acct")
        assert_true(first != second, "two new addresses differ")
        assert_equal(rpc.getaddressesbyaccount("acct"), book_order([first, second]), "listed in address-book order")
        assert_equal(rpc.getaccount(first), "acct", "filed under the account")
        for bad, code, text in (("*", -11, "Invalid account name"), (1, -1, NOT_STRING)):
            assert_rpc_error(code, text, rpc.getnewaddress, bad)
            assert_rpc_error(code, text, rpc.getaccountaddress, bad)
            assert_rpc_error(code, text, rpc.getaddressesbyaccount, bad)
        assert_rpc_error(-1, help_text_of("getnewaddress ( \"account\" )"), rpc.getnewaddress, "a", "b")

        change = rpc.getrawchangeaddress({"ignored": True})
        assert_equal(rpc.getaccount(change), "", "change addresses are not filed")
        assert_true(change not in rpc.getaddressesbyaccount(""), "nor listed under the default account")
        assert_equal(rpc.getaddressesbyaccount("nobody"), [], "an unknown account is empty")

    def check_accounts(self, rpc, foreign):
        current = rpc.getaccountaddress("x")
        assert_equal(rpc.getaccountaddress("x"), current, "the same until paid")
        assert_equal(rpc.getaccount(current), "x", "filed under its account")
        assert_equal(rpc.getaccountaddress(""), rpc.getaccountaddress(""), "the default account has one too")

        # Moving an account's current address gives the old account a new one.
        assert_equal(rpc.setaccount(current, "y"), None)
        assert_equal(rpc.getaccount(current), "y", "moved")
        renewed = rpc.getaccountaddress("x")
        assert_true(renewed != current, "the old account got a new current address")
        assert_equal(rpc.getaddressesbyaccount("x"), [renewed], "and only that one")
        # Without the account the address goes to the default account.
        rpc.setaccount(current)
        assert_equal(rpc.getaccount(current), "", "the default account")

        assert_rpc_error(-1, "setaccount can only be used with own address", rpc.setaccount, foreign, "z")
        assert_rpc_error(-5, "Invalid Corvane address", rpc.setaccount, "notanaddress", "z")
        assert_rpc_error(-11, "Invalid account name", rpc.setaccount, renewed, "*")
        assert_equal(rpc.getaccount(foreign), "", "an unknown address has the default account")
        assert_rpc_error(-5, "Invalid Corvane address", rpc.getaccount, "notanaddress")

    def check_multisig(self, rpc):
        pubkey = Key(TEST_SECRET).pubkey.hex()
        address = rpc.addmultisigaddress(1, [pubkey], "ms")
        assert_equal(address, rpc.createmultisig(1, [pubkey])["address"], "the script of createmultisig")
        assert_equal(rpc.getaddressesbyaccount("ms"), [address], "filed under the account")
        # A wallet address stands for its public key.
        own = rpc.getnewaddress()
        assert_true(rpc.addmultisigaddress(1, [own, pubkey]) != address, "an own address adds its key")
        assert_rpc_error(-11, "Invalid account name", rpc.addmultisigaddress, 1, [pubkey], "*")
        assert_rpc_error(-1, "a multisignature address must require at least one key to redeem",
                         rpc.addmultisigaddress, 0, [pubkey])

    def check_signmessage(self, rpc, foreign):
        address = rpc.getnewaddress()
        for message in ("", "hello", "x" * 300):
            signature = rpc.signmessage(address, message)
            assert_true(rpc.verifymessage(address, signature, message), "verifymessage accepts %r" % message[:8])
            assert_true(not rpc.verifymessage(address, signature, message + "!"), "and no other message")
        multisig = rpc.addmultisigaddress(1, [Key(TEST_SECRET).pubkey.hex()])
        for args, code, text in (
                (("notanaddress", "m"), -3, "Invalid address"),
                ((multisig, "m"), -3, "Address does not refer to key"),
                ((foreign, "m"), -4, "Private key not available"),
                ((address, 5), -1, NOT_STRING)):
            assert_rpc_error(code, text, rpc.signmessage, *args)
        assert_true("walletpassphrase" not in rpc.help("signmessage").split("\nArguments")[0],
                    "no passphrase note while unencrypted")

    def check_gate(self, node):
        # The test configuration turns staking off.
        for args, error in (([], GATE_TEXT), (["-iknowaccountsarebroken=1", "-staking=1"], STAKING_TEXT),
                            (["-iknowaccountsarebroken=1"], None)):
            node.start(args)
            node.wait_for_rpc()
            rpc = node.rpc
            assert_equal(rpc.getbalance("*"), 0, "the whole wallet is never gated")
            for call in (lambda: rpc.listaccounts(), lambda: rpc.getbalance(""), lambda: rpc.getreceivedbyaccount(""),
                         lambda: rpc.listreceivedbyaccount()):
                if error:
                    assert_rpc_error(-1, error, call)
                else:
                    call()
            node.stop()


if __name__ == "__main__":
    WalletAddressesTest().main()
