// The wallet's spender: builds the transactions of payments, funded from the wallet's coins, with change and
// the fee this chain asks, signed or with dummy signatures. Its wallet owns it and it holds a reference back;
// it keeps nothing between calls, so any thread may use it, each step taking or needing the locks it names.
#ifndef CORVANE_WALLET_SPENDER_H
#define CORVANE_WALLET_SPENDER_H

#include "primitives/amount.h"
#include "primitives/transaction.h"
#include "util/sync.h"
#include "wallet/wallet.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

extern CCriticalSection cs_main;

class CWalletSpender
{
public:
    explicit CWalletSpender(CWallet& walletIn) : wallet(walletIn) {}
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
                    std::string& strFailReason) EXCLUSIVE_LOCKS_REQUIRED(cs_main, wallet.cs_walletData);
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

    CWallet& wallet;
};

#endif // CORVANE_WALLET_SPENDER_H
