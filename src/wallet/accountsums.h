// The account amounts of the wallet transactions that are settled for the account balances, summed once: confirmed
// at least ACCOUNT_SETTLED_DEPTH deep on the active chain, mature and final whatever the time. Their amounts stay
// what they were for as long as the chain keeps their blocks and enough blocks after them for every coinbase and
// coinstake among them to stay mature, and nothing changes what is the wallet's, what is its change or how an
// address is labelled, so the sums are kept with what would change them: the keys and scripts that
// would make an output of one of them (or of a coin one spends) the wallet's, and the addresses of the wallet's own
// outputs among them. Every other transaction stays live and is counted call by call; one that settles joins the
// sums on the way. The wallet owns the sums and guards them with its lock.
#ifndef CORVANE_WALLET_ACCOUNTSUMS_H
#define CORVANE_WALLET_ACCOUNTSUMS_H

#include "primitives/amount.h"
#include "script/ismine.h"
#include "script/standard.h"
#include "util/uint256.h"
#include "wallet/records.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// Receipts counted from at most this depth use the sums; a caller asking for more walks every transaction.
static const int ACCOUNT_SETTLED_DEPTH = 10;

// What one transaction adds to the account amounts under one filter, as the account listings count it.
struct CTxAccountEntries {
    std::string strSentAccount;
    // What it sent, with its fee (which is below zero when others paid part of what it spends).
    CAmount nSentWithFee = 0;
    // Received, by the account of the address.
    std::vector<std::pair<std::string, CAmount>> vReceived;
    // The sum of the magnitudes of every amount above; -1 when one of them has none (the least amount).
    CAmount nMagnitude = 0;
};

class CAccountSums
{
public:
    // The sums under one ownership filter.
    struct Sums {
        // Received, by the account of the address; sent with the fee, by the transaction's sending account. Each
        // settled transaction names its sending account here, and each receipt its account, even for nothing.
        std::map<std::string, CAmount> mapReceived, mapSent;
        CAmount nReceived = 0, nSent = 0;
        // The sum of every amount's magnitude: while it stays far from the range's end no partial sum, in any
        // order, can leave the range.
        CAmount nMagnitude = 0;
    };

    // The filters summed; a call with another walks every transaction.
    static bool IsSummedFilter(const isminefilter& filter) { return filter == MINE_SPENDABLE || filter == MINE_ANY; }
    // Whether amounts of this magnitude, and the sums', are far enough from the range's end.
    static bool IsBounded(CAmount nMagnitude);

    // Stale from the start: nothing is summed and no transaction is known live.
    bool IsStale() const { return fStale; }
    void MarkStale() { fStale = true; }
    // Empties the sums for a rebuild, which marks them fresh when done.
    void Clear();
    void MarkFresh() { fStale = false; }

    // The highest block that holds a settled transaction (height -1: none yet), and the lowest tip at which every
    // settled coinbase and coinstake is mature (-1: none).
    int GetTopHeight() const { return nTopHeight; }
    const uint256& GetTopHash() const { return hashTop; }
    int GetMatureTipHeight() const { return nMatureTipHeight; }

    // A transaction that is counted call by call, or no longer is (gone).
    void KeepLive(const uint256& hash) { setLive.insert(hash); }
    void EraseLive(const uint256& hash) { setLive.erase(hash); }
    bool IsLive(const uint256& hash) const { return setLive.count(hash) != 0; }
    const std::set<uint256>& Live() const { return setLive; }
    // Joins a settled transaction to the sums: its entries under each summed filter, its block, the lowest tip at
    // which it is mature (-1 when it always is), and what would change them. False, with nothing changed, when the
    // sums would no longer be bounded.
    bool Settle(const uint256& hash, const CTxAccountEntries& spendable, const CTxAccountEntries& any, int nHeight,
                const uint256& hashBlock, int nMatureTip, const std::vector<uint160>& vPayeeIds,
                const std::vector<CTxDestination>& vOwnDests);

    const Sums& Get(const isminefilter& filter) const { return filter == MINE_ANY ? sumsAny : sumsSpendable; }
    // Whether a key or script, or an entry of the address book, would change the sums.
    bool DependsOnPayee(const uint160& id) const { return setPayeeIds.count(id) != 0; }
    bool DependsOnAddress(const CTxDestination& dest) const { return setOwnDests.count(dest) != 0; }

private:
    bool fStale = true;
    int nTopHeight = -1;
    uint256 hashTop;
    int nMatureTipHeight = -1;
    Sums sumsSpendable, sumsAny;
    std::set<uint256> setLive;
    std::set<uint160> setPayeeIds;
    std::set<CTxDestination> setOwnDests;
};

#endif // CORVANE_WALLET_ACCOUNTSUMS_H
