#!/usr/bin/env python3
"""The HTTP server as curl and python's http.client see it: the allow list, methods and paths, the work-queue limit,
the listening addresses and the warning for an endpoint beyond loopback."""
import http.client
import os
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.rpc import RPCClient, basic_auth  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_true, listening_addresses, read_file  # noqa: E402

NON_LOOPBACK_WARNING = "The RPC server listens beyond this machine"


def curl(*args):
    """(status, body) of one curl exchange."""
    res = subprocess.run(["curl", "-s", "-o", "-", "-w", "\n%{http_code}", *args], capture_output=True, text=True,
                         timeout=60)
    body, _, status = res.stdout.rpartition("\n")
    return int(status), body


def send_raw(port, auth, body):
    """Sends one POST on its own connection and returns the socket, without waiting for the answer."""
    s = socket.create_connection(("127.0.0.1", port), timeout=30)
    request = ("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: %s\r\nContent-Length: %d\r\n"
               "Connection: close\r\n\r\n%s" % (auth, len(body), body))
    s.sendall(request.encode())
    return s


def read_raw(s):
    data = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
    s.close()
    head, _, body = data.decode().partition("\r\n\r\n")
    return int(head.split()[1]), body


class RPCHTTPTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        node.start()
        node.wait_for_rpc()
        self.check_methods_and_paths(node)
        self.check_listening(node)
        node.stop()
        self.check_prompt_stop(node)

        self.check_allow_list(node)
        self.check_work_queue(node)
        self.check_refused_allow_list(node)
        self.check_exposed_endpoint_warning(node)

    def check_methods_and_paths(self, node):
        url = "http://127.0.0.1:%d/" % node.rpcport
        cookie = read_file(os.path.join(node.netdir, ".cookie"))
        status, body = curl("--user", cookie, "--data-binary", '{"method":"uptime","params":[],"id":7}', url)
        assert_equal(status, 200, "curl POST /")
        assert_in('"id":7', body)
        assert_equal(curl("-X", "DELETE", url)[0], 405, "DELETE is known to libevent, not to the server")
        assert_equal(curl("-X", "OPTIONS", url)[0], 501, "OPTIONS is refused by libevent itself")
        assert_equal(curl("--user", cookie, "--data-binary", "{}", url + "x")[0], 404, "no handler for /x")
        # A GET to the JSON-RPC handler is refused before any authentication.
        assert_equal(curl(url), (405, "JSONRPC server handles only POST requests"), "GET /")

        reply = node.rpc.http(method="GET", path="/", auth=False)
        assert_equal(reply.status, 405, "http.client GET /")
        reply = node.rpc.http(body='{"method":"uptime","id":1}')
        assert_equal((reply.status, reply.header("Content-Type")), (200, "application/json"), "http.client POST /")

    def check_listening(self, node):
        # Without -rpcallowip the server listens on the two loopback addresses only, whatever -rpcbind says.
        assert_equal(listening_addresses(node.rpcport), {"127.0.0.1", "::1"}, "default endpoints")
        node.stop()
        node.start(["-rpcbind=0.0.0.0", "-rpcbind=::"])
        node.wait_for_rpc()
        assert_equal(listening_addresses(node.rpcport), {"127.0.0.1", "::1"}, "-rpcbind without -rpcallowip")
        assert_in("WARNING: option -rpcbind was ignored because -rpcallowip was not specified", node.debug_log())
        assert_true(NON_LOOPBACK_WARNING not in node.debug_log(), "no warning for loopback endpoints")

    def check_prompt_stop(self, node):
        # After "stop" the event loop ends by itself once the replies on their way are out: the stop reply, and
        # the answer of a request a worker is still serving (a wrong password holds its worker for 250 ms). Idle
        # keep-alive connections do not hold it up, nor does the server's timed exit.
        node.start(["-debug=http"])
        node.wait_for_rpc()
        cookie = read_file(os.path.join(node.netdir, ".cookie"))
        idle = http.client.HTTPConnection("127.0.0.1", node.rpcport, timeout=30)
        idle.request("POST", "/", body='{"method":"uptime","id":1}', headers={"Authorization": basic_auth(cookie)})
        assert_equal(idle.getresponse().read()[:10], b'{"result":', "a keep-alive connection left idle")
        busy = send_raw(node.rpcport, basic_auth("__cookie__:wrong"), '{"method":"uptime"}')
        time.sleep(0.05)
        started = time.monotonic()
        assert_equal(node.rpc.stop(), "Corvane server stopping", "reply to stop")
        assert_equal(read_raw(busy)[0], 401, "the request being served during the stop")
        node.wait_for_exit(timeout=30)
        elapsed = time.monotonic() - started
        idle.close()
        print("stop to exit: %.3f s" % elapsed)
        log = node.debug_log()
        assert_true("did not exit within allotted time" not in log, "the event loop ended by itself")
        assert_in("Exited http event loop", log)
        # A stop waiting out the 2 s limit took 2.3 s; the shutdown itself takes a fraction of a second.
        assert_true(elapsed < 1.5, "exit %.3f s after stop" % elapsed)

    def check_allow_list(self, node):
        # 127.0.0.2 is a loopback address of its own; the allow list names it (and holds 127.0.0.0/8 anyway).
        node.start(["-rpcallowip=127.0.0.2", "-rpcbind=127.0.0.1", "-debug=http"])
        node.wait_for_rpc()
        assert_equal(listening_addresses(node.rpcport), {"127.0.0.1"}, "the one -rpcbind endpoint")
        from_two = RPCClient(node.rpcport, cookie_path=node.rpc.cookie_path, source="127.0.0.2")
        assert_true(from_two.uptime() >= 0, "a call from 127.0.0.2")
        assert_in("Received a POST request for / from 127.0.0.2:", node.debug_log(), "the peer seen")
        node.stop()

    def check_work_queue(self, node):
        node.start(["-rpcworkqueue=1", "-rpcthreads=1"])
        node.wait_for_rpc()
        cookie = read_file(os.path.join(node.netdir, ".cookie"))
        # A wrong password keeps the one worker busy for 250 ms: the next request waits in the queue of depth one,
        # the one after it finds the queue full.
        busy = send_raw(node.rpcport, basic_auth("__cookie__:wrong"), '{"method":"uptime"}')
        time.sleep(0.05)
        queued = send_raw(node.rpcport, basic_auth(cookie), '{"method":"uptime","id":2}')
        refused = send_raw(node.rpcport, basic_auth(cookie), '{"method":"uptime","id":3}')
        assert_equal(read_raw(refused), (500, "Work queue depth exceeded"), "third request")
        assert_equal(read_raw(busy)[0], 401, "first request")
        assert_equal(read_raw(queued)[0], 200, "second request")
        assert_in("WARNING: request rejected because http work queue depth exceeded", node.debug_log())
        node.stop()

    def check_refused_allow_list(self, node):
        for bad in ("1.2.3.4/33", "notanaddress"):
            code, _, err = node.run_to_exit(["-rpcallowip=" + bad])
            assert_equal(code, 1, "exit code with -rpcallowip=%s" % bad)
            assert_in("Invalid -rpcallowip subnet specification: %s. Valid are a single IP" % bad, err)

    def check_exposed_endpoint_warning(self, node):
        # Basic credentials and replies cross the network in clear: a node listening beyond loopback says so at
        # start-up. Only loopback clients are allowed here, and only loopback connects.
        node.start(["-rpcallowip=127.0.0.1", "-rpcbind=0.0.0.0"])
        node.wait_for_rpc()
        assert_equal(listening_addresses(node.rpcport), {"0.0.0.0"}, "the wildcard endpoint")
        assert_in(NON_LOOPBACK_WARNING + " (0.0.0.0 port %d)" % node.rpcport, read_file(node.stderr_path))
        node.stop()


if __name__ == "__main__":
    RPCHTTPTest().main()
