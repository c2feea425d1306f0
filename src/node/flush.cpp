#include "node/flush.h"

#include "consensus/chainparams.h"
#include "node/abort.h"
#include "node/blockstorage.h"
#include "node/prune.h"
#include "node/validation.h"
#include "util/logging.h"
#include "util/utiltime.h"
#include "util/validationinterface.h"

#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

FlushClock pfnClock = GetTimeMicros;

// All guarded by cs_main. The timers only move forward; 0 means not yet started.
int64_t nLastWrite = 0;
int64_t nLastFlush = 0;
int64_t nLastSetChain = 0;
// The message of the first failed write, empty while every write succeeded.
std::string strWriteFailure;

bool FailWrite(CValidationState& state, const std::string& strMessage)
{
    strWriteFailure = strMessage;
    return AbortNode(state, strMessage);
}

// Runs a pruning check when one is due and tells whether files were chosen.
bool PruneIfDue(std::set<int>& setFilesToPrune) EXCLUSIVE_LOCKS_REQUIRED(cs_main, cs_LastBlockFile)
{
    if (!fPruneMode || !fCheckForPruning || fReindex) return false;
    FindFilesToPrune(setFilesToPrune, Params().PruneMinHeight());
    fCheckForPruning = false;
    if (setFilesToPrune.empty()) return false;
    if (!fHavePruned) {
        pblocktree->WriteFlag("prunedblockfiles", true);
        fHavePruned = true;
    }
    return true;
}

// Block and undo files first, then file statistics and index entries in one synced batch, then the deletion of
// pruned files. The dirty sets are emptied only once the batch is written.
bool WriteBlockIndex(CValidationState& state, const std::set<int>& setFilesToPrune)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main, cs_LastBlockFile)
{
    if (!CheckDiskSpace()) return state.MarkError("out of disk space");
    // The transaction index is written behind connection; it must be complete for every block before the index
    // entries and coins that make those blocks part of the chain on disk.
    if (!pblocktree->SyncTxIndex()) return FailWrite(state, "Failed to write transaction index");
    if (!FlushBlockFile()) return FailWrite(state, "Failed to write block files");
    std::vector<std::pair<int, const CBlockFileInfo*>> vFiles;
    for (int nFile : setDirtyFileInfo)
        vFiles.emplace_back(nFile, &vinfoBlockFile[nFile]);
    const std::vector<const CBlockIndex*> vBlocks(setDirtyBlockIndex.begin(), setDirtyBlockIndex.end());
    if (!pblocktree->WriteBatchSync(vFiles, nLastBlockFile, vBlocks))
        return FailWrite(state, "Files to write to block index database");
    setDirtyFileInfo.clear();
    setDirtyBlockIndex.clear();
    UnlinkPrunedFiles(setFilesToPrune);
    return true;
}

bool WriteCoins(CValidationState& state) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (!CheckDiskSpace(COIN_FLUSH_BYTES_PER_ENTRY * pcoinsTip->GetCacheSize()))
        return state.MarkError("out of disk space");
    if (!pcoinsTip->Flush()) return FailWrite(state, "Failed to write to coin database");
    return true;
}

bool FlushSteps(CValidationState& state, FlushStateMode mode) EXCLUSIVE_LOCKS_REQUIRED(cs_main, cs_LastBlockFile)
{
    std::set<int> setFilesToPrune;
    const bool fFlushForPrune = PruneIfDue(setFilesToPrune);
    const int64_t nNow = pfnClock();
    if (nLastWrite == 0) nLastWrite = nNow;
    if (nLastFlush == 0) nLastFlush = nNow;
    if (nLastSetChain == 0) nLastSetChain = nNow;
    const size_t nCacheUsage = pcoinsTip->DynamicMemoryUsage();
    const bool fCacheLarge = mode == FLUSH_PERIODIC && nCacheUsage * (10.0 / 9) > nCoinCacheUsage;
    const bool fCacheCritical = mode == FLUSH_IF_NEEDED && nCacheUsage > nCoinCacheUsage;
    const bool fPeriodicWrite = mode == FLUSH_PERIODIC && nNow > nLastWrite + DATABASE_WRITE_INTERVAL;
    const bool fPeriodicFlush = mode == FLUSH_PERIODIC && nNow > nLastFlush + DATABASE_FLUSH_INTERVAL;
    const bool fDoFullFlush = mode == FLUSH_ALWAYS || fCacheLarge || fCacheCritical || fPeriodicFlush || fFlushForPrune;
    if (fDoFullFlush || fPeriodicWrite) {
        const int64_t nStart = GetTimeMicros();
        if (!WriteBlockIndex(state, setFilesToPrune)) return false;
        LogPrint("bench", "    - Write block files and index: %.2fms\n", 0.001 * (GetTimeMicros() - nStart));
        nLastWrite = nNow;
    }
    if (fDoFullFlush) {
        const int64_t nStart = GetTimeMicros();
        if (!WriteCoins(state)) return false;
        LogPrint("bench", "    - Write coins: %.2fms\n", 0.001 * (GetTimeMicros() - nStart));
        nLastFlush = nNow;
    }
    if (fDoFullFlush ||
        ((mode == FLUSH_PERIODIC || mode == FLUSH_ALWAYS) && nNow > nLastSetChain + SET_BEST_CHAIN_INTERVAL)) {
        GetMainSignals().SetBestChain(chainActive.GetLocator());
        nLastSetChain = nNow;
    }
    return true;
}

} // namespace

bool FlushStateToDisk(CValidationState& state, FlushStateMode mode)
{
    LOCK2(cs_main, cs_LastBlockFile);
    // After a failed write the databases may disagree with memory (the coin cache may be half handed over), so
    // writing anything more could leave a coin database ahead of its index or short of coins.
    if (!strWriteFailure.empty()) return state.MarkError(strWriteFailure);
    try {
        return FlushSteps(state, mode);
    } catch (const std::runtime_error& e) {
        return FailWrite(state, std::string("System error while flushing: ") + e.what());
    }
}

void FlushStateToDisk()
{
    CValidationState state;
    FlushStateToDisk(state, FLUSH_ALWAYS);
}

void SetFlushClock(FlushClock clock) { pfnClock = clock ? clock : GetTimeMicros; }

void ResetFlushState()
{
    LOCK(cs_main);
    nLastWrite = 0;
    nLastFlush = 0;
    nLastSetChain = 0;
    strWriteFailure.clear();
}

void PruneAndFlush()
{
    {
        LOCK(cs_LastBlockFile);
        fCheckForPruning = true;
    }
    CValidationState state;
    FlushStateToDisk(state, FLUSH_NONE);
}
