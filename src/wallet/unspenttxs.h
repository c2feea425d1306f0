// The wallet transactions that may still add to a balance or a coin listing: all of them but those found settled,
// whose every output is spent by a confirmed wallet transaction or is not the wallet's, and those that count for
// nothing where they stand (conflicted, or abandoned and out of the memory pool). The wallet owns the set and guards
// it with its lock. It tells the set when a transaction changes; when a key or script arrives, the settled
// transactions that pay to it come back; the whole set is built again after anything that may touch many at once
// (loading, a watched script, a block that left the chain).
#ifndef CORVANE_WALLET_UNSPENTTXS_H
#define CORVANE_WALLET_UNSPENTTXS_H

#include "primitives/script.h"
#include "script/keystore.h"
#include "util/uint256.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

class CWalletTx;

class CUnspentTxSet
{
public:
    // By hash, as the wallet's transactions are, each with the wallet's own copy (which stays where it is until the
    // wallet erases it, and tells the set first).
    typedef std::map<uint256, const CWalletTx*> TxMap;

    // Stale from the start: nothing has been decided.
    bool IsStale() const { return fStale; }
    void MarkStale() { fStale = true; }
    // The chain's tip at the latest decision (height -1: no chain). Every decision holds for as long as the chain
    // still has that block: up to there, what was confirmed or conflicted still is, and coins only mature.
    void GetTip(int& nHeightRet, uint256& hashRet) const
    {
        nHeightRet = nTipHeight;
        hashRet = hashTip;
    }
    void SetTip(int nHeight, const uint256& hash)
    {
        nTipHeight = nHeight;
        hashTip = hash;
    }
    // Empties the set for a rebuild, which marks it fresh when done.
    void Clear();
    void MarkFresh() { fStale = false; }

    // A transaction that may count; one found settled, with the ids of the keys and scripts that would make one of
    // its outputs the wallet's; one gone from the wallet.
    void Keep(const uint256& hash, const CWalletTx* pwtx) { mapTxs[hash] = pwtx; }
    void Settle(const uint256& hash, const std::vector<uint160>& vPayeeIds);
    void Erase(const uint256& hash) { mapTxs.erase(hash); }
    // The settled transactions paying to a key or script that the wallet now holds, which may count again: handed
    // out once, to be kept by the caller (a hash may name a transaction the wallet no longer has).
    std::vector<uint256> TakePayees(const uint160& id);

    const TxMap& Txs() const { return mapTxs; }

private:
    bool fStale = true;
    int nTipHeight = -1;
    uint256 hashTip;
    TxMap mapTxs;
    // (key or script id, settled transaction): an output of the transaction that would be the wallet's with it.
    std::set<std::pair<uint160, uint256>> setPayees;
};

// Adds to vIdsRet the ids of the keys and scripts that decide whether an output of this script is the keystore's
// (a redeem script the keystore knows is looked through). Watched scripts are left out: the caller rebuilds when
// one is added. False when the script nests deeper than is worth following.
bool CollectPayeeIds(const CKeyStore& keystore, const CScript& scriptPubKey, std::vector<uint160>& vIdsRet);

#endif // CORVANE_WALLET_UNSPENTTXS_H
