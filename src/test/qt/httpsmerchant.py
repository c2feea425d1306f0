#!/usr/bin/python3
"""A merchant's HTTPS server on 127.0.0.1 for the payment server's tests.

Serves the files of a directory that the test wrote:
  GET  /file/NAME      the bytes of NAME, with their length
  GET  /stream/NAME    the bytes of NAME without a length, then one more byte every 50 ms for a minute; when the
                       client hangs up first, NAME.aborted gets the number of bytes sent
  GET  /stall/NAME     the bytes of NAME without a length, then nothing more, the connection held for a minute
  GET  /tohttp/NAME    a redirect to http://127.0.0.1:PORT/file/NAME
  POST /pay/NAME       keeps the body in NAME.posted and the request's content type and accept header in
                       NAME.headers, and answers with the bytes of NAME
Prints nothing; writes its port to the port file once it listens.
"""
import http.server
import os
import ssl
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def path_of(self, prefix):
        name = self.path[len(prefix):]
        if not name or "/" in name or name.startswith("."):
            return None
        return os.path.join(self.server.directory, name)

    def send_bytes(self, data, with_length=True):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if with_length:
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()

    def do_GET(self):
        for prefix in ("/file/", "/stream/", "/stall/", "/tohttp/"):
            if self.path.startswith(prefix):
                break
        else:
            return self.send_error(404)
        path = self.path_of(prefix)
        if path is None or not os.path.isfile(path):
            return self.send_error(404)
        if prefix == "/tohttp/":
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:%d/file/%s" % (self.server.server_port,
                                                                         os.path.basename(path)))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(path, "rb") as f:
            data = f.read()
        if prefix == "/file/":
            return self.send_bytes(data)
        if prefix == "/stall/":
            self.send_bytes(data, with_length=False)
            time.sleep(60)
            return
        sent = 0
        try:
            self.send_bytes(data, with_length=False)
            sent = len(data)
            for _ in range(1200):
                time.sleep(0.05)
                self.wfile.write(b"x")
                self.wfile.flush()
                sent += 1
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            with open(path + ".aborted", "w") as f:
                f.write(str(sent))

    def do_POST(self):
        path = self.path_of("/pay/")
        if path is None or not os.path.isfile(path):
            return self.send_error(404)
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(min(length, 1000000))
        with open(path + ".posted.tmp", "wb") as f:
            f.write(body)
        with open(path + ".headers", "w") as f:
            f.write("%s\n%s\n" % (self.headers.get("Content-Type", ""), self.headers.get("Accept", "")))
        os.replace(path + ".posted.tmp", path + ".posted")
        with open(path, "rb") as f:
            self.send_bytes(f.read())


def main():
    directory, cert, key, portfile = sys.argv[1:5]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.directory = directory
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(portfile + ".tmp", "w") as f:
        f.write(str(server.server_port))
    os.replace(portfile + ".tmp", portfile)
    server.serve_forever()


if __name__ == "__main__":
    main()
