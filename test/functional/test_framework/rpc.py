"""A small JSON-RPC 1.0 client over http.client, with HTTP Basic authentication from the node's cookie file or from
given credentials. Each call opens its own connection to 127.0.0.1, so a client outlives restarts of its node."""
import base64
import http.client
import json
import socket


class JSONRPCException(Exception):
    def __init__(self, error, status=None):
        super().__init__("%s (code %s, HTTP %s)" % (error.get("message"), error.get("code"), status))
        self.error = error
        self.code = error.get("code")
        self.message = error.get("message")
        self.status = status


class HTTPReply:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers
        self.body = body

    def header(self, name):
        for k, v in self.headers:
            if k.lower() == name.lower():
                return v
        return None

    def json(self):
        return json.loads(self.body)


def basic_auth(user_colon_pass):
    return "Basic " + base64.b64encode(user_colon_pass.encode()).decode()


class RPCClient:
    def __init__(self, port, cookie_path=None, credentials=None, host="127.0.0.1", timeout=60, source=None):
        self.host = host
        self.port = port
        self.cookie_path = cookie_path
        self.credentials = credentials
        self.timeout = timeout
        self.source = source
        self.next_id = 0

    def auth_value(self):
        if self.credentials is not None:
            return self.credentials
        with open(self.cookie_path) as f:
            return f.read()

    def http(self, method="POST", path="/", body=None, headers=None, auth=True):
        """One HTTP exchange; returns an HTTPReply. Sends Basic credentials unless auth is False."""
        conn = http.client.HTTPConnection(self.host, self.port, timeout=self.timeout,
                                          source_address=(self.source, 0) if self.source else None)
        try:
            hdrs = {"Content-Type": "application/json"}
            if auth:
                hdrs["Authorization"] = basic_auth(self.auth_value())
            hdrs.update(headers or {})
            conn.request(method, path, body=body, headers=hdrs)
            resp = conn.getresponse()
            return HTTPReply(resp.status, resp.getheaders(), resp.read().decode("utf-8", "replace"))
        finally:
            conn.close()

    def call(self, method, *params):
        self.next_id += 1
        body = json.dumps({"version": "1.1", "method": method, "params": list(params), "id": self.next_id})
        reply = self.http(body=body)
        if reply.status == 401:
            raise JSONRPCException({"code": None, "message": "unauthorized"}, 401)
        obj = reply.json()
        if obj.get("error") is not None:
            raise JSONRPCException(obj["error"], reply.status)
        return obj["result"]

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)
        return lambda *params: self.call(name, *params)


def connection_refused(exc):
    return isinstance(exc, (ConnectionRefusedError, FileNotFoundError, socket.timeout, ConnectionResetError,
                            http.client.RemoteDisconnected, BrokenPipeError))
