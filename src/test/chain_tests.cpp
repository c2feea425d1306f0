/*
 * Exercises the block tree node and the active chain laid over it: skip pointers, ancestor lookup,
 * locators, fork finding, time limits, work, status bits and byte forms. Tests that need linked
 * blocks get them from TestBlockTree, which owns nodes and hashes and hands out raw pointers, so a
 * tree must outlive the CChain objects and pointers that refer into it. Expected results are
 * literal heights, times and hex, or come from a plain walk over pprev. A CChain is driven through
 * SetTip alone, and its queries are then compared with nodes of the tree.
 */
#include "consensus/chain.h"

#include "consensus/chainparams.h"
#include "primitives/streams.h"
#include "util/tinyformat.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A block tree owned by the test, with nodes linked the way header acceptance links them.
class TestBlockTree
{
    // Nodes and hashes sit behind unique_ptr so that their addresses survive growth of the
    // vectors; pprev, pskip and pBlockHash are raw pointers into them.
    std::vector<std::unique_ptr<CBlockIndex>> vNodes;
    std::vector<std::unique_ptr<uint256>> vHashes;

public:
    // Lets a test turn hashes back into heights. Branches may hold several hashes of one height,
    // which is why the hash is the key.
    std::map<uint256, int> mapHeights;

    // The order of the assignments matters: the height comes from the parent, the skip pointer
    // needs parent and height, and the work needs nBits. A null parent starts a new genesis at
    // height 0, so one tree object can hold several unrelated roots.
    CBlockIndex* Add(CBlockIndex* pprev, uint32_t nTime = 0, uint32_t nStatus = 0, uint32_t nBits = 0x1f00ffff)
    {
        // The size is read before the push, so hashes count up from 1: each is unique within the
        // tree and none is the null hash.
        vHashes.push_back(std::make_unique<uint256>(ArithToUint256(arith_uint256(vHashes.size() + 1))));
        vNodes.push_back(std::make_unique<CBlockIndex>());
        CBlockIndex* pindex = vNodes.back().get();
        pindex->pBlockHash = vHashes.back().get();
        pindex->pprev = pprev;
        pindex->nHeight = pprev ? pprev->nHeight + 1 : 0;
        pindex->nTime = nTime;
        pindex->nStatus = nStatus;
        pindex->nBits = nBits;
        pindex->BuildSkip();
        // Work is cumulative and includes the block itself. With the default nBits a block adds
        // 65537, so height 2 carries 3 * 65537 = 196611.
        pindex->nChainWork = (pprev ? pprev->nChainWork : arith_uint256(0)) + GetBlockProof(*pindex);
        mapHeights[pindex->GetBlockHash()] = pindex->nHeight;
        return pindex;
    }

    // Appends n blocks after pfrom (a new genesis when null) and returns the last.
    CBlockIndex* Extend(CBlockIndex* pfrom, int n)
    {
        // With n = 0 the starting block itself comes back. From null the first block is the
        // genesis, so n blocks end at height n - 1.
        for (int i = 0; i < n; i++)
            pfrom = Add(pfrom);
        return pfrom;
    }

    std::vector<int> Heights(const CBlockLocator& locator) const
    {
        // Heights come out in locator order. The lookup uses at(), which throws for a hash the
        // tree did not make instead of inserting a zero height.
        std::vector<int> vHeights;
        for (const uint256& hash : locator.vBlockHashes)
            vHeights.push_back(mapHeights.at(hash));
        return vHeights;
    }
};

// From height 2 up, the table follows two bit rules. An even height drops its lowest set bit: 100
// = 64 + 32 + 4 gives 96. An odd height takes the even number below it, drops the two lowest set
// bits and adds 1: 101 goes 100, 96, 64, then 65.
TEST(ChainTest, SkipPointersLandOnTheDocumentedHeights)
{
    // Height -> skip height, as BuildSkip sets it.
    const std::pair<int, int> cases[] = {{1, 0},   {2, 0},  {3, 1},  {4, 0},    {5, 1},    {6, 4},
                                         {7, 1},   {8, 0},  {9, 1},  {10, 8},   {12, 8},   {13, 1},
                                         {14, 12}, {15, 9}, {16, 0}, {100, 96}, {101, 65}, {1000, 992}};
    TestBlockTree tree;
    CBlockIndex* pgenesis = tree.Add(nullptr);
    CBlockIndex* ptip = tree.Extend(pgenesis, 1000);
    EXPECT_EQ(pgenesis->pskip, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const CBlockIndex* pindex = ptip->GetAncestor(c.first);
        ASSERT_NE(pindex, nullptr);
        // Both pointers are asserted, not just expected, because the next line dereferences them.
        ASSERT_NE(pindex->pskip, nullptr);
        EXPECT_EQ(pindex->pskip->nHeight, c.second);
    }
}

TEST(ChainTest, GetAncestorAgreesWithWalkingBack)
{
    TestBlockTree tree;
    CBlockIndex* ptip = tree.Extend(nullptr, 10000);
    // The reference answer uses pprev only, so it doesn't depend on the skip pointers under test.
    // Extending from null by 10000 gives heights 0 to 9999, which exactly fill the vector.
    std::vector<const CBlockIndex*> vByHeight(10000);
    for (const CBlockIndex* p = ptip; p; p = p->pprev)
        vByHeight[p->nHeight] = p;

    // The fixed seed makes each run draw the same pairs, so a failure can be repeated.
    std::mt19937 rng(42);
    for (int i = 0; i < 2000; i++) {
        const CBlockIndex* pfrom = vByHeight[rng() % 10000];
        // The modulus is height + 1, which keeps the target between 0 and the block's own height;
        // the division is valid even from genesis.
        const int nTarget = static_cast<int>(rng() % (pfrom->nHeight + 1));
        EXPECT_EQ(pfrom->GetAncestor(nTarget), vByHeight[nTarget]);
    }
    EXPECT_EQ(ptip->GetAncestor(ptip->nHeight), ptip);
    EXPECT_EQ(ptip->GetAncestor(0), vByHeight[0]);
    // Heights outside the range 0 to the block's own give null, both below genesis and above the
    // block.
    EXPECT_EQ(ptip->GetAncestor(-1), nullptr);
    EXPECT_EQ(vByHeight[5]->GetAncestor(6), nullptr);
}

// A locator lists single steps first, then doubles the gap. From 20 it names the twelve blocks 20
// to 9, then steps 2 to 7 and 4 to 3; the next step of 8 would pass genesis, so it ends at 0.
// Genesis closes each list and appears once, even for a chain of one block.
TEST(ChainTest, LocatorsThinOutTowardsGenesis)
{
    struct Case {
        int nHeight;
        std::vector<int> vExpected;
    };
    const Case cases[] = {
        {0, {0}},
        {20, {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 7, 3, 0}},
        {100, {100, 99, 98, 97, 96, 95, 94, 93, 92, 91, 90, 89, 87, 83, 75, 59, 27, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nHeight);
        TestBlockTree tree;
        // One more block than the height, since genesis is height 0.
        CBlockIndex* ptip = tree.Extend(nullptr, c.nHeight + 1);
        CChain chain;
        chain.SetTip(ptip);
        EXPECT_EQ(tree.Heights(chain.GetLocator()), c.vExpected);

        // A block off the active chain gets the same shape through its ancestors.
        CBlockIndex* pfork = tree.Extend(ptip->GetAncestor(c.nHeight / 2), c.nHeight - c.nHeight / 2);
        // The fork leaves the chain halfway and regains the tip's height: for 100 it branches at
        // 50 and adds 50 blocks. Equal heights let both locators share one expected list, though
        // their hashes differ above the branch. For height 0 nothing is added and pfork is the tip
        // itself.
        const CBlockLocator locator = chain.GetLocator(pfork);
        EXPECT_EQ(tree.Heights(locator), c.vExpected);
        EXPECT_EQ(locator.vBlockHashes.front(), pfork->GetBlockHash());
    }
    EXPECT_TRUE(CChain().GetLocator().IsNull());
}

TEST(ChainTest, ActiveChainFollowsItsTip)
{
    TestBlockTree tree;
    CBlockIndex* pgenesis = tree.Add(nullptr);
    CBlockIndex* pmain = tree.Extend(pgenesis, 10);
    // The branch shares heights 0 to 6 and has its own blocks at 7 to 12, so it overtakes pmain,
    // which ends at 10.
    CBlockIndex* pfork = tree.Extend(pmain->GetAncestor(6), 6);
    CBlockIndex* pother = tree.Add(nullptr); // a genesis of another tree

    CChain chain;
    // An empty chain reports height -1, one below genesis, and its lookups give null.
    EXPECT_EQ(chain.Height(), -1);
    EXPECT_EQ(chain.PublishedHeight(), -1);
    EXPECT_EQ(chain.Tip(), nullptr);
    EXPECT_EQ(chain.Genesis(), nullptr);
    EXPECT_EQ(chain.FindFork(pmain), nullptr);

    chain.SetTip(pmain);
    EXPECT_EQ(chain.Height(), 10);
    EXPECT_EQ(chain.PublishedHeight(), 10);
    EXPECT_EQ(chain.Genesis(), pgenesis);
    EXPECT_EQ(chain.Tip(), pmain);
    // Indexing is bounds checked on both sides: with a tip at 10, both -1 and 11 give null.
    EXPECT_EQ(chain[-1], nullptr);
    EXPECT_EQ(chain[11], nullptr);
    EXPECT_EQ(chain[7], pmain->GetAncestor(7));
    EXPECT_TRUE(chain.Contains(pmain->GetAncestor(3)));
    EXPECT_FALSE(chain.Contains(pfork));
    EXPECT_FALSE(chain.Contains(nullptr));
    EXPECT_EQ(chain.Next(pmain->GetAncestor(3)), pmain->GetAncestor(4));
    // Null has two meanings here: the tip has no successor, and a block outside the chain has none
    // in it.
    EXPECT_EQ(chain.Next(pmain), nullptr);
    EXPECT_EQ(chain.Next(pfork), nullptr);
    // For a block in the chain the fork point is the block itself; for one outside it is the
    // nearest ancestor inside.
    EXPECT_EQ(chain.FindFork(pmain->GetAncestor(5)), pmain->GetAncestor(5));
    EXPECT_EQ(chain.FindFork(pfork), pmain->GetAncestor(6));
    // The other genesis also has height 0, but it is a different node, so there is no shared block
    // to return.
    EXPECT_EQ(chain.FindFork(pother), nullptr);
    EXPECT_EQ(chain.FindFork(nullptr), nullptr);

    // Moving to the longer fork replaces the entries above the fork point only.
    chain.SetTip(pfork);
    EXPECT_EQ(chain.Height(), 12);
    EXPECT_EQ(chain.PublishedHeight(), 12);
    EXPECT_EQ(chain[6], pmain->GetAncestor(6));
    EXPECT_EQ(chain[7], pfork->GetAncestor(7));
    EXPECT_FALSE(chain.Contains(pmain));
    // The roles are now swapped: pmain is off the chain, yet its fork point is still the block at
    // height 6.
    EXPECT_EQ(chain.FindFork(pmain), pmain->GetAncestor(6));

    // The tip may also move back to an ancestor. Entries above height 2 must then drop out, so the
    // fork point of pfork falls from 6 to the new tip.
    chain.SetTip(pmain->GetAncestor(2));
    EXPECT_EQ(chain.Height(), 2);
    EXPECT_EQ(chain.PublishedHeight(), 2);
    EXPECT_EQ(chain.Tip(), pmain->GetAncestor(2));
    EXPECT_EQ(chain.FindFork(pfork), pmain->GetAncestor(2));

    chain.SetTip(nullptr);
    EXPECT_EQ(chain.Height(), -1);
    EXPECT_EQ(chain.PublishedHeight(), -1);
}

TEST(ChainTest, LastCommonAncestorOfTwoBranches)
{
    TestBlockTree tree;
    CBlockIndex* pmain = tree.Extend(nullptr, 2000);
    // The branches end at different heights, 1999 and 1534, so the search has to bring them level
    // before it can compare nodes. The swapped call checks that the order of arguments doesn't
    // matter.
    CBlockIndex* pfork = tree.Extend(pmain->GetAncestor(1234), 300);
    EXPECT_EQ(LastCommonAncestor(pmain, pfork), pmain->GetAncestor(1234));
    EXPECT_EQ(LastCommonAncestor(pfork, pmain), pmain->GetAncestor(1234));
    // When one block is an ancestor of the other, that ancestor is the answer.
    EXPECT_EQ(LastCommonAncestor(pmain, pmain->GetAncestor(17)), pmain->GetAncestor(17));
    EXPECT_EQ(LastCommonAncestor(pmain, pmain), pmain);
}

TEST(ChainTest, MedianTimePast)
{
    struct Case {
        std::vector<uint32_t> vTimes; // genesis first
        int64_t nExpected;
    };
    // The median is the sorted entry at index count / 2. For 100 and 90 that is index 1 of 90,
    // 100, so 100; for four times it is index 2 of 10, 20, 30, 40, so 30. With eleven it is index
    // 5 of 1 to 11, so 6.
    const Case cases[] = {
        {{100}, 100},
        {{100, 90}, 100},
        {{10, 40, 20, 30}, 30},
        // Only the last eleven count: the leading 1000s are out of reach.
        {{1000, 1000, 1000, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 6},
    };
    for (const Case& c : cases) {
        TestBlockTree tree;
        CBlockIndex* pindex = nullptr;
        for (uint32_t nTime : c.vTimes)
            pindex = tree.Add(pindex, nTime);
        EXPECT_EQ(pindex->GetMedianTimePast(), c.nExpected);
    }
}

TEST(ChainTest, PastTimeLimitIsOwnTimeOnceProtocolV2Holds)
{
    TestBlockTree tree;
    CBlockIndex* pindex = tree.Add(tree.Add(tree.Add(nullptr, 300), 100), 200);
    EXPECT_EQ(pindex->GetPastTimeLimit(false), 200);
    // The times sort to 100, 200, 300 before this change and to 100, 150, 300 after it. The median
    // follows from 200 to 150, so it is worked out from the current nTime on each call.
    pindex->nTime = 150;
    EXPECT_EQ(pindex->GetPastTimeLimit(false), 150);
    EXPECT_EQ(pindex->GetPastTimeLimit(true), 150);
}

// The network decides: on regression test V2 starts after 1407053625 and skips 1407053678.
TEST(ChainTest, PastTimeLimitAsksTheNetwork)
{
    // The two earlier blocks have later times, so the median of three is 1407053700 and can be
    // told from the block's own time. The first and third cases expect the median, the others
    // their own time.
    const std::pair<uint32_t, int64_t> cases[] = {
        {1407053625, 1407053700}, {1407053626, 1407053626}, {1407053678, 1407053700}, {1407053679, 1407053679}};
    // The overload without arguments reads the selected network, so the selection must be made
    // before the loop.
    SelectParams("regtest");
    for (const auto& c : cases) {
        TestBlockTree tree;
        CBlockIndex* pindex = tree.Add(tree.Add(tree.Add(nullptr, 1407053900), 1407053700), c.first);
        EXPECT_EQ(pindex->GetPastTimeLimit(Params("regtest").GetConsensus()), c.second) << c.first;
        EXPECT_EQ(pindex->GetPastTimeLimit(), c.second) << c.first;
    }
}

TEST(ChainTest, BlockProofOfCompactTargets)
{
    // Proof is 2^256 / (target + 1), rounded down. For 0x1f00ffff the target is 0xffff * 2^224,
    // which leaves about 2^32 / 65535 = 65537. A target that can't be used counts as no work, not
    // as an error.
    const std::pair<uint32_t, uint64_t> cases[] = {
        {0x1e0fffff, 1048577}, {0x1f00ffff, 65537}, {0x1d00ffff, 0x100010001ULL}, {0, 0},
        {0x04923456, 0},       {0xff123456, 0}, // zero, negative, overflowing
    };
    for (const auto& c : cases) {
        CBlockIndex index;
        index.nBits = c.first;
        EXPECT_EQ(GetBlockProof(index), arith_uint256(c.second)) << std::hex << c.first;
    }
}

TEST(ChainTest, BlockProofEquivalentTime)
{
    CBlockIndex tip, low, high;
    tip.nBits = 0x1f00ffff; // proof 65537
    // The work gap is 10 - 4 = 6 blocks of the tip's proof, so at 64 seconds a block it is worth 6
    // * 64 = 384 seconds. The sign follows the order of the first two arguments.
    low.nChainWork = arith_uint256(65537) * 4;
    high.nChainWork = arith_uint256(65537) * 10;
    EXPECT_EQ(GetBlockProofEquivalentTime(high, low, tip, 64), 384);
    EXPECT_EQ(GetBlockProofEquivalentTime(low, high, tip, 64), -384);
    EXPECT_EQ(GetBlockProofEquivalentTime(low, low, tip, 64), 0);
    // The network's spacing from protocol V2 on: 60 s on main, 64 s on regression test.
    EXPECT_EQ(GetBlockProofEquivalentTime(high, low, tip, Params("main").GetConsensus()), 360);
    EXPECT_EQ(GetBlockProofEquivalentTime(high, low, tip, Params("regtest").GetConsensus()), 384);

    // About 2^100 * 64 / 65537 is near 2^90 seconds, too large for int64_t. The result is clamped,
    // and the negative side stops at -max, so both directions have the same magnitude.
    high.nChainWork = arith_uint256(1) << 100;
    EXPECT_EQ(GetBlockProofEquivalentTime(high, low, tip, 64), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(GetBlockProofEquivalentTime(low, high, tip, 64), -std::numeric_limits<int64_t>::max());
}

TEST(ChainTest, LastBlockOfAKind)
{
    TestBlockTree tree;
    CBlockIndex* pgenesis = tree.Add(nullptr);
    CBlockIndex* pstake = tree.Add(pgenesis, 0, BLOCK_IS_PROOF_OF_STAKE);
    // The stake block is at height 1 below two work blocks, so a search for stake must walk back
    // while a search for work stops at once.
    CBlockIndex* pwork = tree.Extend(pstake, 2);
    EXPECT_EQ(GetLastBlockIndex(pwork, true), pstake);
    EXPECT_EQ(GetLastBlockIndex(pwork, false), pwork);
    EXPECT_EQ(GetLastBlockIndex(pstake, false), pgenesis);
    // No stake block at all: the walk ends at genesis.
    EXPECT_EQ(GetLastBlockIndex(tree.Extend(nullptr, 3), true)->nHeight, 0);
    EXPECT_EQ(GetLastBlockIndex(nullptr, true), nullptr);
    EXPECT_TRUE(pstake->IsProofOfStake());
    EXPECT_FALSE(pwork->IsProofOfStake());
}

TEST(ChainTest, ValidityOnlyRisesAndFailureBlocksIt)
{
    CBlockIndex index;
    // The low bits of nStatus hold a validity level and the other bits are flags. IsValid compares
    // levels, and the level for transactions is enough for its default argument.
    index.nStatus = BLOCK_VALID_TRANSACTIONS | BLOCK_HAVE_DATA;
    EXPECT_TRUE(index.IsValid());
    EXPECT_FALSE(index.IsValid(BLOCK_VALID_SPENDS));
    // The return value tells whether the level changed, so a lower or equal level gives false.
    EXPECT_FALSE(index.RaiseValidity(BLOCK_VALID_HEADERS));
    EXPECT_TRUE(index.RaiseValidity(BLOCK_VALID_SIGNATURES));
    // Raising replaces the level alone; the data flag beside it has to survive.
    EXPECT_EQ(index.nStatus, static_cast<unsigned int>(BLOCK_VALID_SIGNATURES | BLOCK_HAVE_DATA));
    EXPECT_FALSE(index.RaiseValidity(BLOCK_VALID_SIGNATURES));

    // A failure bit overrides the level: even the lowest request is now refused, although
    // signatures had been reached.
    index.nStatus |= BLOCK_FAILED_ANCESTOR;
    EXPECT_FALSE(index.IsValid(BLOCK_VALID_HEADERS));
    index.nStatus = BLOCK_VALID_HEADERS | BLOCK_FAILED_SELF;
    EXPECT_FALSE(index.RaiseValidity(BLOCK_VALID_TRANSACTIONS));
    // A refused raise must leave the status exactly as it was.
    EXPECT_EQ(index.nStatus, static_cast<unsigned int>(BLOCK_VALID_HEADERS | BLOCK_FAILED_SELF));
}

TEST(ChainTest, HeaderRebuiltFromTheNode)
{
    CBlockHeader header;
    header.nVersion = 7;
    header.hashMerkleRoot = uint256S("0102");
    header.nTime = 1500000000;
    header.nBits = 0x1e0fffff;
    header.nNonce = 99;

    TestBlockTree tree;
    CBlockIndex* pgenesis = tree.Add(nullptr);
    header.hashPrevBlock = pgenesis->GetBlockHash();
    // The constructor takes the header's own fields; the links, the height and the hash pointer
    // belong to the tree and are set by hand. The local hash must outlive the node's use of it.
    CBlockIndex index(header);
    const uint256 hash = header.GetHash();
    index.pBlockHash = &hash;
    index.pprev = pgenesis;
    index.nHeight = 1;

    const CBlockHeader rebuilt = index.GetBlockHeader();
    // Equal hashes show that each header field made the round trip, including the parent hash,
    // which is read through pprev. A genesis has no pprev and so yields a null parent hash.
    EXPECT_EQ(rebuilt.GetHash(), hash);
    EXPECT_EQ(rebuilt.hashPrevBlock, pgenesis->GetBlockHash());
    EXPECT_TRUE(pgenesis->GetBlockHeader().hashPrevBlock.IsNull());
    EXPECT_EQ(index.ToString(),
              strprintf("CBlockIndex(pprev=%p, nHeight=1, merkle=%s, hashBlock=%s)", static_cast<const void*>(pgenesis),
                        header.hashMerkleRoot.GetHex(), hash.GetHex()));
}

TEST(ChainTest, LocatorByteForm)
{
    CBlockLocator locator({uint256(std::vector<unsigned char>(32, 0xab))});
    CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    ss << locator;
    // The stream's version, then the hashes.
    EXPECT_EQ(HexStr(ss.begin(), ss.end()), "7f110100"
                                            "01" +
                                                HexStr(std::vector<unsigned char>(32, 0xab)));
    // Hash serialization leaves out the version: one count byte and 32 hash bytes make 33.
    EXPECT_EQ(GetSerializeSize(locator, SERIALIZE_HASH, PROTOCOL_VERSION), 33u);

    CBlockLocator read;
    ss >> read;
    EXPECT_EQ(read.vBlockHashes, locator.vBlockHashes);
}

// The block-tree record: optional position fields follow the data bits.
TEST(ChainTest, DiskBlockIndexByteForm)
{
    // Hashes of one repeated byte read the same in either byte order, so these texts can stand
    // directly in the expected stream.
    const std::string strHash11(64, '1'), strHash22(64, '2'), strHash33(64, '3');
    struct Case {
        unsigned int nStatus;
        std::string strStatus;
        std::string strPositions; // nFile 2, nBlockDataPos 0x1234, nUndoDataPos 5
    };
    // The status is a VARINT: 0x9c has low seven bits 1c and a high part of (0x9c >> 7) - 1 = 0,
    // giving 80 1c. Likewise 0x1234 has low bits 34 and a high part of 36 - 1 = 0x23, giving a3
    // 34. The file number is written once if either data bit is set, each position only with its
    // own bit.
    const Case cases[] = {
        {BLOCK_VALID_HEADERS, "01", ""},
        {BLOCK_VALID_SIGNATURES | BLOCK_HAVE_DATA, "0d",
         "02"
         "a334"},
        {BLOCK_VALID_TRANSACTIONS | BLOCK_HAVE_UNDO_DATA, "13",
         "02"
         "05"},
        {BLOCK_VALID_SPENDS | BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA | BLOCK_IS_PROOF_OF_STAKE, "801c",
         "02"
         "a334"
         "05"},
    };
    TestBlockTree tree;
    CBlockIndex* pparent = tree.Add(nullptr);
    const uint256 hashParent = pparent->GetBlockHash();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nStatus);
        const uint256 hash(std::vector<unsigned char>(32, 0x22));
        CBlockIndex index;
        index.pBlockHash = &hash;
        index.pprev = pparent;
        index.nHeight = 1;
        index.nStatus = c.nStatus;
        index.nStakeModifier = uint256(std::vector<unsigned char>(32, 0x11));
        index.nTx = 3;
        index.nFile = 2;
        index.nBlockDataPos = 0x1234;
        index.nUndoDataPos = 5;
        index.nVersion = 7;
        index.hashMerkleRoot = uint256(std::vector<unsigned char>(32, 0x33));
        index.nTime = 0x5f5e1000;
        index.nBits = 0x1e0fffff;
        index.nNonce = 0x01020304;

        // The stream's version matters, since it is itself the first field of the record.
        CDataStream ss(SERIALIZE_DISK, CLIENT_VERSION);
        ss << CDiskBlockIndex(&index);
        // Client version 130200, height 1, status, modifier, hash, nTx 3, positions, header with the parent.
        const std::string strExpected = "86f818"
                                        "01" +
                                        c.strStatus + strHash11 + strHash22 + "03" + c.strPositions + "07000000" +
                                        HexStr(hashParent.begin(), hashParent.end()) + strHash33 +
                                        "00105e5f"
                                        "ffff0f1e"
                                        "04030201";
        EXPECT_EQ(HexStr(ss.begin(), ss.end()), strExpected);

        CDiskBlockIndex read;
        ss >> read;
        // An empty stream shows that the reader consumed exactly the optional fields the writer
        // produced; a mismatch would shift the fields behind them.
        EXPECT_TRUE(ss.empty());
        EXPECT_EQ(read.hashBlock, hash);
        EXPECT_EQ(read.hashParent, hashParent);
        EXPECT_EQ(read.nStatus, c.nStatus);
        // Fields left out of the record read back as 0, although the source node had them set.
        EXPECT_EQ(read.nFile, c.strPositions.empty() ? 0 : 2);
        EXPECT_EQ(read.nBlockDataPos, (c.nStatus & BLOCK_HAVE_DATA) ? 0x1234u : 0u);
        EXPECT_EQ(read.nUndoDataPos, (c.nStatus & BLOCK_HAVE_UNDO_DATA) ? 5u : 0u);
        EXPECT_EQ(read.nStakeModifier, index.nStakeModifier);
        EXPECT_EQ(read.nTx, 3u);
        EXPECT_EQ(read.nHeight, 1);
        EXPECT_EQ(read.GetBlockHeader().nNonce, index.nNonce);
    }
}

} // namespace
