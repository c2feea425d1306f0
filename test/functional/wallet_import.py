#!/usr/bin/env python3
"""Key import and the wallet dump: a key dumped on one node and imported on another brings the same balance after the
rescan; a watched address sees the coins without spending them; the dump file, read by python3, holds keys that each
derive their own address, and importwallet restores addresses, labels and balance on a third node; dumpwallet writes
owner-only through a temporary file and never over a file the node keeps; proven single transactions come and go
without a rescan."""
import hashlib
import hmac
import os
import shutil
import stat
import struct
import sys
import time
from decimal import Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.keys import ORDER, REGTEST_SECRET, Key, b58check, b58check_decode  # noqa: E402
from test_framework.rpc_util import assert_rpc_error, help_text_of  # noqa: E402
from test_framework.txtools import TEST_ADDRESS, TEST_SCRIPT, TEST_WIF, multisig_script, p2sh_address  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_true  # noqa: E402

MAX_TIP_AGE = "-maxtipage=4000000000"
LABEL = "a b%c\u00e9"  # a blank, a percent sign and bytes above 127 in the dump text
NOT_STRING = "JSON value is not a string as expected"
# A Berkeley DB btree file's magic number, little-endian at offset 12 of its metadata page.
BDB_BTREE_MAGIC = bytes.fromhex("62310500")


def key_of_wif(wif):
    """The key a private-key text names, by python's own Base58Check and secp256k1."""
    raw = b58check_decode(wif)
    assert_equal(raw[0], REGTEST_SECRET, "secret-key prefix")
    assert_true(len(raw) in (33, 34), "32 secret bytes, and 0x01 when compressed")
    return Key(raw[1:33], compressed=len(raw) == 34)


def hd_child(secret, chaincode, index):
    """BIP32 hardened child of a private key: HMAC-SHA512 of the chain code over 0x00, the key and the index."""
    digest = hmac.new(chaincode, b"\0" + secret + struct.pack(">I", index | 0x80000000), hashlib.sha512).digest()
    return ((int.from_bytes(digest[:32], "big") + int.from_bytes(secret, "big")) % ORDER).to_bytes(32, "big"), \
        digest[32:]


def check_hd_lines(xprv, body):
    """The extended master key is the BIP32 master of the hdmaster=1 key's secret, and derives each hdkeypath key."""
    ext = b58check_decode(xprv)
    assert_equal((len(ext), ext[4], ext[45]), (78, 0, 0), "a depth-0 extended private key")
    chaincode, master = ext[13:45], ext[46:78]
    seeds = [key_of_wif(line.split(" ")[0]).secret for line in body if line.split(" ")[2] == "hdmaster=1"]
    assert_equal(len(seeds), 1, "one hdmaster=1 line")
    digest = hmac.new(b"Bitcoin seed", seeds[0], hashlib.sha512).digest()
    assert_equal((digest[:32], digest[32:]), (master, chaincode), "the master made from the hdmaster key")
    derived = 0
    for line in body:
        fields = line.split(" ")
        if len(fields) > 5 and fields[5].startswith("hdkeypath=m/0'/0'/"):
            index = int(fields[5][len("hdkeypath=m/0'/0'/"):].rstrip("'"))
            secret, code = hd_child(master, chaincode, 0)
            secret, code = hd_child(secret, code, 0)
            secret, _ = hd_child(secret, code, index)
            assert_equal(secret, key_of_wif(fields[0]).secret, "the key at " + fields[5])
            derived += 1
    assert_true(derived > 0, "derived keys are dumped with their paths")


def read_dump(path):
    with open(path, "rb") as f:
        data = f.read()
    assert_true(b"\r" not in data and data.endswith(b"\n"), "lines end with a bare newline")
    return data.decode("utf-8").split("\n")[:-1]


class WalletImportTest(CorvaneTestFramework):
    num_nodes = 4

    def run_test(self):
        self.main = Fixture(self.options.srcdir, "chain-main")
        for node in self.nodes[:3]:
            node.start([MAX_TIP_AGE, "-loadblock=" + self.main.path])
        for node in self.nodes[:3]:
            node.wait_for_tip(self.main.tip)
            node.wait_for_rpc()
        a, b, c = (n.rpc for n in self.nodes[:3])

        self.check_import_errors(a)
        a.importprivkey(TEST_WIF, LABEL)
        balance = a.getbalance()
        assert_true(Decimal(str(balance)) > 0, "the fixture's coins are the key's")
        assert_equal(a.dumpprivkey(TEST_ADDRESS), TEST_WIF, "dumpprivkey gives the imported text back")
        self.check_dumpprivkey_errors(a)

        # Watch only first, then the key dumped by the other node.
        b.importaddress(TEST_ADDRESS, "watched")
        assert_equal(b.getbalance(), 0, "watched coins are not spendable")
        assert_equal(b.getbalance("*", 1, True), balance, "but counted with watch-only")
        coins = b.listunspent()
        assert_true(coins and all(not x["spendable"] and not x["solvable"] for x in coins), "watched, not solvable")
        b.importprivkey(a.dumpprivkey(TEST_ADDRESS))
        assert_equal(b.getbalance(), balance, "the same balance after the rescan")
        assert_rpc_error(-4, "The wallet already contains the private key for this address or script",
                         b.importaddress, TEST_ADDRESS)
        assert_equal(b.importprivkey(TEST_WIF, "relabelled", True), None, "a held key returns at once")
        assert_equal(b.getaccount(TEST_ADDRESS), "relabelled", "with the new label")
        self.check_watch_only(b)

        self.check_pruned_funds(c)
        c = self.fresh_wallet(self.nodes[2])
        self.check_dump(a, c, balance)
        self.check_hand_written_dump(self.nodes[2])
        self.check_dump_paths(self.nodes[0])
        for node in self.nodes[:3]:
            node.stop()
        self.check_pruned(self.nodes[3])

    def check_hand_written_dump(self, node):
        """What the reader takes from each kind of line."""
        keys = [Key(bytes([0x11 * i]) * 32) for i in range(1, 9)]
        lines = [
            "# a comment",
            "",
            "%s 2024-01-01T00:00:00Z label= # addr=ignored" % keys[0].wif(),
            "%s 2024-01-01T00:00:00Z change=1" % keys[1].wif(),
            "%s 2024-01-01T00:00:00Z label=dropped reserve=1" % keys[2].wif(),
            "%s 2024-01-01T00:00:00Z hdmaster=1" % keys[3].wif(),
            "%s  2024-01-01T00:00:00Z label=shifted" % keys[4].wif(),  # two blanks: an empty time field
            keys[5].wif(),  # a key alone
            "%s yesterday label=x%%20y # label=after-the-marker" % keys[6].wif(),
            "nonsense 2024-01-01T00:00:00Z label=none",
            "%s 2024-01-01T00:00:00Z label=last" % keys[7].wif(),  # no newline after the last line
        ]
        path = os.path.join(node.datadir, "hand.txt")
        with open(path, "w") as f:
            f.write("\n".join(lines))
        rpc = node.rpc
        mark = node.log_mark()
        assert_equal(rpc.importwallet(path), None, "imported")
        # A time that does not read is 0: the rescan covers the whole chain.
        node.wait_for_log("Rescanning last %d blocks" % (self.main.tip["height"] + 1), since=mark)
        default = rpc.getaddressesbyaccount("")
        for i, want in ((0, True), (1, False), (2, False), (3, True)):
            assert_equal(keys[i].address() in default, want, "address-book entry of line %d" % i)
        assert_equal(rpc.getaddressesbyaccount("shifted"), [keys[4].address()], "fields shifted by one")
        assert_equal(rpc.getaddressesbyaccount("x y"), [keys[6].address()], "label decoded, later fields unread")
        assert_equal(rpc.getaddressesbyaccount("last"), [keys[7].address()], "a last line without newline")
        for i in (0, 1, 2, 3, 4, 6, 7):
            assert_equal(rpc.dumpprivkey(keys[i].address()), keys[i].wif(), "key %d held" % i)
        assert_rpc_error(-4, "Private key for address %s is not known" % keys[5].address(), rpc.dumpprivkey,
                         keys[5].address())

    def check_pruned(self, node):
        node.start(["-prune=550", "-txindex=0", "-usehd=0"])
        node.wait_for_rpc()
        rpc = node.rpc
        other = Key(b"\x33" * 32)
        assert_equal(rpc.importprivkey(TEST_WIF, "", False), None, "no rescan, no refusal")
        cases = [
            (rpc.importprivkey, (other.wif(),), -4, "Rescan is disabled in pruned mode"),
            (rpc.importprivkey, ("nonsense", "", True), -4, "Rescan is disabled in pruned mode"),
            (rpc.importaddress, (other.address(),), -4, "Rescan is disabled in pruned mode"),
            (rpc.importpubkey, (other.pubkey.hex(),), -4, "Rescan is disabled in pruned mode"),
            (rpc.importwallet, ("/nonexistent",), -4, "Importing wallets is disabled in pruned mode"),
        ]
        for fn, args, code, message in cases:
            assert_rpc_error(code, message, fn, *args)
        assert_rpc_error(-5, "Invalid private key encoding", rpc.importprivkey, "nonsense", "", False)

        # A wallet without an HD master key: no master-key line, the empty line after the header all the same.
        path = os.path.join(os.path.abspath(node.datadir), "plain-dump.txt")
        rpc.dumpwallet(path)
        lines = read_dump(path)
        assert_equal(lines[4], "", "the empty line after the header")
        assert_true(not any(line.startswith("# extended") for line in lines), "no master-key line")
        assert_true(all("hdkeypath=" not in line for line in lines), "no key paths")
        assert_in(TEST_WIF, lines[5], "the imported key first: born at 1")
        node.stop()

    def fresh_wallet(self, node):
        """The node restarted with a new, empty wallet on the same chain."""
        node.stop()
        os.remove(os.path.join(node.netdir, "wallet.dat"))
        shutil.rmtree(os.path.join(node.netdir, "database"), ignore_errors=True)
        node.start([MAX_TIP_AGE])
        node.wait_for_rpc()
        assert_equal(node.rpc.listunspent(0), [], "an empty wallet")
        return node.rpc

    def check_import_errors(self, rpc):
        zero = b58check(bytes([REGTEST_SECRET]) + b"\0" * 32 + b"\1")
        cases = [
            ((), -1, help_text_of("importprivkey \"corvaneprivkey\" ( \"label\" rescan )")),
            (("nonsense",), -5, "Invalid private key encoding"),
            ((TEST_ADDRESS,), -5, "Invalid private key encoding"),
            ((zero,), -5, "Private key outside allowed range"),
            ((5,), -1, NOT_STRING),
            ((TEST_WIF, 5), -1, NOT_STRING),
            ((TEST_WIF, "", "yes"), -1, "JSON value is not a boolean as expected"),
        ]
        for args, code, message in cases:
            assert_rpc_error(code, message, rpc.importprivkey, *args)
        assert_equal(rpc.abortrescan(), False, "no rescan runs")
        assert_rpc_error(-32603, "Transaction does not exist in wallet.", rpc.removeprunedfunds, "11" * 32)
        assert_rpc_error(-8, "Cannot open wallet dump file", rpc.importwallet, "/nonexistent/dump")

    def check_dumpprivkey_errors(self, rpc):
        script_address = p2sh_address(bytes.fromhex(TEST_SCRIPT))
        other = rpc.getnewaddress()
        foreign = Key(b"\x07" * 32).address()
        cases = [
            (("nonsense",), -5, "Invalid Corvane address"),
            ((script_address,), -3, "Address does not refer to a key"),
            ((foreign,), -4, "Private key for address %s is not known" % foreign),
            ((), -1, help_text_of("dumpprivkey \"corvaneaddress\"")),
        ]
        for args, code, message in cases:
            assert_rpc_error(code, message, rpc.dumpprivkey, *args)
        assert_equal(key_of_wif(rpc.dumpprivkey(other)).address(), other, "a pool key's text derives its address")

    def check_watch_only(self, rpc):
        # A script with its pay-to-script-hash form: both watched, only the script address labelled.
        keys = [Key(bytes([i]) * 32).pubkey for i in (1, 2)]
        script = multisig_script(1, keys)
        rpc.importaddress(script.hex(), "p2sh", False, True)
        assert_equal(rpc.getaddressesbyaccount("p2sh"), [p2sh_address(script)], "the script address labelled")

        pub = Key(b"\x05" * 32)
        rpc.importpubkey(pub.pubkey.hex(), "pub", False)
        assert_equal(rpc.getaddressesbyaccount("pub"), [pub.address()], "the key's address labelled")
        cases = [
            (rpc.importaddress, (TEST_ADDRESS, "", False, True), -5,
             "Cannot use the p2sh flag with an address - use a script instead"),
            (rpc.importaddress, ("nonsense",), -5, "Invalid Corvane address or script"),
            (rpc.importpubkey, ("abc",), -5, "Pubkey must be a hex string"),
            (rpc.importpubkey, ("04" + "11" * 32,), -5, "Pubkey is not a valid public key"),
            (rpc.importpubkey, ("02" + "00" * 32,), -5, "Pubkey is not a valid public key"),
            (rpc.importpubkey, (pub.pubkey.hex(), "", "no"), -1, "JSON value is not a boolean as expected"),
        ]
        for fn, args, code, message in cases:
            assert_rpc_error(code, message, fn, *args)

    def check_pruned_funds(self, rpc):
        rpc.importprivkey(TEST_WIF, "", False)
        assert_equal(rpc.listunspent(), [], "no rescan, no coins")
        block = self.main.block_at(61)
        txid = block["txids"][0]
        raw = rpc.getrawtransaction(txid)
        proof = rpc.gettxoutproof([txid])
        for _ in range(2):
            assert_equal(rpc.importprunedfunds(raw, proof), None, "imported (twice is fine)")
        assert_equal([(x["txid"], x["vout"]) for x in rpc.listunspent()], [(txid, 0)], "the proven coin alone")

        other_block = self.main.block_at(62)
        # A changed hash in the tree: the tree no longer proves the header's root.
        tampered = proof[:172] + ("1" if proof[172] != "1" else "2") + proof[173:]
        cases = [
            ((raw, rpc.gettxoutproof([other_block["txids"][0]])), -5, "Transaction given doesn't exist in proof"),
            (("zz", proof), -22, "TX decode failed"),
            ((raw, "xyz"), -8, "proof must be hexadecimal string (not 'xyz')"),
            ((raw, tampered), -5, "Something wrong with merkleblock"),
            ((raw, proof[:100]), -1, None),  # ends inside the header: the stream's own text
            ((raw,), -1, help_text_of("importprunedfunds")),
        ]
        for args, code, message in cases:
            assert_rpc_error(code, message, rpc.importprunedfunds, *args)

        assert_equal(rpc.removeprunedfunds(txid), None, "removed")
        assert_equal(rpc.listunspent(), [], "its coin gone at once")
        assert_rpc_error(-32603, "Transaction does not exist in wallet.", rpc.removeprunedfunds, txid)

    def check_dump(self, rpc, fresh, balance):
        node = self.nodes[0]
        path = os.path.join(node.datadir, "dump.txt")
        with open(path, "w") as f:
            f.write("old content\n")
        os.chmod(path, 0o644)
        assert_equal(rpc.dumpwallet(path), None, "written")
        assert_equal(stat.S_IMODE(os.stat(path).st_mode), 0o600, "owner-only, even over a readable file")
        assert_true(not os.path.exists(path + ".new"), "no temporary file left")

        lines = read_dump(path)
        info = rpc.getblockchaininfo()
        assert_true(lines[0].startswith("# Wallet dump created by Corvane "), "first header line")
        assert_true(lines[1].startswith("# * Created on "), "creation time")
        assert_equal(lines[2], "# * Best block at time of backup was %d (%s)," % (info["blocks"],
                                                                                 info["bestblockhash"]), "tip")
        mined = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(self.main.tip["time"]))
        assert_equal(lines[3], "#   mined on " + mined, "the tip's time")
        assert_equal(lines[4], "", "an empty line after the header")
        assert_equal(lines[-2:], ["", "# End of dump"], "the end")
        body = lines[5:-2]
        assert_true(body[0].startswith("# extended private masterkey: "), "an HD wallet dumps its master key")
        assert_equal(body[1], "", "an empty line after the master key")
        xprv = body[0].split(": ")[1]
        body = body[2:]
        check_hd_lines(xprv, body)

        entries = []
        for line in body:
            fields = line.split(" ")
            assert_equal(fields[3], "#", "the comment marker")
            assert_true(fields[4].startswith("addr="), "the address field")
            key = key_of_wif(fields[0])
            assert_equal(key.address(), fields[4][5:], "each key derives its addr=")
            entries.append((fields[1], b58check_decode(fields[4][5:])[1:], fields[2]))
        assert_equal(entries, sorted(entries), "by birth time, then key id")
        tags = {e[1]: e[2] for e in entries}
        test_id = b58check_decode(TEST_ADDRESS)[1:]
        assert_equal(tags[test_id], "label=a%20b%25c%c3%a9", "the label escaped")
        assert_equal([e[0] for e in entries if e[1] == test_id], ["1970-01-01T00:00:01Z"], "imported keys born at 1")
        assert_in("reserve=1", tags.values(), "pool keys tagged")

        # Restored on a third node: addresses, label and balance.
        mark = self.nodes[2].log_mark()
        assert_equal(fresh.importwallet(path), None, "imported")
        # The imported key's birth time 1 takes the rescan to the first block.
        self.nodes[2].wait_for_log("Rescanning last %d blocks" % (self.main.tip["height"] + 1), since=mark)
        assert_equal(fresh.getbalance(), balance, "the same balance")
        assert_equal(fresh.getaccount(TEST_ADDRESS), LABEL, "the label back unchanged")
        for line in body:
            wif, address = line.split(" ")[0], line.split(" ")[4][5:]
            assert_equal(fresh.dumpprivkey(address), wif, "every dumped key is held")
        assert_equal(fresh.importwallet(path), None, "a second import adds nothing and succeeds")

    def check_dump_paths(self, node):
        rpc = node.rpc
        datadir, netdir = os.path.abspath(node.datadir), os.path.abspath(node.netdir)
        wallet = os.path.join(netdir, "wallet.dat")
        # The running node's own flushes may rewrite pages of the file meanwhile, so what is compared is what a dump
        # would change: the file's identity (a dump renamed over it) and its being the database (one written into it).
        inode = os.stat(wallet).st_ino
        link = os.path.join(datadir, "link-to-wallet")
        os.symlink(wallet, link)
        temp_link = os.path.join(datadir, "innocent.txt.new")
        os.symlink(wallet, temp_link)
        relative_link = os.path.join(datadir, "relative-link")
        os.symlink(os.path.relpath(wallet, datadir), relative_link)
        hard = os.path.join(netdir, "hardlink")
        os.link(wallet, hard)
        refused = [
            wallet,
            os.path.relpath(wallet),  # the node runs in this process's working directory
            relative_link,
            os.path.join(netdir, ".", "wallet.dat"),
            link,
            hard,
            os.path.join(datadir, "innocent.txt"),
            os.path.join(netdir, "blocks", "corv00000.dat"),
            os.path.join(netdir, "blocks", "index", "x"),
            os.path.join(netdir, "chainstate", "CURRENT"),
            os.path.join(netdir, "debug.log"),
            os.path.join(datadir, "corvane.conf"),
        ]
        for path in refused:
            assert_rpc_error(-8, "Cannot write wallet dump over a file the node keeps: " + path, rpc.dumpwallet, path)
        with open(wallet, "rb") as f:
            contents = f.read()
        assert_equal(os.stat(wallet).st_ino, inode, "the wallet file not replaced")
        assert_equal(contents[12:16], BDB_BTREE_MAGIC, "the wallet file still the database")
        assert_true(b"# Wallet dump" not in contents, "no dump written into the wallet file")
        assert_true(not os.path.exists(os.path.join(datadir, "innocent.txt")), "nothing written")

        for path in (os.path.join(datadir, "missing", "dump"), datadir):
            assert_rpc_error(-8, "Cannot open wallet dump file", rpc.dumpwallet, path)
        os.remove(hard)
        assert_rpc_error(-1, NOT_STRING, rpc.dumpwallet, 5)
        assert_rpc_error(-1, help_text_of("dumpwallet \"filename\""), rpc.dumpwallet)


if __name__ == "__main__":
    WalletImportTest().main()
