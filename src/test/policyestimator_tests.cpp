/*
 * Feeds the block policy estimator with made-up transactions and blocks, and checks its buckets,
 * log lines, fee and priority answers and saved file. Traffic plays the pool over many blocks:
 * transactions enter at the tip, those due are removed, and then processBlock learns from them.
 * Written and ReadFailure carry estimator state through temporary files, while FileOf builds files
 * from StatsShape, where a field can be damaged. Comparing the bytes from Written before and after
 * a failed read shows whether the estimator changed.
 */
#include "policy/fees.h"

#include "crypto/common.h"
#include "primitives/random.h"
#include "primitives/serialize.h"
#include "primitives/streams.h"
#include "test/log_capture.h"
#include "util/clientversion.h"
#include "util/logging.h"
#include "util/sync.h"
#include "util/util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

uint256 Txid(uint32_t n)
{
    uint256 txid;
    WriteLE32(txid.begin(), n);
    // Keeps the id from being null for n = 0. Hex output starts with this last byte, so the
    // shortened ids in the log begin with ee.
    txid.begin()[31] = 0xee;
    return txid;
}

// A 1,000-byte transaction, so that its fee is its rate per 1,000 bytes.
CEstimatorEntry Entry(uint32_t n, CAmount nFee, unsigned int nHeight, double dPriority = 0, bool fNoParents = true)
{
    CEstimatorEntry entry;
    entry.txid = Txid(n);
    entry.nFee = nFee;
    entry.nTxSize = 1000;
    entry.nEntryHeight = nHeight;
    entry.fNoPoolInputsAtEntry = fNoParents;
    entry.dPriority = dPriority;
    return entry;
}

// A kind of transaction in the simulated traffic: its fee per 1,000 bytes, its priority, how many blocks it waits
// for confirmation, and how many enter before each block.
struct Tier {
    CAmount nFee;
    double dPriority;
    // Counted from the tip at entry, so 1 means the very next block. A delay of 0 would fall due
    // at a height already handled and never confirm.
    unsigned int nDelay;
    int nPerBlock;
};

// Runs the blocks nFirst .. nFirst+nBlocks-1. Before each block the transactions of every tier enter the pool at the
// tip height; each block confirms the transactions whose delay is up, which the pool removes first.
class Traffic
{
public:
    Traffic(CBlockPolicyEstimator& estimatorIn, std::vector<Tier> vTiersIn)
        : estimator(estimatorIn), vTiers(std::move(vTiersIn))
    {
    }

    void Run(unsigned int nFirst, unsigned int nBlocks)
    {
        for (unsigned int nHeight = nFirst; nHeight < nFirst + nBlocks; nHeight++) {
            for (const Tier& tier : vTiers) {
                for (int i = 0; i < tier.nPerBlock; i++) {
                    // The tip is the block before nHeight. The estimator only counts transactions
                    // that enter at its last block height, so any other value would keep them out
                    // of the statistics.
                    const CEstimatorEntry entry = Entry(nNextTxid++, tier.nFee, nHeight - 1, tier.dPriority);
                    estimator.processTransaction(entry, true);
                    mapDue[nHeight - 1 + tier.nDelay].push_back(entry);
                }
            }
            // Copied out before the entry is erased. When nothing is due the lookup yields an
            // empty list, and the block is still processed, because every block moves the height
            // and decays the averages.
            const std::vector<CEstimatorEntry> vConfirmed = mapDue[nHeight];
            mapDue.erase(nHeight);
            for (const CEstimatorEntry& entry : vConfirmed)
                estimator.removeTx(entry.txid);
            // Passes the removed entries themselves: the estimator no longer tracks them, so it
            // must learn the waiting time from their entry height and nHeight.
            estimator.processBlock(nHeight, vConfirmed, true);
        }
    }

private:
    // Not owned; the estimator must outlive this object.
    CBlockPolicyEstimator& estimator;
    std::vector<Tier> vTiers;
    // Entries by the height of the block that will confirm them.
    std::map<unsigned int, std::vector<CEstimatorEntry>> mapDue;
    // Unique within one Traffic only: a second one on the same estimator would repeat the ids from
    // 1.
    uint32_t nNextTxid = 1;
};

std::vector<char> ReadAll(FILE* file)
{
    std::vector<char> vch;
    // A stream that was written must be flushed or repositioned before it is read.
    std::fflush(file);
    std::rewind(file);
    char buf[4096];
    size_t nRead;
    while ((nRead = std::fread(buf, 1, sizeof(buf), file)) > 0)
        vch.insert(vch.end(), buf, buf + nRead);
    return vch;
}

std::vector<char> Written(const CBlockPolicyEstimator& estimator)
{
    // The temporary file disappears when CAutoFile closes it, so the bytes are read back while it
    // is still open.
    CAutoFile file(std::tmpfile(), SERIALIZE_DISK, CLIENT_VERSION);
    estimator.Write(file);
    return ReadAll(file.Get());
}

FILE* FileWith(const std::vector<char>& vch)
{
    // The caller takes over the open file; ReadFailure hands it to a CAutoFile.
    FILE* file = std::tmpfile();
    // An empty vector may have a null data pointer, which must not go to fwrite.
    if (!vch.empty()) std::fwrite(vch.data(), 1, vch.size(), file);
    std::rewind(file);
    return file;
}

// The text of what Read throws, or "" when it succeeds.
std::string ReadFailure(CBlockPolicyEstimator& estimator, const std::vector<char>& vch)
{
    CAutoFile file(FileWith(vch), SERIALIZE_DISK, CLIENT_VERSION);
    try {
        estimator.Read(file);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// One statistics block of the file, with every average set to dFill.
struct StatsShape {
    // The defaults describe a valid block of 3 buckets and 2 target rows. The sizes are separate
    // fields rather than derived from vBounds, so that a test can make a single one disagree.
    double dDecay = FEE_ESTIMATE_DECAY;
    std::vector<double> vBounds = {1, 2, 3};
    size_t nValues = 3, nCounts = 3, nRows = 2, nRowWidth = 3;
    double dFill = 1;
};

void AppendStats(CDataStream& ss, const StatsShape& shape)
{
    // The order is the file's layout: decay, bounds, value averages, count averages, then one row
    // of averages per confirmation target. Each vector carries its own length, which is how
    // mismatched sizes get into a file.
    ss << shape.dDecay << shape.vBounds << std::vector<double>(shape.nValues, shape.dFill)
       << std::vector<double>(shape.nCounts, shape.dFill)
       << std::vector<std::vector<double>>(shape.nRows, std::vector<double>(shape.nRowWidth, shape.dFill));
}

std::vector<char> FileOf(unsigned int nHeight, const StatsShape& fee, const StatsShape& priority)
{
    CDataStream ss(SERIALIZE_DISK, CLIENT_VERSION);
    // The height comes first, then the fee block and the priority block; both blocks have the same
    // layout.
    ss << nHeight;
    AppendStats(ss, fee);
    AppendStats(ss, priority);
    return std::vector<char>(ss.begin(), ss.end());
}

std::vector<double> Increasing(size_t nCount)
{
    // Gives valid bounds of any number, so that a wrong bucket count is the only fault in the
    // file.
    std::vector<double> v;
    for (size_t i = 0; i < nCount; i++)
        v.push_back(i + 1);
    return v;
}

CFeeRate NoPoolMinimum() { return CFeeRate(0); }

} // namespace

TEST(PolicyEstimatorTest, BucketLayout)
{
    const CBlockPolicyEstimator estimator(CFeeRate(10000));
    const std::vector<double>& vFee = estimator.GetFeeRateStats().GetBounds();
    // Each bound is 1.1 times the one before: 10000 x 1.1^72 is about 9.56 million. Those 73
    // bounds and the infinite last one make 74.
    ASSERT_EQ(vFee.size(), 74u);
    EXPECT_EQ(vFee[0], 10000);
    EXPECT_NEAR(vFee[72], 9555938.18, 0.01);
    EXPECT_EQ(vFee[73], INF_FEERATE);
    const std::vector<double>& vPriority = estimator.GetPriorityStats().GetBounds();
    ASSERT_EQ(vPriority.size(), 29u);
    EXPECT_EQ(vPriority[0], 57600000);
    // Priority bounds double instead: 27 doublings give 28 finite bounds, and the infinite one
    // makes 29.
    EXPECT_EQ(vPriority[27], 57600000 * std::ldexp(1.0, 27));
    EXPECT_EQ(vPriority[28], INF_PRIORITY);
    EXPECT_EQ(estimator.GetFeeRateStats().GetMaxConfirms(), 25u);
    EXPECT_EQ(estimator.GetPriorityStats().GetMaxConfirms(), 25u);

    // A relay rate below the lowest bucket starts the buckets there instead.
    const CBlockPolicyEstimator low(CFeeRate(5));
    EXPECT_EQ(low.GetFeeRateStats().GetBounds().front(), FEE_RATE_BUCKET_MIN);
    // The lower start needs more steps of the same factor to reach the top, hence 146 bounds in
    // place of 74.
    EXPECT_EQ(low.GetFeeRateStats().GetBounds().size(), 146u);
}

// Which statistics a new pool transaction is counted in, told by the estimator's log.
class PolicyEstimatorLogTest : public ConsoleLogFixture
{
protected:
    void SetUp() override
    {
        ConsoleLogFixture::SetUp();
        LOCK(cs_args);
        mapMultiArgs["-debug"] = {"estimatefee"};
        fDebug = true;
    }
    void TearDown() override
    {
        {
            // The inner block releases cs_args before the base fixture is torn down.
            LOCK(cs_args);
            mapMultiArgs.erase("-debug");
        }
        fDebug = false;
        ConsoleLogFixture::TearDown();
    }
};

TEST_F(PolicyEstimatorLogTest, NewTransactionsAreSortedBySample)
{
    struct Case {
        CAmount nFee;
        double dPriority;
        unsigned int nHeight;
        bool fCurrent;
        bool fNoParents;
        const char* pszLog; // after the txid; null for no line
    };
    // A fee sample pays at least the relay rate of 10000 and has a priority below 57600000. A
    // priority sample is the reverse, or pays nothing at all. A transaction that qualifies on both
    // sides, or on neither, says nothing about which of the two got it confirmed and is not added.
    // The pairs around 9999/10000 and 57599999/57600000 pin both edges.
    const Case cases[] = {
        {20000, 0, 5, true, true, " adding to FeeRate\n"},
        {10000, 57599999, 5, true, true, " adding to FeeRate\n"},
        {0, 0, 5, true, true, " adding to Priority\n"}, // free is always a priority sample
        {9999, 57600000, 5, true, true, " adding to Priority\n"},
        {10000, 57600000, 5, true, true, " not adding\n"},
        {9999, 57599999, 5, true, true, " not adding\n"},
        {20000, 0, 4, true, true, nullptr},  // entered below the last block
        {20000, 0, 5, false, true, nullptr}, // chain not current
        {20000, 0, 5, true, false, nullptr}, // waits on pool parents
    };
    // The body uses the cases by reference, so the thread is joined at once, before they go out of
    // scope.
    std::thread([&] {
        CBlockPolicyEstimator estimator(CFeeRate(10000));
        // Not current, so nothing is learnt, but the last block height becomes 5, which makes
        // entries at height 5 count as entering at the tip.
        estimator.processBlock(5, {}, false);
        uint32_t n = 0;
        for (const Case& c : cases) {
            const CEstimatorEntry entry = Entry(++n, c.nFee, c.nHeight, c.dPriority, c.fNoParents);
            // Captured for each transaction separately, so that a missing line cannot be hidden by
            // the line of another case.
            testing::internal::CaptureStdout();
            estimator.processTransaction(entry, c.fCurrent);
            const std::string strExpected =
                c.pszLog ? "Blockpolicy mempool tx " + entry.txid.GetHex().substr(0, 10) + c.pszLog : "";
            EXPECT_EQ(testing::internal::GetCapturedStdout(), strExpected) << "case " << n;
        }
        // Every transaction is remembered until it leaves, counted or not.
        EXPECT_EQ(estimator.GetTrackedCount(), n);

        testing::internal::CaptureStdout();
        // Id 1 is tracked since the first case, so the repeat is only logged. The first removal
        // succeeds silently and the second finds nothing, which leaves one fewer than n.
        estimator.processTransaction(Entry(1, 20000, 5), true);
        estimator.removeTx(Txid(1));
        estimator.removeTx(Txid(1));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Blockpolicy error mempool tx " + Txid(1).GetHex() + " already being tracked\n" +
                      "Blockpolicy error mempool tx " + Txid(1).GetHex() + " not found for removeTx\n");
        EXPECT_EQ(estimator.GetTrackedCount(), n - 1);
    }).join();
}

// Fast transactions pay more: each target is answered by the cheapest tier that confirmed within it.
TEST(PolicyEstimatorTest, EstimatesAfterSimulatedBlocks)
{
    CBlockPolicyEstimator estimator(CFeeRate(10000));
    // Each tier fills its own range of rates, and the delay decides from which target it can
    // answer. In the 30000 tier 39 of 40 confirm within 5 blocks. In the 15000 tier only 10 of 11
    // confirm in time, about 91%, which is too few, so no target is answered with 15000.
    Traffic traffic(estimator, {
                                   {160000, 0, 1, 10},
                                   {80000, 0, 2, 10},
                                   {40000, 0, 4, 10},
                                   {30000, 0, 5, 39}, // 97.5% within 5 blocks: good enough
                                   {30000, 0, 12, 1},
                                   {20000, 0, 8, 10},
                                   {15000, 0, 9, 10}, // one in 11 never confirms
                                   {15000, 0, 1000, 1},
                                   {0, 4e9, 1, 10},
                                   {0, 1e8, 6, 10},
                               });
    traffic.Run(1, 200);
    EXPECT_EQ(estimator.GetLastBlockHeight(), 200u);

    struct Case {
        int nTarget;
        double dFee;      // estimateFee, per 1,000 bytes
        double dPriority; // estimatePriority
    };
    // Target 3 still gets 80000, as the 40000 tier needs 4 blocks. Priority falls from 4e9 to 1e8
    // at target 6, where the slower free tier starts to confirm in time. Target 1 has no fee
    // answer even though the 160000 tier confirms in one block, and 0 and 26 lie outside the
    // tracked range: 0 stands for no fee answer, -1 for no priority answer.
    const Case cases[] = {
        {0, 0, -1},      {1, 0, 4e9},     {2, 80000, 4e9}, {3, 80000, 4e9},  {4, 40000, 4e9},  {5, 30000, 4e9},
        {6, 30000, 1e8}, {7, 30000, 1e8}, {8, 20000, 1e8}, {12, 20000, 1e8}, {25, 20000, 1e8}, {26, 0, -1},
    };
    // Compared with a tolerance, because the answers are quotients of decayed floating-point
    // averages.
    for (const Case& c : cases) {
        EXPECT_NEAR(estimator.estimateFee(c.nTarget).GetFeePerK(), c.dFee, 1) << "target " << c.nTarget;
        EXPECT_NEAR(estimator.estimatePriority(c.nTarget), c.dPriority, std::abs(c.dPriority) * 1e-9)
            << "target " << c.nTarget;
    }

    // The smart forms search from target 2 for fees, and yield to a higher pool minimum.
    int nAnswer = 0;
    EXPECT_NEAR(estimator.estimateSmartFee(1, &nAnswer, NoPoolMinimum).GetFeePerK(), 80000, 1);
    EXPECT_EQ(nAnswer, 2);
    // The higher of the two wins: a pool minimum of 100000 replaces the estimate of 80000, one of
    // 50000 does not.
    EXPECT_EQ(estimator.estimateSmartFee(3, &nAnswer, [] { return CFeeRate(100000); }), CFeeRate(100000));
    EXPECT_NEAR(estimator.estimateSmartFee(3, &nAnswer, [] { return CFeeRate(50000); }).GetFeePerK(), 80000, 1);
    // Any pool minimum above zero means that priority alone no longer gets a transaction in, which
    // is answered with infinite priority.
    EXPECT_EQ(estimator.estimateSmartPriority(1, &nAnswer, [] { return CFeeRate(1); }), INF_PRIORITY);
    EXPECT_NEAR(estimator.estimateSmartPriority(6, &nAnswer, NoPoolMinimum), 1e8, 1e-1);
    EXPECT_EQ(nAnswer, 6);
}

TEST(PolicyEstimatorTest, SmartEstimatesWithoutData)
{
    CBlockPolicyEstimator estimator(CFeeRate(10000));
    int nAnswer = 0;
    EXPECT_EQ(estimator.estimateSmartFee(1, &nAnswer, NoPoolMinimum), CFeeRate(0));
    // The search went through every target up to the last, 25, without finding an answer, and
    // reports where it stopped.
    EXPECT_EQ(nAnswer, 25);
    // The pool minimum applies even when there is no estimate to compare it with.
    EXPECT_EQ(estimator.estimateSmartFee(1, &nAnswer, [] { return CFeeRate(3000); }), CFeeRate(3000));
    EXPECT_EQ(estimator.estimateSmartPriority(3, &nAnswer, NoPoolMinimum), -1);
    EXPECT_EQ(nAnswer, 25);
    // Out of range: answered at once, without asking the pool.
    const auto fnUnasked = []() -> CFeeRate {
        ADD_FAILURE() << "pool minimum asked";
        return CFeeRate(0);
    };
    EXPECT_EQ(estimator.estimateSmartFee(26, &nAnswer, fnUnasked), CFeeRate(0));
    // No search took place, so the reported target is simply the one asked for.
    EXPECT_EQ(nAnswer, 26);
    // The pointer for the answered target may be null.
    EXPECT_EQ(estimator.estimateSmartPriority(0, nullptr, fnUnasked), -1);
}

// Samples lose weight by the decay every block: 600 fee samples (or 120 priority samples) stay enough for an
// estimate for 91 blocks and no longer (600 x 0.998^91 = 500.07, 600 x 0.998^92 = 499.07).
TEST(PolicyEstimatorTest, SamplesDecayPerBlock)
{
    struct Case {
        CAmount nFee;
        double dPriority;
        int nSamples;
    };
    // The 120 priority samples reach their own lower limit at the same block: 120 x 0.998^91 =
    // 100.01 and 120 x 0.998^92 = 99.81.
    const Case cases[] = {{20000, 0, 600}, {0, 1e9, 120}};
    for (const Case& c : cases) {
        CBlockPolicyEstimator estimator(CFeeRate(10000));
        std::vector<CEstimatorEntry> vConfirmed;
        for (int i = 0; i < c.nSamples; i++)
            vConfirmed.push_back(Entry(i, c.nFee, 0, c.dPriority));
        // Confirmed entries count even though processTransaction never saw them. All samples
        // arrive in this one block, so what follows is decay alone.
        estimator.processBlock(1, vConfirmed, true);
        // Blocks 2 to 92 are 91 decays; block 93 below is the 92nd and drops the weight under the
        // limit.
        for (unsigned int nHeight = 2; nHeight <= 92; nHeight++)
            estimator.processBlock(nHeight, {}, true);
        const bool fFee = c.nFee != 0;
        EXPECT_TRUE(fFee ? estimator.estimateFee(2).GetFeePerK() > 0 : estimator.estimatePriority(2) > 0);
        estimator.processBlock(93, {}, true);
        EXPECT_TRUE(fFee ? estimator.estimateFee(2) == CFeeRate(0) : estimator.estimatePriority(2) == -1);
    }
}

TEST(PolicyEstimatorTest, OnlyNewCurrentBlocksAreLearnt)
{
    CBlockPolicyEstimator estimator(CFeeRate(10000));
    std::vector<CEstimatorEntry> vConfirmed;
    for (int i = 0; i < 600; i++)
        vConfirmed.push_back(Entry(i, 20000, 9));
    estimator.processBlock(10, vConfirmed, false); // height taken, nothing learnt
    EXPECT_EQ(estimator.GetLastBlockHeight(), 10u);
    // Learning from these would count the same 600 samples again, or at a height already passed.
    estimator.processBlock(10, vConfirmed, true); // not above the last block
    estimator.processBlock(8, vConfirmed, true);
    EXPECT_EQ(estimator.GetLastBlockHeight(), 10u);
    EXPECT_EQ(estimator.estimateFee(2), CFeeRate(0));
    // Entered at height 9 and confirmed at 11, so the samples took two blocks and can answer
    // target 2.
    estimator.processBlock(11, vConfirmed, true);
    EXPECT_EQ(estimator.estimateFee(2), CFeeRate(20000));
}

// The pool hands over its own entries: a stand-in with their accessors, whose priority grows with the height.
struct FakePoolTx {
    uint256 hash;
    const uint256& GetHash() const { return hash; }
};

struct FakePoolEntry {
    FakePoolTx tx;
    unsigned int nHeight;
    const FakePoolTx& GetTx() const { return tx; }
    // Free, so that the entries are priority samples.
    CAmount GetFee() const { return 0; }
    size_t GetTxSize() const { return 250; }
    unsigned int GetHeight() const { return nHeight; }
    bool WasClearAtEntry() const { return true; }
    // Depends on the height asked for, which lets the result tell the entry height apart from the
    // block height.
    double GetPriority(unsigned int nCurrentHeight) const { return 1e9 * nCurrentHeight; }
};

TEST(PolicyEstimatorTest, PoolEntriesArePricedAtTheBlockHeight)
{
    CBlockPolicyEstimator estimator(CFeeRate(10000));
    std::vector<FakePoolEntry> vEntries;
    for (uint32_t n = 0; n < 120; n++)
        vEntries.push_back({{Txid(n)}, 9});
    for (const FakePoolEntry& entry : vEntries)
        estimator.processTransaction(entry, true);
    EXPECT_EQ(estimator.GetTrackedCount(), 120u);
    // Removed first, as the pool does, and still counted: processBlock works from the entries it
    // is given, not from the tracked ones.
    for (const FakePoolEntry& entry : vEntries)
        estimator.removeTx(entry.tx.hash);
    estimator.processBlock(10, vEntries, true);
    EXPECT_EQ(estimator.GetTrackedCount(), 0u);
    // The priority is 9e9 at entry height 9 and 1e10 at block 10; the answer shows that the block
    // height is used.
    EXPECT_EQ(estimator.estimatePriority(1), 1e10);
}

TEST(PolicyEstimatorTest, FileRoundTrip)
{
    CBlockPolicyEstimator estimator(CFeeRate(10000));
    // The estimator keeps what it learnt after this temporary Traffic is gone. One tier waits 30
    // blocks, longer than the 25 targets tracked, so late confirmations are part of the saved
    // state too.
    Traffic(estimator, {{160000, 0, 1, 8}, {40000, 0, 3, 8}, {40000, 0, 30, 1}, {0, 4e9, 2, 8}}).Run(1, 120);
    const std::vector<char> vchFile = Written(estimator);

    CBlockPolicyEstimator readBack(CFeeRate(10000));
    EXPECT_EQ(ReadFailure(readBack, vchFile), "");
    // Equal bytes mean that every saved average came back exactly, not merely to within rounding.
    EXPECT_EQ(Written(readBack), vchFile);
    EXPECT_EQ(readBack.GetLastBlockHeight(), 120u);
    for (int nTarget = 1; nTarget <= 25; nTarget++) {
        EXPECT_EQ(readBack.estimateFee(nTarget), estimator.estimateFee(nTarget));
        EXPECT_EQ(readBack.estimatePriority(nTarget), estimator.estimatePriority(nTarget));
    }
}

// Fewer target rows than the estimator's own: targets beyond them have no answer, and blocks still process.
TEST(PolicyEstimatorTest, FileWithFewTargets)
{
    StatsShape small;
    // Fewer than the 25 targets the estimator starts with, so reading has to replace its
    // dimensions along with its averages.
    small.nRows = 5;
    CBlockPolicyEstimator estimator(CFeeRate(10000));
    ASSERT_EQ(ReadFailure(estimator, FileOf(7, small, small)), "");
    EXPECT_EQ(estimator.GetLastBlockHeight(), 7u);
    EXPECT_EQ(estimator.GetFeeRateStats().GetMaxConfirms(), 5u);
    // Entering, confirming one fee and one priority sample, and removing a transaction that is
    // still waiting all have to work with the 5 rows read. The values used lie far above the
    // file's bounds of 1 to 3.
    estimator.processTransaction(Entry(1, 20000, 7), true);
    estimator.processBlock(8, {Entry(2, 20000, 7), Entry(3, 0, 7, 1e9)}, true);
    estimator.removeTx(Txid(1));
    EXPECT_EQ(estimator.estimateFee(6), CFeeRate(0));
    EXPECT_EQ(estimator.estimatePriority(6), -1);
}

TEST(PolicyEstimatorTest, DamagedFilesAreRefused)
{
    const std::string strDecay = "Corrupt estimates file. Decay must be between 0 and 1 (non-inclusive)";
    const std::string strBuckets = "Corrupt estimates file. Must have between 2 and 1000 fee/pri buckets";
    const std::string strRows =
        "Corrupt estimates file.  Must maintain estimates for between 1 and 1008 (one week) confirms";
    const std::string strBounds = "Corrupt estimates file. Bucket bounds must be finite and increasing";
    const std::string strAverages = "Corrupt estimates file. Averages must be finite and non-negative";
    struct Case {
        const char* pszName;
        // A plain function pointer is enough, as the lambdas capture nothing.
        void (*fnDamage)(StatsShape&);
        std::string strError;
    };
    // Each damage aims at a single check: the bucket count cases resize every other vector to
    // match, so that no mismatch is reported instead. The counts sit just outside their limits: 1
    // and 1001 buckets, 0 and 1009 rows.
    const Case cases[] = {
        {"decay 1", [](StatsShape& s) { s.dDecay = 1; }, strDecay},
        {"decay 0", [](StatsShape& s) { s.dDecay = 0; }, strDecay},
        {"decay NaN", [](StatsShape& s) { s.dDecay = std::numeric_limits<double>::quiet_NaN(); }, strDecay},
        {"1 bucket", [](StatsShape& s) { s = {s.dDecay, {1}, 1, 1, 2, 1, 1}; }, strBuckets},
        {"1001 buckets", [](StatsShape& s) { s = {s.dDecay, Increasing(1001), 1001, 1001, 2, 1001, 1}; }, strBuckets},
        {"value averages", [](StatsShape& s) { s.nValues = 2; },
         "Corrupt estimates file. Mismatch in fee/pri average bucket count"},
        {"count averages", [](StatsShape& s) { s.nCounts = 4; },
         "Corrupt estimates file. Mismatch in tx count bucket count"},
        {"0 rows", [](StatsShape& s) { s.nRows = 0; }, strRows},
        {"1009 rows", [](StatsShape& s) { s.nRows = 1009; }, strRows},
        {"row width", [](StatsShape& s) { s.nRowWidth = 2; },
         "Corrupt estimates file. Mismatch in fee/pri conf average bucket count"},
        {"bounds unsorted",
         [](StatsShape& s) {
             s.vBounds = {1, 3, 2};
         },
         strBounds},
        {"bounds repeated",
         [](StatsShape& s) {
             // Equal neighbours are refused as well: bounds must strictly increase.
             s.vBounds = {1, 2, 2};
         },
         strBounds},
        {"bound NaN", [](StatsShape& s) { s.vBounds[1] = std::numeric_limits<double>::quiet_NaN(); }, strBounds},
        {"bound infinite", [](StatsShape& s) { s.vBounds[2] = std::numeric_limits<double>::infinity(); }, strBounds},
        {"average negative", [](StatsShape& s) { s.dFill = -1; }, strAverages},
        {"average NaN", [](StatsShape& s) { s.dFill = std::numeric_limits<double>::quiet_NaN(); }, strAverages},
        {"average infinite", [](StatsShape& s) { s.dFill = std::numeric_limits<double>::infinity(); }, strAverages},
    };

    // Given some history first, so that a partly applied file would show as a difference.
    CBlockPolicyEstimator estimator(CFeeRate(10000));
    Traffic(estimator, {{40000, 0, 1, 20}}).Run(1, 50);
    const std::vector<char> vchBefore = Written(estimator);
    for (const Case& c : cases) {
        StatsShape damaged;
        c.fnDamage(damaged);
        // Damage in either block refuses the whole file and leaves the estimator as it was.
        EXPECT_EQ(ReadFailure(estimator, FileOf(99, damaged, StatsShape())), c.strError) << c.pszName;
        EXPECT_EQ(ReadFailure(estimator, FileOf(99, StatsShape(), damaged)), c.strError) << c.pszName;
        EXPECT_EQ(Written(estimator), vchBefore) << c.pszName;
    }
    std::vector<char> vchShort = FileOf(99, StatsShape(), StatsShape());
    // The last byte belongs to the final average, so reading fails only at the very end, and still
    // nothing may have been taken over.
    vchShort.pop_back();
    EXPECT_EQ(ReadFailure(estimator, vchShort), "CAutoFile::read: end of file");
    EXPECT_EQ(Written(estimator), vchBefore);
}

TEST(PolicyEstimatorTest, FeeFilterRounding)
{
    const FeeFilterRounder rounder(CFeeRate(10000));
    // Nothing to round, and no draw taken from the generator.
    seed_insecure_rand(true);
    // The same seed gives the same first number. If round took a draw for 0 or -5, the call after
    // it would return the second number instead.
    const uint32_t nFirstDraw = insecure_rand();
    seed_insecure_rand(true);
    EXPECT_EQ(rounder.round(0), 0);
    EXPECT_EQ(rounder.round(-5), 0);
    EXPECT_EQ(insecure_rand(), nFirstDraw);

    struct Case {
        CAmount nFee;
        CAmount nUp;   // the bound at or above the fee
        CAmount nDown; // one bound lower, two draws in three
    };
    // The ladder for a rate of 10000 starts at half of it, 5000, and grows by 1.1 up to 9310910,
    // with 0 below. A fee equal to a bound may still be lowered by one step, and one beyond the
    // top always gives the top.
    const Case cases[] = {
        {1, 5000, 0}, {5000, 5000, 0}, {5001, 5500, 5000}, {9310910, 9310910, 8464463}, {20000000, 9310910, 9310910},
    };
    for (const Case& c : cases) {
        int nDown = 0;
        for (int i = 0; i < 300; i++) {
            const CAmount nRounded = rounder.round(c.nFee);
            ASSERT_TRUE(nRounded == c.nUp || nRounded == c.nDown) << c.nFee << " gave " << nRounded;
            nDown += nRounded == c.nDown;
        }
        // Where both results are the same every draw counts as down, so the proportion has no
        // meaning. Otherwise two thirds of 300 draws is 200, and 40 is about five standard
        // deviations.
        if (c.nUp != c.nDown) {
            EXPECT_NEAR(nDown, 200, 40) << c.nFee;
        }
    }

    // Rates below 2 per 1,000 bytes still give a finite ladder, starting at 1.
    for (const CAmount nRate : {0, 1}) {
        const FeeFilterRounder tiny{CFeeRate(nRate)};
        const CAmount nRounded = tiny.round(1);
        EXPECT_TRUE(nRounded == 0 || nRounded == 1);
        // Far beyond the top bound, so the result is the top itself: the ladder still reaches its
        // full height from a start of 1.
        EXPECT_GT(tiny.round(20000000), 9000000);
    }
}
