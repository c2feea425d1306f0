/*
 * Grows the block tree in two stages. AddToBlockIndex turns a header into an entry holding its
 * height, skip pointer and chain work; ReceivedBlockTransactions later records where the block's
 * data lies. A nonzero nChainTx marks an entry whose ancestors' data is all known, and
 * mapBlocksUnlinked holds children still waiting for a parent to reach that state.
 */
#include "blockaccept.h"

#include "block.h"
#include "chain.h"
#include "validation.h"
#include "validationstate.h"

#include <deque>

CBlockIndex* AddToBlockIndex(const CBlockHeader& block)
{
    const uint256 hash = block.GetHash();
    const BlockMap::iterator it = mapBlockIndex.find(hash);
    if (it != mapBlockIndex.end()) return it->second;

    CBlockIndex* pindexNew = InsertBlockIndex(hash);
    pindexNew->nVersion = block.nVersion;
    pindexNew->hashMerkleRoot = block.hashMerkleRoot;
    pindexNew->nTime = block.nTime;
    pindexNew->nBits = block.nBits;
    pindexNew->nNonce = block.nNonce;
    const BlockMap::iterator itPrev = mapBlockIndex.find(block.hashPrevBlock);
    if (itPrev != mapBlockIndex.end()) {
        // Parent and height must both be set before BuildSkip, which derives the skip target from
        // the height and looks it up through the parent.
        pindexNew->pprev = itPrev->second;
        pindexNew->nHeight = pindexNew->pprev->nHeight + 1;
        pindexNew->BuildSkip();
    }
    pindexNew->nChainWork =
        (pindexNew->pprev ? pindexNew->pprev->nChainWork : arith_uint256(0)) + GetBlockProof(*pindexNew);
    pindexNew->RaiseValidity(BLOCK_VALID_LINKED);
    // The comparison is strict, so among headers of equal work the one seen first stays best.
    if (pindexBestHeader == nullptr || pindexBestHeader->nChainWork < pindexNew->nChainWork)
        pindexBestHeader = pindexNew;
    setDirtyBlockIndex.insert(pindexNew);
    return pindexNew;
}

namespace {

// The entry's chain is complete: it is counted, ordered by arrival and offered to chain selection.
void LinkCompleteBlock(CBlockIndex* pindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    // With a parent count of 7 and 3 transactions here the total is 10; a waiting child with 2
    // then gets 12.
    pindex->nChainTx = (pindex->pprev ? pindex->pprev->nChainTx : 0) + pindex->nTx;
    {
        LOCK(cs_nBlockSequenceId);
        pindex->nSequenceId = nBlockSequenceId++;
    }
    if (chainActive.Tip() == nullptr || !CBlockIndexWorkComparator()(pindex, chainActive.Tip()))
        setBlockIndexCandidates.insert(pindex);
}

} // namespace

bool ReceivedBlockTransactions(const CBlock& block, CValidationState& state, CBlockIndex* pindexNew,
                               const CDiskBlockPos& pos)
{
    if (block.IsProofOfStake()) pindexNew->nStatus |= BLOCK_IS_PROOF_OF_STAKE;
    pindexNew->nTx = block.vtx.size();
    // Zero means "not yet linked", so descendants cannot take this entry for complete before
    // LinkCompleteBlock sets the sum.
    pindexNew->nChainTx = 0;
    pindexNew->nFile = pos.nFile;
    pindexNew->nBlockDataPos = pos.nPos;
    pindexNew->nUndoDataPos = 0;
    pindexNew->nStatus |= BLOCK_HAVE_DATA;
    pindexNew->RaiseValidity(BLOCK_VALID_TRANSACTIONS);
    setDirtyBlockIndex.insert(pindexNew);

    if (pindexNew->pprev == nullptr || pindexNew->pprev->nChainTx != 0) {
        // Parents before children, so every entry finds its parent's count already set.
        std::deque<CBlockIndex*> queue{pindexNew};
        while (!queue.empty()) {
            CBlockIndex* pindex = queue.front();
            queue.pop_front();
            LinkCompleteBlock(pindex);
            const auto range = mapBlocksUnlinked.equal_range(pindex);
            for (auto it = range.first; it != range.second; ++it)
                queue.push_back(it->second);
            // Erased only after the children are in the queue, since the erase invalidates the
            // range's iterators.
            mapBlocksUnlinked.erase(range.first, range.second);
        }
    } else if (pindexNew->pprev->IsValid(BLOCK_VALID_LINKED)) {
        // A parent marked as failed does not pass IsValid, so its child is not queued here.
        mapBlocksUnlinked.insert(std::make_pair(pindexNew->pprev, pindexNew));
    }
    return true;
}
