/*
 * Serves the graphical wallet from one CWallet, turning wallet and chain records into value copies
 * and passing the GUI's orders on. Methods that go through TryWithLocks give up at once when
 * cs_main or the wallet's lock is busy, while the plain LOCK2 ones wait; where both are taken,
 * cs_main comes first. A payment runs from newPendingTransaction through createTransaction to
 * commitTransaction on one PendingWalletTxImpl, which carries the transaction and the change key
 * between the calls. The staking-only flag, the pay fee and the confirmation target are
 * process-wide variables, so setting them here reaches beyond this object.
 */
#include "interfaces/wallet.h"

#include "consensus/chainparams.h"
#include "interfaces/handler.h"
#include "interfaces/message.h"
#include "key/dstencode.h"
#include "node/chainstate.h"
#include "node/txverify.h"
#include "node/validation.h"
#include "primitives/pubkey.h"
#include "script/standard.h"
#include "util/logging.h"
#include "util/sync.h"
#include "util/timedata.h"
#include "wallet/stake.h"
#include "wallet/wallet.h"

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <limits>
#include <utility>
#include <vector>

namespace interfaces {
namespace {

// The destination and label the notice names: for a payment we made, the first output that is not ours; for one
// we received, the first output that is.
void FindNoticeAddress(const CWallet& wallet, const CWalletTx& wtx, bool fSent, WalletTxNotice& notice)
{
    for (const CTxOut& txout : wtx.vout) {
        const bool fMine = wallet.IsMine(txout) != MINE_NONE;
        // Equal flags mean the wrong side: with fSent true our own outputs (the change) are passed
        // over, with fSent false those of others are. For a payment with outputs [ours, theirs]
        // the second one is named.
        if (fMine == fSent) continue;
        CTxDestination dest;
        // An output whose script yields no address does not end the search. When no output fits,
        // address and label stay as the caller left them, which tryGetTxNotice makes the defaults.
        if (!ExtractDestination(txout.scriptPubKey, dest)) continue;
        notice.strAddress = EncodeDestination(dest);
        // The walk cannot be stopped early, so it goes on after the match. A destination without a
        // book entry leaves the label untouched.
        wallet.ForEachAddressBookEntry([&](const CTxDestination& entry, const CAddressBookData& data) {
            if (entry == dest) notice.strLabel = data.strLabel;
        });
        return;
    }
}

// The copy of a wallet transaction that its display rows are made from.
WalletTx MakeWalletTx(const CWallet& wallet, const CWalletTx& wtx)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main, wallet.cs_walletData)
{
    WalletTx result;
    result.tx = wtx;
    // vInputIsMine and vOutputs run parallel to vin and vout: entry i describes input or output i,
    // so no entry may be skipped in either loop.
    result.vInputIsMine.reserve(wtx.vin.size());
    for (const CTxIn& txin : wtx.vin)
        result.vInputIsMine.push_back(wallet.IsMine(txin));
    result.vOutputs.reserve(wtx.vout.size());
    for (const CTxOut& txout : wtx.vout) {
        WalletTxOutput out;
        out.isMine = wallet.IsMine(txout);
        CTxDestination dest;
        // An output without a destination still gets its entry, with the address fields at their
        // defaults, or the later entries would shift against vout.
        out.fHasDestination = ExtractDestination(txout.scriptPubKey, dest);
        if (out.fHasDestination) {
            out.strAddress = EncodeDestination(dest);
            // Asked apart from isMine: that one judges the output's script, this one the address
            // extracted from it.
            out.isAddressMine = wallet.IsMine(dest);
        }
        result.vOutputs.push_back(std::move(out));
    }
    result.nCredit = wtx.GetCredit(MINE_ANY);
    result.nDebit = wtx.GetDebit(MINE_ANY);
    result.nChange = wtx.GetChange();
    result.nTime = wtx.GetTxTime();
    result.nTimeReceived = wtx.nReceivedTime;
    result.nDepth = wtx.GetDepthInMainChain();
    result.mapValue = wtx.mapTxInfo;
    return result;
}

// The chain facts a row's status is computed from.
WalletTxStatus MakeWalletTxStatus(const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    WalletTxStatus status;
    const CBlockIndex* pindex = LookupBlockIndex(wtx.hashInBlock);
    // A transaction whose block is not in the index, an unconfirmed one for instance, gets
    // 2147483647 and so orders after every height a real block can have.
    status.nBlockHeight = pindex ? pindex->nHeight : std::numeric_limits<int32_t>::max();
    status.fCoinBase = wtx.IsCoinBase();
    status.fCoinStake = wtx.IsCoinStake();
    status.nTimeReceived = wtx.nReceivedTime;
    status.nLockTime = wtx.nLockTime;
    status.fFinal = CheckFinalTx(wtx);
    status.fTrusted = wtx.IsTrusted();
    status.fAbandoned = wtx.IsAbandoned();
    status.nDepth = wtx.GetDepthInMainChain();
    status.nBlocksToMaturity = wtx.GetBlocksToMaturity();
    status.nRequestCount = wtx.GetRequestCount();
    // Read under the same cs_main as the depth above, so height and depth in one status describe
    // the same chain.
    status.nChainHeight = chainActive.Height();
    status.nAdjustedTime = GetAdjustedTime();
    return status;
}

// The wallet's own transaction and change key behind a payment the GUI makes.
class PendingWalletTxImpl : public PendingWalletTx
{
public:
    // The change key holds a pointer to the wallet, so a pending transaction must be destroyed
    // before the wallet is.
    explicit PendingWalletTxImpl(CWallet& wallet) : reservekey(&wallet) {}

    // The reference is to the member itself: it is good only while this object lives, and a later
    // createTransaction on the same object changes what it shows.
    const CTransaction& get() const override { return wtx; }
    // Hands out the transaction's own list, so pairs the GUI adds are already in wtx when
    // commitTransaction passes it to the wallet.
    OrderForm& orderForm() override { return wtx.vOrderEntries; }

    CWalletTx wtx;
    CReserveKey reservekey;
};

// Every pending transaction the GUI holds was made by newPendingTransaction.
PendingWalletTxImpl& Impl(PendingWalletTx& pending) { return static_cast<PendingWalletTxImpl&>(pending); }

// The GUI's coin control in the wallet's terms.
::CCoinControl ToWalletCoinControl(const CCoinControl& coinControl)
{
    ::CCoinControl walletCoinControl;
    walletCoinControl.destForChange = coinControl.destChange;
    walletCoinControl.fAddOtherInputs = coinControl.fAllowOtherInputs;
    walletCoinControl.fUseWatchOnly = coinControl.fAllowWatchOnly;
    walletCoinControl.nMinFeeTotal = coinControl.nMinimumTotalFee;
    // The rate is copied whether or not the override is set; the flag travels beside it, so both
    // must be carried over together.
    walletCoinControl.fUseFeeRate = coinControl.fOverrideFeeRate;
    walletCoinControl.feeRateFloor = coinControl.feeRate;
    std::vector<COutPoint> vOutpoints;
    coinControl.ListSelected(vOutpoints);
    for (const COutPoint& outpoint : vOutpoints)
        walletCoinControl.Choose(outpoint);
    return walletCoinControl;
}

// The wallet behind the GUI's Wallet interface. It borrows the CWallet and keeps no state of its
// own except the HD answer read last. Methods that take no lock here leave the locking to the
// wallet's own calls; pointers to wallet transactions are used only while the locks are held, and
// what leaves is a copy.
class CWalletImpl : public Wallet
{
public:
    explicit CWalletImpl(CWallet& wallet) : m_wallet(wallet) {}

    EncryptionStatus getEncryptionStatus() override
    {
        // The key store's lock is a leaf held only for a flag's read, so these never stall the GUI.
        if (!m_wallet.IsCrypted()) return EncryptionStatus::Unencrypted;
        if (m_wallet.IsLocked()) return EncryptionStatus::Locked;
        // The staking flag counts only for an encrypted wallet that is open. It may still be set
        // while the wallet is locked, which is why the two tests above come first.
        return fWalletUnlockStakingOnly ? EncryptionStatus::UnlockedForStakingOnly : EncryptionStatus::Unlocked;
    }

    bool hdEnabled() override
    {
        // Only the wallet's lock is needed, and it is only tried. While it is busy the answer is
        // the one read last, which is false until a first read has succeeded.
        TRY_LOCK(m_wallet.cs_walletData, lockWallet);
        if (lockWallet) m_fHDEnabledLast = m_wallet.IsHDEnabled();
        return m_fHDEnabledLast;
    }

    bool tryGetStakeWeight(uint64_t& nWeight) override
    {
        // nWeight is written only when both locks were free; on false the caller's earlier figure
        // stays.
        return TryWithLocks([&]() EXCLUSIVE_LOCKS_REQUIRED(cs_main, m_wallet.cs_walletData) {
            nWeight = m_wallet.GetStakeWeight();
            return true;
        });
    }

    int64_t getLastCoinStakeSearchInterval() override { return nLastCoinStakeSearchInterval; }

    bool tryGetTxNotice(const uint256& hash, WalletTxNotice& notice) override
    {
        const auto read = [&](const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main, m_wallet.cs_walletData) {
            // Clears what an earlier use of the same object left, since FindNoticeAddress writes
            // nothing when it finds no address.
            notice = WalletTxNotice();
            notice.nTime = wtx.GetTxTime();
            // Net effect on the wallet. Spending 10 of ours to pay 6, with 3.9 back as change,
            // gives 3.9 - 10 = -6.1, fee included, and the negative sign marks it as sent. A
            // payment to ourselves is negative by its fee too, but has no foreign output, so its
            // notice names no address.
            notice.nAmount = wtx.GetCredit(MINE_ANY) - wtx.GetDebit(MINE_ANY);
            // A coinbase reward is reported under the same flag as a stake.
            notice.fCoinStake = wtx.IsCoinStake() || wtx.IsCoinBase();
            FindNoticeAddress(m_wallet, wtx, notice.nAmount < 0, notice);
        };
        return TryWithWalletTx(hash, read);
    }

    std::unique_ptr<Handler> handleTransactionChanged(TransactionChangedFn fn) override
    {
        // fn is copied into the slot, so the caller's own object may go. The cast of the change
        // type relies on TxChange and ChangeType giving the same numbers to the same events;
        // change them together.
        return MakeHandler(m_wallet.NotifyWalletTxChanged.connect(
            [fn](CWallet*, const uint256& hash, ChangeType status) { fn(hash, static_cast<TxChange>(status)); }));
    }

    // No lock is held here, so the reads may wait for the core; tryGetBalances is the call that
    // does not.
    WalletBalances getBalances() override { return ReadBalances(); }

    bool tryGetBalances(WalletBalances& balances, int& nNumBlocks, bool fForce) override
    {
        // The balance reads below take the same (recursive) locks again, so while they are held here nothing can
        // wait.
        return TryWithLocks([&]() EXCLUSIVE_LOCKS_REQUIRED(cs_main, m_wallet.cs_walletData) {
            const int nHeight = chainActive.Height();
            // nNumBlocks is the height of the caller's last reading. With 100 there and the tip at
            // 100 the answer is false and the balances stay; at 101 they are read and nNumBlocks
            // becomes 101. False therefore means either busy locks or nothing new. A change
            // without a new block, such as an incoming unconfirmed payment, needs fForce.
            if (!fForce && nHeight == nNumBlocks) return false;
            balances = ReadBalances();
            nNumBlocks = nHeight;
            return true;
        });
    }

    bool haveWatchOnly() override { return m_wallet.HaveWatchOnly(); }

    bool encryptWallet(const SecureString& strPassphrase) override { return m_wallet.EncryptWallet(strPassphrase); }

    bool lock() override
    {
        // Locking a plain store would mark it encrypted without a master key: refused here instead.
        if (!m_wallet.IsCrypted()) return false;
        return m_wallet.Lock();
    }

    bool unlock(const SecureString& strPassphrase, bool fStakingOnly) override
    {
        // Set before the keys are in memory, so that a staking-only unlock never lets a payment through, not even
        // for a moment.
        const bool fWasStakingOnly = fWalletUnlockStakingOnly;
        if (fStakingOnly) fWalletUnlockStakingOnly = true;
        if (!m_wallet.Unlock(strPassphrase)) {
            fWalletUnlockStakingOnly = fWasStakingOnly;
            return false;
        }
        // For a full unlock this is where the restriction is lifted, only after the passphrase was
        // accepted. Clearing it earlier would let a wrong passphrase open a staking-only wallet to
        // payments.
        fWalletUnlockStakingOnly = fStakingOnly;
        return true;
    }

    bool isUnlockStakingOnly() override { return fWalletUnlockStakingOnly; }

    bool changePassphrase(const SecureString& strOldPassphrase, const SecureString& strNewPassphrase) override
    {
        LOCK2(cs_main, m_wallet.cs_walletData);
        // The lock is put on before the old passphrase is tried and is not undone here, so this
        // method does not itself return a wallet that was open to its unlocked state, whether the
        // change succeeds or not.
        m_wallet.Lock();
        return m_wallet.ChangeWalletPassphrase(strOldPassphrase, strNewPassphrase);
    }

    bool backupWallet(const std::string& strDest) override
    {
        std::string strError;
        if (m_wallet.BackupWallet(strDest, &strError)) return true;
        // The reason goes to the log only; the GUI learns no more than that the backup failed.
        LogPrintf("Wallet backup to %s failed: %s\n", strDest, strError);
        return false;
    }

    std::unique_ptr<Handler> handleStatusChanged(StatusChangedFn fn) override
    {
        // The signal carries no new state to fn, so the listener has to ask getEncryptionStatus
        // for it.
        return MakeHandler(m_wallet.NotifyLockStateChanged.connect([fn](CCryptoKeyStore*) { fn(); }));
    }

    std::unique_ptr<Handler> handleAddressBookChanged(AddressBookChangedFn fn) override
    {
        // The destination is turned into text in the thread that fires the signal, so fn receives
        // plain values it can post onwards. The change type is cast as in
        // handleTransactionChanged.
        return MakeHandler(m_wallet.NotifyAddressEntryChanged.connect(
            [fn](CWallet*, const CTxDestination& dest, const std::string& strLabel, bool fIsMine,
                 const std::string& strPurpose,
                 ChangeType status) { fn(EncodeDestination(dest), strLabel, fIsMine, strPurpose, TxChange(status)); }));
    }

    std::unique_ptr<Handler> handleShowProgress(ShowProgressFn fn) override
    {
        return MakeHandler(m_wallet.NotifyWalletProgress.connect(fn));
    }

    std::unique_ptr<Handler> handleWatchOnlyChanged(WatchOnlyChangedFn fn) override
    {
        return MakeHandler(m_wallet.NotifyWatchOnlyStatus.connect(fn));
    }

    bool getWalletTx(const uint256& hash, WalletTx& wtx) override
    {
        LOCK2(cs_main, m_wallet.cs_walletData);
        const CWalletTx* pwtx = m_wallet.GetWalletTx(hash);
        if (!pwtx) return false;
        // The copy is made before the locks go, since the wallet may change or drop the entry
        // behind pwtx once they are free.
        wtx = MakeWalletTx(m_wallet, *pwtx);
        return true;
    }

    bool tryGetWalletTx(const uint256& hash, WalletTx& wtx, bool& fFound) override
    {
        return TryWithLocks([&]() EXCLUSIVE_LOCKS_REQUIRED(cs_main, m_wallet.cs_walletData) {
            const CWalletTx* pwtx = m_wallet.GetWalletTx(hash);
            // Here a true return means the question was answered, and fFound holds the answer; a
            // false return means the locks were busy and fFound was not written. The GUI can thus
            // tell a missing transaction from a busy core.
            fFound = pwtx != nullptr;
            if (pwtx) wtx = MakeWalletTx(m_wallet, *pwtx);
            return true;
        });
    }

    void forEachWalletTx(const WalletTxFn& fn) override
    {
        LOCK2(cs_main, m_wallet.cs_walletData);
        // fn runs with both locks held for the entire walk, so it should be short and must not
        // wait for a thread that needs either lock.
        for (const auto& item : m_wallet.Txs().Txs())
            fn(MakeWalletTx(m_wallet, item.second));
    }

    bool tryGetTxStatus(const uint256& hash, WalletTxStatus& status) override
    {
        const auto read = [&](const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main, m_wallet.cs_walletData) {
            status = MakeWalletTxStatus(wtx);
        };
        // False covers both busy locks and an unknown hash; tryGetWalletTx tells the two apart. In
        // either case status is left alone.
        return TryWithWalletTx(hash, read);
    }

    std::vector<AddressBookRow> getAddressBook() override
    {
        std::vector<AddressBookRow> vRows;
        m_wallet.ForEachAddressBookEntry([&](const CTxDestination& dest, const CAddressBookData& data) {
            AddressBookRow row;
            row.strAddress = EncodeDestination(dest);
            row.strLabel = data.strLabel;
            row.strPurpose = data.strPurpose;
            // Any kind of ownership counts, watch-only included; isSpendable is the stricter
            // question.
            row.fIsMine = m_wallet.IsMine(dest) != MINE_NONE;
            vRows.push_back(std::move(row));
        });
        return vRows;
    }

    bool getAddressBookEntry(const std::string& strAddress, std::string* pstrLabel, std::string* pstrPurpose) override
    {
        const CTxDestination dest = DecodeDestination(strAddress);
        if (!IsValidDestination(dest)) return false;
        CAddressBookData data;
        if (!m_wallet.GetAddressBookEntry(dest, data)) return false;
        // Either pointer may be null when the caller does not want that part. Both are written
        // only on success, so on false the caller's strings are unchanged.
        if (pstrLabel) *pstrLabel = data.strLabel;
        if (pstrPurpose) *pstrPurpose = data.strPurpose;
        return true;
    }

    bool setAddressBook(const std::string& strAddress, const std::string& strLabel,
                        const std::string& strPurpose) override
    {
        // A text that does not decode would otherwise become an entry for no destination at all.
        const CTxDestination dest = DecodeDestination(strAddress);
        if (!IsValidDestination(dest)) return false;
        return m_wallet.SetAddressBook(dest, strLabel, strPurpose);
    }

    bool delAddressBook(const std::string& strAddress) override
    {
        const CTxDestination dest = DecodeDestination(strAddress);
        if (!IsValidDestination(dest)) return false;
        return m_wallet.DelAddressBook(dest);
    }

    bool getKeyFromPool(CPubKey& pubkey) override { return m_wallet.GetKeyFromPool(pubkey); }

    std::map<std::string, std::vector<WalletCoin>> listCoins() override
    {
        // Takes its own locks, before ours.
        std::vector<COutput> vCoins;
        m_wallet.AvailableCoins(vCoins, true, nullptr, false);

        LOCK2(cs_main, m_wallet.cs_walletData);
        // Available-coin listing leaves the locked outputs out; the coin-control tree shows them, locked.
        std::vector<COutPoint> vLocked;
        m_wallet.ListLockedCoins(vLocked);
        for (const COutPoint& outpoint : vLocked) {
            const CWalletTx* pwtx = m_wallet.GetWalletTx(outpoint.hash);
            if (!pwtx) continue;
            const int nDepth = pwtx->GetDepthInMainChain();
            // A negative depth means the transaction conflicts with the chain, so its outputs are
            // no coins. Depth 0 is kept. The index is tested because the next line uses it on
            // vout.
            if (nDepth < 0 || outpoint.n >= pwtx->vout.size()) continue;
            // Leaves out outputs that are only watched, which is what justifies marking the rest
            // as spendable and solvable below.
            if (m_wallet.IsMine(pwtx->vout[outpoint.n]) != MINE_SPENDABLE) continue;
            vCoins.emplace_back(pwtx, outpoint.n, nDepth, true, true);
        }

        std::map<std::string, std::vector<WalletCoin>> mapCoins;
        for (const COutput& out : vCoins) {
            if (!out.fCanSpend) continue;
            // Coins are grouped under the address the money first came to, not their own. If A
            // received 10 and a payment left 6 as change on B, the 6 is listed under A, while the
            // WalletCoin still describes the output on B.
            const CTxOut& origin = FindCoinOrigin(out);
            CTxDestination dest;
            // A coin whose origin has no address has no group to go in and does not appear in the
            // result.
            if (!ExtractDestination(origin.scriptPubKey, dest)) continue;
            mapCoins[EncodeDestination(dest)].push_back(MakeCoin(out));
        }
        return mapCoins;
    }

    std::vector<WalletCoin> getCoins(const std::vector<COutPoint>& vOutpoints) override
    {
        LOCK2(cs_main, m_wallet.cs_walletData);
        std::vector<WalletCoin> vCoins;
        for (const COutPoint& outpoint : vOutpoints) {
            const CWalletTx* pwtx = m_wallet.GetWalletTx(outpoint.hash);
            // Unknown and conflicted transactions are dropped without a trace, so the result can
            // be shorter than vOutpoints. Match the coins by their outpoint, not by position.
            if (!pwtx) continue;
            const int nDepth = pwtx->GetDepthInMainChain();
            if (nDepth < 0) continue;
            // Both flags are passed as true without asking the wallet, and spent outputs are not
            // filtered out; isSpent answers that separately.
            vCoins.push_back(MakeCoin(COutput(pwtx, outpoint.n, nDepth, true, true)));
        }
        return vCoins;
    }

    bool isSpent(const COutPoint& outpoint) override
    {
        LOCK2(cs_main, m_wallet.cs_walletData);
        return m_wallet.IsSpent(outpoint.hash, outpoint.n);
    }

    bool isLockedCoin(const COutPoint& outpoint) override
    {
        LOCK2(cs_main, m_wallet.cs_walletData);
        return m_wallet.IsLockedCoin(outpoint.hash, outpoint.n);
    }

    void lockCoin(const COutPoint& outpoint) override
    {
        LOCK2(cs_main, m_wallet.cs_walletData);
        m_wallet.LockCoin(outpoint);
    }

    void unlockCoin(const COutPoint& outpoint) override
    {
        LOCK2(cs_main, m_wallet.cs_walletData);
        m_wallet.UnlockCoin(outpoint);
    }

    std::vector<COutPoint> listLockedCoins() override
    {
        LOCK2(cs_main, m_wallet.cs_walletData);
        std::vector<COutPoint> vOutpoints;
        m_wallet.ListLockedCoins(vOutpoints);
        return vOutpoints;
    }

    bool transactionCanBeAbandoned(const uint256& txid) override
    {
        LOCK2(cs_main, m_wallet.cs_walletData);
        // An unknown hash gives false. At depth 0 the answer is true only when the transaction has
        // left the memory pool and is not abandoned already; from depth 1 on it is in the chain
        // and the answer is false.
        const CWalletTx* pwtx = m_wallet.GetWalletTx(txid);
        // A conflicted transaction (negative depth) outside the memory pool may be abandoned.
        return pwtx && !pwtx->IsAbandoned() && pwtx->GetDepthInMainChain() <= 0 && !pwtx->InMempool();
    }

    bool abandonTransaction(const uint256& txid) override
    {
        LOCK2(cs_main, m_wallet.cs_walletData);
        return m_wallet.AbandonTransaction(txid);
    }

    bool addDestData(const std::string& strAddress, const std::string& strKey, const std::string& strValue) override
    {
        LOCK(m_wallet.cs_walletData);
        return m_wallet.AddDestData(DecodeDestination(strAddress), strKey, strValue);
    }

    bool eraseDestData(const std::string& strAddress, const std::string& strKey) override
    {
        const CTxDestination dest = DecodeDestination(strAddress);
        // Erasing for no destination would add an empty entry for it to the book.
        if (!IsValidDestination(dest)) return false;
        LOCK(m_wallet.cs_walletData);
        return m_wallet.EraseDestData(dest, strKey);
    }

    std::vector<std::string> getDestValues(const std::string& strPrefix) override
    {
        std::vector<std::string> vValues;
        m_wallet.ForEachAddressBookEntry([&](const CTxDestination&, const CAddressBookData& data) {
            for (const auto& item : data.mapDestValues) {
                // The key must be longer than the prefix: with "rr", the key "rr1" matches and
                // "rr" alone does not. Values of all addresses end up in one list, without their
                // keys.
                if (item.first.size() > strPrefix.size() && item.first.compare(0, strPrefix.size(), strPrefix) == 0)
                    vValues.push_back(item.second);
            }
        });
        return vValues;
    }

    CAmount getAvailableBalance(const CCoinControl& coinControl) override
    {
        const ::CCoinControl walletCoinControl = ToWalletCoinControl(coinControl);
        std::vector<COutput> vCoins;
        m_wallet.AvailableCoins(vCoins, true, &walletCoinControl, false);
        CAmount nBalance = 0;
        // Coins the wallet can only watch may be in the list but do not count, as they could not
        // be spent. No coins gives 0.
        for (const COutput& out : vCoins)
            if (out.fCanSpend) nBalance += out.Value();
        return nBalance;
    }

    std::unique_ptr<PendingWalletTx> newPendingTransaction() override
    {
        return std::make_unique<PendingWalletTxImpl>(m_wallet);
    }

    bool createTransaction(const std::vector<CRecipient>& vecSend, const CCoinControl* coinControl,
                           PendingWalletTx& pending, CAmount& nFee, int& nChangePos,
                           std::string& strFailReason) override
    {
        std::vector<::CRecipient> vecWalletSend;
        for (const CRecipient& recipient : vecSend)
            vecWalletSend.push_back({recipient.scriptPubKey, recipient.nAmount, recipient.fSubtractFeeFromAmount});
        ::CCoinControl walletCoinControl;
        // The converted object is declared outside this branch because its address is passed on
        // below. Without a coin control the wallet gets null, not a default one.
        if (coinControl) walletCoinControl = ToWalletCoinControl(*coinControl);
        PendingWalletTxImpl& impl = Impl(pending);
        // Reset for each attempt, so no fee or change position from an earlier one carries over;
        // -1 stands for no change output.
        nFee = 0;
        nChangePos = -1;
        // cs_main before the wallet's lock, from the change key's reservation to the signed transaction.
        LOCK2(cs_main, m_wallet.cs_walletData);
        // Fills the pending object's transaction and change key in place, where commitTransaction
        // picks them up.
        return m_wallet.CreateTransaction(vecWalletSend, impl.wtx, impl.reservekey, nFee, nChangePos, strFailReason,
                                          coinControl ? &walletCoinControl : nullptr, true);
    }

    bool commitTransaction(PendingWalletTx& pending) override
    {
        PendingWalletTxImpl& impl = Impl(pending);
        // Takes the transaction and key as createTransaction left them, so call it only after that
        // returned true for the same object.
        return m_wallet.CommitTransaction(impl.wtx, impl.reservekey);
    }

    CAmount getMaxTxFee() override { return maxTxFee; }

    void setSendAddressLabel(const CTxDestination& dest, const std::string& strLabel) override
    {
        // Looked up and set in two steps: the wallet announces the change only once its lock is free again.
        CAddressBookData data;
        if (!m_wallet.GetAddressBookEntry(dest, data)) {
            // A destination new to the book is entered as one we send to. A known one with the
            // same label is not written at all, so no change is announced for it.
            m_wallet.SetAddressBook(dest, strLabel, "send");
        } else if (data.strLabel != strLabel) {
            // An empty purpose keeps the stored one.
            m_wallet.SetAddressBook(dest, strLabel, "");
        }
    }

    SignMessageResult signMessage(const CKeyID& keyID, const std::string& strMessage,
                                  std::vector<unsigned char>& vchSig) override
    {
        // The key store guards itself; the secret stays in locked memory and is wiped when key goes.
        CKey key;
        if (!m_wallet.GetKey(keyID, key)) return SignMessageResult::NoKey;
        // A compact signature lets the verifier recover the public key from it, so the message can
        // be checked against the address alone. Use vchSig only when the result is OK.
        if (!key.SignCompact(MessageHash(strMessage), vchSig)) return SignMessageResult::SigningFailed;
        return SignMessageResult::OK;
    }

    bool getWalletTxDetails(const uint256& hash, const std::string& strRowAddress, WalletTxDetails& details) override
    {
        // Held to the end, so that the copy, the status, the previous outputs and the labels all
        // describe the same moment.
        LOCK2(cs_main, m_wallet.cs_walletData);
        const CWalletTx* pwtx = m_wallet.GetWalletTx(hash);
        if (!pwtx) return false;
        const CWalletTx& wtx = *pwtx;
        // The lists below are filled by appending, so a reused object has to start empty.
        details = WalletTxDetails();
        details.wtx = MakeWalletTx(m_wallet, wtx);
        details.status = MakeWalletTxStatus(wtx);
        details.fInMempool = wtx.InMempool();
        for (const CTxIn& txin : wtx.vin)
            details.vInputDebit.push_back(m_wallet.GetDebit(txin, MINE_ANY));
        for (const CTxOut& txout : wtx.vout)
            details.vOutputCredit.push_back(m_wallet.GetCredit(txout, MINE_ANY));
        details.vOrderForm = wtx.vOrderEntries;
        details.nCoinMaturity = Params().GetConsensus().nCoinMaturity;
        details.strTx = wtx.ToString();

        // Collects every address the details may mention, to look up their labels in one pass
        // below. Duplicates do no harm, since the labels are kept in a map by address text.
        std::vector<std::string> vAddresses = {strRowAddress};
        const auto itTo = wtx.mapTxInfo.find("to");
        if (itTo != wtx.mapTxInfo.end()) vAddresses.push_back(itTo->second);
        for (const WalletTxOutput& out : details.wtx.vOutputs)
            if (out.fHasDestination) vAddresses.push_back(out.strAddress);
        for (const CTxIn& txin : wtx.vin) {
            // One entry is stored for each input, found or not, so vPrevOuts[i] belongs to vin[i].
            WalletTxPrevOut prev;
            CCoins coins;
            // The coin set of the active tip knows unspent outputs, so an input whose source is
            // not there keeps fFound false. The index is tested because the record may hold fewer
            // outputs than the input asks for.
            if (pcoinsTip && pcoinsTip->GetCoins(txin.prevout.hash, coins) && txin.prevout.n < coins.vout.size()) {
                const CTxOut& txout = coins.vout[txin.prevout.n];
                prev.fFound = true;
                prev.nValue = txout.nValue;
                prev.isMine = m_wallet.IsMine(txout);
                CTxDestination dest;
                if (ExtractDestination(txout.scriptPubKey, dest)) {
                    prev.strAddress = EncodeDestination(dest);
                    vAddresses.push_back(prev.strAddress);
                }
            }
            details.vPrevOuts.push_back(std::move(prev));
        }
        for (const std::string& strAddress : vAddresses) {
            const CTxDestination dest = DecodeDestination(strAddress);
            // The row address and the "to" value are free text and may be no address at all; such
            // a text simply gets no label.
            if (!IsValidDestination(dest)) continue;
            CAddressBookData data;
            // Keyed by the text as collected, so look labels up with the same string. An address
            // outside the book has no key, which differs from one stored with an empty label.
            if (m_wallet.GetAddressBookEntry(dest, data)) details.mapBookLabels[strAddress] = data.strLabel;
        }
        const CTxDestination destRow = DecodeDestination(strRowAddress);
        if (IsValidDestination(destRow)) details.isRowAddressMine = m_wallet.IsMine(destRow);
        return true;
    }

    bool getPubKey(const CKeyID& keyID, CPubKey& pubkey) override { return m_wallet.GetPubKey(keyID, pubkey); }

    bool isSpendable(const CTxDestination& dest) override
    {
        LOCK(m_wallet.cs_walletData);
        // Tests the one bit rather than comparing values, so an address that is only watched gives
        // false.
        return (m_wallet.IsMine(dest) & MINE_SPENDABLE) != 0;
    }

    // The fee rule takes a time as well as a size, so the figure holds for the network-adjusted
    // time of this call.
    CAmount getMinFee(unsigned int nBytes) override { return GetMinFee(nBytes, GetAdjustedTime()); }
    CFeeRate getMinRelayFee() override { return ::minRelayTxFee; }
    CAmount getRequiredFee(unsigned int nBytes) override { return CWallet::GetRequiredFee(nBytes); }
    CFeeRate getFallbackFee() override { return CWallet::fallbackFee; }

    CFeeRate estimateSmartFee(int nBlocks, int* pnFoundAtTarget) override
    {
        return ::mempool.estimateSmartFee(nBlocks, pnFoundAtTarget);
    }

    unsigned int getTxConfirmTarget() override { return ::nTxConfirmTarget; }
    // This and setPayTxFee change the setting for the process, not for this object, and neither
    // stores it for the next run.
    void setTxConfirmTarget(unsigned int nTarget) override { ::nTxConfirmTarget = nTarget; }
    CFeeRate getPayTxFee() override { return ::payTxFee; }
    void setPayTxFee(const CFeeRate& rate) override { ::payTxFee = rate; }

private:
    // Runs fn under cs_main and the wallet's lock, taken in the node's order and both only tried, so that the GUI
    // thread never waits on the core: false when either is busy, else what fn returns.
    template <typename Fn> bool TryWithLocks(Fn fn)
    {
        // Both locks are held until fn has returned. On a busy lock fn is not run at all, so
        // whatever it would have written keeps its old value.
        TRY_LOCK(cs_main, lockMain);
        if (!lockMain) return false;
        TRY_LOCK(m_wallet.cs_walletData, lockWallet);
        if (!lockWallet) return false;
        return fn();
    }

    // As TryWithLocks, fn reading the wallet's transaction of that hash: false also when the wallet has none.
    template <typename Fn> bool TryWithWalletTx(const uint256& hash, Fn fn)
    {
        return TryWithLocks([&]() EXCLUSIVE_LOCKS_REQUIRED(cs_main, m_wallet.cs_walletData) {
            const CWalletTx* pwtx = m_wallet.GetWalletTx(hash);
            if (!pwtx) return false;
            // The reference is good only inside fn, so fn must copy what it needs.
            fn(*pwtx);
            return true;
        });
    }

    // The output that first received the coins of out: walks back through change along first inputs while they
    // spend an output of ours in a transaction we hold.
    const CTxOut& FindCoinOrigin(const COutput& out) const EXCLUSIVE_LOCKS_REQUIRED(cs_main, m_wallet.cs_walletData)
    {
        const CWalletTx* pwtx = out.pWalletTx;
        unsigned int n = out.nOutIndex;
        // Say tx1 pays 10 to A, and tx2 spends it, paying 4 away and keeping 6 as change on B.
        // Starting at the 6, the output is change and tx2's first input is ours, so the walk steps
        // to tx1's output; that is no change, and A's output is returned. Only the first input is
        // followed, so change from several sources counts as coming from the first.
        while (m_wallet.IsChange(pwtx->vout[n]) && !pwtx->vin.empty() && m_wallet.IsMine(pwtx->vin[0]) != MINE_NONE) {
            const CWalletTx* pprev = m_wallet.GetWalletTx(pwtx->vin[0].prevout.hash);
            // Stops at the last transaction the wallet holds, with pwtx and n still naming an
            // output of it.
            if (!pprev) break;
            // The index has to be read before pwtx moves on, as it stands in the input of the
            // later transaction.
            n = pwtx->vin[0].prevout.n;
            pwtx = pprev;
        }
        return pwtx->vout[n];
    }

    static WalletCoin MakeCoin(const COutput& out)
    {
        WalletCoin coin;
        // Set even when the index lies past the outputs, so the caller can still tell which
        // outpoint the coin stands for.
        coin.outpoint = COutPoint(out.pWalletTx->GetHash(), out.nOutIndex);
        // getCoins does not check the index: an outpoint past the outputs gets an empty output.
        if (out.nOutIndex >= 0 && size_t(out.nOutIndex) < out.pWalletTx->vout.size())
            coin.txout = out.pWalletTx->vout[out.nOutIndex];
        coin.nDepth = out.nConfirmations;
        coin.nTime = out.pWalletTx->GetTxTime();
        coin.fSpendable = out.fCanSpend;
        coin.fSolvable = out.fCanSolve;
        return coin;
    }

    // Shared by getBalances, which holds no lock around it, and tryGetBalances, which holds both
    // so that the figures belong to one moment.
    WalletBalances ReadBalances() const
    {
        WalletBalances balances;
        balances.nBalance = m_wallet.GetBalance();
        balances.nUnconfirmed = m_wallet.GetUnconfirmedBalance();
        balances.nImmature = m_wallet.GetImmatureBalance();
        balances.nStake = m_wallet.GetStake();
        balances.nWatchOnlyBalance = m_wallet.GetWatchOnlyBalance();
        balances.nWatchOnlyUnconfirmed = m_wallet.GetUnconfirmedWatchOnlyBalance();
        balances.nWatchOnlyImmature = m_wallet.GetImmatureWatchOnlyBalance();
        balances.nWatchOnlyStake = m_wallet.GetWatchOnlyStake();
        // Asked of the class, not of this wallet: the percentage is one setting for the process.
        balances.nDonationPercentage = CWallet::GetDonationPercentage();
        return balances;
    }

    // Borrowed: the wallet must outlive this object.
    CWallet& m_wallet;
    // The HD state read last, answered while the wallet's lock is busy (atomic: no lock of its own needed).
    std::atomic<bool> m_fHDEnabledLast{false};
};

} // namespace

// The caller keeps the wallet and must destroy the returned object first. Several may exist over
// one wallet; each has its own remembered HD state, but they share the wallet and the process-wide
// settings.
std::unique_ptr<Wallet> MakeWallet(CWallet& wallet) { return std::make_unique<CWalletImpl>(wallet); }

} // namespace interfaces
