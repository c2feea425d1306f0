/*
 * Pairs failed payment outcomes with a message text, a box style and the kind of value its %1
 * takes, and finds the entry for a status by scanning the table. The texts are only marked for
 * translation here, so whoever shows one must translate it in the same context and then fill in
 * the argument.
 */
#include "qt/pages/sendcoinsresult.h"

#include "util/ui_interface.h"

#include <QtGlobal>

namespace {

// A text with %1 must name its argument and a text without it must say NoArgument:
// OverBalanceWithFee takes the fee, FeeTooHigh the maximum fee.
const SendCoinsResultText SEND_COINS_RESULT_TEXTS[] = {
    {WalletModel::BadAmount, QT_TRANSLATE_NOOP("SendCoinsDialog", "The amount to pay must be larger than 0."),
     CClientUIInterface::MSG_WARNING, SendCoinsResultText::NoArgument},
    {WalletModel::BadAddress,
     QT_TRANSLATE_NOOP("SendCoinsDialog", "The recipient address is not valid. Please recheck."),
     CClientUIInterface::MSG_WARNING, SendCoinsResultText::NoArgument},
    {WalletModel::OverBalance, QT_TRANSLATE_NOOP("SendCoinsDialog", "The amount exceeds your balance."),
     CClientUIInterface::MSG_WARNING, SendCoinsResultText::NoArgument},
    {WalletModel::OverBalanceWithFee,
     QT_TRANSLATE_NOOP("SendCoinsDialog", "The total exceeds your balance when the %1 transaction fee is included."),
     CClientUIInterface::MSG_WARNING, SendCoinsResultText::FeeArgument},
    {WalletModel::RepeatedAddress,
     QT_TRANSLATE_NOOP("SendCoinsDialog", "Duplicate address found: addresses should only be used once each."),
     CClientUIInterface::MSG_WARNING, SendCoinsResultText::NoArgument},
    {WalletModel::CreateFailed, QT_TRANSLATE_NOOP("SendCoinsDialog", "Transaction creation failed!"),
     CClientUIInterface::MSG_ERROR, SendCoinsResultText::NoArgument},
    {WalletModel::CommitRejected,
     QT_TRANSLATE_NOOP("SendCoinsDialog",
                       "The transaction was rejected! This might happen if some of the coins in your wallet were "
                       "already spent, such as if you used a copy of wallet.dat and coins were spent in the copy but "
                       "not marked as spent here."),
     CClientUIInterface::MSG_ERROR, SendCoinsResultText::NoArgument},
    {WalletModel::FeeTooHigh,
     QT_TRANSLATE_NOOP("SendCoinsDialog", "A fee higher than %1 is considered an absurdly high fee."),
     CClientUIInterface::MSG_WARNING, SendCoinsResultText::MaxFeeArgument},
    {WalletModel::RequestExpired, QT_TRANSLATE_NOOP("SendCoinsDialog", "Payment request expired."),
     CClientUIInterface::MSG_ERROR, SendCoinsResultText::NoArgument},
};

} // namespace

const SendCoinsResultText* FindSendCoinsResultText(WalletModel::SendCoinsStatus status)
{
    // Iterates by reference, so the address returned is that of the static entry and stays valid
    // after the call.
    for (const SendCoinsResultText& entry : SEND_COINS_RESULT_TEXTS)
        if (entry.status == status) return &entry;
    // A status with no entry ends here, so callers must test the result before using it.
    return nullptr;
}
