#include "init/init_chainstate.h"

#include "consensus/chainparams.h"
#include "init/init_import.h"
#include "node/blockfile.h"
#include "node/blockindexload.h"
#include "node/blockstorage.h"
#include "node/flush.h"
#include "node/prune.h"
#include "node/txdb.h"
#include "node/txmempool.h"
#include "node/validation.h"
#include "node/verifydb.h"
#include "policy/fees.h"
#include "primitives/streams.h"
#include "util/atomicfile.h"
#include "util/clientversion.h"
#include "util/datadir.h"
#include "util/logging.h"
#include "util/shutdown.h"
#include "util/timedata.h"
#include "util/tinyformat.h"
#include "util/translation.h"
#include "util/ui_interface.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace fs = boost::filesystem;

namespace {

// The lower two layers of the coin-view stack; pcoinsTip sits on the catcher. Made and freed under cs_main by
// start-up and shutdown only.
std::unique_ptr<CCoinsViewDB> pcoinsdbview;
std::unique_ptr<CCoinsViewErrorCatcher> pcoinscatcher;

// What start-up found in fee_estimates.dat.
FeeEstimatesLoad feeEstimatesLoad = FeeEstimatesLoad::NOT_LOADED;

// REINDEX: the block files hold blocks that the block index lacks; they are to be reindexed, never written over.
enum class LoadOutcome { LOADED, FAILED, WRONG_NETWORK, REINDEX };

// What a failed load can be mended by. A reindex reads the blocks again from the block files and writes the index,
// the undo data and the coins anew, which mends any of them. Rebuilding the chain state keeps the index and the
// block and undo files as they are and only connects the indexed blocks again (which writes undo data only for
// blocks that have none), so it cannot mend a damaged index, block or undo data, nor a pruned store.
enum class Recovery { REINDEX, REINDEX_OR_CHAINSTATE };

// The text of a failed load, and what mends it.
struct CLoadError {
    std::string strText;
    Recovery recovery = Recovery::REINDEX_OR_CHAINSTATE;
};

// What a rebuild wipes, in the pending-rebuild file.
const char* const PENDING_REINDEX = "reindex";
const char* const PENDING_REINDEX_CHAINSTATE = "reindex-chainstate";

fs::path PendingRebuildPath() { return GetDataDir() / REINDEX_PENDING_FILENAME; }

// The rebuild that was wiping its databases when the process ended, if any.
std::string ReadPendingRebuild()
{
    std::ifstream file(PendingRebuildPath().string());
    std::string strKind;
    std::getline(file, strKind);
    return strKind;
}

// A rebuild is on disk before it wipes anything, and a start after any interruption wipes again: half-wiped
// databases are never read. The file goes once the wipe is done and, for a reindex, its flag is in the index.
bool RecordPendingRebuild(const char* pszKind, std::string& strError)
{
    const std::string strLine = std::string(pszKind) + "\n";
    return ReplaceFileAtomic(PendingRebuildPath(), strLine.data(), strLine.size(), &strError);
}

const int64_t MIB = 1 << 20;

// Top first: each view reads through the one below it.
void FreeChainStateViews() EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    pcoinsTip.reset();
    pcoinscatcher.reset();
    pcoinsdbview.reset();
    pblocktree.reset();
}

void OpenDatabases(const CCacheSizes& sizes, bool fReindexChainState)
{
    LOCK(cs_main);
    FreeChainStateViews();
    pblocktree = std::make_unique<CBlockTreeDB>(sizes.nBlockTreeDBCache, false, fReindex);
    pcoinsdbview = std::make_unique<CCoinsViewDB>(sizes.nCoinDBCache, false, fReindex || fReindexChainState);
    pcoinscatcher = std::make_unique<CCoinsViewErrorCatcher>(pcoinsdbview.get());
    pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinscatcher.get());
}

LoadOutcome Fail(CLoadError& loadError, const std::string& strError,
                 Recovery recovery = Recovery::REINDEX_OR_CHAINSTATE)
{
    loadError.strText = strError;
    loadError.recovery = recovery;
    return LoadOutcome::FAILED;
}

// A translated error text followed by what exactly failed, which names the file.
std::string WithDetail(const std::string& strError, const std::string& strDetail)
{
    return strDetail.empty() ? strError : strError + " (" + strDetail + ")";
}

// Only coins that disagree with sound blocks are rebuilt from the indexed blocks alone.
LoadOutcome VerifyFailed(CLoadError& loadError, const CVerifyDB& verifier)
{
    return Fail(loadError, WithDetail(_("Corrupted block database detected"), verifier.GetFaultDetail()),
                verifier.GetFault() == VerifyFault::COINS ? Recovery::REINDEX_OR_CHAINSTATE : Recovery::REINDEX);
}

bool IndexLacksGenesis(const CChainParams& chainparams)
{
    LOCK(cs_main);
    return !mapBlockIndex.empty() && LookupBlockIndex(chainparams.GetConsensus().hashGenesisBlock) == nullptr;
}

bool TipFromTheFuture()
{
    LOCK(cs_main);
    const CBlockIndex* pindexTip = chainActive.Tip();
    return pindexTip != nullptr && pindexTip->GetBlockTime() > GetAdjustedTime() + MAX_TIP_FUTURE_SECONDS;
}

// A coin database at a block the index does not hold: connecting blocks onto it would build on coins of another
// chain. (A wiped or fresh coin database names no block.)
bool ChainStateOutsideIndex()
{
    LOCK(cs_main);
    return chainActive.Tip() == nullptr && !pcoinsTip->GetBestBlock().IsNull();
}

// The checks after the index is loaded: settings the databases were built with, the rewind and the verifier.
LoadOutcome CheckLoadedChain(const CChainParams& chainparams, CLoadError& loadError)
{
    if (fTxIndex != GetBoolArg("-txindex"))
        return Fail(loadError, _("You need to rebuild the database using -reindex-chainstate to change -txindex"));
    if (!fReindex && ChainStateOutsideIndex())
        return Fail(loadError, _("The chain state does not belong to the block index"));
    if (fHavePruned && !fPruneMode)
        return Fail(loadError,
                    _("You need to rebuild the database using -reindex to go back to unpruned mode.  "
                      "This will redownload the entire blockchain"),
                    Recovery::REINDEX);
    if (!fReindex && HaveActiveTip()) {
        uiInterface.InitMessage(_("Rewinding blocks..."));
        if (!RewindBlockIndex(chainparams))
            return Fail(loadError, _("Unable to rewind the database to a pre-fork state. You will need to "
                                     "redownload the blockchain"));
    }

    uiInterface.InitMessage(_("Verifying blocks..."));
    const int nCheckBlocks = GetIntArg("-checkblocks");
    if (fHavePruned && nCheckBlocks > static_cast<int>(MIN_BLOCKS_TO_KEEP))
        LogPrintf("Prune: pruned datadir may not have more than %d blocks; only checking available blocks",
                  MIN_BLOCKS_TO_KEEP);
    if (TipFromTheFuture())
        return Fail(loadError, _("The block database contains a block which appears to be from the future. "
                                 "This may be due to your computer's date and time being set incorrectly. Only "
                                 "rebuild the block database if you are sure that your computer's date and "
                                 "time are correct"));
    CVerifyDB verifier;
    if (!verifier.VerifyDB(chainparams, pcoinsdbview.get(), GetIntArg("-checklevel"), nCheckBlocks))
        return VerifyFailed(loadError, verifier);
    return LoadOutcome::LOADED;
}

// An empty block index beside block files that hold blocks: the index was lost before anything of it reached the
// disk (a first start cut short, a reindex cut short right after its wipe) or was removed.
bool BlockFilesWithoutIndex()
{
    {
        LOCK(cs_main);
        if (pblocktree->HasBlockRecords()) return false;
    }
    return FirstBlockFileHoldsData();
}

// One load attempt over freshly opened databases.
LoadOutcome TryLoadBlockChain(const CChainParams& chainparams, const CCacheSizes& sizes, bool fReindexChainState,
                              CLoadError& loadError)
{
    UnloadBlockIndex();
    std::string strError;
    if ((fReindex || fReindexChainState) &&
        !RecordPendingRebuild(fReindex ? PENDING_REINDEX : PENDING_REINDEX_CHAINSTATE, strError))
        return Fail(loadError, strError);
    OpenDatabases(sizes, fReindexChainState);
    if (fReindex) {
        {
            LOCK(cs_main);
            pblocktree->WriteReindexing(true);
        }
        if (fPruneMode) CleanupBlockRevFiles();
    }
    if (!RemoveFileDurably(PendingRebuildPath(), &strError)) return Fail(loadError, strError);
    if (!fReindex && BlockFilesWithoutIndex()) return LoadOutcome::REINDEX;
    // The index or a block file it points into is lost or damaged: only reading the blocks again rebuilds it.
    std::string strFault;
    if (!LoadBlockIndex(&strFault))
        return Fail(loadError, WithDetail(_("Error loading block database"), strFault), Recovery::REINDEX);
    if (IndexLacksGenesis(chainparams)) return LoadOutcome::WRONG_NETWORK;
    if (!InitBlockIndex(chainparams)) return Fail(loadError, _("Error initializing block database"));
    return CheckLoadedChain(chainparams, loadError);
}

LoadOutcome TryLoadGuarded(const CChainParams& chainparams, const CCacheSizes& sizes, bool fReindexChainState,
                           CLoadError& loadError)
{
    try {
        return TryLoadBlockChain(chainparams, sizes, fReindexChainState, loadError);
    } catch (const std::exception& e) {
        if (fDebug) LogPrintf("%s\n", e.what());
        return Fail(loadError, _("Error opening block database"));
    }
}

// The daemon's console always answers no; the graphical wallet asks the user. A yes reindexes, which mends any
// failure; the console names only what mends this one.
bool AskToRebuild(const CLoadError& loadError)
{
    const char* pszRecovery = loadError.recovery == Recovery::REINDEX ? "-reindex" : "-reindex or -reindex-chainstate";
    return uiInterface.ThreadSafeQuestion(
        loadError.strText + ".\n\n" + _("Do you want to rebuild the block database now?"),
        loadError.strText + strprintf(".\nPlease restart with %s to recover.", pszRecovery), "",
        CClientUIInterface::MSG_ERROR | CClientUIInterface::BTN_ABORT);
}

void LogCacheSizes(const CCacheSizes& sizes)
{
    LogPrintf("Cache configuration:\n");
    LogPrintf("* Using %.1fMiB for block index database\n", sizes.nBlockTreeDBCache * (1.0 / MIB));
    LogPrintf("* Using %.1fMiB for chain state database\n", sizes.nCoinDBCache * (1.0 / MIB));
    LogPrintf("* Using %.1fMiB for in-memory UTXO set\n", sizes.nCoinCacheUsage * (1.0 / MIB));
}

} // namespace

bool CCoinsViewErrorCatcher::GetCoins(const uint256& txid, CCoins& coins) const
{
    try {
        return CCoinsViewBacked::GetCoins(txid, coins);
    } catch (const std::runtime_error& e) {
        uiInterface.ThreadSafeMessageBox(_("Error reading from database, shutting down."), "",
                                         CClientUIInterface::MSG_ERROR);
        LogPrintf("Error reading from database: %s\n", e.what());
        // Whatever the caller would do next rests on coins the database could not give: end before anything of it
        // is written.
        abort();
    }
}

CCacheSizes CalculateCacheSizes(int64_t nDbCacheMiB, bool fTxIndexWanted)
{
    // Bounded in MiB first, so that no value given can overflow the byte count.
    const int64_t nTotal = std::max(MIN_DB_CACHE, std::min(MAX_DB_CACHE, nDbCacheMiB)) * MIB;
    const int64_t nBlockTreeDBCache =
        std::min(nTotal / 8, (fTxIndexWanted ? MAX_BLOCK_DB_CACHE_TXINDEX : MAX_BLOCK_DB_CACHE) * MIB);
    const int64_t nRest = nTotal - nBlockTreeDBCache;
    const int64_t nCoinDBCache = std::min({nRest / 2, nRest / 4 + MAX_COIN_DB_CACHE * MIB, MAX_COIN_DB_CACHE * MIB});
    return CCacheSizes{nBlockTreeDBCache, nCoinDBCache, nRest - nCoinDBCache};
}

bool LinkOldBlockFiles()
{
    const fs::path pathBlocks = GetDataDir() / BLOCKS_DIRNAME;
    if (fs::exists(pathBlocks)) return false;
    std::string strError;
    if (!CreateDirectoriesDurably(pathBlocks, &strError)) {
        // The databases, which live there too, fail to open and say so.
        LogPrintf("%s\n", strError);
        return false;
    }
    bool fLinked = false;
    for (unsigned int nOld = 1; nOld < 10000; nOld++) {
        const fs::path pathSource = GetDataDir() / strprintf(OLD_BLOCK_FILE_NAME_FORMAT, BLOCK_FILE_PREFIX, nOld);
        if (!fs::exists(pathSource)) break;
        const fs::path pathDest = GetBlockPosFilename(CDiskBlockPos(nOld - 1, 0), BLOCK_FILE_PREFIX);
        // Durable by name before the reindex that reads it writes an index pointing into it.
        if (!LinkFileDurably(pathSource, pathDest, &strError)) {
            // Not fatal: the missing blocks come from peers instead.
            LogPrintf("Error hardlinking corv%04u.dat: %s\n", nOld, strError);
            break;
        }
        LogPrintf("Hardlinked %s -> %s\n", pathSource.string(), pathDest.string());
        fLinked = true;
    }
    return fLinked;
}

bool LoadBlockChain()
{
    const CChainParams& chainparams = Params();
    fReindex = GetBoolArg("-reindex");
    bool fReindexChainState = GetBoolArg("-reindex-chainstate");
    if (LinkOldBlockFiles()) fReindex = true;
    // A rebuild cut short while it wiped its databases starts again as the rebuild it was.
    const std::string strPending = ReadPendingRebuild();
    if (strPending == PENDING_REINDEX) fReindex = true;
    if (strPending == PENDING_REINDEX_CHAINSTATE) fReindexChainState = true;
    if (!strPending.empty()) LogPrintf("Resuming an interrupted -%s\n", strPending);

    const CCacheSizes sizes = CalculateCacheSizes(GetIntArg("-dbcache"), GetBoolArg("-txindex"));
    nCoinCacheUsage = sizes.nCoinCacheUsage;
    LogCacheSizes(sizes);

    int64_t nStart = 0;
    while (true) {
        const bool fAttemptWasReindex = fReindex;
        uiInterface.InitMessage(_("Loading block index..."));
        nStart = GetTimeMillis();
        CLoadError loadError;
        const LoadOutcome outcome = TryLoadGuarded(chainparams, sizes, fReindexChainState, loadError);
        if (outcome == LoadOutcome::LOADED) break;
        if (outcome == LoadOutcome::REINDEX && !fAttemptWasReindex) {
            LogPrintf("The block index is empty but the block files hold blocks: reindexing them\n");
            fReindex = true;
            continue;
        }
        if (outcome == LoadOutcome::WRONG_NETWORK)
            return InitError(_("Incorrect or no genesis block found. Wrong datadir for network?"));
        if (fAttemptWasReindex) return InitError(loadError.strText);
        if (!AskToRebuild(loadError)) {
            LogPrintf("Aborted block database rebuild. Exiting.\n");
            return false;
        }
        fReindex = true;
        // The user chose to go on: a shutdown asked for during the failed attempt is withdrawn.
        fRequestShutdown = false;
    }
    if (ShutdownRequested()) {
        LogPrintf("Shutdown requested. Exiting.\n");
        return false;
    }
    LogPrintf(" block index %15dms\n", GetTimeMillis() - nStart);
    return true;
}

void LoadFeeEstimates()
{
    const fs::path path = GetDataDir() / FEE_ESTIMATES_FILENAME;
    FILE* file = fopen(path.string().c_str(), "rb");
    const int nOpenError = errno;
    CAutoFile filein(file, SERIALIZE_DISK, CLIENT_VERSION);
    if (filein.IsNull()) {
        // A first start has no file; one that is there but cannot be opened is kept for inspection.
        feeEstimatesLoad = nOpenError == ENOENT ? FeeEstimatesLoad::MISSING : FeeEstimatesLoad::REFUSED;
        return;
    }
    feeEstimatesLoad = mempool.ReadFeeEstimates(filein) ? FeeEstimatesLoad::READ : FeeEstimatesLoad::REFUSED;
}

void SaveFeeEstimates()
{
    const FeeEstimatesLoad load = feeEstimatesLoad;
    feeEstimatesLoad = FeeEstimatesLoad::NOT_LOADED;
    if (!MayWriteFeeEstimates(load)) return;

    // Written to memory first, so that the file on disk is replaced whole or not at all.
    char* pBuf = nullptr;
    size_t nLen = 0;
    bool fWritten = false;
    if (FILE* mem = open_memstream(&pBuf, &nLen)) {
        CAutoFile fileout(mem, SERIALIZE_DISK, CLIENT_VERSION);
        fWritten = mempool.WriteFeeEstimates(fileout);
    }
    std::unique_ptr<char, decltype(&free)> buf(pBuf, &free);
    const fs::path path = GetDataDir() / FEE_ESTIMATES_FILENAME;
    if (!fWritten || !ReplaceFileAtomic(path, buf.get(), nLen))
        LogPrintf("%s: Failed to write fee estimates to %s\n", "Shutdown", path.string());
}

bool HaveActiveTip()
{
    LOCK(cs_main);
    return chainActive.Tip() != nullptr;
}

void CloseChainState()
{
    LOCK(cs_main);
    if (pcoinsTip) FlushStateToDisk();
    FreeChainStateViews();
}
