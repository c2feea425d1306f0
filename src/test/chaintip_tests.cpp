#include "node/chaintip.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/chainselect.h"
#include "node/flush.h"
#include "node/mempoolaccept.h"
#include "node/mempoolchain.h"
#include "node/scriptcheck.h"
#include "node/txmempool.h"
#include "node/validation.h"
#include "util/arith_uint256.h"
#include "util/shutdown.h"
#include "util/translation.h"
#include "util/ui_interface.h"
#include "util/util.h"
#include "util/validationinterface.h"

#include "test/coins_test_util.h"
#include "test/connect_fixture.h"
#include "test/peers_test_util.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <future>
#include <limits>
#include <regex>

namespace {

const CAmount COIN = ONE_COIN;

// Counts what the wallets hear.
class CSyncCounter : public CValidationInterface
{
public:
    int nWithBlock = 0;
    int nWithoutBlock = 0;
    int nChecked = 0;
    // Full flushes of the chain state, which tell the best chain.
    int nFlushes = 0;
    void SetBestChain(const CBlockLocator&) override { nFlushes++; }
    void SyncTransaction(const CTransaction&, const CBlockIndex*, const CBlock* pblock) override
    {
        (pblock ? nWithBlock : nWithoutBlock)++;
    }
    void BlockChecked(const CBlock&, const CValidationState&) override { nChecked++; }
};

class ChainTipTest : public ConnectFixture
{
protected:
    void SetUp() override
    {
        ConnectFixture::SetUp();
        SetMiscWarning("");
        RegisterValidationInterface(&m_listener);
        LOCK(cs_main);
        const CTransaction stake = m_builder->SeedCoins({20 * COIN}, m_builder->scriptKeyHash, 1);
        const CTransaction seed = m_builder->SeedCoins({10 * COIN}, m_builder->scriptKeyHash, 1);
        m_spend = CTransaction(m_builder->Spend({{seed, 0}}, {CTxOut(9 * COIN, m_builder->scriptKeyHash)}));
        m_block = m_builder->StakeBlock(m_pindexGenesis, TEST_CHAIN_TIME, stake, 0, COIN, {m_spend});
        m_pindex = m_builder->Store(m_block);
        setBlockIndexCandidates.insert(m_pindex);
        SetPeerInterface(&m_peers);
        SetTipChangeHooks(CTipChangeHooks{[this](CValidationState&, const CTransaction& tx) {
            m_vReoffered.push_back(tx.GetHash());
            return false;
        }});
    }
    void TearDown() override
    {
        SetTipChangeHooks(CTipChangeHooks());
        SetPeerInterface(nullptr);
        UnregisterValidationInterface(&m_listener);
        {
            LOCK(cs_main);
            mapBlockSource.clear();
            mempool.clear();
        }
        ConnectFixture::TearDown();
    }

    CSyncCounter m_listener;
    CTransaction m_spend;
    CBlock m_block;
    CBlockIndex* m_pindex = nullptr;
    std::vector<std::tuple<NodeId, std::string, int>> m_vRejects;
    // Records what the sender of an invalid block would hear.
    struct CRejectRecorder : CTestPeers {
        explicit CRejectRecorder(std::vector<std::tuple<NodeId, std::string, int>>& vRejectsIn) : vRejects(vRejectsIn)
        {
        }
        void BlockRejected(NodeId nodeid, const CPendingBlockReject& reject, int nMisbehavior) override
            EXCLUSIVE_LOCKS_REQUIRED(cs_main)
        {
            vRejects.emplace_back(nodeid, reject.strRejectReason, nMisbehavior);
        }
        std::vector<std::tuple<NodeId, std::string, int>>& vRejects;
    } m_peers{m_vRejects};
    std::vector<uint256> m_vReoffered;
};

TEST_F(ChainTipTest, ConnectingAndDisconnectingMoveTheTipAndTellTheWallets)
{
    LOCK(cs_main);
    const std::map<uint256, CCoins> before = CTestChainBuilder::Snapshot(*m_pcoinsdb);
    CValidationState state;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(ConnectTip(state, Params(), m_pindex, nullptr)) << FormatStateMessage(state);
    const std::string strLog = testing::internal::GetCapturedStdout();
    EXPECT_EQ(chainActive.Tip(), m_pindex);
    EXPECT_EQ(m_listener.nChecked, 1);
    EXPECT_EQ(m_listener.nWithBlock, 3);
    const std::regex line("UpdateTip: new best=" + m_pindex->GetBlockHash().ToString() +
                          " height=1 version=0x00000007 log2_work=[0-9.]+ tx=4 date='2015-01-01 00:00:00' "
                          "progress=[0-9.]+ cache=[0-9.]+MiB\\([0-9]+tx\\)\n");
    EXPECT_TRUE(std::regex_search(strLog, line)) << strLog;

    ASSERT_TRUE(DisconnectTip(state, Params()));
    EXPECT_EQ(chainActive.Tip(), m_pindexGenesis);
    EXPECT_EQ(m_listener.nWithoutBlock, 3);
    // Only the ordinary transaction goes back to the pool; the coinbase and the coinstake cannot.
    EXPECT_EQ(m_vReoffered, std::vector<uint256>{m_spend.GetHash()});
    EXPECT_EQ(CTestChainBuilder::Snapshot(*m_pcoinsdb), before);
}

TEST_F(ChainTipTest, TheNodesPoolTakesBackTheOrdinaryTransactionsOfADisconnectedBlock)
{
    RegisterMempoolChainHooks();
    CTipChangeHooks hooks;
    hooks.reacceptToMemoryPool = ReacceptToMemoryPool;
    SetTipChangeHooks(hooks);
    LOCK(cs_main);
    CValidationState state;
    ASSERT_TRUE(ConnectTip(state, Params(), m_pindex, nullptr)) << FormatStateMessage(state);
    ASSERT_TRUE(DisconnectTip(state, Params())) << FormatStateMessage(state);
    EXPECT_EQ(mempool.size(), 1u);
    EXPECT_TRUE(mempool.exists(m_spend.GetHash()));
    EXPECT_FALSE(mempool.exists(m_block.vtx[0].GetHash()));
    EXPECT_FALSE(mempool.exists(m_block.vtx[1].GetHash()));
}

TEST_F(ChainTipTest, AnInvalidBlockIsMarkedFailedUnlessItMayBeDamaged)
{
    const NodeId nodeSource = 7;
    struct Case {
        bool fDamaged; // a wrong Merkle root may be damage on the way, not the block
        const char* pszReason;
    } cases[] = {{false, "bad-txns-inputs-missingorspent"}, {true, "bad-txnmrklroot"}};
    for (const Case& c : cases) {
        LOCK(cs_main);
        m_vRejects.clear();
        const CTransaction missing = m_builder->SeedCoins({5 * COIN}, m_builder->scriptKeyHash, 1);
        CBlock block = m_block;
        block.vtx.push_back(
            CTransaction(m_builder->Spend({{missing, 0}}, {CTxOut(4 * COIN, m_builder->scriptKeyHash)})));
        m_builder->Finish(block);
        pcoinsTip->ModifyCoins(missing.GetHash())->Spend(0);
        if (c.fDamaged) block.hashMerkleRoot = uint256();
        CBlockIndex* pindex = m_builder->Store(block);
        mapBlockSource[pindex->GetBlockHash()] = {nodeSource, true};
        setBlockIndexCandidates.insert(pindex);

        CValidationState state;
        EXPECT_FALSE(ConnectTip(state, Params(), pindex, &block));
        EXPECT_TRUE(state.IsRejected());
        EXPECT_EQ(state.GetReason(), c.pszReason);
        EXPECT_EQ(chainActive.Tip(), m_pindexGenesis);
        EXPECT_EQ((pindex->nStatus & BLOCK_FAILED_SELF) != 0, !c.fDamaged);
        EXPECT_EQ(setBlockIndexCandidates.count(pindex), c.fDamaged ? 1u : 0u);
        EXPECT_EQ(pindexBestInvalid == pindex, !c.fDamaged);
        ASSERT_EQ(m_vRejects.size(), 1u);
        EXPECT_EQ(m_vRejects[0], std::make_tuple(nodeSource, std::string(c.pszReason), 100));
        pindexBestInvalid = nullptr;
    }
}

TEST_F(ChainTipTest, UndoDataThatDoesNotFitAbortsAndAsksForAReindex)
{
    LOCK(cs_main);
    CValidationState state;
    ASSERT_TRUE(ConnectTip(state, Params(), m_pindex, &m_block));
    // The coin database lost an output of the tip's block.
    pcoinsTip->ModifyCoins(m_spend.GetHash())->Spend(0);

    EXPECT_FALSE(DisconnectTip(state, Params()));
    EXPECT_TRUE(state.IsErrorMode());
    EXPECT_TRUE(ShutdownRequested());
    EXPECT_EQ(chainActive.Tip(), m_pindex);
    ASSERT_FALSE(m_vMessages.empty());
    EXPECT_NE(m_vMessages.back().find("-reindex"), std::string::npos) << m_vMessages.back();
}

TEST_F(ChainTipTest, ManyUnexpectedVersionsSetTheWarning)
{
    // 100 index entries above genesis whose last n carry a version bit this node would not set.
    struct Case {
        int nUnexpected;
        bool fWarning;
    } cases[] = {{50, false}, {51, true}};
    for (const Case& c : cases) {
        LOCK(cs_main);
        SetMiscWarning("");
        CBlockIndex* pindex = m_pindexGenesis;
        std::vector<std::unique_ptr<CBlockIndex>> vEntries;
        std::vector<uint256> vHashes(100);
        for (int i = 0; i < 100; i++) {
            vEntries.push_back(std::make_unique<CBlockIndex>());
            CBlockIndex* pnew = vEntries.back().get();
            vHashes[i] = uint256S(strprintf("%x", 0xabc000 + i + 1000 * c.nUnexpected));
            pnew->pBlockHash = &vHashes[i];
            pnew->pprev = pindex;
            pnew->nHeight = pindex->nHeight + 1;
            pnew->nTime = GetTime() - 100 + i;
            pnew->nVersion = i >= 100 - c.nUnexpected ? VERSIONBITS_TOP_BITS | (1 << 5) : VERSIONBITS_TOP_BITS;
            pnew->nChainWork = pindex->nChainWork + GetBlockProof(*pnew);
            pnew->BuildSkip();
            pindex = pnew;
        }
        testing::internal::CaptureStdout();
        UpdateTip(pindex, Params());
        const std::string strLog = testing::internal::GetCapturedStdout();
        EXPECT_NE(strLog.find(strprintf(" warning='%d of last 100 blocks have unexpected version'\n", c.nUnexpected)),
                  std::string::npos)
            << strLog;
        EXPECT_EQ(GetMiscWarning(),
                  c.fWarning ? _("Warning: Unknown block versions being mined! It's possible unknown rules are in "
                                 "effect")
                             : "");
        chainActive.SetTip(m_pindexGenesis);
        for (ThresholdConditionCache& cache : warningcache) {
            cache.clear();
        }
    }
}

// A row of three staked blocks above genesis: A spends a seeded coin into coin a, B spends a with a signature that
// does not verify (found only by its script check), C spends another seeded coin. Script checks run on workers.
class PipelinedTipTest : public ChainTipTest
{
protected:
    void SetUp() override
    {
        ChainTipTest::SetUp();
        {
            // Only this row is to be selected, not the other fixture's block beside A.
            LOCK(cs_main);
            setBlockIndexCandidates.erase(m_pindex);
        }
        nScriptCheckThreads = 3;
        for (int i = 0; i < nScriptCheckThreads - 1; i++)
            m_workers.create_thread(&ThreadScriptCheck);
        LOCK(cs_main);
        const CScript& script = m_builder->scriptKeyHash;
        const CTransaction seedA = SpendSeed();
        const CTransaction seedC = SpendSeed();
        m_spendA = CTransaction(m_builder->Spend({{seedA, 0}}, {CTxOut(9 * COIN, script)}));
        m_blockA = m_builder->StakeBlock(m_pindexGenesis, TEST_CHAIN_TIME, StakeSeed(), 0, COIN, {m_spendA});
        m_pindexA = m_builder->Store(m_blockA);

        CMutableTransaction badSpend = m_builder->Spend({{m_spendA, 0}}, {CTxOut(8 * COIN, script)});
        badSpend.vout[0].nValue -= 1; // after signing
        m_badSpend = CTransaction(badSpend);
        m_blockB = BlockOnA({m_badSpend});
        m_pindexB = m_builder->Store(m_blockB);

        m_spendC = CTransaction(m_builder->Spend({{seedC, 0}}, {CTxOut(9 * COIN, script)}));
        m_blockC = m_builder->StakeBlock(m_pindexB, TEST_CHAIN_TIME + 2 * TEST_BLOCK_SPACING, StakeSeed(), 0, COIN,
                                         {m_spendC});
        m_pindexC = m_builder->Store(m_blockC);
        setBlockIndexCandidates.insert(m_pindexC);
    }
    void TearDown() override
    {
        m_workers.interrupt_all();
        m_workers.join_all();
        nScriptCheckThreads = 0;
        ChainTipTest::TearDown();
    }

    CTransaction StakeSeed() EXCLUSIVE_LOCKS_REQUIRED(cs_main)
    {
        return m_builder->SeedCoins({20 * COIN}, m_builder->scriptKeyHash, 1);
    }
    // Fresh coins of 10 CORV for a block's own payment to spend.
    CTransaction SpendSeed() EXCLUSIVE_LOCKS_REQUIRED(cs_main)
    {
        return m_builder->SeedCoins({10 * COIN}, m_builder->scriptKeyHash, 1);
    }
    // A block on A in the slot after it, staked with fresh coins: B and the tests' other blocks beside it.
    CBlock BlockOnA(const std::vector<CTransaction>& vtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
    {
        return m_builder->StakeBlock(m_pindexA, TEST_CHAIN_TIME + TEST_BLOCK_SPACING, StakeSeed(), 0, COIN, vtx);
    }
    // Stores a good B (spendB, which spends A's output) and a C on it, and makes that C the only candidate.
    CBlockIndex* StoreGoodRow(CTransaction& spendB) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
    {
        setBlockIndexCandidates.erase(m_pindexC);
        spendB = CTransaction(m_builder->Spend({{m_spendA, 0}}, {CTxOut(8 * COIN, m_builder->scriptKeyHash)}));
        CBlockIndex* pindexGoodB = m_builder->Store(BlockOnA({spendB}));
        CBlockIndex* pindexGoodC = m_builder->Store(m_builder->StakeBlock(
            pindexGoodB, TEST_CHAIN_TIME + 2 * TEST_BLOCK_SPACING, StakeSeed(), 0, COIN, {m_spendC}));
        setBlockIndexCandidates.insert(pindexGoodC);
        return pindexGoodC;
    }
    // A as the tip, its coins in the tip's cache and not yet in the database below.
    void ConnectA() EXCLUSIVE_LOCKS_REQUIRED(cs_main)
    {
        CValidationState state;
        ASSERT_TRUE(ConnectTip(state, Params(), m_pindexA, &m_blockA)) << FormatStateMessage(state);
    }
    // The coins of txid in the tip's cache: null when there are none or they are spent out.
    static const CCoins* Unspent(const uint256& txid) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
    {
        const CCoins* coins = pcoinsTip->AccessCoins(txid);
        return coins != nullptr && !coins->IsPruned() ? coins : nullptr;
    }

    boost::thread_group m_workers;
    CTransaction m_spendA, m_badSpend, m_spendC;
    CBlock m_blockA, m_blockB, m_blockC;
    CBlockIndex* m_pindexA = nullptr;
    CBlockIndex* m_pindexB = nullptr;
    CBlockIndex* m_pindexC = nullptr;
};

// Whether C is started in a cache of its own (false) or straight on the tip's coins (true).
class PipelinedTipModeTest : public PipelinedTipTest, public testing::WithParamInterface<bool>
{
};

// The next block is started while the one below verifies, and the one below is applied to the tip's coins ahead of
// its verdict: a failed verdict takes it back out exactly, and the block started on it goes without a trace, also
// when it was applied to the tip's coins itself.
TEST_P(PipelinedTipModeTest, AnAppliedBlockWhoseScriptsFailLeavesTheCoinsAsTheyWere)
{
    const bool fCOnTip = GetParam();
    LOCK(cs_main);
    std::unique_ptr<CPendingTip> pendingA = StartConnectTip(Params(), m_pindexA, &m_blockA, nullptr);
    ASSERT_TRUE(pendingA->Started());
    ApplyPendingTip(*pendingA);
    std::unique_ptr<CPendingTip> pendingB = StartConnectTip(Params(), m_pindexB, &m_blockB, nullptr);
    ASSERT_TRUE(pendingB->Started()) << "B's only fault is in its scripts";
    CValidationState state;
    ASSERT_TRUE(FinishConnectTip(state, Params(), *pendingA)) << FormatStateMessage(state);
    pendingA.reset();
    EXPECT_EQ(chainActive.Tip(), m_pindexA);
    const std::map<uint256, CCoins> afterA = CTestChainBuilder::Snapshot(*m_pcoinsdb);

    ApplyPendingTip(*pendingB);
    EXPECT_EQ(pcoinsTip->GetBestBlock(), m_pindexB->GetBlockHash());
    EXPECT_EQ(Unspent(m_spendA.GetHash()), nullptr) << "B spends a ahead of its verdict";
    EXPECT_NE(Unspent(m_badSpend.GetHash()), nullptr);
    std::unique_ptr<CPendingTip> pendingC = StartConnectTip(Params(), m_pindexC, &m_blockC, nullptr, fCOnTip);
    ASSERT_TRUE(pendingC->Started());
    EXPECT_EQ(pendingC->Applied(), fCOnTip);
    if (fCOnTip) {
        EXPECT_EQ(pcoinsTip->GetBestBlock(), m_pindexC->GetBlockHash());
    }

    EXPECT_FALSE(FinishConnectTip(state, Params(), *pendingB, pendingC.get()));
    EXPECT_TRUE(state.IsRejected());
    EXPECT_FALSE(pendingC->Applied());
    pendingC.reset();
    pendingB.reset();
    EXPECT_EQ(chainActive.Tip(), m_pindexA);
    EXPECT_EQ(pcoinsTip->GetBestBlock(), m_pindexA->GetBlockHash());
    EXPECT_NE(m_pindexB->nStatus & BLOCK_FAILED_SELF, 0u);
    EXPECT_NE(Unspent(m_spendA.GetHash()), nullptr);
    EXPECT_EQ(Unspent(m_badSpend.GetHash()), nullptr);
    EXPECT_EQ(Unspent(m_spendC.GetHash()), nullptr) << "C never took effect";
    EXPECT_EQ(CTestChainBuilder::Snapshot(*m_pcoinsdb), afterA);
    EXPECT_EQ(m_listener.nChecked, 2) << "A and B were checked, C never";
    EXPECT_TRUE(scriptcheckqueue.IsIdle());
}

INSTANTIATE_TEST_SUITE_P(OwnCacheAndOnTheTip, PipelinedTipModeTest, testing::Bool());

// A block started straight on the tip's coins that breaks a rule half-way through its transactions takes back the
// ones it applied at once: the tip's coins are as before it, down to what reaches the database.
TEST_F(PipelinedTipTest, ABlockStartedOnTheTipThatBreaksARuleHalfWayLeavesNoTrace)
{
    LOCK(cs_main);
    ASSERT_NO_FATAL_FAILURE(ConnectA());
    CValidationState state;
    const CScript& script = m_builder->scriptKeyHash;
    const CTransaction seed = SpendSeed();

    const CTransaction spend(m_builder->Spend({{m_spendA, 0}}, {CTxOut(8 * COIN, script)}));
    const CTransaction respend(m_builder->Spend({{seed, 0}}, {CTxOut(9 * COIN, script)}));
    CMutableTransaction nowhere;
    nowhere.vout.emplace_back(COIN, script);
    const CTransaction missing(m_builder->Spend({{CTransaction(nowhere), 0}}, {CTxOut(COIN / 2, script)}));
    const CBlock block = BlockOnA({spend, respend, missing});
    CBlockIndex* pindex = m_builder->Store(block);
    const std::map<uint256, CCoins> before = CTestChainBuilder::Snapshot(*m_pcoinsdb);

    std::unique_ptr<CPendingTip> pending = StartConnectTip(Params(), pindex, &block, nullptr, true);
    EXPECT_FALSE(pending->Started());
    EXPECT_FALSE(pending->Applied());
    EXPECT_EQ(pcoinsTip->GetBestBlock(), m_pindexA->GetBlockHash());
    EXPECT_NE(Unspent(m_spendA.GetHash()), nullptr);
    EXPECT_NE(Unspent(seed.GetHash()), nullptr);
    EXPECT_EQ(Unspent(spend.GetHash()), nullptr);
    EXPECT_EQ(Unspent(respend.GetHash()), nullptr);
    EXPECT_FALSE(FinishConnectTip(state, Params(), *pending));
    EXPECT_EQ(state.GetReason(), "bad-txns-inputs-missingorspent");
    pending.reset();
    EXPECT_EQ(chainActive.Tip(), m_pindexA);
    EXPECT_EQ(CTestChainBuilder::Snapshot(*m_pcoinsdb), before);
    EXPECT_TRUE(scriptcheckqueue.IsIdle());
}

// A block refused before its first transaction (here its target; a failed proof of stake is refused at the same
// point) changes nothing either: the tip's coins still stand at the tip, so the next good block connects.
TEST_F(PipelinedTipTest, ABlockRefusedBeforeItsTransactionsLeavesTheTipsCoinsAtTheTip)
{
    LOCK(cs_main);
    ASSERT_NO_FATAL_FAILURE(ConnectA());
    CValidationState state;
    const CScript& script = m_builder->scriptKeyHash;
    const CTransaction seed = SpendSeed();
    const CTransaction spend(m_builder->Spend({{seed, 0}}, {CTxOut(9 * COIN, script)}));
    CBlock bad = BlockOnA({spend});
    bad.nBits ^= 1;
    m_builder->Finish(bad);
    CBlockIndex* pindexBad = m_builder->Store(bad);
    // A is in the tip's coins only, not yet in the database below them.
    ASSERT_NE(m_pcoinsdb->GetBestBlock(), m_pindexA->GetBlockHash());

    EXPECT_FALSE(ConnectTip(state, Params(), pindexBad, &bad));
    EXPECT_EQ(state.GetReason(), "bad-diffbits");
    EXPECT_EQ(chainActive.Tip(), m_pindexA);
    ASSERT_EQ(pcoinsTip->GetBestBlock(), m_pindexA->GetBlockHash());

    const CBlock good = BlockOnA({spend});
    CBlockIndex* pindexGood = m_builder->Store(good);
    state = CValidationState();
    ASSERT_TRUE(ConnectTip(state, Params(), pindexGood, &good)) << FormatStateMessage(state);
    EXPECT_EQ(chainActive.Tip(), pindexGood);
    EXPECT_EQ(pcoinsTip->GetBestBlock(), pindexGood->GetBlockHash());
    EXPECT_NE(Unspent(spend.GetHash()), nullptr);
}

// Chain selection along the row: each block is finished with the next started on it; B's failure ends the row at
// A, with the coins of A alone.
TEST_F(PipelinedTipTest, SelectionStopsAtTheFirstBlockWhoseScriptsFail)
{
    {
        LOCK(cs_main);
        mapBlockSource[m_pindexB->GetBlockHash()] = {7, true};
    }
    CValidationState state;
    ASSERT_TRUE(ActivateBestChain(state, Params())) << FormatStateMessage(state);
    LOCK(cs_main);
    EXPECT_EQ(chainActive.Tip(), m_pindexA);
    EXPECT_EQ(pcoinsTip->GetBestBlock(), m_pindexA->GetBlockHash());
    EXPECT_NE(m_pindexB->nStatus & BLOCK_FAILED_SELF, 0u);
    EXPECT_NE(m_pindexC->nStatus & BLOCK_FAILED_MASK, 0u);
    EXPECT_EQ(Unspent(m_spendA.GetHash())->vout[0].nValue, 9 * COIN);
    EXPECT_EQ(Unspent(m_badSpend.GetHash()), nullptr);
    EXPECT_EQ(Unspent(m_spendC.GetHash()), nullptr);
    ASSERT_EQ(m_vRejects.size(), 1u);
    EXPECT_EQ(std::get<0>(m_vRejects[0]), 7);
    EXPECT_TRUE(scriptcheckqueue.IsIdle());
}

// A good row is connected in one pass, each block applied straight to the tip's coins, and others
// still hear of every new tip in turn, as they would with a pass per block.
TEST_F(PipelinedTipTest, ARowConnectedInOnePassTellsOfEveryTip)
{
    CBlockIndex* pindexGoodC = nullptr;
    CTransaction spendB;
    {
        LOCK(cs_main);
        pindexGoodC = StoreGoodRow(spendB);
    }
    std::vector<int> vHeights;
    boost::signals2::scoped_connection notified = uiInterface.NotifyBlockTip.connect(
        [&](bool, const CBlockIndex* pindex) { vHeights.push_back(pindex->nHeight); });
    CValidationState state;
    ASSERT_TRUE(ActivateBestChain(state, Params())) << FormatStateMessage(state);
    EXPECT_EQ(vHeights, (std::vector<int>{1, 2, 3}));
    LOCK(cs_main);
    EXPECT_EQ(chainActive.Tip(), pindexGoodC);
    EXPECT_EQ(pcoinsTip->GetBestBlock(), pindexGoodC->GetBlockHash());
    EXPECT_EQ(Unspent(m_spendA.GetHash()), nullptr);
    EXPECT_EQ(Unspent(spendB.GetHash())->vout[0].nValue, 8 * COIN);
    EXPECT_EQ(Unspent(m_spendC.GetHash())->vout[0].nValue, 9 * COIN);
    EXPECT_EQ(m_listener.nChecked, 3);
    EXPECT_TRUE(scriptcheckqueue.IsIdle());
}

// Blocks that arrive while a row is connected are stored between its passes, with cs_main free, and the same
// selection goes on with them: each new tip told in turn, a bad arrival failing alone.
// The parameter: whether the block that arrives is good (else its scripts fail).
class ArrivingBlockTest : public PipelinedTipTest, public testing::WithParamInterface<bool>
{
};

TEST_P(ArrivingBlockTest, BlocksStoredWhileARowIsConnectedJoinIt)
{
    const bool fGoodArrival = GetParam();
    CBlockIndex* pindexGoodB = nullptr;
    CBlock blockArrived;
    CTransaction spendB, spendArrived;
    {
        LOCK(cs_main);
        setBlockIndexCandidates.erase(m_pindexC);
        const CScript& script = m_builder->scriptKeyHash;
        spendB = CTransaction(m_builder->Spend({{m_spendA, 0}}, {CTxOut(8 * COIN, script)}));
        const CBlock blockB = BlockOnA({spendB});
        pindexGoodB = m_builder->Store(blockB);
        setBlockIndexCandidates.insert(pindexGoodB);
        CMutableTransaction arrived = m_builder->Spend({{spendB, 0}}, {CTxOut(7 * COIN, script)});
        if (!fGoodArrival) arrived.vout[0].nValue -= 1; // after signing
        spendArrived = CTransaction(arrived);
        blockArrived = m_builder->StakeBlock(pindexGoodB, TEST_CHAIN_TIME + 2 * TEST_BLOCK_SPACING, StakeSeed(), 0,
                                             COIN, {spendArrived});
    }
    m_listener.nChecked = 0;
    std::vector<int> vHeights;
    boost::signals2::scoped_connection notified = uiInterface.NotifyBlockTip.connect(
        [&](bool, const CBlockIndex* pindex) { vHeights.push_back(pindex->nHeight); });
    int nCalls = 0;
    CBlockIndex* pindexArrived = nullptr;
    const StoreArrivedBlocks fnStoreArrived = [&]() {
        nCalls++;
        EXPECT_TRUE(std::async(std::launch::async,
                               [] {
                                   TRY_LOCK(cs_main, lockMain);
                                   return static_cast<bool>(lockMain);
                               })
                        .get())
            << "stored without cs_main";
        if (pindexArrived != nullptr) return false;
        LOCK(cs_main);
        EXPECT_NE(chainActive.Tip(), pindexGoodB) << "the row's target waits for the next pass";
        pindexArrived = m_builder->Store(blockArrived);
        setBlockIndexCandidates.insert(pindexArrived);
        return true;
    };
    CValidationState state;
    ASSERT_TRUE(ActivateBestChain(state, Params(), nullptr, nullptr, fnStoreArrived)) << FormatStateMessage(state);
    EXPECT_GE(nCalls, 2);
    LOCK(cs_main);
    ASSERT_NE(pindexArrived, nullptr);
    EXPECT_EQ(chainActive.Tip(), fGoodArrival ? pindexArrived : pindexGoodB);
    EXPECT_EQ(vHeights, fGoodArrival ? (std::vector<int>{1, 2, 3}) : (std::vector<int>{1, 2}));
    EXPECT_EQ(m_listener.nChecked, 3);
    EXPECT_EQ(pcoinsTip->GetBestBlock(), chainActive.Tip()->GetBlockHash());
    EXPECT_EQ(Unspent(spendB.GetHash()) == nullptr, fGoodArrival);
    EXPECT_EQ(Unspent(spendArrived.GetHash()) != nullptr, fGoodArrival);
    EXPECT_EQ((pindexArrived->nStatus & BLOCK_FAILED_SELF) != 0, !fGoodArrival);
    EXPECT_TRUE(scriptcheckqueue.IsIdle());
}

INSTANTIATE_TEST_SUITE_P(GoodAndBad, ArrivingBlockTest, testing::Bool());

// The flush check of a block is skipped while the block above it is applied to the tip's coins ahead of its
// verdict. A row is connected within the coin cache's limit all the same: with a limit that every block goes over,
// no block is applied ahead, so each meets its check and is flushed, and the pass stops at each; with room, the
// row goes in the passes it always took and nothing is flushed. The coins written are the same either way.
class CoinCacheLimitTest : public PipelinedTipTest, public testing::WithParamInterface<bool>
{
protected:
    void TearDown() override
    {
        nCoinCacheUsage = m_nLimitBefore;
        PipelinedTipTest::TearDown();
    }
    const size_t m_nLimitBefore = nCoinCacheUsage;
};

TEST_P(CoinCacheLimitTest, EveryBlockOfARowMeetsTheFlushCheck)
{
    const bool fTinyLimit = GetParam();
    CBlockIndex* pindexGoodC = nullptr;
    CTransaction spendB;
    {
        LOCK(cs_main);
        pindexGoodC = StoreGoodRow(spendB);
        nCoinCacheUsage = fTinyLimit ? 1 : std::numeric_limits<size_t>::max() / 2;
    }
    m_listener.nFlushes = 0;
    // The flushes so far at the end of each pass.
    std::vector<int> vFlushesByPass;
    CValidationState state;
    ASSERT_TRUE(ActivateBestChain(state, Params(), nullptr, nullptr, [&]() {
        vFlushesByPass.push_back(m_listener.nFlushes);
        return false;
    })) << FormatStateMessage(state);
    EXPECT_EQ(vFlushesByPass, fTinyLimit ? (std::vector<int>{1, 2, 3}) : (std::vector<int>{0, 0}));
    LOCK(cs_main);
    EXPECT_EQ(chainActive.Tip(), pindexGoodC);
    FlushStateToDisk();
    EXPECT_EQ(m_pcoinsdb->GetBestBlock(), pindexGoodC->GetBlockHash());
    CCoins coins;
    EXPECT_FALSE(m_pcoinsdb->GetCoins(m_spendA.GetHash(), coins));
    ASSERT_TRUE(m_pcoinsdb->GetCoins(spendB.GetHash(), coins));
    EXPECT_EQ(coins.vout[0].nValue, 8 * COIN);
    ASSERT_TRUE(m_pcoinsdb->GetCoins(m_spendC.GetHash(), coins));
    EXPECT_EQ(coins.vout[0].nValue, 9 * COIN);
    EXPECT_TRUE(scriptcheckqueue.IsIdle());
}

INSTANTIATE_TEST_SUITE_P(TinyAndAmple, CoinCacheLimitTest, testing::Bool());

} // namespace

namespace {

// A block's room check reads the coins it spends in runs and stops at the first run that takes the tip's coins past
// their limit: a block without room waits for a flush, which drops what was read for it, and reading the rest would
// only have doubled its reads. The answer stays the one of reading them all.
TEST(TipRoomCheckTest, StopsReadingTheCoinsSpentOnceTheyArePastTheLimit)
{
    class CCountingView : public CMapCoinsView
    {
    public:
        mutable std::atomic<size_t> nReads{0};
        bool GetCoins(const uint256& txid, CCoins& coins) const override
        {
            nReads++;
            return CMapCoinsView::GetCoins(txid, coins);
        }
    };
    CCountingView base;
    CMutableTransaction spend;
    std::vector<uint256> vSpent;
    for (size_t i = 0; i < ROOM_CHECK_FETCH_RUN * 4 + 5; i++) {
        const uint256 txid = ArithToUint256(arith_uint256(i + 1));
        CCoins& coins = base.mapCoins[txid];
        coins.nVersion = 1;
        coins.vout.assign(10, CTxOut(1000, CScript() << OP_1));
        spend.vin.emplace_back(COutPoint(txid, 0));
        vSpent.push_back(txid);
    }
    spend.vout = {CTxOut(1000, CScript() << OP_1)};
    CBlock block;
    block.vtx = {CTransaction(spend)};
    CCoinsViewCache all(&base);
    all.FetchAll(vSpent, 1);
    const size_t nAllUsage = all.DynamicMemoryUsage();
    base.nReads = 0;

    struct CCase {
        size_t nLimit;
        bool fRoom;
        size_t nMaxReads;
    };
    const CCase cases[] = {
        {std::numeric_limits<size_t>::max() / 2, true, vSpent.size()},
        // Past the limit after the first run.
        {nAllUsage / 5, false, ROOM_CHECK_FETCH_RUN},
        // No room even for its new coins: nothing is read.
        {1, false, 0},
    };
    LOCK(cs_main);
    const size_t nLimitBefore = nCoinCacheUsage;
    std::unique_ptr<CCoinsViewCache> pcoinsBefore = std::move(pcoinsTip);
    for (const CCase& c : cases) {
        pcoinsTip = std::make_unique<CCoinsViewCache>(&base);
        nCoinCacheUsage = c.nLimit;
        base.nReads = 0;
        EXPECT_EQ(TipCoinsHaveRoomFor(block), c.fRoom) << c.nLimit;
        EXPECT_EQ(c.fRoom, pcoinsTip->DynamicMemoryUsage() <= c.nLimit) << c.nLimit;
        EXPECT_LE(base.nReads, c.nMaxReads) << c.nLimit;
        if (c.fRoom) {
            EXPECT_EQ(base.nReads, vSpent.size());
        }
    }
    pcoinsTip = std::move(pcoinsBefore);
    nCoinCacheUsage = nLimitBefore;
}

} // namespace
