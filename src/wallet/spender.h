// The wallet's spender: builds the transactions of payments, funded from the wallet's coins, with change and
// the fee this chain asks, signed or with dummy signatures. Its wallet owns it and it reaches the wallet through
// CSpendingWallet and the wallet's lock; it keeps nothing between calls, so any thread may use it, each step
// taking or needing the locks it names.
#ifndef CORVANE_WALLET_SPENDER_H
#define CORVANE_WALLET_SPENDER_H

#include "primitives/amount.h"
#include "primitives/transaction.h"
#include "script/keystore.h"
#include "util/sync.h"
#include "wallet/keypool.h"
#include "wallet/payment.h"
#include "wallet/records.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

extern CCriticalSection cs_main;

// What the spender asks of the wallet it serves (CWallet's methods of the same names).
class CSpendingWallet
{
public:
    virtual ~CSpendingWallet() = default;

    // The coins a payment may spend (taking cs_main and the wallet's lock itself).
    virtual void AvailableCoins(std::vector<COutput>& vCoins, bool fOnlyConfirmed, const CCoinControl* coinControl,
                                bool fIncludeZeroValue) const = 0;
    // The choice among them for a target; the caller holds the wallet's lock.
    virtual bool SelectCoins(const std::vector<COutput>& vAvailableCoins, const CAmount& nTargetValue,
                             std::set<std::pair<const CWalletTx*, unsigned int>>& setCoinsRet, CAmount& nValueRet,
                             const CCoinControl* coinControl) const = 0;
    // The keys that sign the payment's inputs.
    virtual const CKeyStore& GetSigningKeys() const = 0;
    // Makes a new transaction the wallet's, so that its amounts are computed against the wallet.
    virtual void AttachToWallet(CWalletTx& wtx) const = 0;
};

class CWalletSpender
{
public:
    // cs_walletIn is the wallet's lock, which guards what the wallet hands out.
    CWalletSpender(const CSpendingWallet& walletIn, CCriticalSection& cs_walletIn)
        : wallet(walletIn), cs_wallet(cs_walletIn)
    {
    }
    CWalletSpender(const CWalletSpender&) = delete;
    CWalletSpender& operator=(const CWalletSpender&) = delete;

    // CWallet::CreateTransaction (wallet.h): takes cs_main and the wallet's lock itself.
    bool CreateTransaction(const std::vector<CRecipient>& vecSend, CWalletTx& wtxNew, CReserveKey& reservekey,
                           CAmount& nFeeRet, int& nChangePosInOut, std::string& strFailReason,
                           const CCoinControl* coinControl, bool fSign);

private:
    typedef std::set<std::pair<const CWalletTx*, unsigned int>> CoinSet;

    // What one call asks for, fixed once its amounts are checked.
    struct CPayment {
        const std::vector<CRecipient>& vecSend;
        const CCoinControl* coinControl;
        CReserveKey& reservekey;
        bool fSign;
        CAmount nValue = 0;                      // the recipients' total
        unsigned int nSubtractFeeFromAmount = 0; // recipients who pay the fee out of their amount
        int nChangePosRequest;                   // -1: a random position
    };

    // Amounts: each recipient's amount not negative, a total that does not overflow, at least one recipient.
    static bool CheckAmounts(CPayment& payment, std::string& strFailReason);
    // The lock time: the height, now and then a little lower.
    static uint32_t ChooseLockTime() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // The fee loop: passes that build the whole transaction for a fee until it pays what its size needs.
    bool RunFeeLoop(const CPayment& payment, const std::vector<COutput>& vAvailableCoins, int64_t nFeeTime,
                    CMutableTransaction& txNew, CWalletTx& wtxNew, CAmount& nFeeRet, int& nChangePosInOut,
                    std::string& strFailReason) EXCLUSIVE_LOCKS_REQUIRED(cs_main, cs_wallet);
    // One output per recipient, those who pay the fee carrying their share of it.
    static bool AddRecipientOutputs(const CPayment& payment, CAmount nFee, CMutableTransaction& txNew,
                                    std::string& strFailReason);
    // Change: its output at the asked or a random position, or none when it is dust (the fee then takes it).
    bool AddChange(const CPayment& payment, CAmount nChange, CMutableTransaction& txNew, CAmount& nFeeRet,
                   int& nChangePosInOut, std::string& strFailReason) const;
    // Signing: one input per selected coin in the set's order, each signed (or given a dummy signature of the
    // same size) against the unsigned transaction.
    bool AddSignedInputs(const CPayment& payment, const CoinSet& setCoins, CMutableTransaction& txNew,
                         std::string& strFailReason) const;
    // The signed size in bytes; the transaction goes to wtxNew, its input scripts emptied again when unsigned.
    static unsigned int StoreTransaction(bool fSign, CMutableTransaction& txNew, CWalletTx& wtxNew);
    // The fee the chain asks for that size, raised to what the coin control asks.
    static CAmount NeededFee(unsigned int nBytes, int64_t nFeeTime, const CCoinControl* coinControl);
    // With -walletrejectlongchains: refused when the memory pool would not take it for its chain of ancestors.
    static bool CheckMempoolChain(const CWalletTx& wtxNew, std::string& strFailReason);

    const CSpendingWallet& wallet;
    CCriticalSection& cs_wallet;
};

#endif // CORVANE_WALLET_SPENDER_H
