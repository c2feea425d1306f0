// The wallet's balances, and its coins by address and in groups of addresses that are seen to share an owner.
#include "wallet/wallet.h"

#include "node/chainstate.h"
#include "wallet/amountsum.h"

#include <memory>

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

std::map<CTxDestination, CAmount> CWallet::GetAddressBalances() const
{
    std::map<CTxDestination, CAmount> balances;
    LOCK2(cs_main, cs_walletData);
    for (const auto& item : walletTxStore.Txs()) {
        const CWalletTx& wtx = item.second;
        if (!CheckFinalTx(wtx) || !wtx.IsTrusted()) continue;
        if ((wtx.IsCoinBase() || wtx.IsCoinStake()) && wtx.GetBlocksToMaturity() > 0) continue;
        const int nDepth = wtx.GetDepthInMainChain();
        if (nDepth < (IsFromMe(wtx) ? 0 : 1)) continue;
        for (unsigned int i = 0; i < wtx.vout.size(); i++) {
            CTxDestination addr;
            if (IsMine(wtx.vout[i]) == MINE_NONE) continue;
            if (!ExtractDestination(wtx.vout[i].scriptPubKey, addr)) continue;
            const CAmount n = IsSpent(item.first, i) ? 0 : wtx.vout[i].nValue;
            balances[addr] = CheckedAdd(balances[addr], n, "GetAddressBalances: value out of range");
        }
    }
    return balances;
}

std::set<std::set<CTxDestination>> CWallet::GetAddressGroupings() const
{
    LOCK(cs_walletData);
    std::set<std::set<CTxDestination>> groupings;
    for (const auto& item : walletTxStore.Txs()) {
        const CWalletTx& wtx = item.second;
        if (!wtx.vin.empty()) {
            std::set<CTxDestination> grouping;
            bool fAny = false;
            for (const CTxIn& txin : wtx.vin) {
                if (IsMine(txin) == MINE_NONE) continue;
                const auto itPrev = walletTxStore.Txs().find(txin.prevout.hash);
                CTxDestination address;
                if (!ExtractDestination(itPrev->second.vout[txin.prevout.n].scriptPubKey, address)) continue;
                grouping.insert(address);
                fAny = true;
            }
            if (fAny) {
                for (const CTxOut& txout : wtx.vout) {
                    if (!IsChange(txout)) continue;
                    CTxDestination address;
                    if (!ExtractDestination(txout.scriptPubKey, address)) continue;
                    grouping.insert(address);
                }
            }
            if (!grouping.empty()) groupings.insert(grouping);
        }
        for (const CTxOut& txout : wtx.vout) {
            if (IsMine(txout) == MINE_NONE) continue;
            CTxDestination address;
            if (!ExtractDestination(txout.scriptPubKey, address)) continue;
            groupings.insert({address});
        }
    }

    // Merge groups that share a destination.
    std::set<std::shared_ptr<std::set<CTxDestination>>> uniqueGroupings;
    std::map<CTxDestination, std::shared_ptr<std::set<CTxDestination>>> setmap;
    for (const std::set<CTxDestination>& grouping : groupings) {
        std::set<std::shared_ptr<std::set<CTxDestination>>> hits;
        for (const CTxDestination& address : grouping) {
            const auto it = setmap.find(address);
            if (it != setmap.end()) hits.insert(it->second);
        }
        auto merged = std::make_shared<std::set<CTxDestination>>(grouping);
        for (const auto& hit : hits) {
            merged->insert(hit->begin(), hit->end());
            uniqueGroupings.erase(hit);
        }
        uniqueGroupings.insert(merged);
        for (const CTxDestination& element : *merged)
            setmap[element] = merged;
    }
    std::set<std::set<CTxDestination>> ret;
    for (const auto& group : uniqueGroupings)
        ret.insert(*group);
    return ret;
}
