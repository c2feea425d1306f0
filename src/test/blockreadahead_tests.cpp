#include "node/blockreadahead.h"

#include "consensus/chain.h"

#include "test/connect_fixture.h"

#include <gtest/gtest.h>

namespace {

// Four staked blocks in a row after genesis, stored; the third carries a forged block signature.
class BlockReadAheadTest : public ConnectFixture
{
protected:
    void SetUp() override
    {
        ConnectFixture::SetUp();
        LOCK(cs_main);
        const CBlockIndex* pprev = m_pindexGenesis;
        for (int i = 0; i < 4; i++) {
            const CTransaction stake = m_builder->SeedCoins({20 * ONE_COIN}, m_builder->scriptKeyHash, 1);
            CBlock block = m_builder->StakeBlock(pprev, TEST_CHAIN_TIME + i * TEST_BLOCK_SPACING, stake, 0, ONE_COIN);
            if (i == 2) block.vchBlockSig.back() ^= 1;
            pprev = m_builder->Store(block);
            m_vBlocks.push_back(block);
            m_vpindex.push_back(pprev);
        }
    }

    std::vector<CBlock> m_vBlocks;
    std::vector<const CBlockIndex*> m_vpindex;
};

TEST_F(BlockReadAheadTest, HandsOutTheRowInOrderAndLeavesFailuresToTheCaller)
{
    std::unique_ptr<CBlockReadAhead> readahead;
    {
        LOCK(cs_main);
        readahead = std::make_unique<CBlockReadAhead>(m_vpindex, Params().GetConsensus());
    }
    // Out of order: nothing, and the row stays where it was.
    EXPECT_FALSE(readahead->Take(m_vpindex[1]));
    EXPECT_TRUE(readahead->IsNext(m_vpindex[0]));

    const struct {
        size_t nBlock;
        bool fHanded;
    } steps[] = {{0, true}, {1, true}, {2, false}, {3, true}, {3, false}};
    for (const auto& s : steps) {
        const std::shared_ptr<const CBlock> pblock = readahead->Take(m_vpindex[s.nBlock]);
        ASSERT_EQ(pblock != nullptr, s.fHanded) << s.nBlock;
        if (!pblock) continue;
        EXPECT_EQ(pblock->GetHash(), m_vBlocks[s.nBlock].GetHash()) << s.nBlock;
        EXPECT_TRUE(pblock->fCheckedAlone) << s.nBlock;
        EXPECT_FALSE(pblock->fChecked) << s.nBlock;
    }
}

// A block given back is the next to take again, the same block; only the block taken last can be given back.
TEST_F(BlockReadAheadTest, TheBlockTakenLastCanBeGivenBack)
{
    std::unique_ptr<CBlockReadAhead> readahead;
    {
        LOCK(cs_main);
        readahead = std::make_unique<CBlockReadAhead>(m_vpindex, Params().GetConsensus());
    }
    EXPECT_FALSE(readahead->PutBack(m_vpindex[0], std::make_shared<const CBlock>(m_vBlocks[0])));
    std::shared_ptr<const CBlock> pblock0 = readahead->Take(m_vpindex[0]);
    std::shared_ptr<const CBlock> pblock1 = readahead->Take(m_vpindex[1]);
    ASSERT_TRUE(pblock0 && pblock1);
    EXPECT_FALSE(readahead->PutBack(m_vpindex[0], pblock0));
    EXPECT_TRUE(readahead->IsNext(m_vpindex[2]));
    const CBlock* pGiven = pblock1.get();
    EXPECT_TRUE(readahead->PutBack(m_vpindex[1], std::move(pblock1)));
    EXPECT_TRUE(readahead->IsNext(m_vpindex[1]));
    EXPECT_EQ(readahead->Take(m_vpindex[1]).get(), pGiven);
    EXPECT_TRUE(readahead->IsNext(m_vpindex[2]));
}

TEST_F(BlockReadAheadTest, ABlockThatDoesNotReadBackIsNotHandedOut)
{
    // The same entry pointing a byte off its data: what decodes there is not the block.
    CBlockIndex shifted = *m_vpindex[1];
    shifted.nBlockDataPos += 1;
    CBlockIndex missing = *m_vpindex[2];
    missing.nStatus &= ~BLOCK_HAVE_DATA;
    std::unique_ptr<CBlockReadAhead> readahead;
    {
        LOCK(cs_main);
        readahead = std::make_unique<CBlockReadAhead>(
            std::vector<const CBlockIndex*>{m_vpindex[0], &shifted, &missing, m_vpindex[3]}, Params().GetConsensus());
    }
    EXPECT_TRUE(readahead->Take(m_vpindex[0]));
    EXPECT_FALSE(readahead->Take(&shifted));
    EXPECT_FALSE(readahead->Take(&missing));
    // Left untaken: the reader must stop and be joined with a block in hand.
}

} // namespace
