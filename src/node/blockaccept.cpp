/*
 * Takes headers and blocks into the block tree and passes them on to chain selection. A block runs
 * from ProcessNewBlock into AcceptBlock, which has AcceptBlockHeader give it an index entry,
 * checks the body, stores it in the block files and lets ReceivedBlockTransactions link the entry.
 * An entry becomes a candidate for the active chain only when its ancestors' data is recorded too;
 * until then it waits in mapBlocksUnlinked under its parent. The index, the candidate set and the
 * waiting map are shared under cs_main, which ProcessNewBlock holds during acceptance and releases
 * before it moves the chain.
 */
#include "node/blockaccept.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/abort.h"
#include "node/blockcheck.h"
#include "node/blockstorage.h"
#include "node/chainselect.h"
#include "node/checkblockindex.h"
#include "node/flush.h"
#include "node/peerinterface.h"
#include "node/prune.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/block.h"
#include "util/clientversion.h"
#include "util/logging.h"
#include "util/utiltime.h"

#include <deque>
#include <memory>
#include <stdexcept>

CBlockIndex* AddToBlockIndex(const CBlockHeader& block)
{
    const uint256 hash = block.GetHash();
    if (CBlockIndex* pindex = LookupBlockIndex(hash)) return pindex;

    CBlockIndex* pindexNew = InsertBlockIndex(hash);
    pindexNew->nVersion = block.nVersion;
    pindexNew->hashMerkleRoot = block.hashMerkleRoot;
    pindexNew->nTime = block.nTime;
    pindexNew->nBits = block.nBits;
    pindexNew->nNonce = block.nNonce;
    // The parent comes before height, skip pointer and chain work, since all three build on it.
    // Under a parent at height 99 the entry gets height 100.
    pindexNew->pprev = LookupBlockIndex(block.hashPrevBlock);
    if (pindexNew->pprev != nullptr) {
        pindexNew->nHeight = pindexNew->pprev->nHeight + 1;
        pindexNew->BuildSkip();
    }
    // Work adds up along the chain: a parent total of 500 and an own proof of 20 give 520. The
    // header fields must be filled in by now, because GetBlockProof is given the entry itself.
    pindexNew->nChainWork =
        (pindexNew->pprev ? pindexNew->pprev->nChainWork : arith_uint256(0)) + GetBlockProof(*pindexNew);
    pindexNew->RaiseValidity(BLOCK_VALID_LINKED);
    if (pindexBestHeader == nullptr || pindexBestHeader->nChainWork < pindexNew->nChainWork)
        pindexBestHeader = pindexNew;
    setDirtyBlockIndex.insert(pindexNew);
    return pindexNew;
}

namespace {

// The entry's chain is complete: it is counted, ordered by arrival and offered to chain selection.
void LinkCompleteBlock(CBlockIndex* pindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    // A non-zero nChainTx also serves as the mark that the data of the whole ancestry is known,
    // which ReceivedBlockTransactions tests on the parent. A parent count of 1000 and 5 own
    // transactions give 1005.
    pindex->nChainTx = (pindex->pprev ? pindex->pprev->nChainTx : 0) + pindex->nTx;
    {
        // The id is given before the entry is compared and inserted below: changing a field the
        // comparator reads while the entry sits in the ordered set would break the set's order.
        LOCK(cs_nBlockSequenceId);
        pindex->nSequenceId = nBlockSequenceId++;
    }
    // An entry that ranks below the tip is no candidate. With no tip yet, every linked entry is
    // one.
    if (chainActive.Tip() == nullptr || !CBlockIndexWorkComparator()(pindex, chainActive.Tip()))
        setBlockIndexCandidates.insert(pindex);
}

} // namespace

bool ReceivedBlockTransactions(const CBlock& block, CValidationState& state, CBlockIndex* pindexNew,
                               const CDiskBlockPos& pos)
{
    if (block.IsProofOfStake()) pindexNew->nStatus |= BLOCK_IS_PROOF_OF_STAKE;
    pindexNew->nTx = block.vtx.size();
    // Zero means that the ancestry is not known to be complete; LinkCompleteBlock sets the real
    // count if it is.
    pindexNew->nChainTx = 0;
    pindexNew->nFile = pos.nFile;
    pindexNew->nBlockDataPos = pos.nPos;
    pindexNew->nUndoDataPos = 0;
    pindexNew->nStatus |= BLOCK_HAVE_DATA;
    pindexNew->RaiseValidity(BLOCK_VALID_TRANSACTIONS);
    setDirtyBlockIndex.insert(pindexNew);

    // Looking at the parent alone is enough, because its count is non-zero only when all of its
    // own ancestors have their data.
    if (pindexNew->pprev == nullptr || pindexNew->pprev->nChainTx != 0) {
        // Parents before children, so every entry finds its parent's count already set.
        std::deque<CBlockIndex*> queue{pindexNew};
        // A queue instead of recursion keeps a long run of waiting blocks off the call stack. If
        // block 11 arrives after 12 and 13, then 12 waits under 11 and 13 under 12: linking 11
        // queues 12, and linking 12 queues 13.
        while (!queue.empty()) {
            CBlockIndex* pindex = queue.front();
            queue.pop_front();
            LinkCompleteBlock(pindex);
            const auto range = mapBlocksUnlinked.equal_range(pindex);
            for (auto it = range.first; it != range.second; ++it)
                queue.push_back(it->second);
            // Erased only after the children are in the queue, since erasing invalidates the
            // range. It also keeps a child from being linked twice.
            mapBlocksUnlinked.erase(range.first, range.second);
        }
    } else if (pindexNew->pprev->IsValid(BLOCK_VALID_LINKED)) {
        // Several children may wait under the same parent, so the map holds more than one entry
        // for a key.
        mapBlocksUnlinked.insert(std::make_pair(pindexNew->pprev, pindexNew));
    }
    return true;
}

bool AcceptBlockHeader(const CBlockHeader& block, CValidationState& state, const CChainParams& chainparams,
                       CBlockIndex** ppindex, bool fProofOfStake)
{
    const Consensus::Params& consensus = chainparams.GetConsensus();
    const uint256 hash = block.GetHash();
    // The genesis block has no predecessor to be checked against, so it goes straight to
    // AddToBlockIndex.
    if (hash != consensus.hashGenesisBlock) {
        if (CBlockIndex* pindex = LookupBlockIndex(hash)) {
            if (ppindex) *ppindex = pindex;
            if (pindex->nStatus & BLOCK_FAILED_MASK)
                return state.Reject(0, error("%s: block %s is marked invalid", __func__, hash.ToString()), 0,
                                    "duplicate");
            return true;
        }
        if (!CheckBlockHeader(block, state, consensus, !fProofOfStake))
            return error("%s: Consensus::CheckBlockHeader: %s, %s", __func__, hash.ToString(),
                         FormatStateMessage(state));
        const CBlockIndex* pindexPrev = LookupBlockIndex(block.hashPrevBlock);
        // An unknown parent costs a score of 10, as the header may merely have come ahead of it; a
        // parent already marked failed costs 100. Past this test pindexPrev is not null, which the
        // two checks after it rely on.
        if (pindexPrev == nullptr)
            return state.Reject(10, error("%s: prev block not found", __func__), 0, "bad-prevcorv");
        if (pindexPrev->nStatus & BLOCK_FAILED_MASK)
            return state.Reject(100, error("%s: prev block invalid", __func__), REJECT_CONSENSUS_INVALID,
                                "bad-prevcorv");
        if (fCheckpointsEnabled && !CheckIndexAgainstCheckpoint(pindexPrev, state, chainparams))
            return error("%s: CheckIndexAgainstCheckpoint(): %s", __func__, state.GetReason());
        if (!ContextualCheckBlockHeader(block, state, consensus, pindexPrev))
            return error("%s: Consensus::ContextualCheckBlockHeader: %s, %s", __func__, hash.ToString(),
                         FormatStateMessage(state));
    }
    CBlockIndex* pindex = AddToBlockIndex(block);
    // Proof of work ends at nLastPowHeight, so the header alone says what kind of block this is.
    if (pindex->nHeight > consensus.nLastPowHeight) pindex->nStatus |= BLOCK_IS_PROOF_OF_STAKE;
    if (ppindex) *ppindex = pindex;
    return true;
}

namespace {

// Whether a block nobody asked for is worth storing: new, better than the tip, and not so far ahead of it that
// it would keep pruning from deleting the files it lands in.
bool WorthStoringUnrequested(const CBlockIndex* pindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    // A block processed before and pruned since.
    if (pindex->nTx != 0) return false;
    // Equal work is not enough: the block must have more than the tip.
    if (chainActive.Tip() != nullptr && pindex->nChainWork <= chainActive.Tip()->nChainWork) return false;
    // With the tip at height 1000 and a limit of, say, 300 blocks, height 1300 is stored and 1301
    // is dropped. The cast keeps the comparison signed.
    return pindex->nHeight <= chainActive.Height() + static_cast<int>(MIN_BLOCKS_TO_KEEP);
}

// Finds a place in the files, writes the record unless it lies there already, and only then
// updates the index entry, so that the entry does not claim data whose writing failed. pssRecord
// is ignored when dbp is given.
bool StoreBlock(const CBlock& block, CValidationState& state, const CChainParams& chainparams, CBlockIndex* pindex,
                const CDiskBlockPos* dbp, const CDataStream* pssRecord) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    try {
        CDiskBlockPos blockPos;
        if (dbp != nullptr) {
            // An imported record lies in the files already: only its size is needed.
            blockPos = *dbp;
            // This counts the block alone, so the record overhead is added below;
            // pssRecord->size() in the other branch already covers the whole record.
            const unsigned int nBlockSize = GetSerializeSize(block, SERIALIZE_DISK, CLIENT_VERSION);
            if (!FindBlockPos(state, blockPos, nBlockSize + BLOCK_RECORD_OVERHEAD, pindex->nHeight, block.nTime, true))
                return error("AcceptBlock(): FindBlockPos failed");
        } else {
            // Declared outside the inner condition so that the buffer lives until the write below;
            // pssRecord only borrows it.
            std::unique_ptr<CDataStream> pssOwn;
            if (pssRecord == nullptr) {
                pssOwn.reset(new CDataStream(SerializeBlockRecord(block, chainparams.MessageStart())));
                pssRecord = pssOwn.get();
            }
            if (!FindBlockPos(state, blockPos, pssRecord->size(), pindex->nHeight, block.nTime, false))
                return error("AcceptBlock(): FindBlockPos failed");
            if (!WriteBlockToDisk(*pssRecord, blockPos)) return AbortNode(state, "Failed to write block");
        }
        if (!ReceivedBlockTransactions(block, state, pindex, blockPos))
            return error("AcceptBlock(): ReceivedBlockTransactions failed");
    } catch (const std::runtime_error& e) {
        // The failure is local and says nothing about the block, so the entry is not marked failed
        // on this path.
        return AbortNode(state, std::string("System error: ") + e.what());
    }
    return true;
}

} // namespace

bool AcceptBlock(const CBlock& block, CValidationState& state, const CChainParams& chainparams, CBlockIndex** ppindex,
                 bool fRequested, const CDiskBlockPos* dbp, bool* fNewBlock, const CDataStream* pssRecord)
{
    const Consensus::Params& consensus = chainparams.GetConsensus();
    if (fNewBlock) *fNewBlock = false;
    CBlockIndex* pindex = nullptr;
    const bool fHeaderAccepted = AcceptBlockHeader(block, state, chainparams, &pindex, block.IsProofOfStake());
    // Handed out before the result is looked at: a header refused as a known failed one still has
    // an entry, while one refused by a check leaves this null.
    if (ppindex) *ppindex = pindex;
    if (!fHeaderAccepted) return false;

    // This return and the next count as success with *fNewBlock still false, so a duplicate or
    // unwanted block is not treated as an error.
    if (pindex->nStatus & BLOCK_HAVE_DATA) return true;
    if (!fRequested && !WorthStoringUnrequested(pindex)) return true;
    // Set ahead of the checks, so it stays true for a new block that then fails them.
    if (fNewBlock) *fNewBlock = true;

    if (!CheckBlock(block, state, consensus) || !ContextualCheckBlock(block, state, consensus, pindex->pprev)) {
        // A block damaged in transit must stay acceptable in its true form.
        if (state.IsRejected() && !state.IsCorruptionPossible()) {
            // From now on AcceptBlockHeader refuses this hash, and new headers that name it as
            // their parent.
            pindex->nStatus |= BLOCK_FAILED_SELF;
            setDirtyBlockIndex.insert(pindex);
        }
        return error("%s: %s", __func__, FormatStateMessage(state));
    }
    // The header was marked as staked by its height alone; here the body has to agree. With
    // nLastPowHeight at 1000, a mined block passes at height 1000 and is refused at 1001, before
    // anything is written.
    if (!block.IsProofOfStake() && pindex->nHeight > consensus.nLastPowHeight)
        return state.Reject(100, error("%s: reject proof-of-work at height %d", __func__, pindex->nHeight),
                            REJECT_CONSENSUS_INVALID, "bad-pow-height");

    if (!StoreBlock(block, state, chainparams, pindex, dbp, pssRecord)) return false;
    bool fPruneDue;
    {
        // The flag is copied under its own lock, which is released again before the flush is
        // entered.
        LOCK(cs_LastBlockFile);
        fPruneDue = fCheckForPruning;
    }
    if (fPruneDue) FlushStateToDisk(state, FLUSH_NONE);
    return true;
}

namespace {

// Every peer of this network signs its staked blocks in strict DER with a low S and leaves mined blocks unsigned,
// so a block from a peer that does otherwise is refused whatever version the peer claims.
bool CheckPeerBlockSignatureEncoding(const CBlock& block, CValidationState& state)
{
    // Two passes that differ only in the low S demand, so the log tells a malformed signature from
    // one whose S is too high.
    if (!HasPeerBlockSignatureEncoding(block, false))
        return state.Reject(100, error("ProcessNewBlock(): bad block signature encoding"), REJECT_CONSENSUS_INVALID,
                            "bad-block-signature-encoding");
    if (!HasPeerBlockSignatureEncoding(block, true))
        return state.Reject(100, error("ProcessNewBlock(): bad block signature encoding (low-s)"),
                            REJECT_CONSENSUS_INVALID, "bad-block-signature-encoding");
    return true;
}

} // namespace

bool ProcessNewBlock(CValidationState& state, const CChainParams& chainparams, const CBlockSender* pfrom,
                     const CBlock* pblock, bool fForceProcessing, const CDiskBlockPos* dbp, bool fMayBanPeerIfInvalid,
                     bool fActivate, const CDataStream* pssRecord, BlocksAtHand* pAtHand)
{
    // Reads nothing but the block, so it runs before cs_main is taken. Blocks without a sending
    // peer skip it.
    if (pfrom != nullptr && !CheckPeerBlockSignatureEncoding(*pblock, state)) return false;

    bool fAccepted;
    {
        LOCK(cs_main);
        // Peer message processing forgets the request of a block that was asked for.
        CPeerInterface* pPeers = GetPeerInterface();
        // BlockReceived stands on the left so that it runs even with fForceProcessing set; the
        // other way round, the short circuit would leave the request on record.
        const bool fRequested = (pPeers != nullptr && pPeers->BlockReceived(pblock->GetHash())) || fForceProcessing;
        CBlockIndex* pindex = nullptr;
        bool fNewBlock = false;
        fAccepted = AcceptBlock(*pblock, state, chainparams, &pindex, fRequested, dbp, &fNewBlock, pssRecord);
        if (pindex != nullptr && pfrom != nullptr) {
            // Recorded for a refused block as well, provided it has an entry. A later sender of
            // the same block replaces the earlier one.
            mapBlockSource[pindex->GetBlockHash()] = std::make_pair(pfrom->nodeId, fMayBanPeerIfInvalid);
            if (fNewBlock && pfrom->pnLastNewBlockTime != nullptr) *pfrom->pnLastNewBlockTime = GetTime();
        }
        CheckBlockIndex(chainparams.GetConsensus());
    }
    if (!fAccepted) return error("%s: AcceptBlock FAILED", __func__);

    // cs_main is free again from here on, as ActivateBestChain works from the candidates that
    // acceptance left behind.
    NotifyHeaderTip();
    if (fActivate && !ActivateBestChain(state, chainparams, pblock, pAtHand))
        return error("%s: ActivateBestChain failed", __func__);
    return true;
}
