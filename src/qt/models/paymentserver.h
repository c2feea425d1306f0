// PaymentServer: the one object of the graphical wallet that takes payment instructions from outside the main
// window: payment URIs and payment-request files from the command line, from the desktop's file-open events, from
// the open-URI dialog and from a second start of the program, which hands its items over a local socket to the
// instance that runs. Each becomes a SendCoinsRecipient for the send page. Until uiReady everything that arrives is
// only kept, in the order received.
//
// A URI's "r" parameter names a signed request to fetch; after the wallet has paid one, the Payment goes back to
// the merchant and the merchant's acknowledgement is shown. Both run over HTTPS only, and a reply is cut off as
// soon as it passes the size limit.
//
// The process-wide side (the command-line items, the hand-over, the store of trusted roots that signed requests are
// checked against, the checks of a request) is static and runs in the GUI thread only, the command-line part
// before the application window exists. One instance per process, living in the GUI thread; the hand-over socket is
// served there without ever blocking it.
#ifndef CORVANE_QT_MODELS_PAYMENTSERVER_H
#define CORVANE_QT_MODELS_PAYMENTSERVER_H

#include "primitives/amount.h"
#include "qt/models/paymentrequestplus.h"
#include "qt/models/sendcoinsrecipient.h"

#include <QObject>
#include <QString>

#include <openssl/types.h>

#include <string>

class OptionsModel;
class QByteArray;
class QEvent;
class QLocalServer;
class QLocalSocket;
class QNetworkAccessManager;
class QNetworkReply;
class QSslError;
class QUrl;
namespace interfaces {
class Node;
class Wallet;
} // namespace interfaces

// The media types of a request fetch and a payment post (BIP 71), and what tells a finished reply's kind: the
// value of its request's QNetworkRequest::User attribute.
const char* const BIP71_MIMETYPE_PAYMENTREQUEST = "application/corvane-paymentrequest";
const char* const BIP71_MIMETYPE_PAYMENT = "application/corvane-payment";
const char* const BIP71_MIMETYPE_PAYMENTACK = "application/corvane-paymentack";
const char* const BIP70_MESSAGE_PAYMENTREQUEST = "PaymentRequest";
const char* const BIP70_MESSAGE_PAYMENTACK = "PaymentACK";

class PaymentServer : public QObject
{
    Q_OBJECT

public:
    // The longest hand-over message (the length word and the text) taken from a local writer; a longer one is
    // dropped with its connection.
    static const int MAX_HANDOVER_BYTES = 4 + 2 * 32768;
    // How long a local writer may take over its whole message before its connection is dropped.
    static const int DEFAULT_HANDOVER_TIMEOUT_MS = 30000;
    // How long a request fetch or a payment post may receive nothing before it ends with an error.
    static const int DEFAULT_TRANSFER_TIMEOUT_MS = 30000;

    // Collects the payment URIs and request files among the arguments (not those starting with "-"), all of one
    // network: the first item's. Selecting that network through node overrides the one the options chose.
    static void ipcParseCommandLine(interfaces::Node& node, int argc, char* argv[]);
    // Hands every collected item to an instance listening on strServerName (ipcServerName). True when all were
    // delivered; false for no items or when no instance answers.
    static bool ipcSendCommandLine(const QString& strServerName);
    // The hand-over socket's name: "CorvaneQt" and the hash of strDataDir, the selected network's data directory
    // (interfaces::Node::getDataDir), so that only instances on the same directory and network meet.
    static QString ipcServerName(const std::string& strDataDir);

    // With a server name (ipcServerName) the object listens for a second instance, unless one already answers on
    // the name (a stale name, which no one answers, is removed first); without one it serves no hand-over. Installs
    // itself as event filter on parent.
    explicit PaymentServer(QObject* parent, const QString& strServerName = QString());
    ~PaymentServer() override;

    // Takes over store (BuildRootStore's) as the roots merchants are checked against, and whether a self-signed
    // signing certificate passes (-allowselfsignedrootcertificates).
    static void LoadRootCAs(X509_STORE* store, bool fAllowSelfSignedRoot);
    // A store, owned by the caller, of the roots strRootCertificates (-rootcertificates) names: a PEM file,
    // "-system-" for the system's roots, or empty to verify no merchant at all; roots that are expired, not yet
    // valid, blacklisted or unreadable are left out. A file also becomes the only roots trusted when fetching over
    // HTTPS. It reads many files, so the application builds it on the core thread; it touches no state of this class
    // and may run on any thread.
    static X509_STORE* BuildRootStore(const std::string& strRootCertificates);
    // The current roots (null before LoadRootCAs); the store keeps ownership.
    static X509_STORE* getCertStore();
    // The self-signed choice LoadRootCAs was given; false before it.
    static bool allowSelfSignedRoot();

    // Gives the display unit of messages and the node's relay fee for the dust test; borrowed.
    void setOptionsModel(OptionsModel* optionsModel);
    // Whether this object serves the hand-over socket.
    bool isListening() const;
    // The total time one local writer is given; for tests.
    void setHandOverTimeout(int msec) { nHandOverTimeoutMs = msec; }
    // How long a fetch or a post may go without receiving anything before it ends with an error; for tests.
    void setTransferTimeout(int msec);

    // Reads a request file: only a regular file, and of it at most one byte more than the size limit, so that a
    // FIFO, a device or a huge file never blocks or fills memory. True when the request parsed.
    static bool readPaymentRequestFromFile(const QString& filename, PaymentRequestPlus& request);

    // True when the details name the selected network.
    static bool verifyNetwork(const payments::PaymentDetails& requestDetails);
    // True when the details carry an expiry (read as signed seconds) that lies before GetTime().
    static bool verifyExpired(const payments::PaymentDetails& requestDetails);
    // True for a request of at most BIP70_MAX_PAYMENTREQUEST_SIZE bytes.
    static bool verifySize(qint64 requestSize);
    // True for an amount that is not negative.
    static bool verifyAmount(const CAmount& requestAmount);

    // Handles s when it is a URI of scheme (letter case ignored) and returns true; false, doing nothing, otherwise.
    bool handleURI(const QString& scheme, const QString& s);

Q_SIGNALS:
    // A URI with a valid address of this network, or a request that passed every check.
    void receivedPaymentRequest(SendCoinsRecipient);
    void receivedPaymentACK(const QString& paymentACKMsg);
    // For the user; style is a CClientUIInterface::MessageBoxFlags word.
    void message(const QString& title, const QString& message, unsigned int style);

public Q_SLOTS:
    // Ends the deferral and handles what was kept, in the order received.
    void uiReady();
    // A payment URI or the name of a request file; kept while deferring.
    void handleURIOrFile(const QString& s);
    // After the wallet paid recipient with transaction (network serialisation): posts the Payment, with a refund
    // address of the wallet's, to the request's payment URL, when it has one and it is an HTTPS address.
    void fetchPaymentACK(interfaces::Wallet* wallet, SendCoinsRecipient recipient, QByteArray transaction);

protected:
    // Takes file-open events of the desktop as URIs or files.
    bool eventFilter(QObject* object, QEvent* event) override;

private Q_SLOTS:
    void handleURIConnection();
    void handlePaymentACK(const QString& paymentACKMsg);
    void netRequestFinished(QNetworkReply* reply);
    void reportSslErrors(QNetworkReply* reply, const QList<QSslError>& errs);

private:
    // Reads what one local writer has sent so far; hands the text on once it is whole, drops the connection when
    // the message passes the cap or is malformed.
    void readHandOver(QLocalSocket* socket, QByteArray& buffer);
    // Turns a checked request into a recipient; false, with a message, when a check fails.
    bool processPaymentRequest(const PaymentRequestPlus& request, SendCoinsRecipient& recipient);
    // Makes the network manager of fetches and posts, with the options' proxy; none without options.
    void initNetManager();
    // Fetches the request named by a URI's "r" parameter; only an HTTPS address is fetched, anything else (a
    // plain HTTP address, a local file URL) is refused with a message.
    void fetchRequest(const QUrl& url);
    // Stops reply as soon as more than BIP70_MAX_PAYMENTREQUEST_SIZE bytes arrive or are announced, rather than
    // when it ends, so that a server cannot fill memory or keep the reply going.
    void limitReplySize(QNetworkReply* reply);
    void refuseIfTooLarge(QNetworkReply* reply, qint64 nSize);

    bool fSaveURIs = true;
    QLocalServer* uriServer = nullptr;           // a child; null when not listening
    OptionsModel* optionsModel = nullptr;        // not owned
    QNetworkAccessManager* netManager = nullptr; // a child; null until uiReady
    int nHandOverTimeoutMs = DEFAULT_HANDOVER_TIMEOUT_MS;
    int nTransferTimeoutMs = DEFAULT_TRANSFER_TIMEOUT_MS;
};

#endif // CORVANE_QT_MODELS_PAYMENTSERVER_H
