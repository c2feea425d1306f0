/*
 * Rebuilds the block tree in memory from the block-index database, or seeds the block files and
 * the index with the genesis block when the active chain has none. A load takes the raw entries
 * first, derives chain totals from parent to child, then reads the file statistics, tests that the
 * block files open, reads the flags and finally sets the tip from the coins. Unloading empties the
 * same global state so that a load can start afresh. The work runs under cs_main, and a fault
 * comes back as false for the caller to act on.
 */
#include "node/blockindexload.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/blockaccept.h"
#include "node/blockstorage.h"
#include "node/chainselect.h"
#include "node/chaintip.h"
#include "node/checkblockindex.h"
#include "node/checkpoints.h"
#include "node/flush.h"
#include "node/txmempool.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "util/clientversion.h"
#include "util/datadir.h"
#include "util/logging.h"
#include "util/tinyformat.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Named flags of the block-index database.
const char* const FLAG_TXINDEX = "txindex";
const char* const FLAG_PRUNED = "prunedblockfiles";

// Fills in what the database does not store: chain work, chain transaction counts, skip pointers, and the sets
// and pointers derived from them. Parents come before children because entries are taken by height.
void LinkLoadedEntries() EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    std::vector<std::pair<int, CBlockIndex*>> vSortedByHeight;
    vSortedByHeight.reserve(mapBlockIndex.size());
    for (const BlockMap::value_type& entry : mapBlockIndex)
        vSortedByHeight.emplace_back(entry.second->nHeight, entry.second);
    // Pointers break ties between blocks of one height; std::less orders them totally even when
    // they come from separate allocations, which plain < does not promise.
    std::sort(vSortedByHeight.begin(), vSortedByHeight.end(),
              [](const std::pair<int, CBlockIndex*>& a, const std::pair<int, CBlockIndex*>& b) {
                  if (a.first != b.first) return a.first < b.first;
                  return std::less<CBlockIndex*>()(a.second, b.second);
              });

    for (const std::pair<int, CBlockIndex*>& item : vSortedByHeight) {
        CBlockIndex* pindex = item.second;
        CBlockIndex* pprev = pindex->pprev;
        // The parent's total is final by now, since a lower height sorts first; a block with no
        // parent starts from zero work.
        pindex->nChainWork = (pprev ? pprev->nChainWork : arith_uint256()) + GetBlockProof(*pindex);
        // nChainTx is nonzero only when the whole line of ancestors has its transactions too. With
        // a parent total of 100 and 5 transactions here it becomes 105; with a parent total of 0
        // it stays 0, and the block is noted in mapBlocksUnlinked under that parent.
        if (pindex->nTx > 0) {
            if (pprev == nullptr) {
                pindex->nChainTx = pindex->nTx;
            } else if (pprev->nChainTx != 0) {
                pindex->nChainTx = pprev->nChainTx + pindex->nTx;
            } else {
                pindex->nChainTx = 0;
                mapBlocksUnlinked.insert(std::make_pair(pprev, pindex));
            }
        }
        // A block with a gap among its ancestors cannot be connected yet, so it is no candidate,
        // however much work it has.
        if (pindex->IsValid(BLOCK_VALID_TRANSACTIONS) && (pindex->nChainTx != 0 || pprev == nullptr))
            setBlockIndexCandidates.insert(pindex);
        // Strictly greater work is needed, so the first of two equally heavy failed blocks stays.
        if ((pindex->nStatus & BLOCK_FAILED_MASK) &&
            (pindexBestInvalid == nullptr || pindex->nChainWork > pindexBestInvalid->nChainWork))
            pindexBestInvalid = pindex;
        if (pprev != nullptr) pindex->BuildSkip();
        // A valid link is enough here: the best header may be a block whose data is not stored.
        if (pindex->IsValid(BLOCK_VALID_LINKED) &&
            (pindexBestHeader == nullptr || CBlockIndexWorkComparator()(pindexBestHeader, pindex)))
            pindexBestHeader = pindex;
    }
}

// Every block file that holds a stored block must still open. The one that does not is named in strFault.
bool AllBlockFilesPresent(std::string& strFault) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    LogPrintf("Checking all corv files are present...\n");
    // A set, so that a file holding thousands of blocks is opened once.
    std::set<int> setBlockDataFiles;
    for (const BlockMap::value_type& entry : mapBlockIndex) {
        if (entry.second->nStatus & BLOCK_HAVE_DATA) setBlockDataFiles.insert(entry.second->nFile);
    }
    for (const int nFile : setBlockDataFiles) {
        FILE* file = OpenBlockFile(CDiskBlockPos(nFile, 0), true);
        if (file == nullptr) {
            strFault = strprintf("block file %s cannot be opened",
                                 GetBlockPosFilename(CDiskBlockPos(nFile, 0), BLOCK_FILE_PREFIX).string());
            return false;
        }
        fclose(file);
    }
    return true;
}

// The flags of the database that start-up and the state flush go by.
void ReadDatabaseFlags() EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    pblocktree->ReadFlag(FLAG_PRUNED, fHavePruned);
    if (fHavePruned) LogPrintf("LoadBlockIndexDB(): Block files have previously been pruned\n");

    // A reindex that was cut short goes on.
    bool fReindexing = false;
    pblocktree->ReadReindexing(fReindexing);
    // The stored mark can only switch fReindex on, so a false one leaves the variable alone.
    // InitBlockIndex goes by it when deciding whether to store the genesis block.
    if (fReindexing) fReindex = true;

    pblocktree->ReadFlag(FLAG_TXINDEX, fTxIndex);
    LogPrintf("%s: transaction index %s\n", "LoadBlockIndexDB", fTxIndex ? "enabled" : "disabled");
}

bool LoadBlockIndexDB(const CChainParams& chainparams, std::string& strFault) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (!pblocktree->LoadBlockIndexGuts(InsertBlockIndex)) return false;
    boost::this_thread::interruption_point();
    LinkLoadedEntries();
    if (!LoadBlockFileInfo(*pblocktree)) return false;
    if (!AllBlockFilesPresent(strFault)) return false;
    ReadDatabaseFlags();

    // The coins name the block they belong to; without it in the index there is no active chain yet.
    CBlockIndex* pindexCoins = LookupBlockIndex(pcoinsTip->GetBestBlock());
    if (pindexCoins == nullptr) return true;
    chainActive.SetTip(pindexCoins);
    NotifyTipWaiters(pindexCoins);
    // Linking offered the complete blocks as candidates without regard to the tip. The tip must be
    // set first, because it is the measure for which of them are dropped.
    PruneBlockIndexCandidates();
    const CBlockIndex* pindexTip = chainActive.Tip();
    LogPrintf("%s: hashBestChain=%s height=%d date=%s progress=%f\n", "LoadBlockIndexDB",
              pindexTip->GetBlockHash().ToString(), chainActive.Height(),
              DateTimeStrFormat("%Y-%m-%d %H:%M:%S", pindexTip->GetBlockTime()),
              Checkpoints::GuessVerificationProgress(chainparams.Checkpoints(), pindexTip));
    return true;
}

// Writes the genesis block to the block files and makes it a candidate.
bool StoreGenesisBlock(const CChainParams& chainparams) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    const CBlock& block = chainparams.GenesisBlock();
    const unsigned int nBlockSize = ::GetSerializeSize(block, SERIALIZE_DISK, CLIENT_VERSION);
    CDiskBlockPos blockPos;
    CValidationState state;
    // The space asked for covers the record head in front of the block as well as the serialized
    // block; the 0 is the genesis height.
    if (!FindBlockPos(state, blockPos, nBlockSize + BLOCK_RECORD_OVERHEAD, 0, block.nTime))
        return error("LoadBlockIndex(): FindBlockPos failed");
    if (!WriteBlockToDisk(block, blockPos, chainparams.MessageStart()))
        return error("LoadBlockIndex(): writing genesis block to disk failed");
    // Indexed only after the write succeeded, so no entry claims data that never reached the block
    // file.
    CBlockIndex* pindex = AddToBlockIndex(block);
    if (!ReceivedBlockTransactions(block, state, pindex, blockPos))
        return error("LoadBlockIndex(): genesis block not accepted");
    return FlushStateToDisk(state, FLUSH_ALWAYS);
}

} // namespace

bool LoadBlockIndex(std::string* pstrFault)
{
    LOCK(cs_main);
    // pstrFault is left as it was on this path; after a load attempt it is overwritten, with an
    // empty string when no file was missing.
    if (fReindex) return true;
    std::string strFault;
    const bool fLoaded = LoadBlockIndexDB(Params(), strFault);
    if (pstrFault) *pstrFault = strFault;
    return fLoaded;
}

bool InitBlockIndex(const CChainParams& chainparams)
{
    LOCK(cs_main);
    if (chainActive.Genesis() != nullptr) return true;

    // The option is taken over only here, while the chain has no genesis block; otherwise the
    // value set by ReadDatabaseFlags stays in force. It is written ahead of the reindex return, so
    // a reindex records it too.
    fTxIndex = GetBoolArg("-txindex");
    pblocktree->WriteFlag(FLAG_TXINDEX, fTxIndex);
    LogPrintf("Initializing databases...\n");
    // A reindex finds the genesis block in the block files.
    if (fReindex) return true;
    try {
        return StoreGenesisBlock(chainparams);
    } catch (const std::runtime_error& e) {
        return error("LoadBlockIndex(): failed to initialize block database: %s", e.what());
    }
}

void UnloadBlockIndex()
{
    LOCK(cs_main);
    // The sets, maps and pointers cleared below refer to index entries, so they are emptied before
    // FreeBlockIndex releases those entries; the other order would leave dangling pointers.
    setBlockIndexCandidates.clear();
    chainActive.SetTip(nullptr);
    NotifyTipWaiters(nullptr);
    pindexBestInvalid = nullptr;
    pindexBestHeader = nullptr;
    mempool.clear();
    mapBlocksUnlinked.clear();
    mapBlockSource.clear();
    setDirtyBlockIndex.clear();
    {
        // File statistics and the sequence counter have locks of their own, taken inside cs_main
        // one after the other and never together.
        LOCK(cs_LastBlockFile);
        vinfoBlockFile.clear();
        nLastBlockFile = 0;
        setDirtyFileInfo.clear();
    }
    {
        LOCK(cs_nBlockSequenceId);
        nBlockSequenceId = 1;
    }
    // The cached deployment states are keyed by index entry and must not outlive the entries
    // either.
    versionbitscache.Clear();
    for (ThresholdConditionCache& cache : warningcache)
        cache.clear();
    FreeBlockIndex();
    fHavePruned = false;
}

bool RewindBlockIndex(const CChainParams& params)
{
    LOCK(cs_main);
    // Nothing is disconnected here. The nChainTx test leaves out blocks with a gap among their
    // ancestors; the set ignores entries it already holds, and pruning then drops what the tip
    // outdoes.
    for (const BlockMap::value_type& entry : mapBlockIndex) {
        CBlockIndex* pindex = entry.second;
        if (pindex->IsValid(BLOCK_VALID_TRANSACTIONS) && pindex->nChainTx != 0) setBlockIndexCandidates.insert(pindex);
    }
    PruneBlockIndexCandidates();
    CheckBlockIndex(params.GetConsensus());
    CValidationState state;
    return FlushStateToDisk(state, FLUSH_ALWAYS);
}
