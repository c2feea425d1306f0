#include "node/checkpoints.h"

#include "consensus/chainparams.h"
#include "test/block_tree_test_util.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

namespace {

class CheckpointsTest : public ::testing::Test
{
protected:
    TestBlockTree tree;

    void TearDown() override { SetMockTime(0); }

    CBlockIndex* Block(unsigned int nChainTx, uint32_t nTime)
    {
        TestBlockTree::Header header;
        header.nTime = nTime;
        CBlockIndex* pindex = tree.Add(nullptr, header);
        pindex->nChainTx = nChainTx;
        return pindex;
    }
};

TEST_F(CheckpointsTest, ProgressOnTheMainNetwork)
{
    const CCheckpointData& data = Params("main").Checkpoints();
    const int64_t nNow = data.nLastCheckpointTime + 86400;
    SetMockTime(nNow);

    // Before the last checkpoint: a day since it at 3,500 transactions a day, five times over when weighted.
    const CBlockIndex* pindexEarly = Block(100, 1700000000);
    EXPECT_DOUBLE_EQ(Checkpoints::GuessVerificationProgress(data, pindexEarly, false), 100.0 / (100 + 411 + 3500));
    EXPECT_DOUBLE_EQ(Checkpoints::GuessVerificationProgress(data, pindexEarly, true), 100.0 / (100 + 411 + 3500 * 5));

    // After it: the transactions past the checkpoint and those expected since the block count w times.
    const CBlockIndex* pindexLate = Block(611, static_cast<uint32_t>(nNow - 43200));
    EXPECT_DOUBLE_EQ(Checkpoints::GuessVerificationProgress(data, pindexLate, false), 611.0 / (611 + 1750));
    EXPECT_DOUBLE_EQ(Checkpoints::GuessVerificationProgress(data, pindexLate, true),
                     (511 + 500.0) / (511 + 500 + 1750 * 5));

    EXPECT_EQ(Checkpoints::GuessVerificationProgress(data, nullptr), 0.0);
    // A block stamped ahead of the clock has nothing left to do, not more than everything done.
    EXPECT_EQ(Checkpoints::GuessVerificationProgress(data, Block(611, static_cast<uint32_t>(nNow + 600))), 1.0);
}

TEST_F(CheckpointsTest, ProgressWhereNoTransactionsAreExpected)
{
    const CCheckpointData& data = Params("regtest").Checkpoints();
    SetMockTime(1700000000);
    EXPECT_EQ(Checkpoints::GuessVerificationProgress(data, Block(1, 1400000000)), 1.0);
    EXPECT_EQ(Checkpoints::GuessVerificationProgress(data, Block(5000, 1400000000), false), 1.0);
    // No data yet: nothing done and nothing expected reads as no progress.
    EXPECT_EQ(Checkpoints::GuessVerificationProgress(data, Block(0, 1400000000)), 0.0);
}

TEST_F(CheckpointsTest, LastKnownCheckpoint)
{
    const CBlockIndex* pindexGenesis = Block(1, 0);
    TestBlockTree::Header header;
    const CBlockIndex* pindex500 = tree.Extend(tree.Find(pindexGenesis->GetBlockHash()), 500, header);
    CCheckpointData data;
    data.checkpointsByHeight = {{0, pindexGenesis->GetBlockHash()}, {500, uint256S("0b5e")}};

    const Checkpoints::BlockIndexLookup lookup = [this](const uint256& hash) { return tree.Find(hash); };
    EXPECT_EQ(Checkpoints::GetLastCheckpoint(data, lookup), pindexGenesis);
    data.checkpointsByHeight[500] = pindex500->GetBlockHash();
    EXPECT_EQ(Checkpoints::GetLastCheckpoint(data, lookup), pindex500);
    data.checkpointsByHeight[0] = uint256S("0bad");
    data.checkpointsByHeight[500] = uint256S("0bad");
    EXPECT_EQ(Checkpoints::GetLastCheckpoint(data, lookup), nullptr);
    EXPECT_EQ(Checkpoints::GetLastCheckpoint(CCheckpointData(), lookup), nullptr);
}

} // namespace
