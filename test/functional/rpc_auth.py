#!/usr/bin/env python3
"""Authentication of JSON-RPC calls: the cookie file (owner-only, written without following links, removed at
shutdown), -rpcuser/-rpcpassword, -rpcauth lines made with hmac, and what a wrong password costs."""
import base64
import hmac
import os
import stat
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.rpc import RPCClient  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_true, read_file  # noqa: E402


def rpcauth_line(user, salt, password):
    digest = hmac.new(salt.encode(), password.encode(), "sha256").hexdigest()
    return "%s:%s$%s" % (user, salt, digest)


class RPCAuthTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        self.check_cookie(node)
        self.check_cookie_file_safety(node)
        self.check_password_and_rpcauth(node)

    def status(self, node, credentials=None, raw_header=None):
        client = RPCClient(node.rpcport, cookie_path=node.rpc.cookie_path, credentials=credentials)
        headers = {"Authorization": raw_header} if raw_header is not None else None
        reply = client.http(body='{"method":"uptime","id":1}', headers=headers,
                            auth=credentials is not None or raw_header is None)
        return reply

    def check_cookie(self, node):
        node.start()
        node.wait_for_rpc()
        cookie_path = os.path.join(node.netdir, ".cookie")
        cookie = read_file(cookie_path)
        user, _, password = cookie.partition(":")
        assert_equal(user, "__cookie__", "cookie user")
        assert_true(len(password) == 64 and all(c in "0123456789abcdef" for c in password), "64 hex digits")
        assert_equal(stat.S_IMODE(os.stat(cookie_path).st_mode), 0o600, "cookie mode")
        assert_equal(self.status(node).status, 200, "the cookie authenticates")

        # No credentials: 401 at once, with the challenge.
        reply = RPCClient(node.rpcport).http(body="{}", auth=False)
        assert_equal((reply.status, reply.header("WWW-Authenticate")), (401, 'Basic realm="jsonrpc"'), "no header")

        # Wrong credentials cost 250 ms each; the scheme word is case-sensitive.
        for credentials, header in (("__cookie__:" + "0" * 64, None), (cookie + "x", None), (None, "basic " +
                                    base64.b64encode(cookie.encode()).decode())):
            start = time.time()
            reply = self.status(node, credentials, header)
            elapsed = time.time() - start
            assert_equal((reply.status, reply.header("WWW-Authenticate")), (401, 'Basic realm="jsonrpc"'),
                         "refused %r %r" % (credentials, header))
            assert_true(elapsed >= 0.25, "a refusal takes at least 250 ms (took %.3f s)" % elapsed)
        assert_in("ThreadRPCServer incorrect password attempt from 127.0.0.1:", node.debug_log())

        # A restart writes a new password; the old one stops working. Shutdown removes the file.
        node.stop()
        assert_true(not os.path.exists(cookie_path), "cookie removed at shutdown")
        node.start()
        node.wait_for_rpc()
        assert_true(read_file(cookie_path) != cookie, "a new cookie at each start")
        assert_equal(self.status(node, cookie).status, 401, "the old cookie")
        node.stop()

        # An absolute -rpccookiefile is used as it stands.
        elsewhere = os.path.join(self.options.tmpdir, "elsewhere.cookie")
        node.start(["-rpccookiefile=" + elsewhere])
        wait_path = RPCClient(node.rpcport, cookie_path=elsewhere)
        node.rpc, saved = wait_path, node.rpc
        node.wait_for_rpc()
        assert_true(not os.path.exists(cookie_path), "no cookie in the data directory")
        node.stop()
        node.rpc = saved
        assert_true(not os.path.exists(elsewhere), "the absolute cookie removed at shutdown")

    def check_cookie_file_safety(self, node):
        cookie_path = os.path.join(node.netdir, ".cookie")
        # A link planted where the cookie goes must not make the node write through it.
        victim = os.path.join(self.options.tmpdir, "victim.txt")
        with open(victim, "w") as f:
            f.write("precious")
        os.symlink(victim, cookie_path)
        # Without the owner-only mask (-sysperms) the cookie is still created owner-only.
        node.start(["-sysperms", "-disablewallet"])
        node.wait_for_rpc()
        assert_equal(read_file(victim), "precious", "the link's target untouched")
        assert_true(not os.path.islink(cookie_path), "the link replaced by the cookie itself")
        assert_equal(stat.S_IMODE(os.stat(cookie_path).st_mode), 0o600, "cookie mode under -sysperms")
        assert_equal(self.status(node).status, 200, "the new cookie works")
        leftovers = [n for n in os.listdir(node.netdir) if n.startswith(".cookie.tmp")]
        assert_equal(leftovers, [], "no temporary file left")
        node.stop()

    def check_password_and_rpcauth(self, node):
        password = "pass:with:colons"
        lines = [
            rpcauth_line("alice", "c0ffee", password),
            rpcauth_line("bob", "salt", "bobpass").upper().replace("BOB:SALT", "bob:salt"),  # upper-case hash
            "carol:salt$extra$" + rpcauth_line("carol", "salt", "carolpass").split("$")[1],  # four fields
            rpcauth_line("dave", "", "davepass"),
        ]
        node.start(["-rpcuser=rpcuser", "-rpcpassword=rpcpass"] + ["-rpcauth=" + line for line in lines])
        node.rpc, saved = RPCClient(node.rpcport, credentials="rpcuser:rpcpass"), node.rpc
        node.wait_for_rpc()
        assert_true(not os.path.exists(os.path.join(node.netdir, ".cookie")), "no cookie with -rpcpassword")
        cases = [
            ("rpcuser:rpcpass", 200),
            ("rpcuser:rpcpas", 401),
            ("alice:" + password, 200),
            ("alice:pass", 401),
            ("bob:bobpass", 401),
            ("carol:carolpass", 401),
            ("dave:davepass", 200),
            ("dave:", 401),
        ]
        for credentials, want in cases:
            assert_equal(self.status(node, credentials).status, want, credentials)
        node.stop()

        # With -rpcpassword and no -rpcuser the user name is empty.
        node.start(["-rpcpassword=onlypass"])
        node.rpc = RPCClient(node.rpcport, credentials=":onlypass")
        node.wait_for_rpc()
        assert_equal(self.status(node, ":onlypass").status, 200, "empty user name")
        node.stop()
        node.rpc = saved


if __name__ == "__main__":
    RPCAuthTest().main()
