// What a payment of the wallet is made of: the candidate outputs it may spend, the coin control that steers the
// choice among them and its change, and the recipients it pays; with the limits of the transactions it creates.
// Plain values: whoever builds one owns it.
#ifndef CORVANE_WALLET_PAYMENT_H
#define CORVANE_WALLET_PAYMENT_H

#include "primitives/amount.h"
#include "primitives/transaction.h"
#include "script/standard.h"
#include "wallet/records.h"

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Coins below target + margin are candidates for a subset; a subset between target and target + margin loses to
// one larger coin, so that change below the margin is avoided where possible.
static const CAmount MIN_CHANGE_MARGIN = 1000000;
static const unsigned int MAX_TX_CREATE_SIZE = 100000;
static const uint32_t WALLET_TX_SEQUENCE = 4294967294U;

// A candidate output for spending.
class COutput
{
public:
    const CWalletTx* pWalletTx;
    int nOutIndex;
    int nConfirmations;
    bool fCanSpend;
    bool fCanSolve;

    COutput(const CWalletTx* pWalletTxIn, int nOutIndexIn, int nConfirmationsIn, bool fCanSpendIn, bool fCanSolveIn)
        : pWalletTx(pWalletTxIn), nOutIndex(nOutIndexIn), nConfirmations(nConfirmationsIn), fCanSpend(fCanSpendIn),
          fCanSolve(fCanSolveIn)
    {
    }
    CAmount Value() const { return pWalletTx->vout[nOutIndex].nValue; }
    std::string ToString() const;
};

// Options that restrict or steer coin selection and the change of a payment.
class CCoinControl
{
public:
    CTxDestination destForChange = CNoDestination();
    bool fAddOtherInputs = false;
    bool fUseWatchOnly = false;
    CAmount nMinFeeTotal = 0;
    bool fUseFeeRate = false;
    CFeeRate feeRateFloor;
    std::set<COutPoint> setChosenOutpoints;

    bool HasChosen() const { return !setChosenOutpoints.empty(); }
    bool IsChosen(const COutPoint& outpoint) const { return setChosenOutpoints.count(outpoint) != 0; }
    void Choose(const COutPoint& outpoint) { setChosenOutpoints.insert(outpoint); }
    std::vector<COutPoint> ListChosen() const { return {setChosenOutpoints.begin(), setChosenOutpoints.end()}; }
};

// One payment of a transaction to create.
struct CRecipient {
    CScript scriptPayTo;
    CAmount nPayAmount;
    bool fFeeFromAmount;
};

// Set by the command that unlocks the wallet for staking only: the wallet then makes no payment signatures
// (CreateTransaction, SignTransaction), while staking uses the unlocked keys as ever.
extern std::atomic<bool> fWalletUnlockStakingOnly;

#endif // CORVANE_WALLET_PAYMENT_H
