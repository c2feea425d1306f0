#include "node/chainstate.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/validation.h"
#include "primitives/coins.h"
#include "util/arith_uint256.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const int64_t NOW = 1700000000;

// Blocks in the node's own block index, removed with the active chain when the test ends.
class ChainStateTest : public testing::Test
{
protected:
    uint64_t nNextHash = 1;

    void SetUp() override
    {
        SelectParams("main");
        SetMockTime(NOW);
    }
    void TearDown() override
    {
        SetMockTime(0);
        fReindex = false;
        fImporting = false;
        LOCK(cs_main);
        chainActive.SetTip(nullptr);
        FreeBlockIndex();
    }

    CBlockIndex* Add(CBlockIndex* pprev, uint32_t nTime)
    {
        LOCK(cs_main);
        CBlockIndex* pindex = InsertBlockIndex(ArithToUint256(arith_uint256(nNextHash++)));
        pindex->pprev = pprev;
        pindex->nHeight = pprev ? pprev->nHeight + 1 : 0;
        pindex->nTime = nTime;
        pindex->nBits = 0x1f00ffff; // 65,537 units of work a block
        pindex->BuildSkip();
        pindex->nChainWork = (pprev ? pprev->nChainWork : arith_uint256(0)) + GetBlockProof(*pindex);
        return pindex;
    }

    // n blocks after pfrom (a new genesis when null), the last at nTipTime and each a minute after the one before.
    CBlockIndex* Extend(CBlockIndex* pfrom, int n, uint32_t nTipTime)
    {
        for (int i = n - 1; i >= 0; i--)
            pfrom = Add(pfrom, nTipTime - 60 * i);
        return pfrom;
    }

    static void SetTip(CBlockIndex* pindex)
    {
        LOCK(cs_main);
        chainActive.SetTip(pindex);
    }
};

// One sequence: once the node has caught up, nothing brings it back into initial block download.
TEST_F(ChainStateTest, InitialBlockDownloadUntilCaughtUpThenLatched)
{
    const uint32_t nFresh = NOW - 86400;
    EXPECT_TRUE(IsInitialBlockDownload()) << "no chain";

    // Main's minimum chain work lies between 15 and 16 blocks of this target.
    SetTip(Extend(nullptr, 15, nFresh));
    EXPECT_TRUE(IsInitialBlockDownload()) << "too little work";

    CBlockIndex* pStale = Extend(nullptr, 20, nFresh - 1);
    SetTip(pStale);
    EXPECT_TRUE(IsInitialBlockDownload()) << "tip one second too old";

    CBlockIndex* pFresh = Extend(nullptr, 20, nFresh);
    SetTip(pFresh);
    fReindex = true;
    EXPECT_TRUE(IsInitialBlockDownload()) << "reindexing";
    fReindex = false;
    fImporting = true;
    EXPECT_TRUE(IsInitialBlockDownload()) << "importing";
    fImporting = false;

    EXPECT_FALSE(IsInitialBlockDownload()) << "tip exactly the largest age old";
    SetTip(pStale);
    fReindex = true;
    EXPECT_FALSE(IsInitialBlockDownload()) << "latched";
}

TEST_F(ChainStateTest, SpendHeightIsOneAboveTheViewsBestBlock)
{
    CBlockIndex* pTip = Extend(nullptr, 8, NOW);
    CCoinsView empty;
    CCoinsViewCache view(&empty);
    view.SetBestBlock(pTip->GetBlockHash());
    EXPECT_EQ(GetSpendHeight(view), 8);
    view.SetBestBlock(pTip->GetAncestor(2)->GetBlockHash());
    EXPECT_EQ(GetSpendHeight(view), 3);
}

TEST_F(ChainStateTest, ForkOfALocator)
{
    CBlockIndex* pTip = Extend(nullptr, 21, NOW); // heights 0..20
    CBlockIndex* pFork = Extend(pTip->GetAncestor(10), 15, NOW);
    CBlockIndex* pAhead = Extend(pTip, 2, NOW); // known, descending from the tip, not yet active
    SetTip(pTip);
    const uint256 unknown = ArithToUint256(arith_uint256(0xdead));
    auto Hash = [&](int nHeight) { return pTip->GetAncestor(nHeight)->GetBlockHash(); };

    struct Case {
        const char* pszName;
        std::vector<uint256> vHashes;
        const CBlockIndex* pExpected;
    };
    const Case cases[] = {
        {"newest known block on the chain", {unknown, Hash(15), Hash(12)}, pTip->GetAncestor(15)},
        {"block descending from the tip", {pAhead->GetBlockHash(), Hash(20)}, pTip},
        {"block on another branch is skipped", {pFork->GetBlockHash(), Hash(8)}, pTip->GetAncestor(8)},
        {"only unknown hashes", {unknown}, pTip->GetAncestor(0)},
        {"empty locator", {}, pTip->GetAncestor(0)},
    };
    LOCK(cs_main);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(FindForkInGlobalIndex(chainActive, CBlockLocator(c.vHashes)), c.pExpected);
    }
    EXPECT_EQ(FindForkInGlobalIndex(CChain(), CBlockLocator({Hash(3)})), nullptr);
}

} // namespace
