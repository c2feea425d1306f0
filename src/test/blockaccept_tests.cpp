/*
 * Tests the acceptance of headers and blocks into the block index and block files: what is
 * refused, what is stored, and how blocks that arrive out of order are joined up. The first
 * fixture opens the databases, makes a key and builds signed staked blocks; the tests then change
 * a signature, a distance from the tip or the order of arrival. The second fixture enters through
 * ProcessNewBlock, which also applies the encoding rule for peer blocks and moves the tip. Index
 * state is global and guarded by cs_main, and the Accept helper runs CheckBlockIndex whether the
 * block was taken or not.
 */
#include "node/blockaccept.h"

#include "node/pow.h"
#include "primitives/key.h"
#include "primitives/merkle.h"
#include "primitives/pubkey.h"
#include "script/standard.h"
#include "test/blockindex_test_util.h"

#include "test/ecc_suite.h"
#include "test/validation_test_util.h"
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// The order of the secp256k1 group, big-endian.
const unsigned char SECP256K1_ORDER[32] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                           0xff, 0xff, 0xff, 0xff, 0xfe, 0xba, 0xae, 0xdc, 0xe6, 0xaf, 0x48,
                                           0xa0, 0x3b, 0xbf, 0xd2, 0x5e, 0x8c, 0xd0, 0x36, 0x41, 0x41};

// The same DER signature with S replaced by n - S: just as valid, but with a high S.
std::vector<unsigned char> WithHighS(const std::vector<unsigned char>& vchSig)
{
    // The layout is 0x30, total length, 0x02, length of R, R, 0x02, length of S, S. With a 33-byte
    // R starting at index 4, the length of S is at index 5 + 33 = 38.
    const size_t nLenR = vchSig[3];
    const std::vector<unsigned char> vchR(vchSig.begin() + 4, vchSig.begin() + 4 + nLenR);
    const size_t nLenS = vchSig[5 + nLenR];
    std::vector<unsigned char> vchS(32, 0);
    // S is aligned to the right, so a shorter one keeps leading zeros. This needs a low S, which
    // has at most 32 bytes; a 33-byte S would start before the buffer.
    std::copy(vchSig.end() - nLenS, vchSig.end(), vchS.end() - nLenS);
    int nBorrow = 0;
    for (int i = 31; i >= 0; i--) {
        // Subtraction by hand from the last byte up: 0x41 - 0x50 is -15, which leaves 0xf1 and
        // borrows one from the next byte.
        const int n = SECP256K1_ORDER[i] - vchS[i] - nBorrow;
        vchS[i] = n & 0xff;
        nBorrow = n < 0;
    }
    // High S always has its top bit set, so DER wants a zero byte in front.
    vchS.insert(vchS.begin(), 0);
    std::vector<unsigned char> vchOut = {0x30, static_cast<unsigned char>(4 + vchR.size() + vchS.size()), 0x02,
                                         static_cast<unsigned char>(vchR.size())};
    vchOut.insert(vchOut.end(), vchR.begin(), vchR.end());
    vchOut.push_back(0x02);
    vchOut.push_back(static_cast<unsigned char>(vchS.size()));
    vchOut.insert(vchOut.end(), vchS.begin(), vchS.end());
    return vchOut;
}

CMutableTransaction MakeCoinbase(int nHeight, uint32_t nTime, CAmount nValue)
{
    CMutableTransaction coinbase;
    coinbase.nTime = nTime;
    // Heights up to 16 push as a single opcode, and OP_0 then brings the script to the two bytes a
    // coinbase needs.
    coinbase.vin.emplace_back(COutPoint(), CScript() << int64_t{nHeight} << OP_0);
    coinbase.vout.emplace_back(nValue, CScript());
    return coinbase;
}

class BlockAcceptTest : public WithECC<BlockIndexFixture>
{
protected:
    void SetUp() override
    {
        BlockIndexFixture::SetUp();
        OpenDatabases();
        m_key.MakeNewKey(true);
    }

    // A staked block after pindexPrev, signed with m_key, which its coinstake pays; nSalt tells siblings apart.
    CBlock MakeStakedBlock(const CBlockIndex* pindexPrev, uint32_t nSalt = 0) const
    {
        CBlock block;
        block.nVersion = 7;
        block.hashPrevBlock = pindexPrev->GetBlockHash();
        // 64 is a multiple of the 16-second stake step, so the new time is on the stake mask
        // whenever the predecessor's is.
        block.nTime = pindexPrev->nTime + 64;
        block.nBits = pindexPrev->nBits;
        CMutableTransaction coinstake;
        coinstake.nTime = block.nTime;
        // The input's txid is nSalt + 1; siblings with the same parent and time then differ in
        // coinstake, merkle root and hash.
        coinstake.vin.emplace_back(COutPoint(ArithToUint256(arith_uint256(nSalt) + 1), 0), CScript());
        coinstake.vout.emplace_back(0, CScript());
        coinstake.vout.emplace_back(ONE_COIN, GetScriptForRawPubKey(m_key.GetPubKey()));
        block.vtx = {CTransaction(MakeCoinbase(pindexPrev->nHeight + 1, block.nTime, 0)), CTransaction(coinstake)};
        // The root has to be final before signing, because the signature covers the block hash and
        // the hash covers the root.
        block.hashMerkleRoot = BlockMerkleRoot(block);
        EXPECT_TRUE(m_key.Sign(block.GetHash(), block.vchBlockSig));
        return block;
    }

    static bool Accept(const CBlock& block, CValidationState& state, bool fRequested = true)
    {
        LOCK(cs_main);
        const bool fAccepted = AcceptBlock(block, state, Params(), nullptr, fRequested);
        CheckBlockIndex(Params().GetConsensus());
        return fAccepted;
    }

    static CBlockIndex* Find(const uint256& hash)
    {
        LOCK(cs_main);
        return LookupBlockIndex(hash);
    }

    CKey m_key;
};

TEST_F(BlockAcceptTest, HeaderRefusals)
{
    LOCK(cs_main);
    CBlockIndex* pindexFailed = AddHeader(m_pgenesis, 1);
    // Indexed before its parent failed, so that only the lookup can let it through again.
    CBlockIndex* pindexKnown = AddHeader(pindexFailed, 2);
    // Marks this entry alone. Its child keeps an unmarked status, so the child is found by hash
    // and taken without a look at the parent.
    pindexFailed->nStatus |= BLOCK_FAILED_SELF;
    CBlockHeader headerOrphan = MakeHeader(m_pgenesis, 3);
    headerOrphan.hashPrevBlock = uint256S("0bad");

    struct Case {
        const char* strName;
        CBlockHeader header;
        CVerdict expected;
        // What the out pointer should hold: a known failed header is still handed out although
        // refused, while a bad predecessor leaves it null.
        CBlockIndex* pindexHandedOut;
    };
    const Case cases[] = {
        {"known header, taken again unchecked", pindexKnown->GetBlockHeader(), VALID, pindexKnown},
        {"known header marked failed", pindexFailed->GetBlockHeader(), Invalid(0, 0, "duplicate"), pindexFailed},
        {"unknown predecessor", headerOrphan, Invalid(10, 0, "bad-prevcorv"), nullptr},
        {"failed predecessor", MakeHeader(pindexFailed, 4), Invalid(100, REJECT_CONSENSUS_INVALID, "bad-prevcorv"),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strName);
        CValidationState state;
        CBlockIndex* pindex = nullptr;
        ExpectVerdict(AcceptBlockHeader(c.header, state, Params(), &pindex, true), state, c.expected);
        EXPECT_EQ(pindex, c.pindexHandedOut);
    }
    EXPECT_EQ(mapBlockIndex.size(), 3u);
}

// A block found by proof of work right after the last proof-of-work height. Its nonce was found once and is
// kept here, since a search takes some 65,000 scrypt hashes; a changed fixture searches again and says so.
TEST_F(BlockAcceptTest, ProofOfWorkAfterTheLastProofOfWorkHeightIsRefusedUnmarked)
{
    const Consensus::Params& consensus = Params().GetConsensus();
    CBlock block;
    {
        LOCK(cs_main);
        // The chain ends at the last proof-of-work height, so the block built on it is one too
        // high for proof of work.
        const CBlockIndex* pindexPrev = AddChain(m_pgenesis, consensus.nLastPowHeight, 0, false).back();
        block.nVersion = 7;
        block.hashPrevBlock = pindexPrev->GetBlockHash();
        block.nTime = pindexPrev->nTime + 64;
        block.nBits = pindexPrev->nBits;
        block.vtx = {CTransaction(MakeCoinbase(pindexPrev->nHeight + 1, block.nTime, ONE_COIN))};
        block.hashMerkleRoot = BlockMerkleRoot(block);
    }
    block.nNonce = 72859;
    if (!CheckProofOfWork(block.GetPoWHash(), block.nBits, consensus)) {
        for (block.nNonce = 0; !CheckProofOfWork(block.GetPoWHash(), block.nBits, consensus); block.nNonce++) {
        }
        ADD_FAILURE() << "the fixture block changed; its nonce is now " << block.nNonce;
    }

    // Received as a header first: the height alone marks it staked.
    CValidationState stateHeader;
    CBlockIndex* pindex = nullptr;
    {
        LOCK(cs_main);
        ASSERT_TRUE(AcceptBlockHeader(block.GetBlockHeader(), stateHeader, Params(), &pindex, true));
    }
    EXPECT_EQ(pindex->nHeight, consensus.nLastPowHeight + 1);
    EXPECT_TRUE(pindex->IsProofOfStake());

    CValidationState state;
    EXPECT_FALSE(Accept(block, state));
    int nScore = 0;
    EXPECT_TRUE(state.IsRejected(nScore));
    EXPECT_EQ(nScore, 100);
    EXPECT_EQ(state.GetRejectCode(), REJECT_CONSENSUS_INVALID);
    EXPECT_EQ(state.GetReason(), "bad-pow-height");
    EXPECT_EQ(pindex->nStatus & (BLOCK_FAILED_MASK | BLOCK_HAVE_DATA), 0u);
}

TEST_F(BlockAcceptTest, UnrequestedBlockFarAheadOfTheTipIsNotStored)
{
    struct Case {
        int nHeight;
        bool fRequested;
        bool fStored;
    };
    // The tip stays at the genesis block, height 0, so 500 is the furthest an unrequested block
    // may lie ahead; one more is stored only on request.
    const Case cases[] = {{500, false, true}, {501, false, false}, {501, true, true}};
    std::vector<CBlockIndex*> vHeaders;
    {
        LOCK(cs_main);
        vHeaders = AddChain(m_pgenesis, 500, 0, false);
    }
    uint32_t nSalt = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nHeight << (c.fRequested ? " requested" : " unrequested"));
        // vHeaders starts at height 1, so index nHeight - 2 is the parent: for height 500, entry
        // 498 has height 499.
        const CBlock block = MakeStakedBlock(vHeaders[c.nHeight - 2], ++nSalt);
        CValidationState state;
        // Leaving a block unstored is no refusal: the call succeeds and the header is indexed.
        EXPECT_TRUE(Accept(block, state, c.fRequested));
        const CBlockIndex* pindex = Find(block.GetHash());
        ASSERT_NE(pindex, nullptr);
        EXPECT_EQ((pindex->nStatus & BLOCK_HAVE_DATA) != 0, c.fStored);
        EXPECT_EQ(Tip(), m_pgenesis);
    }
}

TEST_F(BlockAcceptTest, ChildWaitsForItsParentsData)
{
    const CBlock blockParent = MakeStakedBlock(m_pgenesis);
    CBlockIndex* pindexParent;
    {
        LOCK(cs_main);
        CValidationState state;
        ASSERT_TRUE(AcceptBlockHeader(blockParent.GetBlockHeader(), state, Params(), &pindexParent, true));
    }
    const CBlock blockChild = MakeStakedBlock(pindexParent);
    CValidationState state;
    ASSERT_TRUE(Accept(blockChild, state));
    CBlockIndex* pindexChild = Find(blockChild.GetHash());
    LOCK(cs_main);
    // The child's data is stored, but its chain count stays 0 and it waits under its parent until
    // the parent's data arrives.
    EXPECT_EQ(pindexChild->nChainTx, 0u);
    EXPECT_EQ(mapBlocksUnlinked.count(pindexParent), 1u);
    EXPECT_EQ(setBlockIndexCandidates.count(pindexChild), 0u);

    ASSERT_TRUE(Accept(blockParent, state));
    EXPECT_TRUE(mapBlocksUnlinked.empty());
    // The genesis transaction plus the parent's coinbase and coinstake make 3; the child's own two
    // bring it to 5.
    EXPECT_EQ(pindexParent->nChainTx, 3u);
    EXPECT_EQ(pindexChild->nChainTx, 5u);
    // Sequence numbers are given when blocks are joined to the chain, so the parent comes first
    // even though the child's data arrived earlier.
    EXPECT_LT(pindexParent->nSequenceId, pindexChild->nSequenceId);
    EXPECT_EQ(setBlockIndexCandidates.count(pindexChild), 1u);
}

// Blocks through the entry that peers, the staker and RPC use; selection only moves the index.
// The block signature lies outside the block hash: a copy signed by another key is refused, but leaves the hash
// unmarked, so the correctly signed block is still taken.
TEST_F(BlockAcceptTest, ACopyWithAnotherSignatureDoesNotKeepTheSignedBlockOut)
{
    const CBlock block = MakeStakedBlock(m_pgenesis);
    CBlock forged = block;
    CKey other;
    other.MakeNewKey(true);
    ASSERT_TRUE(other.Sign(forged.GetHash(), forged.vchBlockSig));
    ASSERT_EQ(forged.GetHash(), block.GetHash());

    CValidationState stateForged;
    EXPECT_FALSE(Accept(forged, stateForged));
    int nScore = 0;
    EXPECT_TRUE(stateForged.IsRejected(nScore));
    EXPECT_EQ(nScore, 100);
    EXPECT_EQ(stateForged.GetReason(), "bad-block-signature");
    // Says that this copy may be at fault and not the hash, which is why the index entry gets no
    // failure mark.
    EXPECT_TRUE(stateForged.IsCorruptionPossible());
    const CBlockIndex* pindex = Find(block.GetHash());
    ASSERT_NE(pindex, nullptr);
    EXPECT_EQ(pindex->nStatus & (BLOCK_FAILED_MASK | BLOCK_HAVE_DATA), 0u);

    CValidationState state;
    EXPECT_TRUE(Accept(block, state)) << FormatStateMessage(state);
    EXPECT_NE(pindex->nStatus & BLOCK_HAVE_DATA, 0u);
    EXPECT_EQ(pindex->nStatus & BLOCK_FAILED_MASK, 0u);
}

// Runs whole blocks through ProcessNewBlock with tip steps that move the index alone. The steps
// stay installed until replaced, so they are set after the base setup and removed before the base
// teardown.
class ProcessNewBlockTest : public BlockAcceptTest
{
protected:
    void SetUp() override
    {
        BlockAcceptTest::SetUp();
        SetTipSteps(&indexOnlyTipSteps);
    }
    void TearDown() override
    {
        SetTipSteps(nullptr);
        BlockAcceptTest::TearDown();
    }

    static bool Process(const CBlock& block, CValidationState& state, const CBlockSender* pfrom = nullptr)
    {
        return ProcessNewBlock(state, Params(), pfrom, &block, true, nullptr, true);
    }
};

TEST_F(ProcessNewBlockTest, PeerBlocksMustCarryStrictlyEncodedSignatures)
{
    enum Signature { LOW_S, HIGH_S, NOT_DER, MINED_BUT_SIGNED };
    struct Case {
        const char* strName;
        Signature signature;
        bool fFromPeer;
        bool fAccepted;
    };
    const Case cases[] = {
        {"staked, low S, from a peer", LOW_S, true, true},
        {"staked, high S, from a peer", HIGH_S, true, false},
        {"staked, high S, staked here", HIGH_S, false, true},
        {"staked, not DER, from a peer", NOT_DER, true, false},
        {"mined with signature bytes, from a peer", MINED_BUT_SIGNED, true, false},
    };
    uint32_t nSalt = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strName);
        CBlock block = MakeStakedBlock(m_pgenesis, ++nSalt);
        // Swapping S for its complement keeps the signature valid, so such a block is still
        // accepted when it was staked here.
        if (c.signature == HIGH_S) block.vchBlockSig = WithHighS(block.vchBlockSig);
        // The extra byte lies past the length DER declares.
        if (c.signature == NOT_DER) block.vchBlockSig.push_back(0);
        // Without its coinstake the block counts as mined, yet it keeps the signature bytes. Its
        // merkle root no longer fits either, so the expected reason shows that the encoding is
        // tested first.
        if (c.signature == MINED_BUT_SIGNED) block.vtx.pop_back();
        // Whatever version the peer claims, it is not asked.
        std::atomic<int64_t> nLastNewBlockTime{0};
        const CBlockSender sender{5, &nLastNewBlockTime};
        CValidationState state;
        EXPECT_EQ(Process(block, state, c.fFromPeer ? &sender : nullptr), c.fAccepted);
        if (c.fAccepted) {
            EXPECT_NE(Find(block.GetHash())->nStatus & BLOCK_HAVE_DATA, 0u);
        } else {
            EXPECT_EQ(state.GetReason(), "bad-block-signature-encoding");
            EXPECT_EQ(state.GetRejectCode(), REJECT_CONSENSUS_INVALID);
            // Refused before its header reaches the index.
            EXPECT_EQ(Find(block.GetHash()), nullptr);
        }
    }
}

TEST_F(ProcessNewBlockTest, BlockFromAPeerIsStoredOnceAndItsSourceRecorded)
{
    const CBlock block = MakeStakedBlock(m_pgenesis);
    std::atomic<int64_t> nLastNewBlockTime{0};
    const CBlockSender sender{7, &nLastNewBlockTime};
    CValidationState state;
    ASSERT_TRUE(Process(block, state, &sender));
    CBlockIndex* pindex = Find(block.GetHash());
    EXPECT_EQ(Tip(), pindex);
    EXPECT_NE(nLastNewBlockTime, 0);
    {
        LOCK(cs_main);
        EXPECT_EQ(mapBlockSource[block.GetHash()], std::make_pair(NodeId{7}, true));
    }

    // The second copy finds the data stored and is not new.
    nLastNewBlockTime = 0;
    const auto storedBytes = [] {
        LOCK(cs_LastBlockFile);
        return vinfoBlockFile[0].nSize;
    };
    const unsigned int nSize = storedBytes();
    // A known block is still a success; the unset time and unchanged file size show that nothing
    // was stored again.
    ASSERT_TRUE(Process(block, state, &sender));
    EXPECT_EQ(nLastNewBlockTime, 0);
    EXPECT_EQ(storedBytes(), nSize);
}

} // namespace
