// Compact blocks: their wire forms, the short ids against an independent SipHash, and reconstruction of real regtest
// blocks from a memory pool and the missing transactions.
#include "net/blockencodings.h"

#include "consensus/chainparams.h"
#include "node/txmempool.h"
#include "node/validation.h"
#include "primitives/streams.h"
#include "test/command_test_util.h"
#include "test/mempool_test_util.h"
#include "util/tinyformat.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string DATA_DIR = std::string(CORVANE_SOURCE_DIR) + "/test/functional/data/";

// The blocks of a committed chain file (magic, size, block records).
std::vector<CBlock> ReadChain(const std::string& strName)
{
    // A file that cannot be opened is not reported here: it gives an empty chain, which the size
    // check in SetUp then catches.
    std::ifstream in(DATA_DIR + strName, std::ios::binary);
    std::vector<unsigned char> vch((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CDataStream ss(vch, SERIALIZE_DISK, CLIENT_VERSION);
    std::vector<CBlock> vBlocks;
    while (!ss.empty()) {
        // The 8 bytes of magic and size are skipped unchecked; where a record ends follows from
        // deserializing the block itself.
        char header[8];
        ss.read(header, sizeof(header));
        CBlock block;
        ss >> block;
        vBlocks.push_back(block);
    }
    return vBlocks;
}

template <typename T> std::vector<unsigned char> Bytes(const T& obj)
{
    CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    ss << obj;
    return std::vector<unsigned char>(ss.begin(), ss.end());
}

// Throws when the data is too short. Bytes left over fail the test but still return the object,
// because a fatal assertion cannot be used in a function that returns a value.
template <typename T> T FromBytes(const std::vector<unsigned char>& vch)
{
    CDataStream ss(vch, SERIALIZE_NETWORK, PROTOCOL_VERSION);
    T obj;
    ss >> obj;
    EXPECT_TRUE(ss.empty());
    return obj;
}

// A raw "cmpctblock" payload with the given short ids and (differential index, transaction) pairs.
std::vector<unsigned char> RawCompact(const CBlockHeader& header, const std::vector<uint64_t>& vIds,
                                      const std::vector<std::pair<uint64_t, CTransaction>>& vPrefilled)
{
    CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    ss << header;
    ser_writedata64(ss, 42);
    // Takes one byte. After 80 bytes of header and 8 of nonce, the count of short ids therefore
    // starts at offset 89, which the wire test below relies on.
    WriteCompactSize(ss, 0);
    WriteCompactSize(ss, vIds.size());
    for (uint64_t nId : vIds) {
        // Six bytes per id: the low 32 bits, then the next 16. Anything above bit 47 is dropped.
        ser_writedata32(ss, static_cast<uint32_t>(nId));
        ser_writedata16(ss, static_cast<uint16_t>(nId >> 32));
    }
    WriteCompactSize(ss, vPrefilled.size());
    for (const auto& p : vPrefilled) {
        // Written as given, with no conversion from positions, so that tests can send layouts a
        // real sender would not produce.
        WriteCompactSize(ss, p.first);
        ss << p.second;
    }
    return std::vector<unsigned char>(ss.begin(), ss.end());
}

class CompactBlockTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { SelectParams("regtest"); }
    void SetUp() override
    {
        vChain = ReadChain("chain-main.dat");
        // SpendBlock reads index 19. Failing here keeps the test bodies from running on a shorter
        // chain.
        ASSERT_GE(vChain.size(), 20u);
        pool.SetChainRules(&rules);
    }

    const CBlock& SpendBlock() const { return vChain[19]; } // height 20: the coinbase and two spends

    // Skips the acceptance checks, so a transaction can go in without the coins it spends.
    void AddToPool(const CTransaction& tx) { pool.addUnchecked(tx.GetHash(), TestEntry().FromTx(tx)); }

    ReadStatus Fill(const PartiallyDownloadedBlock& partial, CBlock& block, const std::vector<CTransaction>& vMissing)
    {
        LOCK(cs_main);
        return partial.FillBlock(block, vMissing);
    }

    std::vector<CBlock> vChain;
    // Declared before the pool, which is given a pointer to it, so that it is destroyed after the
    // pool.
    TestChainRules rules;
    CTxMemPool pool{CFeeRate(1000)};
};

TEST_F(CompactBlockTest, RebuildsRealBlockFromPoolAndMissingTransactions)
{
    const CBlock& source = SpendBlock();
    ASSERT_EQ(3u, source.vtx.size());
    // Goes through the wire form, so that the receiving side works from the bytes alone.
    const auto cmpct = FromBytes<CBlockHeaderAndShortTxIDs>(Bytes(CBlockHeaderAndShortTxIDs(source)));
    EXPECT_EQ(3u, cmpct.BlockTxCount());

    // Must happen before InitData, which looks for matches in the pool. The coinbase comes
    // prefilled and this one from the pool, so only slot 2 stays empty.
    AddToPool(source.vtx[1]);
    PartiallyDownloadedBlock partial(&pool);
    ASSERT_EQ(READ_OK, partial.InitData(cmpct));
    EXPECT_EQ(1u, partial.PrefilledCount());
    EXPECT_EQ(1u, partial.MempoolCount());
    EXPECT_TRUE(partial.IsTxAvailable(0));
    EXPECT_TRUE(partial.IsTxAvailable(1));
    EXPECT_FALSE(partial.IsTxAvailable(2));

    CBlock block;
    // One slot is empty, so exactly one transaction is due: none is refused, and so are two, even
    // when both are the right one.
    EXPECT_EQ(READ_INVALID, Fill(partial, block, {}));
    EXPECT_EQ(READ_INVALID, Fill(partial, block, {source.vtx[2], source.vtx[2]}));
    // The wrong transaction breaks the Merkle root, which a short-id collision could also do: not the peer's fault.
    EXPECT_EQ(READ_FAILED, Fill(partial, block, {source.vtx[1]}));
    // The state survives failed attempts.
    ASSERT_EQ(READ_OK, Fill(partial, block, {source.vtx[2]}));
    EXPECT_EQ(source.GetHash(), block.GetHash());
    // The header hash does not cover everything in a block, so the full serialization is compared
    // as well.
    EXPECT_EQ(Bytes(source), Bytes(block));
}

TEST_F(CompactBlockTest, CoinbaseOnlyBlockNeedsNothing)
{
    const CBlock& source = vChain[0];
    ASSERT_EQ(1u, source.vtx.size());
    const CBlockHeaderAndShortTxIDs cmpct(source);
    PartiallyDownloadedBlock partial(&pool);
    ASSERT_EQ(READ_OK, partial.InitData(cmpct));
    CBlock block;
    // The coinbase travels prefilled, so a block with nothing else leaves no slot to fill, even
    // with an empty pool.
    ASSERT_EQ(READ_OK, Fill(partial, block, {}));
    EXPECT_EQ(Bytes(source), Bytes(block));
}

TEST_F(CompactBlockTest, ShortIdsMatchIndependentSipHash)
{
    const CBlock& source = SpendBlock();
    // Two compact forms of one block differ by their nonces, and each receiver derives its sender's keys.
    const CBlockHeaderAndShortTxIDs first(source), second(source);
    EXPECT_NE(Bytes(first), Bytes(second));
    for (const CBlockHeaderAndShortTxIDs* pCmpct : {&first, &second}) {
        const std::vector<unsigned char> vch = Bytes(*pCmpct);
        const auto received = FromBytes<CBlockHeaderAndShortTxIDs>(vch);
        uint64_t nNonce = 0;
        // The nonce follows the 80 bytes of the header. It is read from the wire because the
        // script needs the same value to derive the keys.
        memcpy(&nNonce, vch.data() + 80, 8); // little-endian host
        std::string strCommand = strprintf("%s %s/test/functional/test_framework/siphash.py %s %u", CORVANE_TEST_PYTHON,
                                           CORVANE_SOURCE_DIR, HexStr(vch.begin(), vch.begin() + 80), nNonce);
        std::string strExpected;
        // Starts at 1 because the coinbase is sent in full and needs no short id.
        for (size_t i = 1; i < source.vtx.size(); i++) {
            strCommand += " " + source.vtx[i].GetHash().GetHex();
            // A short id has 48 bits, hence 12 hex digits with leading zeros. The lines must match
            // the script's output exactly, newline included.
            strExpected += strprintf("%012x\n", received.GetShortID(source.vtx[i].GetHash()));
            EXPECT_EQ(pCmpct->GetShortID(source.vtx[i].GetHash()), received.GetShortID(source.vtx[i].GetHash()));
        }
        std::string strOutput;
        EXPECT_EQ(0, RunCommand(strCommand, &strOutput));
        EXPECT_EQ(strExpected, strOutput);
    }
}

TEST_F(CompactBlockTest, InitDataJudgesTheLayout)
{
    const CBlock& source = SpendBlock();
    const CTransaction& tx = source.vtx[0];
    const CTransaction nullTx;
    struct Case {
        const char* pszName;
        std::vector<uint64_t> vIds;
        std::vector<std::pair<uint64_t, CTransaction>> vPrefilled;
        ReadStatus status;
        // The slots expected to be filled. The pool is empty in this test, so these are just the
        // prefilled positions.
        std::vector<size_t> vAvailable;
    };
    // A prefilled position is the previous one plus the difference plus 1: 0,0,5 gives 0, 0+0+1=1
    // and 1+5+1=7, the last of 5+3=8 slots. With one short id, position 2 is out of reach because
    // slots 0 and 1 would both need an id. In the last case each difference fits 16 bits, but
    // 65535+0+1=65536 does not.
    const std::vector<Case> vCases = {
        {"differences 0,0,5 are positions 0,1,7", {1, 2, 3, 4, 5}, {{0, tx}, {0, tx}, {5, tx}}, READ_OK, {0, 1, 7}},
        {"a position no short id could reach", {1}, {{2, tx}}, READ_INVALID, {}},
        {"the last position reachable", {1}, {{1, tx}}, READ_OK, {1}},
        {"no transactions", {}, {}, READ_INVALID, {}},
        {"a null prefilled transaction", {1}, {{0, nullTx}}, READ_INVALID, {}},
        {"two equal short ids", {7, 7}, {{0, tx}}, READ_FAILED, {}},
        {"a position over 16 bits", std::vector<uint64_t>(70000, 0), {{65535, tx}, {0, tx}}, READ_INVALID, {}},
    };
    for (const Case& c : vCases) {
        std::vector<uint64_t> vIds = c.vIds;
        // The table holds 70000 zeros for this case. They are replaced by distinct ids, since
        // equal ones are a failure of their own. The count serves as the marker, so it has to
        // change in both places together.
        if (vIds.size() == 70000) {
            for (size_t i = 0; i < vIds.size(); i++)
                vIds[i] = i;
        }
        const auto cmpct = FromBytes<CBlockHeaderAndShortTxIDs>(RawCompact(source, vIds, c.vPrefilled));
        PartiallyDownloadedBlock partial(&pool);
        EXPECT_EQ(c.status, partial.InitData(cmpct)) << c.pszName;
        for (size_t n : c.vAvailable)
            EXPECT_TRUE(partial.IsTxAvailable(n)) << c.pszName << " slot " << n;
        if (c.status == READ_OK) {
            // Counting all the slots also shows that none outside the expected list is filled.
            size_t nAvailable = 0;
            for (size_t n = 0; n < cmpct.BlockTxCount(); n++)
                nAvailable += partial.IsTxAvailable(n);
            EXPECT_EQ(c.vAvailable.size(), nAvailable) << c.pszName;
        }
    }

    // A null header, and more transactions than the largest block can hold.
    CBlockHeader nullHeader;
    nullHeader.SetNull();
    PartiallyDownloadedBlock partial(&pool);
    EXPECT_EQ(READ_INVALID,
              partial.InitData(FromBytes<CBlockHeaderAndShortTxIDs>(RawCompact(nullHeader, {1}, {{0, tx}}))));
    // With the prefilled transaction this makes one more than the limit. Dropping one id below
    // gives exactly the limit, which must be accepted. The ids are distinct so that only the count
    // matters.
    std::vector<uint64_t> vMany(MAX_COMPACT_BLOCK_TXN);
    for (size_t i = 0; i < vMany.size(); i++)
        vMany[i] = i;
    PartiallyDownloadedBlock tooMany(&pool);
    EXPECT_EQ(READ_INVALID,
              tooMany.InitData(FromBytes<CBlockHeaderAndShortTxIDs>(RawCompact(source, vMany, {{0, tx}}))));
    vMany.pop_back();
    PartiallyDownloadedBlock justEnough(&pool);
    EXPECT_EQ(READ_OK, justEnough.InitData(FromBytes<CBlockHeaderAndShortTxIDs>(RawCompact(source, vMany, {{0, tx}}))));
}

// Reads hex as a payload of type T and returns the stream error, or "" when it reads.
template <typename T> std::string ReadError(const std::vector<unsigned char>& vch)
{
    CDataStream ss(vch, SERIALIZE_NETWORK, PROTOCOL_VERSION);
    T obj;
    try {
        ss >> obj;
    } catch (const std::exception& e) {
        return e.what();
    }
    // Bytes left over are not reported, unlike in FromBytes.
    return "";
}

// The differences are written unconverted after a 32-byte hash, so the count starts at offset 32.
std::vector<unsigned char> RawRequest(const std::vector<uint64_t>& vDiffs)
{
    CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    ss << uint256();
    WriteCompactSize(ss, vDiffs.size());
    for (uint64_t n : vDiffs)
        WriteCompactSize(ss, n);
    return std::vector<unsigned char>(ss.begin(), ss.end());
}

TEST(BlockTransactionsRequestTest, DifferentialIndexes)
{
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2}), FromBytes<BlockTransactionsRequest>(RawRequest({0, 0, 0})).vIndexes);
    // Each index is the previous one plus the difference plus 1: 3, 3+0+1=4, 4+5+1=10,
    // 10+65524+1=65535, the highest that fits.
    EXPECT_EQ((std::vector<uint16_t>{3, 4, 10, 65535}),
              FromBytes<BlockTransactionsRequest>(RawRequest({3, 0, 5, 65524})).vIndexes);
    EXPECT_EQ("index overflowed 16 bits", ReadError<BlockTransactionsRequest>(RawRequest({65536})));
    EXPECT_EQ("indexes overflowed 16 bits", ReadError<BlockTransactionsRequest>(RawRequest({65535, 0})));
    // Both differences fit 16 bits, but 60000+5535+1=65536 does not. The message differs from the
    // one for a single difference that is too large.
    EXPECT_EQ("indexes overflowed 16 bits", ReadError<BlockTransactionsRequest>(RawRequest({60000, 5535})));

    BlockTransactionsRequest req;
    req.vIndexes = {0, 7, 8, 65535};
    // Writing reverses the sum: 7-0-1=6, 8-7-1=0 and 65535-8-1=65526.
    EXPECT_EQ(RawRequest({0, 6, 0, 65526}), Bytes(req));

    // A count far beyond the data ends at the data, without reserving for the count.
    std::vector<unsigned char> vShort = RawRequest({1, 2});
    // 0xfe announces a four-byte count, low byte first, so the bytes inserted after it claim
    // 16777216 entries where two follow.
    vShort[32] = 0xfe;
    vShort.insert(vShort.begin() + 33, {0x00, 0x00, 0x00, 0x01});
    EXPECT_NE("", ReadError<BlockTransactionsRequest>(vShort));
}

TEST(CompactBlockWireTest, OverflowsAndTruncation)
{
    CBlockHeader header;
    header.nBits = 0x1f00ffff;
    const CTransaction tx(SpendTx({FreshOutPoint()}, {1000}));
    EXPECT_EQ("index overflowed 16-bits", ReadError<CBlockHeaderAndShortTxIDs>(RawCompact(header, {}, {{65536, tx}})));
    // Reading only checks that the position fits 16 bits. That no short id could reach it is for
    // InitData to judge.
    EXPECT_EQ("", ReadError<CBlockHeaderAndShortTxIDs>(RawCompact(header, {}, {{65535, tx}})));

    // A million claimed short ids with two present fail at the end of the data.
    std::vector<unsigned char> vch = RawCompact(header, {1, 2}, {});
    const size_t nCountAt = 80 + 8 + 1;
    // The one-byte count becomes 0xfe and four bytes are put in after it, 0x000f4240 with the low
    // byte first, which is 1000000.
    vch[nCountAt] = 0xfe;
    vch.insert(vch.begin() + nCountAt + 1, {0x40, 0x42, 0x0f, 0x00});
    EXPECT_NE("", ReadError<CBlockHeaderAndShortTxIDs>(vch));

    // Short ids travel as their low 48 bits, 6 bytes each.
    const std::vector<unsigned char> vIds = RawCompact(header, {0x0000a1b2c3d4e5f6ULL}, {});
    // The count of one id takes a single byte, so the id starts right after it, low byte first.
    EXPECT_EQ("f6e5d4c3b2a1", HexStr(vIds.begin() + nCountAt + 1, vIds.begin() + nCountAt + 7));
}

} // namespace
