// Memory pool against hand-built pools: entries and the ties of their orderings, the ancestor search and its
// limits, prioritisation, the removals, the rolling minimum fee, the reorganisation repair and the queries.
#include "node/txmempool.h"

#include "consensus/chainparams.h"
#include "test/mempool_test_util.h"
#include "util/logging.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

const CAmount FUND_VALUE = 10 * ONE_COIN;
const uint64_t NO_LIMIT = std::numeric_limits<uint64_t>::max();

class MemPoolTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { SelectParams("regtest"); }
    void SetUp() override
    {
        pool.SetChainRules(&rules);
        pool.SetCheckFrequency(1);
    }
    void TearDown() override { SetMockTime(0); }

    uint256 Add(const CMutableTransaction& mtx, const TestEntry& entry = TestEntry())
    {
        const CTransaction tx(mtx);
        pool.addUnchecked(tx.GetHash(), entry.FromTx(tx));
        return tx.GetHash();
    }

    // A pool transaction spending a fresh confirmed output into nOutputs outputs, paying nFee.
    uint256 AddRoot(CAmount nFee, unsigned int nOutputs = 1, const TestEntry& entry = TestEntry())
    {
        std::vector<CAmount> vAmounts(nOutputs, (FUND_VALUE - nFee) / nOutputs);
        return Add(SpendTx({FundOutput(coins, FUND_VALUE)}, vAmounts), TestEntry(entry).Fee(nFee));
    }

    // A pool transaction spending the given pool outputs into one output, paying nFee.
    uint256 AddChild(const std::vector<COutPoint>& vPrevouts, CAmount nFee, const TestEntry& entry = TestEntry())
    {
        CAmount nIn = 0;
        for (const COutPoint& prevout : vPrevouts)
            nIn += pool.get(prevout.hash)->vout[prevout.n].nValue;
        return Add(SpendTx(vPrevouts, {nIn - nFee}), TestEntry(entry).Fee(nFee));
    }

    // A chain of n pool transactions, each spending output 0 of the one before and paying 1,000; the outputs
    // after the first hold 1,000 each.
    std::vector<uint256> AddChain(size_t n, unsigned int nOutputs = 1)
    {
        std::vector<uint256> vChain;
        COutPoint prevout = FundOutput(coins, FUND_VALUE);
        CAmount nIn = FUND_VALUE;
        while (vChain.size() < n) {
            std::vector<CAmount> vAmounts(nOutputs, 1000);
            vAmounts[0] = nIn - 1000 - 1000 * (nOutputs - 1);
            vChain.push_back(Add(SpendTx({prevout}, vAmounts), TestEntry().Fee(1000)));
            prevout = COutPoint(vChain.back(), 0);
            nIn = vAmounts[0];
        }
        return vChain;
    }

    const CTxMemPoolEntry& Entry(const uint256& txid)
    {
        LOCK(pool.cs);
        const CTxMemPool::txiter it = pool.mapTx.find(txid);
        EXPECT_TRUE(it != pool.mapTx.end());
        return *it;
    }

    size_t ParentCount(const uint256& txid)
    {
        LOCK(pool.cs);
        return pool.GetMemPoolParents(pool.mapTx.find(txid)).size();
    }

    TestChainRules rules;
    CCoinsView viewBase;
    CCoinsViewCache coins{&viewBase};
    CTxMemPool pool{CFeeRate(10000)};
};

TEST(MemPoolEntryTest, SizesStartingSumsAndPriority)
{
    const COutPoint prevout = FreshOutPoint();
    const CTransaction tx1(SpendTx({prevout}, {50000}, 1));
    const CTransaction tx2(SpendTx({prevout}, {50000}, 2));
    EXPECT_EQ(tx1.GetTotalSize(), tx2.GetTotalSize() + 4);

    CTxMemPoolEntry entry = TestEntry().Fee(700).SigOps(3).FromTx(tx2);
    EXPECT_EQ(entry.GetTxSize(), tx2.GetTotalSize());
    EXPECT_EQ(entry.GetFeeDelta(), 0);
    EXPECT_EQ(entry.GetCountWithDescendants(), 1u);
    EXPECT_EQ(entry.GetSizeWithDescendants(), entry.GetTxSize());
    EXPECT_EQ(entry.GetModFeesWithDescendants(), 700);
    EXPECT_EQ(entry.GetCountWithAncestors(), 1u);
    EXPECT_EQ(entry.GetSizeWithAncestors(), entry.GetTxSize());
    EXPECT_EQ(entry.GetModFeesWithAncestors(), 700);
    EXPECT_EQ(entry.GetSigOpCountWithAncestors(), 3);

    // A second update with the same delta changes nothing.
    entry.UpdateFeeDelta(100);
    entry.UpdateFeeDelta(100);
    EXPECT_EQ(entry.GetModifiedFee(), 800);
    EXPECT_EQ(entry.GetModFeesWithDescendants(), 800);
    EXPECT_EQ(entry.GetModFeesWithAncestors(), 800);

    const double dModSize = static_cast<double>(tx2.CalculateModifiedSize());
    struct Case {
        double dAtEntry;
        unsigned int nCurrentHeight;
        double dWant;
    };
    // Entered at height 10 with 5,000 mirells of confirmed inputs. A tip below the entry height (after a
    // reorganisation) ages the coins by nothing.
    const Case cases[] = {
        {1000, 10, 1000}, {-5, 10, 0}, {1000, 12, 1000 + 2 * 5000 / dModSize}, {1000, 9, 1000}, {1000, 0, 1000},
    };
    for (const Case& c : cases) {
        const CTxMemPoolEntry e = TestEntry().Priority(c.dAtEntry).Height(10).InChainValue(5000).FromTx(tx2);
        EXPECT_DOUBLE_EQ(e.GetPriority(c.nCurrentHeight), c.dWant) << c.dAtEntry << " at " << c.nCurrentHeight;
    }
}

TEST_F(MemPoolTest, TiesInTheOrderings)
{
    // Same fee, same size: equal own and package rates.
    const uint256 a = AddRoot(1000, 1, TestEntry().Time(100));
    const uint256 b = AddRoot(1000, 1, TestEntry().Time(200));
    const uint256& smaller = a < b ? a : b;
    const uint256& larger = a < b ? b : a;
    LOCK(pool.cs);
    EXPECT_EQ(pool.mapTx.get<mining_score>().begin()->GetTx().GetHash(), larger);
    EXPECT_EQ(pool.mapTx.get<ancestor_score>().begin()->GetTx().GetHash(), smaller);
    EXPECT_EQ(pool.mapTx.get<descendant_score>().begin()->GetTx().GetHash(), b);
    EXPECT_EQ(pool.mapTx.get<entry_time>().begin()->GetTx().GetHash(), a);
}

TEST_F(MemPoolTest, AncestorSearchLimits)
{
    // A parent with two outputs, both spent by one child: one parent, two with ancestors.
    const uint256 p = AddRoot(1000, 2);
    const uint256 c = AddChild({COutPoint(p, 0), COutPoint(p, 1)}, 1000);
    EXPECT_EQ(ParentCount(c), 1u);
    EXPECT_EQ(Entry(c).GetCountWithAncestors(), 2u);

    // T1 ... T25, each with a spare output 1.
    const std::vector<uint256> vChain = AddChain(25, 2);
    const uint256 q = AddRoot(1000);
    const uint64_t nSizeP = Entry(p).GetTxSize();
    const uint64_t nSizeC = Entry(c).GetTxSize();

    struct Case {
        std::vector<COutPoint> vSpend;
        uint64_t limits[4]; // ancestor count, ancestor size, descendant count, descendant size
        std::string strError;
    };
    const uint64_t nAncestorSize = DEFAULT_ANCESTOR_SIZE_LIMIT * 1000;
    const uint64_t nDescendantSize = DEFAULT_DESCENDANT_SIZE_LIMIT * 1000;
    const std::vector<Case> cases = {
        // The defaults: the chain's tip has 25 with its ancestors, its root 25 with its descendants.
        {{COutPoint(vChain[24], 0)},
         {DEFAULT_ANCESTOR_LIMIT, nAncestorSize, DEFAULT_DESCENDANT_LIMIT, nDescendantSize},
         "too many unconfirmed ancestors [limit: 25]"},
        {{COutPoint(vChain[0], 1)},
         {DEFAULT_ANCESTOR_LIMIT, nAncestorSize, DEFAULT_DESCENDANT_LIMIT, nDescendantSize},
         "too many descendants for tx " + vChain[0].ToString() + " [limit: 25]"},
        {{COutPoint(vChain[23], 1)},
         {DEFAULT_ANCESTOR_LIMIT, nAncestorSize, DEFAULT_DESCENDANT_LIMIT, nDescendantSize},
         "too many descendants for tx " + vChain[0].ToString() + " [limit: 25]"},
        {{COutPoint(q, 0), COutPoint(c, 0)},
         {2, NO_LIMIT, NO_LIMIT, NO_LIMIT},
         "too many unconfirmed parents [limit: 2]"},
        {{COutPoint(q, 0), COutPoint(c, 0)}, {4, NO_LIMIT, NO_LIMIT, NO_LIMIT}, ""},
        {{COutPoint(c, 0)},
         {NO_LIMIT, nSizeP + nSizeC, NO_LIMIT, NO_LIMIT},
         "exceeds ancestor size limit [limit: " + std::to_string(nSizeP + nSizeC) + "]"},
        {{COutPoint(c, 0)},
         {NO_LIMIT, NO_LIMIT, NO_LIMIT, nSizeP + nSizeC},
         "exceeds descendant size limit for tx " + p.ToString() + " [limit: " + std::to_string(nSizeP + nSizeC) + "]"},
        {{COutPoint(c, 0)},
         {NO_LIMIT, NO_LIMIT, 2, NO_LIMIT},
         "too many descendants for tx " + p.ToString() + " [limit: 2]"},
    };
    for (const Case& cs : cases) {
        const CTransaction tx(SpendTx(cs.vSpend, {1000}));
        const CTxMemPoolEntry entry = TestEntry().FromTx(tx);
        CTxMemPool::setEntries setAncestors;
        std::string strError;
        LOCK(pool.cs);
        const bool fOk = pool.CalculateMemPoolAncestors(entry, setAncestors, cs.limits[0], cs.limits[1], cs.limits[2],
                                                        cs.limits[3], strError);
        EXPECT_EQ(fOk, cs.strError.empty()) << cs.strError;
        EXPECT_EQ(strError, cs.strError);
    }
    pool.check(&coins);
}

TEST_F(MemPoolTest, ChildJoinsTheSumsOfItsAncestors)
{
    const uint256 g = AddRoot(1000, 1, TestEntry().SigOps(2));
    const uint256 p = AddChild({COutPoint(g, 0)}, 3000, TestEntry().SigOps(3));
    const uint256 y = AddChild({COutPoint(p, 0)}, 5000, TestEntry().SigOps(4));
    const uint64_t nSizes = Entry(g).GetTxSize() + Entry(p).GetTxSize() + Entry(y).GetTxSize();

    EXPECT_EQ(Entry(g).GetCountWithDescendants(), 3u);
    EXPECT_EQ(Entry(g).GetSizeWithDescendants(), nSizes);
    EXPECT_EQ(Entry(g).GetModFeesWithDescendants(), 9000);
    EXPECT_EQ(Entry(p).GetCountWithDescendants(), 2u);
    EXPECT_EQ(Entry(p).GetModFeesWithDescendants(), 8000);
    EXPECT_EQ(Entry(y).GetCountWithAncestors(), 3u);
    EXPECT_EQ(Entry(y).GetSizeWithAncestors(), nSizes);
    EXPECT_EQ(Entry(y).GetModFeesWithAncestors(), 9000);
    EXPECT_EQ(Entry(y).GetSigOpCountWithAncestors(), 9);
    EXPECT_EQ(pool.GetTotalTxSize(), nSizes);
    pool.check(&coins);
}

TEST_F(MemPoolTest, PrioritisationAccumulatesAndReachesRelatives)
{
    // Recorded before the transaction arrives, applied when it does.
    const CTransaction tx(SpendTx({FundOutput(coins, FUND_VALUE)}, {FUND_VALUE - 1000}));
    pool.PrioritiseTransaction(tx.GetHash(), tx.GetHash().ToString(), 1.5, 100);
    pool.PrioritiseTransaction(tx.GetHash(), tx.GetHash().ToString(), 0.5, -30);
    double dPriority = 1;
    CAmount nFee = 1;
    pool.ApplyDeltas(tx.GetHash(), dPriority, nFee);
    EXPECT_DOUBLE_EQ(dPriority, 3.0);
    EXPECT_EQ(nFee, 71);
    pool.addUnchecked(tx.GetHash(), TestEntry().Fee(1000).FromTx(tx));
    EXPECT_EQ(Entry(tx.GetHash()).GetModifiedFee(), 1070);
    EXPECT_EQ(Entry(tx.GetHash()).GetModFeesWithAncestors(), 1070);
    EXPECT_EQ(Entry(tx.GetHash()).GetModFeesWithDescendants(), 1070);
    // The reported rate is that of the fee paid.
    EXPECT_EQ(pool.info(tx.GetHash()).feeRate, CFeeRate(1000, Entry(tx.GetHash()).GetTxSize()));

    const uint256 g = AddRoot(1000);
    const uint256 p = AddChild({COutPoint(g, 0)}, 2000);
    const uint256 y = AddChild({COutPoint(p, 0)}, 3000);
    pool.PrioritiseTransaction(p, p.ToString(), 0, 500);
    EXPECT_EQ(Entry(p).GetModifiedFee(), 2500);
    EXPECT_EQ(Entry(p).GetModFeesWithAncestors(), 3500);
    EXPECT_EQ(Entry(p).GetModFeesWithDescendants(), 5500);
    EXPECT_EQ(Entry(g).GetModFeesWithDescendants(), 6500);
    EXPECT_EQ(Entry(y).GetModFeesWithAncestors(), 6500);
    EXPECT_EQ(Entry(g).GetModifiedFee(), 1000);
    EXPECT_EQ(Entry(y).GetModifiedFee(), 3000);
    pool.check(&coins);

    // Clearing keeps the deltas and counts one change.
    const unsigned int nUpdated = pool.GetTransactionsUpdated();
    pool.clear();
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_EQ(pool.GetTransactionsUpdated(), nUpdated + 1);
    nFee = 0;
    pool.ApplyDeltas(tx.GetHash(), dPriority, nFee);
    EXPECT_EQ(nFee, 70);
}

TEST_F(MemPoolTest, BlockRemovesConfirmedAndConflicting)
{
    const uint256 p = AddRoot(1000, 1, TestEntry().SigOps(2));
    const uint256 y = AddChild({COutPoint(p, 0)}, 2000, TestEntry().SigOps(3));
    // k spends a confirmed output that the block spends too; k2 hangs on k.
    const COutPoint contested = FundOutput(coins, FUND_VALUE);
    const uint256 k = Add(SpendTx({contested}, {FUND_VALUE - 500}), TestEntry().Fee(500));
    const uint256 k2 = AddChild({COutPoint(k, 0)}, 500);
    pool.PrioritiseTransaction(k, k.ToString(), 0, 10);
    pool.PrioritiseTransaction(p, p.ToString(), 0, 10);

    const std::vector<CTransaction> vBlock{*pool.get(p), CTransaction(SpendTx({contested}, {FUND_VALUE - 900}))};
    std::list<CTransaction> conflicts;
    pool.removeForBlock(vBlock, 5, conflicts);
    for (const CTransaction& tx : vBlock)
        rules.UpdateCoins(tx, coins, 5);

    EXPECT_EQ(pool.size(), 1u);
    std::set<uint256> setConflicts;
    for (const CTransaction& tx : conflicts)
        setConflicts.insert(tx.GetHash());
    EXPECT_EQ(setConflicts, (std::set<uint256>{k, k2}));
    EXPECT_EQ(ParentCount(y), 0u);
    EXPECT_EQ(Entry(y).GetCountWithAncestors(), 1u);
    EXPECT_EQ(Entry(y).GetSizeWithAncestors(), Entry(y).GetTxSize());
    EXPECT_EQ(Entry(y).GetModFeesWithAncestors(), 2000);
    EXPECT_EQ(Entry(y).GetSigOpCountWithAncestors(), 3);
    for (const uint256& txid : {p, k}) {
        double dPriority = 0;
        CAmount nFee = 0;
        pool.ApplyDeltas(txid, dPriority, nFee);
        EXPECT_EQ(nFee, 0) << "prioritisation kept for a mined or conflicting transaction";
    }
    pool.check(&coins);
}

TEST_F(MemPoolTest, RecursiveRemovalOfAnAbsentTransaction)
{
    // t is not in the pool (say, its block was disconnected and it did not come back); s spends its output 1.
    const CTransaction t(SpendTx({FreshOutPoint()}, {5000, 6000}));
    const uint256 s = Add(SpendTx({COutPoint(t.GetHash(), 1)}, {5000}), TestEntry().Fee(1000));
    const uint256 s2 = AddChild({COutPoint(s, 0)}, 1000);
    const uint256 other = AddRoot(1000);
    std::list<CTransaction> removed;
    pool.removeRecursive(t, removed);
    std::vector<uint256> vRemoved;
    for (const CTransaction& tx : removed)
        vRemoved.push_back(tx.GetHash());
    EXPECT_EQ(vRemoved, (s < s2 ? std::vector<uint256>{s, s2} : std::vector<uint256>{s2, s}));
    EXPECT_EQ(pool.size(), 1u);
    EXPECT_TRUE(pool.exists(other));
}

TEST_F(MemPoolTest, ExpireRemovesOnlyStrictlyOlderEntriesWithDescendants)
{
    const uint256 a = AddRoot(1000, 1, TestEntry().Time(100));
    const uint256 b = AddRoot(1000, 1, TestEntry().Time(200));
    AddChild({COutPoint(a, 0)}, 1000, TestEntry().Time(300));
    EXPECT_EQ(pool.Expire(200), 2);
    EXPECT_EQ(pool.size(), 1u);
    EXPECT_TRUE(pool.exists(b));
    EXPECT_EQ(pool.Expire(200), 0);
    pool.check(&coins);
}

// Runs f in a fresh thread with the mempool log category on, returning what it logged.
template <typename F> std::string LoggedWithMempoolCategory(F f)
{
    mapMultiArgs["-debug"] = {"mempool"};
    fDebug = true;
    fPrintToConsole = true;
    fLogTimestamps = false;
    testing::internal::CaptureStdout();
    boost::thread(f).join();
    const std::string strLog = testing::internal::GetCapturedStdout();
    fPrintToConsole = false;
    fLogTimestamps = true;
    fDebug = false;
    mapMultiArgs.erase("-debug");
    return strLog;
}

TEST_F(MemPoolTest, TrimToSizeEvictsTheLowestPackageAndRaisesTheMinimumFee)
{
    const uint256 cheap = AddRoot(1000);
    const uint256 dear = AddRoot(50000);
    pool.TrimToSize(pool.DynamicMemoryUsage() - 1);
    EXPECT_FALSE(pool.exists(cheap));
    EXPECT_TRUE(pool.exists(dear));
    pool.check(&coins);

    // Limit 0 empties the pool. One package paying 1,000 for 250 bytes, plus the floor of 10,000.
    pool.clear();
    const COutPoint funding = FundOutput(coins, FUND_VALUE);
    CMutableTransaction mtx = SpendTx({funding}, {FUND_VALUE - 1000});
    PadToSize(mtx, 250);
    ASSERT_EQ(CTransaction(mtx).GetTotalSize(), 250u);
    Add(mtx, TestEntry().Fee(1000));
    std::vector<uint256> vNoSpends;
    const std::string strLog = LoggedWithMempoolCategory([&] { pool.TrimToSize(0, &vNoSpends); });
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_EQ(strLog, "Removed 1 txn, rolling minimum fee bumped to " + CFeeRate(14000).ToString() + "\n");
    EXPECT_EQ(vNoSpends, std::vector<uint256>{funding.hash});
    EXPECT_EQ(pool.GetMinFee(1000000), CFeeRate(14000));
    // Nothing to trim: nothing logged.
    EXPECT_EQ(LoggedWithMempoolCategory([&] { pool.TrimToSize(0); }), "");
}

TEST_F(MemPoolTest, RollingMinimumFeeDecay)
{
    const int64_t t0 = 1600000000;
    struct Case {
        bool fBlock;
        int64_t nSecondsLater;
        CAmount nWant;
    };
    // Raised to 40,000 per 1,000 bytes; the pool is then empty, below a quarter of its limit: half-life 3 hours.
    // clang-format off
    const Case cases[] = {
        {false, 24 * 3600, 40000}, // frozen until a block arrives
        {true, 3 * 3600, 20000},
        {true, 10, 40000},         // no decay within 10 seconds
        {true, 11, 39971},
        {true, 32399, 10000},      // about 5,000: read at the floor
        {true, 32401, 0},          // below half the floor: reset
    };
    // clang-format on
    for (const Case& c : cases) {
        SetMockTime(t0);
        CTxMemPool poolCase(CFeeRate(10000));
        CMutableTransaction mtx = SpendTx({FreshOutPoint()}, {FUND_VALUE - 7500});
        PadToSize(mtx, 250);
        const CTransaction tx(mtx);
        poolCase.addUnchecked(tx.GetHash(), TestEntry().Fee(7500).FromTx(tx));
        poolCase.TrimToSize(0);
        if (c.fBlock) {
            std::list<CTransaction> conflicts;
            poolCase.removeForBlock({}, 1, conflicts);
        }
        SetMockTime(t0 + c.nSecondsLater);
        EXPECT_EQ(poolCase.GetMinFee(1000000).GetFeePerK(), c.nWant) << c.fBlock << " " << c.nSecondsLater;
        if (c.nWant == 0) {
            SetMockTime(t0 + 2 * c.nSecondsLater);
            EXPECT_EQ(poolCase.GetMinFee(1000000), CFeeRate(0)) << "a reset rate stays zero";
        }
    }
}

TEST_F(MemPoolTest, ReorgRemovesImmatureSpendsAndWhatIsNoLongerFinal)
{
    enum Kind { PLAIN, COINBASE, COINSTAKE };
    struct Case {
        Kind kind;
        int nOutputHeight;
        bool fSpendsCoinbase;
        bool fNonFinal;
        bool fLocked;
        bool fRemoved;
    };
    // Pool height 100, coin maturity 10 on this network.
    const Case cases[] = {
        {COINBASE, 91, true, false, false, true},   {COINBASE, 90, true, false, false, false},
        {COINSTAKE, 91, true, false, false, true},  {COINSTAKE, 90, true, false, false, false},
        {COINSTAKE, 91, false, false, false, true}, // a coinstake spend is not flagged at entry
        {PLAIN, 99, false, false, false, false},    {PLAIN, 50, false, true, false, true},
        {PLAIN, 50, false, false, true, true},
    };
    ASSERT_EQ(Params().GetConsensus().nCoinMaturity, 10);
    std::vector<std::pair<uint256, uint256>> vTxAndChild;
    for (const Case& c : cases) {
        const COutPoint prevout =
            FundOutput(coins, FUND_VALUE, c.nOutputHeight, c.kind == COINBASE, c.kind == COINSTAKE);
        const uint256 txid =
            Add(SpendTx({prevout}, {FUND_VALUE - 1000}), TestEntry().Fee(1000).SpendsCoinbase(c.fSpendsCoinbase));
        if (c.fNonFinal) rules.setNonFinal.insert(txid);
        if (c.fLocked) rules.setLocked.insert(txid);
        vTxAndChild.emplace_back(txid, AddChild({COutPoint(txid, 0)}, 1000));
    }
    rules.fLockPointsValid = false;
    rules.lpRecomputed.nMinHeight = 77;
    pool.removeForReorg(&coins, 100, 0);
    for (size_t i = 0; i < vTxAndChild.size(); i++) {
        EXPECT_EQ(pool.exists(vTxAndChild[i].first), !cases[i].fRemoved) << "case " << i;
        EXPECT_EQ(pool.exists(vTxAndChild[i].second), !cases[i].fRemoved) << "case " << i;
        if (!cases[i].fRemoved) {
            EXPECT_EQ(Entry(vTxAndChild[i].first).GetLockPoints().nMinHeight, 77);
        }
    }
    pool.check(&coins);
}

TEST_F(MemPoolTest, DisconnectedBlockIsRelinkedToItsPoolChildren)
{
    // A and B (B spends A) come back from a disconnected block; q, already in the pool, spends B.
    const COutPoint funding = FundOutput(coins, FUND_VALUE);
    const CTransaction a(SpendTx({funding}, {FUND_VALUE - 1000}));
    const CTransaction b(SpendTx({COutPoint(a.GetHash(), 0)}, {FUND_VALUE - 3000}));
    const uint256 q = Add(SpendTx({COutPoint(b.GetHash(), 0)}, {FUND_VALUE - 6000}), TestEntry().Fee(3000));
    pool.addUnchecked(a.GetHash(), TestEntry().Fee(1000).FromTx(a));
    pool.addUnchecked(b.GetHash(), TestEntry().Fee(2000).FromTx(b));
    pool.UpdateTransactionsFromBlock({a.GetHash(), b.GetHash()});

    EXPECT_EQ(ParentCount(q), 1u);
    EXPECT_EQ(Entry(q).GetCountWithAncestors(), 3u);
    EXPECT_EQ(Entry(q).GetModFeesWithAncestors(), 6000);
    EXPECT_EQ(Entry(q).GetSizeWithAncestors(), a.GetTotalSize() + b.GetTotalSize() + Entry(q).GetTxSize());
    EXPECT_EQ(Entry(b.GetHash()).GetCountWithDescendants(), 2u);
    EXPECT_EQ(Entry(a.GetHash()).GetCountWithDescendants(), 3u);
    EXPECT_EQ(Entry(a.GetHash()).GetModFeesWithDescendants(), 6000);
    pool.check(&coins);
}

TEST_F(MemPoolTest, Queries)
{
    // Chain limits.
    const std::vector<uint256> vChain = AddChain(3);
    EXPECT_TRUE(pool.TransactionWithinChainLimit(FreshOutPoint().hash, 1));
    EXPECT_TRUE(pool.TransactionWithinChainLimit(vChain[2], 4));
    EXPECT_FALSE(pool.TransactionWithinChainLimit(vChain[2], 3));
    pool.clear();

    // Depth first: the parent goes before its child, whose own rate is higher.
    const uint256 parent = AddRoot(20000, 2);
    const uint256 child = AddChild({COutPoint(parent, 0)}, 90000);
    const uint256 middle = AddRoot(10000);
    std::vector<uint256> vtxid;
    pool.queryHashes(vtxid);
    EXPECT_EQ(vtxid, (std::vector<uint256>{parent, middle, child}));
    const std::vector<TxMempoolInfo> vInfo = pool.infoAll();
    ASSERT_EQ(vInfo.size(), 3u);
    EXPECT_EQ(vInfo[2].tx->GetHash(), child);

    const uint256 absent = FreshOutPoint().hash;
    EXPECT_FALSE(pool.CompareDepthAndScore(absent, absent));
    EXPECT_TRUE(pool.CompareDepthAndScore(child, absent));
    EXPECT_FALSE(pool.CompareDepthAndScore(absent, child));
    EXPECT_TRUE(pool.CompareDepthAndScore(parent, child));
    EXPECT_FALSE(pool.CompareDepthAndScore(child, parent));

    const TxMempoolInfo none = pool.info(absent);
    EXPECT_FALSE(none.tx);
    EXPECT_EQ(none.nTime, 0);
    EXPECT_EQ(none.feeRate, CFeeRate(0));
    CTransaction result;
    EXPECT_FALSE(pool.lookup(absent, result));
    EXPECT_TRUE(pool.lookup(child, result));
    EXPECT_EQ(result.GetHash(), child);

    EXPECT_TRUE(pool.HasNoInputsOf(CTransaction(CMutableTransaction())));
    EXPECT_TRUE(pool.HasNoInputsOf(CTransaction(SpendTx({FreshOutPoint()}, {1}))));
    EXPECT_FALSE(pool.HasNoInputsOf(CTransaction(SpendTx({FreshOutPoint(), COutPoint(parent, 1)}, {1}))));

    // The pool spends output 0 of parent.
    CCoins parentCoins(*pool.get(parent), 7);
    pool.pruneSpent(parent, parentCoins);
    EXPECT_FALSE(parentCoins.IsAvailable(0));
    EXPECT_TRUE(parentCoins.IsAvailable(1));

    // The pool's coin view: pool transactions at the in-pool height; spent-out base records count as absent.
    const COutPoint spentOut = FundOutput(coins, FUND_VALUE);
    coins.ModifyCoins(spentOut.hash)->Spend(0);
    CCoinsViewMemPool viewPool(&coins, pool);
    CCoins found;
    EXPECT_TRUE(viewPool.GetCoins(child, found));
    EXPECT_EQ(found.nHeight, POOL_COINS_HEIGHT);
    EXPECT_EQ(found.vout, pool.get(child)->vout);
    EXPECT_FALSE(viewPool.GetCoins(spentOut.hash, found));
    EXPECT_TRUE(viewPool.HaveCoins(parent));
    EXPECT_FALSE(viewPool.HaveCoins(absent));
}

TEST_F(MemPoolTest, CheckFrequency)
{
    const std::pair<int64_t, uint32_t> cases[] = {
        {0, 0}, {-1, 0}, {1, 4294967295u}, {2, 2147483647u}, {1000000, 4294}, {2000000, 4294},
    };
    for (const auto& c : cases) {
        pool.SetCheckFrequency(c.first);
        EXPECT_EQ(pool.GetCheckOdds(), c.second) << c.first;
    }
}

TEST_F(MemPoolTest, ConsistencyCheckStopsOnAnInputMissingFromTheChain)
{
    Add(SpendTx({FreshOutPoint()}, {1000}));
    EXPECT_DEATH(pool.check(&coins), "coins && coins->IsAvailable\\(txin.prevout.n\\)");
    EXPECT_DEATH(pool.removeForReorg(&coins, 100, 0), "coins");
    // With checks off the missing input simply removes the transaction.
    pool.SetCheckFrequency(0);
    pool.removeForReorg(&coins, 100, 0);
    EXPECT_EQ(pool.size(), 0u);
}

} // namespace
