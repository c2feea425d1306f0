// The payment server: command-line items and the network they select, the deferral until the window is ready,
// URIs and request files, and the hand-over between two servers over a real local socket, with writers that send
// nothing, too much or garbage.
#include "qt/models/paymentserver.h"

#include "qt/models/optionsmodel.h"
#include "qt/models/paymenturi.h"
#include "script/standard.h"
#include "test/qt/fakenode.h"
#include "test/qt/netconfig.h"
#include "test/qt/qttest_registry.h"
#include "util/datadir.h"
#include "util/ui_interface.h"
#include "util/utiltime.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using qttest::NetConfig;

namespace {

const unsigned int WARNING = CClientUIInterface::ICON_WARNING;
const unsigned int ERROR_STYLE = CClientUIInterface::MSG_ERROR;
const char* const CANNOT_PARSE =
    "URI cannot be parsed! This can be caused by an invalid Corvane address or malformed URI parameters.";
const char* const FILE_UNREADABLE =
    "Payment request file cannot be read! This can be caused by an invalid payment request file.";

// The hand-over socket's name for the selected network's data directory, as the application names it.
QString ServerName() { return PaymentServer::ipcServerName(GetDataDir(true).string()); }

// ipcParseCommandLine with these arguments after a program name.
void ParseCommandLine(interfaces::Node& node, const QStringList& args)
{
    std::vector<std::string> vStrings{"corvane-qt"};
    for (const QString& arg : args)
        vStrings.push_back(arg.toStdString());
    std::vector<char*> vArgs;
    for (std::string& s : vStrings)
        vArgs.push_back(&s[0]);
    PaymentServer::ipcParseCommandLine(node, int(vArgs.size()), vArgs.data());
}

// A serialised request on network paying each amount to a key hash of the network (or to the script, when given).
QByteArray Request(const std::string& strNetwork, const std::vector<CAmount>& vAmounts, int64_t nExpires = 0,
                   const CScript& script = CScript())
{
    payments::PaymentDetails details;
    details.set_network(strNetwork);
    details.set_time(GetTime());
    if (nExpires) details.set_expires(uint64_t(nExpires));
    details.set_memo("for <tea>");
    unsigned char nFill = 0x21;
    for (const CAmount nAmount : vAmounts) {
        payments::Output* out = details.add_outputs();
        out->set_amount(uint64_t(nAmount));
        const CScript payTo =
            script.empty() ? GetScriptForDestination(CKeyID(uint160(std::vector<unsigned char>(20, nFill++)))) : script;
        out->set_script(std::string(payTo.begin(), payTo.end()));
    }
    payments::PaymentRequest request;
    request.set_serialized_payment_details(details.SerializeAsString());
    return QByteArray::fromStdString(request.SerializeAsString());
}

// What a server told the user and passed on.
struct Observed {
    explicit Observed(PaymentServer& server)
        : received(&server, &PaymentServer::receivedPaymentRequest), messages(&server, &PaymentServer::message)
    {
    }
    QStringList addresses() const
    {
        QStringList v;
        for (const QList<QVariant>& args : received)
            v << args.at(0).value<SendCoinsRecipient>().address;
        return v;
    }
    SendCoinsRecipient recipient(int i = 0) const { return received.at(i).at(0).value<SendCoinsRecipient>(); }
    QSignalSpy received;
    QSignalSpy messages;
};

// A socket file at the server name with no one listening behind it, as a crashed instance leaves it.
bool MakeStaleSocket(const QString& name)
{
    const QByteArray path = QFile::encodeName(QDir::tempPath() + "/" + name);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path) - 1);
    const bool fBound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return fBound && QFileInfo::exists(QString::fromLocal8Bit(path));
}

} // namespace

class PaymentServerTests : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    qttest::FakeNode node;
    std::unique_ptr<OptionsModel> options;

    // A server that does not listen, with options, and ready.
    std::unique_ptr<PaymentServer> ReadyServer()
    {
        auto server = std::make_unique<PaymentServer>(nullptr);
        server->setOptionsModel(options.get());
        server->uiReady();
        return server;
    }
    QString WriteFile(const QString& name, const QByteArray& data)
    {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) return QString();
        return f.fileName();
    }

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<SendCoinsRecipient>("SendCoinsRecipient");
        QVERIFY(dir.isValid());
        SelectParams("main");
        options = std::make_unique<OptionsModel>(node);
    }
    void cleanup() { SelectParams("main"); }

    // Each row: the network the options chose, the arguments, the network then selected and the items kept.
    void commandLine_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("network");
        QTest::addColumn<QStringList>("kept"); // indexes into args

        const QString mainUri = "corvane:" + NetConfig("main", false).address(0x11) + "?amount=1";
        const QString mainCash = NetConfig("main", true).address(0x12);
        const QString testCash = NetConfig("test", true).address(0x13) + "?label=x";
        const QString regCash = NetConfig("regtest", true).address(0x14);
        const QString testLegacy = "corvane:" + NetConfig("test", false).address(0x15);
        QTest::newRow("options and a main URI")
            << "main" << QStringList{"-regtest", mainUri} << "main" << QStringList{"1"};
        QTest::newRow("a cash address of the main network")
            << "test" << QStringList{mainCash} << "main" << QStringList{"0"};
        QTest::newRow("a test URI selects the test network")
            << "main" << QStringList{testCash} << "test" << QStringList{"0"};
        QTest::newRow("a regtest URI selects regtest")
            << "main" << QStringList{regCash} << "regtest" << QStringList{"0"};
        QTest::newRow("the scheme in capitals")
            << "main" << QStringList{"CORVANE:" + mainUri.mid(8)} << "main" << QStringList{"0"};
        // Test network and regtest share their Base58 prefixes: the chosen network keeps such a URI.
        QTest::newRow("a shared Base58 address stays on regtest")
            << "regtest" << QStringList{testLegacy} << "regtest" << QStringList{"0"};
        QTest::newRow("a shared Base58 address from main")
            << "main" << QStringList{testLegacy} << "test" << QStringList{"0"};
        QTest::newRow("the first network wins")
            << "main" << QStringList{testCash, mainUri, regCash, testLegacy} << "test" << QStringList{"0", "3"};
        QTest::newRow("only r, no address")
            << "main" << QStringList{"corvane:?r=http%3A%2F%2Fexample.invalid%2Fr"} << "main" << QStringList{};
        QTest::newRow("not a payment item")
            << "test" << QStringList{"hello", "corvane:nonsense"} << "test" << QStringList{};
    }
    void commandLine()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, args);
        QFETCH(QStringList, kept);
        SelectParams(start.toStdString());
        ParseCommandLine(node, args);
        QTEST(QString::fromStdString(Params().NetworkId()), "network");

        // The kept items come out, in order, once a server is ready.
        auto server = std::make_unique<PaymentServer>(nullptr);
        server->setOptionsModel(options.get());
        Observed seen(*server);
        server->uiReady();
        QCOMPARE(seen.received.size(), kept.size());
        for (int i = 0; i < kept.size(); i++) {
            SendCoinsRecipient expected;
            QVERIFY(GUIUtil::parseCorvaneURI(args.at(kept.at(i).toInt()).section(':', 0, 0).toLower(),
                                             args.at(kept.at(i).toInt()), &expected));
            QCOMPARE(seen.recipient(i).address, expected.address);
        }
    }

    // A request file names its network; an argument starting with "-" is never a file, even when one exists.
    void commandLineFiles()
    {
        const QString testFile = WriteFile("test.req", Request("test", {100000}));
        QVERIFY(!WriteFile("-main.req", Request("main", {100000})).isEmpty());
        QVERIFY(QDir::setCurrent(dir.path()));
        ParseCommandLine(node, {"-main.req", testFile});
        QCOMPARE(QString::fromStdString(Params().NetworkId()), QString("test"));

        auto server = std::make_unique<PaymentServer>(nullptr);
        server->setOptionsModel(options.get());
        Observed seen(*server);
        server->uiReady();
        QCOMPARE(seen.addresses(), QStringList{NetConfig("test", false).address(0x21)});
    }

    // Until uiReady, URIs, files and file-open events are only kept; then they are handled in the order received.
    void deferral()
    {
        QObject app;
        PaymentServer server(&app);
        server.setOptionsModel(options.get());
        Observed seen(server);
        const QString a = "corvane:" + NetConfig("main", false).address(0x31);
        const QString b = "corvane:" + NetConfig("main", false).address(0x32);
        const QString c = "corvane:" + NetConfig("main", false).address(0x33);
        const QString file = WriteFile("deferred.req", Request("main", {100000}));

        server.handleURIOrFile(a);
        QFileOpenEvent fileEvent(file);
        QVERIFY(QCoreApplication::sendEvent(&app, &fileEvent));
        QFileOpenEvent urlEvent{QUrl(b)};
        QVERIFY(QCoreApplication::sendEvent(&app, &urlEvent));
        QFileOpenEvent emptyEvent{QString()};
        QVERIFY(QCoreApplication::sendEvent(&app, &emptyEvent)); // swallowed
        server.handleURIOrFile(c);
        QCOMPARE(seen.received.size(), 0);

        server.uiReady();
        QCOMPARE(seen.messages.size(), 0);
        QCOMPARE(seen.addresses(), (QStringList{a.mid(8), NetConfig("main", false).address(0x21), b.mid(8), c.mid(8)}));
        // Ready: at once.
        server.handleURIOrFile(a);
        QCOMPARE(seen.received.size(), 5);
    }

    // One URI on the main network: the recipient, a message, or nothing at all.
    void handleURI_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("label"); // of the recipient; "-" when none is expected
        QTest::addColumn<QString>("title"); // of the message; empty when none is expected
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("style");

        const QString addr = NetConfig("main", false).address(0x41);
        const QString testAddr = NetConfig("test", false).address(0x41);
        QTest::newRow("valid") << "corvane:" + addr + "?amount=1.5&label=Tea%20shop"
                               << "Tea shop"
                               << ""
                               << "" << 0u;
        QTest::newRow("scheme in mixed case") << "CorVane:" + addr + "?label=a"
                                              << "a"
                                              << ""
                                              << "" << 0u;
        QTest::newRow("written with slashes") << "corvane://" + addr << ""
                                              << ""
                                              << "" << 0u;
        QTest::newRow("cash address") << NetConfig("main", true).address(0x41) << ""
                                      << ""
                                      << "" << 0u;
        QTest::newRow("unknown req- key") << "corvane:" + addr + "?req-colour=red"
                                          << "-"
                                          << "URI handling" << CANNOT_PARSE << WARNING;
        QTest::newRow("bad amount") << "corvane:" + addr + "?amount=1.2.3"
                                    << "-"
                                    << "URI handling" << CANNOT_PARSE << WARNING;
        QTest::newRow("address of another network") << "corvane:" + testAddr << "-"
                                                    << "URI handling"
                                                    << "Invalid payment address " + testAddr << ERROR_STYLE;
        QTest::newRow("invalid fetch URL") << "corvane:" + addr + "?r=http%3A%2F%2F%5B%3A%3A1"
                                           << "-"
                                           << "URI handling"
                                           << "Payment request fetch URL is invalid: " << WARNING;
        QTest::newRow("neither URI nor file") << "bitcoin:" + addr << "-"
                                              << ""
                                              << "" << 0u;
    }
    void handleURI()
    {
        QFETCH(QString, uri);
        QFETCH(QString, label);
        QFETCH(QString, title);
        auto server = ReadyServer();
        Observed seen(*server);
        server->handleURIOrFile(uri);

        QCOMPARE(seen.received.size(), label == "-" ? 0 : 1);
        if (label != "-") QCOMPARE(seen.recipient().label, label);
        QCOMPARE(seen.messages.size(), title.isEmpty() ? 0 : 1);
        if (!title.isEmpty()) {
            QCOMPARE(seen.messages.at(0).at(0).toString(), title);
            QFETCH(QString, text);
            QVERIFY2(seen.messages.at(0).at(1).toString().startsWith(text),
                     qPrintable(seen.messages.at(0).at(1).toString()));
            QTEST(seen.messages.at(0).at(2).toUInt(), "style");
        }
    }

    // A URI with an address and "r" only goes for the fetch, here one refused without touching the network.
    void fetchOnly()
    {
        auto server = ReadyServer();
        Observed seen(*server);
        server->handleURIOrFile("corvane:" + NetConfig("main", false).address(0x42) +
                                "?amount=1&r=http%3A%2F%2F127.0.0.1%3A1%2Freq");
        QCOMPARE(seen.received.size(), 0);
        QCOMPARE(seen.messages.size(), 1);
        QCOMPARE(seen.messages.at(0).at(0).toString(), QString("Payment request rejected"));
        QVERIFY(seen.messages.at(0).at(1).toString().contains("http://127.0.0.1:1/req"));
    }

    // Request files on the main network: what passes and why the others are refused.
    void requestFiles_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("title"); // empty when the request is received
        QTest::addColumn<QString>("text");

        const CScript opReturn = CScript() << OP_RETURN;
        QTest::newRow("two outputs") << Request("main", {100000, 250000}) << ""
                                     << "";
        QTest::newRow("other network") << Request("test", {100000}) << "Payment request rejected"
                                       << "Payment request network doesn't match client network.";
        QTest::newRow("expired") << Request("main", {100000}, GetTime() - 60) << "Payment request rejected"
                                 << "Payment request expired.";
        QTest::newRow("dust") << Request("main", {1}) << "Payment request error"
                              << "Requested payment amount of 0.00000001 CORV is too small (considered dust).";
        QTest::newRow("amount of 2^63") << Request("main", {std::numeric_limits<CAmount>::min()})
                                        << "Payment request rejected"
                                        << "Invalid payment request.";
        QTest::newRow("sum out of range")
            << Request("main", {std::numeric_limits<CAmount>::max(), 100000}) << "Payment request rejected"
            << "Invalid payment request.";
        QTest::newRow("unverified script") << Request("main", {0}, 0, opReturn) << "Payment request rejected"
                                           << "Unverified payment requests to custom payment scripts are unsupported.";
        QTest::newRow("not a request") << QByteArray("garbage") << "Payment request file handling" << FILE_UNREADABLE;
    }
    void requestFiles()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, title);
        const QString file = WriteFile(QString(QTest::currentDataTag()) + ".req", data);
        auto server = ReadyServer();
        Observed seen(*server);
        server->handleURIOrFile(file);

        QCOMPARE(seen.received.size(), title.isEmpty() ? 1 : 0);
        QCOMPARE(seen.messages.size(), title.isEmpty() ? 0 : 1);
        if (title.isEmpty()) {
            const SendCoinsRecipient r = seen.recipient();
            QCOMPARE(r.address,
                     NetConfig("main", false).address(0x21) + "<br />" + NetConfig("main", false).address(0x22));
            QCOMPARE(r.amount, CAmount(350000));
            QCOMPARE(r.message, QString("for &lt;tea&gt;"));
            QVERIFY(r.paymentRequest.IsInitialized());
            QVERIFY(r.authenticatedMerchant.isEmpty());
        } else {
            QCOMPARE(seen.messages.at(0).at(0).toString(), title);
            QTEST(seen.messages.at(0).at(1).toString(), "text");
        }
    }

    // What is not a regular file of a size within the limit is refused without reading it: a FIFO without a writer
    // would block the window for good, a device or a huge file would fill memory.
    void requestFilesRefusedUnread()
    {
        const QString fifo = dir.filePath("fifo.req");
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QFile huge(dir.filePath("huge.req"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(qint64(4) << 30)); // sparse: no disk is used
        huge.close();
        const QString limit = WriteFile("limit.req", QByteArray(int(BIP70_MAX_PAYMENTREQUEST_SIZE) + 1, 'x'));

        for (const QString& file : {fifo, QString("/dev/zero"), huge.fileName(), limit, dir.path()}) {
            PaymentRequestPlus request;
            QVERIFY2(!PaymentServer::readPaymentRequestFromFile(file, request), qPrintable(file));
        }
        QTest::ignoreMessage(QtWarningMsg, "PaymentServer::verifySize: Payment request too large (50001 bytes, "
                                           "allowed 50000 bytes).");
        PaymentRequestPlus request;
        QVERIFY(!PaymentServer::readPaymentRequestFromFile(limit, request));

        auto server = ReadyServer();
        Observed seen(*server);
        server->handleURIOrFile(fifo);
        QCOMPARE(seen.messages.size(), 1);
        QCOMPARE(seen.messages.at(0).at(1).toString(), QString(FILE_UNREADABLE));
    }

    // A second server finds the first answering and leaves its socket alone; items go over the socket to the first.
    // The socket is this user's only; a stale one, which no one answers, is replaced.
    void handOver()
    {
        const QString name = ServerName();
        QVERIFY(name.startsWith("CorvaneQt"));
        QVERIFY(!PaymentServer::ipcSendCommandLine(ServerName())); // nothing to hand over

        QVERIFY(MakeStaleSocket(name));
        PaymentServer first(nullptr, ServerName());
        QVERIFY(first.isListening());
        struct stat st;
        QCOMPARE(stat(QFile::encodeName(QDir::tempPath() + "/" + name).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 077), 0);
        first.setOptionsModel(options.get());
        first.uiReady();
        Observed seen(first);

        PaymentServer second(nullptr, ServerName());
        QVERIFY(!second.isListening());
        QVERIFY(first.isListening());

        const QString a = "corvane:" + NetConfig("main", false).address(0x51) + "?label=first";
        const QString b = "CORVANE:" + NetConfig("main", false).address(0x52);
        ParseCommandLine(node, {a, b});
        QVERIFY(PaymentServer::ipcSendCommandLine(ServerName()));
        QTRY_COMPARE(seen.received.size(), 2);
        QCOMPARE(seen.addresses(),
                 (QStringList{NetConfig("main", false).address(0x51), NetConfig("main", false).address(0x52)}));
        QCOMPARE(seen.recipient(0).label, QString("first"));

        // The kept items are spent here, not in the next test.
        auto drain = std::make_unique<PaymentServer>(nullptr);
        drain->uiReady();
    }

    // A local writer that sends nothing, too much or a malformed length loses its connection, and the server goes
    // on taking good items meanwhile.
    void hostileWriters()
    {
        PaymentServer server(nullptr, ServerName());
        QVERIFY(server.isListening());
        server.setHandOverTimeout(200);
        server.setOptionsModel(options.get());
        server.uiReady();
        Observed seen(server);

        QLocalSocket silent;
        silent.connectToServer(ServerName());
        QVERIFY(silent.waitForConnected(1000));

        QLocalSocket oversized;
        oversized.connectToServer(ServerName());
        QVERIFY(oversized.waitForConnected(1000));
        QByteArray huge;
        QDataStream(&huge, QIODevice::WriteOnly) << quint32(10 * 1000 * 1000);
        huge.append(PaymentServer::MAX_HANDOVER_BYTES, 'a');
        oversized.write(huge);

        QLocalSocket odd;
        odd.connectToServer(ServerName());
        QVERIFY(odd.waitForConnected(1000));
        odd.write(QByteArray::fromHex("00000003616263"));

        // A good writer is not held up by the others.
        ParseCommandLine(node, {"corvane:" + NetConfig("main", false).address(0x61)});
        QVERIFY(PaymentServer::ipcSendCommandLine(ServerName()));
        QTRY_COMPARE(seen.received.size(), 1);

        for (QLocalSocket* socket : {&silent, &oversized, &odd}) {
            if (socket->state() != QLocalSocket::UnconnectedState) {
                QSignalSpy gone(socket, &QLocalSocket::disconnected);
                QVERIFY(gone.wait(5000));
            }
        }
        QCOMPARE(seen.received.size(), 1);
        QCOMPARE(seen.messages.size(), 0);

        auto drain = std::make_unique<PaymentServer>(nullptr);
        drain->uiReady();
    }
};

CORVANE_QT_TEST(PaymentServerTests)

#include "paymentserver_tests.moc"
