/*
 * Tests how block headers and blocks are hashed, serialized, read back and printed. Expected
 * header hashes come from a Python process, so the digests are compared with a second
 * implementation instead of stored constants. Small builders supply a fixed header and three
 * shapes of transaction, and the tests vary the version, signature or transaction list from there.
 * Size and offset checks rest on an 80-byte header followed by a transaction count, the
 * transactions and a signature with its length, where an empty list or signature costs one zero
 * byte.
 */
#include "primitives/block.h"

#include "primitives/streams.h"
#include "test/command_test_util.h"
#include "test/serialize_test_util.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

const uint256 HASH_PREV = uint256S("00000a1b2c3d4e5f60718293a4b5c6d7e8f90011223344556677889900aabbcc");
const uint256 HASH_ROOT = uint256S("f0e1d2c3b4a5968778695a4b3c2d1e0ff0e1d2c3b4a5968778695a4b3c2d1e0f");

CBlockHeader Header(int32_t nVersion)
{
    CBlockHeader header;
    header.nVersion = nVersion;
    header.hashPrevBlock = HASH_PREV;
    header.hashMerkleRoot = HASH_ROOT;
    // Four different bytes make the byte order visible: serialized little-endian, the time reads
    // 5a5b5c5d.
    header.nTime = 0x5d5c5b5a;
    header.nBits = 0x0e0fffff;
    header.nNonce = 0x01020304;
    return header;
}

// Hex in storage order, the order in which hashlib prints a digest. ToString shows a uint256
// reversed, so it would not match the Python output.
std::string StoredHex(const uint256& hash) { return HexStr(hash.begin(), hash.end()); }

// SHA-256d and scrypt(N 1024, r 1, p 1) of each input, as the system python computes them.
std::vector<std::pair<std::string, std::string>> PythonHeaderHashes(const std::vector<std::vector<unsigned char>>& vIn)
{
    std::vector<std::pair<std::string, std::string>> vOut;
    for (const std::string& str : PythonLinesPerInput("import hashlib\n",
                                                      "hashlib.sha256(hashlib.sha256(x).digest()).hexdigest(), "
                                                      "hashlib.scrypt(x, salt=x, n=1024, r=1, p=1, dklen=32).hex()",
                                                      vIn)) {
        const size_t nSpace = str.find(' ');
        // A line without a space is dropped, so a failed Python run gives a shorter list, which
        // the caller's size check catches before indexing.
        if (nSpace != std::string::npos) vOut.emplace_back(str.substr(0, nSpace), str.substr(nSpace + 1));
    }
    return vOut;
}

CTransaction Coinbase(uint32_t nTime)
{
    CMutableTransaction tx;
    tx.nTime = nTime;
    // The default COutPoint is null, and a single null input is what makes a transaction a
    // coinbase.
    tx.vin.emplace_back(COutPoint(), CScript(ParseHex("04ffff001d0104")));
    tx.vout.emplace_back(0, CScript());
    return CTransaction(tx);
}

CTransaction Coinstake()
{
    CMutableTransaction tx;
    tx.nTime = 0x5d5c5b5a;
    tx.vin.emplace_back(HASH_PREV, 1);
    // An empty first output behind a real input marks a coinstake; the reward sits in the second
    // output.
    tx.vout.emplace_back(0, CScript());
    tx.vout.emplace_back(7 * ONE_COIN, CScript(ParseHex("21aa")));
    return CTransaction(tx);
}

CTransaction Ordinary()
{
    CMutableTransaction tx;
    tx.vin.emplace_back(HASH_PREV, 0);
    tx.vout.emplace_back(ONE_COIN, CScript(ParseHex("51")));
    return CTransaction(tx);
}

TEST(BlockTest, HeaderHashIsSha256dAboveVersion6ElseScrypt)
{
    const int32_t nMax = std::numeric_limits<int32_t>::max(), nMin = std::numeric_limits<int32_t>::min();
    // The boundary lies between 6 and 7 and the comparison is signed: read as unsigned, -1 would
    // count as a huge version and be hashed with SHA-256d.
    const int32_t versions[] = {7, 8, nMax, 6, 1, 0, -1, nMin};
    std::vector<std::vector<unsigned char>> vHeaders;
    for (int32_t nVersion : versions) {
        vHeaders.push_back(SerializedBytes(Header(nVersion)));
        ASSERT_EQ(vHeaders.back().size(), 80u);
        // The time starts at byte 68, after 4 bytes of version and two hashes of 32 bytes.
        EXPECT_EQ(HexStr(vHeaders.back().begin() + 68, vHeaders.back().begin() + 72), "5a5b5c5d");
    }
    const auto vExpected = PythonHeaderHashes(vHeaders);
    ASSERT_EQ(vExpected.size(), vHeaders.size()) << "the python reference did not answer";
    for (size_t i = 0; i < vHeaders.size(); i++) {
        const int32_t nVersion = versions[i];
        const CBlockHeader header = Header(nVersion);
        EXPECT_EQ(StoredHex(header.GetHash()), nVersion > 6 ? vExpected[i].first : vExpected[i].second)
            << "version " << nVersion;
        EXPECT_EQ(StoredHex(header.GetPoWHash()), vExpected[i].second) << "version " << nVersion;
    }
}

TEST(BlockTest, SignatureGrowsTheBlockButNotItsHash)
{
    const CBlock blockBare(Header(7));
    const std::vector<unsigned char> vchBare = SerializedBytes(blockBare);
    ASSERT_EQ(vchBare.size(), 82u);
    // The two zero bytes are the transaction count and the signature length.
    EXPECT_EQ(HexStr(vchBare.begin() + 80, vchBare.end()), "0000");
    EXPECT_EQ(std::vector<unsigned char>(vchBare.begin(), vchBare.begin() + 80), SerializedBytes(Header(7)));

    // The length prefix grows from one byte to three at 253: 252 signature bytes give 82 + 252 =
    // 334, while 253 give 82 + 253 + 2 = 337.
    for (size_t nSig : {1, 72, 252, 253, 300}) {
        CBlock block(Header(7));
        block.vchBlockSig.assign(nSig, 0x30);
        EXPECT_EQ(block.GetHash(), blockBare.GetHash());
        EXPECT_EQ(SerializedBytes(block).size(), 82 + nSig + (nSig >= 253 ? 2 : 0)) << nSig << " signature bytes";
    }

    // A header list: each entry is the header and two empty counts.
    const std::vector<CBlock> vHeaders{CBlock(Header(7)), CBlock(Header(1))};
    EXPECT_EQ(SerializedBytes(vHeaders).size(), 1 + 2 * 82u);
}

TEST(BlockTest, BlocksRoundTrip)
{
    CBlock blockGenesis(Header(1));
    blockGenesis.hashPrevBlock.SetNull();
    blockGenesis.vtx.push_back(Coinbase(blockGenesis.nTime));
    // With a single transaction the merkle root is that transaction's hash.
    blockGenesis.hashMerkleRoot = blockGenesis.vtx[0].GetHash();

    CBlock blockStaked(Header(7));
    // The root stays HASH_ROOT, which does not belong to these transactions; reading a block back
    // does not compare them.
    blockStaked.vtx = {Coinbase(0x5d5c5b5a), Coinstake(), Ordinary()};
    blockStaked.vchBlockSig.assign(71, 0x30);
    blockStaked.fChecked = true;

    for (const CBlock* pblock : {&blockGenesis, &blockStaked}) {
        const std::vector<unsigned char> vch = SerializedBytes(*pblock);
        CDataStream ss(vch, SERIALIZE_DISK, PROTOCOL_VERSION);
        CBlock blockRead;
        ss >> blockRead;
        EXPECT_TRUE(ss.empty());
        // Writing the copy again and comparing bytes covers the serialized fields at once.
        EXPECT_EQ(SerializedBytes(blockRead), vch);
        EXPECT_EQ(blockRead.GetHash(), pblock->GetHash());
        EXPECT_EQ(blockRead.vchBlockSig, pblock->vchBlockSig);
        EXPECT_FALSE(blockRead.fChecked) << "the checked flag stays in memory";
        ASSERT_EQ(blockRead.vtx.size(), pblock->vtx.size());
        for (size_t i = 0; i < blockRead.vtx.size(); i++)
            EXPECT_EQ(blockRead.vtx[i].GetHash(), pblock->vtx[i].GetHash()) << "transaction " << i;
    }

    // The genesis coinbase is a version-1 transaction: its time follows its version in the block.
    const std::vector<unsigned char> vch = SerializedBytes(blockGenesis);
    // One transaction, version 1, then its time.
    EXPECT_EQ(HexStr(vch.begin() + 80, vch.begin() + 89), "01010000005a5b5c5d");
    EXPECT_EQ(blockGenesis.GetHash(), blockGenesis.GetPoWHash());

    // Dropping the last byte removes the zero that stands for an empty signature.
    CDataStream ssShort(vch.begin(), vch.end() - 1, SERIALIZE_DISK, PROTOCOL_VERSION);
    CBlock blockShort;
    EXPECT_THROW(ssShort >> blockShort, std::ios_base::failure) << "the signature count is missing";

    // Cut inside the third transaction: the two before it stay, with their txids.
    const std::vector<unsigned char> vchStaked = SerializedBytes(blockStaked);
    // 81 is the header plus a one-byte transaction count. Three more bytes end inside the third
    // transaction's four-byte version, so its first field already fails.
    const size_t nCut =
        81 + SerializedBytes(blockStaked.vtx[0]).size() + SerializedBytes(blockStaked.vtx[1]).size() + 3;
    CDataStream ssCut(vchStaked.begin(), vchStaked.begin() + nCut, SERIALIZE_DISK, PROTOCOL_VERSION);
    CBlock blockCut;
    EXPECT_THROW(ssCut >> blockCut, std::ios_base::failure);
    // The vector already holds the third entry when reading it throws.
    ASSERT_EQ(blockCut.vtx.size(), 3u);
    EXPECT_EQ(blockCut.vtx[0].GetHash(), blockStaked.vtx[0].GetHash());
    EXPECT_EQ(blockCut.vtx[1].GetHash(), blockStaked.vtx[1].GetHash());
}

TEST(BlockTest, ProofOfStakeIsASecondTransactionThatStakes)
{
    const struct {
        std::string strName;
        std::vector<CTransaction> vtx;
        bool fProofOfStake;
    } cases[] = {
        {"no transactions", {}, false},
        {"coinbase only", {Coinbase(0)}, false},
        {"coinbase and coinstake", {Coinbase(0), Coinstake()}, true},
        {"coinstake first, alone", {Coinstake()}, false},
        {"coinstake third", {Coinbase(0), Ordinary(), Coinstake()}, false},
    };
    for (const auto& c : cases) {
        CBlock block(Header(7));
        block.vtx = c.vtx;
        EXPECT_EQ(block.IsProofOfStake(), c.fProofOfStake) << c.strName;
        // The two predicates are opposites, so a block without transactions counts as proof of
        // work.
        EXPECT_EQ(block.IsProofOfWork(), !c.fProofOfStake) << c.strName;
    }
}

TEST(BlockTest, NullHeadersAndHeaderCopies)
{
    CBlockHeader header;
    EXPECT_TRUE(header.IsNull());
    EXPECT_EQ(SerializedBytes(header), std::vector<unsigned char>(80, 0));
    // nBits alone is enough to end the null state.
    header.nBits = 1;
    EXPECT_FALSE(header.IsNull());

    CBlock block(Header(7));
    block.vtx.push_back(Coinbase(0));
    EXPECT_EQ(SerializedBytes(block.GetBlockHeader()), SerializedBytes(Header(7)));
    block.SetNull();
    EXPECT_TRUE(block.IsNull());
    EXPECT_TRUE(block.vtx.empty());
    EXPECT_EQ(SerializedBytes(block).size(), 82u);
}

TEST(BlockTest, DebugText)
{
    CBlock block(Header(7));
    block.vtx.push_back(Coinbase(0x5d5c5b5a));
    block.vchBlockSig = ParseHex("3045");
    // The version prints as eight hex digits but time and nonce in decimal: 0x5d5c5b5a is
    // 1566333786 and 0x01020304 is 16909060.
    EXPECT_EQ(block.ToString(), "CBlock(hash=" + block.GetHash().ToString() + ", ver=0x00000007, hashPrevBlock=" +
                                    HASH_PREV.ToString() + ", hashMerkleRoot=" + HASH_ROOT.ToString() +
                                    ", nTime=1566333786, nBits=0e0fffff, nNonce=16909060, vtx=1, vchBlockSig=3045)\n"
                                    "  " +
                                    block.vtx[0].ToString() + "\n");

    const CBlock blockEmpty(Header(-1));
    const std::string str = blockEmpty.ToString();
    EXPECT_NE(str.find(", ver=0xffffffff, "), std::string::npos) << str;
    const std::string strEnd = ", vtx=0, vchBlockSig=)\n";
    // Stops here on a short text, since the unsigned subtraction below would wrap.
    ASSERT_GE(str.size(), strEnd.size());
    EXPECT_EQ(str.substr(str.size() - strEnd.size()), strEnd);
}

} // namespace
