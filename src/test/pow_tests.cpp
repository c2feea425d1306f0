#include "node/pow.h"

#include "consensus/chainparams.h"
#include "test/block_tree_test_util.h"
#include "test/stake_model_test_util.h"
#include "util/arith_uint256.h"
#include "util/tinyformat.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

const Consensus::Params& ConsensusOf(const char* pszChain) { return Params(pszChain).GetConsensus(); }

unsigned int CompactOf(const uint256& target) { return UintToArith256(target).GetCompact(); }

TestBlockTree::Header Block(uint32_t nTime, bool fProofOfStake, uint32_t nBits)
{
    TestBlockTree::Header header;
    header.nTime = nTime;
    header.fProofOfStake = fProofOfStake;
    header.nBits = nBits;
    return header;
}

TEST(PowTest, FirstBlocksOfEachKindCarryTheirLimit)
{
    const Consensus::Params& params = ConsensusOf("main");
    EXPECT_EQ(GetNextTargetRequired(nullptr, nullptr, params, false), 0x1e0fffffU);
    EXPECT_EQ(GetNextTargetRequired(nullptr, nullptr, params, true), 0x1e0fffffU);

    // Work blocks until after the second switch, then stake blocks.
    const uint32_t nAfterV2 = static_cast<uint32_t>(params.nProtocolV2Time) + 1000;
    TestBlockTree tree;
    CBlockIndex* pindex = tree.Extend(nullptr, 10, Block(nAfterV2, false, 0x1d00ffff));
    EXPECT_EQ(CompactOf(params.posTargetLimitV2), 0x1b00ffffU);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(GetNextTargetRequired(pindex, nullptr, params, true), 0x1b00ffffU);
        pindex = tree.Add(pindex, Block(pindex->nTime + 16, true, 0x1b00ffff));
    }
    EXPECT_NE(GetNextTargetRequired(pindex, nullptr, params, true), 0x1b00ffffU);

    // Before the second switch the earlier stake limit applies.
    CBlockIndex* pindexOld = tree.Extend(nullptr, 3, Block(1600000000, false, 0x1e0fffff));
    EXPECT_EQ(GetNextTargetRequired(pindexOld, nullptr, params, true), CompactOf(params.posTargetLimit));
}

TEST(PowTest, RetargetSteps)
{
    const Consensus::Params& main = ConsensusOf("main");
    const uint32_t t = static_cast<uint32_t>(main.nProtocolV3Time) + 100000;
    const unsigned int nBits = 0x1c0fffff;
    arith_uint256 bnOld;
    bnOld.SetCompact(nBits);
    TestBlockTree tree;
    const CBlockIndex* pindexLast = tree.Add(nullptr, Block(t, false, nBits));

    // An actual spacing equal to the target spacing keeps the target.
    EXPECT_EQ(CalculateNextTargetRequired(pindexLast, t - 60, main, false), nBits);
    // After the third switch an hour counts as ten spacings: (15 * 60 + 2 * 600) / (17 * 60).
    EXPECT_EQ(CalculateNextTargetRequired(pindexLast, t - 3600, main, false),
              arith_uint256(bnOld * 2100 / arith_uint256(1020)).GetCompact());
    // After the retarget fix a negative spacing counts as one spacing.
    EXPECT_EQ(CalculateNextTargetRequired(pindexLast, t + 500, main, false), nBits);
    // A target that the factor drives to zero, or past the limit, becomes the limit.
    const CBlockIndex* pindexTiny = tree.Add(nullptr, Block(t, false, 0x01010000));
    EXPECT_EQ(CalculateNextTargetRequired(pindexTiny, t - 1, main, false), 0x1e0fffffU);
    const CBlockIndex* pindexEasy = tree.Add(nullptr, Block(t, false, 0x1e0fffff));
    EXPECT_EQ(CalculateNextTargetRequired(pindexEasy, t - 600, main, false), 0x1e0fffffU);

    // The regression-test network never retargets from the third block of a kind on.
    const Consensus::Params& regtest = ConsensusOf("regtest");
    CBlockIndex* pindex = tree.Extend(nullptr, 5, Block(t, false, 0x1f00ffff));
    pindex->nBits = 0x1e123456;
    EXPECT_EQ(GetNextTargetRequired(pindex, nullptr, regtest, false), 0x1e123456U);
    for (int i = 0; i < 3; i++)
        pindex = tree.Add(pindex, Block(pindex->nTime + 10000, true, 0x1d00abcd));
    EXPECT_EQ(GetNextTargetRequired(pindex, nullptr, regtest, true), 0x1d00abcdU);
}

// Our retarget against the model over a random chain of mixed kinds that crosses the three switches, with
// negative and long gaps; most blocks carry the target asked of them, some a random one.
TEST(PowTest, RetargetAgreesWithTheModel)
{
    for (const char* pszChain : {"main", "test"}) {
        SCOPED_TRACE(pszChain);
        const Consensus::Params& params = ConsensusOf(pszChain);
        std::mt19937_64 rng(31);
        std::string strCommands = strprintf(
            "P %d %d %d %d %d %d %s %s %s\n", params.nTargetSpacingV1, params.nTargetSpacing, params.nTargetTimespan,
            params.nProtocolV1RetargetFixTime, params.nProtocolV2Time, params.nProtocolV3Time,
            params.powTargetLimit.GetHex(), params.posTargetLimit.GetHex(), params.posTargetLimitV2.GetHex());
        TestBlockTree tree;
        CBlockIndex* pindex = nullptr;
        uint32_t nTime = static_cast<uint32_t>(params.nProtocolV1RetargetFixTime) - 80000;
        std::vector<std::pair<unsigned int, unsigned int>> vOurs;
        for (int i = 0; i < 300; i++) {
            const bool fProofOfStake = i > 0 && rng() % 3 != 0;
            unsigned int nBits = GetNextTargetRequired(pindex, nullptr, params, fProofOfStake);
            if (rng() % 8 == 0) nBits = static_cast<unsigned int>((0x18 + rng() % 6) << 24 | (rng() & 0x7fffff));
            pindex = tree.Add(pindex, Block(nTime, fProofOfStake, nBits));
            strCommands += strprintf("B %u %d %u\nR\n", nTime, fProofOfStake, nBits);
            vOurs.emplace_back(GetNextTargetRequired(pindex, nullptr, params, false),
                               GetNextTargetRequired(pindex, nullptr, params, true));
            const uint64_t nStep = rng() % 10;
            nTime += nStep == 0 ? -1000 : nStep == 1 ? 5000 : static_cast<uint32_t>(rng() % 120);
        }
        const std::vector<std::string> vModel = RunStakeModel(strCommands);
        ASSERT_EQ(vModel.size(), vOurs.size());
        for (size_t i = 0; i < vOurs.size(); i++)
            EXPECT_EQ(strprintf("%u %u", vOurs[i].first, vOurs[i].second), vModel[i]) << "block " << i;
    }
}

TEST(PowTest, ProofOfWorkRejectsUnusableBits)
{
    const Consensus::Params& params = ConsensusOf("main");
    const uint256 hashZero;
    const struct {
        unsigned int nBits;
        const char* pszWhy;
    } rejected[] = {
        {0x1d80ffff, "sign bit"},
        {0x1d000000, "zero mantissa"},
        {0x00000000, "zero"},
        {0x23000001, "exponent past 256 bits"},
        {0x2101ffff, "overflow"},
        {0x1e1fffff, "above the limit"},
        {0x1f00ffff, "test network limit"},
    };
    for (const auto& r : rejected)
        EXPECT_FALSE(CheckProofOfWork(hashZero, r.nBits, params)) << r.pszWhy;

    // A hash meets the target up to and including it.
    arith_uint256 bnTarget;
    bnTarget.SetCompact(0x1d00ffff);
    EXPECT_TRUE(CheckProofOfWork(ArithToUint256(bnTarget), 0x1d00ffff, params));
    EXPECT_FALSE(CheckProofOfWork(ArithToUint256(bnTarget + 1), 0x1d00ffff, params));
    // The limit's own compact form rounds it down, so it is usable.
    bnTarget.SetCompact(0x1e0fffff);
    EXPECT_TRUE(CheckProofOfWork(ArithToUint256(bnTarget), 0x1e0fffff, params));
}

TEST(PowTest, FutureDrift)
{
    const Consensus::Params& main = ConsensusOf("main");
    const Consensus::Params& regtest = ConsensusOf("regtest");
    const int64_t nV2 = main.nProtocolV2Time;
    const struct {
        const Consensus::Params& params;
        int64_t nTime;
        int nActiveHeight;
        int64_t nDrift;
    } cases[] = {
        {main, nV2 + 1, 100000, 15},        // after the second switch
        {main, nV2, 100000, 600},           // at the switch time itself
        {main, nV2 - 1000, 0, 600},         // before it
        {regtest, 1407053678, 2000, 600},   // the exempt time keeps the old drift
        {regtest, 1407053679, 2000, 15},    // past the proof-of-work phase
        {regtest, 1407053679, 1000, 86400}, // still in the proof-of-work phase
        {regtest, 1300000000, -1, 86400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nTime);
        EXPECT_EQ(FutureDrift(c.nTime, c.nActiveHeight, c.params), c.nTime + c.nDrift);
    }
}

} // namespace
