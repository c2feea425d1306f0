/*
 * Tests the rules a block must meet: those that need the block alone, then those that depend on
 * its predecessor, the active chain or the checkpoints. Builders make transactions and blocks with
 * a matching merkle root; case tables then break a rule and compare the verdict, reason and score.
 * The fixture works on its own copy of the regression-test parameters, so a test may move heights
 * and switch times freely. The active chain, version-bits cache and mock clock are global and
 * reset after a test. A derived fixture adds a 502-entry chain that goes from proof of work to
 * stake.
 */
#include "node/blockcheck.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "key_test_util.h"
#include "node/pow.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/amount.h"
#include "primitives/block.h"
#include "primitives/key.h"
#include "primitives/merkle.h"
#include "primitives/script.h"
#include "script/standard.h"
#include "test/block_tree_test_util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// A regression-test time after the second switch with the stake time mask bits clear.
const uint32_t T0 = 1500000000;
// One step of the stake time mask. T0 is 93,750,000 times 16, so T0 plus a whole number of steps
// is a valid stake time.
const uint32_t STAKE_SPACING = 16;

std::vector<unsigned char> KeyBytes(const CPubKey& pubkey) { return {pubkey.begin(), pubkey.end()}; }

// The height push followed by OP_0, so that the script has the two bytes a coinbase needs.
CMutableTransaction Coinbase(uint32_t nTime, std::vector<CTxOut> vout, int nHeight = 1)
{
    CMutableTransaction tx;
    tx.nTime = nTime;
    tx.vin.emplace_back(COutPoint(), CScript() << nHeight << OP_0);
    tx.vout = std::move(vout);
    return tx;
}

// A single output with no value and no script, which is what the coinbase of a stake block has to
// look like.
CMutableTransaction EmptyCoinbase(uint32_t nTime) { return Coinbase(nTime, {CTxOut(0, CScript())}); }

CMutableTransaction Coinstake(uint32_t nTime, const CScript& scriptPay)
{
    CMutableTransaction tx;
    tx.nTime = nTime;
    tx.vin.emplace_back(COutPoint(uint256S("c0"), 0));
    tx.vout.emplace_back(0, CScript());
    // The second output is the one whose key must have signed the block.
    tx.vout.emplace_back(10 * ONE_COIN, scriptPay);
    return tx;
}

// nPrevOut sets spends apart: a different output index gives a different txid while the rest stays
// equal.
CMutableTransaction Spend(uint32_t nTime, const CScript& scriptPay, uint32_t nPrevOut = 0)
{
    CMutableTransaction tx;
    tx.nTime = nTime;
    tx.vin.emplace_back(COutPoint(uint256S("5e"), nPrevOut));
    tx.vout.emplace_back(ONE_COIN, scriptPay);
    return tx;
}

CBlock MakeBlock(uint32_t nTime, const std::vector<CMutableTransaction>& vtx)
{
    CBlock block;
    block.nVersion = 7;
    block.nTime = nTime;
    // This compact target is 0x7fffff shifted left by 29 bytes, so about one hash in two meets it.
    block.nBits = 0x207fffff;
    for (const CMutableTransaction& tx : vtx)
        block.vtx.emplace_back(tx);
    // Taken once, over the list as passed in. Changing vtx later leaves the root as it was, which
    // the repeated-transaction test relies on.
    block.hashMerkleRoot = BlockMerkleRoot(block);
    return block;
}

void ExpectRejected(const CValidationState& state, const std::string& strReason, int nScore,
                    unsigned int nCode = REJECT_CONSENSUS_INVALID)
{
    int nDoS = -1;
    EXPECT_TRUE(state.IsRejected(nDoS));
    EXPECT_EQ(nDoS, nScore);
    EXPECT_EQ(state.GetReason(), strReason);
    EXPECT_EQ(state.GetRejectCode(), nCode);
}

class BlockCheckTest : public ECCTest
{
protected:
    Consensus::Params params = Params("regtest").GetConsensus();
    CKey key;
    CScript scriptPayToKey;
    TestBlockTree tree;

    void SetUp() override
    {
        // Nearly every hash meets this target, so a proof-of-work block is found in a few tries.
        params.powTargetLimit = uint256S("7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff");
        key.MakeNewKey(true);
        scriptPayToKey = GetScriptForRawPubKey(key.GetPubKey());
    }

    void TearDown() override
    {
        LOCK(cs_main);
        // The tip points into tree, which is destroyed with the fixture, so the global chain has
        // to let go of it here.
        chainActive.SetTip(nullptr);
        versionbitscache.Clear();
        SetMockTime(0);
    }

    void SetTip(CBlockIndex* pindex)
    {
        LOCK(cs_main);
        chainActive.SetTip(pindex);
    }

    bool Check(const CBlock& block, CValidationState& state, bool fCheckPOW = true, bool fCheckMerkleRoot = true,
               bool fCheckSig = true)
    {
        LOCK(cs_main);
        return CheckBlock(block, state, params, fCheckPOW, fCheckMerkleRoot, fCheckSig);
    }

    // Raises the nonce until the hash meets the block's own target. It has to run after the last
    // change to the header, because any change gives a new hash.
    void Mine(CBlock& block)
    {
        while (!CheckProofOfWork(block.GetPoWHash(), block.nBits, params))
            block.nNonce++;
    }

    // A failed assertion leaves this function but not the test. The signature covers the block
    // hash, so the header must be final before the call.
    void Sign(CBlock& block, const CKey& signer) { ASSERT_TRUE(signer.Sign(block.GetHash(), block.vchBlockSig)); }

    // A signed stake block at T0 whose coinstake pays scriptPay.
    CBlock StakeBlock(const CScript& scriptPay)
    {
        CBlock block = MakeBlock(T0, {EmptyCoinbase(T0), Coinstake(T0, scriptPay)});
        Sign(block, key);
        return block;
    }
};

// The refusal is strict: version 6 passes at the switch time itself and fails one second later,
// apart from one exempt time. Version 7 passes after the switch.
TEST_F(BlockCheckTest, ObsoleteVersionRefusedFromOneSecondAfterTheSecondSwitch)
{
    const int64_t nSwitch = params.nProtocolV2Time;
    const struct {
        int32_t nVersion;
        int64_t nTime;
        bool fPass;
    } cases[] = {
        {6, nSwitch, true},
        {6, nSwitch + 1, false},
        {6, Consensus::PROTOCOL_V2_EXEMPT_TIME, true},
        {7, nSwitch + 1, true},
    };
    for (const auto& c : cases) {
        CBlockHeader header;
        header.nVersion = c.nVersion;
        header.nTime = static_cast<uint32_t>(c.nTime);
        CValidationState state;
        EXPECT_EQ(CheckBlockHeader(header, state, params, false), c.fPass) << c.nVersion << " at " << c.nTime;
        if (!c.fPass) {
            ExpectRejected(state, "bad-version", 100, REJECT_OBSOLETE);
            EXPECT_EQ(state.GetDebugText(), "rejected nVersion=6 block");
        }
    }
}

TEST_F(BlockCheckTest, GenesisBlockOfEveryNetworkPassesWithoutMeetingItsTarget)
{
    for (const char* pszNetwork : {"main", "test", "regtest"}) {
        const CChainParams& chain = Params(pszNetwork);
        const CBlock genesis = chain.GenesisBlock();
        CValidationState state;
        LOCK(cs_main);
        EXPECT_TRUE(CheckBlock(genesis, state, chain.GetConsensus())) << pszNetwork << FormatStateMessage(state);
        EXPECT_TRUE(ContextualCheckBlockHeader(genesis, state, chain.GetConsensus(), nullptr)) << pszNetwork;
        EXPECT_TRUE(ContextualCheckBlock(genesis, state, chain.GetConsensus(), nullptr)) << pszNetwork;
    }

    // The exemption is the genesis block's alone: any other header missing the same target fails.
    const Consensus::Params& regtest = Params("regtest").GetConsensus();
    CBlockHeader other = Params("regtest").GenesisBlock();
    ASSERT_FALSE(CheckProofOfWork(other.GetPoWHash(), other.nBits, regtest));
    // Steps the nonce at least once, because the genesis header itself misses its target and would
    // otherwise keep the exempt hash.
    do {
        other.nNonce++;
    } while (CheckProofOfWork(other.GetPoWHash(), other.nBits, regtest));
    CValidationState state;
    EXPECT_FALSE(CheckBlockHeader(other, state, regtest));
    ExpectRejected(state, "high-hash", 50);
    EXPECT_EQ(state.GetDebugText(), "proof of work failed");
}

TEST_F(BlockCheckTest, StakeBlockSignature)
{
    CKey other;
    other.MakeNewKey(false);
    CKey uncompressed;
    uncompressed.MakeNewKey(false);
    // The key is read from the coinstake's second output, either bare or after OP_RETURN. A key
    // hash offers no key to verify with, so it fails even when the right key signed. The 33 bytes
    // of 0x04 are no key because that prefix belongs to the 65-byte form.
    const struct {
        const char* pszName;
        CScript scriptPay;
        const CKey* pSigner;
        bool fPass;
    } cases[] = {
        {"bare key", scriptPayToKey, &key, true},
        {"OP_RETURN and key", CScript() << OP_RETURN << KeyBytes(key.GetPubKey()), &key, true},
        {"OP_RETURN and uncompressed key", CScript() << OP_RETURN << KeyBytes(uncompressed.GetPubKey()), &uncompressed,
         true},
        {"bare key, another signer", scriptPayToKey, &other, false},
        {"key hash", GetScriptForDestination(key.GetPubKey().GetID()), &key, false},
        {"OP_RETURN and no key", CScript() << OP_RETURN << std::vector<unsigned char>(33, 0x04), &key, false},
        {"nonstandard", CScript() << OP_1 << OP_DROP, &key, false},
        {"unsigned", scriptPayToKey, nullptr, false},
    };
    for (const auto& c : cases) {
        CBlock block = MakeBlock(T0, {EmptyCoinbase(T0), Coinstake(T0, c.scriptPay)});
        // A target no scrypt hash meets: stake blocks are never held to proof of work.
        block.nBits = 0x03000001;
        // Signed after the bits change, since they are part of the signed hash. A null signer
        // leaves the signature empty.
        if (c.pSigner) Sign(block, *c.pSigner);
        CValidationState state;
        EXPECT_EQ(Check(block, state), c.fPass) << c.pszName;
        EXPECT_EQ(block.fChecked, c.fPass) << c.pszName;
        if (!c.fPass) {
            ExpectRejected(state, "bad-block-signature", 100);
            EXPECT_EQ(state.GetDebugText(), "bad proof-of-stake block signature");
        }
    }
}

TEST_F(BlockCheckTest, CheckedFlagOnlyAfterAllThreeTests)
{
    CBlock work = MakeBlock(T0, {Coinbase(T0, {CTxOut(ONE_COIN, scriptPayToKey)})});
    Mine(work);
    const struct {
        bool fPow, fMerkle, fSig;
    } flags[] = {{true, true, true}, {false, true, true}, {true, false, true}, {true, true, false}};
    for (const auto& f : flags) {
        // A copy per round, because a block with fChecked set returns early and would hide what
        // the next flags do.
        CBlock block = work;
        CValidationState state;
        EXPECT_TRUE(Check(block, state, f.fPow, f.fMerkle, f.fSig));
        EXPECT_EQ(block.fChecked, f.fPow && f.fMerkle && f.fSig) << f.fPow << f.fMerkle << f.fSig;
    }

    // A stake block with a forged signature passes a check without the signature test, and the full check that
    // follows still refuses it.
    CBlock forged = StakeBlock(scriptPayToKey);
    // Changes one bit at the end of S, so the signature no longer fits the hash while the block
    // hash stays the same.
    forged.vchBlockSig.back() ^= 1;
    CValidationState state;
    EXPECT_TRUE(Check(forged, state, true, true, false));
    EXPECT_FALSE(Check(forged, state));
    ExpectRejected(state, "bad-block-signature", 100);

    // A checked block is not looked at again.
    work.fChecked = true;
    // With the root wiped the block would fail if it were tested, so passing shows that the flag
    // ended the check early.
    work.hashMerkleRoot.SetNull();
    CValidationState again;
    EXPECT_TRUE(Check(work, again));
}

TEST_F(BlockCheckTest, BlockLayoutRules)
{
    using Txs = std::vector<CMutableTransaction>;
    const CScript scriptPay = scriptPayToKey;
    // A coinstake at T0 - 16 is still on the mask but differs from the block's time. Moving all
    // three times to T0 + 1 keeps them equal, so there the mask alone is broken.
    const struct {
        const char* pszName;
        // Works on the transactions and time before the block is built, so the root fits the
        // changed list and the signature the new hash; neither fails by accident.
        std::function<void(Txs&, uint32_t&)> mutate;
        const char* pszReason; // null: the block passes
        int nScore;
    } cases[] = {
        {"unchanged", [](Txs&, uint32_t&) {}, nullptr, 0},
        {"no transactions", [](Txs& vtx, uint32_t&) { vtx.clear(); }, "bad-corv-length", 100},
        {"first not a coinbase", [&](Txs& vtx, uint32_t&) { vtx[0] = Spend(T0, scriptPay); }, "bad-cb-missing", 100},
        {"second coinbase", [](Txs& vtx, uint32_t&) { vtx.push_back(Coinbase(T0, {CTxOut(0, CScript())}, 2)); },
         "bad-cb-multiple", 100},
        {"coinbase pays", [](Txs& vtx, uint32_t&) { vtx[0].vout[0].nValue = 1; }, "bad-cb-not-empty", 100},
        {"coinbase with two empty outputs", [](Txs& vtx, uint32_t&) { vtx[0].vout.emplace_back(0, CScript()); },
         "bad-cb-not-empty", 100},
        {"coinstake dated apart", [](Txs& vtx, uint32_t&) { vtx[1].nTime = T0 - STAKE_SPACING; }, "bad-cs-time", 50},
        {"block time off the stake mask",
         [](Txs& vtx, uint32_t& nTime) { nTime = vtx[0].nTime = vtx[1].nTime = T0 + 1; }, "bad-cs-time", 50},
        {"second coinstake", [](Txs& vtx, uint32_t&) { vtx.push_back(Coinstake(T0, CScript() << OP_1)); },
         "bad-cs-multiple", 100},
        {"transaction one second after the block",
         [&](Txs& vtx, uint32_t&) { vtx.push_back(Spend(T0 + 1, scriptPay)); }, "bad-tx-time", 100},
        {"version-2 transaction",
         [&](Txs& vtx, uint32_t&) {
             vtx.push_back(Spend(0, scriptPay));
             vtx.back().nVersion = 2;
         },
         nullptr, 0},
        {"coinbase script of one byte", [](Txs& vtx, uint32_t&) { vtx[0].vin[0].scriptSig = CScript() << OP_1; },
         "bad-cb-length", 100},
        {"signed proof-of-work block",
         [&](Txs& vtx, uint32_t&) { vtx = {Coinbase(T0, {CTxOut(ONE_COIN, scriptPay)})}; }, "bad-block-signature", 100},
    };
    for (const auto& c : cases) {
        Txs vtx = {EmptyCoinbase(T0), Coinstake(T0, scriptPay)};
        uint32_t nTime = T0;
        c.mutate(vtx, nTime);
        CBlock block = MakeBlock(nTime, vtx);
        // The signature is added in every case, so swapping in a lone paying coinbase turns it
        // into the fault: a proof-of-work block must carry none.
        Sign(block, key);
        CValidationState state;
        EXPECT_EQ(Check(block, state, false), c.pszReason == nullptr) << c.pszName;
        if (c.pszReason) ExpectRejected(state, c.pszReason, c.nScore);
    }
}

TEST_F(BlockCheckTest, FailingTransactionKeepsItsReasonAndScore)
{
    CMutableTransaction empty = Spend(T0, scriptPayToKey);
    empty.vout.clear();
    const CBlock block = MakeBlock(T0, {Coinbase(T0, {CTxOut(ONE_COIN, scriptPayToKey)}), empty});
    CValidationState state;
    EXPECT_FALSE(Check(block, state, false));
    ExpectRejected(state, "bad-txns-vout-empty", 10);
    EXPECT_EQ(state.GetDebugText(), "Transaction check failed (tx hash " + empty.GetHash().ToString() + ") ");
}

TEST_F(BlockCheckTest, CoinbaseTimeDriftFollowsTheActiveHeight)
{
    // Regression test lets times run a day ahead while the active chain is in its proof-of-work phase.
    CBlockIndex* pindex = tree.Extend(nullptr, params.nLastPowHeight + 2, {T0});
    // Extend counts the genesis block, so nLastPowHeight + 2 blocks end at height nLastPowHeight +
    // 1, one past the phase. The allowance is inclusive in both phases: 86400 s passes and 86401
    // fails, then 15 s passes and 16 fails.
    const struct {
        CBlockIndex* pindexTip;
        uint32_t nBehind;
        bool fPass;
    } cases[] = {
        {nullptr, 86400, true},
        {nullptr, 86401, false},
        {pindex, 15, true},
        {pindex, 16, false},
    };
    for (const auto& c : cases) {
        SetTip(c.pindexTip);
        CBlock block = MakeBlock(T0, {Coinbase(T0 - c.nBehind, {CTxOut(ONE_COIN, scriptPayToKey)})});
        CValidationState state;
        EXPECT_EQ(Check(block, state, false), c.fPass) << c.nBehind;
        if (!c.fPass) ExpectRejected(state, "bad-cb-time", 50);
    }
}

// A block checked ahead without the chain must meet the full check with the result and reason it would have met
// unchecked, drift included.
TEST_F(BlockCheckTest, CheckWithoutChainLeavesOnlyTheDriftForLater)
{
    CBlock good = MakeBlock(T0, {Coinbase(T0, {CTxOut(ONE_COIN, scriptPayToKey)})});
    Mine(good);
    CBlock drifting = MakeBlock(T0, {Coinbase(T0 - 86401, {CTxOut(ONE_COIN, scriptPayToKey)})});
    Mine(drifting);
    CBlock driftingBadRoot = drifting;
    driftingBadRoot.hashMerkleRoot = good.hashMerkleRoot;
    // The borrowed root changed the hash, so the nonce must be found again; otherwise the block
    // could fail on proof of work first.
    Mine(driftingBadRoot);
    CBlock unmined = good;
    while (CheckProofOfWork(unmined.GetPoWHash(), unmined.nBits, params))
        unmined.nNonce++;
    CBlock forged = StakeBlock(scriptPayToKey);
    forged.vchBlockSig.back() ^= 1;

    const struct {
        const char* pszName;
        const CBlock* pblock;
        // Result of the check without the chain. The early coinbase passes it, because the allowed
        // drift depends on the active height.
        bool fAlone;
        const char* pszReason; // of the full check; null when it passes
    } cases[] = {
        {"good", &good, true, nullptr},
        {"coinbase too early", &drifting, true, "bad-cb-time"},
        {"bad root before the drift", &driftingBadRoot, false, "bad-txnmrklroot"},
        {"proof of work", &unmined, false, "high-hash"},
        {"stake signature", &forged, false, "bad-block-signature"},
    };
    for (const auto& c : cases) {
        CBlock ahead = *c.pblock;
        EXPECT_EQ(CheckBlockWithoutChain(ahead, params), c.fAlone) << c.pszName;
        EXPECT_EQ(ahead.fCheckedAlone, c.fAlone) << c.pszName;
        // Were this set already, the full check would return early and the drift would never be
        // tested.
        EXPECT_FALSE(ahead.fChecked) << c.pszName;

        CBlock fresh = *c.pblock;
        CValidationState stateAhead, stateFresh;
        EXPECT_EQ(Check(ahead, stateAhead), c.pszReason == nullptr) << c.pszName;
        EXPECT_EQ(Check(fresh, stateFresh), c.pszReason == nullptr) << c.pszName;
        EXPECT_EQ(stateAhead.GetReason(), stateFresh.GetReason()) << c.pszName;
        if (c.pszReason) {
            EXPECT_EQ(stateAhead.GetReason(), c.pszReason) << c.pszName;
        }
        EXPECT_EQ(ahead.fChecked, c.pszReason == nullptr) << c.pszName;
    }
}

TEST_F(BlockCheckTest, MerkleRootAndRepeatedTransactions)
{
    const CMutableTransaction coinbase = Coinbase(T0, {CTxOut(ONE_COIN, scriptPayToKey)});
    const CMutableTransaction a = Spend(T0, scriptPayToKey, 1);
    const CMutableTransaction b = Spend(T0, scriptPayToKey, 2);
    // Three leaves hash as four with the last repeated, so repeating it keeps the root.
    CBlock repeated = MakeBlock(T0, {coinbase, a, b});
    // Added after the root was taken. Both lists pair up as (coinbase, a) and (b, b), so the root
    // cannot tell them apart.
    repeated.vtx.push_back(repeated.vtx.back());
    ASSERT_EQ(BlockMerkleRoot(repeated), repeated.hashMerkleRoot);
    CBlock wrongRoot = MakeBlock(T0, {coinbase, a, b});
    wrongRoot.hashMerkleRoot = BlockMerkleRoot(MakeBlock(T0, {coinbase, a}));

    // The duplicate test belongs to the merkle test: with that switched off, the repeated
    // transaction goes unnoticed.
    const struct {
        const CBlock* pblock;
        bool fCheckMerkleRoot;
        const char* pszReason;
        const char* pszDebugText;
    } cases[] = {
        {&wrongRoot, true, "bad-txnmrklroot", "hashMerkleRoot mismatch"},
        {&repeated, true, "bad-txns-duplicate", "duplicate transaction"},
        {&repeated, false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        CValidationState state;
        EXPECT_EQ(Check(*c.pblock, state, false, c.fCheckMerkleRoot), c.pszReason == nullptr);
        if (!c.pszReason) continue;
        ExpectRejected(state, c.pszReason, 100);
        // The hash covers the root and not the list itself, so the fault may lie in this copy of
        // the transactions.
        EXPECT_TRUE(state.IsCorruptionPossible());
        EXPECT_EQ(state.GetDebugText(), c.pszDebugText);
    }
}

TEST_F(BlockCheckTest, SignatureOperationLimit)
{
    for (unsigned int nSigOps : {MAX_BLOCK_SIGOP_COUNT, MAX_BLOCK_SIGOP_COUNT + 1}) {
        CScript script;
        // Each OP_CHECKSIG counts as one operation, so the script holds exactly the limit, then
        // one more in the second round.
        for (unsigned int i = 0; i < nSigOps; i++)
            script << OP_CHECKSIG;
        // The coinbase pays a script without signature operations, so the spend holds all of them.
        const CBlock block = MakeBlock(T0, {Coinbase(T0, {CTxOut(ONE_COIN, CScript() << OP_1)}), Spend(T0, script)});
        CValidationState state;
        const bool fPass = nSigOps <= MAX_BLOCK_SIGOP_COUNT;
        EXPECT_EQ(Check(block, state, false), fPass) << nSigOps;
        if (!fPass) ExpectRejected(state, "bad-corv-sigops", 100);
    }
}

// A proof-of-work chain up to height 500, the last proof-of-work height, then stake blocks, 16 s apart.
class ContextualHeaderTest : public BlockCheckTest
{
protected:
    // Indexed by height, 0 to 501. The nodes belong to tree.
    std::vector<CBlockIndex*> vChain;

    void SetUp() override
    {
        BlockCheckTest::SetUp();
        // Set before the loop, which compares with it to mark blocks as staked; height 501 is then
        // the first and only stake block.
        params.nLastPowHeight = 500;
        CBlockIndex* pindex = tree.Add(nullptr, {T0});
        vChain.push_back(pindex);
        for (int nHeight = 1; nHeight <= 501; nHeight++) {
            TestBlockTree::Header header;
            header.nTime = pindex->nTime + STAKE_SPACING;
            header.fProofOfStake = nHeight > params.nLastPowHeight;
            pindex = tree.Add(pindex, header);
            vChain.push_back(pindex);
        }
        // T0 + 16001, well after the tip at T0 + 501 * 16 = T0 + 8016, so a header one step after
        // the tip is not too new.
        SetMockTime(T0 + 1000 * STAKE_SPACING + 1);
    }

    // A header after vChain[nPrev], nOffset seconds after it, with the stake target it needs or other bits.
    CBlockHeader Header(int nPrev, int64_t nOffset, bool fRightBits = true)
    {
        CBlockHeader header;
        header.nVersion = 7;
        header.hashPrevBlock = vChain[nPrev]->GetBlockHash();
        header.nTime = static_cast<uint32_t>(vChain[nPrev]->nTime + nOffset);
        header.nBits = GetNextTargetRequired(vChain[nPrev], &header, params, true);
        if (!fRightBits) header.nBits ^= 1;
        return header;
    }

    bool Check(const CBlockHeader& header, int nPrev, CValidationState& state)
    {
        LOCK(cs_main);
        return ContextualCheckBlockHeader(header, state, params, vChain[nPrev]);
    }
};

TEST_F(ContextualHeaderTest, DepthTargetMaskAndPastLimit)
{
    // nTip is the active tip and nPrev the header's parent, which may differ. With the tip at 501,
    // a parent at 450 is 51 blocks back and refused, while 451 is 50 back and passes. That refusal
    // has a score but an empty reason. The wrong bits pass with the tip at 400, although the
    // parent is at 500.
    const struct {
        const char* pszName;
        int nTip;
        int nPrev;
        int64_t nOffset;
        bool fRightBits;
        const char* pszReason; // null: the header passes
        int nScore;
        unsigned int nCode;
    } cases[] = {
        {"first stake header on a proof-of-work tip: target free", 400, 500, 16, false, nullptr, 0, 0},
        {"first stake header off the mask", 400, 500, 17, false, "bad-pos-time", 50, 16},
        {"tip past the last proof-of-work height: target held", 501, 501, 16, false, "bad-diffbits", 100, 16},
        {"tip past the last proof-of-work height: right target", 501, 501, 16, true, nullptr, 0, 0},
        {"fork at the reorganisation depth", 501, 450, 16, true, "", 100, 0},
        {"fork just inside the reorganisation depth", 501, 451, 16, true, nullptr, 0, 0},
        {"time equal to the past-time limit", 501, 501, 0, true, "time-too-old", 0, 16},
    };
    for (const auto& c : cases) {
        SetTip(vChain[c.nTip]);
        CValidationState state;
        EXPECT_EQ(Check(Header(c.nPrev, c.nOffset, c.fRightBits), c.nPrev, state), c.pszReason == nullptr) << c.pszName;
        if (c.pszReason) ExpectRejected(state, c.pszReason, c.nScore, c.nCode);
    }
}

TEST_F(ContextualHeaderTest, FutureDriftOfTheAdjustedTime)
{
    SetTip(vChain[501]);
    // After the second switch the drift is 15 s; the mock time is chosen so that now + 15 is on the stake mask.
    const int64_t nNow = GetTime();
    // 16001 + 15 = 16016 is 1001 steps of 16.
    ASSERT_EQ((nNow + 15) % STAKE_SPACING, 0);
    // Counted from the tip at T0 + 8016, this gives 8000 seconds, or 500 steps.
    const int64_t nOffset = nNow + 15 - vChain[501]->nTime;
    CValidationState state;
    EXPECT_TRUE(Check(Header(501, nOffset), 501, state));
    // One whole step later, so the time is on the mask and only the drift can refuse it.
    EXPECT_FALSE(Check(Header(501, nOffset + STAKE_SPACING), 501, state));
    ExpectRejected(state, "time-too-new", 50);
}

TEST_F(BlockCheckTest, CoinbaseStartsWithTheHeight)
{
    // Heights up to 16 use a single opcode and larger ones a little-endian push: 1000 is 0x03e8,
    // pushed as e8 03. 128 needs a second byte, because the top bit of the last byte is the sign
    // and 0x80 alone would read as negative zero.
    const struct {
        int nHeight;
        CScript scriptSig;
        bool fPass;
    } cases[] = {
        {0, CScript() << OP_0 << OP_0, true},
        {1, CScript() << OP_1 << OP_0, true},
        {16, CScript() << OP_16 << OP_0, true},
        {17, CScript() << std::vector<unsigned char>{17} << OP_0, true},
        {128, CScript() << std::vector<unsigned char>{0x80, 0x00}, true},
        {1000, CScript() << std::vector<unsigned char>{0xe8, 0x03} << OP_0, true},
        {1, CScript() << OP_0 << OP_1, false},
        {17, CScript() << OP_16 << OP_1, false},
        {128, CScript() << std::vector<unsigned char>{0x80} << OP_0, false},
        {1000, CScript() << std::vector<unsigned char>{0xe7, 0x03} << OP_0, false},
    };
    for (const auto& c : cases) {
        CBlockIndex prev;
        prev.nHeight = c.nHeight - 1;
        CMutableTransaction coinbase = Coinbase(T0, {CTxOut(ONE_COIN, scriptPayToKey)});
        coinbase.vin[0].scriptSig = c.scriptSig;
        CValidationState state;
        EXPECT_EQ(ContextualCheckBlock(MakeBlock(T0, {coinbase}), state, params, c.nHeight ? &prev : nullptr), c.fPass)
            << c.nHeight << " " << HexStr(c.scriptSig);
        if (!c.fPass) ExpectRejected(state, "bad-cb-height", 100);
    }
}

TEST_F(BlockCheckTest, FinalityAgainstHeightAndCutoff)
{
    const int nHeight = 10;
    CBlockIndex prev;
    prev.nHeight = nHeight - 1;
    prev.nTime = T0;
    const uint32_t nBlockTime = T0 + STAKE_SPACING;
    // A height lock must lie below the block's height: 9 passes at height 10, and 10 does not
    // unless the input's sequence is final. T0 is large enough to be read as a time. Before the
    // fourth switch it is compared with the block's time, T0 + 16, and passes; afterwards with the
    // predecessor's, T0, and fails since equal is not enough.
    const struct {
        const char* pszName;
        uint32_t nLockTime;
        uint32_t nSequence;
        bool fProtocolV4;
        bool fPass;
    } cases[] = {
        {"locked to this height", nHeight, 0, false, false},
        {"locked to the height before", nHeight - 1, 0, false, true},
        {"locked to this height, final sequence", nHeight, TXIN_SEQUENCE_FINAL, false, true},
        {"locked to the predecessor's time", T0, 0, false, true},
        {"locked to the predecessor's time after the fourth switch", T0, 0, true, false},
    };
    for (const auto& c : cases) {
        Consensus::Params consensus = params;
        if (c.fProtocolV4) consensus.nProtocolV4Time = 0;
        CMutableTransaction tx = Spend(T0, scriptPayToKey);
        tx.nLockTime = c.nLockTime;
        tx.vin[0].nSequence = c.nSequence;
        const CBlock block = MakeBlock(nBlockTime, {Coinbase(T0, {CTxOut(ONE_COIN, scriptPayToKey)}, nHeight), tx});
        CValidationState state;
        EXPECT_EQ(ContextualCheckBlock(block, state, consensus, &prev), c.fPass) << c.pszName;
        if (!c.fPass) ExpectRejected(state, "bad-txns-nonfinal", 10);
    }
}

TEST_F(BlockCheckTest, NoForkBelowTheLastCheckpoint)
{
    const CChainParams& main = Params("main");
    const auto& checkpoints = main.Checkpoints().checkpointsByHeight;
    const int nCheckpointHeight = checkpoints.rbegin()->first;
    LOCK(cs_main);
    // Puts the highest checkpoint into the global index, where the check looks for it; without an
    // entry there would be nothing to hold a fork against.
    InsertBlockIndex(checkpoints.rbegin()->second)->nHeight = nCheckpointHeight;

    const uint256 hashOther = uint256S("0b");
    // A new block has the height of its parent plus one: on nCheckpointHeight - 2 it falls below
    // the checkpoint and fails, on nCheckpointHeight - 1 it lands on it and passes. The genesis
    // hash as parent passes whatever the checkpoint.
    const struct {
        const uint256* pHash;
        int nPrevHeight;
        bool fPass;
    } cases[] = {
        {&main.GetConsensus().hashGenesisBlock, 0, true},
        {&hashOther, nCheckpointHeight - 2, false},
        {&hashOther, nCheckpointHeight - 1, true},
    };
    for (const auto& c : cases) {
        CBlockIndex prev;
        prev.pBlockHash = c.pHash;
        prev.nHeight = c.nPrevHeight;
        CValidationState state;
        EXPECT_EQ(CheckIndexAgainstCheckpoint(&prev, state, main), c.fPass) << c.nPrevHeight;
        if (!c.fPass) ExpectRejected(state, "", 100, 0);
    }
    // Removes the checkpoint entry from the global index, so later tests do not find it.
    FreeBlockIndex();
}

TEST_F(BlockCheckTest, VersionOfANewBlockSignalsStartedDeployments)
{
    Consensus::VersionBitsDeploymentParams& deployment = params.deployments[Consensus::DEPLOYMENT_TESTDUMMY];
    deployment.nStartTime = 0;
    deployment.nTimeout = INT64_MAX;
    params.nVersionBitsWindow = 4;
    params.nVersionBitsThreshold = 3;
    // Four blocks, heights 0 to 3, fill the first window, so the state for the next block moves to
    // started.
    CBlockIndex* pindex = tree.Extend(nullptr, 4, {T0});
    SetTip(pindex);

    const uint32_t nMask = VersionBitsMask(params, Consensus::DEPLOYMENT_TESTDUMMY);
    EXPECT_EQ(ComputeBlockVersion(nullptr, params), VERSIONBITS_TOP_BITS);
    EXPECT_EQ(static_cast<uint32_t>(ComputeBlockVersion(pindex, params)), VERSIONBITS_TOP_BITS | nMask);
    // Reads the state from the active chain, which is why the tip was set above.
    EXPECT_EQ(VersionBitsTipState(params, Consensus::DEPLOYMENT_TESTDUMMY), THRESHOLD_STARTED);
}

} // namespace
