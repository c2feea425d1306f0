/*
 * Re-runs consensus checks against scratch coin views, for a candidate block on the tip or for the
 * newest blocks of the active chain. The chain check walks from the tip towards genesis and keeps
 * its position, totals and fault in a CVerifyWalk. From level 3 it also undoes blocks in one
 * in-memory view, and at level 4 it then connects them again in ascending order. That view must
 * stay in step with walk.pindexState, because undoing works from the top down and reconnecting
 * starts where undoing stopped. A fault is copied from the walk into the verifier object for the
 * caller.
 */
#include "node/verifydb.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/blockcheck.h"
#include "node/blockconnect.h"
#include "node/blockstorage.h"
#include "node/undo.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/coins.h"
#include "util/datadir.h"
#include "util/logging.h"
#include "util/shutdown.h"
#include "util/tinyformat.h"
#include "util/translation.h"
#include "util/ui_interface.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cassert>

bool TestBlockValidity(CValidationState& state, const CChainParams& chainparams, const CBlock& block,
                       CBlockIndex* pindexPrev, bool fCheckPOW, bool fCheckMerkleRoot, bool /* fCheckSig */)
{
    // The coins below come from the tip's view, so with another parent the block would be judged
    // against outputs that do not match its history.
    assert(pindexPrev && pindexPrev == chainActive.Tip());
    const Consensus::Params& params = chainparams.GetConsensus();
    if (fCheckpointsEnabled && !CheckIndexAgainstCheckpoint(pindexPrev, state, chainparams))
        return error("%s: CheckIndexAgainstCheckpoint(): %s", __func__, state.GetReason());

    // A cache layered over the tip's coins: changes made while connecting land here and are
    // dropped on return, since this function never flushes it.
    CCoinsViewCache viewNew(pcoinsTip.get());
    // A stand-in entry that the block tree never sees. It carries the block's hash so that the checks may name
    // the block without reading through an empty pointer.
    const uint256 hashBlock = block.GetHash();
    CBlockIndex indexDummy(block);
    indexDummy.pBlockHash = &hashBlock;
    indexDummy.pprev = pindexPrev;
    // The entry takes the place the block would have: with the tip at height 500, height 501.
    indexDummy.nHeight = pindexPrev->nHeight + 1;

    // Header rules come first and the coin-dependent ones last. The first failure leaves its
    // verdict in state and ends the sequence.
    if (!ContextualCheckBlockHeader(block, state, params, pindexPrev))
        return error("%s: Consensus::ContextualCheckBlockHeader: %s", __func__, FormatStateMessage(state));
    if (!CheckBlock(block, state, params, fCheckPOW, fCheckMerkleRoot, true))
        return error("%s: Consensus::CheckBlock: %s", __func__, FormatStateMessage(state));
    if (!ContextualCheckBlock(block, state, params, pindexPrev))
        return error("%s: Consensus::ContextualCheckBlock: %s", __func__, FormatStateMessage(state));
    if (!ConnectBlock(block, state, &indexDummy, viewNew, chainparams, true))
        return error("%s: Consensus::ConnectBlock: %s", __func__, FormatStateMessage(state));
    // All checks returned true, so a state that is not valid here means a verdict was recorded but
    // not reported. It also means the caller must pass in a state without an earlier verdict.
    assert(state.IsValid());
    return true;
}

// Opens the progress display at 0. The destructor closes it with 100, whichever way VerifyDB
// returned.
CVerifyDB::CVerifyDB() { uiInterface.ShowProgress(_("Verifying blocks..."), 0); }

CVerifyDB::~CVerifyDB() { uiInterface.ShowProgress("", 100); }

namespace {

// Percentages shown while verifying stay off 0 and 100, so that only the object's own calls open and close the
// display.
int ClampPercent(double dPercent) { return std::max(1, std::min(99, static_cast<int>(dPercent))); }

// nShare percent of the bar spread over the checked depth.
double DepthShare(int nBlocksDone, int nCheckDepth, int nShare)
{
    // The cast comes before the division, as whole numbers would give 0 until the end: 3 blocks of
    // 12 with a share of 50 give 12.5.
    return static_cast<double>(nBlocksDone) / nCheckDepth * nShare;
}

// Gives a null position when the status flag says that no undo data is stored; the level 2 check
// skips such a block.
CDiskBlockPos UndoPosOf(const CBlockIndex& index)
{
    if (!(index.nStatus & BLOCK_HAVE_UNDO_DATA)) return CDiskBlockPos();
    return CDiskBlockPos(index.nFile, index.nUndoDataPos);
}

std::string FileOf(const CBlockIndex& index, const char* prefix)
{
    // Block and undo data share one file number, so the prefix alone picks the file; the offset
    // does not matter here and is 0.
    return GetBlockPosFilename(CDiskBlockPos(index.nFile, 0), prefix).string();
}

// Where the walk back from the tip stands.
struct CVerifyWalk {
    // VerifyDB fills the first four members by position in a brace initialiser, so their order
    // must not change.
    const CBlockIndex* pindexTip;
    int nCheckLevel;
    int nCheckDepth;
    // The lowest block disconnected so far from the throw-away view (the tip while none was).
    CBlockIndex* pindexState;
    // The lowest block whose disconnection was not clean, if any.
    CBlockIndex* pindexFailure = nullptr;
    int nGoodTransactions = 0;
    VerifyFault fault = VerifyFault::NONE;
    std::string strFaultDetail{};

    // Records the first fault, with its text for the user, and returns false.
    bool Fault(VerifyFault faultFound, const std::string& strDetail)
    {
        // Overwrites without a test. The first fault is the one kept because each caller gives up
        // as soon as this returns false.
        fault = faultFound;
        strFaultDetail = strDetail;
        return false;
    }
};

// Shared by the walk down and the reconnection, so an unreadable block gives the same log line and
// user text in both.
bool BlockUnreadable(CVerifyWalk& walk, const CBlockIndex& index)
{
    error("VerifyDB(): *** ReadBlockFromDisk failed at %d, hash=%s", index.nHeight, index.GetBlockHash().ToString());
    return walk.Fault(VerifyFault::BLOCK_DATA,
                      strprintf("block %d cannot be read from %s", index.nHeight, FileOf(index, BLOCK_FILE_PREFIX)));
}

// The checks of one block below the tip; false (logged) at the first fault.
bool VerifyOneBlock(const CChainParams& chainparams, CVerifyWalk& walk, CBlockIndex* pindex, CCoinsViewCache& coins)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    CBlock block;
    // The read comes before the level tests because levels 1 and 3 both work on this copy.
    if (!ReadBlockFromDisk(block, pindex, chainparams.GetConsensus())) return BlockUnreadable(walk, *pindex);

    CValidationState state;
    if (walk.nCheckLevel >= 1 && !CheckBlock(block, state, chainparams.GetConsensus(), true, true, true)) {
        error("%s: *** found bad block at %d, hash=%s (%s)\n", "VerifyDB", pindex->nHeight,
              pindex->GetBlockHash().ToString(), FormatStateMessage(state));
        return walk.Fault(VerifyFault::BLOCK_DATA,
                          strprintf("block %d in %s is damaged", pindex->nHeight, FileOf(*pindex, BLOCK_FILE_PREFIX)));
    }

    if (walk.nCheckLevel >= 2) {
        const CDiskBlockPos pos = UndoPosOf(*pindex);
        CBlockUndo undo;
        // The parent exists here, as the loop in VerifyDB ends before genesis.
        if (!pos.IsNull() && !UndoReadFromDisk(undo, pos, pindex->pprev->GetBlockHash())) {
            error("VerifyDB(): *** found bad undo data at %d, hash=%s\n", pindex->nHeight,
                  pindex->GetBlockHash().ToString());
            return walk.Fault(VerifyFault::UNDO_DATA, strprintf("the undo data of block %d cannot be read from %s",
                                                                pindex->nHeight, FileOf(*pindex, UNDO_FILE_PREFIX)));
        }
    }

    const size_t nTipUsage = pcoinsTip ? pcoinsTip->DynamicMemoryUsage() : 0;
    // Undoing needs an unbroken run from the tip. If block 90 is skipped for lack of memory,
    // pindexState stays at 90 while the walk moves on to 89, so the comparison fails for all
    // deeper blocks and they get just the lower-level checks. The scratch view and the tip's cache
    // count together against the limit.
    if (walk.nCheckLevel >= 3 && pindex == walk.pindexState &&
        coins.DynamicMemoryUsage() + nTipUsage <= nCoinCacheUsage) {
        // Two outcomes are kept apart: a false result ends the check at once, while an unclean
        // undo is noted and the walk goes on, so that the lowest such block gets reported.
        bool fClean = true;
        if (!DisconnectBlock(block, state, pindex, coins, &fClean)) {
            error("VerifyDB(): *** irrecoverable inconsistency in block data at %d, hash=%s", pindex->nHeight,
                  pindex->GetBlockHash().ToString());
            // The undo data read back whole, so it belongs to another block or lacks entries.
            return walk.Fault(VerifyFault::UNDO_DATA,
                              strprintf("the undo data of block %d in %s does not fit the block", pindex->nHeight,
                                        FileOf(*pindex, UNDO_FILE_PREFIX)));
        }
        // The view now describes the coins as of the parent, and the next call compares its block
        // with this marker.
        walk.pindexState = pindex->pprev;
        if (!fClean) {
            // The count restarts so that it covers only blocks undone below the latest unclean
            // one. With three blocks of 5 transactions and the middle one unclean, the result is
            // 5.
            walk.nGoodTransactions = 0;
            walk.pindexFailure = pindex;
        } else {
            walk.nGoodTransactions += block.vtx.size();
        }
    }
    return true;
}

// Connects the blocks disconnected by the walk again, up to the tip.
bool ReconnectBlocks(const CChainParams& chainparams, CVerifyWalk& walk, CCoinsViewCache& coins)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    // Starts at the block the view stands on. If nothing was undone, that is the tip and the loop
    // does not run.
    CBlockIndex* pindex = walk.pindexState;
    while (pindex != chainActive.Tip()) {
        boost::this_thread::interruption_point();
        const double dDone = DepthShare(walk.pindexTip->nHeight - pindex->nHeight, walk.nCheckDepth, 50);
        // Fills the second half of the bar: at a depth of 20 with 10 blocks still to connect, 100
        // - 25 gives 75.
        uiInterface.ShowProgress(_("Verifying blocks..."), ClampPercent(100 - dDone));
        // Step up before reading: the view already contains the current block, and connecting
        // starts with its successor.
        pindex = chainActive.Next(pindex);
        CBlock block;
        if (!ReadBlockFromDisk(block, pindex, chainparams.GetConsensus())) return BlockUnreadable(walk, *pindex);
        CValidationState state;
        if (!ConnectBlock(block, state, pindex, coins, chainparams)) {
            error("VerifyDB(): *** found unconnectable block at %d, hash=%s", pindex->nHeight,
                  pindex->GetBlockHash().ToString());
            // The block passed its own checks on the way down, so it is the coins it finds that are wrong.
            return walk.Fault(VerifyFault::COINS, "");
        }
    }
    return true;
}

} // namespace

bool CVerifyDB::VerifyDB(const CChainParams& chainparams, CCoinsView* coinsview, int nCheckLevel, int nCheckDepth)
{
    // Held for the whole run, so the tip cannot move between the walk down and the reconnection.
    LOCK(cs_main);
    // Cleared first, so that a second run on the same object does not show the fault of an earlier
    // one.
    m_fault = VerifyFault::NONE;
    m_strFaultDetail.clear();
    CBlockIndex* pindexTip = chainActive.Tip();
    // An empty chain or a lone genesis block leaves nothing to undo. Returning here also keeps
    // nCheckDepth above 0, which DepthShare divides by.
    if (pindexTip == nullptr || pindexTip->pprev == nullptr) return true;

    // The large number stands for "all" and is cut to the tip's height next: with the tip at 300,
    // depth 0 becomes 300, 500 becomes 300 and 6 stays 6.
    if (nCheckDepth <= 0) nCheckDepth = 1000000000;
    nCheckDepth = std::min(nCheckDepth, pindexTip->nHeight);
    nCheckLevel = std::max(0, std::min(4, nCheckLevel));
    LogPrintf("Verifying last %i blocks at level %i\n", nCheckDepth, nCheckLevel);

    CCoinsViewCache coins(coinsview);
    CVerifyWalk walk{pindexTip, nCheckLevel, nCheckDepth, pindexTip};
    const auto Failed = [this](const CVerifyWalk& walkFailed) {
        m_fault = walkFailed.fault;
        m_strFaultDetail = walkFailed.strFaultDetail;
        return false;
    };
    // Level 4 passes over the blocks twice, so the walk down gets half of the bar.
    const int nShare = nCheckLevel >= 4 ? 50 : 100;
    int nTenthsReported = 0;
    LogPrintf("[0%]...");
    for (CBlockIndex* pindex = pindexTip; pindex != nullptr && pindex->pprev != nullptr; pindex = pindex->pprev) {
        boost::this_thread::interruption_point();
        const int nPercent = ClampPercent(DepthShare(pindexTip->nHeight - pindex->nHeight, nCheckDepth, nShare));
        // Logs at most once per step of ten: nothing at 9, "[12%]" at 12, then nothing more before
        // 20.
        if (nTenthsReported < nPercent / 10) {
            LogPrintf("[%d%%]...", nPercent);
            nTenthsReported = nPercent / 10;
        }
        uiInterface.ShowProgress(_("Verifying blocks..."), nPercent);
        if (pindex->nHeight < pindexTip->nHeight - nCheckDepth) break;
        // With pruning, absent old blocks are expected, so the walk ends without a fault. Without
        // it, the same gap goes on to the read and is reported as unreadable block data.
        if (fPruneMode && !(pindex->nStatus & BLOCK_HAVE_DATA)) {
            LogPrintf("VerifyDB(): block verification stopping at height %d (pruning, no data)\n", pindex->nHeight);
            break;
        }
        if (!VerifyOneBlock(chainparams, walk, pindex, coins)) return Failed(walk);
        if (ShutdownRequested()) return true;
    }
    // Judged after the walk, when the lowest unclean block is known. With the tip at 100 and that
    // block at 96, the log speaks of the last 5 blocks.
    if (walk.pindexFailure != nullptr) {
        error("VerifyDB(): *** coin database inconsistencies found (last %i blocks, %i good transactions before "
              "that)\n",
              pindexTip->nHeight - walk.pindexFailure->nHeight + 1, walk.nGoodTransactions);
        walk.Fault(VerifyFault::COINS, "");
        return Failed(walk);
    }

    if (nCheckLevel >= 4 && !ReconnectBlocks(chainparams, walk, coins)) return Failed(walk);

    LogPrintf("[DONE].\n");
    // pindexState is the first block that was not undone, hence no + 1: tip 100 and state 94 mean
    // that 95 to 100 were undone, 6 blocks. Below level 3 it is still the tip and the log shows 0.
    LogPrintf("No coin database inconsistencies in last %i blocks (%i transactions)\n",
              pindexTip->nHeight - walk.pindexState->nHeight, walk.nGoodTransactions);
    return true;
}
