/*
 * Walks the whole block tree once, depth first from the genesis, and asserts at each entry that
 * its fields agree with its ancestors and with the chain state. CheckBlockIndex inverts the pprev
 * links into a parent-to-children map and hands it to a BlockIndexChecker. Walk steps down through
 * that map, Ascend steps back up, and between them they keep one PathFirsts in step with the
 * current path, so that a question about ancestors costs a pointer test instead of a climb.
 * cs_main must stay held throughout, since the map and the recorded pointers refer to live
 * entries.
 */
#include "node/checkblockindex.h"

#include "consensus/chain.h"
#include "node/validation.h"
#include "util/shutdown.h"

#include <cassert>
#include <map>

namespace {

// Parent to child, one pair for each entry of mapBlockIndex. The genesis has no parent and so sits
// under the null key.
typedef std::multimap<CBlockIndex*, CBlockIndex*> ForwardMap;

// For the path from the genesis to the entry being checked: the oldest entry on it with each property, or null
// when no entry on the path has it. An entry that sets a property clears it again when the walk leaves it.
struct PathFirsts {
    CBlockIndex* pFailedSelf = nullptr;
    // Parts from pNeverProcessed once blocks are pruned: if the entry at height 1 has nTx 5 but no
    // data any more, this points at it for the entry at height 2, while pNeverProcessed stays
    // null.
    CBlockIndex* pMissingData = nullptr;
    CBlockIndex* pNeverProcessed = nullptr;
    CBlockIndex* pBelowLinked = nullptr;
    CBlockIndex* pBelowTransactions = nullptr;
    CBlockIndex* pBelowSpends = nullptr;
    CBlockIndex* pBelowSignatures = nullptr;

    // Must run parent before child: Note fills only a null slot, so the oldest entry with a
    // property keeps it however many descendants share it.
    void Enter(CBlockIndex* pindex)
    {
        const unsigned int nLevel = pindex->nStatus & BLOCK_VALID_MASK;
        // The genesis block is never linked to anything, so the validity levels are judged below it only.
        const bool fLinked = pindex->pprev != nullptr;
        Note(pFailedSelf, pindex, pindex->nStatus & BLOCK_FAILED_SELF);
        Note(pMissingData, pindex, !(pindex->nStatus & BLOCK_HAVE_DATA));
        Note(pNeverProcessed, pindex, pindex->nTx == 0);
        Note(pBelowLinked, pindex, fLinked && nLevel < BLOCK_VALID_LINKED);
        Note(pBelowTransactions, pindex, fLinked && nLevel < BLOCK_VALID_TRANSACTIONS);
        Note(pBelowSpends, pindex, fLinked && nLevel < BLOCK_VALID_SPENDS);
        Note(pBelowSignatures, pindex, fLinked && nLevel < BLOCK_VALID_SIGNATURES);
    }

    // Clears only the slots that pindex itself set. Marks left by an ancestor stay, because the
    // walk is still below that ancestor.
    void Leave(const CBlockIndex* pindex)
    {
        for (CBlockIndex** pp : {&pFailedSelf, &pMissingData, &pNeverProcessed, &pBelowLinked, &pBelowTransactions,
                                 &pBelowSpends, &pBelowSignatures})
            if (*pp == pindex) *pp = nullptr;
    }

private:
    static void Note(CBlockIndex*& pFirst, CBlockIndex* pindex, bool fHas)
    {
        if (pFirst == nullptr && fHas) pFirst = pindex;
    }
};

class BlockIndexChecker
{
public:
    BlockIndexChecker(const ForwardMap& forwardIn, const Consensus::Params& paramsIn)
        : forward(forwardIn), params(paramsIn)
    {
    }

    // Visits every entry below pindexRoot depth first and returns how many there were.
    size_t Walk(CBlockIndex* pindexRoot) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

private:
    void CheckEntry(CBlockIndex* pindex, int nDepth) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    void CheckDataAndValidity(const CBlockIndex* pindex, int nDepth) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    void CheckCandidate(CBlockIndex* pindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    void CheckUnlinked(CBlockIndex* pindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // The next entry after pindex once its subtree is done: a sibling, or a sibling of an ancestor.
    CBlockIndex* Ascend(CBlockIndex* pindex, int& nDepth);

    // Borrowed, so the map must outlive the checker and stay unchanged during the walk.
    const ForwardMap& forward;
    const Consensus::Params& params;
    PathFirsts firsts;
};

size_t BlockIndexChecker::Walk(CBlockIndex* pindexRoot)
{
    size_t nVisited = 0;
    int nDepth = 0;
    CBlockIndex* pindex = pindexRoot;
    while (pindex != nullptr) {
        nVisited++;
        // Comes before the checks, so the recorded path includes the entry itself: a null slot
        // means that neither it nor an ancestor has the property.
        firsts.Enter(pindex);
        CheckEntry(pindex, nDepth);
        const ForwardMap::const_iterator itChild = forward.find(pindex);
        if (itChild != forward.end()) {
            pindex = itChild->second;
            nDepth++;
        } else {
            pindex = Ascend(pindex, nDepth);
        }
    }
    return nVisited;
}

// Leaves entries upwards until one has a sibling not yet visited. From a lone leaf at depth 5
// whose parent has a next sibling, it leaves both, lowers nDepth to 4 and returns that sibling.
// Leaving the root ends the walk with null.
CBlockIndex* BlockIndexChecker::Ascend(CBlockIndex* pindex, int& nDepth)
{
    while (pindex != nullptr) {
        firsts.Leave(pindex);
        CBlockIndex* pparent = pindex->pprev;
        if (pparent == nullptr) return nullptr;
        auto range = forward.equal_range(pparent);
        while (range.first->second != pindex) {
            assert(range.first != range.second);
            ++range.first;
        }
        // A sibling shares the parent, so nDepth stays as it is.
        if (++range.first != range.second) return range.first->second;
        pindex = pparent;
        nDepth--;
    }
    return nullptr;
}

void BlockIndexChecker::CheckEntry(CBlockIndex* pindex, int nDepth)
{
    if (pindex->pprev == nullptr) {
        assert(pindex->GetBlockHash() == params.hashGenesisBlock);
        assert(pindex == chainActive.Genesis());
    }
    if (pindex->nChainTx == 0) assert(pindex->nSequenceId == 0);
    CheckDataAndValidity(pindex, nDepth);
    // With no failed block on the path, the entry may not carry a failure inherited from an
    // ancestor either, hence the wider mask.
    if (firsts.pFailedSelf == nullptr) assert((pindex->nStatus & BLOCK_FAILED_MASK) == 0);
    CheckCandidate(pindex);
    CheckUnlinked(pindex);
}

void BlockIndexChecker::CheckDataAndValidity(const CBlockIndex* pindex, int nDepth)
{
    const bool fHaveData = (pindex->nStatus & BLOCK_HAVE_DATA) != 0;
    const unsigned int nLevel = pindex->nStatus & BLOCK_VALID_MASK;
    // Until something has been pruned, holding data and having counted transactions are the same
    // thing, so both slots must name the same entry.
    if (!fHavePruned) {
        assert(fHaveData == (pindex->nTx > 0));
        assert(firsts.pMissingData == firsts.pNeverProcessed);
    } else if (fHaveData) {
        assert(pindex->nTx > 0);
    }
    if (pindex->nStatus & BLOCK_HAVE_UNDO_DATA) assert(fHaveData);
    assert((nLevel >= BLOCK_VALID_TRANSACTIONS) == (pindex->nTx > 0));
    assert((pindex->nChainTx == 0) == (firsts.pNeverProcessed != nullptr));
    // Together with the line above, this demands a genesis with its transactions: one with nTx 0
    // would set pNeverProcessed but never pBelowTransactions, and the two assertions would
    // contradict each other.
    assert((pindex->nChainTx == 0) == (firsts.pBelowTransactions != nullptr));
    // nDepth counts the steps taken from the root, so the stored height is checked against the
    // real shape of the tree.
    assert(pindex->nHeight == nDepth);
    if (pindex->pprev != nullptr) assert(pindex->nChainWork >= pindex->pprev->nChainWork);
    if (pindex->nHeight >= 2) assert(pindex->pskip != nullptr && pindex->pskip->nHeight < pindex->nHeight);
    assert(firsts.pBelowLinked == nullptr);
    // A level reached here requires that no ancestor above the genesis lags behind it.
    if (nLevel >= BLOCK_VALID_SPENDS) assert(firsts.pBelowSpends == nullptr);
    if (nLevel >= BLOCK_VALID_SIGNATURES) assert(firsts.pBelowSignatures == nullptr);
}

// The tip is not null here, because CheckBlockIndex returns early on an empty active chain.
void BlockIndexChecker::CheckCandidate(CBlockIndex* pindex)
{
    const bool fBelowTip = CBlockIndexWorkComparator()(pindex, chainActive.Tip());
    const bool fCandidate = setBlockIndexCandidates.count(pindex) != 0;
    if (fBelowTip || firsts.pNeverProcessed != nullptr) {
        // An entry that sorts before the tip, or that has an unprocessed block on its path, must
        // stay out of the set.
        assert(!fCandidate);
    } else if (firsts.pFailedSelf == nullptr && (firsts.pMissingData == nullptr || pindex == chainActive.Tip())) {
        assert(fCandidate);
    }
}

void BlockIndexChecker::CheckUnlinked(CBlockIndex* pindex)
{
    bool fInUnlinked = false;
    const auto range = mapBlocksUnlinked.equal_range(pindex->pprev);
    for (auto it = range.first; it != range.second; ++it) {
        assert(it->first == pindex->pprev);
        if (it->second == pindex) fInUnlinked = true;
    }
    const bool fHaveData = (pindex->nStatus & BLOCK_HAVE_DATA) != 0;
    // Being listed requires the entry's own data and a gap somewhere above it.
    if (!fHaveData || firsts.pMissingData == nullptr) assert(!fInUnlinked);
    if (pindex->pprev == nullptr || !fHaveData) return;
    // The entry has data, so the unprocessed block is an ancestor; unless the path has failed, the
    // entry must be listed to wait for it.
    if (firsts.pNeverProcessed != nullptr && firsts.pFailedSelf == nullptr) assert(fInUnlinked);
    if (firsts.pNeverProcessed == nullptr && firsts.pMissingData != nullptr) {
        // Processed once, data gone since: only pruning takes block data away.
        assert(fHavePruned);
        // An entry that does not sort before the tip yet is no candidate must be held back by the
        // pruned ancestor, so it has to be listed.
        if (!CBlockIndexWorkComparator()(pindex, chainActive.Tip()) && setBlockIndexCandidates.count(pindex) == 0 &&
            firsts.pFailedSelf == nullptr)
            assert(fInUnlinked);
    }
}

} // namespace

void CheckBlockIndex(const Consensus::Params& consensusParams)
{
    if (!fCheckBlockIndex) return;

    LOCK(cs_main);
    if (chainActive.Height() < 0) {
        // A reindex indexes the genesis block before it activates it; a shutdown request can stop chain selection
        // before it connects anything, with more blocks already indexed.
        assert(mapBlockIndex.size() <= 1 || ShutdownRequested());
        return;
    }

    ForwardMap forward;
    for (const BlockMap::value_type& entry : mapBlockIndex)
        forward.insert(std::make_pair(entry.second->pprev, entry.second));
    assert(forward.size() == mapBlockIndex.size());
    const auto rangeRoots = forward.equal_range(nullptr);
    // Exactly one entry may lack a parent.
    assert(rangeRoots.first != rangeRoots.second && std::next(rangeRoots.first) == rangeRoots.second);

    BlockIndexChecker checker(forward, consensusParams);
    // Equal counts prove the tree connected: an entry whose pprev links do not lead back to the
    // root is in the map but is never visited.
    assert(checker.Walk(rangeRoots.first->second) == forward.size());
}
