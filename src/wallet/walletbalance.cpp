// The wallet's balances, and its coins by address and in groups of addresses that are seen to share an owner.
#include "wallet/wallet.h"

#include "consensus/chain.h"
#include "node/chainstate.h"
#include "node/txverify.h"
#include "node/validation.h"
#include "wallet/amountsum.h"

#include <limits>
#include <list>

namespace {

// The sum of one credit over the wallet transactions a balance counts; the caller holds cs_main and the wallet's
// lock. pszError names the balance when the sum leaves the range of amounts.
template <typename Counts, typename Credit>
CAmount SumBalance(const CWallet& wallet, Counts fnCounts, Credit fnCredit, const char* pszError)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main, wallet.cs_walletData)
{
    CAmount nTotal = 0;
    wallet.ForEachUnspentCandidate([&](const uint256&, const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
        if (fnCounts(wtx)) nTotal = CheckedAdd(nTotal, fnCredit(wtx), pszError);
    });
    return nTotal;
}

// The transactions of the balances: trusted ones, unconfirmed ones still in the memory pool, and all of them (the
// immature credit is zero where nothing matures).
bool IsTrustedTx(const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main) { return wtx.IsTrusted(); }
bool IsUnconfirmedTx(const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    return !wtx.IsTrusted() && wtx.GetDepthInMainChain() == 0 && wtx.InMempool();
}
bool AnyTx(const CWalletTx&) { return true; }

CAmount AvailableCredit(const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main) { return wtx.GetAvailableCredit(); }
CAmount AvailableWatchOnlyCredit(const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    return wtx.GetAvailableWatchOnlyCredit();
}
CAmount ImmatureCredit(const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main) { return wtx.GetImmatureCredit(); }
CAmount ImmatureWatchOnlyCredit(const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    return wtx.GetImmatureWatchOnlyCredit();
}

} // namespace

CAmount CWallet::GetBalance() const
{
    LOCK2(cs_main, cs_walletData);
    return SumBalance(*this, IsTrustedTx, AvailableCredit, "GetBalance: value out of range");
}

CAmount CWallet::GetWatchOnlyBalance() const
{
    LOCK2(cs_main, cs_walletData);
    return SumBalance(*this, IsTrustedTx, AvailableWatchOnlyCredit, "GetWatchOnlyBalance: value out of range");
}

CAmount CWallet::GetUnconfirmedBalance() const
{
    LOCK2(cs_main, cs_walletData);
    return SumBalance(*this, IsUnconfirmedTx, AvailableCredit, "GetUnconfirmedBalance: value out of range");
}

CAmount CWallet::GetUnconfirmedWatchOnlyBalance() const
{
    LOCK2(cs_main, cs_walletData);
    return SumBalance(*this, IsUnconfirmedTx, AvailableWatchOnlyCredit,
                      "GetUnconfirmedWatchOnlyBalance: value out of range");
}

CAmount CWallet::GetImmatureBalance() const
{
    LOCK2(cs_main, cs_walletData);
    return SumBalance(*this, AnyTx, ImmatureCredit, "GetImmatureBalance: value out of range");
}

CAmount CWallet::GetImmatureWatchOnlyBalance() const
{
    LOCK2(cs_main, cs_walletData);
    return SumBalance(*this, AnyTx, ImmatureWatchOnlyCredit, "GetImmatureWatchOnlyBalance: value out of range");
}

// The unspent amounts of trusted, mature outputs by address; an address whose coins are all spent is left out
// (its balance is zero).
std::map<CTxDestination, CAmount> CWallet::GetAddressBalances() const
{
    std::map<CTxDestination, CAmount> balances;
    LOCK2(cs_main, cs_walletData);
    // A settled transaction is untrusted or has only spent outputs of the wallet's: it adds nothing to any address.
    ForEachUnspentCandidate([&](const uint256& hash, const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
        if (!CheckFinalTx(wtx) || !wtx.IsTrusted()) return;
        if ((wtx.IsCoinBase() || wtx.IsCoinStake()) && wtx.GetBlocksToMaturity() > 0) return;
        const int nDepth = wtx.GetDepthInMainChain();
        if (nDepth < (IsFromMe(wtx) ? 0 : 1)) return;
        for (unsigned int i = 0; i < wtx.vout.size(); i++) {
            CTxDestination addr;
            if (IsMine(wtx.vout[i]) == MINE_NONE) continue;
            if (!ExtractDestination(wtx.vout[i].scriptPubKey, addr)) continue;
            if (IsSpent(hash, i)) continue;
            balances[addr] = CheckedAdd(balances[addr], wtx.vout[i].nValue, "GetAddressBalances: value out of range");
        }
    });
    return balances;
}

void CWalletTxViews::LinkAddressGroups(const CWallet& wallet, const CWalletTx& wtx)
{
    // The addresses of the wallet's coins it spends, with its change when it spends any.
    if (!wtx.vin.empty()) {
        CAddressGroups::Group grouping;
        bool fAny = false;
        for (const CTxIn& txin : wtx.vin) {
            if (wallet.IsMine(txin) == MINE_NONE) continue;
            const auto itPrev = wallet.walletTxStore.Txs().find(txin.prevout.hash);
            CTxDestination address;
            if (!ExtractDestination(itPrev->second.vout[txin.prevout.n].scriptPubKey, address)) continue;
            grouping.insert(address);
            fAny = true;
        }
        if (fAny) {
            for (const CTxOut& txout : wtx.vout) {
                if (!wallet.IsChange(txout)) continue;
                CTxDestination address;
                if (!ExtractDestination(txout.scriptPubKey, address)) continue;
                grouping.insert(address);
            }
        }
        if (!grouping.empty()) addressGroups.Link(grouping);
    }
    // Each address of the wallet's that it pays is at least a group of its own; a key or script that would make
    // another output the wallet's would make it change, or a coin of the wallet's that a later transaction spends.
    std::vector<uint160> vPayeeIds;
    for (const CTxOut& txout : wtx.vout) {
        if (wallet.IsMine(txout) == MINE_NONE) {
            if (!CollectPayeeIds(wallet, txout.scriptPubKey, vPayeeIds)) addressGroups.NoteAnyPayee();
            continue;
        }
        CTxDestination address;
        if (!ExtractDestination(txout.scriptPubKey, address)) continue;
        addressGroups.Link({address});
    }
    addressGroups.NotePayees(vPayeeIds);
}

std::set<std::set<CTxDestination>> CWallet::GetAddressGroupings() const
{
    LOCK(cs_walletData);
    return ptxViews->AddressGroupings(*this);
}

std::set<std::set<CTxDestination>> CWalletTxViews::AddressGroupings(const CWallet& wallet)
{
    if (addressGroups.IsStale()) {
        addressGroups.Clear();
        for (const auto& item : wallet.walletTxStore.Txs())
            LinkAddressGroups(wallet, item.second);
        addressGroups.MarkFresh();
    } else {
        for (const uint256& hash : vAddressGroupsPending)
            if (const CWalletTx* pwtx = wallet.walletTxStore.Find(hash)) LinkAddressGroups(wallet, *pwtx);
    }
    vAddressGroupsPending.clear();
    return addressGroups.Groups();
}

// ---------------------------------------------------------------------------------------------------------------
// The account sums.

namespace {

// Adds an amount's magnitude; -1 once one has none or the total leaves what the sums accept.
void AddMagnitude(CAmount& nMagnitude, CAmount nValue)
{
    if (nMagnitude < 0) return;
    if (nValue == std::numeric_limits<CAmount>::min()) {
        nMagnitude = -1;
        return;
    }
    const CAmount nAbs = nValue < 0 ? -nValue : nValue;
    nMagnitude = CAccountSums::IsBounded(nAbs) && CAccountSums::IsBounded(nMagnitude + nAbs) ? nMagnitude + nAbs : -1;
}

} // namespace

// The entries of one transaction under the filter, as the account listings count them.
CTxAccountEntries CWalletTxViews::AccountEntries(const CWallet& wallet, const CWalletTx& wtx,
                                                 const isminefilter& filter) const
{
    std::list<COutputEntry> listReceived, listSent;
    CAmount nFee;
    CTxAccountEntries entries;
    wtx.GetAmounts(listReceived, listSent, nFee, entries.strSentAccount, filter);
    AddMagnitude(entries.nMagnitude, nFee);
    for (const COutputEntry& sent : listSent)
        AddMagnitude(entries.nMagnitude, sent.entryAmount);
    for (const COutputEntry& received : listReceived)
        AddMagnitude(entries.nMagnitude, received.entryAmount);
    // Unbounded amounts are never summed; the caller looks at the magnitude first.
    if (entries.nMagnitude < 0) return entries;
    entries.nSentWithFee = nFee;
    for (const COutputEntry& sent : listSent)
        entries.nSentWithFee += sent.entryAmount;
    for (const COutputEntry& received : listReceived) {
        // The account of an address is its label, the default account's when the book does not hold it.
        const auto it = wallet.mapAddressBook.find(received.entryDest);
        entries.vReceived.emplace_back(it == wallet.mapAddressBook.end() ? std::string() : it->second.strLabel,
                                       received.entryAmount);
    }
    return entries;
}

// Whether the transaction is settled for the account sums (wallet/accountsums.h), with the height of its block, the
// keys and scripts that would change its amounts and the addresses of its outputs that are the wallet's.
bool CWalletTxViews::IsAccountSettled(const CWallet& wallet, const CWalletTx& wtx, int& nHeightRet,
                                      uint256& hashBlockRet, std::vector<uint160>& vPayeeIdsRet,
                                      std::vector<CTxDestination>& vOwnDestsRet) const
{
    const CBlockIndex* pindex = nullptr;
    if (wtx.GetDepthInMainChain(pindex) < ACCOUNT_SETTLED_DEPTH || wtx.GetBlocksToMaturity() > 0) return false;
    // Final at its block by height alone stays final at every later tip, whatever the clock says.
    if (!IsFinalTx(wtx, pindex->nHeight, 0)) return false;
    // The debits it keeps must be what its coins say now: later they are, until something makes the sums stale.
    if (wtx.GetDebit(MINE_SPENDABLE) != wallet.GetDebit(wtx, MINE_SPENDABLE) ||
        wtx.GetDebit(MINE_WATCH_ANY) != wallet.GetDebit(wtx, MINE_WATCH_ANY))
        return false;
    nHeightRet = pindex->nHeight;
    hashBlockRet = pindex->GetBlockHash();
    // What a new key or script could make the wallet's (or spendable), here and among the coins it spends.
    const auto fnPayees = [&](const CTxOut& txout) {
        const ownershiptype mine = wallet.IsMine(txout);
        if (mine != MINE_NONE) {
            CTxDestination address;
            ExtractDestination(txout.scriptPubKey, address);
            vOwnDestsRet.push_back(address);
        }
        return mine == MINE_SPENDABLE || CollectPayeeIds(wallet, txout.scriptPubKey, vPayeeIdsRet);
    };
    for (const CTxOut& txout : wtx.vout)
        if (!fnPayees(txout)) return false;
    for (const CTxIn& txin : wtx.vin) {
        const CWalletTx* pprev = wallet.walletTxStore.Find(txin.prevout.hash);
        if (!pprev || txin.prevout.n >= pprev->vout.size()) continue;
        if (wallet.IsMine(pprev->vout[txin.prevout.n]) != MINE_SPENDABLE &&
            !CollectPayeeIds(wallet, pprev->vout[txin.prevout.n].scriptPubKey, vPayeeIdsRet))
            return false;
    }
    return true;
}

// Brings the sums up to date: rebuilt when stale or when the chain lost their top block, and joined by the live
// transactions that have settled since.
void CWalletTxViews::RefreshAccountSums(const CWallet& wallet)
{
    if (!accountSums.IsStale()) {
        const int nTop = accountSums.GetTopHeight();
        const CBlockIndex* pindexTop = nTop >= 0 ? chainActive[nTop] : nullptr;
        // A block of theirs that left the chain takes the depth of every settled transaction with it; a shorter chain
        // may make a settled coinbase or coinstake immature again.
        if (nTop >= 0 && (!pindexTop || pindexTop->GetBlockHash() != accountSums.GetTopHash())) accountSums.MarkStale();
        if (chainActive.Height() < accountSums.GetMatureTipHeight()) accountSums.MarkStale();
    }
    if (accountSums.IsStale()) {
        accountSums.Clear();
        for (const auto& item : wallet.walletTxStore.Txs())
            accountSums.KeepLive(item.first);
        accountSums.MarkFresh();
    }
    const std::vector<uint256> vLive(accountSums.Live().begin(), accountSums.Live().end());
    for (const uint256& hash : vLive) {
        const CWalletTx* pwtx = wallet.walletTxStore.Find(hash);
        if (!pwtx) {
            accountSums.EraseLive(hash);
            continue;
        }
        int nHeight;
        uint256 hashBlock;
        std::vector<uint160> vPayeeIds;
        std::vector<CTxDestination> vOwnDests;
        if (!IsAccountSettled(wallet, *pwtx, nHeight, hashBlock, vPayeeIds, vOwnDests)) continue;
        // Refused while its amounts are not bounded: it stays live.
        // Mature from here on while the tip is at least this high.
        const int nMatureTip =
            pwtx->IsCoinBase() || pwtx->IsCoinStake() ? nHeight + Params().GetConsensus().nCoinMaturity : -1;
        accountSums.Settle(hash, AccountEntries(wallet, *pwtx, MINE_SPENDABLE), AccountEntries(wallet, *pwtx, MINE_ANY),
                           nHeight, hashBlock, nMatureTip, vPayeeIds, vOwnDests);
    }
}

// The account sums of the settled transactions (wallet/accountsums.h) with the live ones, in hash order, to add
// one by one; false, and the caller walks every transaction, when the sums cannot stand in. The live transactions are
// those a caller counting receipts from nMinDepth adds one by one as it would any. The sums cannot stand in for walking
// every transaction under another filter, a deeper nMinDepth, or with amounts near the end of the range. When true, no
// sum a caller makes of these amounts, in any order, leaves the range.
bool CWallet::GetAccountSums(int nMinDepth, const isminefilter& filter, CAccountSums::Sums& sumsRet,
                             std::vector<const CWalletTx*>& vLiveRet) const
{
    return ptxViews->GetAccountSums(*this, nMinDepth, filter, sumsRet, vLiveRet);
}

bool CWalletTxViews::GetAccountSums(const CWallet& wallet, int nMinDepth, const isminefilter& filter,
                                    CAccountSums::Sums& sumsRet, std::vector<const CWalletTx*>& vLiveRet)
{
    vLiveRet.clear();
    if (!CAccountSums::IsSummedFilter(filter)) return false;
    // Amounts that cannot be computed are left to the caller's own walk, which reports them as it always has.
    try {
        RefreshAccountSums(wallet);
        const int nTop = accountSums.GetTopHeight();
        if (nTop >= 0 && nMinDepth > chainActive.Height() - nTop + 1) return false;
        CAmount nMagnitude = accountSums.Get(filter).nMagnitude;
        for (const uint256& hash : accountSums.Live()) {
            const CWalletTx* pwtx = wallet.walletTxStore.Find(hash);
            const CAmount nTxMagnitude = AccountEntries(wallet, *pwtx, filter).nMagnitude;
            if (nTxMagnitude < 0) return false;
            AddMagnitude(nMagnitude, nTxMagnitude);
            if (nMagnitude < 0) return false;
            vLiveRet.push_back(pwtx);
        }
    } catch (const std::exception&) {
        vLiveRet.clear();
        return false;
    }
    sumsRet = accountSums.Get(filter);
    return true;
}
