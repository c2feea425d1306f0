#include "qt/models/paymentserver.h"

#include "consensus/chainparams.h"
#include "interfaces/node.h"
#include "interfaces/wallet.h"
#include "key/config.h"
#include "key/dstencode.h"
#include "primitives/transaction.h"
#include "qt/models/handovermessage.h"
#include "qt/models/optionsmodel.h"
#include "qt/models/paymenturi.h"
#include "qt/util/corvaneunits.h"
#include "qt/util/guiutil.h"
#include "script/standard.h"
#include "util/chainparamsbase.h"
#include "util/clientversion.h"
#include "util/ui_interface.h"
#include "util/utiltime.h"

#include <QApplication>
#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QHash>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct X509StoreDeleter {
    void operator()(X509_STORE* p) const { X509_STORE_free(p); }
};
struct X509Deleter {
    void operator()(X509* p) const { X509_free(p); }
};

// Written by LoadRootCAs during start-up, before the saved requests are checked (null until then: no merchant
// verifies); read without a lock afterwards, in the GUI thread only.
std::unique_ptr<X509_STORE, X509StoreDeleter> certStore;
// Set with certStore, read the same way.
bool fAllowSelfSignedRootCert = false;

// The value of -rootcertificates that stands for the system's own roots.
const char* const SYSTEM_ROOTS = "-system-";

// The command-line items, and while the user interface is not ready every URI or file that arrives, in the order
// received. GUI thread only.
QList<QString> savedPaymentRequests;

// The networks a command-line item is tried against, in this order.
const std::string* const CANDIDATE_NETWORKS[] = {&CBaseChainParams::MAIN, &CBaseChainParams::TESTNET,
                                                 &CBaseChainParams::REGTEST};

// How long a second instance waits for the running one to take its connection, and then its bytes.
const int HANDOVER_CLIENT_TIMEOUT_MS = 1000;
const QDataStream::Version HANDOVER_STREAM_VERSION = HandOverMessage::STREAM_VERSION;

// s with its leading scheme and colon written as scheme is written, when s starts with them in any letter case;
// a null text when it does not.
QString WithSchemeAsWritten(const QString& scheme, const QString& s)
{
    const QString strPrefix = scheme + ":";
    if (!s.startsWith(strPrefix, Qt::CaseInsensitive)) return QString();
    return strPrefix + s.mid(strPrefix.size());
}

// The address of s as a URI of the network's cash-address or legacy scheme; empty when s is no such URI.
QString ipcParseURI(const QString& s, const CChainParams& params, bool fUseCashAddr)
{
    const QString scheme = GUIUtil::corvaneURIScheme(params, fUseCashAddr);
    const QString strURI = WithSchemeAsWritten(scheme, s);
    if (strURI.isNull()) return QString();
    SendCoinsRecipient r;
    if (!GUIUtil::parseCorvaneURI(scheme, strURI, &r)) return QString();
    return r.address;
}

// Whether s is a URI, of either scheme, whose address is valid on the network.
bool IsURIOfNetwork(const QString& s, const std::string& strNetwork)
{
    const CChainParams& params = Params(strNetwork);
    for (const bool fUseCashAddr : {true, false}) {
        const QString strAddress = ipcParseURI(s, params, fUseCashAddr);
        if (!strAddress.isEmpty() && IsValidDestinationString(strAddress.toStdString(), params)) return true;
    }
    return false;
}

void ReportInvalidCertificate(const QSslCertificate& cert)
{
    qDebug().nospace().noquote() << QString("%1: Payment server found an invalid certificate: ").arg(__func__)
                                 << cert.serialNumber() << " " << cert.subjectInfo(QSslCertificate::CommonName) << " "
                                 << cert.subjectInfo(QSslCertificate::DistinguishedNameQualifier) << " "
                                 << cert.subjectInfo(QSslCertificate::OrganizationalUnitName);
}

} // namespace

// Command line and hand-over

void PaymentServer::ipcParseCommandLine(interfaces::Node& node, int argc, char* argv[])
{
    // The network the options chose is tried first: the test network and regtest share their Base58 prefixes, so
    // a regtest address would otherwise always be taken for one of the test network.
    std::vector<std::string> vNetworks{Params().NetworkId()};
    for (const std::string* pNetwork : CANDIDATE_NETWORKS) {
        if (*pNetwork != vNetworks.front()) vNetworks.push_back(*pNetwork);
    }

    std::string strChosen;
    for (int i = 1; i < argc; i++) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith("-")) continue;

        std::string strNetwork;
        for (const std::string& strCandidate : vNetworks) {
            if (IsURIOfNetwork(arg, strCandidate)) {
                strNetwork = strCandidate;
                break;
            }
        }
        if (strNetwork.empty() && QFile::exists(arg)) {
            PaymentRequestPlus request;
            if (readPaymentRequestFromFile(arg, request)) {
                for (const std::string* pNetwork : CANDIDATE_NETWORKS) {
                    if (request.parsedDetails().network() == *pNetwork) strNetwork = *pNetwork;
                }
            }
        }

        if (strNetwork.empty()) {
            qWarning().noquote()
                << "PaymentServer::ipcSendCommandLine: Payment request file or URI does not exist or is invalid: "
                << arg;
            continue;
        }
        if (!strChosen.empty() && strNetwork != strChosen) {
            qWarning().noquote() << "PaymentServer::ipcSendCommandLine: Payment request from network "
                                 << QString::fromStdString(strNetwork) << " does not match already chosen network "
                                 << QString::fromStdString(strChosen);
            continue;
        }
        savedPaymentRequests.append(arg);
        strChosen = strNetwork;
    }

    if (!strChosen.empty() && strChosen != Params().NetworkId()) {
        // The network directory may have been looked up for the network the options chose: selecting forgets it.
        node.selectParams(strChosen);
    }
}

bool PaymentServer::ipcSendCommandLine(const QString& strServerName)
{
    bool fResult = false;
    for (const QString& r : savedPaymentRequests) {
        std::unique_ptr<QLocalSocket> socket(new QLocalSocket());
        socket->connectToServer(strServerName, QIODevice::WriteOnly);
        if (!socket->waitForConnected(HANDOVER_CLIENT_TIMEOUT_MS)) return false;

        QByteArray block;
        QDataStream out(&block, QIODevice::WriteOnly);
        out.setVersion(HANDOVER_STREAM_VERSION);
        out << r;
        out.device()->seek(0);

        socket->write(block);
        socket->flush();
        socket->waitForBytesWritten(HANDOVER_CLIENT_TIMEOUT_MS);
        socket->disconnectFromServer();
        fResult = true;
    }
    return fResult;
}

QString PaymentServer::ipcServerName(const std::string& strDataDir)
{
    return QString("CorvaneQt") + QString::number(qHash(QString::fromStdString(strDataDir)));
}

PaymentServer::PaymentServer(QObject* parent, const QString& strServerName) : QObject(parent)
{
    GOOGLE_PROTOBUF_VERIFY_VERSION;

    // File-open events of the desktop reach the application object.
    if (parent) parent->installEventFilter(this);
    // An acknowledgement is shown whether or not this instance serves the hand-over socket.
    connect(this, &PaymentServer::receivedPaymentACK, this, &PaymentServer::handlePaymentACK);

    if (strServerName.isEmpty()) return;
    const QString& name = strServerName;

    // Another instance on this directory and network keeps its socket: this one then has none.
    QLocalSocket probe;
    probe.connectToServer(name, QIODevice::WriteOnly);
    if (probe.waitForConnected(HANDOVER_CLIENT_TIMEOUT_MS)) {
        probe.disconnectFromServer();
        qWarning().noquote() << "PaymentServer: another instance answers on" << name
                             << "; payment URIs go to it, not to this one";
        return;
    }

    // No one answers: what is there is left from an instance that ended without removing it.
    QLocalServer::removeServer(name);
    uriServer = new QLocalServer(this);
    // Only this user may hand over a payment.
    uriServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!uriServer->listen(name)) {
        qWarning().noquote() << "PaymentServer: cannot listen on" << name << ":" << uriServer->errorString();
        delete uriServer;
        uriServer = nullptr;
        QMessageBox::critical(nullptr, tr("Payment request error"), tr("Cannot start click-to-pay handler"));
        return;
    }
    connect(uriServer, &QLocalServer::newConnection, this, &PaymentServer::handleURIConnection);
}

// Protobuf's library is not shut down here: the process may make another server (the tests do), and the library
// frees itself when the process ends.
PaymentServer::~PaymentServer() = default;

bool PaymentServer::isListening() const { return uriServer && uriServer->isListening(); }

void PaymentServer::setOptionsModel(OptionsModel* model) { optionsModel = model; }

void PaymentServer::handleURIConnection()
{
    while (uriServer->hasPendingConnections()) {
        QLocalSocket* socket = uriServer->nextPendingConnection();
        if (!socket) return;
        socket->setParent(this);
        // What the writer has sent so far; goes with the socket.
        auto buffer = std::make_shared<QByteArray>();
        socket->setReadBufferSize(MAX_HANDOVER_BYTES + 1);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer]() { readHandOver(socket, *buffer); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A writer that takes too long, sending nothing or too little, loses its connection.
        QTimer::singleShot(nHandOverTimeoutMs, socket, [socket]() {
            qWarning() << "PaymentServer::handleURIConnection: hand-over timed out, connection dropped";
            socket->abort();
            socket->deleteLater();
        });
        // Bytes that came with the connection itself.
        if (socket->bytesAvailable() > 0) readHandOver(socket, *buffer);
    }
}

void PaymentServer::readHandOver(QLocalSocket* socket, QByteArray& buffer)
{
    buffer.append(socket->read(MAX_HANDOVER_BYTES + 1 - buffer.size()));

    auto drop = [socket](const char* why) {
        qWarning() << "PaymentServer::handleURIConnection:" << why << ", connection dropped";
        socket->abort();
        socket->deleteLater();
    };
    if (buffer.size() > MAX_HANDOVER_BYTES) return drop("hand-over message too large");
    QString message;
    switch (HandOverMessage::Parse(buffer, MAX_HANDOVER_BYTES, message)) {
    case HandOverMessage::Status::INCOMPLETE:
        return;
    case HandOverMessage::Status::MALFORMED:
        return drop("malformed hand-over message");
    case HandOverMessage::Status::WHOLE:
        break;
    }
    // One item per connection: whatever follows it is not read.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    handleURIOrFile(message);
}

// URIs and files

bool PaymentServer::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        QFileOpenEvent* fileEvent = static_cast<QFileOpenEvent*>(event);
        if (!fileEvent->file().isEmpty()) {
            handleURIOrFile(fileEvent->file());
        } else if (!fileEvent->url().isEmpty()) {
            handleURIOrFile(fileEvent->url().toString());
        }
        return true;
    }
    return QObject::eventFilter(object, event);
}

void PaymentServer::uiReady()
{
    initNetManager();
    fSaveURIs = false;
    // Handled one by one from a copy: handling may not add to the list any more, but it stays safe if it does.
    const QList<QString> vItems = savedPaymentRequests;
    savedPaymentRequests.clear();
    for (const QString& s : vItems)
        handleURIOrFile(s);
}

void PaymentServer::handleURIOrFile(const QString& s)
{
    if (fSaveURIs) {
        savedPaymentRequests.append(s);
        return;
    }

    if (handleURI(GUIUtil::corvaneURIScheme(Params(), true), s)) return;
    if (handleURI(GUIUtil::corvaneURIScheme(Params(), false), s)) return;

    if (QFile::exists(s)) {
        PaymentRequestPlus request;
        SendCoinsRecipient recipient;
        if (!readPaymentRequestFromFile(s, request)) {
            Q_EMIT message(tr("Payment request file handling"),
                           tr("Payment request file cannot be read! This can be caused by an invalid payment "
                              "request file."),
                           CClientUIInterface::ICON_WARNING);
        } else if (processPaymentRequest(request, recipient)) {
            Q_EMIT receivedPaymentRequest(recipient);
        }
    }
}

bool PaymentServer::handleURI(const QString& scheme, const QString& s)
{
    const QString strURI = WithSchemeAsWritten(scheme, s);
    if (strURI.isNull()) return false;

    const QUrlQuery uri(QUrl(strURI, QUrl::TolerantMode));
    if (uri.hasQueryItem("r")) {
        const QByteArray temp = uri.queryItemValue("r").toUtf8();
        const QUrl fetchUrl(QUrl::fromPercentEncoding(temp), QUrl::StrictMode);
        if (fetchUrl.isValid()) {
            qDebug() << "PaymentServer::handleURIOrFile: fetchRequest(" << fetchUrl << ")";
            fetchRequest(fetchUrl);
        } else {
            qWarning() << "PaymentServer::handleURIOrFile: Invalid URL: " << fetchUrl;
            Q_EMIT message(tr("URI handling"), tr("Payment request fetch URL is invalid: %1").arg(fetchUrl.toString()),
                           CClientUIInterface::ICON_WARNING);
        }
        return true;
    }

    SendCoinsRecipient recipient;
    if (!GUIUtil::parseCorvaneURI(scheme, strURI, &recipient)) {
        Q_EMIT message(tr("URI handling"),
                       tr("URI cannot be parsed! This can be caused by an invalid Corvane address or malformed URI "
                          "parameters."),
                       CClientUIInterface::ICON_WARNING);
    } else if (!IsValidDestinationString(recipient.address.toStdString(), Params())) {
        Q_EMIT message(tr("URI handling"), tr("Invalid payment address %1").arg(recipient.address),
                       CClientUIInterface::MSG_ERROR);
    } else {
        Q_EMIT receivedPaymentRequest(recipient);
    }
    return true;
}

void PaymentServer::handlePaymentACK(const QString& paymentACKMsg)
{
    Q_EMIT message(tr("Payment acknowledged"), paymentACKMsg,
                   CClientUIInterface::ICON_INFORMATION | CClientUIInterface::MODAL);
}

bool PaymentServer::readPaymentRequestFromFile(const QString& filename, PaymentRequestPlus& request)
{
    auto refuse = [&filename](const char* why) {
        qWarning().noquote()
            << QString("PaymentServer::%1: Failed to open %2").arg("readPaymentRequestFromFile", filename) << why;
        return false;
    };
    // Looked at before opening (opening a FIFO without a writer blocks), and again on the descriptor, since the
    // name may have changed meanwhile.
    if (!QFileInfo(filename).isFile()) return refuse("(not a regular file)");
    const int fd = ::open(QFile::encodeName(filename).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse("");
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse("(not a regular file)");
    }
    if (!verifySize(st.st_size)) {
        ::close(fd);
        return false;
    }

    // At most one byte past the limit: a file that grew since fstat is refused without reading it all.
    QByteArray data;
    data.resize(BIP70_MAX_PAYMENTREQUEST_SIZE + 1);
    qint64 nRead = 0;
    while (nRead < data.size()) {
        const ssize_t n = ::read(fd, data.data() + nRead, data.size() - nRead);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        nRead += n;
    }
    ::close(fd);
    if (!verifySize(nRead)) return false;
    data.resize(nRead);
    return request.parse(data);
}

bool PaymentServer::processPaymentRequest(const PaymentRequestPlus& request, SendCoinsRecipient& recipient)
{
    if (!optionsModel) return false;

    if (!request.IsInitialized()) {
        Q_EMIT message(tr("Payment request error"), tr("Payment request is not initialized."),
                       CClientUIInterface::MSG_ERROR);
        return false;
    }
    const payments::PaymentDetails& details = request.parsedDetails();
    if (!verifyNetwork(details)) {
        Q_EMIT message(tr("Payment request rejected"), tr("Payment request network doesn't match client network."),
                       CClientUIInterface::MSG_ERROR);
        return false;
    }
    if (verifyExpired(details)) {
        Q_EMIT message(tr("Payment request rejected"), tr("Payment request expired."), CClientUIInterface::MSG_ERROR);
        return false;
    }

    recipient.paymentRequest = request;
    recipient.message = GUIUtil::HtmlEscape(details.memo());
    request.getMerchant(certStore.get(), fAllowSelfSignedRootCert, recipient.authenticatedMerchant);

    const CFeeRate minRelayFee = optionsModel->getNode().getMinRelayFee();
    QStringList addresses;
    for (const QPair<CScript, CAmount>& sendingTo : request.getPayTo()) {
        CTxDestination dest;
        if (ExtractDestination(sendingTo.first, dest)) {
            addresses.append(QString::fromStdString(EncodeDestination(dest)));
        } else if (recipient.authenticatedMerchant.isEmpty()) {
            // A verified merchant may ask for a script without an address; an unverified one may not.
            Q_EMIT message(tr("Payment request rejected"),
                           tr("Unverified payment requests to custom payment scripts are unsupported."),
                           CClientUIInterface::MSG_ERROR);
            return false;
        }

        if (!verifyAmount(sendingTo.second)) {
            Q_EMIT message(tr("Payment request rejected"), tr("Invalid payment request."),
                           CClientUIInterface::MSG_ERROR);
            return false;
        }
        if (CTxOut(sendingTo.second, sendingTo.first).IsDust(minRelayFee)) {
            Q_EMIT message(tr("Payment request error"),
                           tr("Requested payment amount of %1 is too small (considered dust).")
                               .arg(CorvaneUnits::formatWithUnit(optionsModel->getDisplayUnit(), sendingTo.second)),
                           CClientUIInterface::MSG_ERROR);
            return false;
        }
        // Both are not negative here: the sum passes the range exactly when the amount exceeds what is left.
        if (sendingTo.second > std::numeric_limits<CAmount>::max() - recipient.amount) {
            Q_EMIT message(tr("Payment request rejected"), tr("Invalid payment request."),
                           CClientUIInterface::MSG_ERROR);
            return false;
        }
        recipient.amount += sendingTo.second;
    }
    recipient.address = addresses.join("<br />");

    if (!recipient.authenticatedMerchant.isEmpty()) {
        qDebug() << "PaymentServer::processPaymentRequest: Secure payment request from "
                 << recipient.authenticatedMerchant;
    } else {
        qDebug() << "PaymentServer::processPaymentRequest: Insecure payment request to " << addresses.join(", ");
    }
    return true;
}

// Trusted roots and checks

void PaymentServer::LoadRootCAs(X509_STORE* store, bool fAllowSelfSignedRoot)
{
    certStore.reset(store);
    fAllowSelfSignedRootCert = fAllowSelfSignedRoot;
}

bool PaymentServer::allowSelfSignedRoot() { return fAllowSelfSignedRootCert; }

X509_STORE* PaymentServer::BuildRootStore(const std::string& strRootCertificates)
{
    std::unique_ptr<X509_STORE, X509StoreDeleter> store(X509_STORE_new());
    const QString certFile = QString::fromStdString(strRootCertificates);
    if (certFile.isEmpty()) {
        qDebug().noquote() << "PaymentServer::LoadRootCAs: Payment request authentication via X.509 certificates "
                              "disabled.";
        return store.release();
    }

    QList<QSslCertificate> certList;
    if (certFile != SYSTEM_ROOTS) {
        qDebug().noquote()
            << QString("PaymentServer::LoadRootCAs: Using \"%1\" as trusted root certificate.").arg(certFile);
        certList = QSslCertificate::fromPath(certFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        // Fetches of requests over HTTPS then trust these roots and no others.
        QSslConfiguration sslConfig = QSslConfiguration::defaultConfiguration();
        sslConfig.setCaCertificates(certList);
        QSslConfiguration::setDefaultConfiguration(sslConfig);
    } else {
        certList = QSslConfiguration::systemCaCertificates();
    }

    int nRootCerts = 0;
    const QDateTime currentTime = QDateTime::currentDateTime();
    for (const QSslCertificate& cert : certList) {
        if (cert.isNull()) continue;
        if (currentTime < cert.effectiveDate() || currentTime > cert.expiryDate() || cert.isBlacklisted()) {
            ReportInvalidCertificate(cert);
            continue;
        }
        const QByteArray der = cert.toDer();
        const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
        // The store takes a reference of its own.
        std::unique_ptr<X509, X509Deleter> x509(d2i_X509(nullptr, &p, der.size()));
        if (x509 && X509_STORE_add_cert(store.get(), x509.get())) {
            ++nRootCerts;
        } else {
            ReportInvalidCertificate(cert);
        }
    }
    qWarning().noquote() << QString("PaymentServer::LoadRootCAs: Loaded %1 root certificates").arg(nRootCerts);
    return store.release();
}

X509_STORE* PaymentServer::getCertStore() { return certStore.get(); }

bool PaymentServer::verifyExpired(const payments::PaymentDetails& requestDetails)
{
    // An expiry of 2^63 or more reads as negative and so has passed: no request is valid for ever by overflow.
    const int64_t nExpires = static_cast<int64_t>(requestDetails.expires());
    const bool fExpired = requestDetails.has_expires() && nExpires < GetTime();
    if (fExpired) {
        const QString requestExpires = QString::fromStdString(DateTimeStrFormat("%Y-%m-%d %H:%M:%S", nExpires));
        qWarning().noquote()
            << QString("PaymentServer::%1: Payment request expired \"%2\".").arg(__func__, requestExpires);
    }
    return fExpired;
}

bool PaymentServer::verifyNetwork(const payments::PaymentDetails& requestDetails)
{
    const std::string strClientNetwork = Params().NetworkId();
    if (requestDetails.network() == strClientNetwork) return true;
    qWarning().noquote() << QString("PaymentServer::%1: Payment request network \"%2\" doesn't match client network "
                                    "\"%3\".")
                                .arg(__func__, QString::fromStdString(requestDetails.network()),
                                     QString::fromStdString(strClientNetwork));
    return false;
}

bool PaymentServer::verifySize(qint64 requestSize)
{
    if (requestSize <= BIP70_MAX_PAYMENTREQUEST_SIZE) return true;
    qWarning().noquote() << QString("PaymentServer::%1: Payment request too large (%2 bytes, allowed %3 bytes).")
                                .arg(__func__)
                                .arg(requestSize)
                                .arg(BIP70_MAX_PAYMENTREQUEST_SIZE);
    return false;
}

bool PaymentServer::verifyAmount(const CAmount& requestAmount)
{
    if (requestAmount >= 0) return true;
    qWarning().noquote() << QString("PaymentServer::%1: Payment request amount out of allowed range (%2, allowed 0 - "
                                    "%3).")
                                .arg(__func__)
                                .arg(requestAmount)
                                .arg(std::numeric_limits<CAmount>::max());
    return false;
}

// Fetching requests and posting payments

namespace {

// Set on a reply refused while it was arriving, so that its end is not reported once more.
const char* const REPLY_REFUSED = "corvaneReplyRefused";

// Requests are fetched and payments posted over HTTPS only: over plain HTTP anyone on the way could change what is
// paid or read the payment, and a local file URL would let an outside link read files of this user.
bool IsHttpsUrl(const QUrl& url) { return url.isValid() && url.scheme() == "https" && !url.host().isEmpty(); }

// A request to a merchant. pszMessage names the message the reply answers (netRequestFinished reads it back);
// pszContentType, when not null, is the type of the body posted; pszAccept the type the reply must have.
QNetworkRequest MerchantRequest(const QUrl& url, const char* pszMessage, const char* pszContentType,
                                const char* pszAccept)
{
    QNetworkRequest netRequest(url);
    netRequest.setAttribute(QNetworkRequest::User, pszMessage);
    if (pszContentType) netRequest.setHeader(QNetworkRequest::ContentTypeHeader, pszContentType);
    netRequest.setRawHeader("User-Agent", CLIENT_NAME.c_str());
    netRequest.setRawHeader("Accept", pszAccept);
    return netRequest;
}

// The refund destination of label: the first address-book entry under that label, else a new key of the pool,
// which is entered in the book under the label with the purpose "refund". False when no key can be had.
bool GetRefundScript(interfaces::Wallet& wallet, const std::string& strLabel, CScript& script)
{
    for (const interfaces::AddressBookRow& row : wallet.getAddressBook()) {
        if (row.strLabel != strLabel) continue;
        const CTxDestination dest = DecodeDestination(row.strAddress);
        if (!IsValidDestination(dest)) continue;
        script = GetScriptForDestination(dest);
        return true;
    }
    CPubKey pubkey;
    if (!wallet.getKeyFromPool(pubkey)) return false;
    const CKeyID keyID = pubkey.GetID();
    wallet.setAddressBook(EncodeDestination(keyID), strLabel, "refund");
    script = GetScriptForDestination(keyID);
    return true;
}

} // namespace

void PaymentServer::initNetManager()
{
    if (!optionsModel) return;
    delete netManager;
    netManager = new QNetworkAccessManager(this);
    // A redirect may lead only to an address as safe as the one asked for: never from HTTPS to HTTP.
    netManager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // Some servers end a reply without a length by a TLS close and then wait for ours, which Qt's HTTP client
    // never sends; without a limit such a fetch would leave the user with no answer at all.
    netManager->setTransferTimeout(nTransferTimeoutMs);

    QNetworkProxy proxy;
    if (optionsModel->getProxySettings(proxy)) {
        netManager->setProxy(proxy);
        qDebug() << "PaymentServer::initNetManager: Using SOCKS5 proxy" << proxy.hostName() << ":" << proxy.port();
    } else {
        qDebug() << "PaymentServer::initNetManager: No active proxy server found.";
    }

    connect(netManager, &QNetworkAccessManager::finished, this, &PaymentServer::netRequestFinished);
    connect(netManager, &QNetworkAccessManager::sslErrors, this, &PaymentServer::reportSslErrors);
}

void PaymentServer::setTransferTimeout(int msec)
{
    nTransferTimeoutMs = msec;
    if (netManager) netManager->setTransferTimeout(msec);
}

void PaymentServer::fetchRequest(const QUrl& url)
{
    if (!IsHttpsUrl(url)) {
        qWarning() << "PaymentServer::fetchRequest: refused to fetch a payment request not over HTTPS:" << url;
        const QString text =
            url.isLocalFile()
                ? tr("Payment request fetch URL %1 names a local file: a payment request file is opened by its "
                     "file name.")
                : tr("Payment request fetch URL %1 is not secure: payment requests are fetched over HTTPS only.");
        Q_EMIT message(tr("Payment request rejected"), text.arg(url.toString()), CClientUIInterface::MSG_ERROR);
        return;
    }
    if (!netManager) {
        qWarning() << "PaymentServer::fetchRequest: no network manager, not fetching" << url;
        return;
    }

    limitReplySize(
        netManager->get(MerchantRequest(url, BIP70_MESSAGE_PAYMENTREQUEST, nullptr, BIP71_MIMETYPE_PAYMENTREQUEST)));
}

void PaymentServer::fetchPaymentACK(interfaces::Wallet* wallet, SendCoinsRecipient recipient, QByteArray transaction)
{
    const payments::PaymentDetails& details = recipient.paymentRequest.parsedDetails();
    if (!details.has_payment_url()) return;

    const QUrl url(QString::fromStdString(details.payment_url()), QUrl::TolerantMode);
    if (!IsHttpsUrl(url)) {
        qWarning() << "PaymentServer::fetchPaymentACK: refused to post a payment not over HTTPS:" << url;
        Q_EMIT message(tr("Payment request error"),
                       tr("The payment was sent, but not reported to the merchant: %1 is not a secure (HTTPS) "
                          "address.")
                           .arg(url.toString()),
                       CClientUIInterface::MSG_ERROR);
        return;
    }
    if (!netManager) {
        qWarning() << "PaymentServer::fetchPaymentACK: no network manager, payment not posted to" << url;
        return;
    }

    QNetworkRequest netRequest =
        MerchantRequest(url, BIP70_MESSAGE_PAYMENTACK, BIP71_MIMETYPE_PAYMENT, BIP71_MIMETYPE_PAYMENTACK);

    payments::Payment payment;
    payment.set_merchant_data(details.merchant_data());
    payment.add_transactions(transaction.constData(), transaction.size());

    const std::string strRefundLabel = tr("Refund from %1").arg(recipient.authenticatedMerchant).toStdString();
    CScript refundScript;
    if (wallet && GetRefundScript(*wallet, strRefundLabel, refundScript)) {
        payments::Output* refundTo = payment.add_refund_to();
        refundTo->set_script(std::string(refundScript.begin(), refundScript.end()));
    } else {
        qWarning() << "PaymentServer::fetchPaymentACK: Error getting refund key, refund_to not set";
    }

    std::string strPayment;
    if (!payment.SerializeToString(&strPayment)) {
        qWarning() << "PaymentServer::fetchPaymentACK: Error serializing payment message";
        return;
    }
    const QByteArray serData = QByteArray::fromStdString(strPayment);
    netRequest.setHeader(QNetworkRequest::ContentLengthHeader, serData.size());
    limitReplySize(netManager->post(netRequest, serData));
}

void PaymentServer::limitReplySize(QNetworkReply* reply)
{
    // Qt keeps at most this much unread: one byte past the limit is enough to know a reply is too large.
    reply->setReadBufferSize(BIP70_MAX_PAYMENTREQUEST_SIZE + 1);
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, reply](qint64 nReceived, qint64 nTotal) { refuseIfTooLarge(reply, std::max(nReceived, nTotal)); });
    connect(reply, &QNetworkReply::readyRead, this,
            [this, reply]() { refuseIfTooLarge(reply, reply->bytesAvailable()); });
}

void PaymentServer::refuseIfTooLarge(QNetworkReply* reply, qint64 nSize)
{
    if (reply->property(REPLY_REFUSED).toBool() || verifySize(nSize)) return;
    reply->setProperty(REPLY_REFUSED, true);
    Q_EMIT message(tr("Payment request rejected"),
                   tr("Payment request %1 is too large (%2 bytes, allowed %3 bytes).")
                       .arg(reply->request().url().toString())
                       .arg(nSize)
                       .arg(BIP70_MAX_PAYMENTREQUEST_SIZE),
                   CClientUIInterface::MSG_ERROR);
    // Finishes the reply at once; netRequestFinished then only frees it.
    reply->abort();
}

void PaymentServer::netRequestFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply->property(REPLY_REFUSED).toBool()) return;
    const QString strUrl = reply->request().url().toString();

    if (!verifySize(reply->bytesAvailable())) {
        Q_EMIT message(tr("Payment request rejected"),
                       tr("Payment request %1 is too large (%2 bytes, allowed %3 bytes).")
                           .arg(strUrl)
                           .arg(reply->bytesAvailable())
                           .arg(BIP70_MAX_PAYMENTREQUEST_SIZE),
                       CClientUIInterface::MSG_ERROR);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // Nothing else cancels a reply that was not refused: it went quiet for the whole transfer limit.
        const QString strError =
            reply->error() == QNetworkReply::OperationCanceledError
                ? tr("the server sent nothing more for %1 seconds").arg(nTransferTimeoutMs / 1000.0)
                : reply->errorString();
        const QString msg = tr("Error communicating with %1: %2").arg(strUrl, strError);
        qWarning() << "PaymentServer::netRequestFinished: " << msg;
        Q_EMIT message(tr("Payment request error"), msg, CClientUIInterface::MSG_ERROR);
        return;
    }

    const QByteArray data = reply->readAll();
    const QString requestType = reply->request().attribute(QNetworkRequest::User).toString();
    if (requestType == BIP70_MESSAGE_PAYMENTREQUEST) {
        PaymentRequestPlus request;
        SendCoinsRecipient recipient;
        if (!request.parse(data)) {
            qWarning() << "PaymentServer::netRequestFinished: Error parsing payment request";
            Q_EMIT message(tr("Payment request error"), tr("Payment request cannot be parsed!"),
                           CClientUIInterface::MSG_ERROR);
        } else if (processPaymentRequest(request, recipient)) {
            Q_EMIT receivedPaymentRequest(recipient);
        }
    } else if (requestType == BIP70_MESSAGE_PAYMENTACK) {
        payments::PaymentACK paymentACK;
        if (!paymentACK.ParseFromArray(data.constData(), data.size())) {
            const QString msg = tr("Bad response from server %1").arg(strUrl);
            qWarning() << "PaymentServer::netRequestFinished: " << msg;
            Q_EMIT message(tr("Payment request error"), msg, CClientUIInterface::MSG_ERROR);
        } else {
            Q_EMIT receivedPaymentACK(GUIUtil::HtmlEscape(paymentACK.memo()));
        }
    }
}

void PaymentServer::reportSslErrors(QNetworkReply* reply, const QList<QSslError>& errs)
{
    Q_UNUSED(reply);
    QString errString;
    for (const QSslError& err : errs) {
        qWarning() << "PaymentServer::reportSslErrors: " << err;
        errString += err.errorString() + "\n";
    }
    Q_EMIT message(tr("Network request error"), errString, CClientUIInterface::MSG_ERROR);
}
