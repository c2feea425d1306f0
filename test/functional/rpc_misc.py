#!/usr/bin/env python3
"""The node summary and the address utilities on a node without a wallet: getinfo's keys, validateaddress of key,
script and foreign addresses, createmultisig's limits with redeem scripts and addresses rebuilt in python3, and the
hidden setmocktime moving the clock and the peers' activity times."""
import hashlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.keys import MAIN_PUBKEY, TEST_SECRET, Key, script_address  # noqa: E402
from test_framework.p2p import RawPeer  # noqa: E402
from test_framework.rpc_util import assert_rpc_error, help_text_of  # noqa: E402
from test_framework.util import assert_equal, assert_true, wait_until  # noqa: E402

TEST_SCRIPT = "76a914d8606d2e8d4a98ae03d4cb44ae12cc1ffc3cf1bb88ac"
MOCK_TIME = 2000000000


def multisig_script(n, pubkeys):
    script = bytes([0x50 + n])
    for pub in pubkeys:
        script += bytes([len(pub)]) + pub
    return script + bytes([0x50 + len(pubkeys), 0xAE])


class RPCMiscTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        node.start()
        node.wait_for_rpc()
        rpc = node.rpc
        self.check_getinfo(rpc)
        self.check_validateaddress(rpc)
        self.check_createmultisig(rpc)
        self.check_setmocktime(node, rpc)
        node.stop()

    def check_getinfo(self, rpc):
        info = rpc.getinfo()
        assert_equal(list(info), ["version", "protocolversion", "blocks", "timeoffset", "connections", "proxy",
                                  "difficulty", "testnet", "paytxfee", "relayfee", "errors"], "keys without wallet")
        assert_equal((info["version"], info["protocolversion"], info["blocks"], info["connections"]),
                     (130200, 70015, 0, 0), "values")
        assert_equal((info["proxy"], info["testnet"], info["relayfee"]), ("", False, 0.0001), "proxy, net, fee")
        assert_equal(list(info["difficulty"]), ["proof-of-work", "proof-of-stake"], "difficulty keys")
        assert_rpc_error(-1, help_text_of("getinfo"), rpc.getinfo, 1)

    def check_validateaddress(self, rpc):
        key = Key(TEST_SECRET)
        got = rpc.validateaddress(key.address())
        assert_equal(got, {"isvalid": True, "address": key.address(), "scriptPubKey": TEST_SCRIPT, "ismine": False,
                           "iswatchonly": False, "isscript": False}, "a key address without wallet")
        p2sh = script_address(multisig_script(1, [key.pubkey]))
        got = rpc.validateaddress(p2sh)
        assert_equal((got["isvalid"], got["isscript"], got["ismine"]), (True, True, False), "a script address")
        assert_equal(list(got), ["isvalid", "address", "scriptPubKey", "ismine", "iswatchonly", "isscript"], "keys")
        for text in ("", "notanaddress", key.address(prefix=MAIN_PUBKEY), key.address()[:-1] + "x"):
            assert_equal(rpc.validateaddress(text), {"isvalid": False}, "not an address here: %r" % text)
        assert_rpc_error(-1, "JSON value is not a string as expected", rpc.validateaddress, 5)

    def check_createmultisig(self, rpc):
        keys = [Key(hashlib.sha256(b"multisig %d" % i).digest()) for i in range(17)]
        pubs = [k.pubkey.hex() for k in keys]

        one = rpc.createmultisig(1, pubs[:1])
        want = multisig_script(1, [keys[0].pubkey])
        assert_equal(one, {"address": script_address(want), "redeemScript": want.hex()}, "1 of 1")
        two = rpc.createmultisig(2, pubs[:3])
        assert_equal(two["redeemScript"], multisig_script(2, [k.pubkey for k in keys[:3]]).hex(), "2 of 3 in order")
        assert_equal(len(bytes.fromhex(rpc.createmultisig(1, pubs[:15])["redeemScript"])), 513, "15 keys fit")

        for n, given, message in (
                (0, pubs[:2], "a multisignature address must require at least one key to redeem"),
                (-1, pubs[:2], "a multisignature address must require at least one key to redeem"),
                (3, pubs[:2], "not enough keys supplied (got 2 keys, but need at least 3 to redeem)"),
                (1, pubs[:17], "Number of addresses involved in the multisignature address creation > 16\n"
                               "Reduce the number"),
                (1, pubs[:16], "redeemScript exceeds size limit: 547 > 520"),
                (1, ["05" + pubs[0][2:]], " Invalid public key: 05" + pubs[0][2:]),
                (1, ["zz"], " Invalid public key: zz"),
                # Without a wallet an address is no key.
                (1, [keys[0].address()], " Invalid public key: " + keys[0].address())):
            assert_rpc_error(-1, message, rpc.createmultisig, n, given)
        assert_rpc_error(-1, "JSON value is not an integer as expected", rpc.createmultisig, "1", pubs[:1])
        assert_rpc_error(-1, "JSON value is not an array as expected", rpc.createmultisig, 1, pubs[0])
        assert_rpc_error(-1, "JSON value is not a string as expected", rpc.createmultisig, 1, [5])
        assert_rpc_error(-1, help_text_of('createmultisig nrequired ["key",...]'), rpc.createmultisig, 1)

    def check_setmocktime(self, node, rpc):
        assert_true("setmocktime" not in rpc.help(), "hidden from the command list")
        assert_true(rpc.help("setmocktime").startswith("setmocktime timestamp\n"), "its own help")
        assert_rpc_error(-3, "Expected type number, got string", rpc.setmocktime, "1")
        assert_rpc_error(-1, "JSON integer out of range", rpc.setmocktime, 1.5)

        peer = RawPeer("127.0.0.1", node.p2p_port)
        peer.handshake()
        wait_until(lambda: len(rpc.getpeerinfo()) == 1, what="the peer to be listed")
        uptime = rpc.uptime()
        assert_equal(rpc.setmocktime(MOCK_TIME), None, "setmocktime")
        entry = rpc.getpeerinfo()[0]
        assert_equal((entry["lastsend"], entry["lastrecv"]), (MOCK_TIME, MOCK_TIME), "peer times follow the clock")
        assert_true(rpc.uptime() > uptime + 1000000, "the node's clock jumped")
        rpc.setmocktime(0)
        assert_true(rpc.uptime() < uptime + 600, "back on the system clock")
        peer.close()


if __name__ == "__main__":
    RPCMiscTest().main()
