// The payment server's network side against a real merchant: an HTTPS server on 127.0.0.1 (httpsmerchant.py) with
// a certificate of a throw-away root that the test makes with openssl and trusts as -rootcertificates does. Signed
// and unsigned requests fetched, the size limit enforced while a reply is still arriving, addresses that are not
// HTTPS refused, requests refused by their contents, and the payment posted with its refund address and the
// merchant's acknowledgement shown.
#include "qt/models/paymentserver.h"

#include "consensus/chainparams.h"
#include "key/dstencode.h"
#include "primitives/pubkey.h"
#include "qt/models/optionsmodel.h"
#include "script/standard.h"
#include "test/qt/fakenode.h"
#include "test/qt/fakewallet.h"
#include "test/qt/qttest_registry.h"
#include "util/ui_interface.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// An unsigned int like Observed::style(), since QCOMPARE wants both sides to be of one type.
const unsigned int ERROR_STYLE = CClientUIInterface::MSG_ERROR;
const char* const MERCHANT = "Corvane test merchant";
// An upper bound, not a delay: a wait ends as soon as its signal or state arrives, so the full
// time is spent only when a test fails.
const int WAIT_MS = 20000;

// Runs a program to its end; true when it exited with 0.
bool Run(const QString& program, const QStringList& args, const QString& dir)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    // openssl reports its errors on the error channel; merged, they reach the warning below
    // through readAll().
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // waitForFinished is also false when the program could not be started or ran for more than 60
    // seconds, so both count as failures.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning() << program << args << process.readAll();
        return false;
    }
    return true;
}

// Details on regtest paying each amount to a key hash of its own.
payments::PaymentDetails Details(const std::vector<CAmount>& vAmounts)
{
    payments::PaymentDetails details;
    details.set_network("regtest");
    details.set_time(GetTime());
    // The angle brackets test escaping: the recipient's message must show them as HTML entities
    // and not as a tag.
    details.set_memo("for <tea>");
    // The first output pays the key hash of twenty bytes 0x41, the second that of twenty bytes
    // 0x42, and so on. AddressOf with the same fill gives the address a test then expects.
    unsigned char nFill = 0x41;
    for (const CAmount nAmount : vAmounts) {
        payments::Output* out = details.add_outputs();
        out->set_amount(uint64_t(nAmount));
        const CScript script = GetScriptForDestination(CKeyID(uint160(std::vector<unsigned char>(20, nFill++))));
        out->set_script(std::string(script.begin(), script.end()));
    }
    return details;
}

QString AddressOf(unsigned char nFill)
{
    return QString::fromStdString(EncodeDestination(CKeyID(uint160(std::vector<unsigned char>(20, nFill)))));
}

// What a server told the user and passed on.
struct Observed {
    // The spies record from here on, so an Observed is made before the fetch it watches; signals
    // emitted earlier are not counted.
    explicit Observed(PaymentServer& server)
        : received(&server, &PaymentServer::receivedPaymentRequest), messages(&server, &PaymentServer::message),
          acks(&server, &PaymentServer::receivedPaymentACK)
    {
    }
    // at(i) needs the signal to have arrived, so a test waits for it before reading. The same
    // holds for title, text and style, which unpack the three arguments of message in their order.
    SendCoinsRecipient recipient(int i = 0) const { return received.at(i).at(0).value<SendCoinsRecipient>(); }
    QString title(int i = 0) const { return messages.at(i).at(0).toString(); }
    QString text(int i = 0) const { return messages.at(i).at(1).toString(); }
    unsigned int style(int i = 0) const { return messages.at(i).at(2).toUInt(); }
    QSignalSpy received;
    QSignalSpy messages;
    QSignalSpy acks;
};

} // namespace

// The files under www/ link the tests with the merchant's process: a test writes a request or an
// answer there, lets a PaymentServer of its own fetch it, and checks the signals that an Observed
// recorded. One merchant serves the whole class, so the directory is shared, and a name such as
// signed.req is overwritten by the next test that writes it.
class PaymentServerNetTests : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QProcess merchant;
    QString strBase; // https://127.0.0.1:PORT
    // One key pair does both jobs: it signs the payment requests and serves the HTTPS connection.
    std::shared_ptr<EVP_PKEY> merchantKey;
    std::string strMerchantDer;
    // Declared before options, which are made on it and therefore have to be destroyed first.
    qttest::FakeNode node;
    // A pointer because the options are made in initTestCase, once SelectParams has chosen the
    // chain.
    std::unique_ptr<OptionsModel> options;

    QString Path(const QString& name) const { return dir.filePath("www/" + name); }
    bool Write(const QString& name, const QByteArray& data) const
    {
        QFile f(Path(name));
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    }
    // A missing file reads as empty bytes, the same as an empty one.
    QByteArray Read(const QString& name) const
    {
        QFile f(Path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The request of details, signed by the merchant's key with its certificate when fSigned.
    QByteArray Request(const payments::PaymentDetails& details, bool fSigned) const
    {
        payments::PaymentRequest request;
        request.set_serialized_payment_details(details.SerializeAsString());
        if (fSigned) {
            // One certificate is enough: the root signed it directly, so there is no intermediate
            // to send.
            payments::X509Certificates chain;
            chain.add_certificate(strMerchantDer);
            request.set_pki_type("x509+sha256");
            request.set_pki_data(chain.SerializeAsString());
            // The signature is made over the request with this field present but empty, so it is
            // set before serializing. The certificate and its type are covered too and have to be
            // in place by now.
            request.set_signature(std::string());
            const std::string strSigned = request.SerializeAsString();
            std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
            size_t nLength = 0;
            EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, merchantKey.get());
            EVP_DigestSign(ctx.get(), nullptr, &nLength, reinterpret_cast<const unsigned char*>(strSigned.data()),
                           strSigned.size());
            std::string sig(nLength, '\0');
            EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(&sig[0]), &nLength,
                           reinterpret_cast<const unsigned char*>(strSigned.data()), strSigned.size());
            // The size asked for first is an upper bound; the signature written may be shorter,
            // and leftover zero bytes would not belong to it.
            sig.resize(nLength);
            request.set_signature(sig);
        }
        return QByteArray::fromStdString(request.SerializeAsString());
    }

    // Starts httpsmerchant.py with the certificate and key of name, serving www/; gives its base URL.
    QString StartServer(QProcess& process, const QString& name) const
    {
        // The test learns the port from this file. Its name comes from the server's, so the
        // stranger's file does not collide with the merchant's.
        const QString portFile = dir.filePath(name + ".port");
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start("/usr/bin/python3",
                      {QString(CORVANE_SOURCE_DIR) + "/src/test/qt/httpsmerchant.py", dir.filePath("www"),
                       dir.filePath(name + ".pem"), dir.filePath(name + ".key"), portFile});
        if (!process.waitForStarted()) return QString();
        QFile port(portFile);
        // Looks up to 200 times at 50 ms, ten seconds in all. If the file has not come by then,
        // the open below fails and the empty result tells the caller.
        for (int i = 0; i < 200 && !port.exists(); i++)
            QTest::qWait(50);
        if (!port.open(QIODevice::ReadOnly)) return QString();
        return "https://127.0.0.1:" + QString::fromLatin1(port.readAll().trimmed());
    }

    // A server that does not listen for a second instance, with options, ready.
    std::unique_ptr<PaymentServer> ReadyServer()
    {
        auto server = std::make_unique<PaymentServer>(nullptr);
        // The server gets a plain pointer; the options belong to the test class and outlive the
        // servers, which are locals of the tests.
        server->setOptionsModel(options.get());
        server->uiReady();
        return server;
    }

    // Fetches through a URI's "r" parameter.
    static void Fetch(PaymentServer& server, const QString& url)
    {
        // Encoded so that the address stays a single parameter value, with : as %3A and / as %2F.
        // The reply arrives later through the event loop, so a caller has to wait for a signal.
        server.handleURIOrFile("corvane:?r=" + QString::fromLatin1(QUrl::toPercentEncoding(url)));
    }

    // Fetches the signed request with a payment URL on this server and gives its recipient.
    bool FetchPayable(PaymentServer& server, const QString& name, SendCoinsRecipient& recipient)
    {
        payments::PaymentDetails details = Details({200000000});
        // The payment URL and the merchant data go in before Request() signs, because the
        // signature covers the details.
        details.set_payment_url((strBase + "/pay/" + name).toStdString());
        details.set_merchant_data("order 17");
        if (!Write(name + ".req", Request(details, true))) return false;
        // These spies end with the function, so an Observed that the caller makes afterwards
        // starts from zero and does not count this fetch.
        Observed seen(server);
        Fetch(server, strBase + "/file/" + name + ".req");
        if (!seen.received.wait(WAIT_MS)) return false;
        recipient = seen.recipient();
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The spies keep signal arguments as QVariants, so the type is registered before the first
        // spy is made.
        qRegisterMetaType<SendCoinsRecipient>("SendCoinsRecipient");
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir("www"));
        // Has to agree with the network named in Details, as a request for another network is
        // refused. The choice holds for the whole process, so cleanupTestCase sets it back.
        SelectParams("regtest");
        options = std::make_unique<OptionsModel>(node);

        // A root and, under it, the merchant's certificate, which also serves HTTPS for 127.0.0.1.
        const QString d = dir.path();
        // The root needs CA:TRUE and keyCertSign to be accepted as the issuer of the merchant's
        // certificate.
        QVERIFY(Run("openssl",
                    {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                     "root.key", "-out", "root.pem", "-days", "2", "-subj", "/CN=Corvane test root", "-addext",
                     "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                    d));
        QVERIFY(Run("openssl",
                    {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", "merchant.key",
                     "-out", "merchant.csr", "-subj", QString("/CN=") + MERCHANT},
                    d));
        QFile ext(dir.filePath("merchant.ext"));
        QVERIFY(ext.open(QIODevice::WriteOnly));
        // The client connects by IP address, so the certificate has to name that address as an
        // alternative name; the common name is taken up by the merchant's name, which a signed
        // request shows.
        ext.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\n");
        ext.close();
        // x509 -req does not take extensions from the request by itself, so they are passed in
        // through the file written above.
        QVERIFY(Run("openssl",
                    {"x509", "-req", "-in", "merchant.csr", "-CA", "root.pem", "-CAkey", "root.key", "-CAcreateserial",
                     "-out", "merchant.pem", "-days", "2", "-extfile", "merchant.ext"},
                    d));

        FILE* keyFile = fopen(dir.filePath("merchant.key").toLocal8Bit().constData(), "r");
        QVERIFY(keyFile);
        // The deleter is given along with the pointer, so the shared_ptr frees the key through
        // OpenSSL.
        merchantKey.reset(PEM_read_PrivateKey(keyFile, nullptr, nullptr, nullptr), EVP_PKEY_free);
        fclose(keyFile);
        QVERIFY(merchantKey);
        FILE* certFile = fopen(dir.filePath("merchant.pem").toLocal8Bit().constData(), "r");
        QVERIFY(certFile);
        std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_X509(certFile, nullptr, nullptr, nullptr), X509_free);
        fclose(certFile);
        QVERIFY(cert);
        unsigned char* p = nullptr;
        const int nDer = i2d_X509(cert.get(), &p);
        strMerchantDer.assign(reinterpret_cast<const char*>(p), nDer);
        OPENSSL_free(p);

        // Trusted as for merchants and for HTTPS, and nothing else.
        PaymentServer::LoadRootCAs(PaymentServer::BuildRootStore(dir.filePath("root.pem").toStdString()), false);

        strBase = StartServer(merchant, "merchant");
        QVERIFY(!strBase.isEmpty());
    }
    void cleanupTestCase()
    {
        // kill() does not wait for the end of the process; waiting here lets it finish before the
        // QProcess and the temporary directory go.
        merchant.kill();
        merchant.waitForFinished();
        SelectParams("main");
    }

    // A signed request names its merchant; an unsigned one pays the same but is shown as unverified.
    void fetchRequest_data()
    {
        QTest::addColumn<bool>("fSigned");
        QTest::addColumn<QString>("merchant");
        QTest::newRow("signed") << true << MERCHANT;
        QTest::newRow("unsigned") << false << "";
    }
    void fetchRequest()
    {
        QFETCH(bool, fSigned);
        const QString name = fSigned ? "signed.req" : "unsigned.req";
        QVERIFY(Write(name, Request(Details({100000000, 50000000}), fSigned)));
        auto server = ReadyServer();
        Observed seen(*server);
        Fetch(*server, strBase + "/file/" + name);
        // wait() runs the event loop until the signal comes, which is also what lets the fetch
        // proceed.
        QVERIFY(seen.received.wait(WAIT_MS));
        QCOMPARE(seen.messages.size(), 0);
        const SendCoinsRecipient r = seen.recipient();
        // QTEST compares with the row's column of that name, which is why it is not fetched above.
        QTEST(r.authenticatedMerchant, "merchant");
        // With two outputs the recipient's address is a text of both, joined by an HTML line
        // break, and the amount below is their sum, 100000000 + 50000000.
        QCOMPARE(r.address, AddressOf(0x41) + "<br />" + AddressOf(0x42));
        QCOMPARE(r.amount, CAmount(150000000));
        QCOMPARE(r.message, QString("for &lt;tea&gt;"));
        QVERIFY(r.paymentRequest.IsInitialized());
    }

    // The limit holds whether the length is announced or not; a reply without one is cut off while it is still
    // arriving, not when it ends (the server would send for a minute).
    void sizeLimit_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("nSize");
        QTest::addColumn<bool>("fAccepted");
        QTest::newRow("50,000 bytes") << "file" << 50000 << true;
        QTest::newRow("50,001 bytes announced") << "file" << 50001 << false;
        // The file itself has the allowed size, so what the server sends after it is what breaks
        // the limit.
        QTest::newRow("50,000 bytes, then more, slowly") << "stream" << 50000 << false;
    }
    void sizeLimit()
    {
        QFETCH(QString, route);
        QFETCH(int, nSize);
        QFETCH(bool, fAccepted);
        // A memo that brings the request to exactly nSize bytes.
        payments::PaymentDetails details = Details({100000000});
        QByteArray data;
        // The memo grows a byte at a time from 200 below nSize, for 50000 from 49800, until the
        // request has the size wanted. The remaining fields take less than 200 bytes, so the first
        // try is too short; the check after the loop catches a miss.
        for (int nMemo = nSize - 200; nMemo < nSize && data.size() != nSize; nMemo++) {
            details.set_memo(std::string(nMemo, 'm'));
            data = Request(details, false);
        }
        QCOMPARE(data.size(), nSize);
        // The route and the size are part of the name, so a row cannot take the .aborted file of
        // another row for its own.
        const QString name = QString("size-%1-%2.req").arg(route).arg(nSize);
        QVERIFY(Write(name, data));

        auto server = ReadyServer();
        Observed seen(*server);
        const QString url = strBase + "/" + route + "/" + name;
        Fetch(*server, url);
        if (fAccepted) {
            QVERIFY(seen.received.wait(WAIT_MS));
            QCOMPARE(seen.messages.size(), 0);
            return;
        }
        QVERIFY(seen.messages.wait(WAIT_MS));
        QCOMPARE(seen.title(), QString("Payment request rejected"));
        // The count in the middle is left open, because for a stream it depends on how much had
        // arrived when the limit was noticed.
        QVERIFY2(seen.text().startsWith("Payment request " + url + " is too large ("), qPrintable(seen.text()));
        QVERIFY(seen.text().endsWith(" bytes, allowed 50000 bytes)."));
        QCOMPARE(seen.style(), ERROR_STYLE);
        // The file comes from another process, which notices the closed connection a little later
        // than the message here, so the test polls for it.
        if (route == "stream") QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(Path(name + ".aborted")), WAIT_MS);
        // Gives a late signal time to arrive; without the pause the two counts below could pass
        // before a second message or a wrongly accepted request came in.
        QTest::qWait(200);
        QCOMPARE(seen.received.size(), 0);
        QCOMPARE(seen.messages.size(), 1);
    }

    // A server that goes quiet without ending its reply gets an answer to the user once the transfer limit passes,
    // not a wait without end.
    void stalledReply()
    {
        QVERIFY(Write("stalled.req", Request(Details({100000000}), false)));
        auto server = ReadyServer();
        // In milliseconds; the message below shows it as 1.5 seconds. It has to stay well under
        // WAIT_MS, or the test would give up before the server does.
        server->setTransferTimeout(1500);
        Observed seen(*server);
        const QString url = strBase + "/stall/stalled.req";
        Fetch(*server, url);
        QVERIFY(seen.messages.wait(WAIT_MS));
        QCOMPARE(seen.title(), QString("Payment request error"));
        QCOMPARE(seen.text(), "Error communicating with " + url + ": the server sent nothing more for 1.5 seconds");
        QCOMPARE(seen.style(), ERROR_STYLE);
        QCOMPARE(seen.received.size(), 0);
    }

    // Only HTTPS is fetched: not plain HTTP, not a local file, and not through a redirect to HTTP.
    void refusedAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // No server is needed at this address: the expected text is the refusal of the scheme, not
        // a failed connection.
        QTest::newRow("http") << "http://127.0.0.1:1/file/signed.req"
                              << "Payment request rejected"
                              << "Payment request fetch URL http://127.0.0.1:1/file/signed.req is not secure: "
                                 "payment requests are fetched over HTTPS only.";
        const QString file = QUrl::fromLocalFile(Path("signed.req")).toString();
        QTest::newRow("file") << file << "Payment request rejected"
                              << "Payment request fetch URL " + file +
                                     " names a local file: a payment request file is opened by its file name.";
        // A path with a leading slash stands for the test's own server. The expected text stops
        // after the colon because the reason that follows is the network layer's wording.
        QTest::newRow("redirect to http") << "/tohttp/signed.req"
                                          << "Payment request error"
                                          << "Error communicating with /tohttp/signed.req: ";
    }
    void refusedAddresses()
    {
        QFETCH(QString, url);
        QFETCH(QString, text);
        QVERIFY(Write("signed.req", Request(Details({100000000}), true)));
        if (url.startsWith("/")) {
            url.prepend(strBase);
            text.replace(" /", " " + strBase + "/");
        }
        auto server = ReadyServer();
        Observed seen(*server);
        Fetch(*server, url);
        // Polls the count instead of calling wait(), which sees new signals only: a message
        // emitted before Fetch returned would be missed and the test would time out.
        QTRY_COMPARE_WITH_TIMEOUT(seen.messages.size(), 1, WAIT_MS);
        QTEST(seen.title(), "title");
        QVERIFY2(seen.text().startsWith(text), qPrintable(seen.text()));
        QCOMPARE(seen.style(), ERROR_STYLE);
        QTest::qWait(200);
        QCOMPARE(seen.received.size(), 0);
    }

    // A fetched request is checked like a file's: each refusal with its message.
    void refusedRequests_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        payments::PaymentDetails expired = Details({100000000});
        // A minute in the past, far enough that the strict comparison with the present time leaves
        // no doubt.
        expired.set_expires(uint64_t(GetTime() - 60));
        payments::PaymentDetails mainNet = Details({100000000});
        mainNet.set_network("main");
        // 1000 of the smallest units, at 100000000 to the coin, is the 0.00001000 CORV in the
        // expected message.
        const payments::PaymentDetails dust = Details({1000});
        QTest::newRow("expired") << Request(expired, true) << "Payment request rejected"
                                 << "Payment request expired.";
        QTest::newRow("another network") << Request(mainNet, true) << "Payment request rejected"
                                         << "Payment request network doesn't match client network.";
        QTest::newRow("dust") << Request(dust, false) << "Payment request error"
                              << QString("Requested payment amount of 0.00001000 CORV is too small (considered dust).");
        QTest::newRow("not a request") << QByteArray("hello") << "Payment request error"
                                       << "Payment request cannot be parsed!";
    }
    void refusedRequests()
    {
        QFETCH(QByteArray, data);
        // The row's name becomes a file name without spaces, so "another network" is served as
        // refused-another-network.req.
        const QString name = QString("refused-%1.req").arg(QTest::currentDataTag()).replace(' ', '-');
        QVERIFY(Write(name, data));
        auto server = ReadyServer();
        Observed seen(*server);
        Fetch(*server, strBase + "/file/" + name);
        QVERIFY(seen.messages.wait(WAIT_MS));
        QTEST(seen.title(), "title");
        QTEST(seen.text(), "text");
        QCOMPARE(seen.style(), ERROR_STYLE);
        QCOMPARE(seen.received.size(), 0);
    }

    // A server whose certificate chains to no trusted root: the SSL errors are shown, then the failed fetch.
    void untrustedServer()
    {
        QVERIFY(Run("openssl",
                    {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                     "stranger.key", "-out", "stranger.pem", "-days", "2", "-subj", "/CN=Stranger", "-addext",
                     "subjectAltName=IP:127.0.0.1"},
                    dir.path()));
        QProcess stranger;
        const QString strStranger = StartServer(stranger, "stranger");
        QVERIFY(!strStranger.isEmpty());
        QVERIFY(Write("signed.req", Request(Details({100000000}), true)));

        auto server = ReadyServer();
        Observed seen(*server);
        Fetch(*server, strStranger + "/file/signed.req");
        // Two messages are due from one fetch: the SSL errors first, then the failure of the
        // request itself.
        QTRY_COMPARE_WITH_TIMEOUT(seen.messages.size(), 2, WAIT_MS);
        // Stopped before the checks, since a failing one returns from the function and would leave
        // the process running until its QProcess is destroyed.
        stranger.kill();
        stranger.waitForFinished();
        QCOMPARE(seen.title(0), QString("Network request error"));
        QVERIFY2(seen.text(0).contains("self-signed"), qPrintable(seen.text(0)));
        QVERIFY(seen.text(0).endsWith("\n"));
        QCOMPARE(seen.style(0), ERROR_STYLE);
        QCOMPARE(seen.title(1), QString("Payment request error"));
        QVERIFY(seen.text(1).startsWith("Error communicating with " + strStranger + "/file/signed.req: "));
        QCOMPARE(seen.received.size(), 0);
    }

    // With a proxy in the options, fetches go through it: here a listener that takes the SOCKS5 greeting and no more.
    void proxy()
    {
        QTcpServer proxy;
        QVERIFY(proxy.listen(QHostAddress::LocalHost));
        qttest::FakeNode proxiedNode;
        proxiedNode.strProxyHost = "127.0.0.1";
        proxiedNode.nProxyPort = proxy.serverPort();
        // Options of their own, because the proxy comes from the node they are made on and the
        // shared node has none set here. The server is declared after them and so is destroyed
        // first.
        OptionsModel proxiedOptions(proxiedNode);
        PaymentServer server(nullptr);
        server.setOptionsModel(&proxiedOptions);
        server.uiReady();
        Observed seen(server);
        // Whether the file exists does not matter: the proxy does not answer the greeting, so the
        // request does not get as far as the merchant.
        Fetch(server, strBase + "/file/signed.req");

        QVERIFY(proxy.waitForNewConnection(WAIT_MS));
        std::unique_ptr<QTcpSocket> client(proxy.nextPendingConnection());
        // The connection is accepted before its first bytes are read, so the test runs the event
        // loop until some are there.
        QTRY_VERIFY_WITH_TIMEOUT(client->bytesAvailable() > 0, WAIT_MS);
        // A SOCKS5 greeting opens with the protocol version, 5; this tells it from a TLS or HTTP
        // connection made straight to the port.
        QCOMPARE(client->read(1), QByteArray("\x05"));
        QCOMPARE(seen.received.size(), 0);
    }

    // The Payment carries the merchant's data, the transaction and a refund address of the wallet, made once per
    // merchant; the acknowledgement's memo is shown, also by a server that does not serve the hand-over socket.
    void paymentACK()
    {
        payments::PaymentACK ack;
        // An acknowledgement has to contain the payment it answers; the "no payment field" row
        // below shows one without it being refused.
        ack.mutable_payment()->set_merchant_data("order 17");
        ack.set_memo("Thanks <3");
        // The merchant answers a post to /pay/ack with this file.
        QVERIFY(Write("ack", QByteArray::fromStdString(ack.SerializeAsString())));

        auto server = ReadyServer();
        QVERIFY(!server->isListening());
        SendCoinsRecipient recipient;
        QVERIFY(FetchPayable(*server, "ack", recipient));
        QCOMPARE(recipient.authenticatedMerchant, QString(MERCHANT));

        qttest::FakeWallet wallet;
        // The bytes need not form a valid transaction: they are passed on unread, and the test
        // checks that they arrive unchanged.
        const QByteArray tx = QByteArray::fromHex("0100000001deadbeef");
        // Made after FetchPayable, so that the counts below concern the payment alone.
        Observed seen(*server);
        server->fetchPaymentACK(&wallet, recipient, tx);
        QVERIFY(seen.acks.wait(WAIT_MS));
        QCOMPARE(seen.acks.at(0).at(0).toString(), QString("Thanks &lt;3"));
        QCOMPARE(seen.messages.size(), 1);
        QCOMPARE(seen.title(), QString("Payment acknowledged"));
        QCOMPARE(seen.text(), QString("Thanks &lt;3"));
        QCOMPARE(seen.style(), CClientUIInterface::ICON_INFORMATION | CClientUIInterface::MODAL);

        payments::Payment payment;
        // The merchant keeps the body posted to it in this file, which lets the test read what was
        // really sent over the connection.
        const QByteArray posted = Read("ack.posted");
        QVERIFY(payment.ParseFromArray(posted.constData(), posted.size()));
        QCOMPARE(payment.merchant_data(), std::string("order 17"));
        QCOMPARE(payment.transactions_size(), 1);
        QCOMPARE(QByteArray::fromStdString(payment.transactions(0)), tx);
        QVERIFY(!payment.has_memo());
        QCOMPARE(payment.refund_to_size(), 1);
        QVERIFY(!payment.refund_to(0).has_amount());
        // The wallet is new, so the refund key is the first one it makes, number 1.
        const CKeyID refundKey = qttest::FakeWallet::MakeFakeKey(1).GetID();
        const CScript refundScript = GetScriptForDestination(refundKey);
        QCOMPARE(payment.refund_to(0).script(), std::string(refundScript.begin(), refundScript.end()));
        // The first line is the type of what was posted, the second the type asked for in reply.
        QCOMPARE(Read("ack.headers"), QByteArray("application/corvane-payment\napplication/corvane-paymentack\n"));
        // at() throws when the address is missing, so this also checks that the refund address was
        // entered in the address book.
        const interfaces::AddressBookRow& row = wallet.mapAddressBook.at(EncodeDestination(refundKey));
        QCOMPARE(row.strLabel, std::string("Refund from ") + MERCHANT);
        QCOMPARE(row.strPurpose, std::string("refund"));

        // A second payment to the merchant refunds to the same address; no key is taken.
        QFile::remove(Path("ack.posted"));
        // The earlier posted file has been removed, so what is read below can only come from this
        // post and not from the first one.
        server->fetchPaymentACK(&wallet, recipient, tx);
        QVERIFY(seen.acks.wait(WAIT_MS));
        // Still 1 after two payments: the second found the refund address of the first again.
        QCOMPARE(wallet.nKeysMade, 1);
        const QByteArray second = Read("ack.posted");
        QVERIFY(payment.ParseFromArray(second.constData(), second.size()));
        QCOMPARE(payment.refund_to(0).script(), std::string(refundScript.begin(), refundScript.end()));

        // A locked wallet without keys still pays; the Payment then has no refund address.
        qttest::FakeWallet locked;
        // Locked and without an address made earlier for this merchant, so the wallet has nothing
        // to refund to.
        locked.status = interfaces::EncryptionStatus::Locked;
        QFile::remove(Path("ack.posted"));
        server->fetchPaymentACK(&locked, recipient, tx);
        QVERIFY(seen.acks.wait(WAIT_MS));
        const QByteArray third = Read("ack.posted");
        QVERIFY(payment.ParseFromArray(third.constData(), third.size()));
        QCOMPARE(payment.refund_to_size(), 0);
    }

    // What the merchant answers must be an acknowledgement, and within the limit; a payment URL must be HTTPS.
    void paymentACKRefused_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("paymentUrl");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        payments::PaymentACK noPayment;
        // Serialized in the partial form below, since the required payment is missing and the
        // complete form would not write the message.
        noPayment.set_memo("thanks");
        QTest::newRow("no payment field")
            << QByteArray::fromStdString(noPayment.SerializePartialAsString()) << "/pay/bad"
            << "Payment request error"
            << "Bad response from server /pay/bad";
        // The content does not matter: the size is refused first, with its own message instead of
        // the bad response of the row above.
        QTest::newRow("50,001 bytes") << QByteArray(50001, 'a') << "/pay/bad"
                                      << "Payment request rejected"
                                      << "Payment request /pay/bad is too large (50001 bytes, allowed 50000 bytes).";
        // The reply stays unused, as the address is refused before anything is posted. The text
        // makes clear that the payment itself has gone out.
        QTest::newRow("http") << QByteArray() << "http://127.0.0.1:1/pay/bad"
                              << "Payment request error"
                              << "The payment was sent, but not reported to the merchant: "
                                 "http://127.0.0.1:1/pay/bad is not a secure (HTTPS) address.";
    }
    void paymentACKRefused()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, paymentUrl);
        QFETCH(QString, text);
        QVERIFY(Write("bad", reply));
        if (paymentUrl.startsWith("/")) {
            paymentUrl.prepend(strBase);
            text.replace(" /", " " + strBase + "/");
        }
        auto server = ReadyServer();
        SendCoinsRecipient recipient;
        QVERIFY(FetchPayable(*server, "bad", recipient));
        // The request is fetched with a good payment URL and then given the row's, so the refusal
        // comes from the payment step and not from the fetch. The rebuilt request is unsigned,
        // while the other fields of recipient stay as they were.
        payments::PaymentDetails details = recipient.paymentRequest.parsedDetails();
        details.set_payment_url(paymentUrl.toStdString());
        payments::PaymentRequest request;
        request.set_serialized_payment_details(details.SerializeAsString());
        QVERIFY(recipient.paymentRequest.parse(QByteArray::fromStdString(request.SerializeAsString())));

        qttest::FakeWallet wallet;
        Observed seen(*server);
        server->fetchPaymentACK(&wallet, recipient, QByteArray("tx"));
        // The plain HTTP row may be refused before fetchPaymentACK returns, so the count is polled
        // rather than a new signal awaited.
        QTRY_COMPARE_WITH_TIMEOUT(seen.messages.size(), 1, WAIT_MS);
        QTEST(seen.title(), "title");
        QCOMPARE(seen.text(), text);
        QCOMPARE(seen.style(), ERROR_STYLE);
        // Time for a stray acknowledgement or a second message to show up before the counts are
        // checked.
        QTest::qWait(200);
        QCOMPARE(seen.acks.size(), 0);
        QCOMPARE(seen.messages.size(), 1);
    }
};

CORVANE_QT_TEST(PaymentServerNetTests)

#include "paymentserver_net_tests.moc"
