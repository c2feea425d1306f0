/*
 * Builds a small block tree in memory and runs CheckBlockIndex on it, first intact and then with
 * one rule broken at a time. The fixture lays out the tree before each test, and the tests edit
 * the global chain state under cs_main, closing that scope before they call the check. A broken
 * rule ends the process with an assertion, so those calls sit in death tests, which run in a child
 * process and match its error output.
 */
#include "node/checkblockindex.h"

#include "blockindex_test_util.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class CheckBlockIndexTest : public BlockIndexFixture
{
protected:
    // genesis - a1 - a2 - a3 (the tip)
    //             \    \- c3 (failed) - c4
    //              \- b2 (no data) - b3 - b4 (both waiting in mapBlocksUnlinked; b4 has the most work)
    void SetUp() override
    {
        BlockIndexFixture::SetUp();
        LOCK(cs_main);
        m_vA = AddChain(m_pgenesis, 3);
        MoveTip(m_vA.back());
        m_pb2 = AddHeader(m_vA[0], 1);
        const std::vector<CBlockIndex*> vB = AddChain(m_pb2, 2, 1);
        m_pb3 = vB[0];
        m_pb4 = vB[1];
        const std::vector<CBlockIndex*> vC = AddChain(m_vA[1], 2, 2);
        m_pc3 = vC[0];
        m_pc4 = vC[1];
        // The flags are set by hand here, so the two blocks must also leave the candidate set by
        // hand. The mark differs: c3 failed itself, while c4 only descends from it.
        m_pc3->nStatus |= BLOCK_FAILED_SELF;
        m_pc4->nStatus |= BLOCK_FAILED_ANCESTOR;
        setBlockIndexCandidates.erase(m_pc3);
        setBlockIndexCandidates.erase(m_pc4);
    }

    static void MoveTip(CBlockIndex* pindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
    {
        chainActive.SetTip(pindex);
        // Drops the candidates that sort below the new tip and stops at the tip itself, as the
        // comparison is strict. The tip, or a better block, must already be in the set, because
        // the loop doesn't test for an empty one.
        while (CBlockIndexWorkComparator()(*setBlockIndexCandidates.begin(), pindex))
            setBlockIndexCandidates.erase(setBlockIndexCandidates.begin());
    }

    std::vector<CBlockIndex*> m_vA;
    CBlockIndex* m_pb2 = nullptr;
    CBlockIndex* m_pb3 = nullptr;
    CBlockIndex* m_pb4 = nullptr;
    CBlockIndex* m_pc3 = nullptr;
    CBlockIndex* m_pc4 = nullptr;
};

TEST_F(CheckBlockIndexTest, ConsistentTreePasses)
{
    {
        LOCK(cs_main);
        // The map is keyed by the parent: b3 waits under b2, and b4 under b3.
        EXPECT_EQ(mapBlocksUnlinked.count(m_pb2), 1u);
        EXPECT_EQ(mapBlocksUnlinked.count(m_pb3), 1u);
    }
    CheckBlockIndex(Params().GetConsensus());
    SUCCEED();
}

TEST_F(CheckBlockIndexTest, EmptyChainAllowsOnlyTheGenesisEntry)
{
    {
        LOCK(cs_main);
        ResetChainState();
        AddToBlockIndex(Params().GenesisBlock());
    }
    fCheckBlockIndex = true;
    CheckBlockIndex(Params().GetConsensus());
    {
        LOCK(cs_main);
        // Genesis is the sole entry, so begin() finds it. The new header makes two entries while
        // there is still no tip.
        AddHeader(mapBlockIndex.begin()->second);
    }
    EXPECT_DEATH(CheckBlockIndex(Params().GetConsensus()), "mapBlockIndex.size\\(\\) <= 1");
}

TEST_F(CheckBlockIndexTest, EachBrokenInvariantStopsTheProgram)
{
    struct Case {
        const char* strName;
        std::function<void()> breakIt;
        // A regular expression, hence the escaped parentheses in the longer ones.
        const char* strAssertion;
    };
    const Case cases[] = {
        {"tip missing from the candidates", [this] { setBlockIndexCandidates.erase(m_vA[2]); }, "fCandidate"},
        {"candidate below the tip", [this] { setBlockIndexCandidates.insert(m_vA[1]); }, "!fCandidate"},
        {"waiting block missing from the unlinked map", [] { mapBlocksUnlinked.clear(); }, "fInUnlinked"},
        {"sequence id without a chain count", [this] { m_pb3->nSequenceId = 5; }, "nSequenceId == 0"},
        {"wrong height", [this] { m_pb3->nHeight = 7; }, "nHeight == nDepth"},
        {"failed ancestor without a failed block", [this] { m_pc3->nStatus &= ~BLOCK_FAILED_SELF; },
         "BLOCK_FAILED_MASK"},
        {"undo data without block data", [this] { m_pb2->nStatus |= BLOCK_HAVE_UNDO_DATA; }, "fHaveData"},
        {"data flag without transactions", [this] { m_pb2->nStatus |= BLOCK_HAVE_DATA; },
         "fHaveData == \\(pindex->nTx > 0\\)"},
        {"less work than the parent", [this] { m_pb3->nChainWork = 0; }, "nChainWork >= pindex->pprev->nChainWork"},
        {"no skip pointer", [this] { m_vA[2]->pskip = nullptr; }, "pskip != nullptr"},
        {"entry not linked", [this] { m_pb2->nStatus &= ~BLOCK_VALID_MASK; }, "pBelowLinked == nullptr"},
        {"spends valid above a block that is not",
         [this] { m_vA[2]->nStatus = (m_vA[2]->nStatus & ~BLOCK_VALID_MASK) | BLOCK_VALID_SPENDS; },
         "pBelowSpends == nullptr"},
        {"chain count below a block never processed", [this] { m_pb3->nChainTx = 3; },
         "nChainTx == 0\\) == \\(firsts.pNeverProcessed"},
        {"second root",
         [] {
             // No entry has the replaced parent hash, so the new block becomes a second root
             // beside genesis.
             CBlockHeader header = MakeHeader(chainActive.Tip(), 9);
             header.hashPrevBlock = uint256S("77");
             AddToBlockIndex(header);
         },
         "std::next"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strName);
        // The damage is done inside the death statement, so it stays in the child and the next
        // case starts from the intact tree.
        EXPECT_DEATH(
            {
                {
                    LOCK(cs_main);
                    c.breakIt();
                }
                CheckBlockIndex(Params().GetConsensus());
            },
            c.strAssertion);
    }
}

TEST_F(CheckBlockIndexTest, PrunedCandidateMustWaitInTheUnlinkedMap)
{
    {
        LOCK(cs_main);
        // b4 becomes complete and a candidate; then b2's data is pruned away again.
        ReceiveData(m_pb2);
        EXPECT_EQ(setBlockIndexCandidates.count(m_pb4), 1u);
        EXPECT_TRUE(mapBlocksUnlinked.empty());
        m_pb2->nStatus &= ~BLOCK_HAVE_DATA;
        setBlockIndexCandidates.erase(m_pb4);
        fHavePruned = true;
    }
    EXPECT_DEATH(CheckBlockIndex(Params().GetConsensus()), "fInUnlinked");
    {
        LOCK(cs_main);
        // b4 goes under its parent b3, although the data that is gone is b2's.
        mapBlocksUnlinked.insert(std::make_pair(m_pb3, m_pb4));
    }
    CheckBlockIndex(Params().GetConsensus());
}

} // namespace
