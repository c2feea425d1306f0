/*
 * Runs GetTransaction against one stored block through a table of cases that switch the pool, the
 * transaction index and the slow way on and off. The block, its index entries and the coins
 * records are written once. Each case then sets only fTxIndex and ptxInPool, which PoolLookup
 * reads when the lookup calls it through the hook.
 */
#include "node/txlookup.h"

#include "consensus/chainparams.h"
#include "node/blockstorage.h"
#include "node/validation.h"
#include "storage_test_util.h"
#include "util/clientversion.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

namespace {

const CTransaction* ptxInPool = nullptr;

// Answers for one transaction at most, the one ptxInPool points at; the caller gets a copy of its
// own.
std::shared_ptr<const CTransaction> PoolLookup(const uint256& txid)
{
    if (ptxInPool == nullptr || ptxInPool->GetHash() != txid) return nullptr;
    return std::make_shared<const CTransaction>(*ptxInPool);
}

class TxLookupTest : public ChainStateFixture
{
protected:
    // The hook and both globals outlive a test, and ptxInPool may still point into the test's
    // local block.
    void TearDown() override
    {
        SetMempoolTxLookup(nullptr);
        ptxInPool = nullptr;
        fTxIndex = false;
        ChainStateFixture::TearDown();
    }
};

// One stored block at height 1 of the active chain: coinbase, coinstake, then A (indexed), B (indexed at A's
// place) and C (not indexed; its coins record points at the block).
TEST_F(TxLookupTest, PoolThenIndexThenTheCoinsBlock)
{
    OpenDatabases();
    const CBlock block = MakeStakeBlock(uint256S("01"), 1600000000, COutPoint(uint256S("02"), 0), 3);
    const CTransaction& txA = block.vtx[2];
    const CTransaction& txB = block.vtx[3];
    const CTransaction& txC = block.vtx[4];
    {
        LOCK(cs_main);
        CValidationState state;
        CDiskBlockPos pos;
        ASSERT_TRUE(FindBlockPos(state, pos, GetSerializeSize(block, SERIALIZE_DISK, CLIENT_VERSION) + 8, 1, 0));
        ASSERT_TRUE(WriteBlockToDisk(block, pos, Params().MessageStart()));
        // The offset leaves out the block header: one byte for the count of five transactions,
        // then the coinbase and the coinstake, which leads to the first byte of A.
        const unsigned int nOffsetA = 1 + GetSerializeSize(block.vtx[0], SERIALIZE_DISK, CLIENT_VERSION) +
                                      GetSerializeSize(block.vtx[1], SERIALIZE_DISK, CLIENT_VERSION);
        // B's entry leads to A's bytes, so the transaction read there has another txid than the
        // one asked for.
        pblocktree->WriteTxIndex(
            {{txA.GetHash(), CDiskTxPos(pos, nOffsetA)}, {txB.GetHash(), CDiskTxPos(pos, nOffsetA)}});
        CBlockIndex* pgenesis = InsertBlockIndex(uint256S("01"));
        CBlockIndex* pindex = InsertBlockIndex(block.GetHash());
        pindex->pprev = pgenesis;
        pindex->nHeight = 1;
        pindex->nStatus = BLOCK_HAVE_DATA;
        pindex->nFile = pos.nFile;
        pindex->nBlockDataPos = pos.nPos;
        chainActive.SetTip(pindex);
        // Coins records at the block's height, at height 0 and above the tip.
        const std::pair<const CTransaction*, int> vCoins[] = {{&txC, 1}, {&block.vtx[1], 0}, {&block.vtx[0], 5}};
        for (const auto& coins : vCoins) {
            CCoinsModifier modifier = pcoinsTip->ModifyNewCoins(coins.first->GetHash(), false);
            *modifier = CCoins(*coins.first, coins.second);
            modifier->vout.resize(2, CTxOut(1, CScript(ParseHex("51")))); // something unspent
        }
    }
    // A marker: a case that expects it back shows that the lookup left hashOut alone.
    const uint256 hashUnset = uint256S("5e7");
    const uint256 hashBlock = block.GetHash();
    const struct {
        const char* pszCase;
        bool fTxIndex;
        bool fPool;
        // C has no index entry, so its coins record at height 1 must lead to the block; heights 0
        // and 5, with the tip at 1, must find nothing.
        bool fAllowSlow;
        const CTransaction* ptx;
        bool fFound;
        // Not tied to fFound: A from the pool is found without a block hash, while B fails and
        // still yields one.
        uint256 hashBlockWant;
    } cases[] = {
        {"in the pool and indexed", true, true, false, &txA, true, hashUnset},
        {"indexed", true, false, false, &txA, true, hashBlock},
        {"index entry of another transaction", true, false, false, &txB, false, hashBlock},
        {"not indexed, slow way allowed", true, false, true, &txC, true, hashBlock},
        {"no index, slow way not allowed", false, false, false, &txA, false, hashUnset},
        {"coins at height 0", false, false, true, &block.vtx[1], false, hashUnset},
        {"coins above the tip", false, false, true, &block.vtx[0], false, hashUnset},
    };
    SetMempoolTxLookup(PoolLookup);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        fTxIndex = c.fTxIndex;
        ptxInPool = c.fPool ? c.ptx : nullptr;
        CTransaction tx;
        uint256 hashOut = hashUnset;
        testing::internal::CaptureStdout();
        EXPECT_EQ(GetTransaction(c.ptx->GetHash(), tx, Params().GetConsensus(), hashOut, c.fAllowSlow), c.fFound);
        const std::string strLog = testing::internal::GetCapturedStdout();
        EXPECT_EQ(hashOut, c.hashBlockWant);
        if (c.fFound) {
            EXPECT_EQ(tx.GetHash(), c.ptx->GetHash());
        }
        EXPECT_EQ(strLog.find("GetTransaction: txid mismatch") != std::string::npos, c.ptx == &txB);
    }
}

} // namespace
