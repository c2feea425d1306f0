#!/usr/bin/env python3
"""A signed payment request paid from corvane-qt, with a corvaned peer over 127.0.0.1 that funds the wallet and takes
the payment. A throw-away root made with openssl signs the merchant's certificate, which signs the request and
serves HTTPS for 127.0.0.1; the root is the only one -rootcertificates names. corvane-qt started with a URI whose
"r" names the request on `openssl s_server` fetches it and shows the merchant's name and memo on the entry's
page of authenticated requests. Send and Yes pay it: the peer sees the transaction, the merchant's server gets the
Payment with the merchant data and that transaction, and its PaymentACK's memo is shown in a box. The same request
unsigned, handed over by a second start, shows the address on the page of unverified requests; one that has expired
is refused in a box and leaves the page as it was."""
import os
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.gui import (MATURITY, MAX_TIP_AGE, GuiTestFramework, WalletWindow,  # noqa: E402
                                start_paying_peer, window_title_regex)
from test_framework.miner import mine_blocks  # noqa: E402
from test_framework.util import assert_equal, assert_true, wait_until  # noqa: E402

COIN = 100000000
FUNDING = 20
PRICE = 150000000
MERCHANT = "Corvane test merchant"
MEMO = "Order 42: two cups of tea"
ACK_MEMO = "Thank you, order 42 is on its way"
MERCHANT_DATA = b"order 42"
PROTO = "src/qt/models/paymentrequest.proto"
ACK_TITLE = "Corvane - Payment acknowledged"
REJECTED_TITLE = "Corvane - Payment request rejected"


def text_bytes(data):
    """Bytes as a quoted string of protobuf's text format."""
    return '"%s"' % "".join("\\%03o" % b for b in data)


def fields(data):
    """The (number, value) pairs of a serialized message whose fields are varints or length-delimited."""
    out, i = [], 0

    def varint():
        nonlocal i
        value, shift = 0, 0
        while True:
            b = data[i]
            i += 1
            value |= (b & 0x7f) << shift
            shift += 7
            if not b & 0x80:
                return value
    while i < len(data):
        key = varint()
        if key & 7 == 0:
            out.append((key >> 3, varint()))
        else:
            length = varint()
            out.append((key >> 3, data[i:i + length]))
            i += length
    return out


class GuiPaymentRequestTest(GuiTestFramework):
    def tool(self, args, **kwargs):
        return subprocess.run(args, cwd=self.dir, check=True, capture_output=True, **kwargs).stdout

    def encode(self, message, text):
        return self.tool(["protoc", "--proto_path=" + os.path.abspath(os.path.join(self.options.srcdir, os.path.dirname(PROTO))),
                         "--encode=payments." + message, os.path.basename(PROTO)], input=text.encode())

    def make_certificates(self):
        self.tool(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                  "-keyout", "root.key", "-out", "root.pem", "-days", "2", "-subj", "/CN=Corvane test root",
                  "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"])
        self.tool(["openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                  "merchant.key", "-out", "merchant.csr", "-subj", "/CN=" + MERCHANT])
        with open(os.path.join(self.dir, "merchant.ext"), "w") as f:
            f.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\n")
        self.tool(["openssl", "x509", "-req", "-in", "merchant.csr", "-CA", "root.pem", "-CAkey", "root.key",
                  "-CAcreateserial", "-out", "merchant.pem", "-days", "2", "-extfile", "merchant.ext"])
        self.merchant_der = self.tool(["openssl", "x509", "-in", "merchant.pem", "-outform", "DER"])

    def request(self, details, signed):
        """The PaymentRequest around details (text format), signed by the merchant when signed."""
        body = "serialized_payment_details: %s\n" % text_bytes(self.encode("PaymentDetails", details))
        if not signed:
            return self.encode("PaymentRequest", body)
        chain = self.encode("X509Certificates", "certificate: %s\n" % text_bytes(self.merchant_der))
        body = 'pki_type: "x509+sha256"\npki_data: %s\n%s' % (text_bytes(chain), body)
        # Signed with the signature field present and empty.
        unsigned = self.encode("PaymentRequest", body + 'signature: ""\n')
        signature = self.tool(["openssl", "dgst", "-sha256", "-sign", "merchant.key"], input=unsigned)
        return self.encode("PaymentRequest", body + "signature: %s\n" % text_bytes(signature))

    def start_server(self):
        """The merchant's HTTPS server: the request files in www/ and the payment URL that answers with the ACK."""
        self.www = os.path.join(self.dir, "www")
        os.makedirs(self.www)
        portfile = os.path.join(self.dir, "merchant.port")
        self.server = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(self.options.srcdir, "src/test/qt/httpsmerchant.py"), self.www,
             os.path.join(self.dir, "merchant.pem"), os.path.join(self.dir, "merchant.key"), portfile])
        wait_until(lambda: os.path.exists(portfile), timeout=30, what="the merchant's server listening")
        with open(portfile) as f:
            self.base = "https://127.0.0.1:%s" % f.read().strip()
        with open(os.path.join(self.www, "ack"), "wb") as f:
            f.write(self.encode("PaymentACK", 'payment {}\nmemo: "%s"\n' % ACK_MEMO))

    def start_openssl_server(self):
        """openssl s_server over the same directory, answering each GET with a file that holds a whole HTTP reply.

        Its -WWW mode adds the headers itself, but with no length: the body then ends with a TLS close after which
        s_server waits for the client's own close, and Qt's HTTP client waits for the connection to end, so the fetch
        would only end at the wallet's transfer limit."""
        # A port of the system's ephemeral range, apart from the blocks the test nodes take.
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        self.openssl = subprocess.Popen(
            ["openssl", "s_server", "-HTTP", "-quiet", "-accept", "127.0.0.1:%d" % port, "-cert",
             os.path.join(self.dir, "merchant.pem"), "-key", os.path.join(self.dir, "merchant.key")],
            cwd=self.www, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.openssl_base = "https://127.0.0.1:%d" % port

        def listening():
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                return True
            except OSError:
                return False
        wait_until(listening, timeout=30, what="openssl s_server listening")

    def serve_http(self, name, data):
        """A file for s_server -HTTP: the status line, headers with the length, and the body."""
        head = ("HTTP/1.0 200 ok\r\nContent-Type: application/corvane-paymentrequest\r\n"
                "Content-Length: %d\r\n\r\n" % len(data))
        self.serve(name, head.encode() + data)

    def details(self, payee, script, time, expires):
        """PaymentDetails (text format) asking the price for the script."""
        return ('network: "regtest"\noutputs { amount: %d script: %s }\ntime: %d\nexpires: %d\nmemo: "%s"\n'
                'payment_url: "%s"\nmerchant_data: %s\n'
                % (PRICE, text_bytes(bytes.fromhex(script)), time, expires, MEMO, self.base + "/pay/ack",
                   text_bytes(MERCHANT_DATA)))

    def serve(self, name, data):
        with open(os.path.join(self.www, name), "wb") as f:
            f.write(data)

    def hand_over(self, session, gui, uri):
        """A second start with the URI, which hands it to the running one and ends with status 0."""
        second = subprocess.run(gui.args(["-server=1", uri]), env=session.env, capture_output=True, timeout=60)
        assert_equal(second.returncode, 0, "the second instance's exit status")

    def run_gui_test(self, session):
        self.dir = os.path.join(self.options.tmpdir, "merchant")
        os.makedirs(self.dir)
        self.server = self.openssl = None
        try:
            self.make_certificates()
            self.start_server()
            self.start_openssl_server()
            self.pay_request(session)
        finally:
            for server in (self.server, self.openssl):
                if server:
                    server.kill()
                    server.wait()

    def pay_request(self, session):
        self.peer = peer = start_paying_peer(self)

        gui = session.add_node()
        gui.enable_widget_report()
        args = ["-server=1", "-staking=0", MAX_TIP_AGE, "-connect=127.0.0.1:%d" % peer.p2p_port,
                "-rootcertificates=" + os.path.join(self.dir, "root.pem")]
        wallet = WalletWindow(session, gui)

        # Coins first: the peer pays the wallet and confirms it in a block.
        wallet.start(args)
        wait_until(lambda: gui.rpc.getblockcount() == MATURITY + 1, timeout=120, what="the GUI node synced")
        funding = peer.rpc.sendtoaddress(gui.rpc.getnewaddress(), FUNDING)
        wait_until(lambda: funding in gui.rpc.getrawmempool(), timeout=60, what="the funding relayed")
        mine_blocks(peer.rpc, 1, peer.rpc.getnewaddress())
        wait_until(lambda: gui.rpc.getbalance() == float(FUNDING), timeout=60, what="the funding confirmed")
        gui.rpc_stop()
        assert_equal(gui.wait_for_exit(timeout=60, expected_code=None), 0, "exit status after funding")

        # The merchant asks the peer's address for the price.
        payee = peer.rpc.getnewaddress()
        script = peer.rpc.validateaddress(payee)["scriptPubKey"]
        now = int(time.time())
        self.serve_http("signed.http", self.request(self.details(payee, script, now, now + 3600), signed=True))

        for report in ("CorvaneGUI", "SendCoinsDialog", "SendCoinsEntry"):
            try:
                os.remove(gui.widget_report_path(report))
            except FileNotFoundError:
                pass
        uri = "corvane:%s?r=%s/signed.http" % (payee, self.openssl_base)
        wallet.start(args + [uri])
        widgets = gui.wait_for_widgets(lambda w: w["payTo_s"]["visible"] and w["payTo_s"]["text"] == MERCHANT,
                                       "the merchant on the authenticated page", window="SendCoinsEntry")
        assert_equal(widgets["memoTextLabel_s"]["text"], MEMO, "the request's memo")
        assert_equal((widgets["payTo"]["visible"], widgets["payTo_is"]["visible"]), (False, False),
                     "neither the plain nor the unverified page shown")
        # The report is written once the page is painted.
        session.screenshot("request-authenticated.png")

        wallet.confirm_send()
        sent = [t for t in gui.rpc.listtransactions() if t["category"] == "send"]
        assert_equal([(t["address"], t["amount"]) for t in sent], [(payee, -PRICE / COIN)], "the payment sent")
        txid = sent[0]["txid"]
        wait_until(lambda: txid in peer.rpc.getrawmempool(), timeout=60, what="the payment at the peer")
        assert_equal(peer.rpc.gettransaction(txid)["amount"], PRICE / COIN, "the peer's view of the payment")

        ack = session.wait_for_window(window_title_regex(ACK_TITLE), timeout=60, process=gui.process)
        session.screenshot("payment-acknowledged.png")
        with open(os.path.join(self.www, "ack.headers")) as f:
            assert_equal(f.read().splitlines()[0], "application/corvane-payment", "the Payment's content type")
        with open(os.path.join(self.www, "ack.posted"), "rb") as f:
            posted = fields(f.read())
        assert_equal([value for number, value in posted if number == 1], [MERCHANT_DATA], "the merchant data back")
        assert_equal([value.hex() for number, value in posted if number == 2], [gui.rpc.gettransaction(txid)["hex"]],
                     "the paid transaction in the Payment")
        session.key(ack, "Return")
        session.wait_for_no_window(window_title_regex(ACK_TITLE))

        # The same request unsigned: the address and memo on the page of unverified requests.
        self.serve("unsigned.bin", self.request(self.details(payee, script, now, now + 3600), signed=False))
        self.hand_over(session, gui, "corvane:%s?r=%s/file/unsigned.bin" % (payee, self.base))
        widgets = gui.wait_for_widgets(lambda w: w["payTo_is"]["visible"] and w["payTo_is"]["text"] == payee,
                                       "the address on the unverified page", window="SendCoinsEntry")
        assert_equal((widgets["memoTextLabel_is"]["text"], widgets["payTo_s"]["visible"]), (MEMO, False),
                     "the memo, and no merchant")
        session.screenshot("request-unverified.png")

        # One that expired an hour ago is refused before it reaches the page.
        self.serve("expired.bin", self.request(self.details(payee, script, now - 7200, now - 3600), signed=True))
        self.hand_over(session, gui, "corvane:%s?r=%s/file/expired.bin" % (payee, self.base))
        rejected = session.wait_for_window(window_title_regex(REJECTED_TITLE), timeout=60, process=gui.process)
        session.screenshot("request-expired.png")
        session.key(rejected, "Return")
        session.wait_for_no_window(window_title_regex(REJECTED_TITLE))
        assert_equal(gui.widget_report("SendCoinsEntry")["widgets"]["payTo_is"]["text"], payee,
                     "the unverified request still on the page")

        gui.rpc_stop()
        assert_equal(gui.wait_for_exit(timeout=60, expected_code=None), 0, "exit status")
        peer.stop()


if __name__ == "__main__":
    GuiPaymentRequestTest().main()
