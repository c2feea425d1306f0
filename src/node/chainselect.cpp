#include "node/chainselect.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/blockreadahead.h"
#include "node/blockstorage.h"
#include "node/chainstate.h"
#include "node/chaintip.h"
#include "node/checkblockindex.h"
#include "node/flush.h"
#include "node/mempoolaccept.h"
#include "node/mempoollimits.h"
#include "node/peerinterface.h"
#include "node/txmempool.h"
#include "node/txverify.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "node/warnings.h"
#include "primitives/block.h"
#include "util/bgdelete.h"
#include "util/logging.h"
#include "util/shutdown.h"
#include "util/ui_interface.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "util/validationinterface.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <memory>

namespace {

const CTipSteps nodeTipSteps = {ConnectTip, DisconnectTip};
std::atomic<const CTipSteps*> pTipSteps{&nodeTipSteps};

// The best header the user interface was last told about.
CBlockIndex* pindexHeaderOld GUARDED_BY(cs_main) = nullptr;

void EraseCandidate(CBlockIndex* pindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main) { setBlockIndexCandidates.erase(pindex); }

void MarkFailed(CBlockIndex* pindex, BlockStatus nFlag) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    pindex->nStatus |= nFlag;
    setDirtyBlockIndex.insert(pindex);
}

// pindexBest's chain cannot be activated because pindexBroken, an ancestor outside the active chain, failed or
// lacks its data: the chain down to pindexBroken leaves the candidates, marked as descending from a failed
// block, or waiting in mapBlocksUnlinked for the missing data.
void DropBrokenChain(CBlockIndex* pindexBest, CBlockIndex* pindexBroken) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    const bool fFailed = (pindexBroken->nStatus & BLOCK_FAILED_MASK) != 0;
    const bool fMissingData = (pindexBroken->nStatus & BLOCK_HAVE_DATA) == 0;
    if (fFailed && (pindexBestInvalid == nullptr || pindexBestInvalid->nChainWork < pindexBest->nChainWork))
        pindexBestInvalid = pindexBest;
    for (CBlockIndex* pindex = pindexBest; pindex != pindexBroken; pindex = pindex->pprev) {
        if (fFailed) MarkFailed(pindex, BLOCK_FAILED_ANCESTOR);
        if (fMissingData) mapBlocksUnlinked.insert(std::make_pair(pindex->pprev, pindex));
        EraseCandidate(pindex);
    }
    EraseCandidate(pindexBroken);
}

// The best candidate whose chain down to the active chain is complete and not failed, or null.
CBlockIndex* FindMostWorkChain() EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    while (!setBlockIndexCandidates.empty()) {
        CBlockIndex* pindexBest = *setBlockIndexCandidates.rbegin();
        CBlockIndex* pindexBroken = nullptr;
        for (CBlockIndex* pindex = pindexBest; pindex != nullptr && !chainActive.Contains(pindex);
             pindex = pindex->pprev) {
            assert(pindex->nChainTx != 0 || pindex->nHeight == 0);
            if ((pindex->nStatus & BLOCK_FAILED_MASK) || !(pindex->nStatus & BLOCK_HAVE_DATA)) {
                pindexBroken = pindex;
                break;
            }
        }
        if (pindexBroken == nullptr) return pindexBest;
        DropBrokenChain(pindexBest, pindexBroken);
    }
    return nullptr;
}

// Pool transactions that the shorter or different chain makes invalid go: no longer final, sequence locks unmet,
// or spending a coinbase or coinstake that is gone or immature.
void RemoveMempoolForReorg() EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    mempool.removeForReorg(pcoinsTip.get(), chainActive.Tip()->nHeight + 1, LOCKTIME_FLAGS_STANDARD);
}

// After blocks were disconnected: the pool is repaired and cut back to its limits.
void UpdateMempoolForReorg() EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    RemoveMempoolForReorg();
    // Transactions put back from disconnected blocks entered the pool past its limits; they are applied again.
    LimitMempoolSize(mempool, GetMempoolSizeLimit(), GetMempoolExpiry());
}

// One pass of chain selection towards pindexMostWork: disconnects down to the fork point, then connects at most
// MAX_BLOCKS_PER_PASS blocks, stopping early once the tip has more work than pindexToBeat (the tip from before the
// move towards this target began). fInvalidFound tells that a block of the target's chain broke a rule.
//
// With the node's own tip steps, the next block of the row is started (its transactions applied and its script
// checks queued, StartConnectTip) before the block below is finished (its checks awaited and the tip moved), so
// that the script-check threads verify the one while the validating thread finishes the other. For that the block
// below is applied to the tip's coins first (ApplyPendingTip) and taken back out if it fails, all under cs_main.
// The block started last may wait in *ppPending for the next pass, with cs_main released in between: a pass takes
// it up only while it still sits on the tip and on the way to the target, and drops it otherwise.
//
// Such a pass goes on for up to PIPELINED_BLOCKS_PER_PASS blocks of a row before it lets others see the tip, and
// every block it will finish itself is started straight on the tip's coins; only the one left waiting for the next
// pass gets a cache of its own, as other threads may look at the tip's coins in between. The flush check of a block
// runs only once nothing unverified sits in the tip's coins above it, so when the tip's coins have no room for the
// next block it is not started: the block below meets its check, the pass stops, and the next pass starts that block
// on the tip's coins as they are after a flush. Every block meets the check.
class CSelectionPass
{
public:
    CSelectionPass(CValidationState& stateIn, const CChainParams& chainparamsIn, CBlockIndex* pindexMostWorkIn,
                   const CBlock* pblockIn, BlocksAtHand* pAtHandIn, CBlockReadAhead* pReadAheadIn,
                   std::unique_ptr<CPendingTip>* ppPendingIn, CBackgroundDeleter* pDeleterIn,
                   bool fLeaveTargetStartedIn)
        : state(stateIn), chainparams(chainparamsIn), pindexMostWork(pindexMostWorkIn), pblock(pblockIn),
          pAtHand(pAtHandIn), pReadAhead(pReadAheadIn), ppPending(ppPendingIn), pDeleter(pDeleterIn),
          fLeaveTargetStarted(fLeaveTargetStartedIn)
    {
    }

    bool Run(const CBlockIndex* pindexToBeat, bool& fInvalidFound) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // The first block connected whose chain had more work than pindexToBeat: where a pass of one block at a time
    // would have let others see the tip first; null when none did.
    const CBlockIndex* FirstBetter() const { return pindexFirstBetter; }

private:
    bool DisconnectToFork(const CBlockIndex* pindexFork, bool& fDisconnected) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // The target's ancestors above nHeight, at most MAX_BLOCKS_PER_PASS of them, highest first.
    std::vector<CBlockIndex*> BlocksToConnect(int nHeight) const;
    bool ConnectBlocks(const std::vector<CBlockIndex*>& vpindex, const CBlockIndex* pindexToBeat, bool& fInvalidFound)
        EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // Connects one block through the tip steps, or finishes it as the pending block, starting the next first,
    // straight on the tip's coins when fNextOnTip (the pass will finish it too), when they have room for it; without
    // room the next is not started, and fCoinsFull tells the pass to stop.
    bool ConnectOne(CBlockIndex* pindexConnect, CBlockIndex* pindexNext, bool fNextOnTip)
        EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // The block for pindex when it is in memory: the one just received, one just stored (taken out of the blocks at
    // hand), or the next the reader has; else null.
    std::shared_ptr<const CBlock> BlockInMemory(const CBlockIndex* pindex, const CBlock*& pblockGiven);
    // Starts pindex, straight on the tip's coins when fOnTip; null, with fCoinsFull set and its block given back,
    // when fRoomCheck finds that the tip's coins have no room for it.
    std::unique_ptr<CPendingTip> Start(CBlockIndex* pindex, bool fOnTip, bool fRoomCheck = false)
        EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // Returns a block taken for a start that did not happen to where the next pass finds it.
    void GiveBack(const CBlockIndex* pindex, std::shared_ptr<const CBlock> pblockRead);
    bool Pipelined() const { return ppPending != nullptr && pTipSteps.load() == &nodeTipSteps; }

    CValidationState& state;
    const CChainParams& chainparams;
    CBlockIndex* const pindexMostWork;
    // The block just received when it is the target itself, else null.
    const CBlock* const pblock;
    // The blocks on the way, read ahead; may be null.
    // The blocks just stored; may be null. The reader never reads these.
    BlocksAtHand* const pAtHand;
    CBlockReadAhead* const pReadAhead;
    // The started block carried from pass to pass; null: blocks are connected one at a time.
    std::unique_ptr<CPendingTip>* const ppPending;
    // Where finished blocks go to be freed; may be null.
    CBackgroundDeleter* const pDeleter;
    // More blocks may follow the target before the next pass: the target is left started for that pass.
    const bool fLeaveTargetStarted;
    const CBlockIndex* pindexFirstBetter = nullptr;
    // The tip's coins had no room for the block after the last one connected, which was not started.
    bool fCoinsFull = false;
};

// A started block is taken up only where a pass would connect it next: on the tip, on the way to the target.
void DropStalePending(std::unique_ptr<CPendingTip>& pending, const CBlockIndex* pindexMostWork)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (!pending) return;
    const CBlockIndex* pindex = pending->pindex;
    if (pindex->pprev != chainActive.Tip() || pindexMostWork->GetAncestor(pindex->nHeight) != pindex) pending.reset();
}

bool CSelectionPass::Run(const CBlockIndex* pindexToBeat, bool& fInvalidFound)
{
    if (ppPending != nullptr && !Pipelined()) ppPending->reset();
    const CBlockIndex* pindexFork = chainActive.FindFork(pindexMostWork);
    bool fDisconnected = false;
    if (!DisconnectToFork(pindexFork, fDisconnected)) return false;

    std::vector<CBlockIndex*> vpindexToConnect;
    const int nForkHeight = pindexFork ? pindexFork->nHeight : -1;
    if (nForkHeight != pindexMostWork->nHeight) {
        vpindexToConnect = BlocksToConnect(nForkHeight);
        if (!ConnectBlocks(vpindexToConnect, pindexToBeat, fInvalidFound)) return false;
    }

    if (fDisconnected) UpdateMempoolForReorg();
    mempool.check(pcoinsTip.get());
    if (fInvalidFound)
        CheckForkWarningConditionsOnNewFork(vpindexToConnect.back());
    else
        CheckForkWarningConditions();
    return true;
}

bool CSelectionPass::DisconnectToFork(const CBlockIndex* pindexFork, bool& fDisconnected)
{
    const CTipSteps* psteps = pTipSteps.load();
    while (chainActive.Tip() != nullptr && chainActive.Tip() != pindexFork) {
        if (!psteps->Disconnect(state, chainparams, false)) return false;
        fDisconnected = true;
    }
    return true;
}

std::vector<CBlockIndex*> CSelectionPass::BlocksToConnect(int nHeight) const
{
    const int nEndHeight = std::min(nHeight + MAX_BLOCKS_PER_PASS, pindexMostWork->nHeight);
    std::vector<CBlockIndex*> vpindex;
    for (CBlockIndex* pindex = pindexMostWork->GetAncestor(nEndHeight); pindex && pindex->nHeight > nHeight;
         pindex = pindex->pprev)
        vpindex.push_back(pindex);
    return vpindex;
}

std::shared_ptr<const CBlock> CSelectionPass::BlockInMemory(const CBlockIndex* pindex, const CBlock*& pblockGiven)
{
    pblockGiven = pindex == pindexMostWork ? pblock : nullptr;
    if (pblockGiven != nullptr) return nullptr;
    if (pAtHand != nullptr) {
        const auto it = pAtHand->find(pindex->GetBlockHash());
        if (it != pAtHand->end()) {
            // The connection is its last holder, so that a long run holds only the blocks still to come, and each
            // goes with its connection to where finished blocks are freed.
            std::shared_ptr<const CBlock> pblockAtHand = std::move(it->second);
            pAtHand->erase(it);
            return pblockAtHand;
        }
    }
    if (pReadAhead == nullptr) return nullptr;
    return pReadAhead->Take(pindex);
}

void CSelectionPass::GiveBack(const CBlockIndex* pindex, std::shared_ptr<const CBlock> pblockRead)
{
    if (!pblockRead) return;
    if (pReadAhead != nullptr && pReadAhead->PutBack(pindex, pblockRead)) return;
    if (pAtHand != nullptr) pAtHand->emplace(pindex->GetBlockHash(), std::move(pblockRead));
}

std::unique_ptr<CPendingTip> CSelectionPass::Start(CBlockIndex* pindex, bool fOnTip, bool fRoomCheck)
{
    const CBlock* pblockGiven = nullptr;
    std::shared_ptr<const CBlock> pblockRead = BlockInMemory(pindex, pblockGiven);
    if (pblockGiven == nullptr && !pblockRead) {
        // Read here to be looked at first; a block that cannot be read is left for StartConnectTip to report.
        auto pblockDisk = std::make_shared<CBlock>();
        if (ReadBlockFromDisk(*pblockDisk, pindex, chainparams.GetConsensus())) pblockRead = std::move(pblockDisk);
    }
    const CBlock* pblockStart = pblockGiven != nullptr ? pblockGiven : pblockRead.get();
    if (pblockStart == nullptr) return StartConnectTip(chainparams, pindex, nullptr, nullptr, fOnTip);
    // Started now, a block without room would go over the limit on the tip's coins, or hold a copy of the coins it
    // spends in a cache of its own while the block below flushes the tip's: it waits for the next pass instead,
    // and starts there on the tip's coins after the flush.
    if (fRoomCheck && !TipCoinsHaveRoomFor(*pblockStart)) {
        fCoinsFull = true;
        GiveBack(pindex, std::move(pblockRead));
        return nullptr;
    }
    // The coins it spends are fetched into the tip's coins at once, also for a block started in a cache of its own,
    // which finds them there: its connection would read them from the coin database one at a time, and after a
    // flush that is nearly all of them.
    FetchTipCoinsFor(*pblockStart);
    return StartConnectTip(chainparams, pindex, pblockGiven, std::move(pblockRead), fOnTip);
}

bool CSelectionPass::ConnectOne(CBlockIndex* pindexConnect, CBlockIndex* pindexNext, bool fNextOnTip)
{
    if (!Pipelined()) {
        const CBlock* pblockGiven = nullptr;
        std::shared_ptr<const CBlock> pblockRead = BlockInMemory(pindexConnect, pblockGiven);
        return pTipSteps.load()->Connect(state, chainparams, pindexConnect,
                                         pblockGiven != nullptr ? pblockGiven : pblockRead.get());
    }
    std::unique_ptr<CPendingTip>& pending = *ppPending;
    fCoinsFull = false;
    // A block not started by the one before is finished here and now, with cs_main held throughout.
    if (!pending) pending = Start(pindexConnect, true);
    assert(pending->pindex == pindexConnect);
    // The stake kernel of a proof-of-stake block (from protocol V3 on) is looked up in the transaction index and
    // the active chain, which hold the block below only once it is finished; nor is anything started on a block
    // that already failed, or without script threads to verify the one below meanwhile.
    const bool fKernelCheck = pindexNext != nullptr && pindexNext->IsProofOfStake() &&
                              chainparams.GetConsensus().IsProtocolV3(static_cast<int64_t>(pindexNext->nTime));
    std::unique_ptr<CPendingTip> next;
    if (pindexNext != nullptr && pending->Started() && pindexConnect->pprev != nullptr && nScriptCheckThreads > 0 &&
        !fKernelCheck) {
        if (!pending->Applied()) ApplyPendingTip(*pending);
        try {
            next = Start(pindexNext, fNextOnTip, true);
        } catch (...) {
            TakeBackPendingTip(*pending);
            throw;
        }
    }
    const bool fOk = FinishConnectTip(state, chainparams, *pending, next.get());
    if (!fOk) next.reset();
    // A finished block holds thousands of allocations (transactions, undo data, checks): they are freed elsewhere.
    if (fOk && pDeleter != nullptr) pDeleter->Delete(std::shared_ptr<CPendingTip>(std::move(pending)));
    pending = std::move(next);
    return fOk;
}

bool CSelectionPass::ConnectBlocks(const std::vector<CBlockIndex*>& vpindex, const CBlockIndex* pindexToBeat,
                                   bool& fInvalidFound)
{
    int nConnected = 0;
    for (auto it = vpindex.rbegin(); it != vpindex.rend(); ++it) {
        CBlockIndex* pindexConnect = *it;
        CBlockIndex* pindexNext = std::next(it) != vpindex.rend() ? *std::next(it) : nullptr;
        // Whether the pass goes on after this block, should it connect: decided before, as the next block is
        // started straight on the tip's coins only when this pass will finish it.
        const bool fBetter = pindexToBeat == nullptr || pindexConnect->nChainWork > pindexToBeat->nChainWork;
        // The target waits started, in a cache of its own, while the blocks that follow it are stored.
        const bool fTargetWaits = fLeaveTargetStarted && pindexNext == pindexMostWork;
        const bool fGoOn = !fBetter || (Pipelined() && nConnected + 1 < PIPELINED_BLOCKS_PER_PASS && !fTargetWaits);
        if (!ConnectOne(pindexConnect, pindexNext, fGoOn)) {
            // A local failure ends selection; a broken rule only ends this pass.
            if (!state.IsRejected()) return false;
            if (!state.IsCorruptionPossible()) InvalidChainFound(vpindex.back());
            state = CValidationState();
            fInvalidFound = true;
            return true;
        }
        PruneBlockIndexCandidates();
        nConnected++;
        if (fBetter && pindexFirstBetter == nullptr) pindexFirstBetter = pindexConnect;
        // Better off than before: let others see the new tip before going on; also when the tip's coins had no
        // room for the next block, which the next pass starts after this one's flush check.
        if (!fGoOn || (fBetter && fCoinsFull)) break;
    }
    // Only a block in a cache of its own waits for the next pass.
    assert(ppPending == nullptr || !*ppPending || !(*ppPending)->Applied());
    return true;
}

// Tells the user interface and the peers about a new tip, without cs_main.
void NotifyNewTip(const CBlockIndex* pindexNewTip, const CBlockIndex* pindexFork, bool fInitialDownload, int nNewHeight)
{
    uiInterface.NotifyBlockTip(fInitialDownload, pindexNewTip);
    if (fInitialDownload) return;
    std::vector<uint256> vHashes;
    for (const CBlockIndex* pindex = pindexNewTip; pindex != pindexFork && vHashes.size() < MAX_BLOCKS_TO_ANNOUNCE;
         pindex = pindex->pprev)
        vHashes.push_back(pindex->GetBlockHash());
    if (vHashes.empty()) return;
    std::reverse(vHashes.begin(), vHashes.end());
    CPeerInterface* pPeers = GetPeerInterface();
    if (pPeers != nullptr) pPeers->AnnounceBlocks(vHashes, nNewHeight);
    GetMainSignals().UpdatedBlockTip(pindexNewTip);
}

// Keeps a reader ahead of the connecting thread along the way from the tip to pindexMostWork, one that starts
// at the block after the tip; none when the way is not a plain row of at least two blocks to connect (a
// reorganisation disconnects first, and a lone block is read no sooner ahead). pblock, when it is the target, is
// in memory and not read.
void KeepReadAhead(std::unique_ptr<CBlockReadAhead>& readahead, const CBlockIndex* pindexMostWork, bool fTargetInMemory,
                   const BlocksAtHand* pAtHand, const CPendingTip* pPending, const Consensus::Params& params)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    // A started block was taken from the reader already: the row goes on above it.
    const CBlockIndex* pindexTip = pPending != nullptr ? pPending->pindex : chainActive.Tip();
    const int nNextHeight = pindexTip ? pindexTip->nHeight + 1 : 0;
    int nLastHeight = std::min(pindexMostWork->nHeight - (fTargetInMemory ? 1 : 0), nNextHeight + READ_AHEAD_SPAN - 1);
    // The row ends below the first block at hand: reading it again would only cost the reader's time.
    if (pAtHand != nullptr && !pAtHand->empty()) {
        for (const CBlockIndex* pindex = pindexMostWork->GetAncestor(nLastHeight);
             pindex != nullptr && pindex->nHeight >= nNextHeight; pindex = pindex->pprev) {
            if (pAtHand->count(pindex->GetBlockHash())) nLastHeight = pindex->nHeight - 1;
        }
    }
    const bool fRow = pindexTip == nullptr || pindexMostWork->GetAncestor(pindexTip->nHeight) == pindexTip;
    if (!fRow || nLastHeight <= nNextHeight) {
        readahead.reset();
        return;
    }
    const CBlockIndex* pindexNext = pindexMostWork->GetAncestor(nNextHeight);
    if (readahead && readahead->IsNext(pindexNext)) return;
    readahead.reset();
    std::vector<const CBlockIndex*> vpindex(nLastHeight - nNextHeight + 1);
    for (const CBlockIndex* pindex = pindexMostWork->GetAncestor(nLastHeight); pindex && pindex->nHeight >= nNextHeight;
         pindex = pindex->pprev)
        vpindex[pindex->nHeight - nNextHeight] = pindex;
    readahead.reset(new CBlockReadAhead(vpindex, params));
}

} // namespace

void PruneBlockIndexCandidates()
{
    auto it = setBlockIndexCandidates.begin();
    while (it != setBlockIndexCandidates.end() && CBlockIndexWorkComparator()(*it, chainActive.Tip()))
        it = setBlockIndexCandidates.erase(it);
    // The tip itself, or something at least as good, always stays.
    assert(!setBlockIndexCandidates.empty());
}

bool ActivateBestChain(CValidationState& state, const CChainParams& chainparams, const CBlock* pblock,
                       BlocksAtHand* pAtHand, const StoreArrivedBlocks& fnStoreArrived)
{
    const uint256 hashBlock = pblock ? pblock->GetHash() : uint256();
    CBlockIndex* pindexMostWork = nullptr;
    const CBlockIndex* pindexToBeat = nullptr;
    CBlockIndex* pindexNewTip = nullptr;
    std::unique_ptr<CBlockReadAhead> readahead;
    // Frees the blocks of a row once they are connected; made with the first reader or blocks at hand.
    std::unique_ptr<CBackgroundDeleter> deleter;
    // The block started last, waiting to be finished by the next pass.
    std::unique_ptr<CPendingTip> pending;
    do {
        boost::this_thread::interruption_point();
        if (ShutdownRequested()) break;

        const CBlockIndex* pindexFork;
        const CBlockIndex* pindexFirstBetter;
        bool fInitialDownload;
        {
            LOCK(cs_main);
            CBlockIndex* pindexOldTip = chainActive.Tip();
            // A target that left the candidates (invalidated, or passed by another caller's selection) is
            // searched again, so that two callers never pull the chain back and forth.
            if (pindexMostWork == nullptr || setBlockIndexCandidates.count(pindexMostWork) == 0) {
                pindexMostWork = FindMostWorkChain();
                pindexToBeat = pindexOldTip;
            }
            if (pindexMostWork == nullptr || pindexMostWork == pindexOldTip) return true;

            bool fInvalidFound = false;
            const CBlock* pblockTarget = pblock && pindexMostWork->GetBlockHash() == hashBlock ? pblock : nullptr;
            DropStalePending(pending, pindexMostWork);
            KeepReadAhead(readahead, pindexMostWork, pblockTarget != nullptr, pAtHand, pending.get(),
                          chainparams.GetConsensus());
            if ((readahead || (pAtHand != nullptr && !pAtHand->empty())) && !deleter)
                deleter = std::make_unique<CBackgroundDeleter>("corvane-freeblk");
            CSelectionPass pass(state, chainparams, pindexMostWork, pblockTarget, pAtHand, readahead.get(), &pending,
                                deleter.get(), static_cast<bool>(fnStoreArrived));
            if (!pass.Run(pindexToBeat, fInvalidFound)) return false;
            if (fInvalidFound) pindexMostWork = nullptr;
            pindexFirstBetter = pass.FirstBetter();

            pindexNewTip = chainActive.Tip();
            pindexFork = chainActive.FindFork(pindexOldTip);
            fInitialDownload = IsInitialBlockDownload();
        }
        if (pindexFork != pindexNewTip) {
            // Others hear of each tip that passes of one block at a time would have shown them, oldest first: the
            // first block that beat the old tip (connected blocks stay, so it is below the new tip), then each above.
            const CBlockIndex* pindexLowest = pindexFirstBetter != nullptr ? pindexFirstBetter : pindexNewTip;
            std::vector<const CBlockIndex*> vpindexShown;
            for (const CBlockIndex* pindex = pindexNewTip; pindex != pindexLowest->pprev; pindex = pindex->pprev)
                vpindexShown.push_back(pindex);
            const CBlockIndex* pindexBelow = pindexFork;
            for (auto it = vpindexShown.rbegin(); it != vpindexShown.rend(); ++it) {
                NotifyNewTip(*it, pindexBelow, fInitialDownload, (*it)->nHeight);
                pindexBelow = *it;
            }
        }
        // What was stored meanwhile may lead further: the target is searched again.
        if (fnStoreArrived && fnStoreArrived()) pindexMostWork = nullptr;
    } while (pindexNewTip != pindexMostWork);
    pending.reset();

    CheckBlockIndex(chainparams.GetConsensus());
    return FlushStateToDisk(state, FLUSH_PERIODIC);
}

bool InvalidateBlock(CValidationState& state, const CChainParams& chainparams, CBlockIndex* pindex)
{
    MarkFailed(pindex, BLOCK_FAILED_SELF);
    EraseCandidate(pindex);

    const CTipSteps* psteps = pTipSteps.load();
    while (chainActive.Contains(pindex)) {
        CBlockIndex* pindexWalk = chainActive.Tip();
        MarkFailed(pindexWalk, BLOCK_FAILED_ANCESTOR);
        EraseCandidate(pindexWalk);
        if (!psteps->Disconnect(state, chainparams, false)) {
            RemoveMempoolForReorg();
            return false;
        }
    }
    LimitMempoolSize(mempool, GetMempoolSizeLimit(), GetMempoolExpiry());

    // The blocks that ranked below the old tip may be the best again.
    for (const BlockMap::value_type& entry : mapBlockIndex) {
        CBlockIndex* pindexCandidate = entry.second;
        if (pindexCandidate->IsValid(BLOCK_VALID_TRANSACTIONS) && pindexCandidate->nChainTx != 0 &&
            !CBlockIndexWorkComparator()(pindexCandidate, chainActive.Tip()))
            setBlockIndexCandidates.insert(pindexCandidate);
    }

    InvalidChainFound(pindex);
    RemoveMempoolForReorg();
    uiInterface.NotifyBlockTip(IsInitialBlockDownload(), pindex->pprev);
    return true;
}

bool ResetBlockFailureFlags(CBlockIndex* pindex)
{
    const int nHeight = pindex->nHeight;
    for (const BlockMap::value_type& entry : mapBlockIndex) {
        CBlockIndex* pindexReset = entry.second;
        if (pindexReset->IsValid() || pindexReset->GetAncestor(nHeight) != pindex) continue;
        pindexReset->nStatus &= ~BLOCK_FAILED_MASK;
        setDirtyBlockIndex.insert(pindexReset);
        if (pindexReset->IsValid(BLOCK_VALID_TRANSACTIONS) && pindexReset->nChainTx != 0 &&
            (chainActive.Tip() == nullptr || CBlockIndexWorkComparator()(chainActive.Tip(), pindexReset)))
            setBlockIndexCandidates.insert(pindexReset);
        if (pindexReset == pindexBestInvalid) pindexBestInvalid = nullptr;
    }
    for (CBlockIndex* pindexAncestor = pindex; pindexAncestor != nullptr; pindexAncestor = pindexAncestor->pprev) {
        if (pindexAncestor->nStatus & BLOCK_FAILED_MASK) {
            pindexAncestor->nStatus &= ~BLOCK_FAILED_MASK;
            setDirtyBlockIndex.insert(pindexAncestor);
        }
    }
    return true;
}

void NotifyHeaderTip()
{
    bool fNotify = false;
    bool fInitialDownload = false;
    const CBlockIndex* pindexHeader = nullptr;
    {
        LOCK(cs_main);
        pindexHeader = pindexBestHeader;
        if (pindexHeader != pindexHeaderOld) {
            fNotify = true;
            fInitialDownload = IsInitialBlockDownload();
            pindexHeaderOld = pindexBestHeader;
        }
    }
    if (fNotify) uiInterface.NotifyHeaderTip(fInitialDownload, pindexHeader);
}

void SetTipSteps(const CTipSteps* psteps) { pTipSteps = psteps ? psteps : &nodeTipSteps; }
