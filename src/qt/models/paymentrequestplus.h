// PaymentRequestPlus: one signed payment request (BIP 70) as a merchant sent it, with its parsed details: what to
// pay, its bytes for storage, and the check of the merchant's certificate chain and signature. A plain value,
// copied freely (a recipient carries one); used in the GUI thread.
#ifndef CORVANE_QT_MODELS_PAYMENTREQUESTPLUS_H
#define CORVANE_QT_MODELS_PAYMENTREQUESTPLUS_H

#include "primitives/amount.h"
#include "primitives/script.h"
#include "qt/models/paymentrequest.pb.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <openssl/types.h>

#include <string>

// The largest payment request (or reply to a payment) accepted from a file or the network, in bytes.
static const qint64 BIP70_MAX_PAYMENTREQUEST_SIZE = 50000;

class PaymentRequestPlus
{
public:
    // Not initialised until a parse succeeds.
    PaymentRequestPlus() = default;

    // Reads a serialised request and its details. False for more than BIP70_MAX_PAYMENTREQUEST_SIZE bytes, bytes
    // that are no request, a details version above 1, or details that do not parse; the reason is logged.
    bool parse(const QByteArray& data);
    // The request as received, not the details, in protobuf encoding: the stored form of the request. False for a
    // request that is not initialised.
    bool SerializeToString(std::string* output) const;
    // The request message has all its required fields, which a successful parse (or a version refusal) leaves.
    bool IsInitialized() const;

    // The outputs in their order. The amount is the field's bits read as signed: 2^63 or more comes out negative.
    QList<QPair<CScript, CAmount>> getPayTo() const;
    // True when the signing certificate chains up to a root of certStore (may be null: nothing verifies) and the
    // signature is good; merchant is then the signer's common name. False, with merchant empty, otherwise. A
    // self-signed signing certificate passes the chain check only with fAllowSelfSignedRoot
    // (-allowselfsignedrootcertificates).
    bool getMerchant(X509_STORE* certStore, bool fAllowSelfSignedRoot, QString& merchant) const;

    const payments::PaymentDetails& parsedDetails() const { return details; }

private:
    payments::PaymentRequest paymentRequest;
    // Parsed from paymentRequest's serialized_payment_details.
    payments::PaymentDetails details;
};

#endif // CORVANE_QT_MODELS_PAYMENTREQUESTPLUS_H
