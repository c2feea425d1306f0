#!/usr/bin/env python3
"""validateaddress as the wallet knows the address: own HD keys with their label, creation time, path and master key;
imported keys (uncompressed, no path), watched addresses and keys, redeem scripts of every kind the wallet holds,
foreign key and script addresses; each answer with exactly its keys in order, without the wallet ones under
-disablewallet, and the same again from the wallet file once it is encrypted and locked."""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.keys import TEST_SECRET, Key, script_address  # noqa: E402
from test_framework.txtools import multisig_script, p2pkh_address, p2pkh_script  # noqa: E402
from test_framework.util import assert_equal, assert_true  # noqa: E402

BASE = ["isvalid", "address", "scriptPubKey", "ismine", "iswatchonly", "isscript"]
KEY_INFO = ["pubkey", "iscompressed"]
SCRIPT_INFO = ["script", "hex", "addresses"]
HD_INFO = ["timestamp", "hdkeypath", "hdmasterkeyid"]
HD_PATH = re.compile(r"^m/0'/0'/(\d+)'$")


def hd_index(info):
    match = HD_PATH.match(info["hdkeypath"])
    assert_true(match is not None, "a derived key's path: %r" % info["hdkeypath"])
    return int(match.group(1))


def check_cases(rpc, cases, isscript):
    """Each case: (address, the keys after the base ones, ismine, iswatchonly, the values of some further keys)."""
    answers = {}
    for address, keys, mine, watch, values in cases:
        info = rpc.validateaddress(address)
        assert_equal(list(info), BASE + keys, "keys of " + address)
        assert_equal((info["ismine"], info["iswatchonly"], info["isscript"]), (mine, watch, isscript), address)
        assert_equal({k: info[k] for k in values}, values, "values of " + address)
        answers[address] = info
    return answers


class WalletValidateAddressTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        born = int(time.time())
        node.start()
        node.wait_for_rpc()
        rpc = node.rpc
        self.master = rpc.getwalletinfo()["hdmasterkeyid"]
        assert_true(re.match("^[0-9a-f]{40}$", self.master) is not None, "the wallet is HD")
        self.foreign = Key(TEST_SECRET)

        answers = {}
        answers.update(self.check_own_keys(rpc, born))
        answers.update(self.check_imported(rpc))
        answers.update(self.check_scripts(rpc, answers))
        self.check_foreign(rpc)

        # Without the wallet only the address itself is known.
        node.stop()
        node.start(["-disablewallet"])
        node.wait_for_rpc()
        for address, info in answers.items():
            assert_equal(rpc.validateaddress(address), {k: info[k] for k in BASE[:3]} | {
                "ismine": False, "iswatchonly": False, "isscript": info["isscript"]}, "without wallet: " + address)
        node.stop()
        node.start()
        node.wait_for_rpc()
        # Keys, labels, scripts and metadata come back from the wallet file, and a locked wallet still shows them.
        rpc.encryptwallet("pass")
        node.wait_for_exit()
        node.start()
        node.wait_for_rpc()
        for address, info in answers.items():
            assert_equal(list(rpc.validateaddress(address).items()), list(info.items()), "encrypted: " + address)
        node.stop()

    def check_own_keys(self, rpc, born):
        labelled = rpc.getnewaddress("label")
        unlabelled = rpc.getnewaddress()
        moved = rpc.getnewaddress("before")
        rpc.setaccount(moved, "after")
        change = rpc.getrawchangeaddress()
        answers = {}
        for address, account in ((labelled, "label"), (unlabelled, ""), (moved, "after"), (change, None)):
            info = rpc.validateaddress(address)
            book = ["account"] if account is not None else []
            assert_equal(list(info), BASE + KEY_INFO + book + HD_INFO, "keys of an own address " + address)
            assert_equal((info["ismine"], info["iswatchonly"], info["isscript"], info["iscompressed"]),
                         (True, False, False, True), "flags of " + address)
            assert_equal(p2pkh_address(bytes.fromhex(info["pubkey"])), address, "the pubkey is the address's key")
            assert_equal(len(info["pubkey"]), 66, "compressed")
            assert_equal(info.get("account"), account, "account of " + address)
            assert_true(born - 5 <= info["timestamp"] <= time.time() + 5, "made at start-up: %d" % info["timestamp"])
            assert_equal(info["hdmasterkeyid"], self.master, "derived from the wallet's master key")
            answers[address] = info
        indexes = [hd_index(answers[a]) for a in (labelled, unlabelled, moved)]
        assert_equal(indexes, [indexes[0], indexes[0] + 1, indexes[0] + 2], "key-pool order: %r" % indexes)
        return answers

    def check_imported(self, rpc):
        uncompressed = Key(bytes(31) + b"\x07", compressed=False)
        rpc.importprivkey(uncompressed.wif(), "imported", False)
        watched = Key(bytes(31) + b"\x08")
        rpc.importaddress(watched.address(), "watched", False)
        watched_key = Key(bytes(31) + b"\x09")
        rpc.importpubkey(watched_key.pubkey.hex(), "", False)
        cases = (
            (uncompressed.address(), KEY_INFO + ["account", "timestamp"], True, False,
             {"pubkey": uncompressed.pubkey.hex(), "iscompressed": False, "account": "imported", "timestamp": 1}),
            (watched.address(), ["account"], False, True, {"account": "watched"}),
            (watched_key.address(), KEY_INFO + ["account"], False, True,
             {"pubkey": watched_key.pubkey.hex(), "iscompressed": True, "account": ""}),
        )
        return check_cases(rpc, cases, False)

    def check_scripts(self, rpc, own):
        own_pubs = [bytes.fromhex(info["pubkey"]) for info in list(own.values())[:3]]
        own_script = multisig_script(2, own_pubs)
        assert_equal(rpc.addmultisigaddress(2, [p.hex() for p in own_pubs], "mine"), script_address(own_script),
                     "2 of 3")
        # One key of a shared script is foreign: the wallet holds the script but cannot spend alone.
        shared_pubs = own_pubs[:2] + [self.foreign.pubkey]
        shared = multisig_script(1, shared_pubs)
        rpc.addmultisigaddress(1, [p.hex() for p in shared_pubs])
        held_p2pkh = p2pkh_script(self.foreign.pubkey)
        rpc.importaddress(held_p2pkh.hex(), "", False, True)
        rpc.importaddress("51", "anyone", False, True)
        cases = (
            (script_address(own_script), SCRIPT_INFO + ["sigsrequired", "account"], True, False,
             {"script": "multisig", "hex": own_script.hex(), "addresses": [p2pkh_address(p) for p in own_pubs],
              "sigsrequired": 2, "account": "mine"}),
            (script_address(shared), SCRIPT_INFO + ["sigsrequired", "account"], False, False,
             {"script": "multisig", "hex": shared.hex(), "addresses": [p2pkh_address(p) for p in shared_pubs],
              "sigsrequired": 1, "account": ""}),
            (script_address(held_p2pkh), SCRIPT_INFO + ["account"], False, True,
             {"script": "pubkeyhash", "hex": held_p2pkh.hex(), "addresses": [self.foreign.address()],
              "account": ""}),
            (script_address(b"\x51"), SCRIPT_INFO + ["account"], False, True,
             {"script": "nonstandard", "hex": "51", "addresses": [], "account": "anyone"}),
        )
        return check_cases(rpc, cases, True)

    def check_foreign(self, rpc):
        key_only = Key(bytes(31) + b"\x0a")
        for address, script, isscript in (
                (key_only.address(), p2pkh_script(key_only.pubkey), False),
                (script_address(multisig_script(1, [key_only.pubkey])), None, True)):
            info = rpc.validateaddress(address)
            assert_equal(list(info), BASE, "nothing more of a foreign address " + address)
            assert_equal((info["ismine"], info["iswatchonly"], info["isscript"]), (False, False, isscript), address)
            if script is not None:
                assert_equal(info["scriptPubKey"], script.hex(), "its output script")


if __name__ == "__main__":
    WalletValidateAddressTest().main()
