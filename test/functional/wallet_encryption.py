#!/usr/bin/env python3
"""Wallet encryption and unlocking: the passphrase commands answer only in the encryption state they belong to;
encryptwallet stops the node, which comes back encrypted and locked; walletpassphrase unlocks until its relock,
a later unlock replaces the deadline, a huge timeout is cut to the longest unlock, a staking-only unlock refuses
every command that needs keys; a wrong old passphrase locks the wallet and clears its deadline; keypoolrefill and
backupwallet."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.rpc_util import assert_rpc_error, help_text_of  # noqa: E402
from test_framework.util import assert_equal, assert_stays, assert_true, wait_until  # noqa: E402

LOCKED = "Error: Please enter the wallet passphrase with walletpassphrase first."
STAKING_ONLY = "Error: Wallet is unlocked for staking only."
INCORRECT = "Error: The wallet passphrase entered was incorrect."
LONGEST_UNLOCK = 100000000


def wrong_state(command, encrypted):
    if encrypted:
        return "Error: running with an encrypted wallet, but %s was called." % command
    return "Error: running with an unencrypted wallet, but %s was called." % command


class WalletEncryptionTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        node.start()
        node.wait_for_rpc()
        rpc = node.rpc
        self.address = rpc.getnewaddress()
        self.check_unencrypted(rpc)
        self.check_backup(rpc)

        assert_equal(rpc.encryptwallet("pass"),
                     "wallet encrypted; Corvane server stopping, restart to run with encrypted wallet. The keypool "
                     "has been flushed and a new HD seed was generated (if you are using HD). You need to make a new "
                     "backup.", "encryptwallet")
        node.wait_for_exit()

        node.start()
        node.wait_for_rpc()
        self.check_encrypted_state(rpc)
        self.check_unlock(rpc)
        self.check_staking_only(rpc)
        self.check_passphrase_change(rpc)
        node.stop()

    def check_unencrypted(self, rpc):
        for command, args in (("walletpassphrase", ("pass", 10)), ("walletpassphrasechange", ("a", "b")),
                              ("walletlock", ()), ("walletlock", (1, 2, 3))):
            assert_rpc_error(-15, wrong_state(command, False), getattr(rpc, command), *args)
        listing = rpc.help()
        for command in ("walletpassphrase", "walletpassphrasechange", "walletlock"):
            assert_true(command + " " not in listing and "\n%s\n" % command not in listing,
                        "%s is not listed on a plain wallet" % command)
        assert_true("encryptwallet" in listing, "encryptwallet is listed")
        assert_equal(rpc.help("walletlock"), rpc.help("nosuchcommand").replace("nosuchcommand", "walletlock"),
                     "help on walletlock answers as for an unknown command")
        assert_true("unlocked_until" not in rpc.getwalletinfo(), "no deadline on a plain wallet")
        assert_rpc_error(-1, help_text_of("encryptwallet \"passphrase\""), rpc.encryptwallet)
        assert_rpc_error(-1, "encryptwallet <passphrase>\nEncrypts the wallet with <passphrase>.",
                         rpc.encryptwallet, "")
        assert_rpc_error(-1, "JSON value is not a string as expected", rpc.encryptwallet, 5)

    def check_backup(self, rpc):
        target = os.path.join(self.options.tmpdir, "backups")
        os.makedirs(target)
        assert_equal(rpc.backupwallet(target), None)
        assert_true(os.path.isfile(os.path.join(target, "wallet.dat")), "the copy is named like the wallet file")
        # The failure says where and why.
        missing = os.path.join(self.options.tmpdir, "missing", "copy.dat")
        assert_rpc_error(-4, lambda m: m.startswith("Error: Wallet backup failed! (%s: cannot create " % missing)
                         and m.endswith(": No such file or directory)"), rpc.backupwallet, missing)

    def check_encrypted_state(self, rpc):
        info = rpc.getwalletinfo()
        assert_equal(info["unlocked_until"], 0, "locked after the restart")
        for args in ((), ("pass",), (1, 2)):
            assert_rpc_error(-15, wrong_state("encryptwallet", True), rpc.encryptwallet, *args)
        assert_true("encryptwallet" not in rpc.help(), "encryptwallet is not listed on an encrypted wallet")
        assert_true("walletpassphrase" in rpc.help(), "walletpassphrase is listed")
        assert_rpc_error(-13, LOCKED, rpc.signmessage, self.address, "text")
        assert_rpc_error(-13, LOCKED, rpc.signrawtransaction,
                         rpc.createrawtransaction([{"txid": "11" * 32, "vout": 0}], {self.address: 1}))
        assert_rpc_error(-13, LOCKED, rpc.keypoolrefill)

        # Refused calls leave the wallet locked.
        assert_rpc_error(-14, INCORRECT, rpc.walletpassphrase, "wrong", 60)
        assert_rpc_error(-1, "JSON value is not an integer as expected", rpc.walletpassphrase, "pass", "60")
        assert_rpc_error(-1, "JSON integer out of range", rpc.walletpassphrase, "pass", 1.5)
        assert_rpc_error(-1, "JSON value is not a boolean as expected", rpc.walletpassphrase, "pass", 60, 1)
        assert_rpc_error(-1, "walletpassphrase <passphrase> <timeout> [stakingonly]\nStores the wallet decryption "
                             "key in memory for <timeout> seconds.", rpc.walletpassphrase, "", 60)
        assert_rpc_error(-1, help_text_of("walletpassphrase \"passphrase\" timeout ( stakingonly )"),
                         rpc.walletpassphrase, "pass")
        assert_equal(rpc.getwalletinfo()["unlocked_until"], 0, "still locked")
        assert_rpc_error(-13, LOCKED, rpc.signmessage, self.address, "text")

    def check_unlock(self, rpc):
        before = int(time.time())
        assert_equal(rpc.walletpassphrase("pass", 3), None)
        until = rpc.getwalletinfo()["unlocked_until"]
        assert_true(before + 3 <= until <= int(time.time()) + 3, "deadline %d" % until)
        rpc.signmessage(self.address, "text")
        wait_until(lambda: rpc.getwalletinfo()["unlocked_until"] == 0, timeout=15, what="the relock")
        assert_rpc_error(-13, LOCKED, rpc.signmessage, self.address, "text")

        # A later unlock replaces the deadline, both ways.
        rpc.walletpassphrase("pass", 600)
        rpc.walletpassphrase("pass", 2)
        wait_until(lambda: rpc.getwalletinfo()["unlocked_until"] == 0, timeout=15, what="the shorter relock")
        rpc.walletpassphrase("pass", 2)
        rpc.walletpassphrase("pass", 600)
        assert_stays(lambda: rpc.getwalletinfo()["unlocked_until"] > 0, 4, "the unlock past the replaced 2 s deadline",
                     interval=0.25)
        rpc.signmessage(self.address, "still unlocked")

        # A huge timeout is cut to the longest unlock.
        rpc.walletpassphrase("pass", 2 ** 62)
        until = rpc.getwalletinfo()["unlocked_until"]
        assert_true(until <= int(time.time()) + LONGEST_UNLOCK, "deadline %d is clamped" % until)
        assert_true(until >= int(time.time()) + LONGEST_UNLOCK - 60, "deadline %d is far away" % until)

        assert_equal(rpc.walletlock(), None)
        assert_equal(rpc.getwalletinfo()["unlocked_until"], 0, "walletlock clears the deadline")
        assert_rpc_error(-13, LOCKED, rpc.signmessage, self.address, "text")

    def check_staking_only(self, rpc):
        rpc.walletpassphrase("pass", 600, True)
        assert_true(rpc.getwalletinfo()["unlocked_until"] > 0, "the deadline shows")
        assert_rpc_error(-13, STAKING_ONLY, rpc.signmessage, self.address, "text")
        assert_rpc_error(-13, STAKING_ONLY, rpc.keypoolrefill)
        assert_rpc_error(-13, STAKING_ONLY, rpc.sendtoaddress, self.address, 1)
        assert_rpc_error(-13, STAKING_ONLY, rpc.sendmany, "", {self.address: 1})
        assert_rpc_error(-13, STAKING_ONLY, rpc.burn, 1)
        # Raw signing with the wallet's keys is refused alike; keys given in the call need no unlock.
        raw = rpc.createrawtransaction([{"txid": "11" * 32, "vout": 0}], {self.address: 1})
        assert_rpc_error(-13, STAKING_ONLY, rpc.signrawtransaction, raw)
        assert_equal(rpc.signrawtransaction(raw, [], [])["complete"], False, "signing with no keys given")
        # The flag outlives a lock until the next unlock sets it again.
        rpc.walletlock()
        rpc.walletpassphrase("pass", 600)
        rpc.signmessage(self.address, "text")

        size = rpc.getwalletinfo()["keypoolsize"]
        assert_rpc_error(-8, "Invalid parameter, expected valid size.", rpc.keypoolrefill, -1)
        assert_equal(rpc.keypoolrefill(5), None)
        assert_equal(rpc.getwalletinfo()["keypoolsize"], size, "a smaller target changes nothing")
        assert_equal(rpc.keypoolrefill(size + 20), None)
        assert_equal(rpc.getwalletinfo()["keypoolsize"], size + 21, "filled to the target plus one")

    def check_passphrase_change(self, rpc):
        assert_true(rpc.getwalletinfo()["unlocked_until"] > 0, "unlocked")
        assert_rpc_error(-14, INCORRECT, rpc.walletpassphrasechange, "wrong", "new")
        assert_equal(rpc.getwalletinfo()["unlocked_until"], 0, "a wrong old passphrase locks and clears the deadline")
        assert_rpc_error(-13, LOCKED, rpc.signmessage, self.address, "text")
        assert_rpc_error(-1, "walletpassphrasechange <oldpassphrase> <newpassphrase>\nChanges the wallet passphrase "
                             "from <oldpassphrase> to <newpassphrase>.", rpc.walletpassphrasechange, "pass", "")

        assert_equal(rpc.walletpassphrasechange("pass", "new"), None)
        assert_rpc_error(-14, INCORRECT, rpc.walletpassphrase, "pass", 60)
        rpc.walletpassphrase("new", 60)
        rpc.signmessage(self.address, "text")


if __name__ == "__main__":
    WalletEncryptionTest().main()
