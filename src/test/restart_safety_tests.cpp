#include "init/init_import.h"

#include "node/blockindexload.h"
#include "node/txdb.h"
#include "util/datadir.h"
#include "util/shutdown.h"

#include "test/import_fixture.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <map>

namespace {

class RestartSafetyTest : public ImportFixture
{
protected:
    // Empty databases over the block files, as a rebuild starts.
    void ReopenWiped()
    {
        CloseDatabases();
        UnloadBlockIndex();
        LOCK(cs_main);
        pblocktree = std::make_unique<CBlockTreeDB>(1 << 20, false, true);
        m_pcoinsdb = std::make_unique<CCoinsViewDB>(1 << 20, false, true);
        pcoinsTip = std::make_unique<CCoinsViewCache>(m_pcoinsdb.get());
    }

    // Block-index records on disk, as a restart would load them.
    static size_t StoredBlockRecords()
    {
        LOCK(cs_main);
        std::map<uint256, std::unique_ptr<CBlockIndex>> mapStored;
        const auto insert = [&](const uint256& hash) -> CBlockIndex* {
            if (hash.IsNull()) return nullptr;
            std::unique_ptr<CBlockIndex>& p = mapStored[hash];
            if (!p) p = std::make_unique<CBlockIndex>();
            return p.get();
        };
        EXPECT_TRUE(pblocktree->LoadBlockIndexGuts(insert));
        return mapStored.size();
    }
};

// Once the reindex flag is gone, a restart no longer rebuilds the index: whatever the index holds on disk at that
// moment is all the restart will know of the blocks.
TEST_F(RestartSafetyTest, TheReindexFlagGoesOnlyOnceTheRebuiltIndexIsOnDisk)
{
    ASSERT_TRUE(Import(FixturePath("chain-main.dat")));
    ActivateBest();
    ASSERT_EQ(TipHeight(), 120);
    ReopenWiped();
    {
        LOCK(cs_main);
        ASSERT_TRUE(pblocktree->WriteReindexing(true));
    }
    fReindex = true;
    ReindexBlockFiles(Params());

    bool fReindexing = true;
    {
        LOCK(cs_main);
        pblocktree->ReadReindexing(fReindexing);
    }
    EXPECT_FALSE(fReindexing);
    EXPECT_FALSE(fReindex);
    EXPECT_EQ(StoredBlockRecords(), 121u) << "every block of the files is indexed on disk";
}

// An import indexes the blocks of a fresh node before chain selection connects even the genesis block; a shutdown
// request that stops selection there leaves an index of many blocks beside an empty chain, which the consistency
// check must take as it is.
TEST_F(RestartSafetyTest, AShutdownBeforeTheFirstConnectionLeavesTheIndexCheckHolding)
{
    ReopenWiped();
    boost::filesystem::remove_all(m_pathData / BLOCKS_DIRNAME / "corv00000.dat");
    boost::filesystem::remove_all(m_pathData / BLOCKS_DIRNAME / "rev00000.dat");
    ASSERT_TRUE(InitBlockIndex(Params()));
    ASSERT_TRUE(Import(FixturePath("chain-main.dat")));
    ASSERT_EQ(TipHeight(), -1) << "the import indexes without connecting";
    StartShutdown();
    CValidationState state;
    EXPECT_TRUE(ActivateBestChain(state, Params()));
    fRequestShutdown = false;
    EXPECT_EQ(TipHeight(), -1);
    LOCK(cs_main);
    EXPECT_EQ(mapBlockIndex.size(), 121u);
}

} // namespace
