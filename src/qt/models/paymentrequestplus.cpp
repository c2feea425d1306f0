#include "qt/models/paymentrequestplus.h"

#include <QDateTime>
#include <QDebug>
#include <QSslCertificate>

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Leaves the certificate and signature check with the reason it failed.
class SSLVerifyError : public std::runtime_error
{
public:
    explicit SSLVerifyError(const std::string& err) : std::runtime_error(err) {}
};

struct X509Deleter {
    void operator()(X509* p) const { X509_free(p); }
};
struct X509StackDeleter {
    // The stack only borrows its certificates.
    void operator()(STACK_OF(X509) * p) const { sk_X509_free(p); }
};
struct X509StoreCtxDeleter {
    void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
};
struct X509StoreDeleter {
    void operator()(X509_STORE* p) const { X509_STORE_free(p); }
};
struct EVPMDCtxDeleter {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

std::unique_ptr<X509, X509Deleter> DecodeX509(const std::string& der)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    return std::unique_ptr<X509, X509Deleter>(d2i_X509(nullptr, &p, long(der.size())));
}

// The subject's common name, or a failure when it has none that reads back whole.
QString CommonName(X509* cert)
{
    X509_NAME* name = X509_get_subject_name(cert);
    const int nLength = X509_NAME_get_text_by_NID(name, NID_commonName, nullptr, 0);
    if (nLength <= 0) throw SSLVerifyError("Bad certificate, missing common name.");
    std::vector<char> vText(nLength + 1);
    if (X509_NAME_get_text_by_NID(name, NID_commonName, vText.data(), nLength + 1) != nLength)
        throw SSLVerifyError("Bad certificate, missing common name.");
    return QString::fromUtf8(vText.data(), nLength);
}

// The digest of a request's pki_type; null, with the reason logged, for none or an unknown one.
const EVP_MD* DigestOf(const std::string& strPkiType)
{
    if (strPkiType == "x509+sha256") return EVP_sha256();
    if (strPkiType == "x509+sha1") return EVP_sha1();
    if (strPkiType == "none") {
        qWarning() << "PaymentRequestPlus::getMerchant: Payment request: pki_type == none";
    } else {
        qWarning().nospace().noquote() << "PaymentRequestPlus::getMerchant: Payment request: unknown pki_type "
                                       << QString::fromStdString(strPkiType);
    }
    return nullptr;
}

// The chain's certificates that OpenSSL decodes, in order; false, with the reason logged, when one is outside its
// dates or blacklisted or none decodes.
bool DecodeCurrentCertificates(const payments::X509Certificates& certChain,
                               std::vector<std::unique_ptr<X509, X509Deleter>>& vCerts)
{
    const QDateTime currentTime = QDateTime::currentDateTime();
    for (const std::string& der : certChain.certificate()) {
        const QSslCertificate qCert(QByteArray(der.data(), int(der.size())), QSsl::Der);
        if (currentTime < qCert.effectiveDate() || currentTime > qCert.expiryDate()) {
            qWarning().nospace() << "PaymentRequestPlus::getMerchant: Payment request: certificate expired or not yet "
                                    "active: "
                                 << qCert;
            return false;
        }
        if (qCert.isBlacklisted()) {
            qWarning().nospace() << "PaymentRequestPlus::getMerchant: Payment request: certificate blacklisted: "
                                 << qCert;
            return false;
        }
        std::unique_ptr<X509, X509Deleter> cert = DecodeX509(der);
        if (cert) vCerts.push_back(std::move(cert));
    }
    if (vCerts.empty()) {
        qWarning() << "PaymentRequestPlus::getMerchant: Payment request: empty certificate chain";
        return false;
    }
    return true;
}

// OpenSSL's chain check of the signing certificate against the store's roots; throws its reason.
void VerifyChain(X509_STORE_CTX* storeCtx, X509_STORE* certStore, X509* signingCert, STACK_OF(X509) * chain,
                 bool fAllowSelfSignedRoot)
{
    if (!X509_STORE_CTX_init(storeCtx, certStore, signingCert, chain)) {
        throw SSLVerifyError(X509_verify_cert_error_string(X509_STORE_CTX_get_error(storeCtx)));
    }
    if (X509_verify_cert(storeCtx) == 1) return;
    const int nError = X509_STORE_CTX_get_error(storeCtx);
    if (nError != X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT || !fAllowSelfSignedRoot) {
        throw SSLVerifyError(X509_verify_cert_error_string(nError));
    }
    qDebug() << "PaymentRequestPlus::getMerchant: Allowing self signed root certificate, because "
                "-allowselfsignedrootcertificates is true.";
}

// The request's signature by the signing certificate's key; throws when it does not verify.
void VerifySignature(const payments::PaymentRequest& paymentRequest, const EVP_MD* digestAlgorithm, X509* signingCert)
{
    // The merchant signed the request with the signature field present and empty.
    payments::PaymentRequest requestUnsigned(paymentRequest);
    requestUnsigned.set_signature(std::string());
    std::string strSigned;
    requestUnsigned.SerializeToString(&strSigned);

    std::unique_ptr<EVP_MD_CTX, EVPMDCtxDeleter> mdCtx(EVP_MD_CTX_new());
    if (!mdCtx) throw SSLVerifyError("Error allocating OpenSSL context.");
    EVP_PKEY* pubkey = X509_get0_pubkey(signingCert);
    const std::string& strSignature = paymentRequest.signature();
    // EVP_VerifyFinal answers 1 for a good signature, 0 for a bad one and below 0 for an error.
    if (!pubkey || EVP_VerifyInit_ex(mdCtx.get(), digestAlgorithm, nullptr) != 1 ||
        EVP_VerifyUpdate(mdCtx.get(), strSigned.data(), strSigned.size()) != 1 ||
        EVP_VerifyFinal(mdCtx.get(), reinterpret_cast<const unsigned char*>(strSignature.data()),
                        static_cast<unsigned int>(strSignature.size()), pubkey) != 1) {
        throw SSLVerifyError("Bad signature, invalid payment request.");
    }
}

} // namespace

bool PaymentRequestPlus::parse(const QByteArray& data)
{
    // Refused before the parser sees it, so a file or a server cannot make it walk an arbitrary amount of data.
    if (data.size() > BIP70_MAX_PAYMENTREQUEST_SIZE) {
        qWarning().noquote() << QString("PaymentRequestPlus::parse: Payment request too large (%1 bytes, allowed %2 "
                                        "bytes)")
                                    .arg(data.size())
                                    .arg(BIP70_MAX_PAYMENTREQUEST_SIZE);
        paymentRequest.Clear();
        details.Clear();
        return false;
    }
    if (!paymentRequest.ParseFromArray(data.data(), data.size())) {
        qWarning() << "PaymentRequestPlus::parse: Error parsing payment request";
        // What the parser read before it failed is no request, however complete it looks.
        paymentRequest.Clear();
        details.Clear();
        return false;
    }
    if (paymentRequest.payment_details_version() > 1) {
        qWarning().nospace() << "PaymentRequestPlus::parse: Received up-version payment details, version="
                             << paymentRequest.payment_details_version();
        return false;
    }
    if (!details.ParseFromString(paymentRequest.serialized_payment_details())) {
        qWarning() << "PaymentRequestPlus::parse: Error parsing payment details";
        paymentRequest.Clear();
        return false;
    }
    return true;
}

bool PaymentRequestPlus::SerializeToString(std::string* output) const
{
    // The protobuf library stops the process when asked to serialise a message that lacks a required field.
    if (!paymentRequest.IsInitialized()) return false;
    return paymentRequest.SerializeToString(output);
}

bool PaymentRequestPlus::IsInitialized() const { return paymentRequest.IsInitialized(); }

QList<QPair<CScript, CAmount>> PaymentRequestPlus::getPayTo() const
{
    QList<QPair<CScript, CAmount>> result;
    for (const payments::Output& output : details.outputs()) {
        const std::vector<unsigned char> vScript(output.script().begin(), output.script().end());
        // The caller refuses negative amounts; wrapping keeps an amount of 2^63 or more from passing as positive.
        result.append(qMakePair(CScript(vScript), static_cast<CAmount>(output.amount())));
    }
    return result;
}

// The steps follow the check in the order a failure must be reported: certificate dates and Qt's blacklist first,
// then OpenSSL's chain check against the roots, then the signature, then the name.
bool PaymentRequestPlus::getMerchant(X509_STORE* certStore, bool fAllowSelfSignedRoot, QString& merchant) const
{
    merchant.clear();
    if (!IsInitialized()) return false;

    const EVP_MD* digestAlgorithm = DigestOf(paymentRequest.pki_type());
    if (digestAlgorithm == nullptr) return false;

    payments::X509Certificates certChain;
    if (!certChain.ParseFromString(paymentRequest.pki_data())) {
        qWarning() << "PaymentRequestPlus::getMerchant: Payment request: error parsing pki_data";
        return false;
    }
    std::vector<std::unique_ptr<X509, X509Deleter>> vCerts;
    if (!DecodeCurrentCertificates(certChain, vCerts)) return false;

    // The first certificate signs; the rest are untrusted helpers towards a root of the store.
    X509* signingCert = vCerts.front().get();
    std::unique_ptr<STACK_OF(X509), X509StackDeleter> chain(sk_X509_new_null());
    for (size_t i = vCerts.size() - 1; chain && i > 0; i--)
        sk_X509_push(chain.get(), vCerts[i].get());

    std::unique_ptr<X509_STORE_CTX, X509StoreCtxDeleter> storeCtx(X509_STORE_CTX_new());
    if (!storeCtx || !chain) {
        qWarning() << "PaymentRequestPlus::getMerchant: Payment request: error creating X509_STORE_CTX";
        return false;
    }
    // Without roots nothing can verify; an empty store says so through OpenSSL's own error.
    std::unique_ptr<X509_STORE, X509StoreDeleter> emptyStore;
    if (!certStore) {
        emptyStore.reset(X509_STORE_new());
        certStore = emptyStore.get();
    }

    try {
        VerifyChain(storeCtx.get(), certStore, signingCert, chain.get(), fAllowSelfSignedRoot);
        VerifySignature(paymentRequest, digestAlgorithm, signingCert);
        merchant = CommonName(signingCert);
        return true;
    } catch (const SSLVerifyError& err) {
        qWarning().nospace() << "PaymentRequestPlus::getMerchant: SSL error: " << err.what();
        merchant.clear();
        return false;
    }
}
