// Signed payment requests as they arrive from a file or a merchant's server: the request and its details are read,
// and a request that reads gives its outputs, its details and the verdict on its merchant's signature against a
// fixed store of trusted roots without failing, and writes its stored form, which reads again.
#include "test/fuzz/fuzz.h"

#include "qt/models/paymentrequestplus.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <google/protobuf/stubs/logging.h>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <string>

namespace {

// The one trusted root, a P-256 certificate made for the seed inputs (their merchant's issuer), valid until 2126.
const char ROOT_PEM[] = "-----BEGIN CERTIFICATE-----\n"
                        "MIIBfjCCASWgAwIBAgIUH3jkqSpeuOrGSuS6R4tR60WS7U8wCgYIKoZIzj0EAwIw\n"
                        "FDESMBAGA1UEAwwJRnV6eiBSb290MCAXDTI2MTIyMDA0MzAzMVoYDzIxMjYxMTI2\n"
                        "MDQzMDMxWjAUMRIwEAYDVQQDDAlGdXp6IFJvb3QwWTATBgcqhkjOPQIBBggqhkjO\n"
                        "PQMBBwNCAATDzFGguQTUd1rAGp7RavsKD3BX8f52ZiAfwcidprzLyFFk2fAYRM6S\n"
                        "7eKQDxq718EZB4ANUMfGf6mWhh9piBu1o1MwUTAdBgNVHQ4EFgQUpD5E+gzUkoOB\n"
                        "s8pEOEOhlq+3SsowHwYDVR0jBBgwFoAUpD5E+gzUkoOBs8pEOEOhlq+3SsowDwYD\n"
                        "VR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNHADBEAiBSNGIB13xT0QQteQrtUrAc\n"
                        "ZyIipFuBtWw2PCQHyHREIQIgURGohKu2InCyJ+8vZLQtHuVf0zkV7PvGQ9ICUsLh\n"
                        "T7M=\n"
                        "-----END CERTIFICATE-----\n";

X509_STORE* pCertStore = nullptr;

// Every refused request logs its reason, and protobuf each message it cannot read; a million lines a minute would be
// the fuzzer's main work.
void DiscardQtMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

void Initialize()
{
    qInstallMessageHandler(DiscardQtMessage);
    google::protobuf::SetLogHandler(nullptr);
    pCertStore = X509_STORE_new();
    BIO* pBio = BIO_new_mem_buf(ROOT_PEM, -1);
    X509* pRoot = PEM_read_bio_X509(pBio, nullptr, nullptr, nullptr);
    FUZZ_ASSERT(pRoot && X509_STORE_add_cert(pCertStore, pRoot) == 1);
    X509_free(pRoot); // the store holds its own reference
    BIO_free(pBio);
}

} // namespace

FUZZ_TARGET_INIT(payment_request, Initialize)
{
    PaymentRequestPlus request;
    if (!request.parse(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)))) return;
    FUZZ_ASSERT(request.IsInitialized());

    for (const auto& payTo : request.getPayTo())
        (void)payTo.first.size();
    const payments::PaymentDetails& details = request.parsedDetails();
    (void)details.memo().size();
    (void)details.outputs_size();

    QString strMerchant;
    if (!request.getMerchant(pCertStore, false, strMerchant)) FUZZ_ASSERT(strMerchant.isEmpty());
    // Without roots nothing verifies.
    FUZZ_ASSERT(!request.getMerchant(nullptr, false, strMerchant) && strMerchant.isEmpty());

    std::string strStored;
    FUZZ_ASSERT(request.SerializeToString(&strStored));
    PaymentRequestPlus again;
    FUZZ_ASSERT(again.parse(QByteArray(strStored.data(), static_cast<int>(strStored.size()))));
}
