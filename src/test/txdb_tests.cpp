#include "node/txdb.h"

#include "crypto/common.h"
#include "node/validation.h"
#include "storage_test_util.h"
#include "util/arith_uint256.h"
#include "util/tinyformat.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

uint256 Hash(unsigned char n)
{
    uint256 hash;
    std::fill(hash.begin(), hash.end(), n);
    hash.begin()[0] = 0xa0; // never zero
    return hash;
}

CTxOut KeyHashOut(CAmount nValue, unsigned char n)
{
    return CTxOut(nValue, CScript(ParseHex("76a914" + std::string(40, "0123456789abcdef"[n & 15]) + "88ac")));
}

// The coins line of the reader: only the outputs that are not spent, each as index=value:script.
std::string CoinsLine(const uint256& txid, const CCoins& coins)
{
    std::string strOuts;
    for (size_t i = 0; i < coins.vout.size(); i++) {
        if (coins.vout[i].IsNull()) continue;
        if (!strOuts.empty()) strOuts += ",";
        strOuts += strprintf("%d=%d:%s", i, coins.vout[i].nValue, HexStr(coins.vout[i].scriptPubKey));
    }
    return strprintf("c %s version=%d coinbase=%d coinstake=%d height=%d time=%d outs=%s", StoredHex(txid),
                     coins.nVersion, coins.fIsCoinBase, coins.fIsCoinStake, coins.nHeight,
                     coins.nVersion < 2 ? coins.nTime : 0, strOuts);
}

std::string IndexLine(const CBlockIndex& index)
{
    const bool fData = index.nStatus & BLOCK_HAVE_DATA;
    const bool fUndo = index.nStatus & BLOCK_HAVE_UNDO_DATA;
    return strprintf("b %s hash=%s height=%d status=%d modifier=%s tx=%d file=%d data=%d undo=%d version=%d "
                     "parent=%s merkle=%s time=%d bits=%d nonce=%d",
                     StoredHex(index.GetBlockHash()), StoredHex(index.GetBlockHash()), index.nHeight, index.nStatus,
                     StoredHex(index.nStakeModifier), index.nTx, fData || fUndo ? index.nFile : 0,
                     fData ? index.nBlockDataPos : 0, fUndo ? index.nUndoDataPos : 0, index.nVersion,
                     StoredHex(index.pprev ? index.pprev->GetBlockHash() : uint256()), StoredHex(index.hashMerkleRoot),
                     index.nTime, index.nBits, index.nNonce);
}

class TxDBTest : public ChainStateFixture
{
protected:
    // Three blocks: genesis with its data and undo data, a staked child with data only, and a header.
    std::vector<CBlockIndex*> MakeChain()
    {
        LOCK(cs_main);
        const unsigned int vStatus[] = {BLOCK_VALID_SIGNATURES | BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA,
                                        BLOCK_VALID_TRANSACTIONS | BLOCK_HAVE_DATA | BLOCK_IS_PROOF_OF_STAKE,
                                        BLOCK_VALID_HEADERS};
        std::vector<CBlockIndex*> vChain;
        for (int i = 0; i < 3; i++) {
            CBlockIndex* pindex = InsertBlockIndex(Hash(0x10 + i));
            pindex->pprev = vChain.empty() ? nullptr : vChain.back();
            pindex->nHeight = i;
            pindex->nStatus = vStatus[i];
            pindex->nFile = i == 2 ? 0 : 3;
            pindex->nBlockDataPos = 8 + 300 * i;
            pindex->nUndoDataPos = 8 + 200000 * i;
            pindex->nStakeModifier = Hash(0x20 + i);
            pindex->nTx = 2 - i;
            pindex->nVersion = 7 + i;
            pindex->hashMerkleRoot = Hash(0x30 + i);
            pindex->nTime = 1500000000 + 64 * i;
            pindex->nBits = 0x1f00ffff;
            pindex->nNonce = 0xdeadbeef - i;
            vChain.push_back(pindex);
        }
        return vChain;
    }
};

TEST_F(TxDBTest, IndependentReaderDecodesEveryRecord)
{
    OpenDatabases();
    const std::vector<CBlockIndex*> vChain = MakeChain();
    CBlockFileInfo info;
    info.AddBlock(0, 1500000000);
    info.AddBlock(300, 1600000000);
    info.nSize = 300000;
    info.nUndoSize = 70000;
    std::map<std::string, std::string> mapWant; // the expected lines by key
    {
        LOCK(cs_main);
        ASSERT_TRUE(pblocktree->WriteBatchSync({{3, &info}}, 3, {vChain.begin(), vChain.end()}));
        ASSERT_TRUE(pblocktree->WriteFlag("txindex", true));
        for (const CBlockIndex* pindex : vChain)
            mapWant[StoredHex(pindex->GetBlockHash())] = IndexLine(*pindex);
    }
    mapWant["f"] = "f 3 blocks=2 size=300000 undo=70000 heights=0..300 times=1500000000..1600000000";
    mapWant["l"] = "l 3";
    mapWant["F"] = "F txindex 1";

    // A version-1 coinbase, a version-2 coinstake whose unspent outputs need two mask bytes (zero byte counted
    // out), a spent entry that must erase its record, and an unchanged one that must not be written.
    CCoins coinbase;
    coinbase.fIsCoinBase = true;
    coinbase.vout = {KeyHashOut(5000000000, 1)};
    coinbase.nHeight = 1;
    coinbase.nVersion = 1;
    coinbase.nTime = 1500000064;
    CCoins coinstake;
    coinstake.fIsCoinStake = true;
    coinstake.vout.resize(20);
    coinstake.vout[1] = KeyHashOut(12345, 2);
    coinstake.vout[19] = CTxOut(7, CScript(ParseHex("a914" + std::string(40, '7') + "87")));
    coinstake.vout[18] = CTxOut(1, CScript(ParseHex("51")));
    coinstake.nHeight = 300;
    coinstake.nVersion = 2;
    CCoinsMap mapCoins;
    mapCoins[Hash(0x41)] = {coinbase, CCoinsCacheEntry::COINS_ENTRY_MODIFIED};
    mapCoins[Hash(0x42)] = {coinstake, CCoinsCacheEntry::COINS_ENTRY_MODIFIED};
    mapCoins[Hash(0x43)] = {coinbase, CCoinsCacheEntry::COINS_ENTRY_MODIFIED};
    ASSERT_TRUE(m_pcoinsdb->BatchWrite(mapCoins, Hash(0x99)));
    CCoins spent = coinbase;
    spent.vout.clear();
    mapCoins[Hash(0x43)] = {spent, CCoinsCacheEntry::COINS_ENTRY_MODIFIED};
    mapCoins[Hash(0x44)] = {coinbase, 0};
    testing::internal::CaptureStdout();
    ASSERT_TRUE(m_pcoinsdb->BatchWrite(mapCoins, uint256()));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(mapCoins.empty());
    EXPECT_EQ(m_pcoinsdb->GetBestBlock(), Hash(0x99)); // a zero hash leaves it
    CloseDatabases();

    std::vector<std::string> vWantCoins = {CoinsLine(Hash(0x41), coinbase), CoinsLine(Hash(0x42), coinstake),
                                           "B " + StoredHex(Hash(0x99))};
    std::sort(vWantCoins.begin(), vWantCoins.end());
    std::vector<std::string> vCoins = RunReader("db " + (m_pathData / "chainstate").string());
    std::sort(vCoins.begin(), vCoins.end());
    EXPECT_EQ(vCoins, vWantCoins);

    std::vector<std::string> vWantIndex;
    for (const auto& entry : mapWant)
        vWantIndex.push_back(entry.second);
    std::sort(vWantIndex.begin(), vWantIndex.end());
    std::vector<std::string> vIndex = RunReader("db " + (m_pathData / "blocks" / "index").string());
    std::sort(vIndex.begin(), vIndex.end());
    EXPECT_EQ(vIndex, vWantIndex);
}

TEST_F(TxDBTest, LoadBlockIndexGutsRebuildsTheStoredFields)
{
    OpenDatabases();
    std::vector<std::string> vWritten;
    {
        LOCK(cs_main);
        const std::vector<CBlockIndex*> vChain = MakeChain();
        ASSERT_TRUE(pblocktree->WriteBatchSync({}, 0, {vChain.begin(), vChain.end()}));
        for (const CBlockIndex* pindex : vChain)
            vWritten.push_back(IndexLine(*pindex));
        // Positions without the bit that stores them are not kept.
        vChain[2]->nFile = vChain[2]->nBlockDataPos = vChain[2]->nUndoDataPos = 0;
        vChain[1]->nUndoDataPos = 0;
        FreeBlockIndex();
        ASSERT_TRUE(pblocktree->LoadBlockIndexGuts(InsertBlockIndex));
        ASSERT_EQ(mapBlockIndex.size(), 3u);
        for (int i = 0; i < 3; i++) {
            const CBlockIndex* pindex = mapBlockIndex.at(Hash(0x10 + i));
            EXPECT_EQ(IndexLine(*pindex), vWritten[i]);
            EXPECT_EQ(pindex->pprev, i == 0 ? nullptr : mapBlockIndex.at(Hash(0x10 + i - 1)));
        }
        EXPECT_EQ(mapBlockIndex.at(Hash(0x12))->nFile, 0);
        EXPECT_EQ(mapBlockIndex.at(Hash(0x11))->nUndoDataPos, 0u);

        // A record without its own hash cannot be entered; the walk stops there with an error.
        CDiskBlockIndex broken(mapBlockIndex.at(Hash(0x11)));
        broken.hashBlock.SetNull();
        pblocktree->Write(std::make_pair(DB_BLOCK_RECORD, uint256()), broken);
        FreeBlockIndex();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(pblocktree->LoadBlockIndexGuts(InsertBlockIndex));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: LoadBlockIndex() : failed to read value\n");
    }
}

TEST_F(TxDBTest, AbsentRecordsAndFlags)
{
    OpenDatabases();
    LOCK(cs_main);
    EXPECT_TRUE(m_pcoinsdb->GetBestBlock().IsNull());
    EXPECT_FALSE(m_pcoinsdb->Cursor()->Valid());
    uint256 txid;
    EXPECT_FALSE(m_pcoinsdb->Cursor()->GetKey(txid));

    bool fFlag = true;
    EXPECT_FALSE(pblocktree->ReadFlag("txindex", fFlag));
    pblocktree->Write(std::make_pair(DB_NAMED_FLAG, std::string("txindex")), 'x');
    EXPECT_TRUE(pblocktree->ReadFlag("txindex", fFlag));
    EXPECT_FALSE(fFlag);

    bool fReindexing = true;
    EXPECT_TRUE(pblocktree->ReadReindexing(fReindexing));
    EXPECT_FALSE(fReindexing);
    pblocktree->WriteReindexing(true);
    EXPECT_TRUE(pblocktree->ReadReindexing(fReindexing) && fReindexing);
    pblocktree->WriteReindexing(false);
    EXPECT_TRUE(pblocktree->ReadReindexing(fReindexing) && !fReindexing);

    CDiskTxPos pos;
    EXPECT_FALSE(pblocktree->ReadTxIndex(Hash(1), pos));
    pblocktree->WriteTxIndex({{Hash(1), CDiskTxPos(CDiskBlockPos(2, 1000), 81)}});
    ASSERT_TRUE(pblocktree->ReadTxIndex(Hash(1), pos));
    EXPECT_EQ(pos.nFile, 2);
    EXPECT_EQ(pos.nPos, 1000u);
    EXPECT_EQ(pos.nTxOffset, 81u);
}

// A flush files its records in key order, whatever the map's order: with many entries, keys that share their first
// eight bytes, and writes mixed with erasures, every record still ends up as its entry says.
TEST_F(TxDBTest, FlushOfManyEntriesWritesAndErasesEachAsItsEntrySays)
{
    OpenDatabases();
    LOCK(cs_main);
    auto Txid = [](int n) {
        uint256 txid = Hash(static_cast<unsigned char>(n % 7)); // seven prefixes, shared by many keys
        txid.begin()[31] = static_cast<unsigned char>(n);
        txid.begin()[30] = static_cast<unsigned char>(n >> 8);
        return txid;
    };
    const int nEntries = 600;
    CCoinsMap mapCoins;
    for (int n = 0; n < nEntries; n++) {
        CCoins coins;
        coins.vout = {KeyHashOut(1000 + n, static_cast<unsigned char>(n))};
        coins.nHeight = n;
        coins.nVersion = 1;
        mapCoins[Txid(n)] = {coins, CCoinsCacheEntry::COINS_ENTRY_MODIFIED};
    }
    ASSERT_TRUE(m_pcoinsdb->BatchWrite(mapCoins, Hash(0x99)));
    // Every third spent, every fifth rewritten with another value, the rest left alone.
    for (int n = 0; n < nEntries; n++) {
        CCoins coins;
        if (n % 3 == 0) {
            coins.nHeight = n;
            mapCoins[Txid(n)] = {coins, CCoinsCacheEntry::COINS_ENTRY_MODIFIED};
        } else if (n % 5 == 0) {
            coins.vout = {KeyHashOut(5, 9)};
            coins.nHeight = n + 1;
            coins.nVersion = 1;
            mapCoins[Txid(n)] = {coins, CCoinsCacheEntry::COINS_ENTRY_MODIFIED};
        }
    }
    ASSERT_TRUE(m_pcoinsdb->BatchWrite(mapCoins, Hash(0x98)));
    EXPECT_TRUE(mapCoins.empty());
    EXPECT_EQ(m_pcoinsdb->GetBestBlock(), Hash(0x98));
    for (int n = 0; n < nEntries; n++) {
        CCoins coins;
        const bool fFound = m_pcoinsdb->GetCoins(Txid(n), coins);
        if (n % 3 == 0) {
            EXPECT_FALSE(fFound) << n;
            continue;
        }
        ASSERT_TRUE(fFound) << n;
        ASSERT_EQ(coins.vout.size(), 1u) << n;
        EXPECT_EQ(coins.vout[0].nValue, n % 5 == 0 ? 5 : 1000 + n) << n;
        EXPECT_EQ(coins.nHeight, n % 5 == 0 ? n + 1 : n) << n;
    }
}

// A large flush is filled by several threads in runs of the key order, in a few run batches used again and again.
// Its batch must be the one a single thread fills, entry for entry and byte for byte: runs appended out of order, an
// entry lost or doubled where two runs meet, a run batch filled again before it was appended or not emptied after,
// or a value obfuscated by a thread of its own would all commit something else.
TEST_F(TxDBTest, BatchFilledByThreadsIsTheOneOfASingleThread)
{
    CDBWrapper db(m_pathRoot / "batch", 1 << 20, true, false, true);
    const std::vector<unsigned char>& vKey = dbwrapper_private::GetObfuscateKey(db);
    ASSERT_TRUE(std::any_of(vKey.begin(), vKey.end(), [](unsigned char c) { return c != 0; }));
    // Entries by n % 4: a write of one output, a write of many with some spent, an erasure, an unchanged entry; every
    // fifth txid shares its first eight bytes with the one before, so that the order also rests on the later bytes.
    auto MakeMap = [](size_t nEntries) {
        CCoinsMap mapCoins;
        uint64_t nState = 0x9e3779b97f4a7c15;
        uint256 txid;
        for (size_t n = 0; n < nEntries; n++) {
            const uint256 txidBefore = txid;
            for (int i = 0; i < 4; i++) {
                nState = nState * 6364136223846793005ULL + 1442695040888963407ULL;
                WriteLE64(txid.begin() + 8 * i, nState ^ (nState >> 29));
            }
            if (n % 5 == 0) std::copy(txidBefore.begin(), txidBefore.begin() + 8, txid.begin());
            CCoinsCacheEntry& entry = mapCoins[txid];
            entry.flags = n % 4 == 3 ? 0 : CCoinsCacheEntry::COINS_ENTRY_MODIFIED;
            entry.coins.nVersion = 1;
            entry.coins.nHeight = static_cast<int>(n);
            if (n % 4 == 0) entry.coins.vout = {KeyHashOut(1000 + n, static_cast<unsigned char>(n))};
            if (n % 4 == 1) {
                for (size_t i = 0; i < 1 + n % 40; i++)
                    entry.coins.vout.push_back(i % 3 == 1 ? CTxOut() : KeyHashOut(i, static_cast<unsigned char>(i)));
                entry.coins.vout.back() = KeyHashOut(7, 7);
            }
            if (n % 4 == 3) entry.coins.vout = {KeyHashOut(3, 3)};
        }
        return mapCoins;
    };
    const uint256 hashBlock = Hash(0x77);
    for (size_t nEntries : {COIN_FLUSH_RUN_ENTRIES * 3 + 1, COIN_FLUSH_RUN_ENTRIES * COIN_FLUSH_THREADS * 12 + 17}) {
        CCoinsMap mapOne = MakeMap(nEntries);
        CCoinsMap mapThreads = MakeMap(nEntries);
        CDBBatch batchOne(db);
        CDBBatch batchThreads(db);
        const size_t nChanged = nEntries - nEntries / 4;
        EXPECT_EQ(FillCoinBatch(db, batchOne, mapOne, hashBlock, 1), nChanged);
        EXPECT_EQ(FillCoinBatch(db, batchThreads, mapThreads, hashBlock, COIN_FLUSH_THREADS), nChanged);
        const std::vector<CDBBatch::CEntry> vOne = batchOne.Entries();
        EXPECT_TRUE(vOne == batchThreads.Entries()) << nEntries;

        // And the one of a single thread is the flush: the changed entries in key order, an erasure for each fully
        // spent one, then the best block.
        ASSERT_EQ(vOne.size(), nChanged + 1);
        EXPECT_TRUE(vOne.back().fWrite);
        EXPECT_EQ(vOne.back().strKey, std::string(1, DB_BEST_BLOCK));
        size_t nErased = 0;
        for (size_t i = 0; i < nChanged; i++) {
            ASSERT_EQ(vOne[i].strKey.size(), 33u);
            EXPECT_EQ(vOne[i].strKey[0], DB_COIN_RECORD);
            if (i > 0) {
                EXPECT_LT(vOne[i - 1].strKey, vOne[i].strKey) << i;
            }
            uint256 txid;
            std::copy(vOne[i].strKey.begin() + 1, vOne[i].strKey.end(), txid.begin());
            const CCoins& coins = mapOne.at(txid).coins;
            EXPECT_EQ(vOne[i].fWrite, !coins.IsPruned()) << i;
            nErased += !vOne[i].fWrite;
        }
        EXPECT_EQ(nErased, (nEntries + 1) / 4);
    }
}

// A batch is filed in key order whatever its order: each entry keeps its own position, and of two entries for one
// txid the later one stays, as it would in the order given.
TEST_F(TxDBTest, TxIndexBatchKeepsEveryEntryAndTheLaterOfTwoForOneTxid)
{
    OpenDatabases();
    LOCK(cs_main);
    std::vector<std::pair<uint256, CDiskTxPos>> vPos;
    for (unsigned char n = 200; n >= 1; n--)
        vPos.emplace_back(Hash(n), CDiskTxPos(CDiskBlockPos(n, 8), 81u + n));
    vPos.emplace_back(Hash(7), CDiskTxPos(CDiskBlockPos(300, 8), 5));
    vPos.emplace_back(Hash(150), CDiskTxPos(CDiskBlockPos(301, 8), 6));
    ASSERT_TRUE(pblocktree->WriteTxIndex(vPos));
    for (unsigned char n = 1; n <= 200; n++) {
        CDiskTxPos pos;
        ASSERT_TRUE(pblocktree->ReadTxIndex(Hash(n), pos)) << int(n);
        const bool fRepeated = n == 7 || n == 150;
        EXPECT_EQ(pos.nFile, fRepeated ? (n == 7 ? 300 : 301) : n) << int(n);
        EXPECT_EQ(pos.nTxOffset, fRepeated ? (n == 7 ? 5u : 6u) : 81u + n) << int(n);
    }
}

// Index batches written behind connection: a reader sees every batch handed over before it, and closing the
// database writes what is still pending, even with more batches than may wait at once.
TEST_F(TxDBTest, BackgroundTxIndexWritesAreSeenAndKeptAtClose)
{
    const int nBatches = 3 * TXINDEX_PENDING_BATCHES;
    const int nPerBatch = 2000;
    auto Txid = [](int nBatch, int n) { return ArithToUint256(arith_uint256(nBatch * 100000 + n + 1)); };
    auto HandOver = [&](int nFirst, int nLast) {
        LOCK(cs_main);
        for (int b = nFirst; b < nLast; b++) {
            std::vector<std::pair<uint256, CDiskTxPos>> vPos;
            for (int n = 0; n < nPerBatch; n++)
                vPos.emplace_back(Txid(b, n), CDiskTxPos(CDiskBlockPos(b, 8), 81 + n));
            pblocktree->WriteTxIndexLater(std::move(vPos));
        }
    };

    OpenDatabases();
    HandOver(0, nBatches / 2);
    {
        LOCK(cs_main);
        CDiskTxPos pos;
        ASSERT_TRUE(pblocktree->ReadTxIndex(Txid(nBatches / 2 - 1, nPerBatch - 1), pos));
        EXPECT_EQ(pos.nFile, nBatches / 2 - 1);
        EXPECT_EQ(pos.nTxOffset, unsigned(81 + nPerBatch - 1));
        EXPECT_FALSE(pblocktree->TxIndexFailed());
    }
    HandOver(nBatches / 2, nBatches);
    CloseDatabases();

    OpenDatabases();
    LOCK(cs_main);
    for (int b = 0; b < nBatches; b++) {
        for (int n : {0, nPerBatch - 1}) {
            CDiskTxPos pos;
            ASSERT_TRUE(pblocktree->ReadTxIndex(Txid(b, n), pos)) << "batch " << b << " entry " << n;
            EXPECT_EQ(pos.nFile, b);
        }
    }
    EXPECT_TRUE(pblocktree->SyncTxIndex());
}

TEST_F(TxDBTest, CursorWalksOnlyCoinRecords)
{
    OpenDatabases();
    CCoins coins;
    coins.vout = {KeyHashOut(1, 1)};
    coins.nVersion = 2;
    CCoinsMap mapCoins;
    for (unsigned char n : {3, 1, 2})
        mapCoins[Hash(n)] = {coins, CCoinsCacheEntry::COINS_ENTRY_MODIFIED};
    m_pcoinsdb->BatchWrite(mapCoins, Hash(9));
    // Keys after the coin range ('c' sorts after 'B', before these) must end the walk.
    LOCK(cs_main);
    std::unique_ptr<CCoinsViewCursor> pcursor = m_pcoinsdb->Cursor();
    EXPECT_EQ(pcursor->GetBestBlock(), Hash(9));
    std::set<uint256> setSeen;
    for (; pcursor->Valid(); pcursor->Next()) {
        uint256 txid;
        CCoins read;
        ASSERT_TRUE(pcursor->GetKey(txid));
        ASSERT_TRUE(pcursor->GetValue(read));
        EXPECT_EQ(read, coins);
        EXPECT_GT(pcursor->GetValueSize(), 0u);
        setSeen.insert(txid);
    }
    EXPECT_EQ(setSeen, (std::set<uint256>{Hash(1), Hash(2), Hash(3)}));
}

} // namespace
