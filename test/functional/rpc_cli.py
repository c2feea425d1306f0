#!/usr/bin/env python3
"""corvane-cli against a node: it finds the node through the data directory and its corvane.conf, logs in with the
cookie or the configured password, converts typed arguments through the conversion table, reads arguments from
standard input with -stdin, prints strings as text and other results as indented JSON, and says with its exit status
how the call went: 0, the magnitude of the node's error code, or 1 when it could not ask."""
import os
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_true  # noqa: E402

UNKNOWN_HASH = "00" * 32
MAX_REPLY = 256 << 20


def endless_body(conn):
    """A reply without a length whose body never ends."""
    conn.sendall(b"HTTP/1.1 200 OK\r\n\r\n")
    chunk = b"x" * (1 << 20)
    for _ in range(2 * (MAX_REPLY >> 20)):
        conn.sendall(chunk)


def trickle(conn):
    """A reply that never goes silent for long, one byte every half second."""
    for byte in b"HTTP/1.1 200 OK\r\n\r\n" + b" " * 60:
        conn.sendall(bytes([byte]))
        time.sleep(0.5)


def reply_with(body, status=b"200 OK"):
    return b"HTTP/1.1 " + status + b"\r\nContent-Length: %d\r\n\r\n" % len(body) + body


class FakeServer:
    """A loopback listener that answers every connection with a fixed reply, or by calling it with the connection
    when it is a function (or, with None, never answers)."""

    def __init__(self, reply):
        self.reply = reply
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(4)
        self.port = self.sock.getsockname()[1]
        self.held = []
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            if self.reply is None:
                self.held.append(conn)
                continue
            conn.recv(65536)
            try:
                if callable(self.reply):
                    self.reply(conn)
                else:
                    conn.sendall(self.reply)
            except OSError:
                pass  # the client went away, as it should against the endless replies
            conn.close()

    def close(self):
        self.sock.close()
        for conn in self.held:
            conn.close()


class RPCCliTest(CorvaneTestFramework):
    def run_test(self):
        self.cli_path = os.path.join(os.path.dirname(self.options.corvaned), "corvane-cli")
        node = self.nodes[0]
        self.check_help()
        node.start()
        node.wait_for_rpc()
        self.check_cookie_calls(node)
        self.check_unknown_options(node)
        self.check_stdin(node)
        self.check_stopped(node)
        self.check_password(node)
        self.check_bad_servers()

    def cli(self, node, *args, stdin=None):
        datadir = node.datadir if node is not None else os.path.join(self.options.tmpdir, "missing")
        res = subprocess.run([self.cli_path, "-datadir=" + datadir] + list(args), input=stdin, capture_output=True,
                             text=True, timeout=60)
        return res.returncode, res.stdout, res.stderr

    def check_help(self):
        # Needs neither a node nor a data directory; lists the client's options only.
        for flag in ("-help", "-?", "-h"):
            code, out, _ = self.cli(None, flag)
            assert_equal(code, 0, "%s exit code" % flag)
            assert_in("corvane-cli [options] <command> [params]", out, "%s usage line" % flag)
            for option in ("-rpcconnect=<ip>", "-stdin", "-rpcport=<port>\n       Connect to JSON-RPC", "-regtest"):
                assert_in(option, out, "%s lists %s" % (flag, option))
            for option in ("-dbcache", "-daemon", "-rpcbind", "-server"):
                assert_true(option not in out, "%s leaves out the node's %s" % (flag, option))
        code, _, err = self.cli(None, "getblockcount")
        assert_equal(code, 1, "a missing data directory")
        assert_in("Specified data directory", err, "its message")

    def check_cookie_calls(self, node):
        genesis = self.cli(node, "getblockhash", "0")
        assert_equal(genesis[0], 0, "getblockhash exit code: %r" % (genesis,))
        genesis_hash = genesis[1].strip()
        assert_equal(len(genesis_hash), 64, "a hash printed as text, without quotes")
        help_text = self.cli(node, "help", "uptime")[1]
        assert_true(help_text.startswith("uptime\n\nReturns the total uptime"), "help printed as text")
        assert_in("> corvane-cli uptime \n", help_text, "the help example names this program")

        # (arguments, exit status, what the output holds): typed arguments go through the conversion table, a bad
        # one stops before any call, and the node's error codes become the exit status.
        cases = [
            (["getblockcount"], 0, "0\n"),
            (["getblock", genesis_hash], 0, '{\n  "hash": "%s",\n' % genesis_hash),
            (["getblock", genesis_hash, "false"], 0, None),
            (["getblock", genesis_hash, "abc"], 1, "Error parsing JSON:abc"),
            (["getblock", UNKNOWN_HASH], 5, "error -5: Block not found"),
            (["getblockhash", "zero"], 1, "Error parsing JSON:zero"),
            (["setban", "127.0.0.2", "add", "not-a-number"], 1, "Error parsing JSON:not-a-number"),
            (["nosuchmethod"], 32601 % 256, "error -32601: Method not found"),
            ([], 1, "no command given"),
        ]
        for args, expected_code, expected_text in cases:
            code, out, err = self.cli(node, *args)
            assert_equal(code, expected_code, "exit status of %s (stderr %r)" % (args, err))
            if expected_text is not None:
                assert_in(expected_text, out if code == 0 else err, "output of %s" % args)
        raw = self.cli(node, "getblock", genesis_hash, "false")[1].strip()
        assert_true(raw.startswith("0") and all(c in "0123456789abcdef" for c in raw), "false reached the node")

    def check_unknown_options(self, node):
        # Named and ignored as the daemon does; the call itself goes on. A number an option cannot take stops it.
        code, out, err = self.cli(node, "-foo", "-named", "-rpcwait=1", "getblockcount")
        assert_equal((code, out), (0, "0\n"), "the call with unknown options: %r" % err)
        for name in ("-foo", "-named", "-rpcwait"):
            assert_in("warning: Unknown option %s ignored" % name, err, "the warning for %s" % name)
        code, out, err = self.cli(node, "getblockcount")
        assert_true("warning" not in err, "no warning for known options: %r" % err)
        code, _, err = self.cli(node, "-rpcport=abc", "getblockcount")
        assert_equal(code, 1, "a port that is no number")
        assert_in("-rpcport", err, "the option named")

    def check_stdin(self, node):
        # Arguments from standard input follow those of the command line, one a line, blanks included; the method
        # itself may come from there.
        by_args = self.cli(node, "getblockhash", "0")
        assert_equal(self.cli(node, "-stdin", "getblockhash", stdin="0\n"), by_args, "a typed argument from stdin")
        assert_equal(self.cli(node, "-stdin", stdin="getblockhash\n0\n"), by_args, "the method from stdin")
        code, _, err = self.cli(node, "-stdin", "walletpassphrase", stdin="my secret phrase\n60\n")
        assert_equal(code, 15, "a passphrase of three words reached the wallet as one argument: %r" % err)
        assert_in("unencrypted wallet", err, "the wallet's answer")
        code, _, err = self.cli(node, "getblockhash", stdin="0\n")
        assert_equal(code, 1, "without -stdin, standard input is not read")

    def check_stopped(self, node):
        code, out, _ = self.cli(node, "stop")
        assert_equal((code, out), (0, "Corvane server stopping\n"), "stop answers with text")
        node.wait_for_exit()
        code, _, err = self.cli(node, "-rpcpassword=x", "getblockcount")
        assert_equal(code, 1, "a stopped node")
        assert_in("Could not connect to the server 127.0.0.1:%d (Connection refused)" % node.rpcport, err,
                  "the reason")

    def check_password(self, node):
        # A cookie-less stopped node: the client says it found no credentials.
        code, _, err = self.cli(node, "getblockcount")
        assert_equal(code, 1, "no cookie and no password")
        assert_in("Could not read the authentication cookie", err, "its message")

        # The password comes from the same corvane.conf the node reads.
        node.write_conf("rpcuser=alice\nrpcpassword=s3cret\n")
        node.start()
        node.rpc.credentials = "alice:s3cret"
        node.wait_for_rpc()
        assert_equal(self.cli(node, "getblockcount")[:2], (0, "0\n"), "user and password of the configuration file")
        for args in (["-rpcpassword=wrong"], ["-rpcuser=bob"]):
            code, _, err = self.cli(node, *args, "getblockcount")
            assert_equal(code, 1, "wrong credentials %s" % args)
            assert_in("Incorrect rpcuser or rpcpassword", err, "401 named as such")
        self.check_stopped_quietly(node)

    def check_stopped_quietly(self, node):
        assert_equal(self.cli(node, "stop")[0], 0, "stop")
        node.wait_for_exit()

    def check_bad_servers(self):
        node = self.nodes[0]
        error_min = b'{"result":null,"error":{"code":-9223372036854775808,"message":"lowest"},"id":1}'
        cases = [
            (b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", [], "the server's reply is not JSON"),
            (b"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{}", [], "before its reply was complete"),
            (b"SSH-2.0-OpenSSH\r\n", [], "the server's reply is not HTTP"),
            (b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", [], "server returned HTTP error 403"),
            (None, ["-rpcclienttimeout=1"], "within 1 seconds"),
            # Neither a result nor an error is no answer, under any status line.
            (reply_with(b"{}"), [], "holds neither a result nor an error"),
            (reply_with(b"{}", b"-1 x"), [], "the server's reply is not HTTP"),
            (reply_with(b"{}", b"99999999999 x"), [], "the server's reply is not HTTP"),
            (reply_with(b'{"result":1}', b"2000 OK"), [], "the server's reply is not HTTP"),
            # The most negative code has a magnitude whose low byte is 0: a failure all the same.
            (reply_with(error_min, b"500 Internal Server Error"), [], "error -9223372036854775808: lowest"),
            # Bounded: a body that never ends, and one whose announced length is already too large.
            (endless_body, [], "larger than 256 MiB"),
            (b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n{" % (MAX_REPLY + 1), [], "larger than 256 MiB"),
            # The time-out counts the whole reply, not only silence.
            (trickle, ["-rpcclienttimeout=2"], "within 2 seconds"),
        ]
        for reply, args, message in cases:
            server = FakeServer(reply)
            what = getattr(reply, "__name__", None) or repr(reply)[:80]
            start = time.time()
            try:
                code, _, err = self.cli(node, "-rpcpassword=x", "-rpcport=%d" % server.port, *args, "getblockcount")
            finally:
                server.close()
            assert_equal(code, 1, "exit status against %s" % what)
            assert_in(message, err, "message against %s" % what)
            if reply is trickle:
                # 30 s of trickling are offered; a client that only counted silence would take them all.
                assert_true(time.time() - start < 25, "the trickle held the client for %.1fs" % (time.time() - start))


if __name__ == "__main__":
    RPCCliTest().main()
