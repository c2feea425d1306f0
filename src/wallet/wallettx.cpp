// Wallet transactions and their standing on the active chain, credits and debits, relay, rebroadcast and rescans
// (the balances are in walletbalance.cpp).
#include "wallet/wallet.h"

#include "consensus/chainparams.h"
#include "net/net.h"
#include "node/blockstorage.h"
#include "node/chainstate.h"
#include "node/checkpoints.h"
#include "node/mempoolaccept.h"
#include "node/txmempool.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/block.h"
#include "util/commandqueue.h"
#include "util/logging.h"
#include "util/timedata.h"
#include "util/translation.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "wallet/amountsum.h"

#include <algorithm>
#include <stdexcept>

bool bSpendZeroConfChange = true;

namespace {

const char* const AVAILABLE_CREDIT_RANGE_ERROR = "CWalletTx::GetAvailableCredit() : value out of range";

// The notification commands of the process: one worker, a bounded backlog.
CCommandQueue& WalletNotifyQueue()
{
    static CCommandQueue queue("walletnotify", 1000);
    return queue;
}

} // namespace

void StopWalletNotify() { WalletNotifyQueue().Stop(); }

void WaitWalletNotifyIdle() { WalletNotifyQueue().WaitIdle(); }

// ---------------------------------------------------------------------------------------------------------------
// CMerkleTx and CWalletTx.

int CMerkleTx::GetDepthInMainChain(const CBlockIndex*& pindexRet) const
{
    if (hashUnset()) return 0;
    const CBlockIndex* pindex = LookupBlockIndex(hashInBlock);
    if (!pindex || !chainActive.Contains(pindex)) return 0;
    pindexRet = pindex;
    const int nDepth = chainActive.Height() - pindex->nHeight + 1;
    return nPosInBlock == -1 ? -nDepth : nDepth;
}

int CMerkleTx::GetBlocksToMaturity() const
{
    if (!(IsCoinBase() || IsCoinStake())) return 0;
    return std::max(0, (Params().GetConsensus().nCoinMaturity + 1) - GetDepthInMainChain());
}

int CMerkleTx::SetMerkleBranch(const CBlock& block)
{
    hashInBlock = block.GetHash();
    nPosInBlock = -1;
    for (size_t i = 0; i < block.vtx.size(); i++) {
        if (block.vtx[i].GetHash() == GetHash()) {
            nPosInBlock = static_cast<int32_t>(i);
            break;
        }
    }
    if (nPosInBlock == -1) {
        LogPrintf("ERROR: SetMerkleBranch(): couldn't find tx in block\n");
        return 0;
    }
    const CBlockIndex* pindex = LookupBlockIndex(hashInBlock);
    if (!pindex || !chainActive.Contains(pindex)) return 0;
    return chainActive.Height() - pindex->nHeight + 1;
}

bool CMerkleTx::AcceptToMemoryPool(bool fLimitFree, CAmount nAbsurdFee, CValidationState& state)
{
    return ::AcceptToMemoryPool(mempool, state, *this, fLimitFree, nullptr, false, nAbsurdFee);
}

void CWalletTx::InvalidateCache()
{
    fCacheDebit = fCacheCredit = fCacheAvailableCredit = fCacheWatchDebit = fCacheWatchCredit = false;
    fCacheImmatureWatchCredit = fCacheAvailableWatchCredit = fCacheChange = false;
}

bool CWalletTx::IsEquivalentTo(const CWalletTx& other) const
{
    CMutableTransaction tx1(*this);
    CMutableTransaction tx2(other);
    for (CTxIn& txin : tx1.vin)
        txin.scriptSig = CScript();
    for (CTxIn& txin : tx2.vin)
        txin.scriptSig = CScript();
    return tx1.GetHash() == tx2.GetHash();
}

std::set<uint256> CWalletTx::GetConflicts() const
{
    std::set<uint256> result;
    if (!pwallet) return result;
    result = pwallet->GetConflicts(GetHash());
    result.erase(GetHash());
    return result;
}

bool CWalletTx::InMempool() const { return mempool.exists(GetHash()); }

bool CWalletTx::IsTrusted() const
{
    if (!CheckFinalTx(*this)) return false;
    const int nDepth = GetDepthInMainChain();
    if (nDepth >= 1) return true;
    if (nDepth < 0) return false;
    if (!bSpendZeroConfChange || GetDebit(MINE_ANY) <= 0) return false;
    if (!InMempool()) return false;
    for (const CTxIn& txin : vin) {
        const CWalletTx* parent = pwallet->GetWalletTx(txin.prevout.hash);
        if (!parent) return false;
        if (txin.prevout.n >= parent->vout.size()) return false;
        if (pwallet->IsMine(parent->vout[txin.prevout.n]) != MINE_SPENDABLE) return false;
    }
    return true;
}

namespace {

// An amount kept with its transaction: computed on first use, or afresh when the caller does not want the cached
// value, and kept until the transaction is marked dirty.
template <typename Compute> CAmount Cached(bool& fCached, CAmount& nCached, bool fUseCache, Compute compute)
{
    if (!fUseCache || !fCached) {
        nCached = compute();
        fCached = true;
    }
    return nCached;
}

} // namespace

CAmount CWalletTx::GetDebit(const isminefilter& filter) const
{
    if (vin.empty()) return 0;
    CAmount nDebit = 0;
    if (filter & MINE_SPENDABLE) {
        nDebit = CheckedAdd(
            nDebit, Cached(fCacheDebit, nCacheDebit, true, [this] { return pwallet->GetDebit(*this, MINE_SPENDABLE); }),
            "GetDebit: value out of range");
    }
    if (filter & MINE_WATCH_ANY) {
        nDebit = CheckedAdd(nDebit,
                            Cached(fCacheWatchDebit, nCacheWatchDebit, true,
                                   [this] { return pwallet->GetDebit(*this, MINE_WATCH_ANY); }),
                            "GetDebit: value out of range");
    }
    return nDebit;
}

CAmount CWalletTx::GetCredit(const isminefilter& filter) const
{
    if ((IsCoinBase() || IsCoinStake()) && GetBlocksToMaturity() > 0) return 0;
    CAmount nCredit = 0;
    if (filter & MINE_SPENDABLE) {
        nCredit = CheckedAdd(
            nCredit,
            Cached(fCacheCredit, nCacheCredit, true, [this] { return pwallet->GetCredit(*this, MINE_SPENDABLE); }),
            "GetCredit: value out of range");
    }
    if (filter & MINE_WATCH_ANY) {
        nCredit = CheckedAdd(nCredit,
                             Cached(fCacheWatchCredit, nCacheWatchCredit, true,
                                    [this] { return pwallet->GetCredit(*this, MINE_WATCH_ANY); }),
                             "GetCredit: value out of range");
    }
    return nCredit;
}

CAmount CWalletTx::GetImmatureCredit(bool fUseCache) const
{
    if (!IsCoinBase() || GetBlocksToMaturity() <= 0 || GetDepthInMainChain() <= 0) return 0;
    return Cached(fCacheImmatureCredit, nCacheImmatureCredit, fUseCache,
                  [this] { return pwallet->GetCredit(*this, MINE_SPENDABLE); });
}

CAmount CWalletTx::GetImmatureWatchOnlyCredit(bool fUseCache) const
{
    if (!IsCoinBase() || GetBlocksToMaturity() <= 0 || GetDepthInMainChain() <= 0) return 0;
    return Cached(fCacheImmatureWatchCredit, nCacheImmatureWatchCredit, fUseCache,
                  [this] { return pwallet->GetCredit(*this, MINE_WATCH_ANY); });
}

CAmount CWalletTx::UnspentCredit(const isminefilter& filter) const
{
    CAmount nCredit = 0;
    for (unsigned int i = 0; i < vout.size(); i++) {
        if (pwallet->IsSpent(GetHash(), i)) continue;
        nCredit = CheckedAdd(nCredit, pwallet->GetCredit(vout[i], filter), AVAILABLE_CREDIT_RANGE_ERROR);
    }
    return nCredit;
}

CAmount CWalletTx::AvailableCredit(const isminefilter& filter, bool fUseCache, bool& fCached, CAmount& nCached) const
{
    if (!pwallet) return 0;
    if ((IsCoinBase() || IsCoinStake()) && GetBlocksToMaturity() > 0) return 0;
    // Not through Cached: the lock that UnspentCredit needs is not visible to the analysis inside a lambda.
    if (!fUseCache || !fCached) {
        nCached = UnspentCredit(filter);
        fCached = true;
    }
    return nCached;
}

CAmount CWalletTx::GetAvailableCredit(bool fUseCache) const
{
    return AvailableCredit(MINE_SPENDABLE, fUseCache, fCacheAvailableCredit, nCacheAvailableCredit);
}

CAmount CWalletTx::GetAvailableWatchOnlyCredit(bool fUseCache) const
{
    return AvailableCredit(MINE_WATCH_ANY, fUseCache, fCacheAvailableWatchCredit, nCacheAvailableWatchCredit);
}

CAmount CWalletTx::GetChange() const
{
    return Cached(fCacheChange, nCacheChange, true, [this] { return pwallet->GetChange(*this); });
}

void CWalletTx::GetAmounts(std::list<COutputEntry>& listReceived, std::list<COutputEntry>& listSent, CAmount& nFee,
                           std::string& strSentAccount, const isminefilter& filter) const
{
    nFee = 0;
    listReceived.clear();
    listSent.clear();
    strSentAccount = strSourceAccount;

    const CAmount nDebit = GetDebit(filter);
    if (nDebit > 0) nFee = nDebit - GetValueOut();

    for (unsigned int i = 0; i < vout.size(); i++) {
        const CTxOut& txout = vout[i];
        const ownershiptype fIsMine = pwallet->IsMine(txout);
        if (nDebit > 0) {
            // Change is not a payment the user made.
            if (pwallet->IsChange(txout)) continue;
        } else if (!(fIsMine & filter)) {
            continue;
        }

        CTxDestination address;
        if (!ExtractDestination(txout.scriptPubKey, address)) {
            const bool fOpReturn = !txout.scriptPubKey.empty() && txout.scriptPubKey[0] == OP_RETURN;
            if (!fOpReturn && !txout.IsEmpty())
                LogPrintf("CWalletTx::GetAmounts: Unknown transaction type found, txid %s\n", GetHash().ToString());
            address = CNoDestination();
        }

        const COutputEntry output = {address, txout.nValue, static_cast<int>(i)};
        if (nDebit > 0) listSent.push_back(output);
        if (fIsMine & filter) listReceived.push_back(output);
    }
}

bool CWalletTx::RelayWalletTransaction()
{
    if (!pwallet || !pwallet->GetBroadcastTransactions()) return false;
    if (IsCoinBase() || IsCoinStake() || IsAbandoned() || GetDepthInMainChain() != 0) return false;
    CValidationState state;
    if (InMempool() || AcceptToMemoryPool(false, maxTxFee, state)) {
        LogPrintf("Relaying wtx %s\n", GetHash().ToString());
        RelayTransaction(*this);
        return true;
    }
    return false;
}

int CWalletTx::GetRequestCount() const
{
    if (!pwallet) return -1;
    LOCK(pwallet->cs_walletData);
    const auto& requests = pwallet->mapPeerRequests;
    if (IsCoinBase() || IsCoinStake()) {
        if (hashUnset()) return -1;
        const auto it = requests.find(hashInBlock);
        return it == requests.end() ? -1 : it->second;
    }
    const auto it = requests.find(GetHash());
    if (it == requests.end()) return -1;
    int nRequests = it->second;
    if (nRequests == 0 && !hashUnset()) {
        const auto itBlock = requests.find(hashInBlock);
        nRequests = itBlock == requests.end() ? 1 : itBlock->second;
    }
    return nRequests;
}

// ---------------------------------------------------------------------------------------------------------------
// The order of wallet transactions and accounting entries.

int64_t CWallet::IncOrderPosNext(CWalletDB* pwalletdb)
{
    LOCK(cs_walletData);
    const int64_t nRet = walletTxStore.IncOrderPosNext();
    const int64_t nNext = walletTxStore.GetOrderPosNext();
    WithWalletDB(pwalletdb, [&](CWalletDB& walletdb) { return walletdb.WriteOrderPosNext(nNext); });
    return nRet;
}

// ---------------------------------------------------------------------------------------------------------------
// Spends, conflicts and the record of wallet transactions.

const CWalletTx* CWallet::GetWalletTx(const uint256& hash) const
{
    LOCK(cs_walletData);
    return walletTxStore.Find(hash);
}

void CWallet::MarkDirty()
{
    LOCK(cs_walletData);
    for (auto& item : walletTxStore.Txs())
        item.second.InvalidateCache();
    ptxViews->MarkStale();
}

// ---------------------------------------------------------------------------------------------------------------
// The transactions that may still count in a balance or a coin listing.

bool CWalletTxViews::RefreshUnspentTip()
{
    if (unspentTxs.IsStale()) return false;
    int nHeight;
    uint256 hash;
    unspentTxs.GetTip(nHeight, hash);
    if (nHeight >= 0) {
        const CBlockIndex* pindex = chainActive[nHeight];
        if (!pindex || pindex->GetBlockHash() != hash) {
            // A block of the chain the decisions were made on has left it: any of them may be wrong now.
            unspentTxs.MarkStale();
            return false;
        }
    }
    const CBlockIndex* pindexTip = chainActive.Tip();
    unspentTxs.SetTip(pindexTip ? pindexTip->nHeight : -1, pindexTip ? pindexTip->GetBlockHash() : uint256());
    return true;
}

bool CWalletTxViews::IsSettledTx(const CWallet& wallet, const uint256& hash, const CWalletTx& wtx,
                                 std::vector<uint160>& vPayeeIdsRet)
{
    const int nDepth = wtx.GetDepthInMainChain();
    // Conflicted, or abandoned and out of the pool: no balance or listing counts it, whatever its outputs are.
    if (nDepth < 0) return true;
    if (nDepth == 0) return wtx.IsAbandoned() && !wtx.InMempool();
    // Immature credit counts whether or not it is spent.
    if (wtx.GetBlocksToMaturity() > 0) return false;
    for (unsigned int i = 0; i < wtx.vout.size(); i++) {
        const CTxOut& txout = wtx.vout[i];
        if (wallet.IsMine(txout) == MINE_NONE) {
            if (!CollectPayeeIds(wallet, txout.scriptPubKey, vPayeeIdsRet)) return false;
            continue;
        }
        // Only a confirmed spender stays one until its block leaves the chain.
        bool fSpent = false;
        const auto range = wallet.mapSpentBy.equal_range(COutPoint(hash, i));
        for (auto it = range.first; it != range.second && !fSpent; ++it) {
            const CWalletTx* pspender = wallet.walletTxStore.Find(it->second);
            fSpent = pspender && pspender->GetDepthInMainChain() > 0;
        }
        if (!fSpent) return false;
    }
    return true;
}

// The set of transactions that may count: brought up to date before it is read, and decided
// again for one transaction that changed, or whose spender did. Settled means that the transaction adds nothing
// now and cannot again without a change to itself or its spenders, a key or script for vPayeeIdsRet, a watched
// script, or a block of the current chain leaving it.
const CUnspentTxSet::TxMap& CWalletTxViews::UnspentCandidates(const CWallet& wallet)
{
    if (RefreshUnspentTip()) return unspentTxs.Txs();
    unspentTxs.Clear();
    std::vector<uint160> vPayeeIds;
    for (const auto& item : wallet.walletTxStore.Txs()) {
        vPayeeIds.clear();
        if (IsSettledTx(wallet, item.first, item.second, vPayeeIds))
            unspentTxs.Settle(item.first, vPayeeIds);
        else
            unspentTxs.Keep(item.first, &item.second);
    }
    unspentTxs.MarkFresh();
    const CBlockIndex* pindexTip = chainActive.Tip();
    unspentTxs.SetTip(pindexTip ? pindexTip->nHeight : -1, pindexTip ? pindexTip->GetBlockHash() : uint256());
    return unspentTxs.Txs();
}

void CWalletTxViews::RecheckUnspent(const CWallet& wallet, const uint256& hash)
{
    // A stale set is built whole before it is read.
    if (!RefreshUnspentTip()) return;
    const CWalletTx* pwtx = wallet.walletTxStore.Find(hash);
    if (!pwtx) {
        unspentTxs.Erase(hash);
        return;
    }
    std::vector<uint160> vPayeeIds;
    if (IsSettledTx(wallet, hash, *pwtx, vPayeeIds))
        unspentTxs.Settle(hash, vPayeeIds);
    else
        unspentTxs.Keep(hash, pwtx);
}

// A key or script the wallet now holds: the settled transactions that pay to it count again.
void CWalletTxViews::KeepUnspentPayingTo(const CWallet& wallet, const uint160& id)
{
    for (const uint256& hash : unspentTxs.TakePayees(id))
        if (const CWalletTx* pwtx = wallet.walletTxStore.Find(hash)) unspentTxs.Keep(hash, pwtx);
}

// A key the wallet now holds: what pays it counts again, and the groups and sums that depend on it are stale.
void CWalletTxViews::NoteNewKey(const CWallet& wallet, const uint160& id)
{
    KeepUnspentPayingTo(wallet, id);
    NotePayeeForAccountSums(id);
    NotePayeeForAddressGroups(id);
}

// What is the wallet's may have changed everywhere (a key or script loaded or watched, a whole reload): the
// unspent set, the address groups and the account sums are all built again at their next read.
void CWalletTxViews::MarkStale()
{
    unspentTxs.MarkStale();
    MarkAddressGroupsStale();
    accountSums.MarkStale();
}

// The address groups. What is the wallet's or its change may have changed, or a transaction
// left: the groups are linked again from every transaction at their next read.
void CWalletTxViews::MarkAddressGroupsStale()
{
    addressGroups.MarkStale();
    vAddressGroupsPending.clear();
}

// A key the wallet now holds: stale only when it would make an output of a linked transaction the wallet's.
void CWalletTxViews::NotePayeeForAddressGroups(const uint160& id)
{
    if (addressGroups.DependsOnPayee(id)) MarkAddressGroupsStale();
}

// The account sums. A key or script that the wallet now holds, an address whose entry in the
// book came, went or was relabelled, and a transaction that changed (or left) make them stale when the sums hold
// what they change.
void CWalletTxViews::NotePayeeForAccountSums(const uint160& id)
{
    if (accountSums.DependsOnPayee(id)) accountSums.MarkStale();
}

void CWalletTxViews::NoteAddressForAccountSums(const CTxDestination& dest)
{
    if (accountSums.DependsOnAddress(dest)) accountSums.MarkStale();
}

void CWalletTxViews::NoteChangedForAccountSums(const uint256& hash)
{
    if (!accountSums.IsLive(hash)) accountSums.MarkStale();
}

// Keeps (or decides again on) the wallet transactions that wtx spends.
void CWalletTxViews::KeepUnspentInputs(const CWallet& wallet, const CWalletTx& wtx)
{
    for (const CTxIn& txin : wtx.vin)
        if (const CWalletTx* pprev = wallet.walletTxStore.Find(txin.prevout.hash))
            unspentTxs.Keep(txin.prevout.hash, pprev);
}

void CWalletTxViews::RecheckUnspentInputs(const CWallet& wallet, const CWalletTx& wtx)
{
    for (const CTxIn& txin : wtx.vin)
        if (wallet.walletTxStore.Find(txin.prevout.hash)) RecheckUnspent(wallet, txin.prevout.hash);
}

// A transaction taken out of memory: its links go with it, and its amounts (and the debits of what spends it).
void CWalletTxViews::ForgetWalletTx(const uint256& hash)
{
    unspentTxs.Erase(hash);
    MarkAddressGroupsStale();
    accountSums.MarkStale();
}

std::set<uint256> CWallet::GetConflicts(const uint256& txid) const
{
    LOCK(cs_walletData);
    std::set<uint256> result;
    const auto it = walletTxStore.Txs().find(txid);
    if (it == walletTxStore.Txs().end()) return result;
    for (const CTxIn& txin : it->second.vin) {
        if (mapSpentBy.count(txin.prevout) <= 1) continue;
        const auto range = mapSpentBy.equal_range(txin.prevout);
        for (auto itSpend = range.first; itSpend != range.second; ++itSpend)
            result.insert(itSpend->second);
    }
    return result;
}

bool CWallet::IsSpent(const uint256& hash, unsigned int n) const
{
    LOCK(cs_walletData);
    const auto range = mapSpentBy.equal_range(COutPoint(hash, n));
    for (auto it = range.first; it != range.second; ++it) {
        const auto itSpender = walletTxStore.Txs().find(it->second);
        if (itSpender == walletTxStore.Txs().end()) continue;
        const int nDepth = itSpender->second.GetDepthInMainChain();
        if (nDepth > 0 || (nDepth == 0 && !itSpender->second.IsAbandoned())) return true;
    }
    return false;
}

void CWallet::SyncMetaData(const COutPoint& outpoint)
{
    const auto range = mapSpentBy.equal_range(outpoint);
    const CWalletTx* copyFrom = nullptr;
    int nMinOrderPos = std::numeric_limits<int>::max();
    for (auto it = range.first; it != range.second; ++it) {
        const auto itTx = walletTxStore.Txs().find(it->second);
        if (itTx == walletTxStore.Txs().end()) continue;
        const int n = static_cast<int>(itTx->second.nOrderIndex);
        if (n < nMinOrderPos) {
            nMinOrderPos = n;
            copyFrom = &itTx->second;
        }
    }
    if (!copyFrom) return;
    for (auto it = range.first; it != range.second; ++it) {
        const auto itTx = walletTxStore.Txs().find(it->second);
        if (itTx == walletTxStore.Txs().end()) continue;
        CWalletTx& copyTo = itTx->second;
        if (&copyTo == copyFrom || !copyFrom->IsEquivalentTo(copyTo)) continue;
        ptxViews->NoteChangedForAccountSums(it->second);
        copyTo.mapTxInfo = copyFrom->mapTxInfo;
        copyTo.vOrderEntries = copyFrom->vOrderEntries;
        copyTo.nSmartTime = copyFrom->nSmartTime;
        copyTo.fCreatedHere = copyFrom->fCreatedHere;
        copyTo.strSourceAccount = copyFrom->strSourceAccount;
    }
}

// A transaction new to the wallet: linked into the address groups at their next read, with those
// here already that spend it (whose inputs are now the wallet's), and live for the account sums.
void CWalletTxViews::NoteNewWalletTx(const CWallet& wallet, const uint256& hash)
{
    const auto& mapSpentBy = wallet.mapSpentBy;
    const auto itSpender = mapSpentBy.lower_bound(COutPoint(hash, 0));
    const bool fSpent = itSpender != mapSpentBy.end() && itSpender->first.hash == hash;
    // A transaction here already that spends it now spends a coin of the wallet's: its debit changes, and its inputs
    // join its address group.
    if (fSpent) accountSums.MarkStale();
    if (!accountSums.IsStale()) accountSums.KeepLive(hash);

    // Stale groups link every transaction anyway; past as many as the wallet holds a rebuild costs no more, and
    // the list no longer grows.
    if (addressGroups.IsStale()) return;
    if (vAddressGroupsPending.size() >= wallet.walletTxStore.Txs().size()) {
        MarkAddressGroupsStale();
        return;
    }
    vAddressGroupsPending.push_back(hash);
    for (auto it = itSpender; it != mapSpentBy.end() && it->first.hash == hash; ++it)
        vAddressGroupsPending.push_back(it->second);
}

void CWallet::AddToSpends(const COutPoint& outpoint, const uint256& wtxid)
{
    mapSpentBy.insert(std::make_pair(outpoint, wtxid));
    SyncMetaData(outpoint);
}

void CWallet::AddToSpends(const uint256& wtxid)
{
    const auto it = walletTxStore.Txs().find(wtxid);
    assert(it != walletTxStore.Txs().end());
    const CWalletTx& thisTx = it->second;
    if (thisTx.IsCoinBase()) return;
    for (const CTxIn& txin : thisTx.vin)
        AddToSpends(txin.prevout, wtxid);
}

void CWallet::RemoveFromSpends(const COutPoint& outpoint, const uint256& wtxid)
{
    const auto range = mapSpentBy.equal_range(outpoint);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == wtxid) {
            mapSpentBy.erase(it);
            break;
        }
    }
    if (const CWalletTx* pprev = walletTxStore.Find(outpoint.hash)) ptxViews->KeepUnspent(outpoint.hash, pprev);
    SyncMetaData(outpoint);
}

void CWallet::RemoveFromSpends(const uint256& wtxid)
{
    const auto it = walletTxStore.Txs().find(wtxid);
    if (it == walletTxStore.Txs().end()) return;
    const CWalletTx& thisTx = it->second;
    if (thisTx.IsCoinBase()) return;
    for (const CTxIn& txin : thisTx.vin)
        RemoveFromSpends(txin.prevout, wtxid);
}

// Takes a transaction that exists only in memory out of every structure again.
void CWallet::ForgetWalletTx(const uint256& hash)
{
    const auto it = walletTxStore.Txs().find(hash);
    if (it == walletTxStore.Txs().end()) return;
    RemoveFromSpends(hash);
    walletTxStore.RemoveFromOrder(it->second);
    for (const CTxIn& txin : it->second.vin) {
        const auto itPrev = walletTxStore.Txs().find(txin.prevout.hash);
        if (itPrev != walletTxStore.Txs().end()) itPrev->second.InvalidateCache();
    }
    walletTxStore.Txs().erase(it);
    ptxViews->ForgetWalletTx(hash);
}

void CWallet::ComputeSmartTime(CWalletTx& wtx, const uint256& hashBlock)
{
    const CBlockIndex* pindex = LookupBlockIndex(hashBlock);
    if (!pindex) {
        LogPrintf("AddToWallet(): found %s in block %s not in index\n", wtx.GetHash().ToString(), hashBlock.ToString());
        return;
    }
    int64_t nLatestNow = wtx.nReceivedTime;
    const int64_t nLatestTolerated = nLatestNow + 300;
    int64_t nLatestEntry = 0;
    int64_t nSmartTime;
    if (walletTxStore.FindLatestTimeUpTo(wtx, nLatestTolerated, nSmartTime)) {
        nLatestEntry = nSmartTime;
        nLatestNow = std::max(nLatestNow, nSmartTime);
    }
    const int64_t nBlockTime = pindex->GetBlockTime();
    wtx.nSmartTime = static_cast<uint32_t>(std::max(nLatestEntry, std::min(nBlockTime, nLatestNow)));
}

void CWallet::RunWalletNotify(const uint256& hash)
{
    std::string strCmd = GetArg("-walletnotify");
    if (strCmd.empty()) return;
    const std::string strHash = hash.GetHex();
    size_t nPos = 0;
    while ((nPos = strCmd.find("%s", nPos)) != std::string::npos) {
        strCmd.replace(nPos, 2, strHash);
        nPos += strHash.size();
    }
    WalletNotifyQueue().Push(strCmd);
}

bool CWallet::AddToWallet(const CWalletTx& wtxIn, bool fFromLoadWallet, CWalletDB* pwalletdb)
{
    const uint256 hash = wtxIn.GetHash();
    // cs_main first: the smart time and the conflict marks read the chain.
    if (fFromLoadWallet) {
        LOCK2(cs_main, cs_walletData);
        ptxViews->MarkStale();
        walletTxStore.Txs()[hash] = wtxIn;
        CWalletTx& wtx = walletTxStore.Txs()[hash];
        wtx.AttachWallet(this);
        walletTxStore.AddToOrder(wtx);
        AddToSpends(hash);
        for (const CTxIn& txin : wtx.vin) {
            const auto it = walletTxStore.Txs().find(txin.prevout.hash);
            if (it != walletTxStore.Txs().end()) {
                const CWalletTx& prevtx = it->second;
                if (prevtx.nPosInBlock == -1 && !prevtx.hashUnset()) MarkConflicted(prevtx.hashInBlock, hash);
            }
        }
        return true;
    }

    {
        LOCK2(cs_main, cs_walletData);
        const auto ret = walletTxStore.Txs().insert(std::make_pair(hash, wtxIn));
        CWalletTx& wtx = ret.first->second;
        wtx.AttachWallet(this);
        const bool fInsertedNew = ret.second;
        // Counted from here on, with what it spends, whatever fails below: a decision waits for the end.
        ptxViews->KeepUnspent(hash, &wtx);
        ptxViews->KeepUnspentInputs(*this, wtx);
        if (fInsertedNew) {
            wtx.nReceivedTime = static_cast<uint32_t>(GetAdjustedTime());
            wtx.nOrderIndex = IncOrderPosNext(pwalletdb);
            walletTxStore.AddToOrder(wtx);
            wtx.nSmartTime = wtx.nReceivedTime;
            if (!wtxIn.hashUnset()) ComputeSmartTime(wtx, wtxIn.hashInBlock);
            AddToSpends(hash);
            ptxViews->NoteNewWalletTx(*this, hash);
        }

        bool fUpdated = false;
        if (!fInsertedNew) {
            if (!wtxIn.hashUnset() && wtxIn.hashInBlock != wtx.hashInBlock) {
                wtx.hashInBlock = wtxIn.hashInBlock;
                fUpdated = true;
            }
            if (wtxIn.hashInBlock.IsNull() && wtx.IsAbandoned()) {
                wtx.hashInBlock = wtxIn.hashInBlock;
                fUpdated = true;
            }
            if (wtxIn.nPosInBlock != -1 && wtxIn.nPosInBlock != wtx.nPosInBlock) {
                wtx.nPosInBlock = wtxIn.nPosInBlock;
                fUpdated = true;
            }
            if (wtxIn.fCreatedHere && wtxIn.fCreatedHere != wtx.fCreatedHere) {
                wtx.fCreatedHere = wtxIn.fCreatedHere;
                fUpdated = true;
            }
        }

        LogPrintf("AddToWallet %s  %s%s\n", hash.ToString(), fInsertedNew ? "new" : "", fUpdated ? "update" : "");
        if (fUpdated) ptxViews->NoteChangedForAccountSums(hash);

        if (fInsertedNew || fUpdated) {
            const CWalletTx wtxStored = wtx;
            if (!WithWalletDB(
                    pwalletdb, [&](CWalletDB& walletdb) { return walletdb.WriteTx(wtxStored); }, false))
                return false;
        }

        wtx.InvalidateCache();
        ptxViews->RecheckUnspent(*this, hash);
        ptxViews->RecheckUnspentInputs(*this, wtx);
        NotifyWalletTxChanged(this, hash, fInsertedNew ? CHANGE_NEW : CHANGE_UPDATED);
    }
    RunWalletNotify(hash);
    return true;
}

bool CWallet::AddToWalletIfInvolvingMe(const CTransaction& tx, const CBlock* pblock, bool fUpdate)
{
    LOCK(cs_walletData);
    if (pblock) {
        // Hashed only for a conflict: a block's every transaction passes here, and few conflict.
        uint256 hashBlock;
        for (const CTxIn& txin : tx.vin) {
            const auto range = mapSpentBy.equal_range(txin.prevout);
            std::vector<uint256> vConflicts;
            for (auto it = range.first; it != range.second; ++it)
                if (it->second != tx.GetHash()) vConflicts.push_back(it->second);
            if (!vConflicts.empty() && hashBlock.IsNull()) hashBlock = pblock->GetHash();
            for (const uint256& hashOther : vConflicts) {
                LogPrintf("Transaction %s (in block %s) conflicts with wallet transaction %s (both spend %s:%i)\n",
                          tx.GetHash().ToString(), hashBlock.ToString(), hashOther.ToString(),
                          txin.prevout.hash.ToString(), txin.prevout.n);
                MarkConflicted(hashBlock, hashOther);
            }
        }
    }

    const bool fExisted = walletTxStore.Txs().count(tx.GetHash()) != 0;
    if (fExisted && !fUpdate) return false;
    if (fExisted || IsMine(tx) || IsFromMe(tx)) {
        CWalletTx wtx(this, tx);
        if (pblock) wtx.SetMerkleBranch(*pblock);
        if (!fHasWalletFile) return AddToWallet(wtx, false, nullptr);
        CWalletDB walletdb(strWalletFileName, "r+", false);
        return AddToWallet(wtx, false, &walletdb);
    }
    return false;
}

void CWallet::SyncTransaction(const CTransaction& tx, const CBlockIndex* pindex, const CBlock* pblock)
{
    LOCK2(cs_main, cs_walletData);
    if (!pblock && tx.IsCoinStake() && IsFromMe(tx)) {
        DisableTransaction(tx);
        return;
    }
    if (!AddToWalletIfInvolvingMe(tx, pblock, true)) return;
    for (const CTxIn& txin : tx.vin) {
        const auto it = walletTxStore.Txs().find(txin.prevout.hash);
        if (it != walletTxStore.Txs().end()) it->second.InvalidateCache();
    }
}

void CWallet::DisableTransaction(const CTransaction& tx)
{
    if (!tx.IsCoinStake() || !IsFromMe(tx)) return;
    LOCK(cs_walletData);
    const uint256 hash = tx.GetHash();
    if (AbandonTransaction(hash)) RemoveFromSpends(hash);
    for (const CTxIn& txin : tx.vin) {
        const auto it = walletTxStore.Txs().find(txin.prevout.hash);
        if (it == walletTxStore.Txs().end()) continue;
        it->second.AttachWallet(this);
        NotifyWalletTxChanged(this, txin.prevout.hash, CHANGE_UPDATED);
    }
    const auto it = walletTxStore.Txs().find(hash);
    if (it != walletTxStore.Txs().end()) {
        it->second.AttachWallet(this);
        NotifyWalletTxChanged(this, hash, CHANGE_DELETED);
    }
}

// Offers fnMark the transaction and, through the wallet's spends, each of its descendants. fnMark changes the one
// it is given (writing it to pdb, which is null for a wallet without a file) and returns true, or returns false to
// leave it and what spends it alone. The transactions a changed one spends have their cached credit dropped.
void CWallet::MarkDescendants(const uint256& hashTx, const std::function<bool(CWalletTx& wtx, CWalletDB* pdb)>& fnMark)
{
    std::unique_ptr<CWalletDB> pdb;
    if (fHasWalletFile) pdb.reset(new CWalletDB(strWalletFileName, "r+", false));

    std::set<uint256> todo{hashTx};
    std::set<uint256> done;
    while (!todo.empty()) {
        const uint256 now = *todo.begin();
        todo.erase(todo.begin());
        done.insert(now);
        const auto it = walletTxStore.Txs().find(now);
        if (it == walletTxStore.Txs().end()) continue;
        CWalletTx& wtx = it->second;
        ptxViews->KeepUnspent(now, &wtx);
        ptxViews->KeepUnspentInputs(*this, wtx);
        const bool fMarked = fnMark(wtx, pdb.get());
        ptxViews->RecheckUnspent(*this, now);
        ptxViews->RecheckUnspentInputs(*this, wtx);
        if (!fMarked) continue;
        ptxViews->NoteChangedForAccountSums(now);
        for (auto itSpend = mapSpentBy.lower_bound(COutPoint(now, 0));
             itSpend != mapSpentBy.end() && itSpend->first.hash == now; ++itSpend)
            if (!done.count(itSpend->second)) todo.insert(itSpend->second);
        for (const CTxIn& txin : wtx.vin) {
            const auto itPrev = walletTxStore.Txs().find(txin.prevout.hash);
            if (itPrev != walletTxStore.Txs().end()) itPrev->second.InvalidateCache();
        }
    }
}

void CWallet::MarkConflicted(const uint256& hashBlock, const uint256& hashTx)
{
    LOCK2(cs_main, cs_walletData);
    int nConflictDepth = 0;
    const CBlockIndex* pindex = LookupBlockIndex(hashBlock);
    if (pindex && chainActive.Contains(pindex)) nConflictDepth = -(chainActive.Height() - pindex->nHeight + 1);
    if (nConflictDepth >= 0) return;

    MarkDescendants(hashTx, [&](CWalletTx& wtx, CWalletDB* pdb) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
        if (nConflictDepth >= wtx.GetDepthInMainChain()) return false;
        wtx.nPosInBlock = -1;
        wtx.hashInBlock = hashBlock;
        wtx.InvalidateCache();
        if (pdb) pdb->WriteTx(wtx);
        return true;
    });
}

bool CWallet::AbandonTransaction(const uint256& hashTx)
{
    LOCK2(cs_main, cs_walletData);
    const auto itOrigin = walletTxStore.Txs().find(hashTx);
    if (itOrigin == walletTxStore.Txs().end() || itOrigin->second.GetDepthInMainChain() > 0 ||
        itOrigin->second.InMempool())
        return false;

    MarkDescendants(hashTx, [this](CWalletTx& wtx, CWalletDB* pdb) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
        if (wtx.GetDepthInMainChain() != 0 || wtx.IsAbandoned()) return false;
        wtx.nPosInBlock = -1;
        wtx.hashInBlock = CMerkleTx::ABANDON_HASH;
        wtx.InvalidateCache();
        if (pdb) pdb->WriteTx(wtx);
        NotifyWalletTxChanged(this, wtx.GetHash(), CHANGE_UPDATED);
        return true;
    });
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Credits, debits and balances.

ownershiptype CWallet::IsMine(const CTxOut& txout) const { return ::IsMine(*this, txout.scriptPubKey); }

ownershiptype CWallet::IsMine(const CTxDestination& dest) const { return ::IsMine(*this, dest); }

bool CWallet::IsMine(const CTransaction& tx) const
{
    for (const CTxOut& txout : tx.vout)
        if (IsMine(txout) != MINE_NONE) return true;
    return false;
}

ownershiptype CWallet::IsMine(const CTxIn& txin) const
{
    LOCK(cs_walletData);
    const auto it = walletTxStore.Txs().find(txin.prevout.hash);
    if (it == walletTxStore.Txs().end() || txin.prevout.n >= it->second.vout.size()) return MINE_NONE;
    return IsMine(it->second.vout[txin.prevout.n]);
}

CAmount CWallet::GetDebit(const CTxIn& txin, const isminefilter& filter) const
{
    LOCK(cs_walletData);
    const auto it = walletTxStore.Txs().find(txin.prevout.hash);
    if (it == walletTxStore.Txs().end() || txin.prevout.n >= it->second.vout.size()) return 0;
    const CTxOut& prevout = it->second.vout[txin.prevout.n];
    return (IsMine(prevout) & filter) ? prevout.nValue : 0;
}

CAmount CWallet::GetCredit(const CTxOut& txout, const isminefilter& filter) const
{
    if (txout.nValue < 0) throw std::runtime_error("GetCredit: value out of range");
    return (IsMine(txout) & filter) ? txout.nValue : 0;
}

bool CWallet::IsChange(const CTxOut& txout) const
{
    if (::IsMine(*this, txout.scriptPubKey) == MINE_NONE) return false;
    CTxDestination address;
    if (!ExtractDestination(txout.scriptPubKey, address)) return true;
    LOCK(cs_walletData);
    return mapAddressBook.count(address) == 0;
}

CAmount CWallet::GetChange(const CTxOut& txout) const
{
    if (txout.nValue < 0) throw std::runtime_error("GetChange: value out of range");
    return IsChange(txout) ? txout.nValue : 0;
}

CAmount CWallet::GetCredit(const CTransaction& tx, const isminefilter& filter) const
{
    CAmount nCredit = 0;
    for (const CTxOut& txout : tx.vout)
        nCredit = CheckedAdd(nCredit, GetCredit(txout, filter), "GetCredit: value out of range");
    return nCredit;
}

CAmount CWallet::GetDebit(const CTransaction& tx, const isminefilter& filter) const
{
    CAmount nDebit = 0;
    for (const CTxIn& txin : tx.vin)
        nDebit = CheckedAdd(nDebit, GetDebit(txin, filter), "GetDebit: value out of range");
    return nDebit;
}

CAmount CWallet::GetChange(const CTransaction& tx) const
{
    CAmount nChange = 0;
    for (const CTxOut& txout : tx.vout)
        nChange = CheckedAdd(nChange, GetChange(txout), "GetChange: value out of range");
    return nChange;
}

// ---------------------------------------------------------------------------------------------------------------
// Relay, rebroadcast, request counting and rescans.

// The transactions that may be put in the memory pool or relayed: neither in a block nor abandoned, nor a
// coinbase or coinstake; in hash order.
std::vector<CWalletTx*> CWallet::UnconfirmedCandidates()
{
    // Every transaction outside a block and not abandoned is among those that may count: none of them is settled.
    std::vector<CWalletTx*> vWtx;
    ForEachUnspentCandidate(
        [&](const uint256& hash, const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main, cs_walletData) {
            if (wtx.IsCoinBase() || wtx.IsCoinStake() || wtx.IsAbandoned() || wtx.GetDepthInMainChain() != 0) return;
            vWtx.push_back(&walletTxStore.Txs().find(hash)->second);
        });
    return vWtx;
}

// Those of UnconfirmedCandidates in the order they were made; of two with one order position, only the first in
// hash order.
std::vector<CWalletTx*> CWallet::UnconfirmedInOrder()
{
    std::map<int64_t, CWalletTx*> mapSorted;
    for (CWalletTx* pwtx : UnconfirmedCandidates())
        mapSorted.insert(std::make_pair(pwtx->nOrderIndex, pwtx));
    std::vector<CWalletTx*> vWtx;
    vWtx.reserve(mapSorted.size());
    for (const auto& item : mapSorted)
        vWtx.push_back(item.second);
    return vWtx;
}

// Offers the unconfirmed transactions to the memory pool again, in the order they were made; returns how many
// stayed out.
size_t CWallet::ReacceptWalletTransactions()
{
    if (!fBroadcastTxs) return 0;
    LOCK2(cs_main, cs_walletData);
    size_t nLeftOut = 0;
    for (CWalletTx* pwtx : UnconfirmedInOrder()) {
        CValidationState state;
        if (!pwtx->AcceptToMemoryPool(false, maxTxFee, state) && !pwtx->InMempool()) nLeftOut++;
    }
    return nLeftOut;
}

// The offer at start-up. One that leaves a transaction out may have come before the chain was back: a node killed
// before it wrote its last blocks fetches them again from its peers, and what the transaction spends is in them. The
// wallet then offers and relays its unconfirmed transactions once more, the first time its hub hears that the node is
// out of initial download, reindex and import with a tip that has moved since and has caught up with the best header.
void CWallet::ReacceptAtStartup()
{
    // Both locks across the offer and the arming: the tip recorded is the one the offer was made against.
    LOCK2(cs_main, cs_walletData);
    if (ReacceptWalletTransactions() == 0) return;
    relay.ArmReoffer(chainActive.Tip());
}

// The second offer ReacceptAtStartup arms, once the chain has caught up; nothing otherwise.
void CWallet::ReofferOnceCaughtUp()
{
    // A look without the locks first, at the atomic flag: the peer send loop passes here every time.
    if (![this]() NO_THREAD_SAFETY_ANALYSIS { return relay.IsReofferArmed(); }()) return;
    LOCK2(cs_main, cs_walletData);
    const CBlockIndex* pindexTip = chainActive.Tip();
    if (!relay.TakeReoffer(pindexTip, pindexBestHeader)) return;
    // Relayed as well: what the start-up offer took in has reached no peer from this run, and the rebroadcast
    // comes at random times up to half an hour apart, for transactions five minutes older than the last block.
    size_t nRelayed = 0;
    for (CWalletTx* pwtx : UnconfirmedInOrder())
        if (pwtx->RelayWalletTransaction()) nRelayed++;
    LogPrintf("%s: offered %u unconfirmed transactions again at height %d\n", "ReofferOnceCaughtUp", nRelayed,
              pindexTip->nHeight);
}

std::vector<uint256> CWallet::ResendWalletTransactionsBefore(int64_t nTime)
{
    std::vector<uint256> result;
    LOCK2(cs_main, cs_walletData);
    // Only those UnconfirmedCandidates gives may be relayed; in hash order within a received time, as before.
    std::multimap<unsigned int, CWalletTx*> mapSorted;
    for (CWalletTx* pwtx : UnconfirmedCandidates()) {
        if (pwtx->nReceivedTime > nTime) continue;
        mapSorted.insert(std::make_pair(pwtx->nReceivedTime, pwtx));
    }
    for (auto& item : mapSorted)
        if (item.second->RelayWalletTransaction()) result.push_back(item.second->GetHash());
    return result;
}

void CWallet::ResendWalletTransactions(int64_t nBestBlockTime)
{
    // The hub's chance to rebroadcast comes only outside initial download, reindex and import, on the peer send
    // loop, where relaying reaches the peers.
    ReofferOnceCaughtUp();
    const int64_t nNow = GetTime();
    {
        LOCK(cs_walletData);
        if (!fBroadcastTxs || !relay.TakeResend(nNow, nBestBlockTime)) return;
    }
    const std::vector<uint256> relayed = ResendWalletTransactionsBefore(nBestBlockTime - 300);
    if (!relayed.empty())
        LogPrintf("%s: rebroadcast %u unconfirmed transactions\n", "ResendWalletTransactions", relayed.size());
}

void CWallet::SetBestChain(const CBlockLocator& loc)
{
    WithWalletDB(nullptr, [&](CWalletDB& walletdb) { return walletdb.WriteBestBlock(loc); });
}

void CWallet::UpdatedTransaction(const uint256& hashTx)
{
    LOCK(cs_walletData);
    if (walletTxStore.Txs().count(hashTx)) NotifyWalletTxChanged(this, hashTx, CHANGE_UPDATED);
}

void CWallet::Inventory(const uint256& hash)
{
    LOCK(cs_walletData);
    const auto it = mapPeerRequests.find(hash);
    if (it != mapPeerRequests.end()) it->second++;
}

int CWallet::ScanForWalletTransactions(const CBlockIndex* pindexStart, bool fUpdate)
{
    int nFound = 0;
    int64_t nNow = GetTime();
    const CChainParams& chainParams = Params();
    LOCK2(cs_main, cs_walletData);
    fRescanAbortRequested = false;
    fRescanRunning = true;

    const CBlockIndex* pindex = pindexStart;
    while (pindex && nEarliestKeyTime != 0 && pindex->GetBlockTime() < nEarliestKeyTime - 7200)
        pindex = chainActive.Next(pindex);

    NotifyWalletProgress(_("Rescanning..."), 0);
    const double dProgressStart = Checkpoints::GuessVerificationProgress(chainParams.Checkpoints(), pindex, false);
    const double dProgressTip =
        Checkpoints::GuessVerificationProgress(chainParams.Checkpoints(), chainActive.Tip(), false);
    while (pindex) {
        if (fRescanAbortRequested) {
            LogPrintf("Rescan aborted at block %d. Progress=%f\n", pindex->nHeight,
                      Checkpoints::GuessVerificationProgress(chainParams.Checkpoints(), pindex));
            break;
        }
        if (pindex->nHeight % 100 == 0 && dProgressTip - dProgressStart > 0.0) {
            const double dProgress = Checkpoints::GuessVerificationProgress(chainParams.Checkpoints(), pindex, false);
            const int nPercent = static_cast<int>((dProgress - dProgressStart) / (dProgressTip - dProgressStart) * 100);
            NotifyWalletProgress(_("Rescanning..."), std::max(1, std::min(99, nPercent)));
        }
        CBlock block;
        if (ReadBlockFromDisk(block, pindex, chainParams.GetConsensus())) {
            for (const CTransaction& tx : block.vtx)
                if (AddToWalletIfInvolvingMe(tx, &block, fUpdate)) nFound++;
        }
        pindex = chainActive.Next(pindex);
        if (GetTime() >= nNow + 60 && pindex) {
            nNow = GetTime();
            LogPrintf("Still rescanning. At block %d. Progress=%f\n", pindex->nHeight,
                      Checkpoints::GuessVerificationProgress(chainParams.Checkpoints(), pindex));
        }
    }
    NotifyWalletProgress(_("Rescanning..."), 100);
    fRescanRunning = false;
    return nFound;
}
