// A payment the graphical wallet is making: the transaction the wallet created and signed for it, the key kept
// aside for its change, and the order form stored with it once committed. Made by Wallet::newPendingTransaction,
// filled by Wallet::createTransaction and committed by Wallet::commitTransaction; owned by the GUI's transaction
// object, one per attempt. Destroying it uncommitted gives the change key back to the key pool. GUI thread only.
#ifndef CORVANE_INTERFACES_PENDINGWALLETTX_H
#define CORVANE_INTERFACES_PENDINGWALLETTX_H

#include "primitives/amount.h"
#include "primitives/script.h"
#include "primitives/transaction.h"

#include <string>
#include <utility>
#include <vector>

namespace interfaces {

// One output to create: pay nAmount to scriptPubKey, less a share of the fee when fSubtractFeeFromAmount is set.
struct CRecipient {
    CScript scriptPubKey;
    CAmount nAmount = 0;
    bool fSubtractFeeFromAmount = false;
};

class PendingWalletTx
{
public:
    using OrderForm = std::vector<std::pair<std::string, std::string>>;

    virtual ~PendingWalletTx() {}

    // The created transaction; an empty one until the wallet created it.
    virtual const CTransaction& get() const = 0;
    // Key/value pairs ("Message", "PaymentRequest") stored with the transaction when it is committed.
    virtual OrderForm& orderForm() = 0;
};

} // namespace interfaces

#endif // CORVANE_INTERFACES_PENDINGWALLETTX_H
