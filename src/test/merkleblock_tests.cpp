/*
 * Tests partial Merkle trees, which prove that chosen transactions belong to a block, and the
 * Merkle blocks that carry them with a header. Helpers build small blocks with a correct root, and
 * trees are then made from match flags, a set of ids or a bloom filter. ExtractMatches walks a
 * tree back to its root and matches, which are compared with the block's own. Trees are also
 * passed through a network stream, both to check the wire format and to feed in malformed parts.
 */
#include "net/merkleblock.h"

#include "net/bloom.h"
#include "primitives/hash.h"
#include "primitives/merkle.h"
#include "primitives/script.h"
#include "primitives/streams.h"
#include "primitives/transaction.h"
#include "test/net_test_util.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

uint256 H(const uint256& left, const uint256& right)
{
    return Hash(left.begin(), left.end(), right.begin(), right.end());
}

// The number n goes into the value and the lock time, so different n give different ids. A null
// prevout is replaced by a made-up one, since a sole input with a null prevout would make the
// transaction a coinbase.
CTransaction Tx(uint32_t n, const COutPoint& prevout = COutPoint(), const CScript& scriptPubKey = CScript() << OP_1)
{
    CMutableTransaction tx;
    tx.vin.resize(1);
    tx.vin[0].prevout = prevout.IsNull() ? COutPoint(uint256S("1234"), n) : prevout;
    tx.vout.resize(1);
    tx.vout[0].nValue = 1000 + n;
    tx.vout[0].scriptPubKey = scriptPubKey;
    tx.nLockTime = n;
    return CTransaction(tx);
}

// The root is computed last, from the finished list; a test that changes vtx afterwards must
// compute it again.
CBlock Block(uint32_t nTx)
{
    CBlock block;
    block.nVersion = 7;
    block.nTime = 1600000000;
    block.nBits = 0x1f00ffff;
    for (uint32_t i = 0; i < nTx; ++i)
        block.vtx.push_back(Tx(i));
    block.hashMerkleRoot = BlockMerkleRoot(block);
    return block;
}

std::vector<uint256> Ids(const CBlock& block)
{
    std::vector<uint256> vIds;
    for (const CTransaction& tx : block.vtx)
        vIds.push_back(tx.GetHash());
    return vIds;
}

// A received tree of the given parts, as read from the wire.
CPartialMerkleTree Received(uint32_t nTotal, const std::vector<uint256>& vHashes, const Bytes& vFlagBytes)
{
    CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    // Writing the raw parts allows combinations that building from ids and matches would not
    // produce, such as a missing hash or a surplus flag byte.
    ss << nTotal << vHashes << vFlagBytes;
    CPartialMerkleTree tree;
    ss >> tree;
    return tree;
}

Bytes FlagBytes(const std::vector<bool>& vBits)
{
    // The size rounds up to whole bytes and bit i lands in byte i / 8, lowest bit first: {true,
    // false, true, true} becomes 0x0d.
    Bytes v((vBits.size() + 7) / 8);
    for (size_t i = 0; i < vBits.size(); ++i)
        v[i / 8] |= vBits[i] << (i % 8);
    return v;
}

} // namespace

TEST(MerkleBlockTest, OneTransaction)
{
    const CBlock block = Block(1);
    for (const bool fMatch : {false, true}) {
        // The lone leaf is also the root, so its hash is stored whether or not it matches, and the
        // single flag bit carries the answer.
        CPartialMerkleTree tree(Ids(block), {fMatch});
        EXPECT_EQ(tree.GetFlagBits(), std::vector<bool>{fMatch});
        EXPECT_EQ(tree.GetHashes(), Ids(block));
        std::vector<uint256> vMatch;
        std::vector<unsigned int> vIndex;
        EXPECT_EQ(tree.ExtractMatches(vMatch, vIndex), block.vtx[0].GetHash());
        EXPECT_EQ(vMatch.size(), fMatch ? 1u : 0u);
    }
}

TEST(MerkleBlockTest, ThirdOfThreeMatches)
{
    const CBlock block = Block(3);
    const std::vector<uint256> vIds = Ids(block);
    const CMerkleBlock merkleBlock(block, std::set<uint256>{vIds[2]});
    // Flags run depth first: the root leads to a match (1), the left pair does not (0) and is
    // stored as one hash, the right node does (1), and so does its leaf (1). The right node's
    // second child is a copy of the first, so it takes no flag or hash.
    EXPECT_EQ(merkleBlock.tree.GetFlagBits(), (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(merkleBlock.tree.GetHashes(), (std::vector<uint256>{H(vIds[0], vIds[1]), vIds[2]}));
    EXPECT_TRUE(merkleBlock.vMatchedTxs.empty()) << "a block built from ids lists no matches";

    CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    ss << merkleBlock;
    const std::string strHex = HexStr(ss.begin(), ss.end());
    const std::string strHeader = SerializedHex(static_cast<const CBlockHeader&>(block));
    ASSERT_EQ(strHeader.size(), 160u);
    // After the 80-byte header come the transaction count as four little-endian bytes, the number
    // of hashes, the hashes, the number of flag bytes and the flags 1, 0, 1, 1 packed into 0x0d.
    EXPECT_EQ(strHex, strHeader +
                          "03000000"
                          "02" +
                          HexStr(H(vIds[0], vIds[1])) + HexStr(vIds[2]) +
                          "01"
                          "0d");

    CMerkleBlock read;
    ss >> read;
    std::vector<uint256> vMatch;
    std::vector<unsigned int> vIndex;
    const uint256 root = read.tree.ExtractMatches(vMatch, vIndex);
    EXPECT_EQ(root, block.hashMerkleRoot);
    EXPECT_EQ(root, H(H(vIds[0], vIds[1]), H(vIds[2], vIds[2])));
    EXPECT_EQ(read.blockHeader.GetHash(), block.GetHash());
    EXPECT_EQ(vMatch, std::vector<uint256>{vIds[2]});
    EXPECT_EQ(vIndex, std::vector<unsigned int>{2});
}

TEST(MerkleBlockTest, NothingMatches)
{
    const CBlock block = Block(5);
    CPartialMerkleTree tree(Ids(block), std::vector<bool>(5, false));
    // With no match below the root the walk stops there, so five transactions shrink to one flag
    // and one hash.
    EXPECT_EQ(tree.GetFlagBits(), std::vector<bool>{false});
    EXPECT_EQ(tree.GetHashes(), std::vector<uint256>{block.hashMerkleRoot});
    // The stale entry shows that ExtractMatches empties the vector before filling it.
    std::vector<uint256> vMatch{uint256S("ff")};
    std::vector<unsigned int> vIndex;
    EXPECT_EQ(tree.ExtractMatches(vMatch, vIndex), block.hashMerkleRoot);
    EXPECT_TRUE(vMatch.empty());
}

// Trees of many sizes and match patterns, through the wire form and back.
TEST(MerkleBlockTest, RoundTripsProveTheRoot)
{
    std::mt19937 rng(7);
    for (uint32_t nTx : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 100u, 333u, 1000u}) {
        const CBlock block = Block(nTx);
        const std::vector<uint256> vIds = Ids(block);
        for (const double dMatchRate : {0.0, 0.1, 0.5, 1.0}) {
            std::vector<bool> vMatch(nTx);
            std::vector<uint256> vExpected;
            std::vector<unsigned int> vExpectedIndex;
            for (uint32_t i = 0; i < nTx; ++i) {
                // The draw lies in [0, 1), so a rate of 0.0 selects nothing and 1.0 selects every
                // transaction.
                vMatch[i] = std::uniform_real_distribution<double>(0, 1)(rng) < dMatchRate;
                if (vMatch[i]) {
                    vExpected.push_back(vIds[i]);
                    vExpectedIndex.push_back(i);
                }
            }
            CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
            ss << CPartialMerkleTree(vIds, vMatch);
            CPartialMerkleTree tree;
            ss >> tree;
            std::vector<uint256> vGot;
            std::vector<unsigned int> vIndex;
            EXPECT_EQ(tree.ExtractMatches(vGot, vIndex), block.hashMerkleRoot) << nTx << " " << dMatchRate;
            EXPECT_EQ(vGot, vExpected);
            EXPECT_EQ(vIndex, vExpectedIndex);
        }
    }
}

TEST(MerkleBlockTest, MalformedProofsYieldTheZeroHash)
{
    const CBlock block = Block(2);
    const std::vector<uint256> vIds = Ids(block);
    const CPartialMerkleTree good(vIds, {true, true});
    ASSERT_EQ(good.GetHashes(), vIds);
    const Bytes vFlags = FlagBytes(good.GetFlagBits());
    // The root and both leaves are flagged, which makes three set bits: 1 + 2 + 4 = 0x07.
    ASSERT_EQ(vFlags, Bytes{0x07});

    // A valid proof must use up its hashes and flag bytes exactly. Three flags leave five spare
    // bits in their byte, whose values are ignored, but a second byte would go unread and is
    // refused. Equal left and right children are refused too, because a repeated branch could pass
    // for a different transaction list with the same root.
    const struct {
        const char* pszName;
        CPartialMerkleTree tree;
        bool fValid;
    } cases[] = {
        {"as built", Received(2, vIds, vFlags), true},
        {"padding bits set in the last byte", Received(2, vIds, Bytes{0xff}), true},
        {"a whole extra byte of flags", Received(2, vIds, Bytes{0x07, 0x00}), false},
        {"an extra hash", Received(2, {vIds[0], vIds[1], vIds[1]}, vFlags), false},
        {"a hash missing", Received(2, {vIds[0]}, vFlags), false},
        {"flags missing", Received(2, vIds, Bytes{}), false},
        {"duplicated right branch", Received(2, {vIds[0], vIds[0]}, vFlags), false},
        {"no transactions", Received(0, {}, Bytes{}), false},
        {"more hashes than transactions", Received(1, vIds, vFlags), false},
        {"16667 transactions", Received(16667, {block.hashMerkleRoot}, Bytes{0x00}), false},
        {"never built or read", CPartialMerkleTree(), false},
    };
    for (auto c : cases) {
        std::vector<uint256> vMatch;
        std::vector<unsigned int> vIndex;
        const uint256 root = c.tree.ExtractMatches(vMatch, vIndex);
        EXPECT_EQ(root, c.fValid ? block.hashMerkleRoot : uint256()) << c.pszName;
    }

    // The largest proof that is checked at all.
    std::vector<uint256> vMany;
    // Distinct ids matter here, because equal siblings would make the proof invalid.
    for (uint32_t i = 0; i < 16666; ++i) {
        uint256 id;
        WriteLE32(id.begin(), i + 1);
        vMany.push_back(id);
    }
    std::vector<bool> vMatch(16666, false);
    // Matching the last leaf sends the walk down the right edge, where nodes get paired with
    // themselves: 16666 leaves give 8333 nodes, an odd number.
    vMatch[16665] = true;
    CPartialMerkleTree largest(vMany, vMatch);
    std::vector<uint256> vGot;
    std::vector<unsigned int> vIndex;
    EXPECT_EQ(largest.ExtractMatches(vGot, vIndex), ComputeMerkleRoot(vMany));
    EXPECT_EQ(vIndex, std::vector<unsigned int>{16665});

    // A block of no transactions gives a tree that proves nothing, and does not crash.
    CPartialMerkleTree empty(std::vector<uint256>{}, std::vector<bool>{});
    EXPECT_EQ(empty.ExtractMatches(vGot, vIndex), uint256());
}

// A filter that adds the outpoints it matches catches the spend of a matched payment later in the same
// block.
TEST(MerkleBlockTest, FilteredBlockFollowsSpendsWithinTheBlock)
{
    const Bytes vchKey(33, 0x03);
    CBlock block = Block(3);
    const CTransaction pay = Tx(100, COutPoint(), CScript() << vchKey << OP_CHECKSIG);
    const CTransaction spend = Tx(101, COutPoint(pay.GetHash(), 0));
    // The payment goes to position 1 and the spend to the end, giving positions 1 and 4 of five;
    // the payment has to come first so that its outpoint is in the filter when the spend is
    // tested.
    block.vtx.insert(block.vtx.begin() + 1, pay);
    block.vtx.push_back(spend);
    block.hashMerkleRoot = BlockMerkleRoot(block);

    // The tiny false-positive rate keeps the three unrelated transactions from matching by chance.
    // The spend does not contain the key, so it can match only through the outpoint added by
    // BLOOM_UPDATE_ALL.
    CBloomFilter filter(10, 0.000001, 0, BLOOM_UPDATE_ALL);
    filter.insert(vchKey);
    const CMerkleBlock merkleBlock(block, filter);
    ASSERT_EQ(merkleBlock.vMatchedTxs.size(), 2u);
    EXPECT_EQ(merkleBlock.vMatchedTxs[0], std::make_pair(1u, pay.GetHash()));
    EXPECT_EQ(merkleBlock.vMatchedTxs[1], std::make_pair(4u, spend.GetHash()));
    EXPECT_EQ(merkleBlock.blockHeader.hashMerkleRoot, block.hashMerkleRoot);

    CPartialMerkleTree tree = merkleBlock.tree;
    std::vector<uint256> vMatch;
    std::vector<unsigned int> vIndex;
    EXPECT_EQ(tree.ExtractMatches(vMatch, vIndex), block.hashMerkleRoot);
    EXPECT_EQ(vIndex, (std::vector<unsigned int>{1, 4}));

    // A peer that loaded no filter has the default one, which matches every transaction.
    CBloomFilter everything;
    EXPECT_EQ(CMerkleBlock(block, everything).vMatchedTxs.size(), block.vtx.size());
}
