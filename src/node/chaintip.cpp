#include "node/chaintip.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/abort.h"
#include "node/benchlog.h"
#include "node/blockcheck.h"
#include "node/blockconnect.h"
#include "node/blockstorage.h"
#include "node/chainstate.h"
#include "node/checkpoints.h"
#include "node/flush.h"
#include "node/txmempool.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "node/versionbits.h"
#include "node/warnings.h"
#include "primitives/block.h"
#include "primitives/coins.h"
#include "util/logging.h"
#include "util/translation.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "util/validationinterface.h"

#include <boost/algorithm/string/join.hpp>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <list>
#include <vector>

std::map<uint256, std::pair<NodeId, bool>> mapBlockSource;

namespace {

// The alert command runs for the first version warning of the process only.
bool fWarned GUARDED_BY(cs_main) = false;

// Installed at start-up, before blocks are connected.
CTipChangeHooks tipHooks;

void SetVersionWarning(const std::string& strWarning) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    SetMiscWarning(strWarning);
    if (!fWarned) {
        AlertNotify(strWarning);
        fWarned = true;
    }
}

// Version bits this node does not know that are locked in or active at the tip.
void CheckUnknownRules(const CBlockIndex* pindexTip, const Consensus::Params& params,
                       std::vector<std::string>& vWarnings) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    for (int bit = 0; bit < VERSIONBITS_NUM_BITS; bit++) {
        const WarningBitsConditionChecker checker(bit, ComputeBlockVersion);
        const ThresholdState state = checker.GetStateFor(pindexTip, params, warningcache[bit]);
        if (state == THRESHOLD_ACTIVE) {
            SetVersionWarning(strprintf(_("Warning: unknown new rules activated (versionbit %i)"), bit));
        } else if (state == THRESHOLD_LOCKED_IN) {
            vWarnings.push_back(strprintf("unknown new rules are about to activate (versionbit %i)", bit));
        }
    }
}

// Recent blocks whose versions set bits that this node would not have set.
void CheckUnexpectedVersions(const CBlockIndex* pindexTip, const Consensus::Params& params,
                             std::vector<std::string>& vWarnings) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    int nUpgraded = 0;
    const CBlockIndex* pindex = pindexTip;
    for (int i = 0; i < UNEXPECTED_VERSION_WINDOW && pindex != nullptr; i++, pindex = pindex->pprev) {
        const int32_t nExpectedVersion = ComputeBlockVersion(pindex->pprev, params);
        if (pindex->nVersion > LAST_OLD_BLOCK_VERSION && (pindex->nVersion & ~nExpectedVersion) != 0) nUpgraded++;
    }
    if (nUpgraded > 0) {
        vWarnings.push_back(strprintf("%d of last 100 blocks have unexpected version", nUpgraded));
    }
    if (nUpgraded > UNEXPECTED_VERSION_WARNING_COUNT) {
        SetVersionWarning(_("Warning: Unknown block versions being mined! It's possible unknown rules are in effect"));
    }
}

// Puts the ordinary transactions of a disconnected block back into the pool; what cannot return, and what spent
// a coinbase or coinstake that is gone now, leaves it with its descendants.
void ReturnToMemoryPool(const CBlock& block)
{
    std::vector<uint256> vHashUpdate;
    for (const CTransaction& tx : block.vtx) {
        std::list<CTransaction> removed;
        CValidationState stateDummy;
        const bool fAccepted = !tx.IsCoinBase() && !tx.IsCoinStake() && tipHooks.reacceptToMemoryPool &&
                               tipHooks.reacceptToMemoryPool(stateDummy, tx);
        if (!fAccepted) {
            mempool.removeRecursive(tx, removed);
        } else if (mempool.exists(tx.GetHash())) {
            vHashUpdate.push_back(tx.GetHash());
        }
    }
    // Transactions that came back may have children already in the pool that did not know them as parents.
    mempool.UpdateTransactionsFromBlock(vHashUpdate);
}

} // namespace

void SetTipChangeHooks(const CTipChangeHooks& hooks) { tipHooks = hooks; }

uint256 hashTipForWaiters;

void NotifyTipWaiters(const CBlockIndex* pindexTip)
{
    {
        LOCK(csBestBlock);
        hashTipForWaiters = pindexTip ? pindexTip->GetBlockHash() : uint256();
    }
    cvBlockChange.notify_all();
}

void UpdateTip(CBlockIndex* pindexNew, const CChainParams& chainParams)
{
    chainActive.SetTip(pindexNew);
    nTimeBestReceived = GetTime();
    mempool.AddTransactionsUpdated(1);
    NotifyTipWaiters(pindexNew);

    std::vector<std::string> vWarnings;
    const CBlockIndex* pindexTip = chainActive.Tip();
    if (!IsInitialBlockDownload()) {
        CheckUnknownRules(pindexTip, chainParams.GetConsensus(), vWarnings);
        CheckUnexpectedVersions(pindexTip, chainParams.GetConsensus(), vWarnings);
    }
    std::string strLine = strprintf(
        "%s: new best=%s height=%d version=0x%08x log2_work=%.8g tx=%lu date='%s' progress=%f cache=%.1fMiB(%utx)",
        "UpdateTip", pindexTip->GetBlockHash().ToString(), pindexTip->nHeight, pindexTip->nVersion,
        std::log2(pindexTip->nChainWork.getdouble()), (unsigned long)pindexTip->nChainTx,
        DateTimeStrFormat("%Y-%m-%d %H:%M:%S", pindexTip->GetBlockTime()),
        Checkpoints::GuessVerificationProgress(chainParams.Checkpoints(), pindexTip),
        pcoinsTip->DynamicMemoryUsage() * (1.0 / (1 << 20)), pcoinsTip->GetCacheSize());
    if (!vWarnings.empty()) strLine += strprintf(" warning='%s'", boost::algorithm::join(vWarnings, ", "));
    LogPrintf("%s\n", strLine);
}

void InvalidBlockFound(CBlockIndex* pindex, const CValidationState& state)
{
    int nDoS = 0;
    if (state.IsRejected(nDoS)) {
        const auto it = mapBlockSource.find(pindex->GetBlockHash());
        CPeerInterface* pPeers = GetPeerInterface();
        if (it != mapBlockSource.end() && pPeers != nullptr) {
            const CPendingBlockReject reject{static_cast<unsigned char>(state.GetRejectCode()),
                                             state.GetReason().substr(0, MAX_BLOCK_REJECT_REASON_LENGTH),
                                             pindex->GetBlockHash()};
            pPeers->BlockRejected(it->second.first, reject, nDoS > 0 && it->second.second ? nDoS : 0);
        }
    }
    // A block that may just have been damaged on its way here can arrive intact later.
    if (!state.IsCorruptionPossible()) {
        pindex->nStatus |= BLOCK_FAILED_SELF;
        setDirtyBlockIndex.insert(pindex);
        setBlockIndexCandidates.erase(pindex);
        InvalidChainFound(pindex);
    }
}

CPendingTip::CPendingTip(CBlockIndex* pindexIn, std::shared_ptr<const CBlock> pblockIn)
    : pindex(pindexIn), pblock(std::move(pblockIn))
{
}

// Never destroyed applied: a failure or an interruption takes an applied block back out first.
CPendingTip::~CPendingTip() { assert(!fApplied); }

std::unique_ptr<CPendingTip> StartConnectTip(const CChainParams& chainparams, CBlockIndex* pindexNew,
                                             const CBlock* pblock, std::shared_ptr<const CBlock> pblockShared,
                                             bool fOnTip)
{
    assert(pindexNew->pprev == nullptr ? chainActive.Tip() == nullptr
                                       : pcoinsTip->GetBestBlock() == pindexNew->pprev->GetBlockHash());
    const int64_t nTime1 = GetTimeMicros();
    if (!pblockShared && pblock != nullptr) {
        // The caller's block, which outlives the pending one: shared without being owned.
        pblockShared = std::shared_ptr<const CBlock>(std::shared_ptr<const CBlock>(), pblock);
    }
    if (!pblockShared) {
        auto pblockRead = std::make_shared<CBlock>();
        // A block that cannot be read is reported when it is finished: a failure of the block below comes first.
        if (ReadBlockFromDisk(*pblockRead, pindexNew, chainparams.GetConsensus())) pblockShared = std::move(pblockRead);
    }
    auto pending = std::make_unique<CPendingTip>(pindexNew, std::move(pblockShared));
    pending->nTimeStart = nTime1;
    const int64_t nTime2 = GetTimeMicros();
    LogBenchStage("  - Load block from disk", nTime2 - nTime1, BenchStage::LOAD_BLOCK);
    if (!pending->pblock) return pending;

    if (fOnTip) {
        // Applied from its first change on, so that whatever it changed can be taken back out.
        pending->fApplied = true;
        try {
            pending->fStarted = StartConnectBlock(*pending->pblock, pending->stateStart, pindexNew, *pcoinsTip,
                                                  chainparams, false, pending->connection);
        } catch (...) {
            TakeBackPendingTip(*pending);
            throw;
        }
        if (!pending->fStarted) TakeBackPendingTip(*pending);
        return pending;
    }
    pending->pview = std::make_unique<CCoinsViewCache>(pcoinsTip.get());
    // An entry per transaction made and per transaction spent from at most.
    size_t nEntries = 0;
    for (const CTransaction& tx : pending->pblock->vtx)
        nEntries += 1 + tx.vin.size();
    pending->pview->Reserve(nEntries);
    pending->fStarted = StartConnectBlock(*pending->pblock, pending->stateStart, pindexNew, *pending->pview,
                                          chainparams, false, pending->connection);
    return pending;
}

namespace {

// The transactions of block, sorted.
std::vector<uint256> SortedTxids(const CBlock& block)
{
    std::vector<uint256> vTxids;
    vTxids.reserve(block.vtx.size());
    for (const CTransaction& tx : block.vtx)
        vTxids.push_back(tx.GetHash());
    std::sort(vTxids.begin(), vTxids.end());
    return vTxids;
}

// The txids of the coins block spends that the tip's coins are to fetch: none when its first few are all at hand.
std::vector<uint256> TxidsToFetchFor(const CBlock& block) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    const std::vector<uint256> vOwn = SortedTxids(block);
    std::vector<uint256> vSpent;
    for (const CTransaction& tx : block.vtx) {
        if (tx.IsCoinBase()) continue;
        for (const CTxIn& txin : tx.vin) {
            // The block's own outputs are in no view yet: looking for them would only cost a database read each.
            if (!std::binary_search(vOwn.begin(), vOwn.end(), txin.prevout.hash)) vSpent.push_back(txin.prevout.hash);
        }
    }
    // A block whose first few inputs are all at hand is taken to find the rest at hand too: looking each up first
    // would cost as much as the connection's own lookups, for nothing.
    const size_t nSample = std::min<size_t>(vSpent.size(), 32);
    const CCoinsViewCache& tip = *pcoinsTip;
    if (std::all_of(vSpent.begin(), vSpent.begin() + nSample,
                    [&tip](const uint256& txid) { return tip.HaveCoinsInCache(txid); }))
        return {};
    return vSpent;
}

} // namespace

void FetchTipCoinsFor(const CBlock& block)
{
    std::vector<uint256> vSpent = TxidsToFetchFor(block);
    if (!vSpent.empty()) pcoinsTip->FetchAll(std::move(vSpent), COIN_FETCH_THREADS);
}

bool TipCoinsHaveRoomFor(const CBlock& block)
{
    size_t nEntries = 0;
    size_t nNewUsage = 0;
    for (const CTransaction& tx : block.vtx) {
        nEntries += 1 + tx.vin.size();
        nNewUsage += NewCoinsUsage(tx);
    }
    nNewUsage += pcoinsTip->TableGrowthFor(nEntries);
    // No room even before the coins it spends are read: reading them now would only fill coins about to be flushed.
    if (pcoinsTip->DynamicMemoryUsage() + nNewUsage > nCoinCacheUsage) return false;
    // Fetched in runs, the coins stop being read once they are past the limit: a block without room waits for a
    // flush, which drops what was read for it, and reading all of its coins would double its reads.
    const std::vector<uint256> vSpent = TxidsToFetchFor(block);
    for (size_t nBegin = 0; nBegin < vSpent.size(); nBegin += ROOM_CHECK_FETCH_RUN) {
        const size_t nEnd = std::min(vSpent.size(), nBegin + ROOM_CHECK_FETCH_RUN);
        pcoinsTip->FetchAll(std::vector<uint256>(vSpent.begin() + nBegin, vSpent.begin() + nEnd), COIN_FETCH_THREADS);
        if (pcoinsTip->DynamicMemoryUsage() + nNewUsage > nCoinCacheUsage) return false;
    }
    return true;
}

void ApplyPendingTip(CPendingTip& pending)
{
    assert(pending.fStarted && !pending.fApplied && pending.pindex->pprev == chainActive.Tip());
    const int64_t nTimeStart = GetTimeMicros();
    const bool fFlushed = pending.pview->Flush();
    assert(fFlushed);
    pending.fApplied = true;
    const int64_t nTime = GetTimeMicros() - nTimeStart;
    LogBenchStage("  - Flush", nTime, BenchStage::FLUSH);
}

// An applied block that failed, or whose wait was cut short, leaves the tip's coins as they were before it.
void TakeBackPendingTip(CPendingTip& pending)
{
    if (!pending.fApplied) return;
    CCoinsViewCache view(pcoinsTip.get());
    // The undo data was gathered from these very coins: anything but an exact reversal is a programming error.
    const bool fUndone = UndoStartedBlock(pending.connection, view);
    assert(fUndone);
    // A block that failed before its first transaction leaves this view without a best block of its own, and a
    // flush would hand the tip's coins that empty hash, which reads through to the coin database's older one.
    const CBlockIndex* pindexParent = pending.pindex->pprev;
    view.SetBestBlock(pindexParent != nullptr ? pindexParent->GetBlockHash() : uint256());
    const bool fFlushed = view.Flush();
    assert(fFlushed);
    pending.fApplied = false;
}

// A function-try-block: whatever throws, what is still applied goes back out of the tip's coins before anyone else
// can see it, the block above first.
bool FinishConnectTip(CValidationState& state, const CChainParams& chainparams, CPendingTip& pending,
                      CPendingTip* pAbove)
try {
    CBlockIndex* pindexNew = pending.pindex;
    assert(pindexNew->pprev == chainActive.Tip());
    if (!pending.pblock) return AbortNode(state, "Failed to read block");
    const CBlock& block = *pending.pblock;
    const int64_t nTime2 = GetTimeMicros();

    bool fConnected = pending.fStarted;
    if (fConnected) {
        fConnected = FinishConnectBlock(pending.connection, state, chainparams);
    } else {
        state = pending.stateStart;
    }
    if (!fConnected) {
        // The tip's coins go back the way they came: the block above first.
        if (pAbove != nullptr) TakeBackPendingTip(*pAbove);
        TakeBackPendingTip(pending);
    }
    GetMainSignals().BlockChecked(block, state);
    if (!fConnected) {
        if (state.IsRejected()) InvalidBlockFound(pindexNew, state);
        return error("ConnectTip(): ConnectBlock %s failed", pindexNew->GetBlockHash().ToString());
    }
    mapBlockSource.erase(pindexNew->GetBlockHash());
    const int64_t nTime3 = GetTimeMicros();
    LogBenchStage("  - Connect total", nTime3 - nTime2, BenchStage::CONNECT_TOTAL);
    // An applied block's coins were written through ahead (and its flush timed there).
    if (!pending.fApplied) {
        const bool fFlushed = pending.pview->Flush();
        assert(fFlushed);
        LogBenchStage("  - Flush", GetTimeMicros() - nTime3, BenchStage::FLUSH);
    }
    pending.fApplied = false;
    const int64_t nTime4 = GetTimeMicros();

    // Nothing unverified may reach the disk: with a block applied above, the write waits for a later block.
    if ((pAbove == nullptr || !pAbove->fApplied) && !FlushStateToDisk(state, FLUSH_IF_NEEDED)) return false;
    const int64_t nTime5 = GetTimeMicros();
    LogBenchStage("  - Writing chainstate", nTime5 - nTime4, BenchStage::CHAIN_STATE);

    std::list<CTransaction> txConflicted;
    mempool.removeForBlock(block.vtx, pindexNew->nHeight, txConflicted, !IsInitialBlockDownload());
    UpdateTip(pindexNew, chainparams);
    for (const CTransaction& tx : txConflicted) {
        SyncWithWallets(tx, pindexNew, nullptr);
    }
    for (const CTransaction& tx : block.vtx) {
        SyncWithWallets(tx, pindexNew, &block);
    }

    const int64_t nTime6 = GetTimeMicros();
    LogBenchStage("  - Connect postprocess", nTime6 - nTime5, BenchStage::POST_CONNECT);
    LogBenchStage("- Connect block", nTime6 - pending.nTimeStart, BenchStage::TOTAL);
    return true;
} catch (...) {
    if (pAbove != nullptr) TakeBackPendingTip(*pAbove);
    TakeBackPendingTip(pending);
    throw;
}

bool ConnectTip(CValidationState& state, const CChainParams& chainparams, CBlockIndex* pindexNew, const CBlock* pblock)
{
    // Finished before cs_main is released: nobody else sees the tip's coins in between.
    std::unique_ptr<CPendingTip> pending = StartConnectTip(chainparams, pindexNew, pblock, nullptr, true);
    return FinishConnectTip(state, chainparams, *pending);
}

bool DisconnectTip(CValidationState& state, const CChainParams& chainparams, bool fBare)
{
    CBlockIndex* pindexDelete = chainActive.Tip();
    assert(pindexDelete != nullptr && pindexDelete->pprev != nullptr);
    CBlock block;
    if (!ReadBlockFromDisk(block, pindexDelete, chainparams.GetConsensus())) {
        return AbortNode(state, "Failed to read block");
    }
    const int64_t nStart = GetTimeMicros();
    {
        CCoinsViewCache view(pcoinsTip.get());
        if (!DisconnectBlock(block, state, pindexDelete, view)) {
            // Retrying cannot help: the coin database and the undo data disagree, and only a reindex rebuilds them.
            const std::string strHash = pindexDelete->GetBlockHash().ToString();
            error("DisconnectTip(): DisconnectBlock %s failed", strHash);
            return AbortNode(state, strprintf("Failed to disconnect block %s", strHash),
                             _("Error: The chain state database is inconsistent with the block files. Please restart "
                               "with -reindex."));
        }
        const bool fFlushed = view.Flush();
        assert(fFlushed);
    }
    LogPrint("bench", "- Disconnect block: %.2fms\n", Ms(GetTimeMicros() - nStart));

    if (!FlushStateToDisk(state, FLUSH_IF_NEEDED)) return false;
    if (!fBare) ReturnToMemoryPool(block);

    UpdateTip(pindexDelete->pprev, chainparams);
    for (const CTransaction& tx : block.vtx) {
        SyncWithWallets(tx, pindexDelete->pprev, nullptr);
    }
    return true;
}
