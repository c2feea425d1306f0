#!/usr/bin/env python3
"""The onion service through Tor's control port, all on 127.0.0.1.

A scripted control port written here takes the node through SAFECOOKIE authentication (its values checked with
python3's hmac) to ADD_ONION: the service is advertised, its key cached owner-only and sent again after a restart;
dropped connections are retried after 1, 1.5 and 2.25 s. Debian's tor, run with its network disabled, then checks
cookie and hashed-password authentication against the real thing, with a password that needs quoting. Last, the
start-up refusal of a -torpassword with a line end, and the warning for a control port on another machine (in a
private network namespace, so that the attempt reaches no network)."""
import base64
import hashlib
import hmac
import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_stays, assert_true, wait_until  # noqa: E402

SERVER_KEY = b"Tor safe cookie authentication server-to-controller hash"
CLIENT_KEY = b"Tor safe cookie authentication controller-to-server hash"
SERVICE_ID = "corvanetestsvc2z"
# A key of Tor's form, "type:base64"; its blob is arbitrary here.
PRIVATE_KEY = "RSA1024:" + base64.b64encode(bytes(range(256)) * 2).decode()
PASSWORD = 'pa"ss\\word'


class FakeControlPort:
    """A control port that speaks the subset the node uses. Each connection is served in a thread; every command
    line received is kept, with the time of each connection."""

    def __init__(self, cookie_path, cookie, methods="COOKIE,SAFECOOKIE", bad_server_hash=False, nonce_size=32):
        self.cookie_path = cookie_path
        self.cookie = cookie
        self.methods = methods
        self.bad_server_hash = bad_server_hash
        self.nonce_size = nonce_size
        self.commands = []
        self.connections = []
        self.auth_ok = []
        self.drop = threading.Event()
        self.lock = threading.Lock()
        self.port = None
        self.bind()

    def bind(self):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", self.port or 0))
        self.port = self.sock.getsockname()[1]

    def listen(self):
        self.sock.listen(4)
        self.listening = True
        self.thread = threading.Thread(target=self.accept_loop, daemon=True)
        self.thread.start()

    def close_listener(self):
        """From now on connections are refused."""
        self.listening = False
        self.thread.join()
        self.sock.close()

    def reopen(self):
        self.bind()
        self.listen()

    def accept_loop(self):
        self.sock.settimeout(0.1)
        while self.listening:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                continue
            with self.lock:
                self.connections.append(time.time())
            self.drop.clear()
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    def serve(self, conn):
        conn.settimeout(0.1)
        buf = b""
        nonces = (None, None)
        while not self.drop.is_set():
            try:
                data = conn.recv(4096)
            except socket.timeout:
                continue
            if not data:
                break
            buf += data
            while b"\r\n" in buf:
                line, buf = buf.split(b"\r\n", 1)
                line = line.decode()
                with self.lock:
                    self.commands.append(line)
                reply, nonces = self.answer(line, nonces)
                conn.sendall(reply.encode())
        conn.close()

    def answer(self, line, nonces):
        if line == "PROTOCOLINFO 1":
            return ('250-PROTOCOLINFO 1\r\n250-AUTH METHODS=%s COOKIEFILE="%s"\r\n'
                    '250-VERSION Tor="0.4.8.9"\r\n250 OK\r\n' % (self.methods, self.cookie_path)), nonces
        if line.startswith("AUTHCHALLENGE SAFECOOKIE "):
            client_nonce = bytes.fromhex(line.split()[2])
            server_nonce = os.urandom(self.nonce_size)
            server_hash = hmac.new(SERVER_KEY, self.cookie + client_nonce + server_nonce, hashlib.sha256).digest()
            if self.bad_server_hash:
                server_hash = bytes([server_hash[0] ^ 1]) + server_hash[1:]
            server_hash = server_hash.hex()
            return ("250 AUTHCHALLENGE SERVERHASH=%s SERVERNONCE=%s\r\n"
                    % (server_hash.upper(), server_nonce.hex().upper())), (client_nonce, server_nonce)
        if line == "AUTHENTICATE" or line.startswith('AUTHENTICATE "'):
            return "250 OK\r\n", nonces
        if line.startswith("AUTHENTICATE "):
            client_nonce, server_nonce = nonces
            want = hmac.new(CLIENT_KEY, self.cookie + client_nonce + server_nonce, hashlib.sha256).hexdigest()
            ok = line.split()[1] == want
            with self.lock:
                self.auth_ok.append(ok)
            return ("250 OK\r\n" if ok else "515 Authentication failed\r\n"), nonces
        if line.startswith("ADD_ONION NEW:RSA1024 "):
            return "250-ServiceID=%s\r\n250-PrivateKey=%s\r\n250 OK\r\n" % (SERVICE_ID, PRIVATE_KEY), nonces
        if line.startswith("ADD_ONION "):
            return "250-ServiceID=%s\r\n250 OK\r\n" % SERVICE_ID, nonces
        return "510 Unrecognized command\r\n", nonces

    def count(self, prefix):
        with self.lock:
            return len([c for c in self.commands if c.startswith(prefix)])


def log_times(log, text):
    """The times (seconds) of the log lines holding text; the log has microsecond time stamps."""
    times = []
    for line in log.splitlines():
        if text in line:
            m = re.match(r"\d{4}-\d\d-(\d\d) (\d\d):(\d\d):(\d\d)\.(\d{6})", line)
            if m:
                d, h, mi, s, us = (int(x) for x in m.groups())
                times.append(((d * 24 + h) * 60 + mi) * 60 + s + us / 1e6)
    return times


class TorControlTest(CorvaneTestFramework):
    num_nodes = 1

    def run_test(self):
        self.node = self.nodes[0]
        self.check_fake_control_port()
        self.check_authentication_choices()
        self.check_real_tor()
        self.check_startup_checks()

    def start_node(self, torcontrol, extra=()):
        self.node.start(["-listenonion=1", "-torcontrol=%s" % torcontrol, "-debug=tor", "-logtimemicros=1"]
                        + list(extra))
        self.node.wait_for_rpc()

    def check_fake_control_port(self):
        node = self.node
        cookie_path = os.path.abspath(os.path.join(self.options.tmpdir, "control_auth_cookie"))
        cookie = os.urandom(32)
        with open(cookie_path, "wb") as f:
            f.write(cookie)
        port = FakeControlPort(cookie_path, cookie)
        port.listen()
        key_path = os.path.abspath(os.path.join(node.netdir, "onion_private_key"))
        target = "127.0.0.1:%d" % port.port
        onion = "%s.onion:%d" % (SERVICE_ID, node.p2p_port)

        self.start_node(target)
        node.wait_for_log("tor: Cached service private key to %s" % key_path)
        log = node.debug_log()
        assert_in("tor: Connected to Tor version 0.4.8.9", log)
        assert_in("tor: Supported authentication method: COOKIE", log)
        assert_in("tor: Supported authentication method: SAFECOOKIE", log)
        assert_in("tor: Using SAFECOOKIE authentication, reading cookie authentication from %s" % cookie_path, log)
        assert_in("tor: SAFECOOKIE authentication challenge successful", log)
        assert_in("tor: Authentication successful", log)
        assert_in("tor: Got service ID %s, advertising service %s" % (SERVICE_ID, onion), log)
        assert_equal(port.auth_ok, [True], "the client's SAFECOOKIE hash")
        assert_true(re.fullmatch(r"AUTHCHALLENGE SAFECOOKIE [0-9a-f]{64}", port.commands[1]), port.commands[1])
        assert_equal([c for c in port.commands if c.startswith("ADD_ONION")],
                     ["ADD_ONION NEW:RSA1024 Port=%d,127.0.0.1:%d" % (node.p2p_port, node.p2p_port)])
        with open(key_path) as f:
            assert_equal(f.read(), PRIVATE_KEY, "the cached key")
        assert_equal(stat.S_IMODE(os.stat(key_path).st_mode), 0o600, "the key file's mode")
        assert_true(not os.path.exists(key_path + ".new"), "no temporary key file is left")

        # Dropped by Tor: the exchange starts again after a second.
        mark = node.log_mark()
        port.drop.set()
        wait_until(lambda: "tor: Got service ID" in node.log_since(mark), what="the service again")
        assert_equal(len(port.connections), 2, "connections")
        assert_true(port.connections[1] - port.connections[0] > 0.9, "reconnection after a second")
        assert_equal(port.auth_ok, [True, True], "authenticated again")

        # Refused: attempts 1, 1.5 and 2.25 s apart.
        mark = node.log_mark()
        port.close_listener()
        port.drop.set()
        wait_until(lambda: len(log_times(node.log_since(mark), "trying to reconnect")) >= 4, timeout=30,
                   what="four reconnection attempts")
        times = log_times(node.log_since(mark), "trying to reconnect")
        gaps = [round(b - a, 3) for a, b in zip(times, times[1:4])]
        for gap, want in zip(gaps, [1.0, 1.5, 2.25]):
            assert_true(want - 0.05 <= gap <= want + 0.5, "reconnection gaps %s, want 1, 1.5, 2.25" % gaps)

        # Back: a connection resets the delay, so a later drop waits one second again.
        mark = node.log_mark()
        port.reopen()
        wait_until(lambda: "tor: Got service ID" in node.log_since(mark), timeout=30, what="the service again")
        mark = node.log_mark()
        port.close_listener()
        port.drop.set()
        wait_until(lambda: len(log_times(node.log_since(mark), "trying to reconnect")) >= 2, timeout=30,
                   what="two reconnection attempts")
        times = log_times(node.log_since(mark), "trying to reconnect")
        assert_true(0.95 <= times[1] - times[0] <= 1.5, "first gap after a reconnection %s" % (times[1] - times[0]))
        node.stop()

        # A restart sends the cached key, and the file stays as it was.
        port.reopen()
        adds = port.count("ADD_ONION")
        mark = node.log_mark()
        self.start_node(target)
        wait_until(lambda: "tor: Cached service private key" in node.log_since(mark), what="the key cached again")
        assert_in("tor: Reading cached private key from %s" % key_path, node.log_since(mark))
        assert_in("tor: Got service ID %s, advertising service %s" % (SERVICE_ID, onion), node.log_since(mark))
        assert_equal(port.count("ADD_ONION"), adds + 1, "ADD_ONION commands")
        assert_equal(port.commands[-1], "ADD_ONION %s Port=%d,127.0.0.1:%d" % (PRIVATE_KEY, node.p2p_port,
                                                                               node.p2p_port))
        with open(key_path) as f:
            assert_equal(f.read(), PRIVATE_KEY, "the cached key after the restart")
        node.stop()

        # A key file that is not a key (here: one that would smuggle a second command) is not sent, and a fresh key
        # replaces it.
        with open(key_path, "w") as f:
            f.write("RSA1024:AAAA\r\nSIGNAL HALT")
        mark = node.log_mark()
        self.start_node(target)
        wait_until(lambda: "tor: Cached service private key" in node.log_since(mark), what="a fresh key cached")
        assert_in("tor: Ignoring %s: not a service private key" % key_path, node.log_since(mark))
        assert_equal(port.commands[-1], "ADD_ONION NEW:RSA1024 Port=%d,127.0.0.1:%d" % (node.p2p_port,
                                                                                       node.p2p_port))
        assert_equal(port.count("SIGNAL"), 0, "smuggled commands")
        with open(key_path) as f:
            assert_equal(f.read(), PRIVATE_KEY, "the key file after a fresh key")
        node.stop()
        port.close_listener()
        os.remove(key_path)

    def check_authentication_choices(self):
        """Which method the node picks from what Tor offers, and where it gives up."""
        node = self.node
        tmpdir = os.path.abspath(self.options.tmpdir)
        cookie = os.urandom(32)
        good_cookie = os.path.join(tmpdir, "cookie32")
        long_cookie = os.path.join(tmpdir, "cookie33")
        with open(good_cookie, "wb") as f:
            f.write(cookie)
        with open(long_cookie, "wb") as f:
            f.write(cookie + b"x")
        key_path = os.path.abspath(os.path.join(node.netdir, "onion_private_key"))
        add_onion = "ADD_ONION NEW:RSA1024 Port=%d,127.0.0.1:%d" % (node.p2p_port, node.p2p_port)
        challenge = "AUTHCHALLENGE SAFECOOKIE "
        cases = [
            # (methods offered, cookie file, fake port settings, extra options, last log line, commands sent)
            ("NULL", good_cookie, {}, [], "tor: Got service ID",
             ["PROTOCOLINFO 1", "AUTHENTICATE", add_onion]),
            ("NULL,HASHEDPASSWORD", good_cookie, {}, ['-torpassword=x"y'], "tor: Got service ID",
             ["PROTOCOLINFO 1", 'AUTHENTICATE "x\\"y"', add_onion]),
            ("HASHEDPASSWORD", good_cookie, {}, [],
             "tor: The only supported authentication mechanism left is password, but no password provided with "
             "-torpassword", ["PROTOCOLINFO 1"]),
            ("SAFECOOKIE", good_cookie, {}, ["-torpassword=x"],
             "tor: Password provided with -torpassword, but HASHEDPASSWORD authentication is not available",
             ["PROTOCOLINFO 1"]),
            ("COOKIE,SAFECOOKIE", long_cookie, {},
             [], "tor: Authentication cookie %s is not exactly 32 bytes, as the Tor control protocol requires" % long_cookie,
             ["PROTOCOLINFO 1"]),
            ("COOKIE,SAFECOOKIE", good_cookie, {"bad_server_hash": True}, [], "does not match expected ServerHash",
             ["PROTOCOLINFO 1", challenge]),
            ("COOKIE,SAFECOOKIE", good_cookie, {"nonce_size": 31}, [],
             "tor: ServerNonce is not 32 bytes, as the Tor control protocol requires", ["PROTOCOLINFO 1", challenge]),
            ("COOKIE", good_cookie, {}, [], "tor: No supported authentication method", ["PROTOCOLINFO 1"]),
        ]
        for methods, cookie_path, settings, extra, last_line, commands in cases:
            port = FakeControlPort(cookie_path, cookie, methods=methods, **settings)
            port.listen()
            mark = node.log_mark()
            self.start_node("127.0.0.1:%d" % port.port, extra)
            node.wait_for_log(last_line, since=mark, timeout=30)
            # Nothing more goes out after a step that gives up.
            assert_stays(lambda: len(port.commands) <= len(commands), 0.5,
                         "no command after %r with METHODS=%s %s" % (last_line, methods, extra))
            node.stop()
            port.close_listener()
            what = "commands with METHODS=%s %s" % (methods, extra)
            assert_equal(len(port.commands), len(commands), what)
            for sent, want in zip(port.commands, commands):
                assert_true(sent.startswith(want) if want == challenge else sent == want, "%s: %r" % (what, sent))
            if os.path.exists(key_path):
                os.remove(key_path)

    def check_real_tor(self):
        tor = shutil.which("tor")
        if tor is None:
            print("tor not installed (contrib/install_deps.sh installs it): skipping the real control port")
            return
        node = self.node
        tordir = os.path.abspath(os.path.join(self.options.tmpdir, "tor"))
        os.makedirs(tordir)
        hashed = subprocess.run([tor, "--hash-password", PASSWORD, "--quiet"], capture_output=True, text=True,
                                check=True).stdout.strip().splitlines()[-1]
        # A port of this script's block that no node uses.
        control_port = node.p2p_port + 5
        cookie = os.path.join(tordir, "control_auth_cookie")
        with open(os.path.join(tordir, "torrc"), "w") as f:
            f.write("DataDirectory %s\nDisableNetwork 1\nSocksPort 0\nControlPort 127.0.0.1:%d\n"
                    "CookieAuthentication 1\nCookieAuthFile %s\nHashedControlPassword %s\nLog notice file %s\n"
                    % (os.path.join(tordir, "data"), control_port, cookie, hashed, os.path.join(tordir, "tor.log")))
        proc = subprocess.Popen([tor, "-f", os.path.join(tordir, "torrc"), "--RunAsDaemon", "0"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            def control_port_open():
                try:
                    socket.create_connection(("127.0.0.1", control_port), timeout=1).close()
                    return os.path.exists(cookie)
                except OSError:
                    return False
            wait_until(control_port_open, timeout=60, what="tor's control port")
            target = "127.0.0.1:%d" % control_port
            cases = [
                # (extra options, log lines that must appear, the last one ends the exchange)
                ([], ["tor: Using SAFECOOKIE authentication", "tor: SAFECOOKIE authentication challenge successful",
                      "tor: Authentication successful"]),
                # The quote and the backslash reach Tor escaped, as it expects them.
                (["-torpassword=" + PASSWORD], ["tor: Using HASHEDPASSWORD authentication",
                                                "tor: Authentication successful"]),
                (["-torpassword=wrong"], ["tor: Using HASHEDPASSWORD authentication", "tor: Authentication failed"]),
            ]
            for extra, lines in cases:
                mark = node.log_mark()
                self.start_node(target, extra)
                node.wait_for_log(lines[-1], since=mark, timeout=30)
                log = node.log_since(mark)
                assert_in("tor: Connected to Tor version", log)
                assert_in("tor: Supported authentication method: HASHEDPASSWORD", log)
                for line in lines:
                    assert_in(line, log, "with %s" % extra)
                if lines[-1] == "tor: Authentication successful":
                    # This Tor makes only the current kind of onion service; its answer is logged either way.
                    wait_until(lambda: re.search(r"tor: (Got service ID|Add onion failed)", node.log_since(mark)),
                               timeout=30, what="the ADD_ONION answer")
                assert_true(PASSWORD not in node.debug_log(), "the password is never logged")
                node.stop()
        finally:
            proc.terminate()
            proc.wait()

    def check_startup_checks(self):
        node = self.node
        # A line end in the password would end its command on the control port: refused at start-up.
        code, _, err = node.run_to_exit(["-listenonion=1", "-torpassword=a\r\nSIGNAL HALT"])
        assert_true(code != 0, "start-up with a line end in -torpassword fails")
        assert_in("-torpassword must not contain line breaks or NUL characters", err)

        # A control port elsewhere gets a warning. The node runs in a network namespace of its own without any
        # interface but loopback, so its connection attempt fails at once (unreachable) and reaches nothing.
        if subprocess.run(["unshare", "--net", "true"], capture_output=True).returncode != 0:
            print("network namespaces not permitted: skipping the non-loopback warning")
            return
        mark = node.log_mark()
        node.stdout = open(node.stdout_path, "w")
        node.stderr = open(node.stderr_path, "w")
        args = node.args(["-listenonion=1", "-torcontrol=10.11.12.13:9051", "-debug=tor", "-server=0"])
        node.process = subprocess.Popen(["unshare", "--net", "sh", "-c", 'ip link set lo up && exec "$@"', "sh"]
                                        + args, stdout=node.stdout, stderr=node.stderr)
        node.wait_for_log("tor: Initiating connection to Tor control port 10.11.12.13:9051 failed", since=mark)
        assert_in("The Tor control address 10.11.12.13:9051 is not on this machine", node.log_since(mark))
        # The last step of start-up looks for a stop request after "Done loading": a signal that lands just
        # before that look cuts start-up short (exit 1), one after it ends a running node (exit 0). Either is
        # an orderly stop.
        node.wait_for_log("init message: Done loading", since=mark)
        wait_until(lambda: node.catches_sigterm(), what="the signal handlers")
        node.process.send_signal(signal.SIGTERM)
        code = node.wait_for_exit(expected_code=None)
        assert_true(code in (0, 1), "exit code %d after SIGTERM" % code)
        assert_in("Shutdown: done", node.log_since(mark))


if __name__ == "__main__":
    TorControlTest().main()
