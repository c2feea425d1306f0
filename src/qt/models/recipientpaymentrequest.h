// RecipientPaymentRequest: what the send flow reads of the signed payment request a recipient pays. The recipient
// record does not carry signed requests yet, so every recipient is one typed by hand or read from a plain URI and
// these answer accordingly; they are the only place the send flow asks, so that the request's outputs, expiry and
// stored form reach it here once the record holds the request. Static functions, any thread.
#ifndef CORVANE_QT_MODELS_RECIPIENTPAYMENTREQUEST_H
#define CORVANE_QT_MODELS_RECIPIENTPAYMENTREQUEST_H

#include "primitives/amount.h"
#include "qt/models/sendcoinsrecipient.h"
#include "script/script.h"

#include <string>
#include <utility>
#include <vector>

class RecipientPaymentRequest
{
public:
    RecipientPaymentRequest() = delete;

    // Whether the recipient pays a signed payment request (whose outputs, not its address, are paid).
    static bool IsInitialized(const SendCoinsRecipient&) { return false; }
    // The request's outputs in order, zero amounts included: script and amount.
    static std::vector<std::pair<CScript, CAmount>> Outputs(const SendCoinsRecipient&) { return {}; }
    // Whether the request's expiry time has passed.
    static bool IsExpired(const SendCoinsRecipient&) { return false; }
    // The request as it is stored with the paying transaction.
    static std::string Serialized(const SendCoinsRecipient&) { return {}; }
};

#endif // CORVANE_QT_MODELS_RECIPIENTPAYMENTREQUEST_H
