// A stand-in for the wallet in the graphical wallet's tests: its state is public members the test sets, its
// passphrase operations behave as the wallet's do (a locked wallet opens only with its passphrase, and each change
// of the key store's state is announced), and every handler a model registers is kept, so the test can fire a
// notification as a core thread would and see that destroying the handler removes it. Used on one thread at a
// time, except that fire* may be called from a helper thread while the GUI thread runs.
#ifndef CORVANE_TEST_QT_FAKEWALLET_H
#define CORVANE_TEST_QT_FAKEWALLET_H

#include "interfaces/handler.h"
#include "interfaces/message.h"
#include "interfaces/wallet.h"
#include "key/dstencode.h"
#include "primitives/key.h"
#include "primitives/pubkey.h"

#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qttest {

// The functions connected to one notification, shared with their handlers so that a handler outliving its list
// disconnects harmlessly.
template <typename Fn> class HandlerList
{
public:
    std::unique_ptr<interfaces::Handler> add(Fn fn)
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        auto it = m_state->fns.insert(m_state->fns.end(), std::move(fn));
        std::weak_ptr<State> weak = m_state;
        return interfaces::MakeHandler(std::function<void()>([weak, it] {
            std::shared_ptr<State> state = weak.lock();
            if (!state) return;
            std::lock_guard<std::mutex> lock(state->mutex);
            state->fns.erase(it);
        }));
    }
    // Calls every connected function in connection order, in the calling thread, as the core's signal would.
    template <typename... Args> void fire(const Args&... args) const
    {
        std::vector<Fn> fns;
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            fns.assign(m_state->fns.begin(), m_state->fns.end());
        }
        for (const Fn& fn : fns)
            fn(args...);
    }
    size_t size() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->fns.size();
    }

private:
    struct State {
        std::mutex mutex;
        std::list<Fn> fns;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

class FakeWallet : public interfaces::Wallet
{
public:
    // The key store's state; encryptWallet, lock and unlock move it as the wallet would.
    interfaces::EncryptionStatus status = interfaces::EncryptionStatus::Unencrypted;
    SecureString strPassphrase;    // what unlocks the wallet once it is encrypted
    bool fStakingOnlyFlag = false; // the staking-only flag of the last unlock
    bool fEncryptFails = false;    // encryptWallet refuses
    bool fHDEnabled = false;
    bool fHaveWatchOnly = false;
    // While set, every try* read reports a core thread holding cs_main or the wallet's lock.
    bool fLocksBusy = false;
    // What the balance reads answer, and the chain height tryGetBalances reports.
    interfaces::WalletBalances balances;
    int nNumBlocks = 0;
    int nBalanceReads = 0; // reads that returned balances, waiting or tried
    uint64_t nStakeWeight = 0;
    int64_t nLastCoinStakeSearchInterval = 0;
    // Destinations of every backupWallet call, in order; those under strUnwritablePrefix fail.
    std::vector<std::string> vBackups;
    std::string strUnwritablePrefix = "/nonexistent";
    // Every lock, unlock and change call, in order: "lock", "unlock <passphrase> <staking-only 0/1>", "change".
    std::vector<std::string> vCalls;

    interfaces::EncryptionStatus getEncryptionStatus() override { return status; }
    bool hdEnabled() override { return fHDEnabled; }
    bool tryGetStakeWeight(uint64_t& nWeight) override
    {
        if (fLocksBusy) return false;
        nWeight = nStakeWeight;
        return true;
    }
    int64_t getLastCoinStakeSearchInterval() override { return nLastCoinStakeSearchInterval; }
    bool tryGetTxNotice(const uint256&, interfaces::WalletTxNotice&) override { return false; }

    interfaces::WalletBalances getBalances() override
    {
        nBalanceReads++;
        return balances;
    }
    bool tryGetBalances(interfaces::WalletBalances& balancesOut, int& nNumBlocksInOut, bool fForce) override
    {
        if (fLocksBusy) return false;
        if (!fForce && nNumBlocksInOut == nNumBlocks) return false;
        nBalanceReads++;
        balancesOut = balances;
        nNumBlocksInOut = nNumBlocks;
        return true;
    }
    bool haveWatchOnly() override { return fHaveWatchOnly; }

    bool encryptWallet(const SecureString& strNew) override
    {
        if (fEncryptFails || status != interfaces::EncryptionStatus::Unencrypted) return false;
        strPassphrase = strNew;
        status = interfaces::EncryptionStatus::Locked;
        statusChanged.fire();
        return true;
    }
    bool lock() override
    {
        vCalls.push_back("lock");
        if (status == interfaces::EncryptionStatus::Unencrypted) return false;
        status = interfaces::EncryptionStatus::Locked;
        statusChanged.fire();
        return true;
    }
    bool unlock(const SecureString& strTry, bool fStakingOnly) override
    {
        vCalls.push_back("unlock " + std::string(strTry.begin(), strTry.end()) + (fStakingOnly ? " 1" : " 0"));
        if (status == interfaces::EncryptionStatus::Unencrypted || strTry != strPassphrase) return false;
        fStakingOnlyFlag = fStakingOnly;
        status = fStakingOnly ? interfaces::EncryptionStatus::UnlockedForStakingOnly
                              : interfaces::EncryptionStatus::Unlocked;
        statusChanged.fire();
        return true;
    }
    bool isUnlockStakingOnly() override { return fStakingOnlyFlag; }
    bool changePassphrase(const SecureString& strOld, const SecureString& strNew) override
    {
        vCalls.push_back("change");
        if (status == interfaces::EncryptionStatus::Unencrypted) return false;
        lock();
        if (strOld != strPassphrase) return false;
        strPassphrase = strNew;
        return true;
    }
    bool backupWallet(const std::string& strDest) override
    {
        vBackups.push_back(strDest);
        return strDest.compare(0, strUnwritablePrefix.size(), strUnwritablePrefix) != 0;
    }

    std::unique_ptr<interfaces::Handler> handleTransactionChanged(TransactionChangedFn fn) override
    {
        return transactionChanged.add(std::move(fn));
    }
    std::unique_ptr<interfaces::Handler> handleStatusChanged(StatusChangedFn fn) override
    {
        return statusChanged.add(std::move(fn));
    }
    std::unique_ptr<interfaces::Handler> handleAddressBookChanged(AddressBookChangedFn fn) override
    {
        return addressBookChanged.add(std::move(fn));
    }
    std::unique_ptr<interfaces::Handler> handleShowProgress(ShowProgressFn fn) override
    {
        return showProgress.add(std::move(fn));
    }
    std::unique_ptr<interfaces::Handler> handleWatchOnlyChanged(WatchOnlyChangedFn fn) override
    {
        return watchOnlyChanged.add(std::move(fn));
    }

    // The history: the wallet's transactions as the wallet interface copies them, by id (forEachWalletTx hands them
    // out in id order), and the chain state tryGetTxStatus reports for each (none while fLocksBusy).
    std::map<uint256, interfaces::WalletTx> mapWalletTxs;
    std::map<uint256, interfaces::WalletTxStatus> mapTxStatus;
    bool fTxBusy = false; // tryGetWalletTx finds the locks busy
    bool getWalletTx(const uint256& hash, interfaces::WalletTx& wtx) override
    {
        const auto it = mapWalletTxs.find(hash);
        if (it == mapWalletTxs.end()) return false;
        wtx = it->second;
        return true;
    }
    // Busy while fTxBusy is set, as the wallet is while a core thread holds its lock.
    bool tryGetWalletTx(const uint256& hash, interfaces::WalletTx& wtx, bool& fFound) override
    {
        if (fTxBusy) return false;
        fFound = getWalletTx(hash, wtx);
        return true;
    }
    void forEachWalletTx(const WalletTxFn& fn) override
    {
        for (const auto& entry : mapWalletTxs)
            fn(entry.second);
    }
    bool tryGetTxStatus(const uint256& hash, interfaces::WalletTxStatus& txStatus) override
    {
        if (fLocksBusy) return false;
        const auto it = mapTxStatus.find(hash);
        if (it == mapTxStatus.end()) return false;
        txStatus = it->second;
        return true;
    }

    // The keys signMessage signs with, by key id; a locked wallet signs with none of them.
    std::map<CKeyID, CKey> mapKeys;
    bool fSigningFails = false; // signMessage finds the key but the signature fails
    SignMessageResult signMessage(const CKeyID& keyID, const std::string& strMessage,
                                  std::vector<unsigned char>& vchSig) override
    {
        const auto it = mapKeys.find(keyID);
        if (it == mapKeys.end() || status == interfaces::EncryptionStatus::Locked) return SignMessageResult::NoKey;
        if (fSigningFails || !it->second.SignCompact(interfaces::MessageHash(strMessage), vchSig)) {
            return SignMessageResult::SigningFailed;
        }
        return SignMessageResult::OK;
    }

    // The connected notifications; fire them from any thread.
    HandlerList<TransactionChangedFn> transactionChanged;
    HandlerList<StatusChangedFn> statusChanged;
    HandlerList<AddressBookChangedFn> addressBookChanged;
    HandlerList<ShowProgressFn> showProgress;
    HandlerList<WatchOnlyChangedFn> watchOnlyChanged;

    size_t handlerCount() const
    {
        return transactionChanged.size() + statusChanged.size() + addressBookChanged.size() + showProgress.size() +
               watchOnlyChanged.size();
    }

    // The address book by address text; setAddressBook and delAddressBook change it and notify as the wallet does
    // (an address in setMine is the wallet's own). An address that does not decode is refused, as by the wallet.
    std::map<std::string, interfaces::AddressBookRow> mapAddressBook;
    std::set<std::string> setMine;
    // Enters a row as the book holds it, with no notification: for a book filled before a model first reads it.
    void addBookEntry(const std::string& strAddress, const std::string& strLabel, const std::string& strPurpose,
                      bool fMine)
    {
        mapAddressBook[strAddress] = {strAddress, strLabel, strPurpose, fMine};
        if (fMine) setMine.insert(strAddress);
    }
    // Keys getKeyFromPool hands out, from the front; with the pool empty it makes a new key unless the wallet is
    // locked (nKeysMade counts those) or fKeyGenerationFails is set.
    std::deque<CPubKey> vKeyPool;
    int nKeysMade = 0;
    bool fKeyGenerationFails = false;
    // What listCoins answers as it stands; getCoins finds outputs in it; the spent and locked outpoints and the
    // transactions that may be abandoned (abandonTransaction moves a txid to setAbandoned).
    std::map<std::string, std::vector<interfaces::WalletCoin>> mapCoins;
    std::set<COutPoint> setSpent;
    std::set<COutPoint> setLockedCoins;
    std::set<uint256> setAbandonable;
    std::set<uint256> setAbandoned;
    // Destination data by address, then key; fDestDataWriteFails makes every addDestData fail.
    std::map<std::string, std::map<std::string, std::string>> mapDestData;
    bool fDestDataWriteFails = false;

    static CPubKey MakeFakeKey(int n)
    {
        std::vector<unsigned char> vch(33, 0);
        vch[0] = 0x02;
        vch[29] = (n >> 24) & 0xff;
        vch[30] = (n >> 16) & 0xff;
        vch[31] = (n >> 8) & 0xff;
        vch[32] = n & 0xff;
        return CPubKey(vch.begin(), vch.end());
    }

    std::vector<interfaces::AddressBookRow> getAddressBook() override
    {
        std::vector<interfaces::AddressBookRow> vRows;
        for (const auto& item : mapAddressBook)
            vRows.push_back(item.second);
        return vRows;
    }
    bool getAddressBookEntry(const std::string& strAddress, std::string* pstrLabel, std::string* pstrPurpose) override
    {
        const auto it = mapAddressBook.find(strAddress);
        if (it == mapAddressBook.end()) return false;
        if (pstrLabel) *pstrLabel = it->second.strLabel;
        if (pstrPurpose) *pstrPurpose = it->second.strPurpose;
        return true;
    }
    bool setAddressBook(const std::string& strAddress, const std::string& strLabel,
                        const std::string& strPurpose) override
    {
        if (!IsValidDestinationString(strAddress)) return false;
        const bool fUpdated = mapAddressBook.count(strAddress) != 0;
        interfaces::AddressBookRow& row = mapAddressBook[strAddress];
        if (!fUpdated) row.strPurpose = "unknown";
        row.strAddress = strAddress;
        row.strLabel = strLabel;
        if (!strPurpose.empty()) row.strPurpose = strPurpose;
        row.fIsMine = setMine.count(strAddress) != 0;
        addressBookChanged.fire(strAddress, strLabel, row.fIsMine, strPurpose,
                                fUpdated ? interfaces::TxChange::Updated : interfaces::TxChange::New);
        return true;
    }
    bool delAddressBook(const std::string& strAddress) override
    {
        if (!IsValidDestinationString(strAddress)) return false;
        mapAddressBook.erase(strAddress);
        mapDestData.erase(strAddress);
        addressBookChanged.fire(strAddress, std::string(), setMine.count(strAddress) != 0, std::string(),
                                interfaces::TxChange::Deleted);
        return true;
    }
    bool getKeyFromPool(CPubKey& pubkey) override
    {
        if (!vKeyPool.empty()) {
            pubkey = vKeyPool.front();
            vKeyPool.pop_front();
            return true;
        }
        if (status == interfaces::EncryptionStatus::Locked || fKeyGenerationFails) return false;
        pubkey = MakeFakeKey(++nKeysMade);
        return true;
    }
    std::map<std::string, std::vector<interfaces::WalletCoin>> listCoins() override { return mapCoins; }
    std::vector<interfaces::WalletCoin> getCoins(const std::vector<COutPoint>& vOutpoints) override
    {
        std::vector<interfaces::WalletCoin> vCoins;
        for (const COutPoint& outpoint : vOutpoints)
            for (const auto& item : mapCoins)
                for (const interfaces::WalletCoin& coin : item.second)
                    if (coin.outpoint == outpoint) vCoins.push_back(coin);
        return vCoins;
    }
    bool isSpent(const COutPoint& outpoint) override { return setSpent.count(outpoint) != 0; }
    bool isLockedCoin(const COutPoint& outpoint) override { return setLockedCoins.count(outpoint) != 0; }
    void lockCoin(const COutPoint& outpoint) override { setLockedCoins.insert(outpoint); }
    void unlockCoin(const COutPoint& outpoint) override { setLockedCoins.erase(outpoint); }
    std::vector<COutPoint> listLockedCoins() override { return {setLockedCoins.begin(), setLockedCoins.end()}; }
    bool transactionCanBeAbandoned(const uint256& txid) override { return setAbandonable.count(txid) != 0; }
    bool abandonTransaction(const uint256& txid) override
    {
        if (!setAbandonable.erase(txid)) return false;
        setAbandoned.insert(txid);
        return true;
    }
    bool addDestData(const std::string& strAddress, const std::string& strKey, const std::string& strValue) override
    {
        if (fDestDataWriteFails || !IsValidDestinationString(strAddress)) return false;
        mapDestData[strAddress][strKey] = strValue;
        return true;
    }
    bool eraseDestData(const std::string& strAddress, const std::string& strKey) override
    {
        const auto it = mapDestData.find(strAddress);
        return it != mapDestData.end() && it->second.erase(strKey) != 0;
    }
    std::vector<std::string> getDestValues(const std::string& strPrefix) override
    {
        std::vector<std::string> vValues;
        for (const auto& dest : mapDestData)
            for (const auto& item : dest.second)
                if (item.first.size() > strPrefix.size() && item.first.compare(0, strPrefix.size(), strPrefix) == 0)
                    vValues.push_back(item.second);
        return vValues;
    }

    // Payments. A created transaction pays the recipients in order, less the fee shared among those that pay it
    // (the first also pays the remainder), with a change output at nChangePosition unless that is -1.
    CAmount nAvailableBalance = 0; // what getAvailableBalance answers for any coin control
    CAmount nCreateFee = 0;        // the fee creation arrives at, also when it fails
    int nChangePosition = -1;
    CAmount nChange = 0;             // the change output's value
    std::string strCreateFailReason; // non-empty: creation fails with this reason
    bool fCommitFails = false;
    CAmount nMaxTxFee = 0;
    // What each createTransaction call was given, and the coin control's minimum total fee (-1: none).
    std::vector<std::vector<interfaces::CRecipient>> vCreateCalls;
    std::vector<CAmount> vCreateMinimumFees;
    // The transactions committed, with their order forms, in order.
    std::vector<std::pair<CTransaction, interfaces::PendingWalletTx::OrderForm>> vCommitted;
    // The address book the send flow writes: destination -> (label, purpose).
    std::map<CTxDestination, std::pair<std::string, std::string>> mapSendAddressBook;
    // Every setSendAddressLabel call that changed the book: "<label> <purpose>".
    std::vector<std::string> vAddressBookWrites;
    // Pending transactions alive now: a change key that was never kept goes back with its object.
    std::shared_ptr<int> pnPendingAlive = std::make_shared<int>(0);

    class FakePendingWalletTx : public interfaces::PendingWalletTx
    {
    public:
        explicit FakePendingWalletTx(std::shared_ptr<int> pnAlive) : m_pnAlive(std::move(pnAlive)) { ++*m_pnAlive; }
        ~FakePendingWalletTx() override { --*m_pnAlive; }
        const CTransaction& get() const override { return tx; }
        OrderForm& orderForm() override { return vOrderForm; }

        CTransaction tx;
        OrderForm vOrderForm;

    private:
        std::shared_ptr<int> m_pnAlive;
    };

    CAmount getAvailableBalance(const interfaces::CCoinControl&) override { return nAvailableBalance; }
    std::unique_ptr<interfaces::PendingWalletTx> newPendingTransaction() override
    {
        return std::make_unique<FakePendingWalletTx>(pnPendingAlive);
    }
    bool createTransaction(const std::vector<interfaces::CRecipient>& vecSend,
                           const interfaces::CCoinControl* coinControl, interfaces::PendingWalletTx& pending,
                           CAmount& nFee, int& nChangePos, std::string& strFailReason) override
    {
        vCreateCalls.push_back(vecSend);
        vCreateMinimumFees.push_back(coinControl ? coinControl->nMinimumTotalFee : -1);
        nFee = nCreateFee;
        nChangePos = -1;
        if (!strCreateFailReason.empty()) {
            strFailReason = strCreateFailReason;
            return false;
        }
        int nPayers = 0;
        for (const interfaces::CRecipient& recipient : vecSend)
            if (recipient.fSubtractFeeFromAmount) nPayers++;
        CMutableTransaction mtx;
        bool fFirst = true;
        for (const interfaces::CRecipient& recipient : vecSend) {
            CAmount nValue = recipient.nAmount;
            if (recipient.fSubtractFeeFromAmount) {
                nValue -= nFee / nPayers;
                if (fFirst) nValue -= nFee % nPayers;
                fFirst = false;
            }
            mtx.vout.emplace_back(nValue, recipient.scriptPubKey);
        }
        if (nChangePosition >= 0) {
            mtx.vout.insert(mtx.vout.begin() + nChangePosition, CTxOut(nChange, CScript() << OP_1));
            nChangePos = nChangePosition;
        }
        static_cast<FakePendingWalletTx&>(pending).tx = CTransaction(mtx);
        return true;
    }
    bool commitTransaction(interfaces::PendingWalletTx& pending) override
    {
        if (fCommitFails) return false;
        vCommitted.emplace_back(pending.get(), pending.orderForm());
        return true;
    }
    CAmount getMaxTxFee() override { return nMaxTxFee; }
    void setSendAddressLabel(const CTxDestination& dest, const std::string& strLabel) override
    {
        auto it = mapSendAddressBook.find(dest);
        if (it == mapSendAddressBook.end()) {
            mapSendAddressBook[dest] = {strLabel, "send"};
            vAddressBookWrites.push_back(strLabel + " send");
        } else if (it->second.first != strLabel) {
            it->second.first = strLabel;
            vAddressBookWrites.push_back(strLabel + " ");
        }
    }
    // The details pages by transaction id, as the test writes them; the row address asked for last.
    std::map<uint256, interfaces::WalletTxDetails> mapTxDetails;
    std::string strDetailsRowAddress;
    bool getWalletTxDetails(const uint256& hash, const std::string& strRowAddress,
                            interfaces::WalletTxDetails& details) override
    {
        strDetailsRowAddress = strRowAddress;
        const auto it = mapTxDetails.find(hash);
        if (it == mapTxDetails.end()) return false;
        details = it->second;
        return true;
    }

    // Coin control and the fee section: the public keys by key id, the destinations the wallet can spend, and
    // the fee figures, which the set-ups write back as the node's globals would keep them.
    std::map<CKeyID, CPubKey> mapPubKeys;
    std::set<CTxDestination> setSpendable;
    CFeeRate minFeeRate = CFeeRate(10000);
    CFeeRate minRelayFee = CFeeRate(10000);
    CFeeRate requiredFeeRate = CFeeRate(10000);
    CFeeRate fallbackFee = CFeeRate(20000);
    CFeeRate smartFeeRate = CFeeRate(0); // 0: no estimate
    int nSmartFeeFoundAt = -1;           // -1: the target asked
    unsigned int nTxConfirmTarget = 2;
    CFeeRate payTxFee = CFeeRate(10000);
    bool getPubKey(const CKeyID& keyID, CPubKey& pubkey) override
    {
        const auto it = mapPubKeys.find(keyID);
        if (it == mapPubKeys.end()) return false;
        pubkey = it->second;
        return true;
    }
    bool isSpendable(const CTxDestination& dest) override { return setSpendable.count(dest) != 0; }
    CAmount getMinFee(unsigned int nBytes) override { return minFeeRate.GetFee(nBytes); }
    CFeeRate getMinRelayFee() override { return minRelayFee; }
    CAmount getRequiredFee(unsigned int nBytes) override { return requiredFeeRate.GetFee(nBytes); }
    CFeeRate getFallbackFee() override { return fallbackFee; }
    CFeeRate estimateSmartFee(int nBlocks, int* pnFoundAtTarget) override
    {
        if (pnFoundAtTarget) *pnFoundAtTarget = nSmartFeeFoundAt < 0 ? nBlocks : nSmartFeeFoundAt;
        return smartFeeRate;
    }
    unsigned int getTxConfirmTarget() override { return nTxConfirmTarget; }
    void setTxConfirmTarget(unsigned int nTarget) override { nTxConfirmTarget = nTarget; }
    CFeeRate getPayTxFee() override { return payTxFee; }
    void setPayTxFee(const CFeeRate& rate) override { payTxFee = rate; }
};

} // namespace qttest

#endif // CORVANE_TEST_QT_FAKEWALLET_H
