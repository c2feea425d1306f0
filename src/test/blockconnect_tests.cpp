/*
 * Tests how a block is connected to the coin view and disconnected from it: which script and
 * lock-time flags its time selects, how much reward it may pay, which transactions are refused,
 * and whether the undo data brings the coins back exactly. The block tests share a fixture whose
 * builder seeds coins, assembles a block from them and stores it to obtain an index entry; block
 * and entry then go to Connect. Seeds have to exist before the block that spends them. The
 * round-trip tests snapshot the coins before connecting and compare again after DisconnectBlock
 * has run on a cache view that is then flushed.
 */
#include "node/blockconnect.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/kernel.h"
#include "node/pow.h"
#include "node/txverify.h"
#include "node/undo.h"
#include "node/validation.h"
#include "script/interpreter.h"
#include "script/sign.h"
#include "script/standard.h"

#include "test/connect_fixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

const CAmount COIN = ONE_COIN;

TEST(BlockScriptFlagsTest, FollowTheProtocolSwitchesOfTheBlockTime)
{
    // A copy, not a reference, because a second set of parameters with other switch times is
    // derived from it below.
    Consensus::Params params = Params("regtest").GetConsensus();
    const int64_t nV3 = params.nProtocolV3Time;
    const int64_t nV4 = params.nProtocolV4Time;
    // A network whose fourth switch comes before its third, so the sequence flag shows on its own.
    Consensus::Params paramsV4First = params;
    // Swapped this way, nV3 + 1 is past the fourth switch but still far short of the third, which
    // now lies at nV4 + 1000.
    paramsV4First.nProtocolV3Time = nV4 + 1000;
    paramsV4First.nProtocolV4Time = nV3;

    // A switch takes effect only after its time, not at it: nV3 still gives 0x40D and nV3 + 1
    // gives 0x61D, so the third switch adds the bits 0x210. The fourth adds 0x800 together with
    // the sequence lock-time flag. Each boundary is therefore tested on the switch second and one
    // second later.
    struct Case {
        const Consensus::Params* params;
        int64_t nTime;
        unsigned int nFlags;
        int nLockTimeFlags;
    } cases[] = {
        {&params, nV3, 0x40D, 0},
        {&params, nV3 + 1, 0x61D, 0},
        {&params, nV4, 0x61D, 0},
        {&params, nV4 + 1, 0x61D | 0x800, LOCKTIME_FLAG_SEQUENCE},
        {&paramsV4First, nV3 + 1, 0x40D | 0x800, LOCKTIME_FLAG_SEQUENCE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetBlockScriptFlags(c.nTime, *c.params), c.nFlags) << c.nTime;
        EXPECT_EQ(GetBlockLockTimeFlags(c.nTime, *c.params), c.nLockTimeFlags) << c.nTime;
    }
}

// Adds two ways of getting a block judged: directly on top of genesis, or on a staked chain long
// enough for seeded coins to reach the required depth.
class BlockConnectTest : public ConnectFixture
{
protected:
    // Checks a mined-kind block at nTime holding vtx after the genesis block, without its proof of work.
    CValidationState CheckWorkBlock(uint32_t nTime, CAmount nCoinbase, const std::vector<CTransaction>& vtx)
    {
        // Callers may already hold cs_main, as the script flags test does, so this lock has to
        // nest.
        LOCK(cs_main);
        const CBlock block = m_builder->WorkBlock(m_pindexGenesis, nTime, nCoinbase, vtx);
        CBlockIndex* pindex = m_builder->Store(block);
        CValidationState state;
        Connect(block, pindex, state, true);
        return state;
    }

    // A chain of staked blocks up to nHeight after genesis, each staking a fresh seed; the coin view follows.
    CBlockIndex* ExtendChain(int nHeight)
    {
        // Taken here so that tests can call this before taking the lock themselves.
        LOCK(cs_main);
        CBlockIndex* pindex = m_pindexGenesis;
        // Genesis has height 0, so ExtendChain(3) connects three blocks at heights 1 to 3. A
        // height of 0 or less connects nothing and returns genesis.
        while (pindex->nHeight < nHeight) {
            const CTransaction seed = m_builder->SeedCoins({10 * COIN}, m_builder->scriptKeyHash, 0);
            // Block times follow from the height alone: the block at height h gets TEST_CHAIN_TIME
            // + h * TEST_BLOCK_SPACING, so every run builds the same timeline.
            const uint32_t nTime = TEST_CHAIN_TIME + (pindex->nHeight + 1) * TEST_BLOCK_SPACING;
            const CBlock block = m_builder->StakeBlock(pindex, nTime, seed, 0, 0);
            CBlockIndex* pindexNew = m_builder->Store(block);
            CValidationState state;
            // A fatal ASSERT cannot be used here, since it needs a function returning void. After
            // a failure the loop goes on, and later failures may only be consequences of the
            // first.
            EXPECT_TRUE(Connect(block, pindexNew, state)) << FormatStateMessage(state);
            pindex = pindexNew;
        }
        return pindex;
    }
};

TEST_F(BlockConnectTest, ScriptsAreCheckedUnderTheFlagsOfTheBlockTime)
{
    LOCK(cs_main);
    const CPubKey pubkey = m_builder->key.GetPubKey();
    // Spends of a 1-of-1 multisig with a non-empty dummy, and of a sequence-lock opcode from a version-1
    // transaction: the first breaks the empty-dummy rule of protocol V3, the second the sequence rule of V4.
    const CScript scriptMultisig = GetScriptForMultisig(1, {pubkey});
    // The OP_1 stays on the stack as the result, so where the sequence opcode is not enforced the
    // output can be spent with an empty scriptSig.
    const CScript scriptSequence = CScript() << OP_1 << OP_CHECKSEQUENCEVERIFY;
    enum Kind { DUMMY, SEQUENCE };
    // Has to lie past the switch time, because a block exactly on it still gets the old flags.
    const uint32_t nV4 = Params().GetConsensus().nProtocolV4Time + 16;
    // Each kind is tried once before and once after the switch that outlaws it. The sequence spend
    // at TEST_CHAIN_TIME_V3 also shows that the third switch does not bring in the fourth's rule.
    struct Case {
        uint32_t nTime;
        Kind kind;
        bool fValid;
    } cases[] = {
        {TEST_CHAIN_TIME, DUMMY, true},
        {TEST_CHAIN_TIME_V3, DUMMY, false},
        {TEST_CHAIN_TIME_V3, SEQUENCE, true},
        {nV4, SEQUENCE, false},
    };
    for (const Case& c : cases) {
        const CTransaction seed =
            m_builder->SeedCoins({10 * COIN}, c.kind == DUMMY ? scriptMultisig : scriptSequence, 0);
        CMutableTransaction spend;
        spend.nTime = c.nTime;
        spend.vin.emplace_back(COutPoint(seed.GetHash(), 0), CScript());
        // Spends 10 coins and pays out 9. The coinbase claims only the subsidy, so the reward cap
        // cannot be what rejects the block.
        spend.vout.emplace_back(9 * COIN, m_builder->scriptKeyHash);
        if (c.kind == DUMMY) {
            ASSERT_TRUE(SignSignature(m_builder->keystore, seed, spend, 0));
            // Overwriting one byte leaves the length of the script unchanged, and the signature
            // stays valid because it does not cover the scriptSig. The extra element popped by the
            // multisig opcode is then the only thing wrong with the spend.
            spend.vin[0].scriptSig[0] = OP_1; // the dummy, pushed as OP_0 by the signer
        }
        const CValidationState state = CheckWorkBlock(c.nTime, GetProofOfWorkSubsidy(), {CTransaction(spend)});
        EXPECT_EQ(state.IsValid(), c.fValid) << c.nTime << " " << c.kind << " " << FormatStateMessage(state);
        if (!c.fValid) {
            // The two broken rules are reported under different codes, so a block refused for the
            // other reason would show up here.
            EXPECT_EQ(state.GetRejectCode(), c.kind == DUMMY ? REJECT_CONSENSUS_INVALID : REJECT_NONSTANDARD);
        }
    }
}

TEST_F(BlockConnectTest, RewardsAreCappedAtSubsidyPlusFees)
{
    // The tip is now nCoinMaturity blocks above height 0, the height at which the seeds of this
    // test are recorded.
    CBlockIndex* pindexPrev = ExtendChain(Params().GetConsensus().nCoinMaturity);
    LOCK(cs_main);
    const CScript scriptFund = CScript() << OP_RETURN << std::vector<unsigned char>(20, 0xfd);
    // A stake found by the kernel at the third protocol switch; the staked seed counts as confirmed at genesis.
    const CTransaction stake = m_builder->SeedCoins({CAmount{1} << 47}, m_builder->scriptKeyHash, 0);
    // The first function supplies the staked transaction and the hash of its block, the second
    // turns that hash into an index entry. Both know just the one stake and genesis and answer
    // false or null to anything else.
    const CStakeInputLookup lookup{
        [&](const uint256& txid, CTransaction& txOut, uint256& hashBlock) {
            if (txid != stake.GetHash()) return false;
            txOut = stake;
            hashBlock = m_pindexGenesis->GetBlockHash();
            return true;
        },
        [&](const uint256& hash) { return hash == m_pindexGenesis->GetBlockHash() ? m_pindexGenesis : nullptr; }};
    SetStakeInputLookup(&lookup);
    const unsigned int nBits = GetNextTargetRequired(pindexPrev, nullptr, Params().GetConsensus(), true);
    // The STAKE blocks must carry exactly this time, as the kernel was found for it with this
    // target, parent and staked output.
    const uint32_t nKernelTime = FindKernelTime(pindexPrev, nBits, stake, 0, TEST_CHAIN_TIME_V3);

    const CAmount nFee = COIN / 2;
    const CAmount nStakeLimit = GetProofOfStakeSubsidy() + nFee;
    // The other part is written as nStakeLimit - nFund below, so both add up to the limit even
    // when it does not divide by five.
    const CAmount nFund = nStakeLimit / 5;
    enum Kind { WORK, STAKE, STAKE_V2 };
    // The cap is tested to the unit: the subsidy plus fees connects and one unit more is refused.
    // For a coinstake the sum over its outputs counts, including the unspendable one: four fifths
    // to the staker and one fifth to the fund is exactly the limit, and a single unit more in the
    // fund output breaks it.
    struct Case {
        Kind kind;
        CAmount nReward;       // to the miner or staker
        CAmount nToFund;       // a further coinstake output
        const char* pszReason; // null: connects
    } cases[] = {
        {WORK, GetProofOfWorkSubsidy() + nFee, 0, nullptr},
        {WORK, GetProofOfWorkSubsidy() + nFee + 1, 0, "bad-cb-amount"},
        {STAKE, nStakeLimit, 0, nullptr},
        {STAKE, nStakeLimit + 1, 0, "bad-cs-amount"},
        {STAKE, nStakeLimit - nFund, nFund, nullptr},
        {STAKE, nStakeLimit - nFund, nFund + 1, "bad-cs-amount"},
        {STAKE_V2, 1000 * COIN, 0, nullptr},
    };
    for (const Case& c : cases) {
        // Each case spends a fresh seed and builds on the same pindexPrev, so no case depends on
        // the result of an earlier one.
        const CTransaction seed = m_builder->SeedCoins({10 * COIN}, m_builder->scriptKeyHash, 0);
        // 10 coins in and 9.5 out leave the half coin of fees that both limits count on.
        const CTransaction spend(m_builder->Spend({{seed, 0}}, {CTxOut(10 * COIN - nFee, m_builder->scriptKeyHash)}));
        CBlock block;
        if (c.kind == WORK) {
            block = m_builder->WorkBlock(pindexPrev, TEST_CHAIN_TIME_V3, c.nReward, {spend});
        } else if (c.kind == STAKE) {
            const std::vector<CTxOut> vFund{CTxOut(c.nToFund, scriptFund)};
            block = m_builder->StakeBlock(pindexPrev, nKernelTime, stake, 0, c.nReward, {spend},
                                          c.nToFund ? vFund : std::vector<CTxOut>());
        } else {
            const CTransaction seedStake = m_builder->SeedCoins({10 * COIN}, m_builder->scriptKeyHash, 0);
            // Timed shortly after the tip instead of at nKernelTime, this block stakes an ordinary
            // seed and is expected to connect with a reward of 1000 coins.
            block = m_builder->StakeBlock(pindexPrev, pindexPrev->nTime + 16, seedStake, 0, c.nReward, {spend});
        }
        CBlockIndex* pindex = m_builder->Store(block);
        CValidationState state;
        const bool fConnected = Connect(block, pindex, state, true);
        EXPECT_EQ(fConnected, c.pszReason == nullptr) << c.kind << " " << c.nReward << " " << FormatStateMessage(state);
        if (c.pszReason != nullptr) {
            int nDoS = 0;
            EXPECT_TRUE(state.IsRejected(nDoS));
            // Paying too much costs the full score of 100, for mined and staked blocks alike.
            EXPECT_EQ(nDoS, 100);
            EXPECT_EQ(state.GetReason(), c.pszReason);
        }
    }
}

TEST_F(BlockConnectTest, ATransactionMayNotOverwriteUnspentCoins)
{
    LOCK(cs_main);
    enum Existing { NONE, UNSPENT, SPENT };
    struct Case {
        Existing existing;
        bool fValid;
    } cases[] = {{NONE, true}, {UNSPENT, false}, {SPENT, true}};
    for (const Case& c : cases) {
        const CTransaction seed = m_builder->SeedCoins({10 * COIN}, m_builder->scriptKeyHash, 0);
        const CTransaction spend(m_builder->Spend({{seed, 0}}, {CTxOut(9 * COIN, m_builder->scriptKeyHash)}));
        if (c.existing != NONE) {
            // Plants a coins record under the spend's own transaction id, as if the same
            // transaction had been connected before. The modifier ends with this scope, before the
            // block is checked against the view.
            CCoinsModifier coins = pcoinsTip->ModifyNewCoins(spend.GetHash(), false);
            CCoins(spend, 0).swap(*coins);
            // The spend has a single output, so this leaves nothing unspent under the id, and the
            // same id may then be used again.
            if (c.existing == SPENT) coins->Spend(0);
        }
        const CValidationState state = CheckWorkBlock(TEST_CHAIN_TIME, GetProofOfWorkSubsidy(), {spend});
        EXPECT_EQ(state.IsValid(), c.fValid) << c.existing;
        if (!c.fValid) {
            EXPECT_EQ(state.GetReason(), "bad-txns-BIP30");
        }
    }
}

TEST_F(BlockConnectTest, AnOutputTotalPastTheLargestAmountIsRejectedNotThrown)
{
    // The lock is held only while seeding; CheckWorkBlock takes it again for itself.
    const CTransaction seed = [&] {
        LOCK(cs_main);
        return m_builder->SeedCoins({10 * COIN}, m_builder->scriptKeyHash, 0);
    }();
    const CAmount nMax = std::numeric_limits<CAmount>::max();
    // Each amount fits in a CAmount, but adding 1 to the largest value would overflow it. The sum
    // has to be tested before the addition is made.
    const CTransaction tx(m_builder->Spend({{seed, 0}}, {CTxOut(nMax, CScript()), CTxOut(1, CScript())}));
    {
        CValidationState state;
        EXPECT_NO_THROW(state = CheckWorkBlock(TEST_CHAIN_TIME, GetProofOfWorkSubsidy(), {tx}));
        int nDoS = 0;
        EXPECT_TRUE(state.IsRejected(nDoS));
        EXPECT_EQ(nDoS, 100);
        EXPECT_EQ(state.GetRejectCode(), REJECT_CONSENSUS_INVALID);
        EXPECT_EQ(state.GetReason(), "bad-txns-txouttotal-toolarge");
    }
    // The coinbase of a mined block is summed by the reward check itself.
    CValidationState state;
    LOCK(cs_main);
    CBlock block = m_builder->WorkBlock(m_pindexGenesis, TEST_CHAIN_TIME, nMax);
    CMutableTransaction coinbase(block.vtx[0]);
    coinbase.vout.emplace_back(1, CScript());
    block.vtx[0] = CTransaction(coinbase);
    // The new coinbase has a different hash, so the block has to be finished again before it is
    // stored.
    m_builder->Finish(block);
    EXPECT_NO_THROW(Connect(block, m_builder->Store(block), state, true));
    EXPECT_EQ(state.GetReason(), "bad-txns-txouttotal-toolarge");
}

// A script over the 10,000-byte limit is valid in an output but can never be spent; connecting, disconnecting and
// connecting again must give the same coins whatever the length.
TEST_F(BlockConnectTest, ConnectDisconnectConnectIsExactForEveryScriptLength)
{
    // One block more than the maturity, because the seeds below are recorded at height 1 instead
    // of 0.
    CBlockIndex* pindexPrev = ExtendChain(Params().GetConsensus().nCoinMaturity + 1);
    LOCK(cs_main);
    // 10000 and 10001 sit on either side of the limit; 0 and 100000 cover an empty script and one
    // far beyond it.
    for (const size_t nLength : {size_t{0}, size_t{10000}, size_t{10001}, size_t{100000}}) {
        const std::vector<unsigned char> vScript(nLength, OP_1);
        const CTransaction stake =
            m_builder->SeedCoins({50 * COIN}, m_builder->scriptKeyHash, 1, true, TEST_CHAIN_TIME - 7777);
        const CTransaction seed = m_builder->SeedCoins({7 * COIN}, m_builder->scriptKeyHash, 1);
        // The second output is always spendable. It keeps the coins record of this transaction
        // alive even when the first output is dropped, so the lookup by its hash below finds an
        // entry for every length.
        const CTransaction spend(m_builder->Spend({{seed, 0}}, {CTxOut(COIN, CScript(vScript.begin(), vScript.end())),
                                                                CTxOut(5 * COIN, m_builder->scriptKeyHash)}));
        // Taken after seeding and before connecting, this is the state that each disconnect has to
        // reproduce.
        const std::map<uint256, CCoins> before = CTestChainBuilder::Snapshot(*m_pcoinsdb);
        const CBlock block =
            m_builder->StakeBlock(pindexPrev, pindexPrev->nTime + TEST_BLOCK_SPACING, stake, 1, COIN, {spend});
        CBlockIndex* pindex = m_builder->Store(block);

        std::map<uint256, CCoins> connected;
        // The first round records the connected state. The second starts from the disconnected
        // coins, so anything the undo left behind or lost would make its result differ.
        for (int nRound = 0; nRound < 2; nRound++) {
            CValidationState state;
            ASSERT_TRUE(Connect(block, pindex, state)) << nLength << " " << FormatStateMessage(state);
            const std::map<uint256, CCoins> after = CTestChainBuilder::Snapshot(*m_pcoinsdb);
            if (nRound == 0) connected = after;
            EXPECT_EQ(after, connected) << nLength << ": the second connection differs from the first";
            // At 10001 bytes the output is missing from the coins, while at 10000 it is still
            // there.
            EXPECT_EQ(after.at(spend.GetHash()).vout[0].IsNull(), nLength > 10000) << nLength;

            CCoinsViewCache view(pcoinsTip.get());
            bool fClean = false;
            ASSERT_TRUE(DisconnectBlock(block, state, pindex, view, &fClean)) << nLength;
            // The output that was never stored must not count as a mismatch when the block is
            // taken back.
            EXPECT_TRUE(fClean) << nLength;
            view.Flush();
            // The coins are back at the parent, so the active tip has to follow before the next
            // round connects the block again.
            chainActive.SetTip(pindexPrev);
            EXPECT_EQ(CTestChainBuilder::Snapshot(*m_pcoinsdb), before) << nLength;
        }
    }
}

TEST_F(BlockConnectTest, TheGenesisBlockOnlyMovesTheBestBlock)
{
    LOCK(cs_main);
    const CBlock& genesis = Params().GenesisBlock();
    // With fJustCheck the view must keep its null best block; without it the best block becomes
    // genesis. In both cases the genesis coinbase stays out of the coins, so it can never be
    // spent.
    for (const bool fJustCheck : {true, false}) {
        CCoinsView empty;
        CCoinsViewCache view(&empty);
        CValidationState state;
        EXPECT_TRUE(ConnectBlock(genesis, state, m_pindexGenesis, view, Params(), fJustCheck));
        EXPECT_EQ(view.GetBestBlock(), fJustCheck ? uint256() : genesis.GetHash());
        EXPECT_FALSE(view.HaveCoins(genesis.vtx[0].GetHash()));
    }
}

// Prepares one staked block without connecting it, so that each test decides when to connect it or
// applies its transactions one by one. In m_block, vtx[0] is the coinbase, vtx[1] the coinstake,
// vtx[2] the spend of the first output of m_pair and vtx[3] the spend of the second.
class BlockConnectRoundTripTest : public BlockConnectTest
{
protected:
    void SetUp() override
    {
        // Has to come first, since the chain and the seeds below are made with the builder from
        // the base fixture.
        BlockConnectTest::SetUp();
        const int nMaturity = Params().GetConsensus().nCoinMaturity;
        m_pindexPrev = ExtendChain(nMaturity + 1);
        LOCK(cs_main);
        const CScript scriptData = CScript() << OP_RETURN << std::vector<unsigned char>{1, 2, 3};
        // The staked output is the last of a coinstake, and the two spends take both outputs of one seed, one at
        // a time: each last spend must keep the whole coins record in the undo data.
        m_stake = m_builder->SeedCoins({50 * COIN}, m_builder->scriptKeyHash, 1, true, TEST_CHAIN_TIME - 7777);
        m_pair = m_builder->SeedCoins({7 * COIN, 8 * COIN}, m_builder->scriptKeyHash, 1);
        // Pays 6 of its 7 coins onward and leaves 1 as the fee; the other spend passes on all 8
        // and pays none.
        const CTransaction spendFirst(
            m_builder->Spend({{m_pair, 0}}, {CTxOut(6 * COIN, m_builder->scriptKeyHash), CTxOut(0, scriptData)}));
        const CTransaction spendLast(m_builder->Spend({{m_pair, 1}}, {CTxOut(8 * COIN, m_builder->scriptPubKey)}));
        m_before = CTestChainBuilder::Snapshot(*m_pcoinsdb);
        m_block = m_builder->StakeBlock(m_pindexPrev, m_pindexPrev->nTime + TEST_BLOCK_SPACING, m_stake, 1, COIN,
                                        {spendFirst, spendLast});
        m_pindex = m_builder->Store(m_block);
    }

    CBlockIndex* m_pindexPrev = nullptr;
    CTransaction m_stake;
    CTransaction m_pair;
    std::map<uint256, CCoins> m_before;
    CBlock m_block;
    CBlockIndex* m_pindex = nullptr;
};

TEST_F(BlockConnectRoundTripTest, DisconnectingRestoresTheCoinsExactly)
{
    CValidationState state;
    ASSERT_TRUE(Connect(m_block, m_pindex, state)) << FormatStateMessage(state);
    LOCK(cs_main);
    EXPECT_TRUE(m_pindex->IsValid(BLOCK_VALID_SIGNATURES));
    EXPECT_TRUE(m_pindex->nStatus & BLOCK_HAVE_UNDO_DATA);
    // The modifier depends on the parent entry and the hash of the staked transaction, and
    // connecting has to store it in the block's own entry.
    EXPECT_EQ(m_pindex->nStakeModifier, ComputeStakeModifier(m_pindexPrev, m_stake.GetHash()));
    const std::map<uint256, CCoins> after = CTestChainBuilder::Snapshot(*m_pcoinsdb);
    // A record whose last unspent output is gone disappears entirely, so disconnecting has to
    // rebuild both of these from the undo data alone.
    EXPECT_EQ(after.count(m_stake.GetHash()), 0u);
    EXPECT_EQ(after.count(m_pair.GetHash()), 0u);
    // Neither the data output of the first spend nor the coinstake's empty marker became a coin.
    EXPECT_EQ(after.at(m_block.vtx[2].GetHash()).vout.size(), 1u);
    EXPECT_TRUE(after.at(m_block.vtx[1].GetHash()).fIsCoinStake);
    EXPECT_TRUE(after.at(m_block.vtx[1].GetHash()).vout[0].IsNull());
    EXPECT_EQ(after.count(m_block.vtx[0].GetHash()), 0u) << "a staked block's coinbase pays nothing";

    CCoinsViewCache view(pcoinsTip.get());
    bool fClean = false;
    ASSERT_TRUE(DisconnectBlock(m_block, state, m_pindex, view, &fClean));
    EXPECT_TRUE(fClean);
    EXPECT_EQ(view.GetBestBlock(), m_pindexPrev->GetBlockHash());
    view.Flush();
    const std::map<uint256, CCoins> restored = CTestChainBuilder::Snapshot(*m_pcoinsdb);
    EXPECT_EQ(restored, m_before);
    const CCoins& stakeCoins = restored.at(m_stake.GetHash());
    // The flag and the time belong to the record, not to the output, and can only have come back
    // through the undo data.
    EXPECT_TRUE(stakeCoins.fIsCoinStake);
    EXPECT_EQ(stakeCoins.nTime, TEST_CHAIN_TIME - 7777);
}

TEST_F(BlockConnectRoundTripTest, UndoDataThatDoesNotFitFailsOrIsUnclean)
{
    CValidationState state;
    ASSERT_TRUE(Connect(m_block, m_pindex, state)) << FormatStateMessage(state);
    LOCK(cs_main);

    // One transaction more than the undo data knows: refused before anything changes.
    CBlock blockLonger = m_block;
    blockLonger.vtx.push_back(m_block.vtx[2]);
    {
        CCoinsViewCache view(pcoinsTip.get());
        EXPECT_FALSE(DisconnectBlock(blockLonger, state, m_pindex, view));
        // The view still names the block itself as its best block, and an empty cache shows that
        // no coin was touched before the refusal.
        EXPECT_EQ(view.GetBestBlock(), m_pindex->GetBlockHash());
        EXPECT_EQ(view.GetCacheSize(), 0u);
    }

    // An output of the block already spent: restored anyway, but unclean.
    {
        // Spends the only output of the last transaction directly in the tip's view, so the coins
        // no longer match what the block created.
        CCoinsModifier coins = pcoinsTip->ModifyCoins(m_block.vtx[3].GetHash());
        coins->Spend(0);
    }
    // A caller that passes a flag gets true and finds the flag cleared; one that passes null gets
    // false. Neither view is flushed, so both rounds start from the same damaged coins.
    for (const bool fWithFlag : {true, false}) {
        CCoinsViewCache view(pcoinsTip.get());
        // Starts as true, so that the check below proves DisconnectBlock wrote to it.
        bool fClean = true;
        const bool fResult = DisconnectBlock(m_block, state, m_pindex, view, fWithFlag ? &fClean : nullptr);
        EXPECT_EQ(fResult, fWithFlag);
        if (fWithFlag) {
            EXPECT_FALSE(fClean);
        }
        EXPECT_EQ(view.GetBestBlock(), m_pindexPrev->GetBlockHash());
    }
}

TEST_F(BlockConnectRoundTripTest, LastSpendsRecordTheWholeCoinsRecordInTheUndo)
{
    LOCK(cs_main);
    CCoinsViewCache view(pcoinsTip.get());
    CTxUndo undoFirst, undoLast, undoStake;
    // The order matters: this spend leaves the second output of m_pair unspent, and the next one
    // empties the record. Applied the other way round, the metadata would land in undoFirst.
    UpdateCoins(m_block.vtx[2], view, undoFirst, m_pindex->nHeight);
    UpdateCoins(m_block.vtx[3], view, undoLast, m_pindex->nHeight);
    UpdateCoins(m_block.vtx[1], view, undoStake, m_pindex->nHeight);
    // A height of 1 marks an entry that carries the metadata of a record it emptied. The stake
    // needs just one spend for that, because the other output of its transaction is the empty
    // marker.
    struct Case {
        const CTxUndo* pundo;
        unsigned int nHeight; // 0: no metadata
        bool fIsCoinStake;
        unsigned int nTime;
    } cases[] = {
        {&undoFirst, 0, false, 0},
        {&undoLast, 1, false, m_pair.nTime},
        {&undoStake, 1, true, TEST_CHAIN_TIME - 7777},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.pundo->vSpent.size(), 1u);
        const CTxInUndo& undo = c.pundo->vSpent[0];
        EXPECT_EQ(undo.nHeight, c.nHeight);
        EXPECT_EQ(undo.fIsCoinStake, c.fIsCoinStake);
        EXPECT_EQ(undo.nTime, c.nTime);
    }
}

} // namespace
