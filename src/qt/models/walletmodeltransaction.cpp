/*
 * Holds one payment from its recipients to the transaction built for them. Recipients are copied
 * in, newPossibleKeyChange gives the object its pending transaction, and reassignAmounts then
 * overwrites the recipients' amounts from the created outputs, so getRecipients and
 * getTotalTransactionAmount answer differently before and after it.
 */
#include "qt/models/walletmodeltransaction.h"

#include "interfaces/pendingwallettx.h"
#include "interfaces/wallet.h"
#include "primitives/serialize.h"
#include "util/version.h"

WalletModelTransaction::WalletModelTransaction(const QList<SendCoinsRecipient>& recipientsIn) : recipients(recipientsIn)
{
}

// Defined here, where PendingWalletTx is a complete type; the unique_ptr could not delete it from
// the header's forward declaration.
WalletModelTransaction::~WalletModelTransaction() = default;

QList<SendCoinsRecipient> WalletModelTransaction::getRecipients() const { return recipients; }

interfaces::PendingWalletTx* WalletModelTransaction::getTransaction() const { return walletTransaction.get(); }

void WalletModelTransaction::newPossibleKeyChange(interfaces::Wallet& wallet)
{
    walletTransaction = wallet.newPendingTransaction();
}

void WalletModelTransaction::setTransactionFee(const CAmount& newFee) { fee = newFee; }

CAmount WalletModelTransaction::getTransactionFee() const { return fee; }

int WalletModelTransaction::getTransactionSize() const
{
    if (!walletTransaction) return 0;
    return static_cast<int>(GetSerializeSize(walletTransaction->get(), SERIALIZE_NETWORK, PROTOCOL_VERSION));
}

CAmount WalletModelTransaction::getTotalTransactionAmount() const
{
    CAmount totalTransactionAmount = 0;
    for (const SendCoinsRecipient& rcp : recipients)
        totalTransactionAmount += rcp.amount;
    return totalTransactionAmount;
}

void WalletModelTransaction::reassignAmounts(int nChangePosRet)
{
    const std::vector<CTxOut>& vout = walletTransaction->get().vout;
    // i walks the created outputs; the change output at nChangePosRet belongs to no recipient.
    size_t i = 0;
    // With outputs A, change, B and nChangePosRet 1, the first call returns A, the second steps
    // over index 1 and returns B. A position of -1 matches no index, so nothing is skipped.
    const auto takeOutput = [&]() -> CAmount {
        if (static_cast<int>(i) == nChangePosRet) i++;
        return i < vout.size() ? vout[i++].nValue : 0;
    };
    for (SendCoinsRecipient& rcp : recipients) {
        if (rcp.paymentRequest.IsInitialized()) {
            CAmount subtotal = 0;
            for (const auto& output : rcp.paymentRequest.getPayTo()) {
                // A zero output consumes no created output; taking one would shift the amounts of
                // every later recipient.
                if (output.second == 0) continue;
                subtotal += takeOutput();
            }
            rcp.amount = subtotal;
        } else {
            rcp.amount = takeOutput();
        }
    }
}
