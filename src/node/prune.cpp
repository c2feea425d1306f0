/*
 * Works out which block and undo file pairs can go, drops them from the in-memory records and
 * deletes them from disk. FindFilesToPrune sums the usage, walks the files upwards from number 0
 * and passes each chosen one to PruneOneBlockFile, which edits mapBlockIndex and vinfoBlockFile
 * and marks the changes dirty. The chosen numbers travel in a set to UnlinkPrunedFiles, so the
 * dirty records can be written before the files vanish.
 */
#include "node/prune.h"

#include "node/blockstorage.h"
#include "util/datadir.h"
#include "util/logging.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>

uint64_t CalculateCurrentUsage()
{
    uint64_t nTotal = 0;
    for (const CBlockFileInfo& info : vinfoBlockFile)
        nTotal += static_cast<uint64_t>(info.nSize) + info.nUndoSize;
    return nTotal;
}

void PruneOneBlockFile(int nFile)
{
    for (BlockMap::value_type& entry : mapBlockIndex) {
        CBlockIndex* pindex = entry.second;
        if (pindex->nFile != nFile) continue;
        // File 0 is a real file number, so once nFile is reset only the cleared status bits show
        // that the entry has no data.
        pindex->nStatus &= ~(BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA);
        pindex->nFile = 0;
        pindex->nBlockDataPos = 0;
        pindex->nUndoDataPos = 0;
        setDirtyBlockIndex.insert(pindex);
        // The entry no longer waits for its parent's data: it has none of its own to connect.
        auto range = mapBlocksUnlinked.equal_range(pindex->pprev);
        while (range.first != range.second) {
            // Steps on before erasing, since erase invalidates the iterator it is given.
            auto it = range.first++;
            if (it->second == pindex) mapBlocksUnlinked.erase(it);
        }
    }
    vinfoBlockFile[nFile].SetNull();
    setDirtyFileInfo.insert(nFile);
}

void FindFilesToPrune(std::set<int>& setFilesToPrune, uint64_t nPruneAfterHeight)
{
    LOCK2(cs_main, cs_LastBlockFile);
    const CBlockIndex* pindexTip = chainActive.Tip();
    if (pindexTip == nullptr || nPruneTarget == 0) return;
    if (static_cast<uint64_t>(pindexTip->nHeight) <= nPruneAfterHeight) return;
    // A chain shorter than the kept distance has nothing deep enough; the subtraction must not wrap.
    if (pindexTip->nHeight < static_cast<int>(MIN_BLOCKS_TO_KEEP)) return;
    // With the tip at 10000 this is 9500: a file whose highest block is 9500 may go, one reaching
    // 9501 stays.
    const unsigned int nLastBlockWeCanPrune = pindexTip->nHeight - MIN_BLOCKS_TO_KEEP;
    uint64_t nCurrentUsage = CalculateCurrentUsage();
    int nCount = 0;
    if (nCurrentUsage + PRUNE_BUFFER_SIZE >= nPruneTarget) {
        const int nFiles = std::min<int>(nLastBlockFile, vinfoBlockFile.size());
        for (int nFile = 0; nFile < nFiles; nFile++) {
            const CBlockFileInfo& info = vinfoBlockFile[nFile];
            if (info.nSize == 0) continue;
            if (nCurrentUsage + PRUNE_BUFFER_SIZE < nPruneTarget) break;
            // Skips rather than stops, as a later file may still hold only lower blocks.
            if (info.nHeightHighest > nLastBlockWeCanPrune) continue;
            // Summed before the call below, which resets the entry that info refers to.
            const uint64_t nBytesToPrune = static_cast<uint64_t>(info.nSize) + info.nUndoSize;
            PruneOneBlockFile(nFile);
            setFilesToPrune.insert(nFile);
            nCurrentUsage -= nBytesToPrune;
            nCount++;
        }
    }
    // The difference is signed because usage can stay above the target when too few files qualify.
    LogPrint("prune", "Prune: target=%dMiB actual=%dMiB diff=%dMiB max_prune_height=%d removed %d corv/rev pairs\n",
             nPruneTarget / 1024 / 1024, nCurrentUsage / 1024 / 1024,
             (static_cast<int64_t>(nPruneTarget) - static_cast<int64_t>(nCurrentUsage)) / 1024 / 1024,
             nLastBlockWeCanPrune, nCount);
}

void UnlinkPrunedFiles(const std::set<int>& setFilesToPrune)
{
    for (int nFile : setFilesToPrune) {
        const CDiskBlockPos pos(nFile, 0);
        boost::filesystem::remove(GetBlockPosFilename(pos, BLOCK_FILE_PREFIX));
        boost::filesystem::remove(GetBlockPosFilename(pos, UNDO_FILE_PREFIX));
        LogPrintf("Prune: %s deleted corv/rev (%05u)\n", __func__, nFile);
    }
}
