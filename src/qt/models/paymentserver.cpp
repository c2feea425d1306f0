#include "qt/models/paymentserver.h"

#include "util/util.h"
#include "util/utiltime.h"

#include <QByteArray>
#include <QDateTime>
#include <QDebug>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdint>
#include <memory>

namespace {

struct X509StoreDeleter {
    void operator()(X509_STORE* p) const { X509_STORE_free(p); }
};
struct X509Deleter {
    void operator()(X509* p) const { X509_free(p); }
};

// Written by LoadRootCAs during start-up, before any request is checked; read without a lock afterwards, in the
// GUI thread only.
std::unique_ptr<X509_STORE, X509StoreDeleter> certStore;

// The value of -rootcertificates that stands for the system's own roots.
const char* const SYSTEM_ROOTS = "-system-";

void ReportInvalidCertificate(const QSslCertificate& cert)
{
    qDebug().nospace().noquote() << QString("%1: Payment server found an invalid certificate: ").arg(__func__)
                                 << cert.serialNumber() << " " << cert.subjectInfo(QSslCertificate::CommonName) << " "
                                 << cert.subjectInfo(QSslCertificate::DistinguishedNameQualifier) << " "
                                 << cert.subjectInfo(QSslCertificate::OrganizationalUnitName);
}

} // namespace

void PaymentServer::LoadRootCAs(X509_STORE* store)
{
    if (store) {
        certStore.reset(store);
        return;
    }

    certStore.reset(X509_STORE_new());
    const QString certFile = QString::fromStdString(GetArg("-rootcertificates"));
    if (certFile.isEmpty()) {
        qDebug().noquote() << QString(
                                  "PaymentServer::%1: Payment request authentication via X.509 certificates disabled.")
                                  .arg(__func__);
        return;
    }

    QList<QSslCertificate> certList;
    if (certFile != SYSTEM_ROOTS) {
        qDebug().noquote()
            << QString("PaymentServer::%1: Using \"%2\" as trusted root certificate.").arg(__func__, certFile);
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
        if (x509 && X509_STORE_add_cert(certStore.get(), x509.get())) {
            ++nRootCerts;
        } else {
            ReportInvalidCertificate(cert);
        }
    }
    qWarning().noquote() << QString("PaymentServer::LoadRootCAs: Loaded %1 root certificates").arg(nRootCerts);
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
