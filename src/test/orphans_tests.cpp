/*
 * Exercises the orphan transaction pool and the filter that counts header heights. The orphan
 * tests work on two global maps, the orphans by hash and an index by the outpoint they spend, so
 * the fixture empties them and pins the mock clock around each test. A test adds transactions
 * through AddOrphanTx, then expires, evicts or erases them and checks that the pool and its index
 * still agree. The filter tests share no state: each builds its own CHeaderSpamFilter, feeds it
 * with RecordHeightRange and asks CheckForSpam for the verdict.
 */
#include "net/orphans.h"

#include "net/headerspam.h"
#include "primitives/transaction.h"
#include "util/utiltime.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const int64_t T0 = 1700000000;

// A transaction spending the given outpoints, with one output whose script pads it to nSize serialized bytes
// (0: no padding).
CTransaction MakeTx(const std::vector<COutPoint>& vPrevouts, size_t nSize = 0, uint32_t nTag = 0)
{
    CMutableTransaction mtx;
    mtx.nVersion = 1;
    mtx.nTime = nTag;
    for (const COutPoint& prevout : vPrevouts)
        mtx.vin.push_back(CTxIn(prevout));
    mtx.vout.push_back(CTxOut(1, CScript()));
    if (nSize > 0) {
        // Twice, as the script's length prefix grows with the script.
        for (int i = 0; i < 2; i++) {
            const size_t nNow = GetSerializeSize(CTransaction(mtx), SERIALIZE_NETWORK, PROTOCOL_VERSION);
            // For a target of 99999 the first pass overshoots by 4 bytes, because the length
            // prefix grows from 1 to 5, and the second pass takes them off. The sum runs left to
            // right, so that correction does not wrap.
            mtx.vout[0].scriptPubKey.resize(mtx.vout[0].scriptPubKey.size() + nSize - nNow);
        }
    }
    return CTransaction(mtx);
}

// The same made-up txid throughout: equal n means the same outpoint, and so the same index key.
COutPoint Prevout(uint32_t n) { return COutPoint(uint256S("aa"), n); }

class OrphansTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LOCK(cs_main);
        ClearOrphans();
        SetMockTime(T0);
    }
    void TearDown() override
    {
        LOCK(cs_main);
        ClearOrphans();
        SetMockTime(0);
    }
};

} // namespace

TEST_F(OrphansTest, SizeBoundIsExclusive)
{
    LOCK(cs_main);
    const CTransaction txKept = MakeTx({Prevout(1)}, MAX_ORPHAN_TX_SIZE - 1);
    const CTransaction txRefused = MakeTx({Prevout(2)}, MAX_ORPHAN_TX_SIZE);
    ASSERT_EQ(GetSerializeSize(txKept, SERIALIZE_NETWORK, PROTOCOL_VERSION), 99999u);
    ASSERT_EQ(GetSerializeSize(txRefused, SERIALIZE_NETWORK, PROTOCOL_VERSION), 100000u);
    EXPECT_TRUE(AddOrphanTx(txKept, 1));
    EXPECT_FALSE(AddOrphanTx(txRefused, 1));
    EXPECT_EQ(mapOrphanTransactions.size(), 1u);
    // A refused transaction must leave nothing behind in the index either.
    EXPECT_EQ(mapOrphanTransactionsByPrev.count(Prevout(2)), 0u);
    // A second copy changes nothing.
    EXPECT_FALSE(AddOrphanTx(txKept, 2));
    EXPECT_EQ(mapOrphanTransactions.begin()->second.nFromPeer, 1);
}

TEST_F(OrphansTest, ExpiresAfterTwentyMinutes)
{
    // Each sweep is the first after the orphan was added, so that the sweep time is not pushed back.
    const struct {
        int64_t nSweepAfter;
        bool fKept;
    } cases[] = {{1199, true}, {1200, false}, {5000, false}};
    for (const auto& c : cases) {
        LOCK(cs_main);
        ClearOrphans();
        SetMockTime(T0);
        ASSERT_TRUE(AddOrphanTx(MakeTx({Prevout(1)}), 1));
        SetMockTime(T0 + c.nSweepAfter);
        // The cap of 100 is far above the single orphan, so only expiry can remove it: at 1199
        // seconds it stays, at exactly 1200 it goes.
        EXPECT_EQ(LimitOrphanTxSize(100), 0u) << "expired orphans are not counted as evicted";
        EXPECT_EQ(mapOrphanTransactions.size(), c.fKept ? 1u : 0u) << "sweep after " << c.nSweepAfter << " s";
        EXPECT_EQ(mapOrphanTransactionsByPrev.empty(), !c.fKept);
    }
}

TEST_F(OrphansTest, SharedOutpointAndPeerErasure)
{
    LOCK(cs_main);
    const CTransaction txA = MakeTx({Prevout(1), Prevout(2)}, 0, 1);
    const CTransaction txB = MakeTx({Prevout(1)}, 0, 2);
    const CTransaction txC = MakeTx({Prevout(3)}, 0, 3);
    ASSERT_TRUE(AddOrphanTx(txA, 7));
    ASSERT_TRUE(AddOrphanTx(txB, 8));
    ASSERT_TRUE(AddOrphanTx(txC, 7));
    EXPECT_EQ(mapOrphanTransactionsByPrev[Prevout(1)].size(), 2u);

    EXPECT_EQ(EraseOrphanTx(txA.GetHash()), 1);
    EXPECT_EQ(EraseOrphanTx(txA.GetHash()), 0);
    // Looked up with count, since operator[] would insert an empty entry and spoil the size check
    // at the end.
    EXPECT_EQ(mapOrphanTransactionsByPrev.count(Prevout(2)), 0u);
    EXPECT_EQ(mapOrphanTransactionsByPrev[Prevout(1)].size(), 1u);

    // Peer 7 sent A and C. A is already gone, so this removes C, and B from peer 8 keeps the one
    // index entry left, outpoint 1.
    EraseOrphansFor(7);
    EXPECT_EQ(mapOrphanTransactions.size(), 1u);
    EXPECT_EQ(mapOrphanTransactions.count(txB.GetHash()), 1u);
    EXPECT_EQ(mapOrphanTransactionsByPrev.size(), 1u);
}

TEST_F(OrphansTest, EvictsDownToTheMaximum)
{
    const struct {
        unsigned int nStored;
        unsigned int nMax;
        unsigned int nEvicted;
    } cases[] = {{101, 100, 1}, {100, 100, 0}, {5, 0, 5}};
    for (const auto& c : cases) {
        LOCK(cs_main);
        ClearOrphans();
        // One distinct outpoint per orphan keeps the pool and the index the same size, so one
        // count checks both.
        for (unsigned int i = 0; i < c.nStored; i++)
            ASSERT_TRUE(AddOrphanTx(MakeTx({Prevout(i)}), 1));
        EXPECT_EQ(LimitOrphanTxSize(c.nMax), c.nEvicted);
        EXPECT_EQ(mapOrphanTransactions.size(), c.nStored - c.nEvicted);
        EXPECT_EQ(mapOrphanTransactionsByPrev.size(), c.nStored - c.nEvicted);
    }
}

TEST(HeaderSpamFilterTest, RepeatedHeightsTripOnTheFifteenthMessage)
{
    CHeaderSpamFilter filter(DEFAULT_HEADER_SPAM_FILTER_MAX_SIZE, DEFAULT_HEADER_SPAM_FILTER_MAX_AVG);
    for (int n = 1; n <= 14; n++) {
        filter.RecordHeightRange(1, 10);
        EXPECT_FALSE(filter.CheckForSpam()) << "message " << n;
    }
    filter.RecordHeightRange(1, 10);
    EXPECT_TRUE(filter.CheckForSpam());
    EXPECT_TRUE(filter.HeightCounts().empty()) << "a tripped filter starts over";
}

TEST(HeaderSpamFilterTest, NewHeightsNeverTrip)
{
    CHeaderSpamFilter filter(DEFAULT_HEADER_SPAM_FILTER_MAX_SIZE, DEFAULT_HEADER_SPAM_FILTER_MAX_AVG);
    for (int nStart = 1; nStart < 20000; nStart += 2000) {
        filter.RecordHeightRange(nStart, nStart + 1999);
        EXPECT_FALSE(filter.CheckForSpam());
        EXPECT_LE(filter.HeightCounts().size(), DEFAULT_HEADER_SPAM_FILTER_MAX_SIZE);
    }
    // The ten ranges run up to height 20000, and the 500 highest remain: 19501 to 20000.
    EXPECT_EQ(filter.HeightCounts().begin()->first, 20000 - 500 + 1) << "the lowest heights go first";
}

TEST(HeaderSpamFilterTest, ZeroLimitOrHeightRecordsNothing)
{
    // In turn: no room, no allowed average, a range starting at height 0, and a range whose end
    // lies below its start.
    const struct {
        uint64_t nMaxSize, nMaxAvg;
        int nFirst, nLast;
    } cases[] = {{0, 10, 1, 10}, {500, 0, 1, 10}, {500, 10, 0, 10}, {500, 10, 10, 9}};
    for (const auto& c : cases) {
        CHeaderSpamFilter filter(c.nMaxSize, c.nMaxAvg);
        for (int n = 0; n < 100; n++)
            filter.RecordHeightRange(c.nFirst, c.nLast);
        EXPECT_TRUE(filter.HeightCounts().empty());
        EXPECT_FALSE(filter.CheckForSpam());
    }
}
