# An Internet gateway device for the port-mapping tests: it answers SSDP searches on the multicast group
# 239.255.255.250:1900 of the loopback interface and serves a device description and a WANIPConnection
# control point over HTTP on 127.0.0.1. It is meant to run inside a private network namespace that the
# test made, never on the host's own interfaces: it refuses to start where any interface but "lo" is up.
#
#   upnp_fake_igd.py LOGFILE [--external-ip IP] [--add-error CODE]
#
# It prints "READY <http port>" once both sockets listen and serves until it is killed. Every control
# action is appended to the log file as one JSON object per line: {"action": name, "args": {...}}.
# --add-error makes every AddPortMapping fail with that UPnP error code.
import argparse
import fcntl
import json
import os
import re
import socket
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, HTTPServer

SSDP_GROUP = "239.255.255.250"
SSDP_PORT = 1900
IP_SERVICE = "urn:schemas-upnp-org:service:WANIPConnection:1"
CIF_SERVICE = "urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1"
ERROR_TEXTS = {402: "Invalid Args", 714: "NoSuchEntryInArray", 718: "ConflictInMappingEntry"}


def wan_device(kind, number, service_type, service_id, control, scpd, inner=""):
    """A device of the gateway's description with its one service, and inner (the devices below it) after that."""
    return ("<deviceList><device>\n"
            "<deviceType>urn:schemas-upnp-org:device:%s:1</deviceType>\n"
            "<UDN>uuid:00000000-0000-0000-0000-%012d</UDN>\n"
            "<serviceList><service>\n"
            "<serviceType>%s</serviceType>\n"
            "<serviceId>urn:upnp-org:serviceId:%s</serviceId>\n"
            "<controlURL>/ctl/%s</controlURL><eventSubURL>/evt/%s</eventSubURL><SCPDURL>/%s</SCPDURL>\n"
            "</service></serviceList>\n"
            "%s"
            "</device></deviceList>\n" % (kind, number, service_type, service_id, control, control, scpd, inner))


DESCRIPTION = """<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
<specVersion><major>1</major><minor>0</minor></specVersion>
<device>
<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>
<friendlyName>Test gateway</friendlyName>
<UDN>uuid:00000000-0000-0000-0000-000000000001</UDN>
%s</device>
</root>
""" % wan_device("WANDevice", 2, CIF_SERVICE, "WANCommonIFC1", "CmnIfCfg", "WANCfg.xml",
                 wan_device("WANConnectionDevice", 3, IP_SERVICE, "WANIPConn1", "IPConn", "WANIPCn.xml"))


def envelope(body):
    return ('<?xml version="1.0"?>\r\n<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
            's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>%s</s:Body></s:Envelope>\r\n' % body)


def fault(code):
    return envelope('<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>'
                    '<UPnPError xmlns="urn:schemas-upnp-org:control-1-0"><errorCode>%d</errorCode>'
                    '<errorDescription>%s</errorDescription></UPnPError></detail></s:Fault>'
                    % (code, ERROR_TEXTS.get(code, "Error")))


class Gateway:
    def __init__(self, logpath, external_ip, add_error):
        self.logpath = logpath
        self.external_ip = external_ip
        self.add_error = add_error
        self.mappings = {}
        self.lock = threading.Lock()

    def record(self, action, args):
        with self.lock, open(self.logpath, "a") as f:
            f.write(json.dumps({"action": action, "args": args}) + "\n")

    def control(self, action, args):
        """(HTTP status, response body) of one control action."""
        self.record(action, args)
        response = "<u:%sResponse xmlns:u=\"%s\">%%s</u:%sResponse>" % (action, IP_SERVICE, action)
        if action == "GetStatusInfo":
            return 200, envelope(response % ("<NewConnectionStatus>Connected</NewConnectionStatus>"
                                             "<NewLastConnectionError>ERROR_NONE</NewLastConnectionError>"
                                             "<NewUptime>1000</NewUptime>"))
        if action == "GetExternalIPAddress":
            return 200, envelope(response % ("<NewExternalIPAddress>%s</NewExternalIPAddress>" % self.external_ip))
        if action == "AddPortMapping":
            if self.add_error:
                return 500, fault(self.add_error)
            self.mappings[(args.get("NewExternalPort"), args.get("NewProtocol"))] = args
            return 200, envelope(response % "")
        if action == "DeletePortMapping":
            if self.mappings.pop((args.get("NewExternalPort"), args.get("NewProtocol")), None) is None:
                return 500, fault(714)
            return 200, envelope(response % "")
        return 500, fault(401)


def make_handler(gateway):
    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def reply(self, status, body, content_type="text/xml; charset=\"utf-8\""):
            data = body.encode()
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            if self.path == "/rootDesc.xml":
                self.reply(200, DESCRIPTION)
            else:
                self.reply(404, "")

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode(errors="replace")
            action = self.headers.get("SOAPAction", "").strip('"').partition("#")[2]
            args = dict(re.findall(r"<(New\w+)>([^<]*)</\1>", body))
            # An empty element carries no text between its tags: record it as empty.
            for name in re.findall(r"<(New\w+)\s*/>", body):
                args[name] = ""
            status, reply = gateway.control(action, args)
            self.reply(status, reply)
    return Handler


def interfaces_up():
    """The interfaces of this network namespace that are up."""
    SIOCGIFFLAGS = 0x8913
    IFF_UP = 0x1
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        up = []
        for _, name in socket.if_nameindex():
            request = struct.pack("16sH14x", name.encode(), 0)
            flags = struct.unpack("16sH14x", fcntl.ioctl(probe.fileno(), SIOCGIFFLAGS, request))[1]
            if flags & IFF_UP:
                up.append(name)
        return up
    finally:
        probe.close()


def serve_ssdp(sock, location):
    while True:
        data, sender = sock.recvfrom(2048)
        text = data.decode(errors="replace")
        if not text.startswith("M-SEARCH"):
            continue
        st = re.search(r"^ST:\s*(.*?)\r?$", text, re.M | re.I)
        st = st.group(1) if st else "upnp:rootdevice"
        answer = ("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: %s\r\n"
                  "USN: uuid:00000000-0000-0000-0000-000000000001::%s\r\nEXT:\r\nSERVER: Test/1.0 UPnP/1.1 Fake/1.0\r\n"
                  "LOCATION: %s\r\n\r\n" % (st, st, location))
        sock.sendto(answer.encode(), sender)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("logfile")
    parser.add_argument("--external-ip", default="21.8.0.1")
    parser.add_argument("--add-error", type=int, default=0)
    options = parser.parse_args()

    # The multicast below must never reach a real network.
    others = [name for name in interfaces_up() if name != "lo"]
    if others:
        sys.exit("refusing to run outside a private network namespace (up: %s)" % ", ".join(others))

    gateway = Gateway(options.logfile, options.external_ip, options.add_error)
    http = HTTPServer(("127.0.0.1", 0), make_handler(gateway))
    location = "http://127.0.0.1:%d/rootDesc.xml" % http.server_address[1]

    ssdp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    ssdp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    ssdp.bind(("", SSDP_PORT))
    ssdp.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                    struct.pack("4s4s", socket.inet_aton(SSDP_GROUP), socket.inet_aton("127.0.0.1")))
    threading.Thread(target=serve_ssdp, args=(ssdp, location), daemon=True).start()

    # A test that dies leaves no gateway behind: it goes with its parent.
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(0.2)
        os._exit(1)
    threading.Thread(target=watch_parent, daemon=True).start()

    print("READY %d" % http.server_address[1], flush=True)
    http.serve_forever()


if __name__ == "__main__":
    main()
