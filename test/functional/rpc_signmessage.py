#!/usr/bin/env python3
"""Signed messages: signatures made by python3 (compact recoverable secp256k1 over double SHA-256 of the magic text
and the message, each with its CompactSize length) verify on the node, the node's own signatures are byte for byte
those python3 makes, and wrong keys, messages, lengths and encodings are refused as the commands promise."""
import base64
import hashlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.keys import (MAIN_SECRET, REGTEST_SECRET, TEST_SECRET, Key, b58check,  # noqa: E402
                                 sign_message)
from test_framework.rpc_util import assert_rpc_error, help_text_of  # noqa: E402
from test_framework.util import assert_equal, assert_true  # noqa: E402

NOT_STRING = "JSON value is not a string as expected"


class SignMessageTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        node.start()
        node.wait_for_rpc()
        rpc = node.rpc
        key = Key(TEST_SECRET)
        other = Key(hashlib.sha256(b"another key").digest())
        loose = Key(TEST_SECRET, compressed=False)

        # Python's signatures verify, over messages whose length prefix takes one, three and (empty) one byte.
        for message in ("hello", "", "x" * 300, "\u00fcnic\u00f6de \u2713"):
            sig = sign_message(key, message)
            assert_equal(rpc.verifymessage(key.address(), sig, message), True, "python signature of %r" % message[:9])
            # The node signs the same bytes with the same deterministic nonce.
            assert_equal(rpc.signmessagewithprivkey(key.wif(), message), sig, "node signature of %r" % message[:9])
            assert_equal((len(sig), sig.count("=")), (88, 1), "text form")
            assert_true(31 <= base64.b64decode(sig)[0] <= 34, "compressed header byte")
        assert_equal(rpc.signmessagewithprivkey(key.wif(), "hello"), rpc.signmessagewithprivkey(key.wif(), "hello"),
                     "deterministic")

        sig = sign_message(key, "hello")
        for address, message, sig_text, what in (
                (key.address(), "hellO", sig, "another message"),
                (other.address(), "hello", sig, "another key's address"),
                (loose.address(), "hello", sig, "the uncompressed address of the same secret"),
                (key.address(), "hello", base64.b64encode(base64.b64decode(sig)[:64]).decode(), "64 bytes"),
                (key.address(), "hello", "", "no bytes"),
                (key.address(), "hello", base64.b64encode(b"\x1f" + b"\0" * 64).decode(), "no key recoverable")):
            assert_equal(rpc.verifymessage(address, sig_text, message), False, what)

        loose_sig = sign_message(loose, "hello")
        assert_true(27 <= base64.b64decode(loose_sig)[0] <= 30, "uncompressed header byte")
        assert_equal(rpc.verifymessage(loose.address(), loose_sig, "hello"), True, "uncompressed key")
        assert_equal(rpc.verifymessage(key.address(), loose_sig, "hello"), False, "not for the compressed address")
        assert_equal(rpc.signmessagewithprivkey(loose.wif(), "hello"), loose_sig, "node signs with the loose key")

        script_address = rpc.createmultisig(1, [key.pubkey.hex()])["address"]
        assert_rpc_error(-3, "Address does not refer to key", rpc.verifymessage, script_address, "!!", "hello")
        assert_rpc_error(-3, "Invalid address", rpc.verifymessage, "notanaddress", sig, "hello")
        assert_rpc_error(-3, "Invalid address", rpc.verifymessage, key.address(prefix=43), sig, "hello")
        assert_rpc_error(-5, "Malformed base64 encoding", rpc.verifymessage, key.address(), sig[:-2], "hello")
        for args in ((1, sig, "m"), (key.address(), 1, "m"), (key.address(), sig, 1)):
            assert_rpc_error(-1, NOT_STRING, rpc.verifymessage, *args)
        assert_rpc_error(-1, help_text_of('verifymessage "corvaneaddress" "signature" "message"'),
                         rpc.verifymessage, key.address(), sig)

        assert_rpc_error(-5, "Invalid private key", rpc.signmessagewithprivkey, key.wif(prefix=MAIN_SECRET), "m")
        assert_rpc_error(-5, "Invalid private key", rpc.signmessagewithprivkey, "notakey", "m")
        for secret in (b"\0" * 32, b"\xff" * 32):
            zero = b58check(bytes([REGTEST_SECRET]) + secret + b"\x01")
            assert_rpc_error(-5, "Private key outside allowed range", rpc.signmessagewithprivkey, zero, "m")
        assert_rpc_error(-1, NOT_STRING, rpc.signmessagewithprivkey, key.wif(), 5)
        assert_rpc_error(-1, help_text_of('signmessagewithprivkey "privkey" "message"'),
                         rpc.signmessagewithprivkey, key.wif())
        node.stop()


if __name__ == "__main__":
    SignMessageTest().main()
