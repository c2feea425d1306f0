/*
 * Drives a wallet through its public calls and compares what it reports with the records in its
 * file, with a test chain and with a separate key derivation. Transactions arrive either through
 * SyncTransaction with null block arguments, which stands for an unconfirmed sighting, or through
 * ConnectBlock; the tests then read back depths, balances, notifications or selectable coins.
 * Failures are provoked by making writes of a named record type fail. Where both locks are needed,
 * cs_main is taken before the wallet's own lock.
 */
#include "wallet_test_fixture.h"

#include <gtest/gtest.h>

using namespace wallet_test;

// ---------------------------------------------------------------------------------------------------------------
// The wallet object and its keys.

TEST_F(WalletTest, NewWalletStartsPlainAndNonHd)
{
    EXPECT_EQ(m_wallet->GetFeatureVersion(), WALLET_FEATURE_BASE);
    EXPECT_FALSE(m_wallet->SupportsFeature(WALLET_FEATURE_COMPRPUBKEY));
    EXPECT_FALSE(m_wallet->IsHDEnabled());
    EXPECT_FALSE(m_wallet->GetDefaultKey().IsValid());
    // 0 stands for a wallet without keys; the first new key replaces it with a real time below.
    EXPECT_EQ(m_wallet->GetEarliestKeyTime(), 0);
    // Before the maximum version is raised, new random keys are uncompressed.
    EXPECT_FALSE(NewKey().IsCompressed());
    EXPECT_NE(m_wallet->GetEarliestKeyTime(), 0);

    // The explicit upgrade stops at the latest full format; the implicit one goes where it is asked to.
    ASSERT_TRUE(m_wallet->SetMaxVersion(WALLET_FEATURE_COMPRPUBKEY));
    // The third argument makes the upgrade explicit. The request names WALLET_FEATURE_HD, yet the
    // version becomes WALLET_FEATURE_LATEST; the same request without the flag then reaches HD
    // itself.
    m_wallet->SetMinVersion(WALLET_FEATURE_HD, nullptr, true);
    EXPECT_EQ(m_wallet->GetFeatureVersion(), WALLET_FEATURE_LATEST);
    m_wallet->SetMinVersion(WALLET_FEATURE_HD);
    EXPECT_EQ(m_wallet->GetFeatureVersion(), WALLET_FEATURE_HD);
    // The maximum cannot drop below the feature version the wallet has already reached, although
    // the same value was accepted earlier in this test.
    EXPECT_FALSE(m_wallet->SetMaxVersion(WALLET_FEATURE_COMPRPUBKEY));
    EXPECT_TRUE(m_wallet->SupportsFeature(WALLET_FEATURE_HD));
}

TEST_F(WalletTest, HdKeysFollowTheIndependentDerivation)
{
    const CPubKey master = m_wallet->GenerateNewHDMasterKey();
    EXPECT_EQ(m_wallet->GetEarliestKeyTime(), 0) << "the master key does not date the wallet";
    // Generating the master key does not switch derivation on; it has to be set before NewKey is
    // called for the keys below to come from it.
    ASSERT_TRUE(m_wallet->SetHDMasterKey(master));
    ASSERT_TRUE(m_wallet->IsHDEnabled());
    CKeyMetadata meta;
    ASSERT_TRUE(m_wallet->GetKeyMetadata(master.GetID(), meta));
    EXPECT_EQ(meta.strKeyPath, "m");
    EXPECT_EQ(meta.idKeyPathMaster, master.GetID());

    const CPubKey key0 = NewKey();
    const CPubKey key1 = NewKey();

    CKey masterSecret;
    ASSERT_TRUE(m_wallet->GetKey(master.GetID(), masterSecret));
    std::string strOut;
    // The model gets the master secret and both paths and derives the keys without any wallet
    // code. The double quotes keep the shell from treating the apostrophes of the hardened path
    // steps as quoting.
    ASSERT_EQ(
        RunCommand(strprintf("%s %s/src/test/data/bip32_model.py %s \"m/0'/0'/0'\" \"m/0'/0'/1'\"", CORVANE_TEST_PYTHON,
                             CORVANE_SOURCE_DIR, HexStr(masterSecret.begin(), masterSecret.end())),
                   &strOut),
        0);
    // The model prints one line per path in the order given, so this also proves that the first
    // key took index 0 and the second index 1.
    EXPECT_EQ(strOut, strprintf("m/0'/0'/0' %s\nm/0'/0'/1' %s\n", HexStr(key0), HexStr(key1)));

    ASSERT_TRUE(m_wallet->GetKeyMetadata(key0.GetID(), meta));
    EXPECT_EQ(meta.strKeyPath, "m/0'/0'/0'");
    EXPECT_EQ(meta.idKeyPathMaster, master.GetID());
    ASSERT_TRUE(m_wallet->GetKeyMetadata(key1.GetID(), meta));
    EXPECT_EQ(meta.strKeyPath, "m/0'/0'/1'");

    // The counter is in the file after every derived key.
    CHDChain chain;
    CWalletDB walletdb(WALLET_FILE);
    ASSERT_TRUE(walletdb.Read(std::string("hdchain"), chain));
    // The counter is the next free index, not the last one used: after children 0 and 1 it is 2.
    EXPECT_EQ(chain.nExternalChildCounter, 2U);
    EXPECT_EQ(chain.idHDMasterKey, master.GetID());
}

// A key is handed out only once the file holds it and the chain state it came from.
TEST_F(WalletTest, FailedKeyOrChainWriteHandsOutNoKey)
{
    m_wallet->SetMaxVersion(WALLET_FEATURE_HD);
    const CPubKey master = m_wallet->GenerateNewHDMasterKey();
    m_wallet->SetHDMasterKey(master);

    FailWritesOf("hdchain");
    // The inner handler checks the message and throws again, so that EXPECT_THROW can still check
    // the type of the exception.
    EXPECT_THROW(
        {
            try {
                NewKey();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "GenerateNewKey: Writing HD chain model failed");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(m_wallet->KeyPool().GetHDChain().nExternalChildCounter, 0U) << "memory ran ahead of the file";
    CPubKey pubkey;
    // Drawing from an empty pool has to derive a key first, so the same failed write must surface
    // here too, and not as a key whose index the file does not know.
    EXPECT_THROW(m_wallet->GetKeyFromPool(pubkey), std::runtime_error);
    EXPECT_EQ(m_wallet->CountPoolKeys(), 0U);

    // Now the key record itself is refused. Both a single key and a renewal of the pool must
    // throw, and the pool must stay empty.
    FailWritesOf("key");
    EXPECT_THROW(NewKey(), std::runtime_error);
    EXPECT_THROW(m_wallet->NewKeyPool(), std::runtime_error);
    EXPECT_EQ(m_wallet->CountPoolKeys(), 0U);

    FailWritesOf("pool");
    EXPECT_THROW(m_wallet->NewKeyPool(), std::runtime_error) << "a pool entry the file lacks must not count";
    EXPECT_EQ(m_wallet->CountPoolKeys(), 0U);

    // With the injector gone the same wallet object has to work again without being reloaded.
    SetDbFaultInjector(nullptr);
    const CPubKey key = NewKey();
    CKeyMetadata meta;
    ASSERT_TRUE(m_wallet->GetKeyMetadata(key.GetID(), meta));
    // Indexes whose keys reached memory but not the file are skipped, never reused for another key.
    EXPECT_NE(meta.strKeyPath, "m/0'/0'/0'");
}

TEST_F(WalletTest, WatchOnlyScriptsAndTheEarliestKeyTime)
{
    // The key is made outside the wallet, so its script can be watched before the wallet owns it.
    CKey key;
    key.MakeNewKey(true);
    const CScript script = GetScriptForDestination(key.GetPubKey().GetID());
    std::vector<bool> vStatus;
    auto conn = m_wallet->NotifyWatchOnlyStatus.connect([&](bool f) { vStatus.push_back(f); });

    // Removing a script that is not watched reports false and sends no notification, which the
    // list of statuses below confirms.
    EXPECT_FALSE(m_wallet->RemoveWatchOnly(script));
    ASSERT_TRUE(m_wallet->AddWatchOnly(script));
    // 1 is the lowest time that still differs from the 0 of a wallet without keys. The later key
    // must not raise it, since the watched script may be older than that key.
    EXPECT_EQ(m_wallet->GetEarliestKeyTime(), 1);
    // The script holds just the hash of the public key, and the wallet does not have the key
    // behind it, so it can watch the output but not solve it.
    EXPECT_EQ(m_wallet->IsMine(CTxOut(1, script)), MINE_WATCH_UNSOLVABLE);
    NewKey();
    EXPECT_EQ(m_wallet->GetEarliestKeyTime(), 1) << "a watched script has no birth time";

    // Owning the key makes watching it pointless.
    {
        // The key is added with the wallet lock already held by the caller.
        LOCK(m_wallet->cs_walletData);
        ASSERT_TRUE(m_wallet->AddKeyPubKey(key, key.GetPubKey()));
    }
    EXPECT_FALSE(m_wallet->HaveWatchOnly());
    // One true for the added script and one false when adding the key removed the last watched
    // script.
    EXPECT_EQ(vStatus, (std::vector<bool>{true, false}));
    EXPECT_EQ(m_wallet->IsMine(CTxOut(1, script)), MINE_SPENDABLE);

    CMutableTransaction empty;
    EXPECT_FALSE(m_wallet->IsMine(CTransaction(empty)));

    // Redeem scripts: 520 bytes load, 521 are left out but do not stop loading.
    const std::vector<unsigned char> vch520(520, OP_NOP);
    const CScript script520(vch520.begin(), vch520.end());
    CScript script521 = script520;
    // OP_NOP is a single byte, so appending one gives exactly 521.
    script521 << OP_NOP;
    EXPECT_TRUE(m_wallet->LoadCScript(script520));
    EXPECT_TRUE(m_wallet->HaveCScript(CScriptID(script520)));
    EXPECT_TRUE(m_wallet->LoadCScript(script521));
    EXPECT_FALSE(m_wallet->HaveCScript(CScriptID(script521)));
}

// ---------------------------------------------------------------------------------------------------------------
// The key pool.

TEST_F(WalletTest, KeyPoolRefillsReservesAndReturns)
{
    ASSERT_TRUE(m_wallet->TopUpKeyPool());
    std::set<int64_t> expected;
    // The filled pool holds one entry more than its size: indexes 1 to 101 here, and a single
    // entry for the size of 0 in KeyPoolSizeOption.
    for (int64_t i = 1; i <= 101; i++)
        expected.insert(i);
    EXPECT_EQ(m_wallet->KeyPool().GetKeyPoolIndexes(), expected);

    CPubKey first;
    {
        // The reservation gives its key back when it goes out of scope, unless KeepKey was called,
        // so the inner blocks decide when that happens.
        CReserveKey reserve(m_wallet.get());
        ASSERT_TRUE(reserve.GetReservedKey(first));
        CPubKey again;
        ASSERT_TRUE(reserve.GetReservedKey(again));
        EXPECT_EQ(again, first) << "one reservation, one key";
    } // returned unkept
    {
        CReserveKey reserve(m_wallet.get());
        CPubKey key;
        ASSERT_TRUE(reserve.GetReservedKey(key));
        EXPECT_EQ(key, first) << "a returned key is handed out next";
        // From here on the destructor has nothing to return, and index 1 is used up.
        reserve.KeepKey();
    }
    CKeyPool entry;
    // A separate database handle reads the record, so this checks the file, while the next line
    // checks the pool in memory.
    EXPECT_FALSE(CWalletDB(WALLET_FILE).ReadPool(1, entry)) << "a kept key leaves the pool records";
    EXPECT_EQ(m_wallet->KeyPool().GetKeyPoolIndexes().count(1), 0U);

    std::set<CKeyID> setReserve;
    m_wallet->GetAllReserveKeys(setReserve);
    // Equal sizes mean that each pool entry has a key of its own, with no duplicates.
    EXPECT_EQ(setReserve.size(), m_wallet->CountPoolKeys());
    EXPECT_EQ(setReserve.count(first.GetID()), 0U);

    // A renewal numbers from 1 again and creates exactly the pool size, without the extra entry of
    // a top-up. That is why index 1 is back and 101 is not.
    ASSERT_TRUE(m_wallet->NewKeyPool());
    expected.erase(101);
    EXPECT_EQ(m_wallet->KeyPool().GetKeyPoolIndexes(), expected);
    EXPECT_FALSE(CWalletDB(WALLET_FILE).ReadPool(102, entry)) << "a renewal erases the old records";
}

TEST_F(WalletTest, KeyPoolSizeOption)
{
    // At size 0 the two ways of filling differ: a renewal leaves the pool empty, a top-up still
    // makes one key available.
    SetTestArg("-keypool", "0");
    EXPECT_TRUE(m_wallet->NewKeyPool());
    EXPECT_EQ(m_wallet->CountPoolKeys(), 0U);
    EXPECT_TRUE(m_wallet->TopUpKeyPool());
    EXPECT_EQ(m_wallet->KeyPool().GetKeyPoolIndexes(), std::set<int64_t>{1});
    // The tolerance of 5 seconds covers a clock that moves on between creating the key and this
    // check.
    EXPECT_NEAR(m_wallet->GetOldestKeyPoolTime(), GetTime(), 5);

    // A mining script comes from the pool and goes back unless kept.
    std::shared_ptr<CReserveScript> script;
    m_wallet->GetScriptForMining(script);
    ASSERT_TRUE(script);
    EXPECT_EQ(script->reserveScript.back(), OP_CHECKSIG);
    // Dropping the pointer destroys the reservation, which puts index 1 back.
    script.reset();
    EXPECT_EQ(m_wallet->KeyPool().GetKeyPoolIndexes().count(1), 1U);
}

// ---------------------------------------------------------------------------------------------------------------
// Wallet transactions on the chain.

TEST_F(WalletTest, PaymentsFollowTheChainAndConflicts)
{
    const CScript mine = NewScript();
    const CTransaction pay = Payment({{mine, 5 * COIN_}});
    m_wallet->SyncTransaction(pay, nullptr, nullptr); // from the memory pool
    ASSERT_NE(m_wallet->GetWalletTx(pay.GetHash()), nullptr);
    EXPECT_EQ(Depth(pay.GetHash()), 0);

    // The tip is kept from before the payment's block, so that a later branch from here leaves the
    // payment out.
    CBlockIndex* pfork = Tip();
    ConnectBlock({pay});
    ConnectEmptyBlocks(2);
    // The payment's own block counts as the first confirmation: 1 + 2 empty blocks = 3.
    EXPECT_EQ(Depth(pay.GetHash()), 3);

    // Our own spend of the payment, unconfirmed, and a child of it.
    CMutableTransaction spend;
    spend.vin.emplace_back(pay.GetHash(), 0);
    spend.vout.emplace_back(4 * COIN_, NewScript());
    const CTransaction spendTx(spend);
    m_wallet->SyncTransaction(spendTx, nullptr, nullptr);
    CMutableTransaction child;
    child.vin.emplace_back(spendTx.GetHash(), 0);
    child.vout.emplace_back(3 * COIN_, NewScript());
    const CTransaction childTx(child);
    m_wallet->SyncTransaction(childTx, nullptr, nullptr);
    {
        LOCK2(cs_main, m_wallet->cs_walletData);
        EXPECT_TRUE(m_wallet->IsSpent(pay.GetHash(), 0));
    }

    // A block spends the same output elsewhere: our spend and its child are conflicted by it.
    CMutableTransaction other;
    other.vin.emplace_back(pay.GetHash(), 0);
    other.vout.emplace_back(1 * COIN_, CScript() << OP_1);
    ConnectBlock({CTransaction(other)});
    ConnectEmptyBlocks(1);
    // A negative depth counts the confirmations of the conflicting block: its own and one empty
    // block on top give -2. The child spends nothing that the block spent but inherits the state
    // of its parent.
    EXPECT_EQ(Depth(spendTx.GetHash()), -2);
    EXPECT_EQ(Depth(childTx.GetHash()), -2);
    {
        LOCK2(cs_main, m_wallet->cs_walletData);
        // The child is the one spender of this output, and as it is conflicted the output is free
        // again.
        EXPECT_FALSE(m_wallet->IsSpent(spendTx.GetHash(), 0)) << "conflicted spenders do not spend";
    }
    // The conflict set names the transaction that spends the same output, not the child that is
    // affected through its parent.
    EXPECT_EQ(m_wallet->GetWalletTx(spendTx.GetHash())->GetConflicts(),
              std::set<uint256>{CTransaction(other).GetHash()});

    // A reorganisation to a longer branch without the payment: it stays recorded but counts as unconfirmed.
    {
        LOCK(cs_main);
        chainActive.SetTip(pfork);
    }
    // The abandoned branch has 5 blocks above the fork: the payment, two empty ones, the
    // conflicting spend and one more. Six make the new branch longer by one.
    for (int i = 0; i < 6; i++)
        ConnectBlock({}, Tip());
    EXPECT_EQ(Depth(pay.GetHash()), 0);
    // The block that conflicted with the spend has left the chain as well, so its depth returns
    // from -2 to 0.
    EXPECT_EQ(Depth(spendTx.GetHash()), 0);
}

TEST_F(WalletTest, AbandoningReachesEveryUnconfirmedDescendant)
{
    const CTransaction pay = Payment({{NewScript(), 5 * COIN_}});
    ConnectBlock({pay});
    uint256 prev = pay.GetHash();
    std::vector<uint256> vChain;
    // Each transaction spends output 0 of the one before, with values falling from 5 coins to 4, 3
    // and 2, so the chain hangs entirely on the confirmed payment.
    for (int i = 0; i < 3; i++) {
        CMutableTransaction mtx;
        mtx.vin.emplace_back(prev, 0);
        mtx.vout.emplace_back((4 - i) * COIN_, NewScript());
        const CTransaction tx(mtx);
        m_wallet->SyncTransaction(tx, nullptr, nullptr);
        vChain.push_back(tx.GetHash());
        prev = tx.GetHash();
    }
    EXPECT_FALSE(m_wallet->AbandonTransaction(pay.GetHash())) << "a confirmed transaction cannot be abandoned";

    // Earlier notifications are dropped so that the counts below belong to the abandoning alone.
    m_vChanges.clear();
    ASSERT_TRUE(m_wallet->AbandonTransaction(vChain[0]));
    for (const uint256& hash : vChain) {
        EXPECT_TRUE(m_wallet->GetWalletTx(hash)->IsAbandoned());
        EXPECT_EQ(Count(hash, CHANGE_UPDATED), 1);
    }
    // One update for each of the three and nothing else: the confirmed payment they descend from
    // is not reported as changed.
    EXPECT_EQ(m_vChanges.size(), 3U);
    {
        LOCK2(cs_main, m_wallet->cs_walletData);
        EXPECT_FALSE(m_wallet->IsSpent(pay.GetHash(), 0)) << "abandoned spenders do not spend";
    }

    // Seen again without a block, the transaction is unconfirmed once more.
    CMutableTransaction again(*m_wallet->GetWalletTx(vChain[0]));
    m_wallet->SyncTransaction(CTransaction(again), nullptr, nullptr);
    EXPECT_FALSE(m_wallet->GetWalletTx(vChain[0])->IsAbandoned());
}

TEST_F(WalletTest, RepeatedSightingUpdatesAndNotifies)
{
    const fs::path pathOut = m_pathData / "notified";
    // The doubled percent signs come out of strprintf as plain %s, which the wallet later replaces
    // with the transaction hash. Two of them show that each occurrence is replaced, not just the
    // first.
    SetTestArg("-walletnotify", strprintf("echo %%s %%s >> %s", pathOut.string()));
    const CTransaction pay = Payment({{NewScript(), COIN_}});
    m_wallet->SyncTransaction(pay, nullptr, nullptr);
    m_wallet->SyncTransaction(pay, nullptr, nullptr);
    EXPECT_EQ(ReadTxStore(*m_wallet).nTxs, 1U);
    EXPECT_EQ(Count(pay.GetHash(), CHANGE_NEW), 1);
    EXPECT_EQ(Count(pay.GetHash(), CHANGE_UPDATED), 1);

    // A foreign transaction is not recorded.
    m_wallet->SyncTransaction(Payment({{CScript() << OP_1, COIN_}}), nullptr, nullptr);
    EXPECT_EQ(ReadTxStore(*m_wallet).nTxs, 1U);

    // The notification commands may still be running, so the file is read only after they have
    // finished.
    WaitWalletNotifyIdle();
    std::ifstream file(pathOut.string());
    std::stringstream ss;
    ss << file.rdbuf();
    const std::string strHash = pay.GetHash().GetHex();
    // Two lines, one for the new transaction and one for its update, each with the hash twice. The
    // foreign payment adds no line.
    EXPECT_EQ(ss.str(), strHash + " " + strHash + "\n" + strHash + " " + strHash + "\n");
}

TEST_F(WalletTest, SmartTimeOfATransactionFirstSeenInABlock)
{
    // A fixed clock makes the time of reception exact.
    SetMockTime(1700000000);
    const CTransaction pay = Payment({{NewScript(), COIN_}});
    CBlockIndex* pindex = ConnectBlock({pay});
    const CWalletTx* wtx = m_wallet->GetWalletTx(pay.GetHash());
    EXPECT_EQ(wtx->nReceivedTime, 1700000000U);
    // The earlier of block time and reception wins: a block time of 1699999400 would be taken as
    // it is, while 1700000600 would be cut to 1700000000.
    EXPECT_EQ(wtx->nSmartTime, std::min<uint32_t>(pindex->nTime, 1700000000U));
}

// ---------------------------------------------------------------------------------------------------------------
// Credits, debits and balances.

TEST_F(WalletTest, BalancesByTrustAndMaturity)
{
    const CScript mine = NewScript();
    const CTransaction confirmed = Payment({{mine, 3 * COIN_}, {CScript() << OP_1, 7 * COIN_}});
    ConnectBlock({confirmed});
    // The transaction pays 10 coins in all, but 7 go to a script that is not ours.
    EXPECT_EQ(m_wallet->GetBalance(), 3 * COIN_);

    // A foreign unconfirmed payment in the pool counts only as unconfirmed.
    const CTransaction pending = Payment({{mine, 2 * COIN_}});
    m_wallet->SyncTransaction(pending, nullptr, nullptr);
    {
        // The sighting alone does not place the payment in the pool, so the entry is added by
        // hand, with the pool's lock held.
        LOCK(mempool.cs);
        mempool.addUnchecked(pending.GetHash(), TestEntry().FromTx(pending));
    }
    EXPECT_EQ(m_wallet->GetBalance(), 3 * COIN_);
    EXPECT_EQ(m_wallet->GetUnconfirmedBalance(), 2 * COIN_);

    // An immature coinbase counts as immature only.
    CMutableTransaction coinbase;
    // The null previous output is what marks this transaction as a coinbase.
    coinbase.vin.emplace_back(COutPoint(), CScript() << OP_1 << OP_1);
    coinbase.vout.emplace_back(50 * COIN_, mine);
    ConnectBlock({CTransaction(coinbase)});
    EXPECT_EQ(m_wallet->GetImmatureBalance(), 50 * COIN_);
    EXPECT_EQ(m_wallet->GetBalance(), 3 * COIN_);
    ConnectEmptyBlocks(Params().GetConsensus().nCoinMaturity);
    EXPECT_EQ(m_wallet->GetImmatureBalance(), 0);
    // The 50 matured coins join the 3 confirmed ones. The pending 2 still do not count, otherwise
    // this would be 55.
    EXPECT_EQ(m_wallet->GetBalance(), 53 * COIN_);

    // Our own spend: the fee is what our inputs lose.
    CMutableTransaction spend;
    spend.vin.emplace_back(confirmed.GetHash(), 0);
    spend.vout.emplace_back(2 * COIN_ + COIN_ / 2, CScript() << OP_1);
    m_wallet->SyncTransaction(CTransaction(spend), nullptr, nullptr);
    std::list<COutputEntry> listReceived, listSent;
    CAmount nFee;
    std::string strAccount;
    {
        LOCK2(cs_main, m_wallet->cs_walletData);
        m_wallet->GetWalletTx(CTransaction(spend).GetHash())
            ->GetAmounts(listReceived, listSent, nFee, strAccount, MINE_SPENDABLE);
    }
    // The input is worth 3 coins and the output 2.5, which leaves a fee of 0.5; there is no change
    // output to take into account.
    EXPECT_EQ(nFee, COIN_ / 2);
    ASSERT_EQ(listSent.size(), 1U);
    EXPECT_EQ(listSent.front().entryAmount, 2 * COIN_ + COIN_ / 2);
}

// Amounts have no upper bound here, so a sum can overflow: it must be refused, not wrap into a small balance.
TEST_F(WalletTest, BalanceSumsRefuseOverflow)
{
    // With a 64-bit signed amount this is 2^62. One such value fits, while two add up to 2^63, one
    // more than the maximum.
    const CAmount nHalf = std::numeric_limits<CAmount>::max() / 2 + 1;
    const CScript mine = NewScript();
    ConnectBlock({Payment({{mine, nHalf}}), Payment({{mine, nHalf}})});
    // Each row pairs a call with its exact message. The first two overflow across transactions and
    // within one; the rows with -1 show that a negative value is refused with the same kind of
    // message.
    const struct {
        std::function<void()> fn;
        const char* pszText;
    } cases[] = {
        {[&] { m_wallet->GetBalance(); }, "GetBalance: value out of range"},
        {[&] {
             m_wallet->GetCredit(Payment({{mine, nHalf}, {mine, nHalf}}), MINE_ANY);
         },
         "GetCredit: value out of range"},
        {[&] { m_wallet->GetCredit(CTxOut(-1, mine), MINE_ANY); }, "GetCredit: value out of range"},
        {[&] { m_wallet->GetChange(CTxOut(-1, mine)); }, "GetChange: value out of range"},
    };
    for (const auto& c : cases) {
        try {
            c.fn();
            // Reached when the call returns normally, which would mean that a bad sum was
            // accepted.
            ADD_FAILURE() << "no error for " << c.pszText;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.pszText);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Coin selection.

namespace {

// Dividing last keeps the fraction: Cents(350) is three and a half coins, where 350 / 100 in
// integers would give 3.
CAmount Cents(int n) { return n * COIN_ / 100; }

} // namespace

TEST_F(WalletTest, SelectionPrefersExactSubsetsAndOneLargerCoin)
{
    // For 3.5 coins out of 1, 2 and 5, the small ones reach only 3, so the 5 is taken. For 0.75
    // out of 0.3, 0.5 and 1, the subset sum of 0.8 is closer than the 1. For 0.6 the single equal
    // coin wins over 0.1 + 0.2 + 0.3. An empty expectation means that the selection must fail.
    const struct {
        std::vector<CAmount> vCoins;
        CAmount nTarget;
        std::multiset<CAmount> expected;
    } cases[] = {
        {{1 * COIN_, 2 * COIN_, 5 * COIN_}, Cents(350), {5 * COIN_}},
        {{1 * COIN_, 2 * COIN_, 5 * COIN_}, 3 * COIN_, {1 * COIN_, 2 * COIN_}},
        {{Cents(30), Cents(40), Cents(50), 2 * COIN_}, Cents(70), {Cents(40), Cents(30)}},
        {{Cents(30), Cents(50), 1 * COIN_}, Cents(75), {Cents(50), Cents(30)}},
        {{Cents(10), Cents(20), Cents(30), Cents(60)}, Cents(60), {Cents(60)}},
        {{Cents(10), Cents(20)}, Cents(40), {}},
    };
    for (const auto& c : cases) {
        std::vector<CWalletTx> vTxs;
        // The outputs keep pointers to the elements of vTxs, so the vector must not reallocate
        // while it grows.
        vTxs.reserve(c.vCoins.size());
        std::vector<COutput> vOutputs;
        for (CAmount nValue : c.vCoins) {
            vTxs.emplace_back(m_wallet.get(), Payment({{NewScript(), nValue}}));
            vOutputs.emplace_back(&vTxs.back(), 0, 6, true, true);
        }
        std::set<std::pair<const CWalletTx*, unsigned int>> setCoins;
        CAmount nValueRet;
        const bool fOk = m_wallet->SelectCoinsMinConf(c.nTarget, 1, 1, 0, vOutputs, setCoins, nValueRet);
        // The selection is a set of pairs of pointer and index, so it is reduced to amounts; a
        // multiset compares them whatever their order.
        std::multiset<CAmount> chosen;
        for (const auto& coin : setCoins)
            chosen.insert(coin.first->vout[coin.second].nValue);
        EXPECT_EQ(fOk, !c.expected.empty()) << "target " << c.nTarget;
        EXPECT_EQ(chosen, c.expected) << "target " << c.nTarget;
    }
}

TEST_F(WalletTest, SelectionTiersAndListing)
{
    const CTransaction received = Payment({{NewScript(), 2 * COIN_}});
    ConnectBlock({received});
    ConnectEmptyBlocks(4); // 5 confirmations
    std::vector<COutput> vCoins;
    m_wallet->AvailableCoins(vCoins);
    ASSERT_EQ(vCoins.size(), 1U);
    std::set<std::pair<const CWalletTx*, unsigned int>> setCoins;
    CAmount nValueRet;
    // The coin came from outside and has 5 confirmations, fewer than the 10 asked of foreign coins
    // here. With 1 asked, the same coin is enough.
    EXPECT_FALSE(m_wallet->SelectCoinsMinConf(COIN_, 1, 10, 0, vCoins, setCoins, nValueRet));
    EXPECT_TRUE(m_wallet->SelectCoinsMinConf(COIN_, 1, 1, 0, vCoins, setCoins, nValueRet));

    // Locked, zero-valued and foreign outputs are not listed.
    const CTransaction more = Payment({{NewScript(), 0}, {NewScript(), COIN_}, {CScript() << OP_1, COIN_}});
    ConnectBlock({more});
    m_wallet->LockCoin(COutPoint(received.GetHash(), 0));
    m_wallet->AvailableCoins(vCoins);
    // The vector still held the earlier coin, so a size of 1 also shows that the call starts from
    // an empty list.
    ASSERT_EQ(vCoins.size(), 1U);
    EXPECT_EQ(vCoins[0].pWalletTx->GetHash(), more.GetHash());
    // Output 0 is worth nothing and output 2 is foreign, which leaves output 1.
    EXPECT_EQ(vCoins[0].nOutIndex, 1);
    // The last argument lets zero values in, so outputs 0 and 1 are listed; the locked coin stays
    // out.
    m_wallet->AvailableCoins(vCoins, false, nullptr, true);
    EXPECT_EQ(vCoins.size(), 2U);

    // Chosen coins without others: exactly those.
    m_wallet->UnlockAllCoins();
    CCoinControl control;
    control.Choose(COutPoint(received.GetHash(), 0));
    m_wallet->AvailableCoins(vCoins, true, &control);
    setCoins.clear();
    nValueRet = 0;
    {
        LOCK(m_wallet->cs_walletData);
        EXPECT_TRUE(m_wallet->SelectCoins(vCoins, COIN_, setCoins, nValueRet, &control));
    }
    // The chosen coin is taken whole, so the value returned is 2 coins although the target was 1.
    EXPECT_EQ(nValueRet, 2 * COIN_);
    ASSERT_EQ(setCoins.size(), 1U);
    EXPECT_EQ(setCoins.begin()->first->GetHash(), received.GetHash());
}
