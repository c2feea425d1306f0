// The balances, coin listings, address balances and address groups, which walk only the transactions that may still
// count or link only what changed, and the rebroadcast, against a walk over every wallet transaction, through spends,
// conflicts, abandonment, reorganisations, keys, scripts and address-book entries that arrive late, locking and a
// reload.
#include "key/dstencode.h"
#include "node/chainstate.h"
#include "node/txmempool.h"
#include "node/validation.h"
#include "wallet/unspenttxs.h"
#include "wallet_test_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <list>

using namespace wallet_test;

namespace {

// What the balances and listings show, as a text that names each figure.
struct CWalletFigures {
    // Pairs in a fixed order, spendable before watch-only: trusted, unconfirmed, immature, stake.
    // Fast fills them by position and Full by index 0 to 7, so a new figure must go in the same
    // place in both.
    std::vector<CAmount> vBalances;
    // Each entry is transaction hash, output index, confirmations, can-spend flag and can-solve
    // flag, as Listing builds it. Vectors compare in order, so a listing that finds the right
    // coins in another order than the full walk fails too.
    std::vector<std::tuple<uint256, int, int, bool, bool>> vCoins, vAllCoins, vStakingCoins;
    // Addresses with nothing unspent may be left out: their balance is zero.
    std::map<CTxDestination, CAmount> mapAddressBalances;
    // Sets of sets, so neither the order of the groups nor that of the addresses within one
    // affects the comparison.
    std::set<std::set<CTxDestination>> setGroups;
    // The account figures by "depth/filter/name": listaccounts' entries, getbalance "*" (name "*") and each account's
    // balance (name "=account").
    std::map<std::string, CAmount> mapAccounts;

    // EXPECT_EQ uses this for the verdict and the stream operator below for the message. A new
    // field has to be added to both, or a difference in it goes unseen or unexplained.
    bool operator==(const CWalletFigures& other) const
    {
        return vBalances == other.vBalances && vCoins == other.vCoins && vAllCoins == other.vAllCoins &&
               vStakingCoins == other.vStakingCoins && mapAddressBalances == other.mapAddressBalances &&
               setGroups == other.setGroups && mapAccounts == other.mapAccounts;
    }
};

// What one transaction adds to listaccounts' entries, getbalance "*" and an account's balance, as those count it.
void AddToAccountList(const CWalletTx& wtx, int nMinDepth, const isminefilter& filter,
                      std::map<std::string, CAmount>& mapRet) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    // Expects pwalletMain to point to the wallet under test, because the label lookup below goes
    // through that global. Accounts sets it before calling here.
    const int nDepth = wtx.GetDepthInMainChain();
    // Immature and conflicted (negative depth) transactions add nothing, neither what they receive
    // nor what they send.
    if (wtx.GetBlocksToMaturity() > 0 || nDepth < 0) return;
    std::list<COutputEntry> listReceived, listSent;
    CAmount nFee;
    std::string strSentAccount;
    wtx.GetAmounts(listReceived, listSent, nFee, strSentAccount, filter);
    // The fee and the sent amounts are taken off before the minimum depth is looked at. With
    // nMinDepth 1, an unconfirmed payment of 4 coins lowers its account by 4 plus the fee at once,
    // while its change is added only when it has one confirmation.
    mapRet[strSentAccount] -= nFee;
    for (const COutputEntry& sent : listSent)
        mapRet[strSentAccount] -= sent.entryAmount;
    if (nDepth < nMinDepth) return;
    for (const COutputEntry& received : listReceived) {
        CAddressBookData data;
        // Received amounts go to the label of the receiving address, not to the sending account.
        // An address without an address-book entry counts for the account with the empty name.
        mapRet[pwalletMain->GetAddressBookEntry(received.entryDest, data) ? data.strLabel : ""] += received.entryAmount;
    }
}

void AddToTotal(const CWalletTx& wtx, int nMinDepth, const isminefilter& filter, CAmount& nTotalRet)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    // The same rule as for the account entries, summed into one figure, except that a transaction
    // that is not final is also left out.
    const int nDepth = wtx.GetDepthInMainChain();
    if (!CheckFinalTx(wtx) || wtx.GetBlocksToMaturity() > 0 || nDepth < 0) return;
    CAmount nFee;
    std::list<COutputEntry> listReceived, listSent;
    std::string strSentAccount;
    wtx.GetAmounts(listReceived, listSent, nFee, strSentAccount, filter);
    if (nDepth >= nMinDepth)
        for (const COutputEntry& received : listReceived)
            nTotalRet += received.entryAmount;
    for (const COutputEntry& sent : listSent)
        nTotalRet -= sent.entryAmount;
    nTotalRet -= nFee;
}

// One transaction's share in the balance of one account. Accounts adds these up over every
// transaction and puts the stored moves on top.
CAmount AccountTxAmount(const CWalletTx& wtx, const std::string& strAccount, int nMinDepth, const isminefilter& filter)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (!CheckFinalTx(wtx) || wtx.GetBlocksToMaturity() > 0 || wtx.GetDepthInMainChain() < 0) return 0;
    CAmount nReceived, nSent, nFee;
    wtx.GetAccountAmounts(strAccount, nReceived, nSent, nFee, filter);
    // The minimum depth holds back what was received, never what was sent or the fee. At depth 0
    // with nMinDepth 1, a receipt of 2 counts 0 while a payment of 2 counts -2 less its fee, so
    // the result can be negative.
    return (wtx.GetDepthInMainChain() >= nMinDepth ? nReceived : 0) - nSent - nFee;
}

// The last two values lie on either side of the settled depth, where figures pass between the kept
// sums and the live transactions and an off-by-one would show.
const int ACCOUNT_DEPTHS[] = {0, 1, ACCOUNT_SETTLED_DEPTH, ACCOUNT_SETTLED_DEPTH + 1};
const isminefilter ACCOUNT_FILTERS[] = {MINE_SPENDABLE, MINE_ANY};

// Takes the map by value, so the caller's map stays as it was. Both sides go through this, since a
// spent address has a zero entry in the full walk and may have none in the wallet's answer.
std::map<CTxDestination, CAmount> WithoutZeros(std::map<CTxDestination, CAmount> balances)
{
    // The loop header does not advance the iterator because erase invalidates the one it is given;
    // the next position comes from erase or from std::next.
    for (auto it = balances.begin(); it != balances.end();)
        it = it->second == 0 ? balances.erase(it) : std::next(it);
    return balances;
}

// gtest prints both sides with this when they differ. Hashes and addresses are cut to 8
// characters, and the two coin flags are compared but not printed, so figures that differ in those
// flags alone print alike.
std::ostream& operator<<(std::ostream& os, const CWalletFigures& figures)
{
    os << "balances";
    for (CAmount n : figures.vBalances)
        os << " " << n;
    // Pointers, because a braced list of the vectors themselves would copy them.
    for (const auto* pv : {&figures.vCoins, &figures.vAllCoins, &figures.vStakingCoins}) {
        os << "; coins";
        for (const auto& coin : *pv)
            os << " " << std::get<0>(coin).ToString().substr(0, 8) << ":" << std::get<1>(coin) << "@"
               << std::get<2>(coin);
    }
    os << "; address balances";
    for (const auto& item : figures.mapAddressBalances)
        os << " " << EncodeDestination(item.first).substr(0, 8) << "=" << item.second;
    os << "; accounts";
    for (const auto& item : figures.mapAccounts)
        os << " " << item.first << "=" << item.second;
    os << "; groups";
    for (const auto& group : figures.setGroups) {
        os << " {";
        for (const CTxDestination& dest : group)
            os << " " << EncodeDestination(dest).substr(0, 8);
        os << " }";
    }
    return os;
}

// Copies plain values out of the COutput entries, which point into the wallet. Figures taken this
// way remain usable after the wallet object is gone, as the reload test needs.
std::vector<std::tuple<uint256, int, int, bool, bool>> Listing(const std::vector<COutput>& vCoins)
{
    std::vector<std::tuple<uint256, int, int, bool, bool>> result;
    for (const COutput& out : vCoins)
        result.emplace_back(out.pWalletTx->GetHash(), out.nOutIndex, out.nConfirmations, out.fCanSpend, out.fCanSolve);
    return result;
}

} // namespace

// Drives a wallet through events and computes its figures twice, with Fast from the wallet's own
// calls and with Full from a walk of every transaction. Scenarios change the wallet through Pay,
// Connect, DisconnectTip and SpendOwnOutput and call ExpectSame after a step, so a mismatch is
// pinned to the event that caused it.
class WalletUnspentTest : public WalletSpendTest
{
public:
    // The table's scenarios drive the fixture from outside.
    using WalletFileFixture::m_wallet;
    using WalletSpendTest::Fund;
    using WalletTest::ConnectEmptyBlocks;
    using WalletTest::Depth;
    using WalletTest::NewScript;
    using WalletTest::Payment;

    // What the wallet's own calls show.
    CWalletFigures Fast()
    {
        CWalletFigures figures;
        // The order must match the indices that Full adds to.
        figures.vBalances = {m_wallet->GetBalance(),
                             m_wallet->GetWatchOnlyBalance(),
                             m_wallet->GetUnconfirmedBalance(),
                             m_wallet->GetUnconfirmedWatchOnlyBalance(),
                             m_wallet->GetImmatureBalance(),
                             m_wallet->GetImmatureWatchOnlyBalance(),
                             m_wallet->GetStake(),
                             m_wallet->GetWatchOnlyStake()};
        // One vector serves all three calls and is copied by Listing after each, so a call has to
        // start it afresh for the later listings to match.
        std::vector<COutput> vCoins;
        m_wallet->AvailableCoins(vCoins, true);
        figures.vCoins = Listing(vCoins);
        // The counterpart in Full takes any listed output of the wallet, including those of
        // untrusted transactions and those with a value of zero, which the first listing leaves
        // out.
        m_wallet->AvailableCoins(vCoins, false, nullptr, true);
        figures.vAllCoins = Listing(vCoins);
        m_wallet->AvailableCoinsForStaking(vCoins);
        figures.vStakingCoins = Listing(vCoins);
        figures.mapAddressBalances = WithoutZeros(m_wallet->GetAddressBalances());
        figures.setGroups = m_wallet->GetAddressGroupings();
        figures.mapAccounts = Accounts(true);
        return figures;
    }

    // The account figures, from the wallet's sums and its live transactions where it gives them (fSums), or from
    // every transaction.
    std::map<std::string, CAmount> Accounts(bool fSums)
    {
        // The account helpers reach the wallet through this global. It is a borrowed pointer,
        // since the fixture keeps ownership, and it is set back to null at the end so that it
        // cannot outlive the wallet.
        pwalletMain = m_wallet.get();
        std::map<std::string, CAmount> mapFigures;
        LOCK2(cs_main, m_wallet->cs_walletData);
        // Pointers into the wallet, used while the locks above are still held.
        std::vector<const CWalletTx*> vAll;
        ForEachWalletTx(*m_wallet, [&](const CWalletTx& wtx) { vAll.push_back(&wtx); });
        for (const int nMinDepth : ACCOUNT_DEPTHS) {
            for (const isminefilter filter : ACCOUNT_FILTERS) {
                const std::string strKey = strprintf("%d/%d/", nMinDepth, filter);
                CAccountSums::Sums sums;
                std::vector<const CWalletTx*> vLive;
                // False when the full walk was asked for or when the wallet declines to give sums
                // for this depth. The list and the total then come from every transaction, even on
                // the Fast side.
                const bool fUseSums = fSums && m_wallet->GetAccountSums(nMinDepth, filter, sums, vLive);
                std::map<std::string, CAmount> mapList;
                // The sums stand for the settled transactions and vLive for the rest, so starting
                // from the sums and adding the live ones must give the same as adding everything
                // to zero.
                CAmount nTotal = fUseSums ? sums.nReceived - sums.nSent : 0;
                if (fUseSums) {
                    // Subtracted and added by name, as AddToAccountList does for a single
                    // transaction, so that the live ones can be added on top of the same map.
                    for (const auto& sent : sums.mapSent)
                        mapList[sent.first] -= sent.second;
                    for (const auto& received : sums.mapReceived)
                        mapList[received.first] += received.second;
                }
                for (const CWalletTx* pwtx : fUseSums ? vLive : vAll) {
                    AddToAccountList(*pwtx, nMinDepth, filter, mapList);
                    AddToTotal(*pwtx, nMinDepth, filter, nTotal);
                }
                mapFigures[strKey + "*"] = nTotal;
                // Balances are asked just for names that occur in the list. An account known only
                // from a move, without a transaction, does not get a balance figure.
                for (const auto& item : mapList) {
                    mapFigures[strKey + item.first] = item.second;
                    // Moves between accounts are kept in the wallet file apart from the
                    // transactions. The full walk starts from them; on the fast side the value is
                    // replaced, because GetAccountBalance must account for moves itself.
                    CAmount nBalance = CWalletDB(m_wallet->GetWalletFileName()).GetAccountCreditDebit(item.first);
                    if (fSums) {
                        nBalance = m_wallet->GetAccountBalance(item.first, nMinDepth, filter);
                    } else {
                        for (const CWalletTx* pwtx : vAll)
                            nBalance += AccountTxAmount(*pwtx, item.first, nMinDepth, filter);
                    }
                    mapFigures[strKey + "=" + item.first] = nBalance;
                }
            }
        }
        pwalletMain = nullptr;
        return mapFigures;
    }

    // The same figures from every wallet transaction, by the definitions of the balances and listings.
    CWalletFigures Full()
    {
        CWalletFigures figures;
        // The walk adds to these by index, so all eight have to exist before it starts.
        figures.vBalances.assign(8, 0);
        std::vector<COutput> vCoins, vAllCoins, vStakingCoins;
        // Held until the figures are complete, so that they describe one state. Accounts takes
        // both locks again further down, which works because they are recursive.
        LOCK2(cs_main, m_wallet->cs_walletData);
        const int nMaturity = Params().GetConsensus().nCoinMaturity;
        ForEachWalletTx(*m_wallet, [&](const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
            const bool fTrusted = wtx.IsTrusted();
            const int nDepth = wtx.GetDepthInMainChain();
            // This condition and the next exclude each other, so a transaction's credit lands in
            // the trusted pair or the unconfirmed pair, never in both.
            if (fTrusted) {
                figures.vBalances[0] += wtx.GetAvailableCredit();
                figures.vBalances[1] += wtx.GetAvailableWatchOnlyCredit();
            }
            // Depth 0 is not enough: a transaction that has left the memory pool, or was
            // abandoned, is also at depth 0 and counts in neither pair.
            if (!fTrusted && nDepth == 0 && wtx.InMempool()) {
                figures.vBalances[2] += wtx.GetAvailableCredit();
                figures.vBalances[3] += wtx.GetAvailableWatchOnlyCredit();
            }
            figures.vBalances[4] += wtx.GetImmatureCredit();
            figures.vBalances[5] += wtx.GetImmatureWatchOnlyCredit();
            // A coinstake counts here while it is in a block and not yet mature. The whole credit
            // is taken, not the available credit used for the first four figures.
            if (wtx.IsCoinStake() && wtx.GetBlocksToMaturity() > 0 && nDepth > 0) {
                figures.vBalances[6] += m_wallet->GetCredit(wtx, MINE_SPENDABLE);
                figures.vBalances[7] += m_wallet->GetCredit(wtx, MINE_WATCH_ANY);
            }
            const bool fImmature = (wtx.IsCoinBase() || wtx.IsCoinStake()) && wtx.GetBlocksToMaturity() > 0;
            // Unconfirmed transactions are listed only while the pool holds them, conflicted ones
            // not at all. For example, depth 0 outside the pool gives false, and depth 1 gives
            // true if the transaction is final and not immature.
            const bool fListed = CheckFinalTx(wtx) && !fImmature && nDepth >= 0 && (nDepth > 0 || wtx.InMempool());
            // The test for depth 1 matters if the chain's maturity were 0: an unconfirmed
            // transaction would then pass the second test alone.
            const bool fStakes = nDepth >= 1 && nDepth >= nMaturity && wtx.GetBlocksToMaturity() == 0;
            for (unsigned int i = 0; i < wtx.vout.size(); i++) {
                const ownershiptype mine = m_wallet->IsMine(wtx.vout[i]);
                // A spent or locked output is left out of all three listings, the staking one
                // included.
                if (mine == MINE_NONE || m_wallet->IsSpent(wtx.GetHash(), i) ||
                    m_wallet->IsLockedCoin(wtx.GetHash(), i))
                    continue;
                const bool fSolvable = (mine & (MINE_SPENDABLE | MINE_WATCH_SOLVABLE)) != 0;
                const bool fSpendable = (mine & MINE_SPENDABLE) != 0;
                if (fListed) {
                    vAllCoins.emplace_back(&wtx, i, nDepth, fSpendable, fSolvable);
                    // Trust and a value above zero separate the ordinary listing from the complete
                    // one, so its entries are a subset of the complete one in the same order.
                    if (fTrusted && wtx.vout[i].nValue > 0) vCoins.emplace_back(&wtx, i, nDepth, fSpendable, fSolvable);
                }
                // Both flags carry solvability here. A watched output that the wallet can solve
                // therefore shows as (true, true) in the staking listing but as (false, true) in
                // the other two.
                if (fStakes && wtx.vout[i].nValue > 0)
                    vStakingCoins.emplace_back(&wtx, i, nDepth, fSolvable, fSolvable);
            }
        });
        figures.vCoins = Listing(vCoins);
        figures.vAllCoins = Listing(vAllCoins);
        figures.vStakingCoins = Listing(vStakingCoins);
        figures.mapAddressBalances = WithoutZeros(FullAddressBalances());
        figures.setGroups = FullGroups();
        figures.mapAccounts = Accounts(false);
        return figures;
    }

    // Sums the unspent value by address. The caller must hold the locks, as Full does.
    std::map<CTxDestination, CAmount> FullAddressBalances() EXCLUSIVE_LOCKS_REQUIRED(cs_main)
    {
        std::map<CTxDestination, CAmount> balances;
        ForEachWalletTx(*m_wallet, [&](const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
            if (!CheckFinalTx(wtx) || !wtx.IsTrusted()) return;
            if ((wtx.IsCoinBase() || wtx.IsCoinStake()) && wtx.GetBlocksToMaturity() > 0) return;
            // The wallet's own transactions count from depth 0, so unconfirmed change is included,
            // while payments from others need one confirmation.
            if (wtx.GetDepthInMainChain() < (m_wallet->IsFromMe(wtx) ? 0 : 1)) return;
            for (unsigned int i = 0; i < wtx.vout.size(); i++) {
                CTxDestination addr;
                if (m_wallet->IsMine(wtx.vout[i]) == MINE_NONE) continue;
                if (!ExtractDestination(wtx.vout[i].scriptPubKey, addr)) continue;
                // A spent output adds zero but still creates the address's entry, which
                // WithoutZeros removes before the comparison.
                balances[addr] += m_wallet->IsSpent(wtx.GetHash(), i) ? 0 : wtx.vout[i].nValue;
            }
        });
        return balances;
    }

    // Every transaction's links, joined into groups from nothing.
    std::set<std::set<CTxDestination>> FullGroups()
    {
        std::vector<std::set<CTxDestination>> vLinks;
        ForEachWalletTx(*m_wallet, [&](const CWalletTx& wtx) {
            std::set<CTxDestination> link;
            // The inputs must be gathered before the outputs are looked at, because change is
            // linked only if at least one input gave an address of the wallet's.
            for (const CTxIn& txin : wtx.vin) {
                CTxDestination address;
                // An input is recognised as the wallet's through the parent transaction the wallet
                // holds, so past this line the lookup below finds the parent and needs no null
                // check.
                if (m_wallet->IsMine(txin) == MINE_NONE) continue;
                const CWalletTx* pprev = m_wallet->GetWalletTx(txin.prevout.hash);
                if (ExtractDestination(pprev->vout[txin.prevout.n].scriptPubKey, address)) link.insert(address);
            }
            for (const CTxOut& txout : wtx.vout) {
                CTxDestination address;
                if (!link.empty() && m_wallet->IsChange(txout) && ExtractDestination(txout.scriptPubKey, address))
                    link.insert(address);
            }
            if (!link.empty()) vLinks.push_back(link);
            // Each of the wallet's own outputs is also a link of one address, so an address that
            // was paid but never spent from still forms a group.
            for (const CTxOut& txout : wtx.vout) {
                CTxDestination address;
                if (m_wallet->IsMine(txout) != MINE_NONE && ExtractDestination(txout.scriptPubKey, address))
                    vLinks.push_back({address});
            }
        });
        // Joined until no two groups share an address.
        std::vector<std::set<CTxDestination>> vGroups;
        // The groups gathered so far are disjoint, so one pass per link is enough. With groups
        // {A,B} and {C,D}, the link {B,C} takes in the first through B and the second through C,
        // giving {A,B,C,D}. A group that shares nothing with the link cannot share anything with
        // the groups merged into it.
        for (const std::set<CTxDestination>& link : vLinks) {
            std::set<CTxDestination> merged = link;
            std::vector<std::set<CTxDestination>> vRest;
            for (const std::set<CTxDestination>& group : vGroups) {
                bool fShares = false;
                for (const CTxDestination& address : group)
                    fShares = fShares || merged.count(address) != 0;
                if (fShares)
                    merged.insert(group.begin(), group.end());
                else
                    vRest.push_back(group);
            }
            vRest.push_back(merged);
            vGroups.swap(vRest);
        }
        // The conversion to a set drops the order in which the groups were built.
        return {vGroups.begin(), vGroups.end()};
    }

    // What the rebroadcast relays, the walk of every transaction by received time (in hash order within one).
    std::vector<uint256> FullResendBefore(int64_t nTime)
    {
        // A multimap keeps entries with equal keys in insertion order, so transactions received in
        // the same second stay in the order of the walk.
        std::multimap<unsigned int, uint256> mapSorted;
        ForEachWalletTx(*m_wallet, [&](const CWalletTx& wtx) {
            if (wtx.nReceivedTime <= nTime) mapSorted.insert(std::make_pair(wtx.nReceivedTime, wtx.GetHash()));
        });
        std::vector<uint256> vRelayed;
        for (const auto& item : mapSorted) {
            LOCK2(cs_main, m_wallet->cs_walletData);
            // A copy, so whatever the relay call changes in the object does not reach the wallet's
            // own entry.
            CWalletTx wtx = *m_wallet->GetWalletTx(item.second);
            if (wtx.RelayWalletTransaction()) vRelayed.push_back(item.second);
        }
        return vRelayed;
    }

    // The wallet's figures match the full walk, now and after the set is built again from nothing (which drops the
    // amounts each transaction keeps, too).
    void ExpectSame(const std::string& strStep)
    {
        // Tests the set as the events have kept it up. If this comparison fails and the rebuilt
        // one passes, an event did not update what is kept; if both fail, the rule for a figure
        // itself differs.
        EXPECT_EQ(Fast(), Full()) << strStep;
        m_wallet->MarkDirty();
        EXPECT_EQ(Fast(), Full()) << strStep << ", rebuilt";
    }

    // Blocks connected here are remembered, so that the tip can be disconnected as the node does.
    CBlockIndex* Connect(const std::vector<CTransaction>& vtx)
    {
        CBlockIndex* pindex = ConnectBlock(vtx);
        // Remembered by block index. Blocks from ConnectEmptyBlocks are not recorded, and
        // DisconnectTip then finds an empty list for them, so taking one off just moves the tip.
        m_mapBlockTxs[pindex] = vtx;
        return pindex;
    }
    void DisconnectTip()
    {
        // The tip moves back first, so that the wallet sees the shorter chain when it handles the
        // transactions. They are then announced with the previous block's index and no block,
        // which marks them as disconnected. A call takes off one block, so scenarios count their
        // calls.
        CBlockIndex* pindexDelete;
        {
            LOCK(cs_main);
            pindexDelete = chainActive.Tip();
            chainActive.SetTip(pindexDelete->pprev);
        }
        for (const CTransaction& tx : m_mapBlockTxs[pindexDelete])
            m_wallet->SyncTransaction(tx, pindexDelete->pprev, nullptr);
    }

    // A committed payment of nValue to the script, not yet in a block, sent from the account.
    CWalletTx Pay(const CScript& script, CAmount nValue, const std::string& strAccount = "")
    {
        // The returned copy can be put in a block later with Connect, which is how scenarios
        // decide when, or whether, a payment confirms.
        CWalletTx wtx;
        CReserveKey reservekey(m_wallet.get());
        CAmount nFee;
        std::string strError;
        EXPECT_TRUE(Create({{script, nValue, false}}, wtx, reservekey, nFee, strError)) << strError;
        // Set before the commit, because the account has to be on the transaction when the wallet
        // stores it.
        wtx.strSourceAccount = strAccount;
        EXPECT_TRUE(m_wallet->CommitTransaction(wtx, reservekey));
        return wtx;
    }

    // A spend of the first output of parent that is the wallet's, to a foreign key, as the memory pool announces
    // it (unsigned: the wallet does not check signatures).
    CTransaction SpendOwnOutput(const CTransaction& parent)
    {
        // The wallet learns of the result only through the final SyncTransaction call, without a
        // block, so it stays unconfirmed until a scenario connects it.
        CMutableTransaction mtx;
        mtx.nVersion = 1;
        for (unsigned int i = 0; i < parent.vout.size(); i++) {
            if (m_wallet->IsMine(parent.vout[i]) == MINE_NONE) continue;
            mtx.vin.emplace_back(COutPoint(parent.GetHash(), i), CScript() << OP_1);
            // The new output is 10000 units below the spent one; the difference is the fee.
            mtx.vout.emplace_back(parent.vout[i].nValue - 10000, ForeignScript());
            break;
        }
        // Fails if the parent pays nothing to the wallet, since the scenario would then go on with
        // a transaction that spends nothing.
        EXPECT_EQ(mtx.vin.size(), 1U);
        const CTransaction tx(mtx);
        m_wallet->SyncTransaction(tx, nullptr, nullptr);
        return tx;
    }

    // Outputs that are not the wallet's: a key of its own, not told to the wallet.
    static CKey ForeignKey()
    {
        // Returned to the caller so that a scenario can pay the key first and import it
        // afterwards.
        CKey key;
        key.MakeNewKey(true);
        return key;
    }
    // A new key at every call, which is then thrown away, so these outputs never share an address
    // and can never become the wallet's.
    static CScript ForeignScript() { return GetScriptForDestination(ForeignKey().GetPubKey().GetID()); }

    std::map<const CBlockIndex*, std::vector<CTransaction>> m_mapBlockTxs;
};

// The name doubles as the gtest name once its other characters are stripped, so names must still
// differ after that.
struct UnspentCase {
    const char* pszName;
    std::function<void(WalletUnspentTest& t)> run;
};

// The bodies run inside a test, not when the table is built, so they may use the chain parameters
// and the fixture. A failed ASSERT in one leaves just that body.
const UnspentCase UNSPENT_CASES[] = {
    {"spends confirmed, then reorganised away",
     [](WalletUnspentTest& t) {
         t.Fund(10 * COIN_);
         t.Fund(3 * COIN_);
         t.ExpectSame("funded");
         const CWalletTx wtx = t.Pay(t.ForeignScript(), 4 * COIN_);
         t.ExpectSame("paid, unconfirmed");
         t.Connect({wtx});
         t.ExpectSame("payment confirmed");
         const CWalletTx wtxNext = t.Pay(t.ForeignScript(), COIN_);
         t.Connect({wtxNext});
         t.ConnectEmptyBlocks(2);
         t.ExpectSame("second payment confirmed");
         t.DisconnectTip();
         t.DisconnectTip();
         t.ExpectSame("empty blocks disconnected");
         t.DisconnectTip();
         t.ExpectSame("second payment's block disconnected");
         t.DisconnectTip();
         t.ExpectSame("both payments' blocks disconnected");
         // The order within the block matters, because the second payment may spend the first
         // one's change.
         t.Connect({wtx, wtxNext});
         t.ExpectSame("both confirmed again in one block");
     }},
    {"conflicted by a block, then the block leaves",
     [](WalletUnspentTest& t) {
         const CTransaction fund = t.Fund(5 * COIN_);
         const CWalletTx wtx = t.Pay(t.ForeignScript(), COIN_);
         // Spends the payment's change, so a whole chain of unconfirmed transactions is hit when
         // the parent is conflicted.
         t.SpendOwnOutput(wtx);
         t.ExpectSame("payment and its child unconfirmed");
         // Another spend of the same coin, seen in a block.
         CMutableTransaction mtx;
         mtx.nVersion = 1;
         // The same outpoint as the payment's first input, which is what makes the two exclude
         // each other.
         mtx.vin.emplace_back(wtx.vin[0].prevout, CScript() << OP_1);
         mtx.vout.emplace_back(COIN_, t.NewScript());
         const CTransaction conflict(mtx);
         t.Connect({conflict});
         // Makes sure the conflict was recognised, since without it the comparisons that follow
         // would not cover this state.
         ASSERT_LT(t.Depth(wtx.GetHash()), 0);
         t.ExpectSame("conflicted");
         t.ConnectEmptyBlocks(1);
         t.ExpectSame("conflict deeper");
         // The first call takes off the empty block, the second the one with the conflicting
         // spend.
         t.DisconnectTip();
         t.DisconnectTip();
         t.ExpectSame("conflicting block disconnected");
         // The two spends change places: now the payment is in a block and the other spend of the
         // coin is the one left out.
         t.Connect({wtx});
         t.ExpectSame("payment confirmed after all");
         (void)fund;
     }},
    {"abandoned, then seen in a block",
     [](WalletUnspentTest& t) {
         t.Fund(5 * COIN_);
         const CWalletTx wtx = t.Pay(t.ForeignScript(), COIN_);
         t.SpendOwnOutput(wtx);
         // Abandoning the payment frees the coin it spent, and the block below then spends it
         // again, so the funding transaction's credit has to change in both directions.
         ASSERT_TRUE(t.m_wallet->AbandonTransaction(wtx.GetHash()));
         t.ExpectSame("abandoned with its child");
         t.Connect({wtx});
         t.ExpectSame("abandoned payment confirmed");
     }},
    {"a key, a script and a watched script that arrive after the payment",
     [](WalletUnspentTest& t) {
         t.Fund(10 * COIN_);
         const CKey keyLate = t.ForeignKey();
         const CKey keyMultisig = t.ForeignKey();
         const CScript redeem = GetScriptForMultisig(1, {keyMultisig.GetPubKey()});
         const CKey keyWatched = t.ForeignKey();
         const CScript scriptWatched = GetScriptForDestination(keyWatched.GetPubKey().GetID());
         // The wallet keeps these three payments because it sent them, although their main outputs
         // are foreign. The later steps change who owns outputs of transactions it already holds,
         // with no new transaction arriving to prompt an update.
         const CWalletTx wtxKey = t.Pay(GetScriptForDestination(keyLate.GetPubKey().GetID()), COIN_);
         t.Connect({wtxKey});
         const CWalletTx wtxScript = t.Pay(GetScriptForDestination(CScriptID(redeem)), COIN_);
         t.Connect({wtxScript});
         const CWalletTx wtxWatched = t.Pay(scriptWatched, COIN_);
         t.Connect({wtxWatched});
         t.ConnectEmptyBlocks(1);
         t.ExpectSame("paid to foreign keys");
         ASSERT_TRUE(t.m_wallet->AddKeyPubKey(keyLate, keyLate.GetPubKey()));
         t.ExpectSame("first key added");
         // The key alone does not make the script-hash output the wallet's, so the figures should
         // change with the redeem script, not here.
         ASSERT_TRUE(t.m_wallet->AddKeyPubKey(keyMultisig, keyMultisig.GetPubKey()));
         t.ExpectSame("multisig key added, script unknown");
         ASSERT_TRUE(t.m_wallet->AddCScript(redeem));
         t.ExpectSame("redeem script added");
         ASSERT_TRUE(t.m_wallet->AddWatchOnly(scriptWatched));
         t.ExpectSame("script watched");
     }},
    {"keys from the pool paid, an imported key and a known script's key that make older transactions the wallet's",
     [](WalletUnspentTest& t) {
         t.Fund(10 * COIN_);
         t.ExpectSame("funded");
         CPubKey keyPool, keyPoolOutside;
         ASSERT_TRUE(t.m_wallet->GetKeyFromPool(keyPool));
         t.ExpectSame("a key taken from the pool");
         t.Connect({t.Pay(GetScriptForDestination(keyPool.GetID()), COIN_)});
         t.ExpectSame("the pool's key paid by the wallet");
         ASSERT_TRUE(t.m_wallet->GetKeyFromPool(keyPoolOutside));
         // Pays the raw public key instead of its hash, so the key is matched through another form
         // of script than in the payment before.
         t.Connect({t.Payment({{GetScriptForRawPubKey(keyPoolOutside), 2 * COIN_}})});
         t.ExpectSame("another of its keys paid from outside");

         // The wallet pays a foreign key whose coin is then spent to the wallet: the key, imported, makes that
         // output change and the spend's input the wallet's, which joins both payments' addresses in one group.
         const CKey keyImported = t.ForeignKey();
         const CScript scriptImported = GetScriptForDestination(keyImported.GetPubKey().GetID());
         const CWalletTx wtxToKey = t.Pay(scriptImported, COIN_);
         CMutableTransaction mtx;
         mtx.nVersion = 1;
         // The position of the payment among the outputs is not fixed, as the transaction may
         // carry change, so the output is looked up by its script.
         for (unsigned int i = 0; i < wtxToKey.vout.size(); i++)
             if (wtxToKey.vout[i].scriptPubKey == scriptImported)
                 mtx.vin.emplace_back(COutPoint(wtxToKey.GetHash(), i), CScript() << OP_1);
         ASSERT_EQ(mtx.vin.size(), 1U);
         mtx.vout.emplace_back(COIN_ - 10000, t.NewScript());
         // Parent before child in one block, so the wallet knows the spent output when the spend
         // arrives.
         t.Connect({wtxToKey, CTransaction(mtx)});
         t.ExpectSame("a foreign key paid, its coin spent to the wallet");
         ASSERT_TRUE(t.m_wallet->AddKeyPubKey(keyImported, keyImported.GetPubKey()));
         t.ExpectSame("that key imported");

         // A script the wallet holds is not its own until it holds the script's key too.
         const CKey keyInner = t.ForeignKey();
         const CScript redeem = GetScriptForMultisig(1, {keyInner.GetPubKey()});
         ASSERT_TRUE(t.m_wallet->AddCScript(redeem));
         t.Connect({t.Pay(GetScriptForDestination(CScriptID(redeem)), COIN_)});
         t.ExpectSame("paid to a known script without its key");
         // The reverse order of the earlier scenario: there the script completed the key, here the
         // key completes the script.
         ASSERT_TRUE(t.m_wallet->AddKeyPubKey(keyInner, keyInner.GetPubKey()));
         t.ExpectSame("the script's key imported");
     }},
    {"locked coins, an encrypted wallet locked and unlocked",
     [](WalletUnspentTest& t) {
         const CTransaction fund = t.Fund(10 * COIN_);
         const CWalletTx wtx = t.Pay(t.ForeignScript(), COIN_);
         t.Connect({wtx});
         // Both outputs are locked because the position of the change is not known. The lock on
         // the foreign one makes no difference, as outputs that are not the wallet's are skipped
         // anyway.
         t.m_wallet->LockCoin(COutPoint(wtx.GetHash(), 0));
         t.m_wallet->LockCoin(COutPoint(wtx.GetHash(), 1));
         t.ExpectSame("change locked");
         t.m_wallet->UnlockAllCoins();
         SecureString strPass;
         // Reserved before the assignment so that the string does not have to grow and leave its
         // text in an earlier buffer.
         strPass.reserve(100);
         strPass = "a passphrase";
         // Encryption leaves the wallet locked. Its figures must stay the same, since ownership is
         // decided without the private keys.
         ASSERT_TRUE(t.m_wallet->EncryptWallet(strPass));
         t.ExpectSame("encrypted and locked");
         // Needed for the next payment, which has to be signed.
         ASSERT_TRUE(t.m_wallet->Unlock(strPass));
         t.ExpectSame("unlocked");
         const CWalletTx wtxNext = t.Pay(t.ForeignScript(), COIN_);
         t.Connect({wtxNext});
         t.m_wallet->Lock();
         t.ExpectSame("paid again and locked");
         (void)fund;
     }},
    {"labels and destination data on change, a parent after its child, a transaction taken out",
     [](WalletUnspentTest& t) {
         t.Fund(10 * COIN_);
         const CWalletTx wtx = t.Pay(t.ForeignScript(), COIN_);
         t.Connect({wtx});
         const CWalletTx wtxNext = t.Pay(t.ForeignScript(), COIN_);
         t.Connect({wtxNext});
         t.ExpectSame("two payments with change");
         CTxDestination destChange, destNextChange;
         for (const CTxOut& txout : wtx.vout)
             if (t.m_wallet->IsChange(txout)) ExtractDestination(txout.scriptPubKey, destChange);
         for (const CTxOut& txout : wtxNext.vout)
             if (t.m_wallet->IsChange(txout)) ExtractDestination(txout.scriptPubKey, destNextChange);
         ASSERT_TRUE(IsValidDestination(destChange) && IsValidDestination(destNextChange));
         // An output whose address has a label is no longer change, so it stops linking that
         // address to the payment's inputs. A group that was joined this way has to come apart,
         // which cannot be done by merging alone.
         t.m_wallet->SetAddressBook(destChange, "labelled", "receive");
         t.ExpectSame("first change labelled");
         t.m_wallet->AddDestData(destNextChange, "used", "1");
         t.ExpectSame("second change given destination data");
         // The address counts as change again, so the link and the larger group return.
         t.m_wallet->DelAddressBook(destChange);
         t.ExpectSame("label taken away");

         // A child paying the wallet arrives first; its parent, also paying the wallet, makes its input the
         // wallet's.
         const CScript scriptParent = t.NewScript();
         const CTransaction parent = t.Payment({{scriptParent, 3 * COIN_}});
         CMutableTransaction mtx;
         mtx.nVersion = 1;
         mtx.vin.emplace_back(COutPoint(parent.GetHash(), 0), CScript() << OP_1);
         mtx.vout.emplace_back(2 * COIN_, t.NewScript());
         mtx.vout.emplace_back(COIN_ / 2, t.ForeignScript());
         const CTransaction child(mtx);
         // The wallet takes the child for the output that pays it, but cannot yet tell that the
         // input is its own, because the parent is unknown.
         t.m_wallet->SyncTransaction(child, nullptr, nullptr);
         t.ExpectSame("child alone");
         t.m_wallet->SyncTransaction(parent, nullptr, nullptr);
         t.ExpectSame("parent arrived");
         t.Connect({parent, child});
         t.ExpectSame("both confirmed");
         {
             LOCK2(cs_main, t.m_wallet->cs_walletData);
             // With the child gone, nothing spends the parent's output any more, so the parent
             // must count again.
             t.m_wallet->EraseWalletTx(child.GetHash());
         }
         t.ExpectSame("child taken out");
     }},
    {"accounts: labels, a move, a sending account, watch-only, settled blocks reorganised away",
     [](WalletUnspentTest& t) {
         t.Fund(10 * COIN_);
         const CScript scriptLabelled = t.NewScript();
         CTxDestination destLabelled;
         ExtractDestination(scriptLabelled, destLabelled);
         // The label is the account that receipts at this address count for.
         t.m_wallet->SetAddressBook(destLabelled, "savings", "receive");
         t.Connect({t.Payment({{scriptLabelled, 2 * COIN_}})});
         const CKey keyWatched = t.ForeignKey();
         const CScript scriptWatched = GetScriptForDestination(keyWatched.GetPubKey().GetID());
         ASSERT_TRUE(t.m_wallet->AddWatchOnly(scriptWatched));
         t.Connect({t.Payment({{scriptWatched, 3 * COIN_}})});
         const CWalletTx wtx = t.Pay(t.ForeignScript(), COIN_, "savings");
         t.Connect({wtx});
         // The payment ends at one confirmation more than the settled depth, and everything before
         // it is deeper still.
         for (int i = 0; i < ACCOUNT_SETTLED_DEPTH; i++)
             t.Connect({});
         t.ExpectSame("settled");
         {
             LOCK2(cs_main, t.m_wallet->cs_walletData);
             CAccountSums::Sums sums;
             std::vector<const CWalletTx*> vLive;
             // At this point every transaction is settled, so the sums have to stand alone and no
             // live transaction may be left over.
             ASSERT_TRUE(t.m_wallet->GetAccountSums(1, MINE_SPENDABLE, sums, vLive));
             EXPECT_EQ(sums.mapSent.count("savings"), 1U);
             EXPECT_TRUE(vLive.empty());
             // Deeper than the newest settled transaction is not asked of the sums.
             EXPECT_FALSE(t.m_wallet->GetAccountSums(1000, MINE_SPENDABLE, sums, vLive));
         }
         ASSERT_TRUE(t.m_wallet->AccountMove("savings", "", COIN_ / 2, "moved"));
         t.ExpectSame("moved");
         // Past receipts follow the label from one account to the other, while the payment stays
         // with the account stored on it, so just one side of the settled sums changes.
         t.m_wallet->SetAddressBook(destLabelled, "other", "receive");
         t.ExpectSame("relabelled");
         // The receipt was watch-only and becomes spendable, so it enters the sums for the
         // narrower filter although it settled long before.
         ASSERT_TRUE(t.m_wallet->AddKeyPubKey(keyWatched, keyWatched.GetPubKey()));
         t.ExpectSame("watched key imported");
         t.Pay(t.ForeignScript(), COIN_, "other");
         t.ExpectSame("paid from another account");
         // One call for each empty block and one more for the payment's block, so the payment made
         // from the labelled account is unconfirmed again.
         for (int i = 0; i < ACCOUNT_SETTLED_DEPTH + 1; i++)
             t.DisconnectTip();
         t.ExpectSame("settled blocks left");
     }},
    {"coinbase immature, spent and matured",
     [](WalletUnspentTest& t) {
         CMutableTransaction mtx;
         mtx.nVersion = 1;
         // A single input with a null outpoint is what makes this a coinbase.
         mtx.vin.emplace_back(COutPoint(), CScript() << OP_1 << OP_2);
         mtx.vout.emplace_back(7 * COIN_, t.NewScript());
         const CTransaction coinbase(mtx);
         t.Connect({coinbase});
         t.ExpectSame("coinbase immature");
         CMutableTransaction spend;
         spend.nVersion = 1;
         // The chain's rules would refuse a spend of an immature coinbase, but the blocks here
         // reach the wallet directly, so it has to cope with an output that is immature and spent
         // at once.
         spend.vin.emplace_back(COutPoint(coinbase.GetHash(), 0), CScript() << OP_1);
         spend.vout.emplace_back(6 * COIN_, t.ForeignScript());
         t.Connect({CTransaction(spend)});
         t.ExpectSame("immature coinbase spent");
         // With a maturity of M the coinbase is now M + 3 deep: its own block, the spend's block
         // and M + 1 empty ones. The three disconnections below bring it back to M.
         t.ConnectEmptyBlocks(Params().GetConsensus().nCoinMaturity + 1);
         t.ExpectSame("coinbase mature");
         for (int i = 0; i < 3; i++)
             t.DisconnectTip();
         t.ExpectSame("coinbase immature again");
     }},
};

// A separate class, because a fixture with a parameter can be used only with TEST_P, while the
// tests further down use the plain one with TEST_F.
class WalletUnspentCaseTest : public WalletUnspentTest, public ::testing::WithParamInterface<UnspentCase>
{
};

// gtest builds a new fixture for each case, so scenarios do not see one another's wallets.
TEST_P(WalletUnspentCaseTest, FiguresMatchAFullWalk) { GetParam().run(*this); }

// gtest accepts only letters, digits and underscores in these names, so "abandoned, then seen in a
// block" becomes "abandonedthenseeninablock".
INSTANTIATE_TEST_SUITE_P(Changes, WalletUnspentCaseTest, ::testing::ValuesIn(UNSPENT_CASES),
                         [](const ::testing::TestParamInfo<UnspentCase>& info) {
                             std::string strName;
                             // The cast is needed because isalnum is undefined for negative
                             // values, which a plain char can have.
                             for (const char* pch = info.param.pszName; *pch; pch++)
                                 if (std::isalnum(static_cast<unsigned char>(*pch))) strName += *pch;
                             return strName;
                         });

// Covers a confirmed, a pending and an abandoned payment, whose states have to be recovered from
// the wallet file alone.
TEST_F(WalletUnspentTest, FiguresMatchAFullWalkAfterAReload)
{
    Fund(10 * COIN_);
    Fund(2 * COIN_);
    const CWalletTx wtx = Pay(ForeignScript(), 4 * COIN_);
    Connect({wtx});
    const CWalletTx wtxPending = Pay(ForeignScript(), COIN_);
    const CWalletTx wtxAbandoned = Pay(ForeignScript(), COIN_);
    ASSERT_TRUE(m_wallet->AbandonTransaction(wtxAbandoned.GetHash()));
    // Checked against the full walk first, so that matching it after the reload means being right
    // and not merely unchanged.
    const CWalletFigures before = Fast();
    EXPECT_EQ(before, Full());
    // The old wallet is destroyed before the new one opens the same file.
    m_wallet.reset();
    m_wallet = std::make_unique<CWallet>(WALLET_FILE);
    bool fFirstRun = false;
    ASSERT_EQ(m_wallet->LoadWallet(fFirstRun), WALLET_LOAD_OK);
    EXPECT_EQ(Fast(), before);
    ExpectSame("reloaded");
}

// Exercises the set without a wallet: Keep adds a transaction, Settle moves it out but files it
// under its payees, and TakePayees hands back the hashes filed under one payee.
TEST(UnspentTxSetTest, SettledTransactionsComeBackForTheirPayeesOnce)
{
    const uint256 hashA = uint256S("aa"), hashB = uint256S("bb");
    const uint160 idKey(std::vector<unsigned char>(20, 1)), idOther(std::vector<unsigned char>(20, 2));
    // The set is given pointers to these, so they are declared first and destroyed after it. Their
    // contents play no part.
    const CWalletTx wtxA, wtxB;
    CUnspentTxSet set;
    EXPECT_TRUE(set.IsStale());
    set.Keep(hashA, &wtxA);
    set.Keep(hashB, &wtxB);
    set.Settle(hashA, {idKey});
    set.Settle(hashB, {idKey, idOther});
    EXPECT_TRUE(set.Txs().empty());
    // Taking the second transaction under one payee leaves it filed under the other, so the next
    // call still returns both.
    EXPECT_EQ(set.TakePayees(idOther), std::vector<uint256>({hashB}));
    EXPECT_EQ(set.TakePayees(idKey), std::vector<uint256>({hashA, hashB}));
    // A payee's entries are given up when taken, so a second call finds nothing.
    EXPECT_TRUE(set.TakePayees(idKey).empty());
    // A transaction that was settled can be kept again and is then back among those walked.
    set.Keep(hashB, &wtxB);
    EXPECT_EQ(set.Txs().count(hashB), 1U);
    set.Erase(hashB);
    EXPECT_TRUE(set.Txs().empty());
}

// An empty coin view under the pool for the test's span: what the pool does not hold it refuses, for missing inputs.
class CEmptyCoinsTip
{
public:
    CEmptyCoinsTip()
    {
        LOCK(cs_main);
        // The cache refers to the member view without owning it, so the view has to last as long
        // as the cache.
        pcoinsTip.reset(new CCoinsViewCache(&viewEmpty));
    }
    ~CEmptyCoinsTip()
    {
        // The destructor body runs before the members are destroyed, so the global is cleared
        // while the view it refers to still exists.
        LOCK(cs_main);
        pcoinsTip.reset();
    }

private:
    CCoinsView viewEmpty;
};

TEST_F(WalletUnspentTest, RebroadcastRelaysWhatAFullWalkRelays)
{
    // Declared first, so it outlives the rest of the test, including the relay calls that offer
    // transactions to the pool.
    const CEmptyCoinsTip coinsTip;
    Fund(10 * COIN_);
    const CWalletTx wtxConfirmed = Pay(ForeignScript(), COIN_);
    Connect({wtxConfirmed});
    // Two in the pool, received out of hash order; one the pool refuses; one abandoned; one too recent.
    const int64_t nStart = GetTime();
    std::vector<CTransaction> vPooled;
    for (int i = 0; i < 2; i++) {
        // The first is received at +100 and the second at +99, so the order of receipt is the
        // reverse of the order of creation.
        SetMockTime(nStart + 100 - i);
        vPooled.push_back(Payment({{NewScript(), (i + 1) * COIN_}}));
        m_wallet->SyncTransaction(vPooled.back(), nullptr, nullptr);
        LOCK(mempool.cs);
        // Put in the pool without its checks, because against the empty coin view the inputs of
        // these payments would be missing.
        mempool.addUnchecked(vPooled.back().GetHash(), TestEntry().FromTx(vPooled.back()));
    }
    // Early enough for the cutoff of +200, so the two made here are left out for their state, not
    // for their time.
    SetMockTime(nStart + 100);
    const CTransaction refused = Payment({{NewScript(), COIN_}});
    m_wallet->SyncTransaction(refused, nullptr, nullptr);
    const CWalletTx wtxAbandoned = Pay(ForeignScript(), COIN_);
    ASSERT_TRUE(m_wallet->AbandonTransaction(wtxAbandoned.GetHash()));
    SetMockTime(nStart + 500);
    const CTransaction recent = Payment({{NewScript(), COIN_}});
    m_wallet->SyncTransaction(recent, nullptr, nullptr);
    {
        LOCK(mempool.cs);
        mempool.addUnchecked(recent.GetHash(), TestEntry().FromTx(recent));
    }

    // From here on the wallet relays, and offers the pool what it does not hold.
    m_wallet->SetBroadcastTransactions(true);
    // The second payment comes first because it was received one second earlier. The recent one,
    // received at +500, lies past the cutoff of +200.
    const std::vector<uint256> vExpected = {vPooled[1].GetHash(), vPooled[0].GetHash()};
    EXPECT_EQ(m_wallet->ResendWalletTransactionsBefore(nStart + 200), vExpected);
    // Both calls relay for real, one after the other, so this also shows that having been relayed
    // once does not take a transaction out.
    EXPECT_EQ(FullResendBefore(nStart + 200), vExpected);

    // The confirmed payment's block leaves: it is back among those offered to the pool.
    DisconnectTip();
    {
        LOCK(mempool.cs);
        mempool.addUnchecked(wtxConfirmed.GetHash(), TestEntry().FromTx(wtxConfirmed));
    }
    // The cutoff of +1000 now lets in the recent payment, received at +500.
    const std::vector<uint256> vFast = m_wallet->ResendWalletTransactionsBefore(nStart + 1000);
    EXPECT_EQ(vFast, FullResendBefore(nStart + 1000));
    // Two pooled, the recent one and the payment whose block left; the refused and the abandoned
    // ones stay out. The count is checked because two empty results would also be equal.
    EXPECT_EQ(vFast.size(), 4U);
}
