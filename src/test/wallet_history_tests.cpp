#include "wallet_test_fixture.h"

#include <gtest/gtest.h>

using namespace wallet_test;

// ---------------------------------------------------------------------------------------------------------------
// Own coinstakes, request counts and rebroadcasts.

TEST_F(WalletTest, DisconnectedOwnCoinstakeIsDisabled)
{
    const CScript mine = NewScript();
    const CTransaction stakeInput = Payment({{mine, 10 * COIN_}});
    ConnectBlock({stakeInput});

    CMutableTransaction coinstake;
    coinstake.vin.emplace_back(stakeInput.GetHash(), 0);
    coinstake.vout.emplace_back(0, CScript());
    coinstake.vout.emplace_back(11 * COIN_, mine);
    const CTransaction stake(coinstake);
    ASSERT_TRUE(stake.IsCoinStake());
    ConnectBlock({stake});
    {
        LOCK2(cs_main, m_wallet->cs_walletData);
        EXPECT_TRUE(m_wallet->IsSpent(stakeInput.GetHash(), 0));
        EXPECT_EQ(m_wallet->GetWalletTx(stake.GetHash())->GetBlocksToMaturity(), Params().GetConsensus().nCoinMaturity);
    }
    EXPECT_EQ(m_wallet->GetBalance(), 0) << "an immature coinstake is no part of the balance";

    // The block leaves the chain: validation hands the coinstake back without a block.
    m_vChanges.clear();
    {
        LOCK(cs_main);
        chainActive.SetTip(chainActive.Tip()->pprev);
    }
    m_wallet->SyncTransaction(stake, Tip(), nullptr);
    EXPECT_TRUE(m_wallet->GetWalletTx(stake.GetHash())->IsAbandoned());
    {
        LOCK2(cs_main, m_wallet->cs_walletData);
        EXPECT_FALSE(m_wallet->IsSpent(stakeInput.GetHash(), 0));
    }
    EXPECT_EQ(Count(stakeInput.GetHash(), CHANGE_UPDATED), 1);
    EXPECT_EQ(Count(stake.GetHash(), CHANGE_DELETED), 1);
    EXPECT_EQ(m_wallet->GetBalance(), 10 * COIN_);
}

TEST_F(WalletTest, RequestCountsAndRebroadcastTiming)
{
    const CTransaction pay = Payment({{NewScript(), COIN_}});
    m_wallet->SyncTransaction(pay, nullptr, nullptr);
    EXPECT_EQ(m_wallet->GetWalletTx(pay.GetHash())->GetRequestCount(), -1) << "not ours: not tracked";
    m_wallet->ResetRequestCount(pay.GetHash());
    EXPECT_EQ(m_wallet->GetWalletTx(pay.GetHash())->GetRequestCount(), 0);
    m_wallet->Inventory(pay.GetHash());
    m_wallet->Inventory(uint256S("05")); // unknown hashes are not counted
    EXPECT_EQ(m_wallet->GetWalletTx(pay.GetHash())->GetRequestCount(), 1);
    EXPECT_EQ(m_wallet->GetPeerRequestCount(uint256S("05")), -1);

    // Confirmed in a block nobody asked us for: counted as one request.
    m_wallet->ResetRequestCount(pay.GetHash());
    ConnectBlock({pay});
    EXPECT_EQ(m_wallet->GetWalletTx(pay.GetHash())->GetRequestCount(), 1);

    // Without broadcasting nothing is relayed; the first call after start only sets the timer.
    m_wallet->ResendWalletTransactions(GetTime());
    m_wallet->SetBroadcastTransactions(true);
    testing::internal::CaptureStdout();
    m_wallet->ResendWalletTransactions(GetTime());
    const std::string strLog = testing::internal::GetCapturedStdout();
    EXPECT_EQ(strLog.find("rebroadcast"), std::string::npos);
    // A confirmed transaction is never relayed again.
    EXPECT_EQ(m_wallet->ResendWalletTransactionsBefore(GetTime() + 1000), std::vector<uint256>{});
}

TEST_F(WalletTest, AddressGroupingsFollowCommonSpending)
{
    const CTxDestination a = NewKey().GetID(), b = NewKey().GetID(), c = NewKey().GetID(), d = NewKey().GetID();
    const CTransaction fundA = Payment({{GetScriptForDestination(a), COIN_}});
    const CTransaction fundB = Payment({{GetScriptForDestination(b), COIN_}});
    const CTransaction fundD = Payment({{GetScriptForDestination(d), COIN_}});
    ConnectBlock({fundA, fundB, fundD});
    // a and b spent together, change to c.
    CMutableTransaction spend;
    spend.vin.emplace_back(fundA.GetHash(), 0);
    spend.vin.emplace_back(fundB.GetHash(), 0);
    spend.vout.emplace_back(COIN_, CScript() << OP_1);
    spend.vout.emplace_back(COIN_ / 2, GetScriptForDestination(c));
    ConnectBlock({CTransaction(spend)});
    std::set<std::set<CTxDestination>> groupings;
    {
        LOCK(m_wallet->cs_walletData);
        groupings = m_wallet->GetAddressGroupings();
    }
    EXPECT_TRUE(groupings == (std::set<std::set<CTxDestination>>{{a, b, c}, {d}}));
}

TEST_F(WalletTest, FlushThreadMakesTheFileStandAlone)
{
    boost::thread flusher([] { ThreadFlushWalletDB(WALLET_FILE); });
    bool fFlushed = false;
    for (int i = 0; i < 200 && !fFlushed; i++) {
        // A write now and then, in case the thread took its first count after the previous one.
        if (i % 50 == 0) NewKey();
        MilliSleep(100);
        LOCK(bitdb.cs_env);
        fFlushed = bitdb.mapFileUseCount.count(WALLET_FILE) == 0;
    }
    flusher.interrupt();
    flusher.join();
    EXPECT_TRUE(fFlushed);
    // The file alone, without the environment's logs, is a whole wallet.
    EXPECT_TRUE(VerifiedByTool(m_pathData / WALLET_FILE));
    // Only the first start runs: a second one returns at once.
    ThreadFlushWalletDB(WALLET_FILE);
}

TEST_F(WalletTest, ZapSelectedTransactions)
{
    const CTransaction keep = Payment({{NewScript(), COIN_}});
    const CTransaction drop = Payment({{NewScript(), COIN_}});
    ConnectBlock({keep, drop});
    std::vector<uint256> vIn = {drop.GetHash(), uint256S("07")};
    std::vector<uint256> vOut;
    {
        LOCK2(cs_main, m_wallet->cs_walletData);
        EXPECT_EQ(m_wallet->ZapSelectTx(vIn, vOut), WALLET_LOAD_OK);
    }
    EXPECT_EQ(vOut, std::vector<uint256>{drop.GetHash()});
    EXPECT_EQ(m_wallet->GetWalletTx(drop.GetHash()), nullptr);
    EXPECT_NE(m_wallet->GetWalletTx(keep.GetHash()), nullptr);
    EXPECT_EQ(ReadTxStore(*m_wallet).nOrderedItems, 1U);

    CWallet reloaded(WALLET_FILE);
    bool fFirstRun;
    ASSERT_EQ(reloaded.LoadWallet(fFirstRun), WALLET_LOAD_OK);
    EXPECT_EQ(ReadTxStore(reloaded).nTxs, 1U);
}

// A rescan reads the blocks from their files, skipping those made well before the wallet's oldest key.
TEST_F(WalletTest, RescanFindsPaymentsInBlockFiles)
{
    const CScript mine = NewScript();
    ASSERT_NO_FATAL_FAILURE(AppendStoredBlocksPaying(mine, 7000));
    std::vector<int> vProgress;
    auto conn = m_wallet->NotifyWalletProgress.connect([&](const std::string&, int n) { vProgress.push_back(n); });

    // The key is new and the blocks are years old: nothing to read.
    EXPECT_EQ(m_wallet->ScanForWalletTransactions(m_pgenesis, true), 0);
    {
        LOCK(m_wallet->cs_walletData);
        m_wallet->SetEarliestKeyTime(1);
    }
    EXPECT_EQ(m_wallet->ScanForWalletTransactions(m_pgenesis, true), 3);
    EXPECT_EQ(ReadTxStore(*m_wallet).nTxs, 3U);
    EXPECT_FALSE(m_wallet->fRescanRunning);
    ASSERT_FALSE(vProgress.empty());
    EXPECT_EQ(vProgress.front(), 0);
    EXPECT_EQ(vProgress.back(), 100);
}

TEST_F(WalletTest, KeyBirthTimesFromMetadataOrTheChain)
{
    CKey paid, unpaid;
    paid.MakeNewKey(true);
    unpaid.MakeNewKey(true);
    {
        LOCK(m_wallet->cs_walletData);
        ASSERT_TRUE(m_wallet->LoadKey(paid, paid.GetPubKey()));
        ASSERT_TRUE(m_wallet->LoadKey(unpaid, unpaid.GetPubKey()));
    }
    const CPubKey dated = NewKey();
    ConnectEmptyBlocks(5);
    CBlockIndex* pindexPaid = ConnectBlock({Payment({{GetScriptForDestination(paid.GetPubKey().GetID()), COIN_}})});
    // A later payment to the same key does not move its birth.
    ConnectBlock({Payment({{GetScriptForDestination(paid.GetPubKey().GetID()), COIN_}})});
    ConnectEmptyBlocks(200);

    std::map<CKeyID, int64_t> mapBirth;
    m_wallet->GetKeyBirthTimes(mapBirth);
    CKeyMetadata meta;
    ASSERT_TRUE(m_wallet->GetKeyMetadata(dated.GetID(), meta));
    const int64_t nDated = meta.nCreationTime;
    ASSERT_GT(nDated, 0);
    int64_t nTipMinus144;
    {
        LOCK(cs_main);
        nTipMinus144 = chainActive[chainActive.Height() - 144]->GetBlockTime();
    }
    EXPECT_EQ(mapBirth[dated.GetID()], nDated);
    EXPECT_EQ(mapBirth[paid.GetPubKey().GetID()], pindexPaid->GetBlockTime() - 7200);
    EXPECT_EQ(mapBirth[unpaid.GetPubKey().GetID()], nTipMinus144 - 7200);
}

// An abort asked for while a rescan runs ends it before the next block; the progress still closes at 100 and the
// next rescan starts afresh.
TEST_F(WalletTest, AbortedRescanStopsAndTheNextRunsWhole)
{
    const CScript mine = NewScript();
    ASSERT_NO_FATAL_FAILURE(AppendStoredBlocksPaying(mine, 8000));
    {
        LOCK(m_wallet->cs_walletData);
        m_wallet->SetEarliestKeyTime(1);
    }
    std::vector<int> vProgress;
    bool fAbort = true;
    auto conn = m_wallet->NotifyWalletProgress.connect([&](const std::string&, int n) {
        vProgress.push_back(n);
        if (fAbort) m_wallet->fRescanAbortRequested = true;
    });
    EXPECT_EQ(m_wallet->ScanForWalletTransactions(m_pgenesis, true), 0);
    EXPECT_EQ(ReadTxStore(*m_wallet).nTxs, 0U);
    EXPECT_FALSE(m_wallet->fRescanRunning);
    EXPECT_EQ(vProgress, (std::vector<int>{0, 100}));

    fAbort = false;
    EXPECT_EQ(m_wallet->ScanForWalletTransactions(m_pgenesis, true), 3);
    EXPECT_EQ(ReadTxStore(*m_wallet).nTxs, 3U);
}
