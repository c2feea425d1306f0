/*
 * Checks how block files are chosen for pruning and how a flush carries that choice out. The
 * fixture builds a chain index and a matching table of file sizes in memory, with a block's file
 * following from its height alone. The first test runs FindFilesToPrune against several size
 * targets and compares the chosen files, the log line and the marks left on the index. The second
 * puts real files on disk, lets FlushStateToDisk prune them, and reads the outcome back from disk,
 * memory and the block database. MakeChain and MakeFiles need the same number of blocks per file,
 * or the index and the file table disagree.
 */
#include "node/prune.h"

#include "consensus/chainparams.h"
#include "crypto/common.h"
#include "node/blockstorage.h"
#include "node/flush.h"
#include "storage_test_util.h"
#include "util/logging.h"
#include "util/util.h"
#include "util/validationinterface.h"

#include <gtest/gtest.h>

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/signals2/connection.hpp>

#include <thread>

namespace fs = boost::filesystem;

namespace {

const unsigned int MIB = 1024 * 1024;

class PruneTest : public ChainStateFixture
{
protected:
    // An active chain of nBlocks entries, every block in file nHeight / nPerFile.
    void MakeChain(int nBlocks, int nPerFile)
    {
        LOCK(cs_main);
        CBlockIndex* pprev = nullptr;
        for (int i = 0; i < nBlocks; i++) {
            uint256 hash;
            // Counting from 1 keeps the hashes distinct and the first one from being all zero.
            WriteLE32(hash.begin(), i + 1);
            CBlockIndex* pindex = InsertBlockIndex(hash);
            pindex->pprev = pprev;
            pindex->nHeight = i;
            pindex->nFile = i / nPerFile;
            // Positions start at 8, so none of them is 0, the value a pruned entry is reset to.
            pindex->nBlockDataPos = 8 + i % nPerFile;
            pindex->nUndoDataPos = 8 + i % nPerFile;
            pindex->nStatus = BLOCK_VALID_SIGNATURES | BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA;
            pprev = pindex;
        }
        // The tip is set last, because the chain is filled by walking the pprev links back from
        // it.
        chainActive.SetTip(pprev);
    }

    // Files of nSize + nUndoSize MiB each, holding consecutive height ranges of nPerFile blocks.
    void MakeFiles(int nFiles, unsigned int nSizeMiB, unsigned int nUndoMiB, int nPerFile)
    {
        LOCK(cs_LastBlockFile);
        vinfoBlockFile.assign(nFiles, CBlockFileInfo());
        for (int n = 0; n < nFiles; n++) {
            // The two end heights are enough to span the range: with 400 blocks per file, file 1
            // gets 400 and 799.
            vinfoBlockFile[n].AddBlock(n * nPerFile, 0);
            vinfoBlockFile[n].AddBlock(n * nPerFile + nPerFile - 1, 0);
            vinfoBlockFile[n].nSize = nSizeMiB * MIB;
            vinfoBlockFile[n].nUndoSize = nUndoMiB * MIB;
        }
        nLastBlockFile = nFiles - 1;
    }
};

// Runs in a thread of its own, which reads the enabled log categories afresh.
std::set<int> FindWithLog(uint64_t nPruneAfterHeight, std::string& strLog)
{
    std::set<int> setFiles;
    ForceSetArg("-debug", "prune");
    fDebug = true;
    testing::internal::CaptureStdout();
    // Joining first means the captured log is complete and setFiles is no longer being written
    // when it is read.
    std::thread([&] { FindFilesToPrune(setFiles, nPruneAfterHeight); }).join();
    strLog = testing::internal::GetCapturedStdout();
    fDebug = false;
    ForceSetArg("-debug", "");
    return setFiles;
}

TEST_F(PruneTest, TargetDecidesHowManyOldFilesGo)
{
    // Five files of 100 + 8 MiB (540 MiB), 400 blocks each, the tip at 1999: heights up to 1499 may go.
    MakeChain(2000, 400);
    // The limit of 1499 is the tip, 1999, less 500. The buffer counts on top of the 540 MiB in
    // use: a target of 550 already removes file 0 and leaves 432, while 560 removes nothing, so
    // the buffer lies between 10 and 20 MiB. With a target of 1, file 3 still stays, since it ends
    // at 1599.
    const struct {
        const char* pszCase;
        uint64_t nTargetMiB;
        unsigned int nFile1Highest; // 0: as built
        uint64_t nPruneAfterHeight;
        std::set<int> setWant;
        const char* pszLog;
    } cases[] = {
        // clang-format off
        {"540 MiB plus the buffer reaches 550", 550, 0, 1000, {0},
         "Prune: target=550MiB actual=432MiB diff=118MiB max_prune_height=1499 removed 1 corv/rev pairs\n"},
        {"560 MiB is far enough", 560, 0, 1000, {},
         "Prune: target=560MiB actual=540MiB diff=20MiB max_prune_height=1499 removed 0 corv/rev pairs\n"},
        {"deep files go, recent ones and the last file stay", 1, 0, 1000, {0, 1, 2},
         "Prune: target=1MiB actual=216MiB diff=-215MiB max_prune_height=1499 removed 3 corv/rev pairs\n"},
        {"a recent block keeps its file, later deep files go", 400, 1900, 1000, {0, 2}, nullptr},
        {"tip not above the prune height", 1, 0, 1999, {}, ""},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        // The table is rebuilt for each case, since pruning zeroes the sizes of the files it
        // takes.
        MakeFiles(5, 100, 8, 400);
        if (c.nFile1Highest != 0) {
            LOCK(cs_LastBlockFile);
            // File 1 would end at 799; 1900 lifts it above the limit of 1499. File 0 then leaves
            // 432 MiB, still over the target of 400, file 1 is passed over, and file 2 brings the
            // total to 324, where pruning stops.
            vinfoBlockFile[1].nHeightHighest = c.nFile1Highest;
        }
        nPruneTarget = c.nTargetMiB * MIB;
        std::string strLog;
        EXPECT_EQ(FindWithLog(c.nPruneAfterHeight, strLog), c.setWant);
        if (c.pszLog) {
            EXPECT_EQ(strLog, c.pszLog);
        }
        LOCK2(cs_main, cs_LastBlockFile);
        for (int n = 0; n < 5; n++)
            EXPECT_EQ(vinfoBlockFile[n].nSize == 0, c.setWant.count(n) == 1);
        // Both ends of file 0, the start of file 1 and the tip, so an error of one height at the
        // file boundary shows.
        for (int i : {0, 399, 400, 1999}) {
            const CBlockIndex* pindex = chainActive[i];
            const bool fPruned = c.setWant.count(i / 400) == 1;
            EXPECT_EQ((pindex->nStatus & (BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA)) == 0, fPruned);
            EXPECT_EQ(setDirtyBlockIndex.count(const_cast<CBlockIndex*>(pindex)) == 1, fPruned);
        }
        setDirtyBlockIndex.clear();
        setDirtyFileInfo.clear();
        // The chain is shared by the cases, so the flags and file numbers that pruning cleared are
        // put back before the next one.
        for (const BlockMap::value_type& entry : mapBlockIndex) {
            entry.second->nStatus |= BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA;
            entry.second->nFile = entry.second->nHeight / 400;
        }
    }
}

// A pruning check that chooses files makes even a FLUSH_NONE flush write everything; the files go only after
// the index no longer names them, and the check waits while a reindex runs.
TEST_F(PruneTest, FlushDeletesPrunedFilesAfterTheIndexWrite)
{
    const int nPerFile = 20000;
    // Puts file 3, which ends at height 79999, at least MIN_BLOCKS_TO_KEEP below the tip and
    // leaves the tip in a later file.
    const int nTip = Params().PruneMinHeight() + MIN_BLOCKS_TO_KEEP + 4 * nPerFile;
    MakeChain(nTip + 1, nPerFile);
    MakeFiles(nTip / nPerFile + 1, 16, 1, nPerFile);
    OpenDatabases();
    const int nLastFile = nTip / nPerFile;
    for (int n : {0, 3, nLastFile}) {
        fs::create_directories(m_pathData / "blocks");
        fs::ofstream(GetBlockPosFilename(CDiskBlockPos(n, 0), "corv")) << "block";
        fs::ofstream(GetBlockPosFilename(CDiskBlockPos(n, 0), "rev")) << "undo";
    }
    int nSignals = 0;
    // The connection is scoped because the slot refers to the local nSignals. It is made before
    // both flushes, so a final count of 1 also shows that the first one signalled nothing.
    boost::signals2::scoped_connection conn =
        GetMainSignals().SetBestChain.connect([&](const CBlockLocator&) { nSignals++; });
    CBlockIndex* pindexInFile3 = nullptr;
    {
        LOCK(cs_main);
        pindexInFile3 = chainActive[3 * nPerFile + 5];
        // An entry waiting for its parent must be dropped when its own data is pruned; this one is
        // in file 3.
        mapBlocksUnlinked.emplace(pindexInFile3->pprev, pindexInFile3);
        pcoinsTip->SetBestBlock(chainActive.Tip()->GetBlockHash());
    }
    fPruneMode = true;
    // One byte, so size never stops the pruning and only the height limit and the last file do.
    nPruneTarget = 1;

    // A chunk reserved during a reindex asks for a check, which waits for the reindex to end.
    fReindex = true;
    CValidationState state;
    CDiskBlockPos pos;
    ASSERT_TRUE(FindUndoPos(state, nLastFile, pos, 1000));
    ASSERT_TRUE(FlushStateToDisk(state, FLUSH_NONE));
    EXPECT_TRUE(fs::exists(GetBlockPosFilename(CDiskBlockPos(3, 0), "corv")));
    fReindex = false;

    testing::internal::CaptureStdout();
    // Nothing new is reserved in between, so the check asked for during the reindex must have been
    // kept until now.
    ASSERT_TRUE(FlushStateToDisk(state, FLUSH_NONE));
    const std::string strLog = testing::internal::GetCapturedStdout();
    EXPECT_NE(strLog.find("Prune: UnlinkPrunedFiles deleted corv/rev (00003)\n"), std::string::npos);
    EXPECT_EQ(nSignals, 1);
    for (int n : {0, 3})
        for (const char* prefix : {"corv", "rev"})
            EXPECT_FALSE(fs::exists(GetBlockPosFilename(CDiskBlockPos(n, 0), prefix)));
    EXPECT_TRUE(fs::exists(GetBlockPosFilename(CDiskBlockPos(nLastFile, 0), "corv"))); // being appended to

    LOCK2(cs_main, cs_LastBlockFile);
    EXPECT_TRUE(fHavePruned);
    bool fFlag = false;
    EXPECT_TRUE(pblocktree->ReadFlag("prunedblockfiles", fFlag) && fFlag);
    EXPECT_EQ(pindexInFile3->nStatus & (BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA), 0u);
    // 0 is also a real file number, so it is the cleared status bits that say the block has no
    // data.
    EXPECT_EQ(pindexInFile3->nFile, 0);
    EXPECT_EQ(pindexInFile3->nBlockDataPos, 0u);
    EXPECT_EQ(pindexInFile3->nUndoDataPos, 0u);
    EXPECT_TRUE(mapBlocksUnlinked.empty());
    CBlockFileInfo info;
    ASSERT_TRUE(pblocktree->ReadBlockFileInfo(3, info));
    EXPECT_EQ(info.nSize + info.nUndoSize + info.nBlocks, 0u);
    CDiskBlockIndex stored;
    // Read from the database, not from memory, to show that the cleared flags were written.
    ASSERT_TRUE(pblocktree->Read(std::make_pair(DB_BLOCK_RECORD, pindexInFile3->GetBlockHash()), stored));
    EXPECT_EQ(stored.nStatus & BLOCK_HAVE_DATA, 0u);
}

} // namespace
