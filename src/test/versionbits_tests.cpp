#include "node/versionbits.h"

#include "consensus/chainparams.h"
#include "test/block_tree_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const Consensus::DeploymentPos POS = Consensus::DEPLOYMENT_TESTDUMMY;

// Regression-test windows (144 blocks, 108 to lock in) with a deployment of bit 28 that starts at nStart.
struct VersionBitsDeploymentTest : public ::testing::Test {
    static constexpr int64_t nStart = 1500000000;
    static constexpr int64_t nTimeout = 1600000000;

    Consensus::Params params = Params("regtest").GetConsensus();
    TestBlockTree tree;
    CBlockIndex* pindexTip = nullptr;
    VersionBitsCache cache;

    VersionBitsDeploymentTest() { params.deployments[POS] = {28, nStart, nTimeout}; }

    int Period() const { return params.nVersionBitsWindow; }

    // Appends a full period of blocks at nTime (past protocol V2: each block's own time counts), the first
    // nSignalling of them with nSignalVersion, the rest with version 1.
    void AddPeriod(uint32_t nTime, int nSignalling, int32_t nSignalVersion = VERSIONBITS_TOP_BITS | (1 << 28))
    {
        for (int i = 0; i < Period(); i++) {
            TestBlockTree::Header header;
            header.nTime = nTime;
            header.nVersion = i < nSignalling ? nSignalVersion : 1;
            pindexTip = tree.Add(pindexTip, header);
        }
    }

    ThresholdState State() { return VersionBitsState(pindexTip, params, POS, cache); }
};

TEST_F(VersionBitsDeploymentTest, StatesFollowTimesAndVotes)
{
    const int H = params.nVersionBitsThreshold;
    // Per period: its blocks' time, how many signal, and the state of the period after it.
    const struct {
        uint32_t nTime;
        int nSignalling;
        ThresholdState next;
    } periods[] = {
        {nStart - 100, H, THRESHOLD_DEFINED},     // votes before the start count for nothing
        {nStart, 0, THRESHOLD_STARTED},           // the start reached
        {nStart + 100, H - 1, THRESHOLD_STARTED}, // one vote short
        {nStart + 200, H, THRESHOLD_LOCKED_IN},   // exactly the threshold
        {nStart + 300, 0, THRESHOLD_ACTIVE},      // one period later
        {nTimeout + 1, 0, THRESHOLD_ACTIVE},      // final, whatever the time
    };
    ThresholdState current = State();
    EXPECT_EQ(current, THRESHOLD_DEFINED);
    for (const auto& p : periods) {
        SCOPED_TRACE(pindexTip ? pindexTip->nHeight : -1);
        AddPeriod(p.nTime, p.nSignalling);
        EXPECT_EQ(State(), p.next);
        // Every block of a period shares the period's state, and a cold cache computes what the warm one holds.
        EXPECT_EQ(VersionBitsState(pindexTip->pprev, params, POS, cache), current);
        VersionBitsCache fresh;
        EXPECT_EQ(VersionBitsState(pindexTip, params, POS, fresh), p.next);
        current = p.next;
    }
    EXPECT_EQ(std::string(ThresholdStateName(State())), "active");
    EXPECT_EQ(VersionBitsMask(params, POS), 1U << 28);
}

TEST_F(VersionBitsDeploymentTest, TimeoutFails)
{
    AddPeriod(nStart, 0);
    EXPECT_EQ(State(), THRESHOLD_STARTED);
    // Reaching the timeout fails the deployment even with every block signalling.
    AddPeriod(nTimeout, Period());
    EXPECT_EQ(State(), THRESHOLD_FAILED);
    AddPeriod(nTimeout + 100, Period());
    EXPECT_EQ(State(), THRESHOLD_FAILED);

    // A deployment first seen after its timeout goes straight from DEFINED to FAILED.
    TestBlockTree::Header header;
    header.nTime = nStart - 1;
    CBlockIndex* pindexOld = tree.Extend(nullptr, Period(), header, 0);
    pindexTip = tree.Extend(pindexOld, Period(), header, 0);
    pindexTip->nTime = nTimeout;
    pindexOld->nTime = nTimeout;
    EXPECT_EQ(State(), THRESHOLD_FAILED);
}

TEST_F(VersionBitsDeploymentTest, OnlyTopBitsZeroZeroOneCount)
{
    const struct {
        uint32_t nVersion;
        bool fCounts;
    } versions[] = {
        {0x30000000, true},  {0x3fffffff, true},  {0x10000000, false},
        {0x50000000, false}, {0xf0000000, false}, {0x20000000 | (1 << 27), false},
    };
    for (const auto& v : versions) {
        SCOPED_TRACE(v.nVersion);
        tree = TestBlockTree();
        cache.Clear();
        pindexTip = nullptr;
        AddPeriod(nStart, 0);
        AddPeriod(nStart, params.nVersionBitsThreshold, static_cast<int32_t>(v.nVersion));
        EXPECT_EQ(State(), v.fCounts ? THRESHOLD_LOCKED_IN : THRESHOLD_STARTED);
    }
}

TEST_F(VersionBitsDeploymentTest, PeriodKeysAndCache)
{
    AddPeriod(nStart, 0);
    // Height P - 2 belongs to the period before genesis's key: its state is the one recorded for null.
    const CBlockIndex* pindexShort = pindexTip->GetAncestor(Period() - 2);
    EXPECT_EQ(VersionBitsState(pindexShort, params, POS, cache), THRESHOLD_DEFINED);
    EXPECT_EQ(cache.caches[POS].size(), 1U);
    EXPECT_EQ(cache.caches[POS].count(nullptr), 1U);
    // Height P - 1 closes the first period and is a key itself.
    EXPECT_EQ(VersionBitsState(pindexTip, params, POS, cache), THRESHOLD_STARTED);
    EXPECT_EQ(cache.caches[POS].count(pindexTip), 1U);

    // A cached state is trusted, so a cleared cache is what brings a changed chain back into view.
    cache.caches[POS][pindexTip] = THRESHOLD_ACTIVE;
    EXPECT_EQ(State(), THRESHOLD_ACTIVE);
    cache.Clear();
    EXPECT_TRUE(cache.caches[POS].empty());
    EXPECT_EQ(State(), THRESHOLD_STARTED);
}

TEST_F(VersionBitsDeploymentTest, MedianTimeBeforeTheSecondSwitch)
{
    // Before protocol V2 the key block's own time is not enough: the median of eleven must reach the start.
    params.deployments[POS] = {28, 1400000000, 1406000000};
    TestBlockTree::Header header;
    header.nTime = 1399999000;
    pindexTip = tree.Extend(nullptr, Period(), header, 0);
    pindexTip->nTime = 1400000500;
    EXPECT_EQ(State(), THRESHOLD_DEFINED);
    cache.Clear();
    for (int i = 0; i < 6; i++)
        pindexTip->GetAncestor(pindexTip->nHeight - i)->nTime = 1400000500;
    EXPECT_EQ(State(), THRESHOLD_STARTED);
}

TEST(VersionBitsTest, NetworksFailTheTestDeploymentAtOnce)
{
    for (const char* pszChain : {"main", "test", "regtest"}) {
        SCOPED_TRACE(pszChain);
        const Consensus::Params& params = Params(pszChain).GetConsensus();
        TestBlockTree tree;
        TestBlockTree::Header header;
        header.nTime = 1696771900;
        CBlockIndex* pindex = tree.Extend(nullptr, params.nVersionBitsWindow * 2, header);
        VersionBitsCache cache;
        EXPECT_EQ(VersionBitsState(pindex->GetAncestor(params.nVersionBitsWindow - 2), params, POS, cache),
                  THRESHOLD_DEFINED);
        EXPECT_EQ(VersionBitsState(pindex->GetAncestor(params.nVersionBitsWindow - 1), params, POS, cache),
                  THRESHOLD_FAILED);
        EXPECT_EQ(VersionBitsState(pindex, params, POS, cache), THRESHOLD_FAILED);
    }
    EXPECT_STREQ(VersionBitsDeploymentInfo[POS].pszName, "testdummy");
    EXPECT_TRUE(VersionBitsDeploymentInfo[POS].fForceInTemplate);
}

TEST_F(VersionBitsDeploymentTest, UnknownBitsWarnUnlessTheNodeSetsThem)
{
    // The node's own version sets bit 5 only.
    const BlockVersionFunction ownVersion = [](const CBlockIndex*, const Consensus::Params&) {
        return VERSIONBITS_TOP_BITS | (1 << 5);
    };
    const int32_t nVersion = VERSIONBITS_TOP_BITS | (1 << 5) | (1 << 6);
    // Never timing out, they stay undecided or active far beyond any deployment's timeout.
    AddPeriod(1, params.nVersionBitsThreshold, nVersion);
    AddPeriod(4000000000U, params.nVersionBitsThreshold, nVersion);
    AddPeriod(4000000000U, 0);
    const struct {
        int nBit;
        ThresholdState state;
    } bits[] = {{5, THRESHOLD_STARTED}, {6, THRESHOLD_ACTIVE}, {7, THRESHOLD_STARTED}};
    for (const auto& b : bits) {
        ThresholdConditionCache warnings;
        EXPECT_EQ(WarningBitsConditionChecker(b.nBit, ownVersion).GetStateFor(pindexTip, params, warnings), b.state)
            << b.nBit;
    }
}

} // namespace
