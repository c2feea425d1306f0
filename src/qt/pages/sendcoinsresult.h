// The words the send page has for each outcome of preparing or committing a payment: one table, so that every
// outcome is worded once and a test can walk it. Plain data; GUI thread only (the texts are translated there).
#ifndef CORVANE_QT_PAGES_SENDCOINSRESULT_H
#define CORVANE_QT_PAGES_SENDCOINSRESULT_H

#include "qt/models/walletmodel.h"

#include <QString>

struct SendCoinsResultText {
    // What fills the text's %1.
    enum Argument {
        NoArgument,
        FeeArgument,   // the argument of the report: the prepared transaction's fee, with its unit
        MaxFeeArgument // the highest fee the wallet accepts, with its unit
    };
    WalletModel::SendCoinsStatus status;
    const char* text; // untranslated, in the context "SendCoinsDialog"
    unsigned int style;
    Argument argument;
};

// The entry of a status, or null for those the page reports with no message (SendOk among them).
const SendCoinsResultText* FindSendCoinsResultText(WalletModel::SendCoinsStatus status);

#endif // CORVANE_QT_PAGES_SENDCOINSRESULT_H
