/*
 * Two maps are kept in step here: one owns the orphans by txid, the other holds, for each outpoint
 * they spend, iterators into the first. AddOrphanTx fills both, and removals by txid, peer, expiry
 * or random eviction go through EraseOrphan, so no stored iterator outlives its entry. AddOrphanTx
 * doesn't look at the pool's size; LimitOrphanTxSize is what brings the count down. AlreadyHave
 * combines the orphans with the rejection filter, which InitRecentRejects must have created before
 * a transaction is asked about.
 */
#include "net/orphans.h"

#include "net/protocol.h"
#include "node/txmempool.h"
#include "node/validation.h"
#include "primitives/random.h"
#include "util/logging.h"
#include "util/utiltime.h"
#include "util/version.h"

#include <algorithm>

std::map<uint256, COrphanTx> mapOrphanTransactions;
std::map<COutPoint, std::set<OrphanIter, IteratorComparator>> mapOrphanTransactionsByPrev;
std::unique_ptr<CRollingBloomFilter> recentRejects;
uint256 hashRecentRejectsChainTip;

namespace {

// When LimitOrphanTxSize next sweeps for expired orphans (seconds).
int64_t nNextOrphanSweep GUARDED_BY(cs_main) = 0;

void EraseOrphan(OrphanIter it) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    // If orphan X spends A and B and orphan Y also spends A, erasing X leaves A's set holding Y
    // and drops B's key. An outpoint whose key is already gone is skipped.
    for (const CTxIn& txin : it->second.txOrphan.vin) {
        const auto itPrev = mapOrphanTransactionsByPrev.find(txin.prevout);
        if (itPrev == mapOrphanTransactionsByPrev.end()) continue;
        itPrev->second.erase(it);
        if (itPrev->second.empty()) mapOrphanTransactionsByPrev.erase(itPrev);
    }
    // This comes last because the loop reads the orphan's own inputs, and the set's comparator
    // dereferences the iterator.
    mapOrphanTransactions.erase(it);
}

} // namespace

bool AddOrphanTx(const CTransaction& tx, NodeId peer)
{
    const uint256& hash = tx.GetHash();
    // A repeat changes nothing: the first sender and the first expiry time stay.
    if (mapOrphanTransactions.count(hash)) return false;

    // The whole serialized transaction counts, so a transaction of exactly MAX_ORPHAN_TX_SIZE bytes is refused:
    // a full pool of the largest orphans stays within 100 of them.
    const unsigned int nSize = GetSerializeSize(tx, SERIALIZE_NETWORK, PROTOCOL_VERSION);
    if (nSize >= MAX_ORPHAN_TX_SIZE) {
        LogPrint("mempool", "ignoring large orphan tx (size: %u, hash: %s)\n", nSize, hash.ToString());
        return false;
    }

    // The txid was found absent above, so this always inserts. Map iterators survive the insertion
    // and removal of other entries, which lets the index store them.
    const OrphanIter it =
        mapOrphanTransactions.emplace(hash, COrphanTx{tx, peer, GetTime() + ORPHAN_TX_EXPIRE_TIME}).first;
    for (const CTxIn& txin : tx.vin)
        mapOrphanTransactionsByPrev[txin.prevout].insert(it);

    LogPrint("mempool", "stored orphan tx %s (mapsz %u outsz %u)\n", hash.ToString(), mapOrphanTransactions.size(),
             mapOrphanTransactionsByPrev.size());
    return true;
}

int EraseOrphanTx(const uint256& hash)
{
    const auto it = mapOrphanTransactions.find(hash);
    if (it == mapOrphanTransactions.end()) return 0;
    EraseOrphan(it);
    return 1;
}

void EraseOrphansFor(NodeId peer)
{
    int nErased = 0;
    auto it = mapOrphanTransactions.begin();
    while (it != mapOrphanTransactions.end()) {
        // Step on before erasing, since EraseOrphan invalidates the iterator it is given.
        const OrphanIter itThis = it++;
        if (itThis->second.nFromPeer == peer) {
            EraseOrphan(itThis);
            nErased++;
        }
    }
    if (nErased > 0) LogPrint("mempool", "Erased %d orphan tx from peer %d\n", nErased, peer);
}

unsigned int LimitOrphanTxSize(unsigned int nMaxOrphans)
{
    const int64_t nNow = GetTime();
    if (nNextOrphanSweep <= nNow) {
        int nErased = 0;
        // This caps the next sweep at one full lifetime from now. At time 10000 with nothing left,
        // it is 10900 and the next sweep falls at 11200; an orphan expiring at 10100 brings that
        // forward to 10400.
        int64_t nMinExpire = nNow + ORPHAN_TX_EXPIRE_TIME - ORPHAN_TX_EXPIRE_INTERVAL;
        auto it = mapOrphanTransactions.begin();
        while (it != mapOrphanTransactions.end()) {
            const OrphanIter itThis = it++;
            if (itThis->second.nExpireTime <= nNow) {
                EraseOrphan(itThis);
                nErased++;
            } else {
                nMinExpire = std::min(itThis->second.nExpireTime, nMinExpire);
            }
        }
        // The next sweep comes a little after the earliest remaining expiry, so sweeps stay rare.
        nNextOrphanSweep = nMinExpire + ORPHAN_TX_EXPIRE_INTERVAL;
        if (nErased > 0) LogPrint("mempool", "Erased %d orphan tx due to expiration\n", nErased);
    }
    unsigned int nEvicted = 0;
    while (mapOrphanTransactions.size() > nMaxOrphans) {
        // A random orphan goes, so that a peer cannot choose which are kept.
        const uint256 randomhash = GetRandHash();
        auto it = mapOrphanTransactions.lower_bound(randomhash);
        // A hash above the last txid wraps round to the first. The map can't be empty here, even
        // with a limit of 0, because the loop needs more than nMaxOrphans entries.
        if (it == mapOrphanTransactions.end()) it = mapOrphanTransactions.begin();
        EraseOrphan(it);
        nEvicted++;
    }
    return nEvicted;
}

void CollectOrphanSpenders(const COutPoint& prevout, std::vector<uint256>& vOrphanTxids)
{
    const auto itByPrev = mapOrphanTransactionsByPrev.find(prevout);
    if (itByPrev == mapOrphanTransactionsByPrev.end()) return;
    for (const OrphanIter& it : itByPrev->second)
        vOrphanTxids.push_back(it->first);
}

bool AlreadyHave(const CInv& inv)
{
    switch (inv.nInvType) {
    case INV_TX: {
        assert(recentRejects);
        if (chainActive.Tip()->GetBlockHash() != hashRecentRejectsChainTip) {
            // A transaction refused on the old tip may be valid on the new one.
            hashRecentRejectsChainTip = chainActive.Tip()->GetBlockHash();
            // This empties the filter but keeps it allocated, unlike recentRejects.reset() in
            // ClearOrphans.
            recentRejects->reset();
        }
        return recentRejects->contains(inv.hashItem) || mempool.exists(inv.hashItem) ||
               mapOrphanTransactions.count(inv.hashItem) || pcoinsTip->HaveCoinsInCache(inv.hashItem);
    }
    case INV_BLOCK:
        return LookupBlockIndex(inv.hashItem) != nullptr;
    }
    // Kinds we do not fetch this way are never asked for.
    return true;
}

void InitRecentRejects() { recentRejects.reset(new CRollingBloomFilter(120000, 0.000001)); }

void ClearOrphans()
{
    // The index goes first, as its sets point into the other map.
    mapOrphanTransactionsByPrev.clear();
    mapOrphanTransactions.clear();
    recentRejects.reset();
    hashRecentRejectsChainTip.SetNull();
    nNextOrphanSweep = 0;
}
