// The wallet of the node: its keys, scripts, transactions, address book and accounts. The records it keeps are in
// wallet/records.h, the candidates, coin control and recipients of its payments in wallet/payment.h.
#ifndef CORVANE_WALLET_WALLET_H
#define CORVANE_WALLET_WALLET_H

#include "consensus/chainparams.h"
#include "node/mempoollock.h"
#include "node/reservescript.h"
#include "primitives/amount.h"
#include "primitives/key.h"
#include "primitives/pubkey.h"
#include "primitives/serialize.h"
#include "primitives/streams.h"
#include "primitives/transaction.h"
#include "script/ismine.h"
#include "script/standard.h"
#include "util/sync.h"
#include "util/tinyformat.h"
#include "util/uint256.h"
#include "util/validationinterface.h"
#include "wallet/accountsums.h"
#include "wallet/addressgroups.h"
#include "wallet/crypter.h"
#include "wallet/keypool.h"
#include "wallet/payment.h"
#include "wallet/records.h"
#include "wallet/relaystate.h"
#include "wallet/spender.h"
#include "wallet/txstore.h"
#include "wallet/unspenttxs.h"
#include "wallet/walletdb.h"
#include "wallet/walletrecord.h"

#include <boost/filesystem/path.hpp>
#include <boost/signals2/signal.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CBlock;
class CBlockIndex;
class CValidationState;
class CWallet;

extern CCriticalSection cs_main;

// Feature versions of the wallet file, compared as numbers.
enum WalletFeature {
    WALLET_FEATURE_BASE = 10500,
    WALLET_FEATURE_CRYPT = 40000,
    WALLET_FEATURE_COMPRPUBKEY = 60000,
    WALLET_FEATURE_HD = 130000,
    // What a full upgrade reaches; HD is not part of it.
    WALLET_FEATURE_LATEST = 60000,
};

enum ChangeType { CHANGE_NEW = 0, CHANGE_UPDATED = 1, CHANGE_DELETED = 2 };

static const int64_t DEFAULT_KEYPOOL_SIZE = 100;
static const char DEFAULT_WALLET_DAT[] = "wallet.dat";

// The fee rates of the wallet's options; set to 10,000 per 1,000 bytes before any option is read.
extern CFeeRate payTxFee;
extern unsigned int nTxConfirmTarget;
extern bool bSpendZeroConfChange;
// The node's wallet; null when the wallet is disabled. Not an owner: the wallet's start-up holds the wallet
// (CWallet::InitLoadWallet, CWallet::UnloadMainWallet), and tests point it at wallets of their own.
extern CWallet* pwalletMain;

// A label (which is also the account name), a purpose and free values of one destination.
class CAddressBookData
{
public:
    std::string strLabel;
    std::string strPurpose = "unknown";
    std::map<std::string, std::string> mapDestValues;
};

class CWalletStaker;
class CWalletTxViews;

// The wallet: keys (plain or encrypted), redeem and watch-only scripts, the HD chain, the key pool, the wallet
// transactions, the address book and accounts, and the locked coins. It hears validation through the hub. Its parts
// do the work on the key pool (CWalletKeyPool, which takes the wallet's lock itself), the stored transactions
// (CWalletTxStore, and CWalletTxViews below), payments (CWalletSpender) and coinstakes (CWalletStaker). The rest of
// its state is guarded by cs_walletData unless it is atomic or constant.
//
// Lock order of the whole node: cs_main -> cs_walletData -> the memory pool's lock (a leaf towards the wallet:
// nothing takes cs_main or the wallet's lock while holding it) -> the block-file bookkeeping; within the wallet,
// cs_walletData -> the key store's lock -> the database environment's lock. Wallet code therefore asks the pool
// while it holds the wallet's lock, and never the other way round.
class CWallet : public CCryptoKeyStore, public CValidationInterface, public CKeyPoolWallet, public CSpendingWallet
{
public:
    std::atomic<bool> fRescanAbortRequested{false};
    std::atomic<bool> fRescanRunning{false};
    mutable CCriticalSection cs_walletData ACQUIRED_AFTER(::cs_main) ACQUIRED_BEFORE(CTxMemPoolLock::cs);

    CWallet();
    explicit CWallet(const std::string& strWalletFileIn);
    ~CWallet() override;
    CWallet(const CWallet&) = delete;
    CWallet& operator=(const CWallet&) = delete;
    bool HasWalletFile() const { return fHasWalletFile; }
    const std::string& GetWalletFileName() const { return strWalletFileName; }

    // A transaction leaves the store only through the wallet (EraseWalletTx, ZapSelectTx), which keeps its spends.
    CWalletKeyPool& KeyPool() { return walletKeyPool; }
    const CWalletKeyPool& KeyPool() const { return walletKeyPool; }
    CWalletTxStore& Txs() EXCLUSIVE_LOCKS_REQUIRED(cs_walletData) { return walletTxStore; }
    const CWalletTxStore& Txs() const EXCLUSIVE_LOCKS_REQUIRED(cs_walletData) { return walletTxStore; }

    static bool ParameterInteraction();
    static bool Verify();
    static bool InitLoadWallet();
    static void UnloadMainWallet();
    static void Flush(bool fShutdown);

    void SetEarliestKeyTime(int64_t nTime) EXCLUSIVE_LOCKS_REQUIRED(cs_walletData);
    void EraseWalletTx(const uint256& hash) EXCLUSIVE_LOCKS_REQUIRED(cs_walletData) { ForgetWalletTx(hash); }
    int LoadWallet(bool& fFirstRunRet);
    int ZapWalletTx(std::vector<CWalletTx>& vWtx, bool fKeepMetadata = true);
    bool BackupWallet(const std::string& strDest, std::string* pstrError = nullptr);
    int ZapSelectTx(std::vector<uint256>& vHashIn, std::vector<uint256>& vHashOut)
        EXCLUSIVE_LOCKS_REQUIRED(cs_main, cs_walletData);

    bool EncryptWallet(const SecureString& strWalletPassphrase);
    bool PurgePlainKeys();
    bool IsPlainKeyPurgePending() const;
    bool Unlock(const SecureString& strWalletPassphrase);
    bool ChangeWalletPassphrase(const SecureString& strOldWalletPassphrase, const SecureString& strNewWalletPassphrase);
    std::map<unsigned int, CMasterKey> GetMasterKeys() const;

    bool IsHDEnabled() const;
    int GetFeatureVersion() const;
    bool SupportsFeature(int nFeature) const;
    bool SetMinVersion(int nFeature, CWalletDB* pwalletdbIn = nullptr, bool fExplicit = false);
    bool SetMaxVersion(int nVersion);
    void LoadFeatureVersion(int nVersion) EXCLUSIVE_LOCKS_REQUIRED(cs_walletData);

    // Each change of a key or script is written at once: after false or an exception the file does not hold it.
    bool AddKeyPubKey(const CKey& key, const CPubKey& pubkey) override;
    bool AddCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret) override;
    bool LoadCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret);
    bool LoadKey(const CKey& key, const CPubKey& pubkey);
    bool LoadKeyMetadata(const CPubKey& pubkey, const CKeyMetadata& meta) EXCLUSIVE_LOCKS_REQUIRED(cs_walletData);
    CPubKey GenerateNewKey() override EXCLUSIVE_LOCKS_REQUIRED(cs_walletData);
    CPubKey GenerateNewHDMasterKey();
    bool SetHDMasterKey(const CPubKey& pubkey);
    bool SetHDChain(const CHDChain& chain, bool fMemOnly);
    bool SetDefaultKey(const CPubKey& pubkey);
    CPubKey GetDefaultKey() const;
    bool GetKeyMetadata(const CKeyID& keyid, CKeyMetadata& meta) const;
    int64_t GetEarliestKeyTime() const;

    bool AddCScript(const CScript& redeemScript) override;
    bool LoadCScript(const CScript& redeemScript);
    bool AddWatchOnly(const CScript& dest) override;
    bool RemoveWatchOnly(const CScript& dest) override;
    bool LoadWatchOnly(const CScript& dest);

    bool NewKeyPool();
    bool TopUpKeyPool(unsigned int nSize = 0);
    void ReserveKeyFromKeyPool(int64_t& nIndex, CKeyPool& keypool) override;
    void KeepKey(int64_t nIndex) override;
    void ReturnKey(int64_t nIndex) override;
    bool GetKeyFromPool(CPubKey& key);
    int64_t GetOldestKeyPoolTime();
    void GetAllReserveKeys(std::set<CKeyID>& setAddress) const;
    size_t CountPoolKeys() const;
    void LoadPoolIndex(int64_t nIndex, const CKeyPool& keypool) EXCLUSIVE_LOCKS_REQUIRED(cs_walletData);
    void GetScriptForMining(std::shared_ptr<CReserveScript>& script) override;

    bool AddToWallet(const CWalletTx& wtxIn, bool fFromLoadWallet = false, CWalletDB* pwalletdb = nullptr);
    bool AddToWalletIfInvolvingMe(const CTransaction& tx, const CBlock* pblock, bool fUpdate)
        EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    void SyncTransaction(const CTransaction& tx, const CBlockIndex* pindex, const CBlock* pblock) override;
    void DisableTransaction(const CTransaction& tx) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    void MarkConflicted(const uint256& hashBlock, const uint256& hashTx);
    bool AbandonTransaction(const uint256& hashTx);
    std::set<uint256> GetConflicts(const uint256& txid) const;
    bool IsSpent(const uint256& hash, unsigned int n) const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    const CWalletTx* GetWalletTx(const uint256& hash) const;
    void MarkDirty();
    // In hash order; those it skips add nothing to any balance or coin listing (wallet/unspenttxs.h says which).
    template <typename F> void ForEachUnspentCandidate(F fn) const EXCLUSIVE_LOCKS_REQUIRED(cs_main, cs_walletData);
    template <typename F> void ForEachAddressBookEntry(F fn) const;

    ownershiptype IsMine(const CTxOut& txout) const;
    ownershiptype IsMine(const CTxDestination& dest) const;
    bool IsMine(const CTransaction& tx) const;
    ownershiptype IsMine(const CTxIn& txin) const;
    CAmount GetCredit(const CTxOut& txout, const isminefilter& filter) const;
    CAmount GetDebit(const CTxIn& txin, const isminefilter& filter) const;
    bool IsChange(const CTxOut& txout) const;
    CAmount GetChange(const CTxOut& txout) const;
    CAmount GetCredit(const CTransaction& tx, const isminefilter& filter) const;
    CAmount GetDebit(const CTransaction& tx, const isminefilter& filter) const;
    CAmount GetChange(const CTransaction& tx) const;
    bool IsFromMe(const CTransaction& tx) const { return GetDebit(tx, MINE_ANY) > 0; }
    CAmount GetBalance() const;
    CAmount GetWatchOnlyBalance() const;
    CAmount GetUnconfirmedBalance() const;
    CAmount GetUnconfirmedWatchOnlyBalance() const;
    CAmount GetImmatureBalance() const;
    CAmount GetImmatureWatchOnlyBalance() const;
    std::map<CTxDestination, CAmount> GetAddressBalances() const;
    std::set<std::set<CTxDestination>> GetAddressGroupings() const;

    void AvailableCoins(std::vector<COutput>& vCoins, bool fOnlyConfirmed = true,
                        const CCoinControl* coinControl = nullptr, bool fIncludeZeroValue = false) const override;
    bool SelectCoinsMinConf(const CAmount& nTargetValue, int nConfMine, int nConfTheirs, uint64_t nMaxAncestors,
                            std::vector<COutput> vCoins,
                            std::set<std::pair<const CWalletTx*, unsigned int>>& setCoinsRet, CAmount& nValueRet) const;
    bool SelectCoins(const std::vector<COutput>& vAvailableCoins, const CAmount& nTargetValue,
                     std::set<std::pair<const CWalletTx*, unsigned int>>& setCoinsRet, CAmount& nValueRet,
                     const CCoinControl* coinControl = nullptr) const override EXCLUSIVE_LOCKS_REQUIRED(cs_walletData);
    void LockCoin(const COutPoint& output);
    void UnlockCoin(const COutPoint& output);
    void UnlockAllCoins();
    bool IsLockedCoin(const uint256& hash, unsigned int n) const;
    void ListLockedCoins(std::vector<COutPoint>& vOutpts) const;

    void AvailableCoinsForStaking(std::vector<COutput>& vCoins) const;
    bool HaveAvailableCoinsForStaking() const;
    bool SelectCoinsForStaking(CAmount nTargetValue, std::set<std::pair<const CWalletTx*, unsigned int>>& setCoinsRet,
                               CAmount& nValueRet) const;
    bool CreateCoinStake(const CKeyStore& keystore, unsigned int nBits, int64_t nSearchInterval, CAmount nFees,
                         CMutableTransaction& txNew, CKey& key, const CChainParams& chainparams = Params());
    uint64_t GetStakeWeight() const;
    CAmount GetStake() const;
    CAmount GetWatchOnlyStake() const;
    static unsigned int GetDonationPercentage();

    bool CreateTransaction(const std::vector<CRecipient>& vecSend, CWalletTx& wtxNew, CReserveKey& reservekey,
                           CAmount& nFeeRet, int& nChangePosInOut, std::string& strFailReason,
                           const CCoinControl* coinControl = nullptr, bool fSign = true);
    bool FundTransaction(CMutableTransaction& tx, CAmount& nFeeRet, bool fOverrideFeeRate,
                         const CFeeRate& specificFeeRate, int& nChangePosInOut, std::string& strFailReason,
                         bool fIncludeWatching, bool fLockInputs, const CTxDestination& destChange = CNoDestination());
    bool SignTransaction(CMutableTransaction& tx, std::string& strFailReason) const;
    bool CommitTransaction(CWalletTx& wtxNew, CReserveKey& reservekey);
    static CAmount GetRequiredFee(unsigned int nTxBytes);
    static CFeeRate minTxFee;
    static CFeeRate fallbackFee;

    bool SetAddressBook(const CTxDestination& address, const std::string& strName, const std::string& strPurpose);
    bool DelAddressBook(const CTxDestination& address);
    bool GetAddressBookEntry(const CTxDestination& address, CAddressBookData& data) const;
    bool AddDestData(const CTxDestination& dest, const std::string& key, const std::string& value);
    bool EraseDestData(const CTxDestination& dest, const std::string& key);
    bool LoadDestData(const CTxDestination& dest, const std::string& key, const std::string& value);
    bool GetDestData(const CTxDestination& dest, const std::string& key, std::string* value = nullptr) const;
    std::set<CTxDestination> GetAccountAddresses(const std::string& strAccount) const;
    bool GetAccountPubkey(CPubKey& pubKey, const std::string& strAccount, bool bForceNew);
    CAmount GetAccountBalance(CWalletDB& walletdb, const std::string& strAccount, int nMinDepth,
                              const isminefilter& filter);
    CAmount GetAccountBalance(const std::string& strAccount, int nMinDepth, const isminefilter& filter);
    bool GetAccountSums(int nMinDepth, const isminefilter& filter, CAccountSums::Sums& sumsRet,
                        std::vector<const CWalletTx*>& vLiveRet) const EXCLUSIVE_LOCKS_REQUIRED(cs_main, cs_walletData);
    bool AccountMove(const std::string& strFrom, const std::string& strTo, CAmount nAmount,
                     const std::string& strComment);
    bool AddAccountingEntry(const CAccountingEntry& entry, CWalletDB& walletdb);
    int64_t IncOrderPosNext(CWalletDB* pwalletdb = nullptr);
    void GetKeyBirthTimes(std::map<CKeyID, int64_t>& mapKeyBirth) const;

    void ResendWalletTransactions(int64_t nBestBlockTime) override;
    std::vector<uint256> ResendWalletTransactionsBefore(int64_t nTime);
    size_t ReacceptWalletTransactions();
    void ReacceptAtStartup();
    void SetBestChain(const CBlockLocator& loc) override;
    void UpdatedTransaction(const uint256& hashTx) override;
    void Inventory(const uint256& hash) override;
    void ResetRequestCount(const uint256& hash) override;
    int GetPeerRequestCount(const uint256& hash) const;
    bool GetBroadcastTransactions() const { return fBroadcastTxs; }
    void SetBroadcastTransactions(bool fBroadcast) { fBroadcastTxs = fBroadcast; }
    int ScanForWalletTransactions(const CBlockIndex* pindexStart, bool fUpdate = false);

    boost::signals2::signal<void(CWallet* wallet, const CTxDestination& address, const std::string& label, bool isMine,
                                 const std::string& purpose, ChangeType status)>
        NotifyAddressEntryChanged;
    boost::signals2::signal<void(CWallet* wallet, const uint256& hashTx, ChangeType status)> NotifyWalletTxChanged;
    boost::signals2::signal<void(const std::string& title, int nProgress)> NotifyWalletProgress;
    boost::signals2::signal<void(bool fHaveWatchOnly)> NotifyWatchOnlyStatus;

private:
    friend class CWalletTx;
    friend struct CWalletLoader;
    friend class CWalletTxViews;

    const CKeyStore& GetSigningKeys() const override { return *this; }
    void AttachToWallet(CWalletTx& wtx) const override { wtx.AttachWallet(this); }
    template <typename F> bool WithWalletDB(CWalletDB* pwalletdb, F fn, bool fFlushOnClose = true) const;
    bool FinishPendingRescan();
    bool BeginEncryptionBatch(unsigned int nID, const CMasterKey& kMasterKey) EXCLUSIVE_LOCKS_REQUIRED(cs_walletData);
    bool CommitEncryptedKeys(const CKeyingMaterial& vMasterKey) EXCLUSIVE_LOCKS_REQUIRED(cs_walletData);
    bool StartNewKeyChain(const SecureString& strWalletPassphrase) EXCLUSIVE_LOCKS_REQUIRED(cs_walletData);

    void AddToSpends(const COutPoint& outpoint, const uint256& wtxid) EXCLUSIVE_LOCKS_REQUIRED(cs_walletData);
    void AddToSpends(const uint256& wtxid) EXCLUSIVE_LOCKS_REQUIRED(cs_walletData);
    void RemoveFromSpends(const COutPoint& outpoint, const uint256& wtxid) EXCLUSIVE_LOCKS_REQUIRED(cs_walletData);
    void RemoveFromSpends(const uint256& wtxid) EXCLUSIVE_LOCKS_REQUIRED(cs_walletData);
    void SyncMetaData(const COutPoint& outpoint) EXCLUSIVE_LOCKS_REQUIRED(cs_walletData);
    void ForgetWalletTx(const uint256& hash) EXCLUSIVE_LOCKS_REQUIRED(cs_walletData);
    void ComputeSmartTime(CWalletTx& wtx, const uint256& hashBlock) EXCLUSIVE_LOCKS_REQUIRED(cs_main, cs_walletData);
    void MarkDescendants(const uint256& hashTx, const std::function<bool(CWalletTx& wtx, CWalletDB* pdb)>& fnMark)
        EXCLUSIVE_LOCKS_REQUIRED(cs_main, cs_walletData);
    void RunWalletNotify(const uint256& hash);
    std::vector<CWalletTx*> UnconfirmedCandidates() EXCLUSIVE_LOCKS_REQUIRED(cs_main, cs_walletData);
    std::vector<CWalletTx*> UnconfirmedInOrder() EXCLUSIVE_LOCKS_REQUIRED(cs_main, cs_walletData);
    void ReofferOnceCaughtUp();
    CAddressBookData& AddressBookEntry(const CTxDestination& dest) EXCLUSIVE_LOCKS_REQUIRED(cs_walletData);
    CAddressBookData& LabelAddressBookEntry(const CTxDestination& dest, const std::string& strName)
        EXCLUSIVE_LOCKS_REQUIRED(cs_walletData);

    std::unique_ptr<CWalletSpender> pspender;
    std::unique_ptr<CWalletStaker> pstaker;
    // The open database transaction of an encryption in progress, from its begin until its commit or abort.
    std::unique_ptr<CWalletDB> pwalletdbEncryption;
    bool fPlainKeyPurgePending GUARDED_BY(cs_walletData) = false;
    int nWalletFeatureVersion GUARDED_BY(cs_walletData) = WALLET_FEATURE_BASE;
    int nMaxWalletFeatureVersion GUARDED_BY(cs_walletData) = WALLET_FEATURE_BASE;
    CWalletRelayState relay GUARDED_BY(cs_walletData);
    std::atomic<bool> fBroadcastTxs{false};
    std::multimap<COutPoint, uint256> mapSpentBy GUARDED_BY(cs_walletData);
    const bool fHasWalletFile;
    const std::string strWalletFileName;
    CWalletKeyPool walletKeyPool;
    std::map<CKeyID, CKeyMetadata> mapKeyMeta GUARDED_BY(cs_walletData);
    std::map<unsigned int, CMasterKey> mapWalletMasterKeys GUARDED_BY(cs_walletData);
    unsigned int nMasterKeyTopID GUARDED_BY(cs_walletData) = 0;
    CWalletTxStore walletTxStore GUARDED_BY(cs_walletData);
    const std::unique_ptr<CWalletTxViews> ptxViews PT_GUARDED_BY(cs_walletData);
    std::map<uint256, int> mapPeerRequests GUARDED_BY(cs_walletData);
    std::map<CTxDestination, CAddressBookData> mapAddressBook GUARDED_BY(cs_walletData);
    CPubKey vchDefaultPubKey GUARDED_BY(cs_walletData);
    std::set<COutPoint> setLockedOutpoints GUARDED_BY(cs_walletData);
    int64_t nEarliestKeyTime GUARDED_BY(cs_walletData) = 0;
};

// The wallet's views of its transactions, kept as the transactions change instead of computed again at each read:
// those that may still count in a balance or a coin listing (wallet/unspenttxs.h), the address groups
// (wallet/addressgroups.h) and the account sums (wallet/accountsums.h). The wallet owns it and reaches it only under
// its lock. A call that reads the wallet is handed it and names its lock, which clang's analysis could not match
// through a reference kept here; so the class comes after the wallet, whose lock it names. The bodies are in
// wallettx.cpp (the unspent set and what makes the views stale) and walletbalance.cpp (the groups and the sums).
class CWalletTxViews
{
public:
    void MarkStale();
    void MarkAddressGroupsStale();
    void MarkAccountSumsStale() { accountSums.MarkStale(); }
    void NoteNewKey(const CWallet& wallet, const uint160& id) EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_walletData);
    void NotePayeeForAccountSums(const uint160& id);
    void NoteAddressForAccountSums(const CTxDestination& dest);
    void NoteChangedForAccountSums(const uint256& hash);
    void NoteNewWalletTx(const CWallet& wallet, const uint256& hash) EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_walletData);
    void ForgetWalletTx(const uint256& hash);

    const CUnspentTxSet::TxMap& UnspentCandidates(const CWallet& wallet)
        EXCLUSIVE_LOCKS_REQUIRED(cs_main, wallet.cs_walletData);
    void KeepUnspent(const uint256& hash, const CWalletTx* pwtx) { unspentTxs.Keep(hash, pwtx); }
    void KeepUnspentPayingTo(const CWallet& wallet, const uint160& id) EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_walletData);
    void KeepUnspentInputs(const CWallet& wallet, const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_walletData);
    void RecheckUnspent(const CWallet& wallet, const uint256& hash)
        EXCLUSIVE_LOCKS_REQUIRED(cs_main, wallet.cs_walletData);
    void RecheckUnspentInputs(const CWallet& wallet, const CWalletTx& wtx)
        EXCLUSIVE_LOCKS_REQUIRED(cs_main, wallet.cs_walletData);

    std::set<std::set<CTxDestination>> AddressGroupings(const CWallet& wallet)
        EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_walletData);
    bool GetAccountSums(const CWallet& wallet, int nMinDepth, const isminefilter& filter, CAccountSums::Sums& sumsRet,
                        std::vector<const CWalletTx*>& vLiveRet)
        EXCLUSIVE_LOCKS_REQUIRED(cs_main, wallet.cs_walletData);

private:
    bool RefreshUnspentTip() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    bool IsSettledTx(const CWallet& wallet, const uint256& hash, const CWalletTx& wtx,
                     std::vector<uint160>& vPayeeIdsRet) EXCLUSIVE_LOCKS_REQUIRED(cs_main, wallet.cs_walletData);
    void NotePayeeForAddressGroups(const uint160& id);
    void LinkAddressGroups(const CWallet& wallet, const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_walletData);
    CTxAccountEntries AccountEntries(const CWallet& wallet, const CWalletTx& wtx, const isminefilter& filter) const
        EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_walletData);
    bool IsAccountSettled(const CWallet& wallet, const CWalletTx& wtx, int& nHeightRet, uint256& hashBlockRet,
                          std::vector<uint160>& vPayeeIdsRet, std::vector<CTxDestination>& vOwnDestsRet) const
        EXCLUSIVE_LOCKS_REQUIRED(cs_main, wallet.cs_walletData);
    void RefreshAccountSums(const CWallet& wallet) EXCLUSIVE_LOCKS_REQUIRED(cs_main, wallet.cs_walletData);

    // Guarded by the wallet's lock, which the wallet's pointer to the views names.
    CUnspentTxSet unspentTxs;
    CAddressGroups addressGroups;
    // The transactions to link into the groups at their next read.
    std::vector<uint256> vAddressGroupsPending;
    CAccountSums accountSums;
};

// Calls fn(hash, wtx) on the wallet transactions that may still count in a balance or a coin listing.
template <typename F> void CWallet::ForEachUnspentCandidate(F fn) const
{
    for (const auto& item : ptxViews->UnspentCandidates(*this))
        fn(item.first, *item.second);
}

// Calls fn on every address-book entry, in destination order, under the wallet's lock.
template <typename F> void CWallet::ForEachAddressBookEntry(F fn) const
{
    LOCK(cs_walletData);
    for (const auto& item : mapAddressBook)
        fn(item.first, item.second);
}

// A record write or erase through the given handle, or through a short-lived one on the wallet file. True
// without a file (nothing to write).
template <typename F> bool CWallet::WithWalletDB(CWalletDB* pwalletdb, F fn, bool fFlushOnClose) const
{
    if (!fHasWalletFile) return true;
    if (pwalletdb) return fn(*pwalletdb);
    CWalletDB walletdb(strWalletFileName, "r+", fFlushOnClose);
    return fn(walletdb);
}

// Decodes one record of the wallet file and applies it to pwallet (walletload.cpp). strType gets the record's type
// as far as it was read; strErr a message for the log, also on success. False for a record that cannot be read or
// does not fit the wallet (a damaged key, a transaction whose hash is not its key); nothing is thrown.
bool ReadKeyValue(CWallet* pwallet, CDataStream& ssKey, CDataStream& ssValue, CWalletScanState& wss,
                  std::string& strType, std::string& strErr) EXCLUSIVE_LOCKS_REQUIRED(pwallet->cs_walletData);

// The derivation count that should take about 100 ms, given that nRounds took nElapsedMs. Computed in 64 bits
// and capped at what a master-key record holds; a time of 0 ms counts as 1 ms.
uint64_t ScaleDeriveIterations(uint64_t nRounds, int64_t nElapsedMs);
// The count a master-key record gets from a first estimate and its re-measured scaling: their mean, at least
// CMasterKey::DEFAULT_DERIVE_ITERATIONS.
unsigned int SettleDeriveIterations(uint64_t nEstimate, uint64_t nRescaled);

// Copies a wallet file as BackupWallet does; the caller makes sure no handle writes to it meanwhile.
bool BackupWalletFile(const boost::filesystem::path& pathSrc, const std::string& strDest,
                      std::string* pstrError = nullptr);

// The -walletnotify commands of the process run one at a time from this bounded queue.
void StopWalletNotify();
void WaitWalletNotifyIdle();

#endif // CORVANE_WALLET_WALLET_H
