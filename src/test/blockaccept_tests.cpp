#include "blockaccept.h"

#include "blockindex_test_util.h"
#include "key.h"
#include "merkle.h"
#include "pow.h"
#include "pubkey.h"
#include "script/standard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

CMutableTransaction MakeCoinbase(int nHeight, uint32_t nTime, CAmount nValue)
{
    CMutableTransaction coinbase;
    coinbase.nTime = nTime;
    coinbase.vin.emplace_back(COutPoint(), CScript() << int64_t{nHeight} << OP_0);
    coinbase.vout.emplace_back(nValue, CScript());
    return coinbase;
}

class BlockAcceptTests : public BlockIndexFixture
{
    static std::unique_ptr<ECCVerifyHandle>& Handle()
    {
        static std::unique_ptr<ECCVerifyHandle> handle;
        return handle;
    }

protected:
    static void SetUpTestSuite()
    {
        ECC_Start();
        Handle() = std::make_unique<ECCVerifyHandle>();
    }
    static void TearDownTestSuite()
    {
        Handle().reset();
        ECC_Stop();
    }

    void SetUp() override
    {
        BlockIndexFixture::SetUp();
        OpenDatabases();
        m_key.MakeNewKey(true);
    }

    // A staked block after pindexPrev, signed with m_key, which its coinstake pays; nSalt tells siblings apart.
    CBlock MakeStakedBlock(const CBlockIndex* pindexPrev, uint32_t nSalt = 0) const
    {
        CBlock block;
        block.nVersion = 7;
        block.hashPrevBlock = pindexPrev->GetBlockHash();
        block.nTime = pindexPrev->nTime + 64;
        block.nBits = pindexPrev->nBits;
        CMutableTransaction coinstake;
        coinstake.nTime = block.nTime;
        coinstake.vin.emplace_back(COutPoint(ArithToUint256(arith_uint256(nSalt) + 1), 0), CScript());
        coinstake.vout.emplace_back(0, CScript());
        coinstake.vout.emplace_back(ONE_COIN, GetScriptForRawPubKey(m_key.GetPubKey()));
        block.vtx = {CTransaction(MakeCoinbase(pindexPrev->nHeight + 1, block.nTime, 0)), CTransaction(coinstake)};
        block.hashMerkleRoot = BlockMerkleRoot(block);
        EXPECT_TRUE(m_key.Sign(block.GetHash(), block.vchBlockSig));
        return block;
    }

    static bool Accept(const CBlock& block, CValidationState& state, bool fRequested = true)
    {
        LOCK(cs_main);
        const bool fAccepted = AcceptBlock(block, state, Params(), nullptr, fRequested);
        CheckBlockIndex(Params().GetConsensus());
        return fAccepted;
    }

    static CBlockIndex* Find(const uint256& hash)
    {
        LOCK(cs_main);
        const BlockMap::iterator it = mapBlockIndex.find(hash);
        return it == mapBlockIndex.end() ? nullptr : it->second;
    }

    CKey m_key;
};

TEST_F(BlockAcceptTests, HeaderRefusals)
{
    LOCK(cs_main);
    CBlockIndex* pindexFailed = AddHeader(m_pgenesis, 1);
    // Indexed before its parent failed, so that only the lookup can let it through again.
    CBlockIndex* pindexKnown = AddHeader(pindexFailed, 2);
    pindexFailed->nStatus |= BLOCK_FAILED_SELF;
    CBlockHeader headerOrphan = MakeHeader(m_pgenesis, 3);
    headerOrphan.hashPrevBlock = uint256S("0bad");

    struct Case {
        const char* strName;
        CBlockHeader header;
        bool fAccepted;
        int nScore;
        unsigned int nCode;
        const char* strReason;
        CBlockIndex* pindexHandedOut;
    };
    const Case cases[] = {
        {"known header, taken again unchecked", pindexKnown->GetBlockHeader(), true, 0, 0, "", pindexKnown},
        {"known header marked failed", pindexFailed->GetBlockHeader(), false, 0, 0, "duplicate", pindexFailed},
        {"unknown predecessor", headerOrphan, false, 10, 0, "bad-prevcorv", nullptr},
        {"failed predecessor", MakeHeader(pindexFailed, 4), false, 100, REJECT_CONSENSUS_INVALID, "bad-prevcorv",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strName);
        CValidationState state;
        CBlockIndex* pindex = nullptr;
        EXPECT_EQ(AcceptBlockHeader(c.header, state, Params(), &pindex, true), c.fAccepted);
        EXPECT_EQ(pindex, c.pindexHandedOut);
        int nScore = 0;
        EXPECT_EQ(state.IsRejected(nScore), !c.fAccepted);
        EXPECT_EQ(nScore, c.nScore);
        EXPECT_EQ(state.GetRejectCode(), c.nCode);
        EXPECT_EQ(state.GetReason(), c.strReason);
    }
    EXPECT_EQ(mapBlockIndex.size(), 3u);
}

// A block found by proof of work right after the last proof-of-work height. Its nonce was found once and is
// kept here, since a search takes some 65,000 scrypt hashes; a changed fixture searches again and says so.
TEST_F(BlockAcceptTests, ProofOfWorkAfterTheLastProofOfWorkHeightIsRefusedUnmarked)
{
    const Consensus::Params& consensus = Params().GetConsensus();
    CBlock block;
    {
        LOCK(cs_main);
        const CBlockIndex* pindexPrev = AddChain(m_pgenesis, consensus.nLastPowHeight, 0, false).back();
        block.nVersion = 7;
        block.hashPrevBlock = pindexPrev->GetBlockHash();
        block.nTime = pindexPrev->nTime + 64;
        block.nBits = pindexPrev->nBits;
        block.vtx = {CTransaction(MakeCoinbase(pindexPrev->nHeight + 1, block.nTime, ONE_COIN))};
        block.hashMerkleRoot = BlockMerkleRoot(block);
    }
    block.nNonce = 72859;
    if (!CheckProofOfWork(block.GetPoWHash(), block.nBits, consensus)) {
        for (block.nNonce = 0; !CheckProofOfWork(block.GetPoWHash(), block.nBits, consensus); block.nNonce++) {
        }
        ADD_FAILURE() << "the fixture block changed; its nonce is now " << block.nNonce;
    }

    // Received as a header first: the height alone marks it staked.
    CValidationState stateHeader;
    CBlockIndex* pindex = nullptr;
    {
        LOCK(cs_main);
        ASSERT_TRUE(AcceptBlockHeader(block.GetBlockHeader(), stateHeader, Params(), &pindex, true));
    }
    EXPECT_EQ(pindex->nHeight, consensus.nLastPowHeight + 1);
    EXPECT_TRUE(pindex->IsProofOfStake());

    CValidationState state;
    EXPECT_FALSE(Accept(block, state));
    int nScore = 0;
    EXPECT_TRUE(state.IsRejected(nScore));
    EXPECT_EQ(nScore, 100);
    EXPECT_EQ(state.GetRejectCode(), REJECT_CONSENSUS_INVALID);
    EXPECT_EQ(state.GetReason(), "bad-pow-height");
    EXPECT_EQ(pindex->nStatus & (BLOCK_FAILED_MASK | BLOCK_HAVE_DATA), 0u);
}

TEST_F(BlockAcceptTests, UnrequestedBlockFarAheadOfTheTipIsNotStored)
{
    struct Case {
        int nHeight;
        bool fRequested;
        bool fStored;
    };
    const Case cases[] = {{500, false, true}, {501, false, false}, {501, true, true}};
    std::vector<CBlockIndex*> vHeaders;
    {
        LOCK(cs_main);
        vHeaders = AddChain(m_pgenesis, 500, 0, false);
    }
    uint32_t nSalt = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nHeight << (c.fRequested ? " requested" : " unrequested"));
        const CBlock block = MakeStakedBlock(vHeaders[c.nHeight - 2], ++nSalt);
        CValidationState state;
        EXPECT_TRUE(Accept(block, state, c.fRequested));
        const CBlockIndex* pindex = Find(block.GetHash());
        ASSERT_NE(pindex, nullptr);
        EXPECT_EQ((pindex->nStatus & BLOCK_HAVE_DATA) != 0, c.fStored);
        EXPECT_EQ(Tip(), m_pgenesis);
    }
}

TEST_F(BlockAcceptTests, ChildWaitsForItsParentsData)
{
    const CBlock blockParent = MakeStakedBlock(m_pgenesis);
    CBlockIndex* pindexParent;
    {
        LOCK(cs_main);
        CValidationState state;
        ASSERT_TRUE(AcceptBlockHeader(blockParent.GetBlockHeader(), state, Params(), &pindexParent, true));
    }
    const CBlock blockChild = MakeStakedBlock(pindexParent);
    CValidationState state;
    ASSERT_TRUE(Accept(blockChild, state));
    CBlockIndex* pindexChild = Find(blockChild.GetHash());
    LOCK(cs_main);
    EXPECT_EQ(pindexChild->nChainTx, 0u);
    EXPECT_EQ(mapBlocksUnlinked.count(pindexParent), 1u);
    EXPECT_EQ(setBlockIndexCandidates.count(pindexChild), 0u);

    ASSERT_TRUE(Accept(blockParent, state));
    EXPECT_TRUE(mapBlocksUnlinked.empty());
    EXPECT_EQ(pindexParent->nChainTx, 3u);
    EXPECT_EQ(pindexChild->nChainTx, 5u);
    EXPECT_LT(pindexParent->nSequenceId, pindexChild->nSequenceId);
    EXPECT_EQ(setBlockIndexCandidates.count(pindexChild), 1u);
}

} // namespace
