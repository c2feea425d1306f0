/*
 * Tests the proof-of-stake kernel from the inside out: the stake modifier and kernel hash, the
 * target and time rules, the probe with and without a cache, and the complete coinstake check.
 * Hashes and verdicts on random input are compared with a separate model that is fed one text
 * command per case. The other tests build a block tree and a map of transactions, which the checks
 * reach through the lookup callbacks. Many of them also compare the captured console output
 * exactly, so the wording of log lines is part of what is tested.
 */
#include "node/kernel.h"

#include "consensus/chainparams.h"
#include "log_capture.h"
#include "node/validationstate.h"
#include "primitives/hash.h"
#include "primitives/streams.h"
#include "test/block_tree_test_util.h"
#include "test/stake_model_test_util.h"
#include "util/tinyformat.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

const Consensus::Params& MainParams() { return Params("main").GetConsensus(); }

uint256 RandomHash(std::mt19937_64& rng)
{
    // Takes one draw per byte, so a hash moves the generator on by 32 steps, and an extra call
    // changes the cases that follow.
    uint256 hash;
    for (unsigned char& c : hash)
        c = static_cast<unsigned char>(rng());
    return hash;
}

// Weighted by a value of 2 this target is 2^256 - 2^233: only a kernel hash in the top 2^-23 of the range misses.
const unsigned int EASIEST_BITS = 0x207fffff;

// Staked outputs and the chain that confirms them, with the lookups the stake checks use.
class KernelLookupTest : public ConsoleLogFixture
{
protected:
    TestBlockTree tree;
    // Maps a transaction id to the transaction and the hash of its confirming block; a null hash
    // marks it as unconfirmed. The key is normally the transaction's own id, but a test may file
    // one under a wrong id.
    std::map<uint256, std::pair<CTransaction, uint256>> mapTx;
    CStakeInputLookup lookup;
    // Counts transaction lookups only, found or not; block index lookups are not counted.
    int nLookups = 0;

    void SetUp() override
    {
        ConsoleLogFixture::SetUp();
        lookup.findTransaction = [this](const uint256& txid, CTransaction& tx, uint256& hashBlock) {
            nLookups++;
            const auto it = mapTx.find(txid);
            if (it == mapTx.end()) return false;
            tx = it->second.first;
            hashBlock = it->second.second;
            return true;
        };
        lookup.findBlockIndex = [this](const uint256& hash) { return tree.Find(hash); };
    }

    // A transaction paying nValue to its output 0, confirmed in pindexBlock (unconfirmed when null), spendable
    // by an empty scriptSig unless its script says otherwise.
    COutPoint AddStake(CAmount nValue, uint32_t nTime, const CBlockIndex* pindexBlock,
                       const CScript& scriptPubKey = CScript() << OP_1)
    {
        CMutableTransaction mtx;
        mtx.nTime = nTime;
        // A time of 0 asks for a version-2 transaction, which has no time of its own; any other
        // time gives version 1.
        mtx.nVersion = nTime == 0 ? 2 : 1;
        mtx.vin.resize(1);
        // The input differs with the size of the map, so two stakes with the same value, time and
        // script still get different ids. Otherwise the second emplace would keep the first entry,
        // and an unconfirmed stake could silently stand for a confirmed one.
        mtx.vin[0].prevout = COutPoint(ArithToUint256(arith_uint256(mapTx.size() + 1)), 0);
        mtx.vout.resize(1);
        mtx.vout[0].nValue = nValue;
        mtx.vout[0].scriptPubKey = scriptPubKey;
        const CTransaction tx(mtx);
        mapTx.emplace(tx.GetHash(), std::make_pair(tx, pindexBlock ? pindexBlock->GetBlockHash() : uint256()));
        return COutPoint(tx.GetHash(), 0);
    }
    // A stake's chain from nothing: nFrom blocks ending in pindexFrom, where the stake confirms, then pindexYoung,
    // the last tip on which it is still one block short of maturity, and pindexMature after it.
    struct MaturingChain {
        CBlockIndex* pindexFrom;
        CBlockIndex* pindexYoung;
        CBlockIndex* pindexMature;
    };
    // The depth of a stake includes the block about to be built. With a maturity of 100 and the
    // stake at height h, pindexYoung is at h + 98 and gives depth 99, while pindexMature at h + 99
    // gives exactly 100. Callers unpack the result by position, so the field order matters.
    MaturingChain ExtendToMaturity(int nFrom, const Consensus::Params& params)
    {
        TestBlockTree::Header header;
        header.nTime = 1700000000;
        MaturingChain chain;
        chain.pindexFrom = tree.Extend(nullptr, nFrom, header);
        chain.pindexYoung = tree.Extend(chain.pindexFrom, params.nCoinMaturity - 2, header);
        chain.pindexMature = tree.Extend(chain.pindexYoung, 1, header);
        return chain;
    }
};

TEST(KernelTest, StakeModifierChainsThroughThePreviousBlock)
{
    TestBlockTree tree;
    CBlockIndex* pindex = tree.Add(nullptr, {});
    EXPECT_EQ(ComputeStakeModifier(nullptr, uint256S("01")), uint256());

    std::mt19937_64 rng(7);
    std::string strCommands;
    std::vector<uint256> vOurs;
    for (int i = 0; i < 20; i++) {
        // The same index entry is reused in each round, so our result and the model's command must
        // both be taken before the modifier is overwritten. HexStr prints the bytes in memory
        // order, unlike ToString, which reverses them.
        pindex->nStakeModifier = RandomHash(rng);
        const uint256 kernel = RandomHash(rng);
        vOurs.push_back(ComputeStakeModifier(pindex, kernel));
        strCommands += "M " + HexStr(kernel.begin(), kernel.end()) + " " +
                       HexStr(pindex->nStakeModifier.begin(), pindex->nStakeModifier.end()) + "\n";
    }
    const std::vector<std::string> vModel = RunStakeModel(strCommands);
    ASSERT_EQ(vModel.size(), vOurs.size());
    for (size_t i = 0; i < vOurs.size(); i++)
        EXPECT_EQ(HexStr(vOurs[i].begin(), vOurs[i].end()), vModel[i]);
}

// The kernel bytes as the serializer writes the same fields: the modifier, the output's time, the outpoint and
// the coinstake time.
TEST(KernelTest, KernelHashCoversTheSeventySixByteLayout)
{
    const uint256 nModifier = uint256S("0f1e2d3c4b5a69788796a5b4c3d2e1f00112233445566778899aabbccddeeff0");
    // The index has four different bytes, so writing it in the wrong byte order would change the
    // hash.
    const COutPoint prevout(uint256S("a1b2c3d4e5f60718293a4b5c6d7e8f90112233445566778899aabbccddeeff00"), 0x01020304);
    CDataStream ss(SERIALIZE_HASH, 0);
    ss << nModifier << uint32_t(1700000000) << prevout << uint32_t(1700000016);
    // The sum is 32 bytes of modifier, 4 of output time, 32 + 4 of outpoint and 4 of coinstake
    // time, 76 in all.
    ASSERT_EQ(ss.size(), STAKE_KERNEL_SIZE);
    EXPECT_EQ(StakeKernelHash(nModifier, 1700000000, prevout, 1700000016), Hash(ss.begin(), ss.end()));
    // Every field moves the hash.
    EXPECT_NE(StakeKernelHash(nModifier, 1700000000, prevout, 1700000032), Hash(ss.begin(), ss.end()));
    EXPECT_NE(StakeKernelHash(nModifier, 1700000000, COutPoint(prevout.hash, 5), 1700000016),
              Hash(ss.begin(), ss.end()));
}

TEST_F(KernelLookupTest, KernelTimeAndValueRules)
{
    const CBlockIndex* pindexPrev = tree.Add(nullptr, {});
    const COutPoint prevout(uint256S("77"), 1);
    struct Case {
        uint32_t nTxPrevTime;
        uint32_t nTimeTx;
        CAmount nValue;
        unsigned int nBits;
        bool fPass;
        const char* pszLog;
    };
    // A coinstake may carry the same time as its output but not one second less. A zero value
    // would also make the weighted target 0, yet it is reported as an error of its own, even with
    // the larger target 0x2100ffff. In the last row 0x8000 times 2^240 is 2^255, and doubling it
    // overflows 256 bits. Missing the target is an ordinary outcome and logs nothing.
    const Case cases[] = {
        {1700000000, 1700000000, 2, EASIEST_BITS, true, ""},
        {1700000000, 1699999999, 2, EASIEST_BITS, false, "ERROR: CheckStakeKernelHash() : nTime violation\n"},
        {1700000000, 1700000016, 0, EASIEST_BITS, false, "ERROR: CheckStakeKernelHash() : nValueIn = 0\n"},
        {1700000000, 1700000016, 0, 0x2100ffff, false, "ERROR: CheckStakeKernelHash() : nValueIn = 0\n"},
        // 2^255 weighted by 2 wraps to 0, which no hash meets.
        {1700000000, 1700000016, 2, 0x21008000, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nValue);
        // Log lines go to stdout, which is why it is captured around the call. A failed
        // expectation inside the capture prints there too, so it also upsets the log comparison
        // below.
        testing::internal::CaptureStdout();
        EXPECT_EQ(CheckStakeKernelHash(pindexPrev, c.nBits, c.nTxPrevTime, c.nValue, prevout, c.nTimeTx, false),
                  c.fPass);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.pszLog);
    }
}

TEST_F(KernelLookupTest, KernelLogLine)
{
    CBlockIndex* pindexPrev = tree.Add(nullptr, {});
    pindexPrev->nStakeModifier = uint256S("ab");
    const COutPoint prevout(uint256S("cd"), 3);
    const uint256 hashProof = StakeKernelHash(pindexPrev->nStakeModifier, 100, prevout, 116);
    const std::string strLine = "CheckStakeKernelHash() : nStakeModifier=" + pindexPrev->nStakeModifier.ToString() +
                                ", txPrev.nTime=100, txPrev.vout.hash=" + prevout.hash.ToString() +
                                ", txPrev.vout.n=3, nTimeTx=116, hashProof=" + hashProof.ToString() + "\n";
    // Asked for, the line is written whatever the outcome; otherwise only a pass under debug logging writes it.
    const struct {
        // The bits 0x03000001 stand for a target of 1, or 2 after weighting by the value, which
        // the kernel hash misses; EASIEST_BITS makes it pass. The last row shows that debug
        // logging alone does not report a miss.
        unsigned int nBits;
        bool fLogKernel;
        bool fDebugOn;
        std::string strLog;
    } cases[] = {
        {0x03000001, true, false, strLine},
        {EASIEST_BITS, false, false, ""},
        {EASIEST_BITS, false, true, strLine},
        {0x03000001, false, true, ""},
    };
    for (const auto& c : cases) {
        fDebug = c.fDebugOn;
        testing::internal::CaptureStdout();
        CheckStakeKernelHash(pindexPrev, c.nBits, 100, 2, prevout, 116, c.fLogKernel);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.strLog);
    }
    fDebug = false;
}

TEST(KernelTest, KernelHashAgreesWithTheModel)
{
    TestBlockTree tree;
    CBlockIndex* pindexPrev = tree.Add(nullptr, {});
    std::mt19937_64 rng(2024);
    std::string strCommands;
    std::vector<std::pair<uint256, bool>> vOurs;
    int nPasses = 0;
    // Each round records our hash and verdict and appends the same inputs to the model's commands.
    // The 24 random mantissa bits include the sign bit of the compact form, so the model has to
    // read such targets as the node does.
    for (int i = 0; i < 400; i++) {
        pindexPrev->nStakeModifier = RandomHash(rng);
        const COutPoint prevout(RandomHash(rng), static_cast<uint32_t>(rng() % 4));
        const uint32_t nTxPrevTime = 1600000000 + rng() % 100000000;
        // Now and then a coinstake older than its output.
        const uint32_t nTimeTx = nTxPrevTime + static_cast<uint32_t>(rng() % 1000) - (rng() % 20 == 0 ? 1000 : 0);
        // Targets around 2^200 to 2^232 against values up to 2^48 give passes and fails, and wrapping products.
        const unsigned int nBits = static_cast<unsigned int>((0x1a + rng() % 8) << 24 | (rng() & 0xffffff));
        // Every fiftieth value is zero. The others are shifted right by 16 to 55 bits, which
        // spreads them over many magnitudes instead of bunching them near the top.
        CAmount nValue = i % 50 == 0 ? 0 : static_cast<CAmount>(rng() >> (16 + rng() % 40));
        // A negative amount weighs as its unsigned 64-bit form.
        if (i % 37 == 1) nValue = -nValue;
        const bool fPass = CheckStakeKernelHash(pindexPrev, nBits, nTxPrevTime, nValue, prevout, nTimeTx, false);
        nPasses += fPass;
        // The check returns only a verdict, so the hash is computed separately. It is compared
        // even where the time or value rule refuses the kernel, and a pass or fail that agrees by
        // luck cannot hide a wrong hash.
        const uint256 hash = StakeKernelHash(pindexPrev->nStakeModifier, nTxPrevTime, prevout, nTimeTx);
        vOurs.emplace_back(hash, fPass);
        strCommands += strprintf(
            "K %s %u %s %u %u %u %d\n", HexStr(pindexPrev->nStakeModifier.begin(), pindexPrev->nStakeModifier.end()),
            nTxPrevTime, HexStr(prevout.hash.begin(), prevout.hash.end()), prevout.n, nTimeTx, nBits, nValue);
    }
    // At least a tenth of the 400 cases must fall on each side, or the comparison of verdicts
    // would prove little.
    EXPECT_GT(nPasses, 40);
    EXPECT_LT(nPasses, 360);
    const std::vector<std::string> vModel = RunStakeModel(strCommands);
    ASSERT_EQ(vModel.size(), vOurs.size());
    for (size_t i = 0; i < vOurs.size(); i++) {
        EXPECT_EQ(HexStr(vOurs[i].first.begin(), vOurs[i].first.end()) + (vOurs[i].second ? " 1" : " 0"), vModel[i])
            << "case " << i;
    }
}

TEST(KernelTest, StakeTimeMaskAfterTheSecondSwitch)
{
    const Consensus::Params& main = MainParams();
    const Consensus::Params& regtest = Params("regtest").GetConsensus();
    const int64_t nV2 = main.nProtocolV2Time;
    // Gives the first multiple of 16 strictly after the switch: a switch time of 100 would give
    // 116 with its low four bits cleared, which is 112.
    const int64_t nAligned = (nV2 + 16) & ~int64_t{15};
    // Equal times are required throughout, so two aligned times 16 seconds apart still fail. The
    // exempt regtest time ends in the low bits 14 and passes anyway, while the next second ends in
    // 15 and is refused.
    const struct {
        const Consensus::Params& params;
        int64_t nTimeBlock;
        int64_t nTimeTx;
        bool fValid;
    } cases[] = {
        {main, nV2 - 5, nV2 - 5, true}, // before the switch only equality counts
        {main, nV2, nV2, true},         // the switch time itself is still before
        {main, nV2 - 5, nV2 - 4, false},
        {main, nAligned, nAligned, true}, // after it the low four bits must be clear as well
        {main, nAligned + 1, nAligned + 1, false},
        {main, nAligned + 8, nAligned + 8, false},
        {main, nAligned, nAligned + 16, false},
        {regtest, 1407053678, 1407053678, true}, // the exempt time keeps the old rule
        {regtest, 1407053679, 1407053679, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nTimeBlock);
        EXPECT_EQ(CheckCoinStakeTimestamp(c.nTimeBlock, c.nTimeTx, c.params), c.fValid);
        // The block check takes a single time, so only rows where both times are equal have an
        // expected answer for it.
        if (c.nTimeBlock == c.nTimeTx) {
            EXPECT_EQ(CheckStakeBlockTimestamp(c.nTimeBlock, c.params), c.fValid);
        }
    }
}

TEST_F(KernelLookupTest, ProbeNeedsAMatureConfirmedOutput)
{
    const Consensus::Params& params = MainParams();
    // Depth counts the block after pindexPrev: exactly nCoinMaturity passes, one less fails.
    const auto [pindexFrom, pindexYoung, pindexMature] = ExtendToMaturity(11, params);
    const COutPoint confirmed = AddStake(2, 0, pindexFrom);
    const COutPoint unconfirmed = AddStake(2, 1700000000, nullptr);
    const uint32_t nTime = pindexMature->nTime + 16;

    testing::internal::CaptureStdout();
    EXPECT_TRUE(CheckKernel(pindexMature, EASIEST_BITS, nTime, confirmed, params, lookup));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // Each row spoils one thing in the passing probe above: the tip, the confirmation, the
    // transaction id or the output index. The stake has a single output, so index 1 does not
    // exist, and that refusal is silent.
    const struct {
        const CBlockIndex* pindexPrev;
        COutPoint prevout;
        std::string strLog;
    } failures[] = {
        {pindexYoung, confirmed,
         "CheckKernel() : stake prevout is not mature in block " + pindexFrom->GetBlockHash().ToString() + "\n"},
        {pindexMature, unconfirmed,
         "CheckKernel() : could not find block of previous transaction " + uint256().ToString() + "\n"},
        {pindexMature, COutPoint(uint256S("99"), 0),
         "CheckKernel() : could not find previous transaction " + uint256S("99").ToString() + "\n"},
        {pindexMature, COutPoint(confirmed.hash, 1), ""},
    };
    for (const auto& f : failures) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(CheckKernel(f.pindexPrev, EASIEST_BITS, nTime, f.prevout, params, lookup));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), f.strLog);
    }
}

TEST_F(KernelLookupTest, CacheHoldsMatureOutputsAndAnswersAlone)
{
    const Consensus::Params& params = MainParams();
    const auto [pindexFrom, pindexYoung, pindexMature] = ExtendToMaturity(3, params);
    const COutPoint versionTwo = AddStake(5, 0, pindexFrom);
    const COutPoint timed = AddStake(7, 1699999000, pindexFrom);

    StakeCacheMap cache;
    testing::internal::CaptureStdout();
    // Neither call may leave an entry: the first output is one block short of maturity and logs
    // it, the second names an output that does not exist and logs nothing.
    CacheKernel(cache, versionTwo, pindexYoung, params, lookup);
    CacheKernel(cache, COutPoint(timed.hash, 4), pindexMature, params, lookup);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "CheckKernel() : stake prevout is not mature in block " + pindexFrom->GetBlockHash().ToString() + "\n");
    EXPECT_TRUE(cache.empty());

    CacheKernel(cache, versionTwo, pindexMature, params, lookup);
    CacheKernel(cache, timed, pindexMature, params, lookup);
    ASSERT_EQ(cache.size(), 2U);
    // A version-2 transaction has no time of its own: its block's stands in.
    EXPECT_EQ(cache[versionTwo].nTxPrevTime, pindexFrom->nTime);
    EXPECT_EQ(cache[versionTwo].nTxPrevValue, 5);
    EXPECT_EQ(cache[timed].nTxPrevTime, 1699999000U);
    EXPECT_EQ(cache[timed].nTxPrevValue, 7);

    // Once cached, an outpoint is judged by the entry alone: no lookup, no maturity test.
    mapTx.clear();
    // With the map emptied a lookup could no longer succeed, and the counter shows that none was
    // even tried.
    const int nLookupsBefore = nLookups;
    // The real output is worth 7, so a failure for zero value below proves that the entry is what
    // gets read.
    cache[timed].nTxPrevValue = 0;
    // Weighted by 5 this target is just below 2^256.
    const unsigned int nBits = 0x20333333;
    // On this tip the uncached path refused the same output as immature; with an entry present it
    // passes.
    EXPECT_TRUE(CheckKernel(pindexYoung, nBits, pindexYoung->nTime + 16, versionTwo, cache, params, lookup));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(CheckKernel(pindexYoung, nBits, pindexYoung->nTime + 16, timed, cache, params, lookup));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: CheckStakeKernelHash() : nValueIn = 0\n");
    // Caching an outpoint again keeps the changed value of 0 and does not read the transaction
    // anew.
    CacheKernel(cache, timed, pindexYoung, params, lookup);
    EXPECT_EQ(nLookups, nLookupsBefore);
    EXPECT_EQ(cache[timed].nTxPrevValue, 0);
}

// A cached coin keeps its hash state after the kernel's first 64 bytes for the modifier it was cached on. Probes
// on that modifier start from the state, probes on another (or after the entry's time changed) hash in full, and
// caching again moves the state on; in every case the probe answers as the full kernel check does, for every output
// index and both kinds of output time.
TEST_F(KernelLookupTest, CachedProbeAgreesWithTheFullCheck)
{
    const Consensus::Params& params = MainParams();
    TestBlockTree::Header header;
    header.nTime = 1700000000;
    CBlockIndex* pindexFrom = tree.Extend(nullptr, 3, header);
    // Two branches grow from the block that confirms the coins, both long enough for maturity, so
    // the tips differ in the modifier without either refusing a coin for its depth.
    CBlockIndex* pindexOne = tree.Extend(pindexFrom, params.nCoinMaturity, header);
    CBlockIndex* pindexTwo = tree.Extend(pindexFrom, params.nCoinMaturity, header);
    std::mt19937_64 rng(99);
    pindexOne->nStakeModifier = RandomHash(rng);
    pindexTwo->nStakeModifier = RandomHash(rng);

    std::vector<COutPoint> vCoins;
    for (int i = 0; i < 40; i++) {
        CMutableTransaction mtx;
        mtx.nTime = i % 4 == 0 ? 0 : 1699990000 + i;
        mtx.nVersion = mtx.nTime == 0 ? 2 : 1;
        mtx.vin.emplace_back(COutPoint(RandomHash(rng), 0), CScript());
        // Weighted by a value below 2^31 the target 2^225 passes about half of the kernels.
        for (uint32_t n = 0; n < 3; n++)
            mtx.vout.emplace_back(static_cast<CAmount>(1 + rng() % (uint64_t(1) << 31)), CScript() << OP_1);
        const CTransaction tx(mtx);
        for (uint32_t n = 0; n < 3; n++)
            vCoins.emplace_back(tx.GetHash(), n);
        mapTx.emplace(tx.GetHash(), std::make_pair(tx, pindexFrom->GetBlockHash()));
    }
    // The target is 2^17 times 2^208, or 2^225. A value of 2^30 raises it to 2^255, which half of
    // all hashes meet.
    const unsigned int nBits = 0x1d020000;

    StakeCacheMap cache;
    for (const COutPoint& coin : vCoins)
        CacheKernel(cache, coin, pindexOne, params, lookup);
    ASSERT_EQ(cache.size(), vCoins.size());

    int nPasses = 0, nFails = 0;
    const auto expectAgreement = [&](const CBlockIndex* pindexPrev, const char* pszStage) {
        for (const COutPoint& coin : vCoins) {
            const CStakeCache& entry = cache.at(coin);
            // Times around the output's own, one of them before it.
            for (const uint32_t nTime : {entry.nTxPrevTime - 1, entry.nTxPrevTime + 16, entry.nTxPrevTime + 4000}) {
                // The expected answer is computed from the entry's current time and value, so it
                // follows any change a stage makes to the cache.
                const bool fWant =
                    CheckStakeKernelHash(pindexPrev, nBits, entry.nTxPrevTime, entry.nTxPrevValue, coin, nTime, false);
                EXPECT_EQ(CheckKernel(pindexPrev, nBits, nTime, coin, cache, params, lookup), fWant)
                    << pszStage << " " << coin.ToString() << " at " << nTime;
                fWant ? nPasses++ : nFails++;
            }
        }
    };
    testing::internal::CaptureStdout();
    expectAgreement(pindexOne, "state on this modifier");
    expectAgreement(pindexTwo, "state on another modifier");
    for (const COutPoint& coin : vCoins)
        CacheKernel(cache, coin, pindexTwo, params, lookup);
    expectAgreement(pindexTwo, "state moved on");
    expectAgreement(pindexOne, "state moved away");
    // The first 64 kernel bytes hold the modifier, the output's time and 28 bytes of the
    // transaction id. Changing the time therefore makes the kept state stale, while the output
    // index and coinstake time lie in the last 12 bytes and can vary freely. A probe that still
    // used the old state would disagree here.
    for (auto& entry : cache)
        entry.second.nTxPrevTime -= 7;
    expectAgreement(pindexTwo, "time changed under the state");
    testing::internal::GetCapturedStdout();
    EXPECT_GT(nPasses, 60);
    // Five stages probe 120 coins one second before the output's time, which gives 600 certain
    // failures. Counting those out leaves more than 60 kernels that must have missed the target
    // itself.
    EXPECT_GT(nFails, 60 + 5 * static_cast<int>(vCoins.size()));
}

// A coinstake spending prevout: an empty first output, then the stake's return.
CTransaction Coinstake(const COutPoint& prevout, uint32_t nTime)
{
    CMutableTransaction mtx;
    mtx.nTime = nTime;
    mtx.vin.resize(1);
    mtx.vin[0].prevout = prevout;
    mtx.vout.resize(2);
    // The empty first output marks a coinstake, and the input's scriptSig stays empty, so only the
    // staked output's script decides whether the spend is valid.
    mtx.vout[0].SetEmpty();
    mtx.vout[1].nValue = 3;
    return CTransaction(mtx);
}

TEST_F(KernelLookupTest, ProofOfStakeChecksInOrder)
{
    const Consensus::Params& params = MainParams();
    const auto [pindexFrom, pindexYoung, pindexMature] = ExtendToMaturity(2, params);
    const COutPoint good = AddStake(2, 1700000000, pindexFrom);
    // OP_0 leaves a false value on the stack, so an empty scriptSig cannot spend this output.
    const COutPoint locked = AddStake(2, 1700000000, pindexFrom, CScript() << OP_0);
    const COutPoint unconfirmed = AddStake(2, 1700000000, nullptr);
    const uint256 hashWrong = uint256S("3456");
    // Files the good transaction under a foreign id, so the lookup succeeds but returns a
    // transaction whose hash is not the one asked for.
    mapTx.emplace(hashWrong, mapTx.at(good.hash));
    const uint32_t nTime = pindexMature->nTime + 16;

    CMutableTransaction mtxPlain(Coinstake(good, nTime));
    mtxPlain.vout.resize(1);
    const CTransaction txPlain(mtxPlain);
    const auto Txid = [&](const COutPoint& prevout) { return Coinstake(prevout, nTime).GetHash().ToString(); };

    // A score of 0 stands for a refusal that blames nobody, and -1 for a pass. A missing output
    // index is reported as a signature failure, just like a script that does not verify. The
    // immature row uses pindexYoung and reaches depth 99 of 100, and a kernel that misses its
    // target costs only 1 point.
    const struct {
        const CBlockIndex* pindexPrev;
        CTransaction tx;
        unsigned int nBits;
        bool fDebugOn;
        int nScore; // -1: passes
        std::string strError;
    } cases[] = {
        {pindexMature, Coinstake(good, nTime), EASIEST_BITS, false, -1, ""},
        {pindexMature, txPlain, EASIEST_BITS, false, 0, "called on non-coinstake " + txPlain.GetHash().ToString()},
        {pindexMature, Coinstake(COutPoint(uint256S("99"), 0), nTime), EASIEST_BITS, false, 100,
         "INFO: read txPrev failed"},
        // An unconfirmed output blames the peer only under debug logging.
        {pindexMature, Coinstake(unconfirmed, nTime), EASIEST_BITS, false, 0, ""},
        {pindexMature, Coinstake(unconfirmed, nTime), EASIEST_BITS, true, 100, "read block failed"},
        {pindexMature, Coinstake(COutPoint(hashWrong, 0), nTime), EASIEST_BITS, false, 100,
         "coinstake input does not match previous output " + hashWrong.ToString()},
        {pindexMature, Coinstake(locked, nTime), EASIEST_BITS, false, 100,
         "VerifySignature failed on coinstake " + Txid(locked)},
        {pindexMature, Coinstake(COutPoint(good.hash, 1), nTime), EASIEST_BITS, false, 100,
         "VerifySignature failed on coinstake " + Txid(COutPoint(good.hash, 1))},
        {pindexYoung, Coinstake(good, nTime), EASIEST_BITS, false, 100,
         "stake prevout is not mature, expecting 100 and only matured to 99"},
        {pindexMature, Coinstake(good, nTime), 0x03000001, false, 1,
         "INFO: check kernel failed on coinstake " + Txid(good)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strError);
        fDebug = c.fDebugOn;
        CValidationState state;
        testing::internal::CaptureStdout();
        EXPECT_EQ(CheckProofOfStake(c.pindexPrev, c.tx, c.nBits, state, nTime, params, lookup), c.nScore < 0);
        const std::string strLog = testing::internal::GetCapturedStdout();
        fDebug = false;
        // Starts at 0 because a state that was not rejected leaves the score untouched.
        int nScore = 0;
        state.IsRejected(nScore);
        EXPECT_EQ(nScore, std::max(c.nScore, 0));
        EXPECT_EQ(state.GetRejectCode(), 0U);
        EXPECT_EQ(state.GetReason(), "");
        if (!c.strError.empty()) {
            // The error is searched for within the log, since other lines may surround it; without
            // debug logging, a row with no expected error must log nothing at all.
            EXPECT_NE(strLog.find("ERROR: CheckProofOfStake() : " + c.strError + "\n"), std::string::npos) << strLog;
        } else if (!c.fDebugOn) {
            EXPECT_EQ(strLog, "");
        }
    }
}

TEST(KernelDeathTest, CoinstakeSignatureNeedsAnInput)
{
    const CTransaction tx;
    // The transaction has no inputs, so even index 0 is out of range. The text of the assertion is
    // matched, so rewording that condition means changing this test as well.
    EXPECT_DEATH(VerifySignature(tx, tx, 0, 0, 0), "nIn < txTo.vin.size()");
}

} // namespace
