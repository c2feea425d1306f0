// SendCoinsRecipient: one payee or one receive request, as a payment URI, a send entry or a stored request carries
// it. A plain value: copied freely, owned by whoever holds it, used on the thread that holds the copy.
//
// Stored form (inside a stored receive request, after the request's own version, id and time), little-endian:
//   int32   nVersion
//   string  address                 (CompactSize length, then UTF-8 bytes, no terminator)
//   string  label
//   int64   amount                  (mirells)
//   string  message
//   string  payment request         (the serialized signed request; empty when the recipient has none)
//   string  authenticatedMerchant
// The subtract-fee flag is not stored: a recipient read back always has it off.
#ifndef CORVANE_QT_MODELS_SENDCOINSRECIPIENT_H
#define CORVANE_QT_MODELS_SENDCOINSRECIPIENT_H

#include "primitives/amount.h"
#include "primitives/serialize.h"
#include "qt/models/paymentrequestplus.h"

#include <QMetaType>
#include <QString>

#include <string>

class SendCoinsRecipient
{
public:
    // The version new records get.
    static const int CURRENT_VERSION = 1;

    SendCoinsRecipient() = default;
    SendCoinsRecipient(const QString& addr, const QString& label, const CAmount& amount, const QString& message)
        : address(addr), label(label), amount(amount), message(message)
    {
    }

    // Base58Check or cash-address text; for a signed payment request only the text shown for its outputs.
    QString address;
    // For the address book.
    QString label;
    CAmount amount = 0;
    // From a payment URI or the receive form; stored with the sent transaction.
    QString message;
    // The signed request this recipient pays; not initialised for a hand-entered recipient or a plain URI.
    PaymentRequestPlus paymentRequest;
    // Of a verified signed payment request; empty otherwise.
    QString authenticatedMerchant;
    // The fee is taken out of this recipient's amount.
    bool fSubtractFeeFromAmount = false;
    int nVersion = CURRENT_VERSION;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        std::string sAddress = address.toStdString();
        std::string sLabel = label.toStdString();
        std::string sMessage = message.toStdString();
        std::string sPaymentRequest;
        if (!ser_action.ForRead() && paymentRequest.IsInitialized()) paymentRequest.SerializeToString(&sPaymentRequest);
        std::string sAuthenticatedMerchant = authenticatedMerchant.toStdString();

        READWRITE(nVersion, sAddress, sLabel, amount, sMessage, sPaymentRequest, sAuthenticatedMerchant);

        if (ser_action.ForRead()) {
            address = QString::fromStdString(sAddress);
            label = QString::fromStdString(sLabel);
            message = QString::fromStdString(sMessage);
            // The record reads on whatever parse makes of the request.
            if (!sPaymentRequest.empty()) paymentRequest.parse(QByteArray::fromStdString(sPaymentRequest));
            authenticatedMerchant = QString::fromStdString(sAuthenticatedMerchant);
            fSubtractFeeFromAmount = false;
        }
    }
};

Q_DECLARE_METATYPE(SendCoinsRecipient)

#endif // CORVANE_QT_MODELS_SENDCOINSRECIPIENT_H
