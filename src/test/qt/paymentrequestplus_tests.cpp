// Signed payment requests: parsing and its refusals, what a request pays, its stored bytes, the expiry check, the
// root store, and the merchant check against roots, chains and signatures that the tests make themselves.
#include "qt/models/paymentrequestplus.h"
#include "qt/models/paymentserver.h"
#include "test/qt/qttest_registry.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>

namespace {

using Key = std::shared_ptr<EVP_PKEY>;
using Cert = std::shared_ptr<X509>;
using Store = std::shared_ptr<X509_STORE>;

// In seconds, like the offsets NewCert takes. Its defaults run from a day before now to a day
// after; -2 * DAY to -DAY lies wholly in the past and DAY to 2 * DAY wholly in the future, with
// hours to spare for a slow run.
const int64_t DAY = 24 * 60 * 60;

// The deleter travels with the pointer, so copies of a Key can be passed about and the key is
// freed once, when the last copy goes.
Key NewKey() { return Key(EVP_EC_gen("P-256"), EVP_PKEY_free); }

// A version 3 certificate for key, valid from now + nFrom to now + nUntil seconds, signed by issuerKey under the
// issuer's name (self-signed when issuer is null). An empty common name leaves the subject with an organisation only.
Cert NewCert(const std::string& strCommonName, const Key& key, const Cert& issuer, const Key& issuerKey, bool fCA,
             int64_t nFrom = -DAY, int64_t nUntil = DAY)
{
    // Counts up over the life of the process. Issuer name and serial together identify a
    // certificate, and the tests make several under one intermediate with the same subject.
    static long nSerial = 1;
    Cert cert(X509_new(), X509_free);
    // The stored version counts from zero, so 2 means version 3, which the extension added below
    // requires.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), nSerial++);
    // The offset is added to the system's time at the moment of the call; SetMockTime has no
    // effect here. The largest offset used, two days or 172800 seconds, fits even a 32-bit long.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), long(nFrom));
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), long(nUntil));
    X509_set_pubkey(cert.get(), key.get());
    // This is the certificate's own name object, not a copy: the entries added below change the
    // certificate directly, and the pointer must not be freed.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Corvane tests"), -1,
                               -1, 0);
    if (!strCommonName.empty())
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(strCommonName.c_str()), -1, -1, 0);
    // Path building matches this name against the subject of the issuer's certificate. The call
    // copies the name, so for a self-signed certificate it has to come after the subject's
    // entries; earlier, issuer and subject would differ.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer.get()) : name);
    // A certificate has to be marked as a CA to be accepted as the issuer of another, so the roots
    // and the intermediate need fCA true.
    X509_EXTENSION* ext =
        X509V3_EXT_conf_nid(nullptr, nullptr, NID_basic_constraints, fCA ? "critical,CA:TRUE" : "CA:FALSE");
    // The certificate stores a copy, which is why ext is freed right after.
    X509_add_ext(cert.get(), ext, -1);
    X509_EXTENSION_free(ext);
    // Comes last because the signature covers the fields set above; a change after it would make
    // the certificate invalid.
    X509_sign(cert.get(), issuerKey.get(), EVP_sha256());
    return cert;
}

std::string Der(const Cert& cert)
{
    // Given a null pointer, i2d_X509 allocates the buffer and hands it to the caller, who returns
    // it with OPENSSL_free. The length comes from the return value because DER may contain zero
    // bytes.
    unsigned char* p = nullptr;
    const int nLength = i2d_X509(cert.get(), &p);
    std::string der(reinterpret_cast<const char*>(p), nLength);
    OPENSSL_free(p);
    return der;
}

Store StoreOf(std::initializer_list<Cert> roots)
{
    Store store(X509_STORE_new(), X509_STORE_free);
    // The store takes its own reference to each certificate. An empty list gives a store that
    // exists but holds no root, which is what noRoots is.
    for (const Cert& root : roots)
        X509_STORE_add_cert(store.get(), root.get());
    return store;
}

std::string SignBytes(const Key& key, const EVP_MD* md, const std::string& data)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The first EVP_DigestSign has no buffer and reports the largest size a signature can have;
    // the second writes the signature and sets nLength to its real size. For P-256 the bound is 72
    // bytes and many signatures are a byte or two shorter, so without the final resize zero bytes
    // would trail them.
    size_t nLength = 0;
    EVP_DigestSignInit(ctx.get(), nullptr, md, nullptr, key.get());
    EVP_DigestSign(ctx.get(), nullptr, &nLength, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    std::string sig(nLength, '\0');
    EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(&sig[0]), &nLength,
                   reinterpret_cast<const unsigned char*>(data.data()), data.size());
    sig.resize(nLength);
    return sig;
}

payments::PaymentDetails Details(const std::string& strMemo = "for the coffee")
{
    payments::PaymentDetails details;
    details.set_network("regtest");
    // Fixed, so that two calls give the same bytes: storedBytes compares parsed details with a
    // fresh Details(). No expiry is set, which the first expiry row relies on.
    details.set_time(1700000000);
    details.set_memo(strMemo);
    payments::Output* output = details.add_outputs();
    output->set_script(std::string("\x51", 1));
    output->set_amount(150000000);
    return details;
}

// A request as a merchant builds it: details, then the certificates, then the signature over the whole.
class Request
{
public:
    explicit Request(const payments::PaymentDetails& details = Details())
    {
        // The partial form writes a message even when a required field is missing, which the row
        // without a time depends on; SerializeAsString insists on a complete message.
        request.set_serialized_payment_details(details.SerializePartialAsString());
    }
    Request& Version(unsigned int nVersion)
    {
        // Version and Chain belong before Sign, since the signature covers what they set.
        request.set_payment_details_version(nVersion);
        return *this;
    }
    Request& Chain(std::initializer_list<Cert> certs, const std::string& strPkiType = "x509+sha256")
    {
        payments::X509Certificates chain;
        // Stored in the order given: the signer's own certificate first, then the one that issued
        // it.
        for (const Cert& cert : certs)
            chain.add_certificate(Der(cert));
        // This only names a digest; Sign takes its own. The caller keeps the two in step, as the
        // SHA-1 row does by passing both "x509+sha1" and EVP_sha1().
        request.set_pki_type(strPkiType);
        request.set_pki_data(chain.SerializePartialAsString());
        return *this;
    }
    // fEmptyField false signs the bytes without the signature field, which no verifier reproduces.
    Request& Sign(const Key& key, const EVP_MD* md = EVP_sha256(), bool fEmptyField = true)
    {
        // Setting an empty string marks the field as present, so it is serialized as a tag and a
        // length of zero; clearing it leaves those bytes out. The signed data differ by just that.
        if (fEmptyField)
            request.set_signature(std::string());
        else
            request.clear_signature();
        // The argument is worked out before the field is set, so the bytes signed hold the empty
        // signature and not the new one.
        request.set_signature(SignBytes(key, md, request.SerializePartialAsString()));
        return *this;
    }
    Request& SpoilSignature()
    {
        std::string sig = request.signature();
        // One flipped bit in the middle leaves the length and the other fields as they were. There
        // must be a signature to change, so this is called after Sign.
        sig[sig.size() / 2] ^= 0x01;
        request.set_signature(sig);
        return *this;
    }
    QByteArray Bytes() const { return QByteArray::fromStdString(request.SerializePartialAsString()); }

    payments::PaymentRequest request;
};

// An unsigned request of exactly nSize bytes, its memo taking up the room.
QByteArray RequestOfSize(int nSize)
{
    // The other fields take more than 20 bytes, so the first try is too long and the loop shortens
    // the memo a byte at a time. Near 50000 the length prefixes keep their width (three bytes from
    // 16384 on), so each step makes the request one byte shorter and the loop stops at exactly
    // nSize.
    int nMemo = nSize - 20;
    QByteArray bytes;
    while ((bytes = Request(Details(std::string(nMemo, 'm'))).Bytes()).size() > nSize)
        nMemo--;
    return bytes;
}

// A data row names its store by one of these and StoreFor turns the name into a pointer. A store
// without roots and no store at all are separate cases.
enum Roots { TEST_ROOT, OTHER_ROOT, NO_ROOTS, NULL_STORE };

} // namespace

// Lets a Roots travel in a QVariant, as addColumn and QFETCH need. The macro has to stand at
// global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Roots)

class PaymentRequestPlusTests : public QObject
{
    Q_OBJECT

    Key rootKey, intermediateKey, merchantKey, otherKey;
    // root signs intermediate and intermediate signs merchant; otherRoot stands alone, so the
    // merchant's chain does not lead to it.
    Cert root, intermediate, merchant, otherRoot;
    Store testRoots, otherRoots, noRoots;

    // The pointer is borrowed; the store members keep ownership.
    X509_STORE* StoreFor(Roots roots) const
    {
        switch (roots) {
        case TEST_ROOT:
            return testRoots.get();
        case OTHER_ROOT:
            return otherRoots.get();
        case NO_ROOTS:
            return noRoots.get();
        case NULL_STORE:
            return nullptr;
        }
        return nullptr;
    }

    // The chain stops short of the root, so the verifier has to find that in the store it is
    // given.
    Request Signed() const { return Request().Chain({merchant, intermediate}).Sign(merchantKey); }

private Q_SLOTS:
    void initTestCase()
    {
        // Qt Test runs this once, before the data functions, so requests_data can use the keys and
        // certificates. Each issuer is made before what it signs.
        rootKey = NewKey();
        intermediateKey = NewKey();
        merchantKey = NewKey();
        otherKey = NewKey();
        root = NewCert("Corvane Test Root", rootKey, nullptr, rootKey, true);
        intermediate = NewCert("Corvane Test Intermediate", intermediateKey, root, rootKey, true);
        merchant = NewCert("Corvane Test Merchant", merchantKey, intermediate, intermediateKey, false);
        otherRoot = NewCert("Other Root", otherKey, nullptr, otherKey, true);
        testRoots = StoreOf({root});
        otherRoots = StoreOf({otherRoot});
        noRoots = StoreOf({});
    }

    void requests_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Roots>("roots");
        QTest::addColumn<bool>("fAllowSelfSigned");
        QTest::addColumn<bool>("fParses");
        QTest::addColumn<bool>("fInitialized");
        // Checked when the request parses; empty means unverified.
        QTest::addColumn<QString>("merchantName");

        const QString name = "Corvane Test Merchant";
        const Key selfKey = NewKey();
        const Cert self = NewCert("Self Merchant", selfKey, nullptr, selfKey, false);
        // This certificate, notYet and nameless reuse merchantKey, so the request's signature
        // matches and the dates or the missing name remain as the reason for refusal.
        const Cert expired =
            NewCert(name.toStdString(), merchantKey, intermediate, intermediateKey, false, -2 * DAY, -DAY);
        const Cert notYet =
            NewCert(name.toStdString(), merchantKey, intermediate, intermediateKey, false, DAY, 2 * DAY);
        const Cert nameless = NewCert("", merchantKey, intermediate, intermediateKey, false);
        payments::PaymentDetails timeless = Details();
        timeless.clear_time();
        payments::PaymentRequest detailless = Request().request;
        detailless.clear_serialized_payment_details();

        QTest::newRow("signed under the root") << Signed().Bytes() << TEST_ROOT << false << true << true << name;
        QTest::newRow("signed with SHA-1")
            << Request().Chain({merchant, intermediate}, "x509+sha1").Sign(merchantKey, EVP_sha1()).Bytes() << TEST_ROOT
            << false << true << true << name;
        QTest::newRow("details version 0")
            << Request().Version(0).Chain({merchant, intermediate}).Sign(merchantKey).Bytes() << TEST_ROOT << false
            << true << true << name;
        QTest::newRow("root unknown to the store")
            << Signed().Bytes() << OTHER_ROOT << false << true << true << QString();
        QTest::newRow("store without roots") << Signed().Bytes() << NO_ROOTS << false << true << true << QString();
        QTest::newRow("no store") << Signed().Bytes() << NULL_STORE << false << true << true << QString();
        // The merchant's issuer is neither in the chain nor in the store, so no path reaches the
        // root.
        QTest::newRow("chain without its intermediate")
            << Request().Chain({merchant}).Sign(merchantKey).Bytes() << TEST_ROOT << false << true << true << QString();
        QTest::newRow("broken signature")
            << Signed().SpoilSignature().Bytes() << TEST_ROOT << false << true << true << QString();
        QTest::newRow("signed without the signature field")
            << Request().Chain({merchant, intermediate}).Sign(merchantKey, EVP_sha256(), false).Bytes() << TEST_ROOT
            << false << true << true << QString();
        QTest::newRow("signed by another key") << Request().Chain({merchant, intermediate}).Sign(otherKey).Bytes()
                                               << TEST_ROOT << false << true << true << QString();
        QTest::newRow("expired certificate") << Request().Chain({expired, intermediate}).Sign(merchantKey).Bytes()
                                             << TEST_ROOT << false << true << true << QString();
        QTest::newRow("certificate not yet valid") << Request().Chain({notYet, intermediate}).Sign(merchantKey).Bytes()
                                                   << TEST_ROOT << false << true << true << QString();
        QTest::newRow("certificate without common name")
            << Request().Chain({nameless, intermediate}).Sign(merchantKey).Bytes() << TEST_ROOT << false << true << true
            << QString();
        QTest::newRow("self-signed") << Request().Chain({self}).Sign(selfKey).Bytes() << TEST_ROOT << false << true
                                     << true << QString();
        QTest::newRow("self-signed, allowed") << Request().Chain({self}).Sign(selfKey).Bytes() << TEST_ROOT << true
                                              << true << true << QString("Self Merchant");
        // fAllowSelfSigned waives trust in the certificate, not the check of the signature.
        QTest::newRow("self-signed, allowed, broken signature")
            << Request().Chain({self}).Sign(selfKey).SpoilSignature().Bytes() << TEST_ROOT << true << true << true
            << QString();
        QTest::newRow("empty chain") << Request().Chain({}).Sign(merchantKey).Bytes() << TEST_ROOT << false << true
                                     << true << QString();
        QTest::newRow("pki_type none") << Request().Bytes() << TEST_ROOT << false << true << true << QString();
        QTest::newRow("unknown pki_type")
            << Request().Chain({merchant, intermediate}, "x509+sha512").Sign(merchantKey).Bytes() << TEST_ROOT << false
            << true << true << QString();
        // Together with the 50001 row this pins the limit as inclusive.
        QTest::newRow("exactly 50000 bytes") << RequestOfSize(50000) << TEST_ROOT << false << true << true << QString();
        // A refused version keeps the request it read.
        QTest::newRow("details version 2")
            << Request().Version(2).Chain({merchant, intermediate}).Sign(merchantKey).Bytes() << TEST_ROOT << false
            << false << true << QString();
        QTest::newRow("50001 bytes") << RequestOfSize(50001) << TEST_ROOT << false << false << false << QString();
        QTest::newRow("details without time")
            << Request(timeless).Bytes() << TEST_ROOT << false << false << false << QString();
        QTest::newRow("request without details") << QByteArray::fromStdString(detailless.SerializePartialAsString())
                                                 << TEST_ROOT << false << false << false << QString();
        // The 15 counts the two escaped bytes and the 13 characters of text.
        QTest::newRow("bytes that are no request")
            << QByteArray("\x0a\x05not a request", 15) << TEST_ROOT << false << false << false << QString();
    }

    void requests()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Roots, roots);
        QFETCH(bool, fAllowSelfSigned);
        QFETCH(bool, fParses);
        QFETCH(bool, fInitialized);
        QFETCH(QString, merchantName);

        PaymentRequestPlus request;
        QCOMPARE(request.parse(bytes), fParses);
        QCOMPARE(request.IsInitialized(), fInitialized);
        // A value put in beforehand shows that getMerchant empties its output when it refuses,
        // rather than leaving it alone.
        QString merchantOut = "stale";
        // Three outcomes: parsed, where the merchant is checked; neither parsed nor initialized,
        // where getMerchant must refuse; and refused yet initialized, as with version 2, where the
        // two checks above are the whole test.
        if (fParses) {
            QCOMPARE(request.getMerchant(StoreFor(roots), fAllowSelfSigned, merchantOut), !merchantName.isEmpty());
            QCOMPARE(merchantOut, merchantName);
        } else if (!fInitialized) {
            QVERIFY(!request.getMerchant(StoreFor(roots), fAllowSelfSigned, merchantOut));
            QVERIFY(merchantOut.isEmpty());
        }
    }

    void notParsed()
    {
        const PaymentRequestPlus request;
        QVERIFY(!request.IsInitialized());
        QVERIFY(request.getPayTo().isEmpty());
        QString merchantOut = "stale";
        QVERIFY(!request.getMerchant(testRoots.get(), false, merchantOut));
        QVERIFY(merchantOut.isEmpty());

        // A failed parse leaves nothing of the request read before.
        PaymentRequestPlus reused;
        QVERIFY(reused.parse(Signed().Bytes()));
        QVERIFY(!reused.parse(QByteArray("\x0a\x05not a request", 15)));
        QVERIFY(!reused.IsInitialized());
        QVERIFY(reused.getPayTo().isEmpty());
    }

    void payTo()
    {
        payments::PaymentDetails details = Details();
        details.clear_outputs();
        // Beyond the largest CAmount, 2^63 - 1. Read as a signed number it is -2^63 + 5, the min()
        // + 5 expected below, so getPayTo passes the bits on without clamping.
        const uint64_t nHuge = (uint64_t(1) << 63) + 5;
        // The lengths are explicit because the second script contains a zero byte, which would end
        // a C string.
        for (const auto& out :
             {std::make_pair(std::string("\x76\xa9", 2), uint64_t(7)),
              std::make_pair(std::string("\x6a\x01\x00", 3), nHuge), std::make_pair(std::string(), uint64_t(0))}) {
            payments::Output* output = details.add_outputs();
            output->set_script(out.first);
            // Zero is not written, so the third output has no amount field and reads as the
            // default, 0.
            if (out.second) output->set_amount(out.second);
        }
        PaymentRequestPlus request;
        QVERIFY(request.parse(Request(details).Bytes()));

        const QList<QPair<CScript, CAmount>> payTo = request.getPayTo();
        QCOMPARE(payTo.size(), 3);
        QCOMPARE(HexStr(payTo[0].first), std::string("76a9"));
        QCOMPARE(payTo[0].second, CAmount(7));
        QCOMPARE(HexStr(payTo[1].first), std::string("6a0100"));
        QCOMPARE(payTo[1].second, std::numeric_limits<CAmount>::min() + 5);
        QVERIFY(payTo[2].first.empty());
        QCOMPARE(payTo[2].second, CAmount(0));
        QCOMPARE(request.parsedDetails().memo(), std::string("for the coffee"));
    }

    void storedBytes()
    {
        const QByteArray bytes = Signed().Bytes();
        PaymentRequestPlus request;
        QVERIFY(request.parse(bytes));
        std::string stored;
        QVERIFY(request.SerializeToString(&stored));
        // The merchant's signature covers exact bytes, so what is stored has to match what was
        // received for the later check to succeed.
        QCOMPARE(QByteArray::fromStdString(stored), bytes);

        PaymentRequestPlus back;
        QVERIFY(back.parse(QByteArray::fromStdString(stored)));
        QString merchantOut;
        QVERIFY(back.getMerchant(testRoots.get(), false, merchantOut));
        QCOMPARE(merchantOut, QString("Corvane Test Merchant"));
        QCOMPARE(back.parsedDetails().SerializePartialAsString(), Details().SerializePartialAsString());
    }

    void expiry_data()
    {
        QTest::addColumn<bool>("fHasExpiry");
        QTest::addColumn<quint64>("nExpires");
        QTest::addColumn<bool>("fExpired");
        // Has to equal the mock time that expiry() sets, since the rows count from it.
        const quint64 nNow = 1700000000;
        QTest::newRow("no expiry") << false << quint64(0) << false;
        QTest::newRow("a second ago") << true << nNow - 1 << true;
        // The comparison is strict: at 1700000000 a request expiring at 1700000000 still holds,
        // and one expiring at 1699999999 does not.
        QTest::newRow("now") << true << nNow << false;
        QTest::newRow("in a second") << true << nNow + 1 << false;
        QTest::newRow("2^63, negative as seconds") << true << (quint64(1) << 63) << true;
    }

    void expiry()
    {
        QFETCH(bool, fHasExpiry);
        QFETCH(quint64, nExpires);
        QFETCH(bool, fExpired);
        payments::PaymentDetails details = Details();
        if (fHasExpiry) details.set_expires(nExpires);
        SetMockTime(1700000000);
        const bool fResult = PaymentServer::verifyExpired(details);
        // The real clock returns before the check, because a failing QCOMPARE leaves the function
        // at once and the mock time would stay for the tests that follow.
        SetMockTime(0);
        QCOMPARE(fResult, fExpired);
    }

    void rootCertificates()
    {
        // LoadRootCAs replaces the default SSL configuration of the whole process, so the old one
        // is kept and put back at the end.
        const QSslConfiguration sslDefault = QSslConfiguration::defaultConfiguration();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Key key = NewKey();
        // Only the current root goes into the store.
        const Cert expiredRoot = NewCert("Expired Root", key, nullptr, key, true, -2 * DAY, -DAY);
        const Cert futureRoot = NewCert("Future Root", key, nullptr, key, true, DAY, 2 * DAY);
        const QString path = dir.filePath("roots.pem");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The valid root stands between the other two, so the loader has to carry on after an
        // entry it leaves out.
        for (const Cert& cert : {expiredRoot, root, futureRoot}) {
            const std::string der = Der(cert);
            file.write(QSslCertificate(QByteArray::fromStdString(der), QSsl::Der).toPem());
        }
        // Writes out what is still buffered before BuildRootStore reads the file by its path.
        file.close();

        const QByteArray signedBytes = Signed().Bytes();
        PaymentRequestPlus request;
        QVERIFY(request.parse(signedBytes));
        QString merchantOut;

        // Must be announced before the call that logs it. The test fails if the message does not
        // come, so this also checks that one root of three was counted.
        QTest::ignoreMessage(QtWarningMsg, "PaymentServer::LoadRootCAs: Loaded 1 root certificates");
        PaymentServer::LoadRootCAs(PaymentServer::BuildRootStore(path.toStdString()), false);
        QVERIFY(request.getMerchant(PaymentServer::getCertStore(), false, merchantOut));
        QCOMPARE(merchantOut, QString("Corvane Test Merchant"));
        // The file's roots are the only ones HTTPS fetches trust.
        QCOMPARE(QSslConfiguration::defaultConfiguration().caCertificates().size(), 3);

        QTest::ignoreMessage(QtDebugMsg,
                             "PaymentServer::LoadRootCAs: Payment request authentication via X.509 certificates "
                             "disabled.");
        PaymentServer::LoadRootCAs(PaymentServer::BuildRootStore(""), false);
        QVERIFY(PaymentServer::getCertStore());
        // merchantOut still holds the name found above, so its being empty afterwards is the work
        // of this call.
        QVERIFY(!request.getMerchant(PaymentServer::getCertStore(), false, merchantOut));
        QVERIFY(merchantOut.isEmpty());

        // A store handed in is taken over as it is.
        X509_STORE* given = X509_STORE_new();
        X509_STORE_add_cert(given, root.get());
        // The test does not free the store after this call, and the check below compares
        // addresses, so a copy would fail it.
        PaymentServer::LoadRootCAs(given, false);
        QCOMPARE(PaymentServer::getCertStore(), given);
        QVERIFY(request.getMerchant(PaymentServer::getCertStore(), false, merchantOut));

        QSslConfiguration::setDefaultConfiguration(sslDefault);
    }
};

CORVANE_QT_TEST(PaymentRequestPlusTests)

#include "paymentrequestplus_tests.moc"
