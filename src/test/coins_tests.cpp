#include "primitives/coins.h"

#include "coins_test_util.h"
#include "primitives/streams.h"
#include "util/arith_uint256.h"
#include "util/clientversion.h"
#include "util/memusage.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const CAmount COIN = 100000000;

CScript KeyHashScript(unsigned char chFill)
{
    return CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(20, chFill) << OP_EQUALVERIFY << OP_CHECKSIG;
}

uint256 Txid(uint64_t n) { return ArithToUint256(arith_uint256(n)); }

std::string Serialized(const CCoins& coins)
{
    CDataStream ss(SERIALIZE_DISK, CLIENT_VERSION);
    ss << coins;
    EXPECT_EQ(GetSerializeSize(coins, SERIALIZE_DISK, CLIENT_VERSION), ss.size());
    return HexStr(ss.begin(), ss.end());
}

CCoins Deserialized(const std::string& strHex)
{
    CDataStream ss(ParseHex(strHex), SERIALIZE_DISK, CLIENT_VERSION);
    CCoins coins;
    ss >> coins;
    EXPECT_TRUE(ss.empty());
    return coins;
}

// An in-memory coin database: it stores what is flushed into it and deletes what arrives spent out.
class CCoinsViewMemory : public CMapCoinsView
{
public:
    uint256 hashBestBlock;

    uint256 GetBestBlock() const override { return hashBestBlock; }
    bool BatchWrite(CCoinsMap& mapChild, const uint256& hashBlock) override
    {
        for (auto it = mapChild.begin(); it != mapChild.end(); it = mapChild.erase(it)) {
            if (!(it->second.flags & CCoinsCacheEntry::COINS_ENTRY_MODIFIED)) continue;
            if (it->second.coins.IsPruned()) {
                mapCoins.erase(it->first);
            } else {
                mapCoins[it->first] = it->second.coins;
            }
        }
        if (!hashBlock.IsNull()) hashBestBlock = hashBlock;
        return true;
    }
};

// A cache whose entries the test can see and plant.
class CCoinsViewCacheTest : public CCoinsViewCache
{
public:
    using CCoinsViewCache::CCoinsViewCache;

    const CCoinsMap& Map() const { return cacheCoins; }

    void Put(const uint256& txid, const CCoins& coins, unsigned char flags)
    {
        DynamicMemoryUsage(); // counts changed entries anew, so that their usage is the one subtracted here
        CCoinsCacheEntry& entry = cacheCoins[txid];
        cachedCoinsUsage -= entry.coins.DynamicMemoryUsage();
        entry.coins = coins;
        entry.flags = flags;
        cachedCoinsUsage += entry.coins.DynamicMemoryUsage();
    }

    // The incrementally kept usage must equal a count from scratch.
    void CheckUsage() const
    {
        const size_t nUsage = DynamicMemoryUsage();
        size_t nCoinsUsage = 0;
        for (const auto& entry : cacheCoins)
            nCoinsUsage += entry.second.coins.DynamicMemoryUsage();
        ASSERT_EQ(cachedCoinsUsage, nCoinsUsage);
        ASSERT_EQ(nUsage, memusage::DynamicUsage(cacheCoins) + nCoinsUsage);
    }
};

CCoins MakeCoins(std::vector<CAmount> vValues, int nHeight = 1)
{
    CCoins coins;
    for (size_t i = 0; i < vValues.size(); i++)
        coins.vout.emplace_back(vValues[i], KeyHashScript(static_cast<unsigned char>(i)));
    coins.nHeight = nHeight;
    coins.nVersion = 1;
    coins.Cleanup();
    return coins;
}

CTransaction MakeTx(int32_t nVersion, std::vector<COutPoint> vPrevouts, std::vector<CTxOut> vOutputs)
{
    CMutableTransaction mtx;
    mtx.nVersion = nVersion;
    mtx.nTime = 1000;
    for (const COutPoint& prevout : vPrevouts)
        mtx.vin.emplace_back(prevout);
    mtx.vout = std::move(vOutputs);
    return CTransaction(mtx);
}

TEST(CoinsTest, ConstructionDropsOutputsThatCanNeverBeSpent)
{
    const CScript scriptReturn = CScript() << OP_RETURN;
    const CScript scriptAnyone = CScript() << OP_1;
    const CTransaction tx = MakeTx(1, {COutPoint(Txid(1), 0)},
                                   {CTxOut(0, CScript()), CTxOut(5, KeyHashScript(1)), CTxOut(0, scriptAnyone),
                                    CTxOut(7, scriptReturn), CTxOut(0, CScript())});
    const CCoins coins(tx, 9);
    EXPECT_TRUE(coins.IsCoinStake());
    EXPECT_FALSE(coins.IsCoinBase());
    EXPECT_EQ(coins.nHeight, 9);
    EXPECT_EQ(coins.nVersion, 1);
    EXPECT_EQ(coins.nTime, 1000u);
    // The empty first output is null; a zero-value spendable output stays; the tail of nulls is cut.
    ASSERT_EQ(coins.vout.size(), 3u);
    EXPECT_FALSE(coins.IsAvailable(0));
    EXPECT_TRUE(coins.IsAvailable(1));
    EXPECT_TRUE(coins.IsAvailable(2));

    const CCoins coinbase(MakeTx(2, {COutPoint()}, {CTxOut(50 * COIN, KeyHashScript(2))}), 3);
    EXPECT_TRUE(coinbase.IsCoinBase());
    EXPECT_FALSE(coinbase.IsCoinStake());
}

TEST(CoinsTest, SpendingEmptiesTheTailAndRefusesTwice)
{
    CCoins coins = MakeCoins({1, 2, 3});
    EXPECT_FALSE(coins.Spend(3));
    EXPECT_TRUE(coins.Spend(1));
    EXPECT_FALSE(coins.Spend(1));
    EXPECT_EQ(coins.vout.size(), 3u);
    EXPECT_TRUE(coins.Spend(2));
    EXPECT_EQ(coins.vout.size(), 1u); // the spent output 1 went with the tail
    EXPECT_FALSE(coins.IsPruned());
    EXPECT_TRUE(coins.Spend(0));
    EXPECT_TRUE(coins.IsPruned());
    EXPECT_TRUE(coins.vout.empty());
    EXPECT_EQ(coins.vout.capacity(), 0u);
}

// Coins being rebuilt from undo data may hold spent outputs at the end: any unspent output anywhere counts.
TEST(CoinsTest, PrunedMeansNoUnspentOutputAnywhere)
{
    const struct {
        const char* pszCase;
        std::vector<bool> vSpent;
        bool fPruned;
    } cases[] = {
        {"no outputs", {}, true},
        {"all spent", {true, true, true}, true},
        {"only the last unspent", {true, true, false}, false},
        {"only the first unspent", {false, true, true}, false},
        {"only a middle one unspent", {true, false, true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        CCoins coins = MakeCoins({1, 2, 3});
        coins.vout.resize(c.vSpent.size());
        for (size_t i = 0; i < c.vSpent.size(); i++)
            if (c.vSpent[i]) coins.vout[i].SetNull();
        EXPECT_EQ(coins.IsPruned(), c.fPruned);
    }
}

TEST(CoinsTest, RecordByteForms)
{
    const std::string strHash1(40, '1'), strHash2(40, '2');
    const CTransaction tx = MakeTx(1, {COutPoint(Txid(1), 0)},
                                   {CTxOut(1 * COIN, KeyHashScript(0x11)), CTxOut(2 * COIN, KeyHashScript(0x22))});
    const CTransaction tx2 = MakeTx(2, {COutPoint(Txid(1), 0)},
                                    {CTxOut(1 * COIN, KeyHashScript(0x11)), CTxOut(2 * COIN, KeyHashScript(0x22))});
    const CTransaction txStake =
        MakeTx(1, {COutPoint(Txid(1), 0)}, {CTxOut(0, CScript()), CTxOut(2 * COIN, KeyHashScript(0x22))});
    CCoins coinsLate;
    coinsLate.vout.resize(11);
    coinsLate.vout[10] = CTxOut(50 * COIN, KeyHashScript(0x11));
    coinsLate.nHeight = 300;
    coinsLate.nVersion = 1;
    coinsLate.nTime = 1000;
    // A negative version goes through its unsigned 32-bit form and keeps its time, as the transaction form does.
    CCoins coinsNegative = CCoins(MakeTx(-1, {COutPoint(Txid(1), 0)}, {CTxOut(1 * COIN, KeyHashScript(0x11))}), 5);

    struct Case {
        const char* pszName;
        CCoins coins;
        std::string strRecord;
    };
    const Case cases[] = {
        {"two outputs", CCoins(tx, 5),
         "01"
         "06"
         "09"
         "00" +
             strHash1 +
             "13"
             "00" +
             strHash2 +
             "05"
             "e8030000"},
        {"version 2 has no time", CCoins(tx2, 5),
         "02"
         "06"
         "09"
         "00" +
             strHash1 +
             "13"
             "00" +
             strHash2 + "05"},
        // Outputs 0 to 9 spent: a zero mask byte before the one that counts.
        {"only output 10", coinsLate,
         "01"
         "00"
         "0001"
         "32"
         "00" +
             strHash1 +
             "812c"
             "e8030000"},
        {"coinstake", CCoins(txStake, 5),
         "01"
         "0c"
         "13"
         "00" +
             strHash2 +
             "05"
             "e8030000"},
        {"negative version", coinsNegative,
         "8efefefe7f"
         "02"
         "09"
         "00" +
             strHash1 +
             "05"
             "e8030000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(Serialized(c.coins), c.strRecord);
        const CCoins read = Deserialized(c.strRecord);
        EXPECT_EQ(read.vout, c.coins.vout);
        EXPECT_EQ(read.fIsCoinBase, c.coins.fIsCoinBase);
        EXPECT_EQ(read.fIsCoinStake, c.coins.fIsCoinStake);
        EXPECT_EQ(read.nHeight, c.coins.nHeight);
        EXPECT_EQ(read.nVersion, c.coins.nVersion);
        // The record of a version-2 transaction carries no time.
        EXPECT_EQ(read.nTime, c.coins.nVersion < 2 ? 1000u : 0u);
    }

    unsigned int nBytes = 0, nNonzero = 0;
    coinsLate.CalcMaskSize(nBytes, nNonzero);
    EXPECT_EQ(nBytes, 2u);
    EXPECT_EQ(nNonzero, 1u);
}

TEST(CoinsTest, TruncatedRecordThrows)
{
    const std::string strRecord = Serialized(MakeCoins({COIN, 2 * COIN}));
    for (size_t nLength : {size_t(0), size_t(2), strRecord.size() - 2}) {
        CDataStream ss(ParseHex(strRecord.substr(0, nLength)), SERIALIZE_DISK, CLIENT_VERSION);
        CCoins coins;
        EXPECT_THROW(ss >> coins, std::ios_base::failure) << nLength;
    }
}

TEST(CoinsDeathTest, WritingPrunedCoinsIsAProgrammingError)
{
    CCoins coins = MakeCoins({1});
    coins.Spend(0);
    EXPECT_DEATH(Serialized(coins), "fFirst \\|\\| fSecond \\|\\| nMaskCode");
}

TEST(CoinsTest, MemoryUsageCountsHeapStorageOnly)
{
    const std::pair<size_t, size_t> cases[] = {{0, 0}, {1, 32}, {16, 32}, {17, 48}, {80, 96}};
    for (const auto& c : cases)
        EXPECT_EQ(memusage::MallocUsage(c.first), c.second) << c.first;

    CCoins coins;
    EXPECT_EQ(coins.DynamicMemoryUsage(), 0u);
    coins.vout.reserve(2);
    coins.vout.emplace_back(1, KeyHashScript(1)); // 25 bytes: inline
    coins.vout.emplace_back(1, CScript(std::vector<unsigned char>(40, 0x51)));
    const size_t nScriptHeap = memusage::MallocUsage(coins.vout[1].scriptPubKey.capacity());
    EXPECT_GE(nScriptHeap, 48u);
    EXPECT_EQ(coins.DynamicMemoryUsage(), memusage::MallocUsage(2 * sizeof(CTxOut)) + nScriptHeap);
}

TEST(CoinsViewTest, BaseViewIsEmpty)
{
    CCoinsView view;
    CCoins coins;
    CCoinsMap map;
    map[Txid(1)].flags = CCoinsCacheEntry::COINS_ENTRY_MODIFIED;
    EXPECT_FALSE(view.GetCoins(Txid(1), coins));
    EXPECT_FALSE(view.HaveCoins(Txid(1)));
    EXPECT_TRUE(view.GetBestBlock().IsNull());
    EXPECT_FALSE(view.BatchWrite(map, Txid(5)));
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(view.Cursor(), nullptr);
}

// Every merge rule of a child entry into a parent: the resulting parent entry, or none.
TEST(CoinsViewTest, BatchWriteMergeRules)
{
    const unsigned char MOD = CCoinsCacheEntry::COINS_ENTRY_MODIFIED;
    const unsigned char NEW = CCoinsCacheEntry::COINS_ENTRY_NEW;
    enum Value { ABSENT, PRUNED, PARENT, CHILD };
    struct Case {
        Value parent;
        unsigned char parentFlags;
        Value child;
        unsigned char childFlags;
        Value result;
        unsigned char resultFlags;
    };
    const Case cases[] = {
        // An unmodified child entry changes nothing.
        {ABSENT, 0, CHILD, 0, ABSENT, 0},
        {PARENT, NEW, PRUNED, NEW, PARENT, NEW},
        // No parent entry: created and spent above is dropped, anything else moves down.
        {ABSENT, 0, PRUNED, MOD | NEW, ABSENT, 0},
        {ABSENT, 0, PRUNED, MOD, PRUNED, MOD},
        {ABSENT, 0, CHILD, MOD, CHILD, MOD},
        {ABSENT, 0, CHILD, MOD | NEW, CHILD, MOD | NEW},
        // A parent entry new at its level vanishes when the child spent it out.
        {PARENT, NEW, PRUNED, MOD, ABSENT, 0},
        {PARENT, MOD | NEW, PRUNED, MOD | NEW, ABSENT, 0},
        {PRUNED, NEW, PRUNED, MOD, ABSENT, 0},
        // Otherwise the child's coins replace the parent's, whose new bit stays as it was.
        {PARENT, 0, PRUNED, MOD | NEW, PRUNED, MOD},
        {PARENT, MOD, PRUNED, MOD, PRUNED, MOD},
        {PARENT, 0, CHILD, MOD, CHILD, MOD},
        {PARENT, NEW, CHILD, MOD, CHILD, MOD | NEW},
        {PRUNED, MOD | NEW, CHILD, MOD, CHILD, MOD | NEW},
        {PARENT, MOD, CHILD, MOD | NEW, CHILD, MOD},
    };
    const CCoins coinsParent = MakeCoins({10, 20}, 1);
    const CCoins coinsChild = MakeCoins({30, 40, 50}, 2);
    const auto ValueCoins = [&](Value v) { return v == PARENT ? coinsParent : v == CHILD ? coinsChild : CCoins(); };

    CCoinsView empty;
    const uint256 txid = Txid(7);
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        CCoinsViewCacheTest parent(&empty);
        CCoinsViewCacheTest child(&parent);
        if (c.parent != ABSENT) parent.Put(txid, ValueCoins(c.parent), c.parentFlags);
        child.Put(txid, ValueCoins(c.child), c.childFlags);
        child.SetBestBlock(Txid(99));
        ASSERT_TRUE(child.Flush());

        EXPECT_EQ(child.GetCacheSize(), 0u);
        EXPECT_EQ(parent.GetBestBlock(), Txid(99));
        parent.CheckUsage();
        auto it = parent.Map().find(txid);
        if (c.result == ABSENT) {
            EXPECT_EQ(it, parent.Map().end());
            continue;
        }
        ASSERT_NE(it, parent.Map().end());
        EXPECT_EQ(it->second.flags, c.resultFlags);
        EXPECT_EQ(it->second.coins.vout, ValueCoins(c.result).vout);
    }
}

TEST(CoinsViewTest, CoinsCreatedAndSpentInAChildNeverReachTheParent)
{
    CCoinsViewMemory db;
    CCoinsViewCacheTest parent(&db);
    CCoinsViewCacheTest child(&parent);
    {
        CCoinsModifier coins = child.ModifyNewCoins(Txid(1), false);
        *coins = MakeCoins({1, 2});
    }
    {
        CCoinsModifier coins = child.ModifyCoins(Txid(1));
        coins->Spend(0);
        coins->Spend(1);
    }
    EXPECT_FALSE(child.HaveCoinsInCache(Txid(1)));
    child.CheckUsage();
    EXPECT_TRUE(child.Flush());
    EXPECT_EQ(parent.GetCacheSize(), 0u);
}

TEST(CoinsViewTest, SpendingStoredCoinsDeletesThemOnFlush)
{
    CCoinsViewMemory db;
    db.mapCoins[Txid(1)] = MakeCoins({1, 2});
    CCoinsViewCacheTest parent(&db);
    {
        CCoinsViewCacheTest child(&parent);
        {
            CCoinsModifier coins = child.ModifyCoins(Txid(1));
            coins->Spend(0);
            coins->Spend(1);
        }
        ASSERT_EQ(child.Map().count(Txid(1)), 1u);
        EXPECT_EQ(child.Map().at(Txid(1)).flags, CCoinsCacheEntry::COINS_ENTRY_MODIFIED);
        EXPECT_TRUE(child.Flush());
    }
    ASSERT_TRUE(parent.HaveCoinsInCache(Txid(1)));
    EXPECT_EQ(parent.Map().at(Txid(1)).flags, CCoinsCacheEntry::COINS_ENTRY_MODIFIED);

    {
        // Fetched spent out: nothing below would need overwriting, so the copy here counts as new.
        CCoinsViewCacheTest child(&parent);
        EXPECT_NE(child.AccessCoins(Txid(1)), nullptr);
        EXPECT_EQ(child.Map().at(Txid(1)).flags, CCoinsCacheEntry::COINS_ENTRY_NEW);
    }

    // A spent-out entry is found but has nothing to offer.
    CCoins coins = MakeCoins({5});
    EXPECT_TRUE(parent.GetCoins(Txid(1), coins));
    EXPECT_TRUE(coins.vout.empty());
    EXPECT_FALSE(parent.HaveCoins(Txid(1)));

    EXPECT_TRUE(parent.Flush());
    EXPECT_EQ(db.mapCoins.count(Txid(1)), 0u);
    EXPECT_EQ(parent.GetCacheSize(), 0u);
    EXPECT_EQ(parent.DynamicMemoryUsage(), memusage::MallocUsage(sizeof(void*) * parent.Map().bucket_count()));
}

// Usage of entries changed through modifiers is counted late, once; whatever happens to an entry in between (more
// changes, spent out and dropped, uncached after a flush below, written over by a child), the count must come out
// as a count from scratch.
TEST(CoinsViewTest, ChangedEntriesAreCountedAtTheirFinalUsage)
{
    CCoins wide;
    for (int i = 0; i < 50; i++)
        wide.vout.emplace_back(i + 1, CScript(std::vector<unsigned char>(40 + i, 0x51)));
    wide.nHeight = 1;
    CCoinsViewMemory db;
    db.mapCoins[Txid(1)] = wide;
    db.mapCoins[Txid(2)] = MakeCoins({1, 2});
    CCoinsViewCacheTest parent(&db);
    ASSERT_NE(parent.AccessCoins(Txid(2)), nullptr);
    ASSERT_NO_FATAL_FAILURE(parent.CheckUsage());
    {
        CCoinsViewCacheTest child(&parent);
        for (uint32_t n = 0; n < 50; n += 2) {
            CCoinsModifier coins = child.ModifyCoins(Txid(1));
            coins->Spend(n);
        }
        ASSERT_NO_FATAL_FAILURE(child.CheckUsage());
        for (uint32_t n = 1; n < 50; n += 2) {
            CCoinsModifier coins = child.ModifyCoins(Txid(1));
            coins->Spend(n);
        }
        {
            // Created and spent out here: dropped by the modifier while its change is still uncounted.
            CCoinsModifier created = child.ModifyNewCoins(Txid(3), false);
            *created = wide;
        }
        {
            CCoinsModifier created = child.ModifyCoins(Txid(3));
            for (uint32_t n = 0; n < 50; n++)
                created->Spend(n);
        }
        EXPECT_EQ(child.Map().count(Txid(3)), 0u);
        {
            CCoinsModifier coins = child.ModifyCoins(Txid(2));
            coins->vout[1].scriptPubKey = CScript(std::vector<unsigned char>(200, 0x51));
        }
        ASSERT_NO_FATAL_FAILURE(child.CheckUsage());
        ASSERT_TRUE(child.Flush());
        EXPECT_EQ(child.DynamicMemoryUsage(), memusage::MallocUsage(sizeof(void*) * child.Map().bucket_count()));
    }
    ASSERT_NO_FATAL_FAILURE(parent.CheckUsage());
    {
        // Changed in the parent itself, then written over by a child before being counted.
        CCoinsModifier coins = parent.ModifyCoins(Txid(2));
        coins->vout[0].scriptPubKey = CScript(std::vector<unsigned char>(300, 0x51));
    }
    {
        CCoinsViewCacheTest child(&parent);
        {
            CCoinsModifier coins = child.ModifyCoins(Txid(2));
            coins->Spend(0);
        }
        ASSERT_TRUE(child.Flush());
    }
    ASSERT_NO_FATAL_FAILURE(parent.CheckUsage());
    {
        // Spent from the top down, the wide entry shrinks from counted late to counted at once in between.
        CCoinsViewCacheTest child(&parent);
        {
            CCoinsModifier created = child.ModifyNewCoins(Txid(4), false);
            *created = wide;
        }
        for (int n = 49; n >= 10; n--) {
            CCoinsModifier coins = child.ModifyCoins(Txid(4));
            coins->Spend(n);
        }
        ASSERT_NO_FATAL_FAILURE(child.CheckUsage());
        {
            CCoinsModifier coins = child.ModifyCoins(Txid(4));
            coins->vout.emplace_back(1, CScript(std::vector<unsigned char>(500, 0x51)));
        }
        ASSERT_NO_FATAL_FAILURE(child.CheckUsage());
        ASSERT_TRUE(child.Flush());
    }
    ASSERT_NO_FATAL_FAILURE(parent.CheckUsage());
    ASSERT_TRUE(parent.Flush());
    ASSERT_NE(parent.AccessCoins(Txid(2)), nullptr);
    parent.Uncache(Txid(2));
    ASSERT_NO_FATAL_FAILURE(parent.CheckUsage());
    EXPECT_EQ(parent.GetCacheSize(), 0u);
}

// What the tip's room check counts on: the new outputs of a transaction and the table's growth bound what its entry
// adds to a cache, one entry at a time through every growth of the table, and many at once from an empty table.
TEST(CoinsViewTest, NewCoinsUsageAndTableGrowthBoundWhatEntriesAdd)
{
    CCoinsViewMemory db;
    CCoinsViewCache cache(&db);
    auto makeTx = [](uint32_t n) {
        CMutableTransaction tx;
        tx.vin.emplace_back(COutPoint(Txid(n + 1000000), 0));
        // 1 to 30 outputs; every third one's script is too long to be kept inline.
        for (uint32_t i = 0; i <= n % 30; i++)
            tx.vout.emplace_back(i + 1, CScript(std::vector<unsigned char>(i % 3 == 0 ? 60 : 23, 0x51)));
        return CTransaction(tx);
    };
    for (uint32_t n = 0; n < 3000; n++) {
        const CTransaction tx = makeTx(n);
        const size_t nBound = NewCoinsUsage(tx) + cache.TableGrowthFor(1);
        const size_t nBefore = cache.DynamicMemoryUsage();
        {
            CCoinsModifier coins = cache.ModifyNewCoins(tx.GetHash(), false);
            *coins = CCoins(tx, 1);
        }
        ASSERT_LE(cache.DynamicMemoryUsage(), nBefore + nBound) << "entry " << n;
    }
    EXPECT_EQ(cache.TableGrowthFor(0), 0u);

    CCoinsViewCache fresh(&db);
    size_t nBound = fresh.DynamicMemoryUsage() + fresh.TableGrowthFor(3000);
    for (uint32_t n = 0; n < 3000; n++) {
        const CTransaction tx = makeTx(n);
        nBound += NewCoinsUsage(tx);
        CCoinsModifier coins = fresh.ModifyNewCoins(tx.GetHash(), false);
        *coins = CCoins(tx, 1);
    }
    EXPECT_LE(fresh.DynamicMemoryUsage(), nBound);
}

// Fetching many coins at once on several threads leaves the cache as lookups one by one would: the same entries,
// flags and usage, an entry the cache holds already left alone, pruned coins of the base marked new, absent and
// repeated txids harmless. A base that throws on one thread makes the fetch throw, leaving the cache as it was.
TEST(CoinsViewTest, FetchAllLeavesWhatLookupsWouldLeave)
{
    CCoinsViewMemory db;
    for (uint64_t n = 1; n <= 300; n++)
        db.mapCoins[Txid(n)] = n % 7 == 0 ? CCoins() : MakeCoins(std::vector<CAmount>(1 + n % 12, COIN), int(n));
    std::vector<uint256> vWanted;
    for (uint64_t n = 1; n <= 320; n++)
        vWanted.push_back(Txid(n));
    vWanted.push_back(Txid(5));
    for (unsigned int nThreads : {1u, 3u, 8u}) {
        CCoinsViewCacheTest fetched(&db);
        CCoinsViewCacheTest looked(&db);
        for (CCoinsViewCacheTest* pcache : {&fetched, &looked})
            pcache->Put(Txid(10), MakeCoins({2 * COIN}), CCoinsCacheEntry::COINS_ENTRY_MODIFIED);
        fetched.FetchAll(vWanted, nThreads);
        for (const uint256& txid : vWanted)
            looked.AccessCoins(txid);
        ASSERT_EQ(fetched.Map().size(), looked.Map().size()) << nThreads;
        for (const auto& [txid, entry] : looked.Map()) {
            const auto it = fetched.Map().find(txid);
            ASSERT_NE(it, fetched.Map().end()) << nThreads;
            EXPECT_EQ(it->second.flags, entry.flags) << nThreads;
            EXPECT_TRUE(it->second.coins == entry.coins) << nThreads;
        }
        EXPECT_EQ(fetched.DynamicMemoryUsage(), looked.DynamicMemoryUsage()) << nThreads;
        fetched.CheckUsage();
    }

    class CFailingView : public CCoinsViewMemory
    {
    public:
        bool GetCoins(const uint256& txid, CCoins& coins) const override
        {
            if (txid == Txid(250)) throw std::runtime_error("read failed");
            return CCoinsViewMemory::GetCoins(txid, coins);
        }
    } failing;
    failing.mapCoins = db.mapCoins;
    CCoinsViewCacheTest cache(&failing);
    EXPECT_THROW(cache.FetchAll(vWanted, 4), std::runtime_error);
    EXPECT_EQ(cache.GetCacheSize(), 0u);
}

TEST(CoinsViewTest, UncacheDropsOnlyUnchangedEntries)
{
    CCoinsViewMemory db;
    db.mapCoins[Txid(1)] = MakeCoins({1});
    db.mapCoins[Txid(2)] = MakeCoins({2});
    db.hashBestBlock = Txid(42);
    CCoinsViewCacheTest cache(&db);
    EXPECT_EQ(cache.GetBestBlock(), Txid(42));
    EXPECT_TRUE(cache.HaveCoins(Txid(1)));
    EXPECT_FALSE(cache.HaveCoins(Txid(3)));
    EXPECT_FALSE(cache.HaveCoinsInCache(Txid(3)));
    cache.ModifyCoins(Txid(2));
    EXPECT_EQ(cache.GetCacheSize(), 2u);

    cache.Uncache(Txid(1));
    cache.Uncache(Txid(2));
    cache.Uncache(Txid(3));
    EXPECT_FALSE(cache.HaveCoinsInCache(Txid(1)));
    EXPECT_TRUE(cache.HaveCoinsInCache(Txid(2)));
    cache.CheckUsage();
}

// The last lookup is remembered; whatever takes its entry out of the cache (spent out where it was made, dropped
// unchanged, written down) must not leave the next lookup of the same coins pointing at the gone entry.
TEST(CoinsViewTest, ALookupAfterItsEntryWentFindsWhatIsThereNow)
{
    CCoinsViewMemory db;
    db.mapCoins[Txid(1)] = MakeCoins({1});
    CCoinsViewCacheTest parent(&db);
    CCoinsViewCacheTest cache(&parent);
    {
        CCoinsModifier coins = cache.ModifyNewCoins(Txid(2), false);
        *coins = MakeCoins({2});
    }
    ASSERT_NE(cache.AccessCoins(Txid(2)), nullptr);
    cache.ModifyCoins(Txid(2))->Spend(0);
    EXPECT_EQ(cache.AccessCoins(Txid(2)), nullptr) << "made and spent out here: gone";

    ASSERT_EQ(*cache.AccessCoins(Txid(1)), MakeCoins({1}));
    cache.Uncache(Txid(1));
    parent.Uncache(Txid(1));
    EXPECT_FALSE(cache.HaveCoinsInCache(Txid(1)));
    db.mapCoins[Txid(1)] = MakeCoins({7});
    EXPECT_EQ(*cache.AccessCoins(Txid(1)), MakeCoins({7})) << "fetched again after it was dropped";

    cache.ModifyCoins(Txid(1))->Spend(0);
    ASSERT_TRUE(cache.AccessCoins(Txid(1))->IsPruned());
    ASSERT_TRUE(parent.AccessCoins(Txid(1)) != nullptr);
    ASSERT_TRUE(cache.Flush());
    EXPECT_TRUE(parent.AccessCoins(Txid(1))->IsPruned()) << "the parent's entry took the child's change";
    db.mapCoins[Txid(1)] = MakeCoins({9});
    EXPECT_TRUE(cache.AccessCoins(Txid(1))->IsPruned()) << "the child asks its parent again";
}

TEST(CoinsViewTest, InputHelpers)
{
    CCoinsViewMemory db;
    db.mapCoins[Txid(1)] = MakeCoins({100, 200}, 5);
    db.mapCoins[Txid(2)] = MakeCoins({50}, 20);
    CCoinsViewCacheTest cache(&db);
    const CTransaction tx = MakeTx(1, {COutPoint(Txid(1), 1), COutPoint(Txid(2), 0)}, {CTxOut(10, KeyHashScript(9))});
    const CTransaction txMissing = MakeTx(1, {COutPoint(Txid(1), 2)}, {CTxOut(10, KeyHashScript(9))});
    const CTransaction coinbase = MakeTx(1, {COutPoint()}, {CTxOut(10, KeyHashScript(9))});

    EXPECT_TRUE(cache.HaveInputs(tx));
    EXPECT_FALSE(cache.HaveInputs(txMissing));
    EXPECT_TRUE(cache.HaveInputs(coinbase));
    EXPECT_EQ(cache.GetValueIn(tx), 250);
    EXPECT_EQ(cache.GetValueIn(coinbase), 0);
    EXPECT_EQ(cache.GetOutputFor(tx.vin[0]).nValue, 200);

    // At height 10 only the first input is confirmed: 200 x (10 - 5).
    CAmount nInChain = -1;
    EXPECT_DOUBLE_EQ(cache.GetPriority(tx, 10, nInChain), tx.ComputePriority(1000.0));
    EXPECT_EQ(nInChain, 200);
    EXPECT_EQ(cache.GetPriority(coinbase, 10, nInChain), 0.0);
    EXPECT_EQ(nInChain, 0);
}

TEST(CoinsViewDeathTest, MisuseStopsTheProgram)
{
    CCoinsViewMemory db;
    db.mapCoins[Txid(1)] = MakeCoins({100}, 5);
    CCoinsViewCacheTest cache(&db);
    const CTransaction txMissing = MakeTx(1, {COutPoint(Txid(3), 0)}, {CTxOut(10, KeyHashScript(9))});
    EXPECT_DEATH(cache.GetOutputFor(CTxIn(COutPoint(Txid(1), 1))), "coins && coins->IsAvailable\\(input.prevout.n\\)");
    CAmount nInChain;
    EXPECT_DEATH(cache.GetPriority(txMissing, 10, nInChain), "Assertion `coins' failed");
    EXPECT_DEATH(
        {
            CCoinsModifier first = cache.ModifyCoins(Txid(1));
            cache.ModifyCoins(Txid(2));
        },
        "!hasModifier");
}

// A random walk of changes through a stack of caches, checked against a plain map of what the top should show.
TEST(CoinsViewTest, RandomisedCacheStackMatchesAModel)
{
    std::mt19937 rng(20261217);
    const auto Random = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    // Lookups and spends pick among the 40 newest txids, so that they meet earlier changes at every level.
    uint64_t nLastTxid = 40;

    CCoinsViewMemory db;
    std::vector<std::unique_ptr<CCoinsViewCacheTest>> vStack;
    std::vector<std::map<uint256, CCoins>> vModels(1); // the model as each level last saw it; back() is the top
    vStack.push_back(std::make_unique<CCoinsViewCacheTest>(&db));

    const auto RandomCoins = [&]() {
        std::vector<CAmount> vValues(1 + Random(5));
        for (CAmount& n : vValues)
            n = 1 + Random(1000000);
        CCoins coins = MakeCoins(vValues, static_cast<int>(Random(1000)));
        // Now and then a script too long to stay inline, so the memory count sees heap scripts.
        if (Random(4) == 0) coins.vout[0].scriptPubKey = CScript(std::vector<unsigned char>(30 + Random(60), 0x51));
        return coins;
    };

    int nAdded = 0, nSpent = 0, nFlushes = 0, nDiscards = 0;
    for (int nStep = 0; nStep < 40000; nStep++) {
        CCoinsViewCacheTest& top = *vStack.back();
        std::map<uint256, CCoins>& model = vModels.back();
        const uint256 txid = Txid(nLastTxid - Random(40));
        const bool fInModel = model.count(txid) != 0;
        const uint32_t nAction = Random(100);

        if (nAction < 30) {
            // Look the coins up every way there is.
            const CCoins* pcoins = top.AccessCoins(txid);
            CCoins coins;
            const bool fFound = top.GetCoins(txid, coins);
            ASSERT_EQ(fFound, pcoins != nullptr);
            // A second lookup of the same coins is answered from the last one.
            if (pcoins != nullptr) {
                ASSERT_EQ(*top.AccessCoins(txid), coins);
            }
            ASSERT_EQ(top.HaveCoins(txid), fInModel);
            if (fInModel) {
                ASSERT_TRUE(fFound);
                ASSERT_EQ(coins, model[txid]);
            } else if (fFound) {
                ASSERT_TRUE(coins.IsPruned());
            }
        } else if (nAction < 55) {
            // Spend an output, if any is left.
            CCoinsModifier coins = top.ModifyCoins(txid);
            ASSERT_EQ(*coins, fInModel ? model[txid] : CCoins());
            if (fInModel) {
                std::vector<uint32_t> vAvailable;
                for (uint32_t n = 0; n < coins->vout.size(); n++)
                    if (coins->IsAvailable(n)) vAvailable.push_back(n);
                ASSERT_TRUE(coins->Spend(vAvailable[Random(vAvailable.size())]));
                model[txid] = *coins;
                if (coins->IsPruned()) model.erase(txid);
                nSpent++;
            }
        } else if (nAction < 75) {
            // New outputs: a coinbase may repeat an earlier txid, any other transaction has a txid never seen.
            const bool fCoinBase = Random(2) == 0;
            const uint256 txidNew = fCoinBase ? txid : Txid(++nLastTxid);
            CCoins coinsNew = RandomCoins();
            CCoinsModifier coins = top.ModifyNewCoins(txidNew, fCoinBase);
            ASSERT_TRUE(coins->IsPruned());
            *coins = coinsNew;
            model[txidNew] = coinsNew;
            nAdded++;
        } else if (nAction < 85) {
            top.Uncache(txid);
        } else if (nAction < 90 && vStack.size() < 4) {
            vStack.push_back(std::make_unique<CCoinsViewCacheTest>(&top));
            vModels.push_back(model);
        } else if (nAction < 95 && vStack.size() > 1) {
            ASSERT_TRUE(top.Flush());
            vStack.pop_back();
            vModels[vModels.size() - 2] = vModels.back();
            vModels.pop_back();
            nFlushes++;
        } else if (vStack.size() > 1) {
            // Thrown away: the level below never sees the changes.
            vStack.pop_back();
            vModels.pop_back();
            nDiscards++;
        } else {
            ASSERT_TRUE(top.Flush());
            ASSERT_EQ(top.GetCacheSize(), 0u);
            ASSERT_EQ(db.mapCoins, model);
            nFlushes++;
        }
        for (const auto& pcache : vStack)
            ASSERT_NO_FATAL_FAILURE(pcache->CheckUsage()) << "step " << nStep;
    }
    while (vStack.size() > 1) {
        ASSERT_TRUE(vStack.back()->Flush());
        vStack.pop_back();
        vModels[vModels.size() - 2] = vModels.back();
        vModels.pop_back();
    }
    ASSERT_TRUE(vStack.back()->Flush());
    EXPECT_EQ(db.mapCoins, vModels.back());
    EXPECT_GT(nAdded, 1000);
    EXPECT_GT(nSpent, 1000);
    EXPECT_GT(nFlushes, 100);
    EXPECT_GT(nDiscards, 100);
}

} // namespace
