#include "node/miner.h"

#include "node/mempoolaccept.h"
#include "node/pow.h"
#include "node/txmempool.h"
#include "node/txverify.h"
#include "primitives/merkle.h"
#include "test/args_test_util.h"
#include "test/connect_fixture.h"
#include "util/timedata.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const CAmount FEE = 100000;

// Templates on a chain of the genesis block, with pool transactions spending coins seeded into the tip's cache.
class MinerTest : public ConnectFixture
{
protected:
    void TearDown() override
    {
        mempool.clear();
        ConnectFixture::TearDown();
    }

    // A payment of a fresh coin back to the key, less FEE, accepted into the node's pool.
    CTransaction PoolSpend(const CTransaction& txPrev, unsigned int n, CAmount nValue)
    {
        CMutableTransaction mtx = m_builder->Spend({{txPrev, n}}, {CTxOut(nValue - FEE, m_builder->scriptKeyHash)});
        const CTransaction tx(mtx);
        LOCK(cs_main);
        CValidationState state;
        EXPECT_TRUE(AcceptToMemoryPool(mempool, state, tx, false, nullptr)) << FormatStateMessage(state);
        return tx;
    }

    const CScript scriptPay = CScript() << OP_1;
};

TEST_F(MinerTest, EmptyPoolGivesCoinbaseOnly)
{
    std::unique_ptr<CBlockTemplate> tmpl = BlockAssembler(Params()).CreateNewBlock(scriptPay, nullptr, false);
    ASSERT_TRUE(tmpl);
    const CBlock& block = tmpl->block;
    ASSERT_EQ(block.vtx.size(), 1u);
    const CTransaction& coinbase = block.vtx[0];
    EXPECT_TRUE(coinbase.IsCoinBase());
    EXPECT_EQ(coinbase.vout[0].nValue, GetProofOfWorkSubsidy());
    EXPECT_EQ(coinbase.vout[0].scriptPubKey, scriptPay);
    EXPECT_EQ(coinbase.vin[0].scriptSig, CScript() << int64_t(1) << OP_0);
    EXPECT_EQ(block.hashPrevBlock, m_pindexGenesis->GetBlockHash());
    EXPECT_GT(int64_t(block.nTime), m_pindexGenesis->GetBlockTime());
    EXPECT_EQ(block.nBits, GetNextTargetRequired(m_pindexGenesis, &block, Params().GetConsensus(), false));
    EXPECT_EQ(tmpl->vTxFees, std::vector<CAmount>{0});
    EXPECT_EQ(nLastBlockSize.load(), COINBASE_RESERVED_BYTES);
    EXPECT_EQ(nLastBlockTx.load(), 0u);
}

// A child waits for its parent; both fees reach the coinbase, and each transaction keeps its fee and signature
// operations in the template.
TEST_F(MinerTest, PoolTransactionsParentsFirst)
{
    CTransaction txSeed;
    {
        LOCK(cs_main);
        txSeed = m_builder->SeedCoins({10 * ONE_COIN, 20 * ONE_COIN}, m_builder->scriptKeyHash, 0);
    }
    const CTransaction txParent = PoolSpend(txSeed, 0, 10 * ONE_COIN);
    const CTransaction txChild = PoolSpend(txParent, 0, 10 * ONE_COIN - FEE);
    const CTransaction txOther = PoolSpend(txSeed, 1, 20 * ONE_COIN);

    CAmount nFees = 0;
    std::unique_ptr<CBlockTemplate> tmpl = BlockAssembler(Params()).CreateNewBlock(scriptPay, &nFees, false);
    ASSERT_TRUE(tmpl);
    const std::vector<CTransaction>& vtx = tmpl->block.vtx;
    ASSERT_EQ(vtx.size(), 4u);
    const auto pos = [&](const CTransaction& tx) { return std::find(vtx.begin(), vtx.end(), tx) - vtx.begin(); };
    EXPECT_LT(pos(txParent), pos(txChild));
    EXPECT_LT(pos(txOther), 4);
    EXPECT_EQ(nFees, 3 * FEE);
    EXPECT_EQ(vtx[0].vout[0].nValue, GetProofOfWorkSubsidy() + 3 * FEE);
    EXPECT_EQ(tmpl->vTxFees, (std::vector<CAmount>{-3 * FEE, FEE, FEE, FEE}));
    for (size_t i = 1; i < vtx.size(); i++)
        EXPECT_EQ(tmpl->vTxSigOps[i], int64_t(GetSigOpCountWithoutP2SH(vtx[i])));
    EXPECT_EQ(nLastBlockTx.load(), 3u);
}

TEST_F(MinerTest, ExtraNonceCountsPerParent)
{
    std::unique_ptr<CBlockTemplate> tmpl = BlockAssembler(Params()).CreateNewBlock(scriptPay, nullptr, false);
    ASSERT_TRUE(tmpl);
    CBlock& block = tmpl->block;
    LOCK(cs_main);
    unsigned int nExtraNonce = 0;
    const auto scriptFor = [](unsigned int n) { return CScript() << int64_t(1) << CScriptNum::serialize(n); };
    for (unsigned int nWant : {1u, 2u}) {
        IncrementExtraNonce(&block, m_pindexGenesis, nExtraNonce);
        EXPECT_EQ(nExtraNonce, nWant);
        EXPECT_EQ(block.vtx[0].vin[0].scriptSig, scriptFor(nWant));
        EXPECT_EQ(block.hashMerkleRoot, BlockMerkleRoot(block));
    }
    // The small number is a data push, not an opcode.
    EXPECT_EQ(block.vtx[0].vin[0].scriptSig.size(), 3u);

    CBlock other = block;
    other.hashPrevBlock = uint256S("01");
    IncrementExtraNonce(&other, m_pindexGenesis, nExtraNonce);
    EXPECT_EQ(nExtraNonce, 1u);
}

TEST_F(MinerTest, UpdateTimeNeverLowers)
{
    std::unique_ptr<CBlockTemplate> tmpl = BlockAssembler(Params()).CreateNewBlock(scriptPay, nullptr, false);
    ASSERT_TRUE(tmpl);
    CBlock& block = tmpl->block;
    const uint32_t nLate = block.nTime + 1000;
    block.nTime = nLate;
    LOCK(cs_main);
    EXPECT_LT(UpdateTime(&block, Params().GetConsensus(), m_pindexGenesis), 0);
    EXPECT_EQ(block.nTime, nLate);
    block.nTime = 0;
    EXPECT_GT(UpdateTime(&block, Params().GetConsensus(), m_pindexGenesis), 0);
    EXPECT_EQ(int64_t(block.nTime), std::max(m_pindexGenesis->GetPastTimeLimit() + 1, GetAdjustedTime()));
}

TEST(BlockMaxSizeTest, ClampedAndReadAsUnsigned)
{
    const struct {
        int64_t nOption;
        uint64_t nWant;
    } cases[] = {
        {500, 1000}, {1000, 1000}, {750000, 750000}, {999000, 999000}, {2000000, 999000}, {-1, 999000}, {0, 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClampBlockMaxSize(c.nOption), c.nWant) << c.nOption;

    CEmptyArgsScope args;
    EXPECT_EQ(BlockAssembler(Params("regtest")).GetMaxBlockBytes(), DEFAULT_BLOCK_MAX_SIZE);
    ForceSetArg("-blockmaxsize", "500");
    EXPECT_EQ(BlockAssembler(Params("regtest")).GetMaxBlockBytes(), 1000u);
    ForceSetArg("-blockmaxsize", "2000000");
    EXPECT_EQ(BlockAssembler(Params("regtest")).GetMaxBlockBytes(), 999000u);
}

TEST_F(MinerTest, EmptyPoolReservesCoinbaseShare)
{
    for (const bool fProofOfStake : {false, true}) {
        CAmount nFees = -1;
        std::unique_ptr<CBlockTemplate> tmpl =
            BlockAssembler(Params()).CreateNewBlock(scriptPay, &nFees, fProofOfStake);
        ASSERT_TRUE(tmpl);
        EXPECT_EQ(tmpl->block.vtx.size(), 1u);
        EXPECT_EQ(nFees, 0);
        EXPECT_EQ(nLastBlockSize.load(), 1000u);
        EXPECT_EQ(nLastBlockTx.load(), 0u);
    }
}

// The stake template leaves the coinbase to the staker: one empty output, the height and OP_0 as its script, and
// a block time no earlier than the latest transaction.
TEST_F(MinerTest, StakeTemplateHasEmptyCoinbase)
{
    CTransaction txSeed;
    {
        LOCK(cs_main);
        txSeed = m_builder->SeedCoins({10 * ONE_COIN}, m_builder->scriptKeyHash, 0);
    }
    const CTransaction tx = PoolSpend(txSeed, 0, 10 * ONE_COIN);
    CAmount nFees = 0;
    std::unique_ptr<CBlockTemplate> tmpl = BlockAssembler(Params()).CreateNewBlock(scriptPay, &nFees, true);
    ASSERT_TRUE(tmpl);
    const CBlock& block = tmpl->block;
    ASSERT_EQ(block.vtx.size(), 2u);
    const CTransaction& coinbase = block.vtx[0];
    ASSERT_EQ(coinbase.vout.size(), 1u);
    EXPECT_TRUE(coinbase.vout[0].IsEmpty());
    EXPECT_EQ(coinbase.vin[0].scriptSig, CScript() << int64_t(1) << OP_0);
    EXPECT_EQ(nFees, FEE);
    EXPECT_EQ(tmpl->vTxFees[0], -FEE);
    EXPECT_EQ(int64_t(block.nTime), std::max(m_pindexGenesis->GetPastTimeLimit() + 1, GetMaxTransactionTime(block)));
    EXPECT_EQ(block.nNonce, 0u);
}

// Package selection keeps its own 750,000-byte ceiling even when -blockmaxsize allows more.
TEST_F(MinerTest, PackagesStopAtFixedLimit)
{
    CEmptyArgsScope args;
    ForceSetArg("-blockmaxsize", "999000");
    const int nTxs = 10;
    std::vector<CAmount> vSeed(nTxs, 10 * ONE_COIN);
    CTransaction txSeed;
    {
        LOCK(cs_main);
        txSeed = m_builder->SeedCoins(vSeed, m_builder->scriptKeyHash, 0);
    }
    // About 78 kB each: 2,450 pay-to-script-hash outputs, which count no signature operations.
    const CScript scriptHash = CScript() << OP_HASH160 << std::vector<unsigned char>(20, 1) << OP_EQUAL;
    uint64_t nTxSize = 0;
    for (int i = 0; i < nTxs; i++) {
        std::vector<CTxOut> vOut(2450, CTxOut(100000, scriptHash));
        const CTransaction tx(m_builder->Spend({{txSeed, static_cast<unsigned int>(i)}}, vOut));
        nTxSize = ::GetSerializeSize(tx, SERIALIZE_NETWORK, PROTOCOL_VERSION);
        LOCK(cs_main);
        CValidationState state;
        ASSERT_TRUE(AcceptToMemoryPool(mempool, state, tx, false, nullptr)) << FormatStateMessage(state);
    }
    ASSERT_GT(COINBASE_RESERVED_BYTES + nTxs * nTxSize, PACKAGE_BLOCK_SIZE_LIMIT);
    ASSERT_LT(COINBASE_RESERVED_BYTES + nTxs * nTxSize, 999000u);

    std::unique_ptr<CBlockTemplate> tmpl = BlockAssembler(Params()).CreateNewBlock(scriptPay, nullptr, false);
    ASSERT_TRUE(tmpl);
    const uint64_t nFit = (PACKAGE_BLOCK_SIZE_LIMIT - COINBASE_RESERVED_BYTES - 1) / nTxSize;
    EXPECT_EQ(nLastBlockTx.load(), nFit);
    EXPECT_LT(nLastBlockSize.load(), PACKAGE_BLOCK_SIZE_LIMIT);
    EXPECT_EQ(tmpl->block.vtx.size(), nFit + 1);
}

// With a priority area, a stake template's priority loop passes over a transaction timed after the template: the
// coinstake fixes the block time and such a transaction could not go in. Package selection is kept out of the way
// by fee deltas that leave every transaction below the relay fee.
TEST_F(MinerTest, StakePriorityAreaSkipsLaterTransactions)
{
    CEmptyArgsScope args;
    ForceSetArg("-blockprioritysize", "100000");
    const int64_t nNow = GetTime();
    const uint32_t nLate = static_cast<uint32_t>(nNow + 1000);
    CTransaction txSeed;
    {
        LOCK(cs_main);
        // Large enough for a priority well above the free-transaction threshold after one block.
        txSeed = m_builder->SeedCoins({1000 * ONE_COIN, 1000 * ONE_COIN}, m_builder->scriptKeyHash, 0);
    }
    const CTransaction txEarly = PoolSpend(txSeed, 0, 1000 * ONE_COIN);
    SetMockTime(nLate);
    CMutableTransaction mtxLate =
        m_builder->Spend({{txSeed, 1}}, {CTxOut(1000 * ONE_COIN - FEE, m_builder->scriptKeyHash)}, nLate);
    const CTransaction txLate(mtxLate);
    {
        LOCK(cs_main);
        CValidationState state;
        ASSERT_TRUE(AcceptToMemoryPool(mempool, state, txLate, false, nullptr)) << FormatStateMessage(state);
    }
    for (const CTransaction& tx : {txEarly, txLate})
        mempool.PrioritiseTransaction(tx.GetHash(), tx.GetHash().ToString(), 0, -FEE);

    // Once the clock has reached the later transaction's time it is no longer skipped.
    const struct {
        int64_t nClock;
        std::vector<CTransaction> vWant;
    } cases[] = {
        {nNow, {txEarly}},
        {nLate, {txEarly, txLate}},
    };
    for (const auto& c : cases) {
        SetMockTime(c.nClock);
        std::unique_ptr<CBlockTemplate> tmpl = BlockAssembler(Params()).CreateNewBlock(scriptPay, nullptr, true);
        ASSERT_TRUE(tmpl);
        std::vector<CTransaction> vtx(tmpl->block.vtx.begin() + 1, tmpl->block.vtx.end());
        std::sort(vtx.begin(), vtx.end(),
                  [](const CTransaction& a, const CTransaction& b) { return a.nTime < b.nTime; });
        EXPECT_EQ(vtx, c.vWant) << "clock " << c.nClock;
    }
}

// Package selection ends at the first package that pays less than the relay fee for its size. A parent below the
// relay fee still goes in with a child that pays for both; a lone low payer does not, nor does anything after it.
TEST_F(MinerTest, PackagesStopBelowTheRelayFee)
{
    CTransaction txSeed;
    {
        LOCK(cs_main);
        txSeed = m_builder->SeedCoins({10 * ONE_COIN, 10 * ONE_COIN, 10 * ONE_COIN, 10 * ONE_COIN},
                                      m_builder->scriptKeyHash, 0);
    }
    const CTransaction txHigh = PoolSpend(txSeed, 0, 10 * ONE_COIN);
    const CTransaction txParent = PoolSpend(txSeed, 1, 10 * ONE_COIN);
    const CTransaction txChild = PoolSpend(txParent, 0, 10 * ONE_COIN - FEE);
    const CTransaction txLow = PoolSpend(txSeed, 2, 10 * ONE_COIN);
    const CTransaction txLower = PoolSpend(txSeed, 3, 10 * ONE_COIN);
    const uint64_t nTxSize = ::GetSerializeSize(txLow, SERIALIZE_NETWORK, PROTOCOL_VERSION);
    // Modified fees: the parent pays nothing, the two low payers half and a third of the relay fee.
    const CAmount nRelayFee = minRelayTxFee.GetFee(nTxSize);
    ASSERT_GT(FEE, 2 * nRelayFee);
    mempool.PrioritiseTransaction(txParent.GetHash(), "parent", 0, -FEE);
    mempool.PrioritiseTransaction(txLow.GetHash(), "low", 0, nRelayFee / 2 - FEE);
    mempool.PrioritiseTransaction(txLower.GetHash(), "lower", 0, nRelayFee / 3 - FEE);

    CAmount nFees = 0;
    std::unique_ptr<CBlockTemplate> tmpl = BlockAssembler(Params()).CreateNewBlock(scriptPay, &nFees, false);
    ASSERT_TRUE(tmpl);
    const std::vector<CTransaction>& vtx = tmpl->block.vtx;
    EXPECT_EQ(std::vector<CTransaction>(vtx.begin() + 1, vtx.end()),
              (std::vector<CTransaction>{txHigh, txParent, txChild}));
    // The block counts the fees actually paid, not the deltas.
    EXPECT_EQ(nFees, 3 * FEE);
}

} // namespace
