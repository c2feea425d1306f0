# A SOCKS5 server for the tests that answers with whatever bytes it is told to, so that the client can
# be shown malformed, refusing, silent and closing proxies. It listens on 127.0.0.1 at a free port,
# prints "PORT <n>" and serves connections one after another until it is killed. Every message it
# reads from a client is appended to the log file as "<what> <hex>" before it answers, and "end" follows
# the last line of each connection.
#
#   socks5_fake_proxy.py LOGFILE METHOD_REPLY AUTH_REPLY CONNECT_REPLY
#
# Each reply is hex bytes, optionally followed by ":close" (send them, then close), or "silent" (send
# nothing and wait for the client to go), or "close".
# The authentication step is read only when the method reply chooses 02 and the client offered it.
import os
import socket
import sys
import threading
import time


def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def log(path, what, data):
    with open(path, "a") as f:
        f.write("%s %s\n" % (what, data.hex()))


def answer(conn, reply):
    """Sends the reply; False when the connection is to end here."""
    if reply == "silent":
        # Hold the connection open until the client gives up.
        while conn.recv(1024):
            pass
        return False
    if reply == "close":
        return False
    data, _, then = reply.partition(":")
    # A little delay, so that the client has to wait for readability before the answer comes.
    time.sleep(0.05)
    conn.sendall(bytes.fromhex(data))
    return then != "close"


def serve(conn, logpath, method_reply, auth_reply, connect_reply):
    head = recv_exact(conn, 2)
    methods = recv_exact(conn, head[1])
    log(logpath, "greeting", head + methods)
    if not answer(conn, method_reply):
        return
    if method_reply[2:4] == "02" and 2 in methods:
        ver_ulen = recv_exact(conn, 2)
        user = recv_exact(conn, ver_ulen[1])
        plen = recv_exact(conn, 1)
        password = recv_exact(conn, plen[0])
        log(logpath, "auth", ver_ulen + user + plen + password)
        if not answer(conn, auth_reply):
            return
    head = recv_exact(conn, 4)
    if head[3] == 3:
        length = recv_exact(conn, 1)
        rest = length + recv_exact(conn, length[0] + 2)
    elif head[3] == 1:
        rest = recv_exact(conn, 6)
    else:
        rest = recv_exact(conn, 18)
    log(logpath, "request", head + rest)
    if not answer(conn, connect_reply):
        return
    # Keep the tunnel open until the client closes it.
    while conn.recv(1024):
        pass


def exit_with_parent():
    # A test that dies without stopping its proxy must not leave it behind.
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)


def main():
    threading.Thread(target=exit_with_parent, daemon=True).start()
    logpath, method_reply, auth_reply, connect_reply = sys.argv[1:5]
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    print("PORT %d" % server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        try:
            serve(conn, logpath, method_reply, auth_reply, connect_reply)
        except (EOFError, ConnectionError):
            pass
        finally:
            conn.close()
            log(logpath, "end", b"")


if __name__ == "__main__":
    main()
