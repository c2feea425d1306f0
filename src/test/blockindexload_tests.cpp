/*
 * Takes the global block index through a round trip: blocks are imported or accepted, flushed to
 * the database, dropped from memory by UnloadBlockIndex and read back by LoadBlockIndex, after
 * which the tests inspect the rebuilt globals. Some tests damage the database or the block file in
 * between, to see the load fail or stop short. The flush has to come before the unload, because a
 * load sees only what was stored. InitBlockIndex and RewindBlockIndex are tested on the same
 * global state.
 */
#include "node/blockindexload.h"

#include "node/blockaccept.h"
#include "node/blockstorage.h"
#include "node/flush.h"
#include "util/datadir.h"
#include "util/util.h"

#include "test/import_fixture.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class BlockIndexLoadTest : public ImportFixture
{
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        m_vMain = ReadBlockRecords(FixturePath("chain-main.dat"));
    }

    // Imports the main chain and makes everything durable.
    void ImportMain()
    {
        ASSERT_TRUE(Import(FixturePath("chain-main.dat")));
        // Import only stores and indexes the blocks; the tip reaches height 120 through this call.
        ActivateBest();
        ASSERT_EQ(TipHeight(), 120);
        FlushStateToDisk();
    }

    // Takes cs_main only for the lookup. The pointer is good until the next UnloadBlockIndex, so
    // look entries up again after a reload.
    CBlockIndex* Entry(const uint256& hash)
    {
        LOCK(cs_main);
        return LookupBlockIndex(hash);
    }

    // The bytes in use according to the statistics of file 0, not its length on disk, which
    // pre-allocation makes larger. Throws when no statistics are loaded.
    static unsigned int BlockFileBytes()
    {
        LOCK(cs_LastBlockFile);
        return vinfoBlockFile.at(0).nSize;
    }

    // The file starts after genesis, so m_vMain[i] is the block of height i + 1: m_vMain[0] is
    // block 1.
    std::vector<CBlock> m_vMain;
};

TEST_F(BlockIndexLoadTest, ReloadRebuildsTheTreeFromTheDatabase)
{
    ImportMain();
    const uint256 hashTip = TipHash();
    // Copied by value, as the unload empties the index this entry belongs to. Only its plain
    // numbers are compared later, not its links.
    const CBlockIndex before = *Entry(hashTip);

    UnloadBlockIndex();
    {
        LOCK2(cs_main, cs_LastBlockFile);
        EXPECT_TRUE(mapBlockIndex.empty());
        EXPECT_EQ(chainActive.Tip(), nullptr);
        EXPECT_TRUE(setBlockIndexCandidates.empty());
        EXPECT_EQ(pindexBestHeader, nullptr);
        EXPECT_TRUE(vinfoBlockFile.empty());
    }

    testing::internal::CaptureStdout();
    ASSERT_TRUE(LoadBlockIndex());
    const std::string strLog = testing::internal::GetCapturedStdout();
    EXPECT_NE(strLog.find("LoadBlockIndexDB: hashBestChain=" + hashTip.ToString() + " height=120"), std::string::npos)
        << strLog;
    EXPECT_NE(strLog.find("LoadBlockIndexDB: transaction index enabled"), std::string::npos) << strLog;

    LOCK(cs_main);
    // The 120 imported blocks and genesis.
    EXPECT_EQ(mapBlockIndex.size(), 121u);
    const CBlockIndex* pindexTip = chainActive.Tip();
    ASSERT_NE(pindexTip, nullptr);
    EXPECT_EQ(pindexTip->GetBlockHash(), hashTip);
    EXPECT_EQ(pindexTip->nChainWork, before.nChainWork);
    EXPECT_EQ(pindexTip->nChainTx, before.nChainTx);
    // Walking back from the tip must meet the same entry that the chain holds at height 7, which
    // shows that the links between entries were restored.
    EXPECT_EQ(pindexTip->GetAncestor(7), chainActive[7]);
    EXPECT_EQ(pindexBestHeader, pindexTip);
    EXPECT_EQ(pindexBestInvalid, nullptr);
    // Every other block has less work than the tip, so the tip alone remains a candidate.
    EXPECT_EQ(setBlockIndexCandidates.size(), 1u);
    EXPECT_EQ(*setBlockIndexCandidates.rbegin(), pindexTip);
}

TEST_F(BlockIndexLoadTest, BestCoinBlockOutsideTheIndexLeavesTheChainEmpty)
{
    ImportMain();
    {
        LOCK(cs_main);
        // A hash that no index entry has. Flushed to the coin database, it is what the load takes
        // for the best block; the load still succeeds, with all entries but no tip.
        pcoinsTip->SetBestBlock(uint256S("0badc0de"));
        ASSERT_TRUE(pcoinsTip->Flush());
    }
    UnloadBlockIndex();
    ASSERT_TRUE(LoadBlockIndex());
    LOCK(cs_main);
    EXPECT_EQ(chainActive.Tip(), nullptr);
    EXPECT_EQ(mapBlockIndex.size(), 121u);
}

TEST_F(BlockIndexLoadTest, MissingBlockFileFailsTheLoad)
{
    ImportMain();
    UnloadBlockIndex();
    const boost::filesystem::path path = GetBlockPosFilename(CDiskBlockPos(0, 0), BLOCK_FILE_PREFIX);
    // The stored entries still refer to file 0, so the load has to notice that it is gone.
    boost::filesystem::remove(path);
    std::string strFault;
    EXPECT_FALSE(LoadBlockIndex(&strFault));
    EXPECT_EQ(strFault, "block file " + path.string() + " cannot be opened");
}

// Without its statistics the file would look empty, and the next block would be written at its start, over the
// genesis block and its successors.
TEST_F(BlockIndexLoadTest, LastBlockFileWithoutItsStatisticsFailsTheLoad)
{
    ImportMain();
    {
        LOCK(cs_main);
        // Removes only the record of file 0; the block file and the index entries stay.
        ASSERT_TRUE(pblocktree->Erase(std::make_pair(DB_FILE_INFO, 0), true));
    }
    UnloadBlockIndex();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(LoadBlockIndex());
    const std::string strLog = testing::internal::GetCapturedStdout();
    const std::string strFile = GetBlockPosFilename(CDiskBlockPos(0, 0), BLOCK_FILE_PREFIX).string();
    EXPECT_NE(strLog.find("ERROR: LoadBlockIndexDB: no statistics for block file " + strFile + ", which holds data"),
              std::string::npos)
        << strLog;
}

TEST_F(BlockIndexLoadTest, InterruptedReindexGoesOnAndAReindexLoadsNothing)
{
    ImportMain();
    {
        LOCK(cs_main);
        ASSERT_TRUE(pblocktree->WriteReindexing(true));
    }
    UnloadBlockIndex();
    ASSERT_TRUE(LoadBlockIndex());
    EXPECT_TRUE(fReindex);

    UnloadBlockIndex();
    // fReindex, set by the first load, outlives the unload, and makes this load leave the index
    // empty.
    ASSERT_TRUE(LoadBlockIndex());
    LOCK(cs_main);
    EXPECT_TRUE(mapBlockIndex.empty());
}

TEST_F(BlockIndexLoadTest, BlockWithoutItsParentsDataWaitsUnlinked)
{
    {
        LOCK(cs_main);
        CValidationState state;
        // Block 1 is known by its header only; block 2 arrives whole.
        ASSERT_TRUE(AcceptBlockHeader(m_vMain[0], state, Params(), nullptr, false)) << FormatStateMessage(state);
        ASSERT_TRUE(AcceptBlock(m_vMain[1], state, Params())) << FormatStateMessage(state);
    }
    FlushStateToDisk();
    UnloadBlockIndex();
    ASSERT_TRUE(LoadBlockIndex());

    CBlockIndex* pindex1 = Entry(m_vMain[0].GetHash());
    CBlockIndex* pindex2 = Entry(m_vMain[1].GetHash());
    ASSERT_NE(pindex2, nullptr);
    LOCK(cs_main);
    // Block 2 has its own transaction count, but the chain total stays 0 while an ancestor's
    // transactions are unknown.
    EXPECT_EQ(pindex2->nChainTx, 0u);
    EXPECT_GT(pindex2->nTx, 0u);
    // Keyed by the parent that lacks data, with the waiting child as value.
    ASSERT_EQ(mapBlocksUnlinked.count(pindex1), 1u);
    EXPECT_EQ(mapBlocksUnlinked.find(pindex1)->second, pindex2);
    EXPECT_EQ(setBlockIndexCandidates.count(pindex2), 0u);
    // The best header is chosen without regard to data, so block 2 qualifies here though it is no
    // candidate for the tip.
    EXPECT_EQ(pindexBestHeader, pindex2);
}

TEST_F(BlockIndexLoadTest, InitBlockIndexStoresTheGenesisBlockOnce)
{
    // The fixture has already stored genesis, so a second InitBlockIndex must not append it again.
    const unsigned int nSizeBefore = BlockFileBytes();
    EXPECT_GT(nSizeBefore, 0u);
    ASSERT_TRUE(InitBlockIndex(Params()));
    EXPECT_EQ(BlockFileBytes(), nSizeBefore);
    {
        LOCK(cs_main);
        EXPECT_EQ(chainActive.Height(), 0);
    }

    // While reindexing the genesis block comes from the block files; only the index setting is recorded.
    UnloadBlockIndex();
    fReindex = true;
    ForceSetArg("-txindex", "0");
    ASSERT_TRUE(InitBlockIndex(Params()));
    LOCK(cs_main);
    EXPECT_TRUE(mapBlockIndex.empty());
    // Starts as the opposite of the expected value, so the check passes only if the stored flag
    // was really read.
    bool fStored = true;
    ASSERT_TRUE(pblocktree->ReadFlag("txindex", fStored));
    EXPECT_FALSE(fStored);
    // Arguments are global; later tests expect the transaction index to be on.
    ForceSetArg("-txindex", "1");
}

TEST_F(BlockIndexLoadTest, RewindMakesCompleteBlocksCandidatesAgain)
{
    ImportMain();
    {
        LOCK(cs_main);
        // Emptied by hand so that whatever is found afterwards was put there by RewindBlockIndex.
        setBlockIndexCandidates.clear();
    }
    ASSERT_TRUE(RewindBlockIndex(Params()));
    LOCK(cs_main);
    EXPECT_EQ(setBlockIndexCandidates.size(), 1u);
    EXPECT_EQ(*setBlockIndexCandidates.begin(), chainActive.Tip());
    EXPECT_TRUE(setDirtyBlockIndex.empty());
}

} // namespace
