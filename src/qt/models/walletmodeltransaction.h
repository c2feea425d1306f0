// WalletModelTransaction: one attempt at a payment from the send page: the recipients in entry order, the
// transaction the wallet creates for them with the change key set aside for it, and its fee. Made afresh by the
// caller for every attempt and owned by it; destroyed unsent, it gives the change key back to the key pool. GUI
// thread only.
#ifndef CORVANE_QT_MODELS_WALLETMODELTRANSACTION_H
#define CORVANE_QT_MODELS_WALLETMODELTRANSACTION_H

#include "primitives/amount.h"
#include "qt/models/sendcoinsrecipient.h"

#include <QList>

#include <memory>

namespace interfaces {
class PendingWalletTx;
class Wallet;
} // namespace interfaces

class WalletModelTransaction
{
public:
    explicit WalletModelTransaction(const QList<SendCoinsRecipient>& recipients);
    ~WalletModelTransaction();
    WalletModelTransaction(const WalletModelTransaction&) = delete;
    WalletModelTransaction& operator=(const WalletModelTransaction&) = delete;

    QList<SendCoinsRecipient> getRecipients() const;

    // The wallet's transaction with its change key: null until newPossibleKeyChange, empty until the wallet
    // created it.
    interfaces::PendingWalletTx* getTransaction() const;
    // Sets a change key of the wallet aside, with an empty transaction; once per object, by prepareTransaction.
    void newPossibleKeyChange(interfaces::Wallet& wallet);

    void setTransactionFee(const CAmount& newFee);
    CAmount getTransactionFee() const;
    // The transaction's size in bytes as the network carries it; 0 while there is none.
    int getTransactionSize() const;
    // The sum of the recipients' amounts.
    CAmount getTotalTransactionAmount() const;

    // After a fee-from-amount creation: each recipient's amount becomes what its outputs of the created
    // transaction pay. The outputs are in recipient order with the change output inserted at nChangePosRet.
    void reassignAmounts(int nChangePosRet);

private:
    QList<SendCoinsRecipient> recipients;
    std::unique_ptr<interfaces::PendingWalletTx> walletTransaction;
    CAmount fee = 0;
};

#endif // CORVANE_QT_MODELS_WALLETMODELTRANSACTION_H
