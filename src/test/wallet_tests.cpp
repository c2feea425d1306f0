#include "wallet/wallet.h"

#include "blockindex_test_util.h"
#include "consensus/chainparams.h"
#include "ecc_suite.h"
#include "mempool_test_util.h"
#include "node/blockaccept.h"
#include "node/blockstorage.h"
#include "node/txverify.h"
#include "primitives/block.h"
#include "primitives/hash.h"
#include "script/interpreter.h"
#include "script/script_error.h"
#include "script/sighash.h"
#include "script/sign.h"
#include "script/standard.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "util/timedata.h"
#include "util/tinyformat.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"
#include "wallet/db.h"
#include "wallet/walletdb.h"
#include "wallet_file_fixture.h"
#include "wallet_test_util.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace fs = boost::filesystem;

namespace {

const CAmount COIN_ = 100000000;

// The wallet's transaction notifications are recorded.
class WalletTest : public WalletFileFixture
{
protected:
    void SetUp() override
    {
        WalletFileFixture::SetUp();
        m_conn = m_wallet->NotifyWalletTxChanged.connect(
            [this](CWallet*, const uint256& hash, ChangeType status) { m_vChanges.emplace_back(hash, status); });
    }
    void TearDown() override
    {
        {
            LOCK(cs_args);
            for (const std::string& strName : m_vArgsSet)
                mapArgs.erase(strName);
        }
        m_conn.disconnect();
        SetDbFaultInjector(nullptr);
        SetMockTime(0);
        {
            LOCK(mempool.cs);
            mempool.clear();
        }
        WalletFileFixture::TearDown();
    }

    // An option for this test only.
    void SetTestArg(const std::string& strName, const std::string& strValue)
    {
        ForceSetArg(strName, strValue);
        m_vArgsSet.push_back(strName);
    }

    // Fails every write of a record whose type is strType.
    static void FailWritesOf(const std::string& strType)
    {
        SetDbFaultInjector([strType](DbFaultPoint point, const std::string& strWhat) {
            return point == DbFaultPoint::PUT && strWhat.size() > strType.size() &&
                           strWhat.compare(1, strType.size(), strType) == 0
                       ? -1
                       : 0;
        });
    }

    CPubKey NewKey()
    {
        LOCK(m_wallet->cs_walletData);
        return m_wallet->GenerateNewKey();
    }
    CScript NewScript() { return GetScriptForDestination(NewKey().GetID()); }

    // Three staked blocks on the active tip (their proof of work is not read), each paying COIN_ to the script,
    // written to the block files as a rescan will read them.
    static void AppendStoredBlocksPaying(const CScript& script, uint32_t nFirstNonce)
    {
        LOCK(cs_main);
        for (uint32_t i = 0; i < 3; i++) {
            CBlockIndex* pprev = chainActive.Tip();
            CBlock block =
                MakeStakeBlock(pprev->GetBlockHash(), pprev->nTime + 60, FreshOutPoint(), 0, nFirstNonce + i);
            CMutableTransaction pay(block.vtx[1]);
            pay.vout[1] = CTxOut(COIN_, script);
            block.vtx[1] = CTransaction(pay);
            const unsigned int nSize = GetSerializeSize(block, SERIALIZE_DISK, CLIENT_VERSION);
            CDiskBlockPos pos;
            CValidationState state;
            ASSERT_TRUE(FindBlockPos(state, pos, nSize + 8, pprev->nHeight + 1, block.nTime));
            ASSERT_TRUE(WriteBlockToDisk(block, pos, Params().MessageStart()));
            CBlockIndex* pindex = AddToBlockIndex(block);
            pindex->nFile = pos.nFile;
            pindex->nBlockDataPos = pos.nPos;
            pindex->nStatus |= BLOCK_HAVE_DATA;
            chainActive.SetTip(pindex);
        }
        FlushBlockFile();
    }

    // A transaction from outside paying the amounts to the scripts.
    static CTransaction Payment(const std::vector<std::pair<CScript, CAmount>>& vOutputs)
    {
        CMutableTransaction mtx;
        mtx.nVersion = 1;
        mtx.vin.emplace_back(FreshOutPoint(), CScript() << OP_1);
        for (const auto& output : vOutputs)
            mtx.vout.emplace_back(output.second, output.first);
        return CTransaction(mtx);
    }

    // Connects a block holding the transactions on top of pprev (the tip by default) and tells the wallet.
    CBlockIndex* ConnectBlock(const std::vector<CTransaction>& vtx, CBlockIndex* pprev = nullptr)
    {
        LOCK(cs_main);
        if (!pprev) pprev = chainActive.Tip();
        CBlock block;
        block.nVersion = 7;
        block.hashPrevBlock = pprev->GetBlockHash();
        block.hashMerkleRoot = ArithToUint256(arith_uint256(++m_nSalt));
        block.nTime = pprev->nTime + 60;
        block.nBits = pprev->nBits;
        block.vtx = vtx;
        CBlockIndex* pindex = AddToBlockIndex(block);
        chainActive.SetTip(pindex);
        for (const CTransaction& tx : vtx)
            m_wallet->SyncTransaction(tx, pindex, &block);
        return pindex;
    }
    void ConnectEmptyBlocks(int n)
    {
        for (int i = 0; i < n; i++)
            ConnectBlock({});
    }

    int Depth(const uint256& hash)
    {
        LOCK2(cs_main, m_wallet->cs_walletData);
        return m_wallet->GetWalletTx(hash)->GetDepthInMainChain();
    }

    int Count(const uint256& hash, ChangeType status) const
    {
        int n = 0;
        for (const auto& change : m_vChanges)
            if (change.first == hash && change.second == status) n++;
        return n;
    }

    std::vector<std::pair<uint256, ChangeType>> m_vChanges;
    boost::signals2::scoped_connection m_conn;
    uint32_t m_nSalt = 1000;
    std::vector<std::string> m_vArgsSet;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The wallet object and its keys.

TEST_F(WalletTest, NewWalletStartsPlainAndNonHd)
{
    EXPECT_EQ(m_wallet->GetFeatureVersion(), WALLET_FEATURE_BASE);
    EXPECT_FALSE(m_wallet->SupportsFeature(WALLET_FEATURE_COMPRPUBKEY));
    EXPECT_FALSE(m_wallet->IsHDEnabled());
    EXPECT_FALSE(m_wallet->GetDefaultKey().IsValid());
    EXPECT_EQ(m_wallet->GetEarliestKeyTime(), 0);
    // Before the maximum version is raised, new random keys are uncompressed.
    EXPECT_FALSE(NewKey().IsCompressed());
    EXPECT_NE(m_wallet->GetEarliestKeyTime(), 0);

    // The explicit upgrade stops at the latest full format; the implicit one goes where it is asked to.
    ASSERT_TRUE(m_wallet->SetMaxVersion(WALLET_FEATURE_COMPRPUBKEY));
    m_wallet->SetMinVersion(WALLET_FEATURE_HD, nullptr, true);
    EXPECT_EQ(m_wallet->GetFeatureVersion(), WALLET_FEATURE_LATEST);
    m_wallet->SetMinVersion(WALLET_FEATURE_HD);
    EXPECT_EQ(m_wallet->GetFeatureVersion(), WALLET_FEATURE_HD);
    EXPECT_FALSE(m_wallet->SetMaxVersion(WALLET_FEATURE_COMPRPUBKEY));
    EXPECT_TRUE(m_wallet->SupportsFeature(WALLET_FEATURE_HD));
}

TEST_F(WalletTest, HdKeysFollowTheIndependentDerivation)
{
    const CPubKey master = m_wallet->GenerateNewHDMasterKey();
    EXPECT_EQ(m_wallet->GetEarliestKeyTime(), 0) << "the master key does not date the wallet";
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
    ASSERT_EQ(
        RunCommand(strprintf("%s %s/src/test/data/bip32_model.py %s \"m/0'/0'/0'\" \"m/0'/0'/1'\"", CORVANE_TEST_PYTHON,
                             CORVANE_SOURCE_DIR, HexStr(masterSecret.begin(), masterSecret.end())),
                   &strOut),
        0);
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
    EXPECT_EQ(m_wallet->GetHDChain().nExternalChildCounter, 0U) << "memory ran ahead of the file";
    CPubKey pubkey;
    EXPECT_THROW(m_wallet->GetKeyFromPool(pubkey), std::runtime_error);
    EXPECT_EQ(m_wallet->CountPoolKeys(), 0U);

    FailWritesOf("key");
    EXPECT_THROW(NewKey(), std::runtime_error);
    EXPECT_THROW(m_wallet->NewKeyPool(), std::runtime_error);
    EXPECT_EQ(m_wallet->CountPoolKeys(), 0U);

    FailWritesOf("pool");
    EXPECT_THROW(m_wallet->NewKeyPool(), std::runtime_error) << "a pool entry the file lacks must not count";
    EXPECT_EQ(m_wallet->CountPoolKeys(), 0U);

    SetDbFaultInjector(nullptr);
    const CPubKey key = NewKey();
    CKeyMetadata meta;
    ASSERT_TRUE(m_wallet->GetKeyMetadata(key.GetID(), meta));
    // Indexes whose keys reached memory but not the file are skipped, never reused for another key.
    EXPECT_NE(meta.strKeyPath, "m/0'/0'/0'");
}

TEST_F(WalletTest, WatchOnlyScriptsAndTheEarliestKeyTime)
{
    CKey key;
    key.MakeNewKey(true);
    const CScript script = GetScriptForDestination(key.GetPubKey().GetID());
    std::vector<bool> vStatus;
    auto conn = m_wallet->NotifyWatchOnlyStatus.connect([&](bool f) { vStatus.push_back(f); });

    EXPECT_FALSE(m_wallet->RemoveWatchOnly(script));
    ASSERT_TRUE(m_wallet->AddWatchOnly(script));
    EXPECT_EQ(m_wallet->GetEarliestKeyTime(), 1);
    EXPECT_EQ(m_wallet->IsMine(CTxOut(1, script)), MINE_WATCH_UNSOLVABLE);
    NewKey();
    EXPECT_EQ(m_wallet->GetEarliestKeyTime(), 1) << "a watched script has no birth time";

    // Owning the key makes watching it pointless.
    {
        LOCK(m_wallet->cs_walletData);
        ASSERT_TRUE(m_wallet->AddKeyPubKey(key, key.GetPubKey()));
    }
    EXPECT_FALSE(m_wallet->HaveWatchOnly());
    EXPECT_EQ(vStatus, (std::vector<bool>{true, false}));
    EXPECT_EQ(m_wallet->IsMine(CTxOut(1, script)), MINE_SPENDABLE);

    CMutableTransaction empty;
    EXPECT_FALSE(m_wallet->IsMine(CTransaction(empty)));

    // Redeem scripts: 520 bytes load, 521 are left out but do not stop loading.
    const std::vector<unsigned char> vch520(520, OP_NOP);
    const CScript script520(vch520.begin(), vch520.end());
    CScript script521 = script520;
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
    for (int64_t i = 1; i <= 101; i++)
        expected.insert(i);
    EXPECT_EQ(m_wallet->GetKeyPoolIndexes(), expected);

    CPubKey first;
    {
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
        reserve.KeepKey();
    }
    CKeyPool entry;
    EXPECT_FALSE(CWalletDB(WALLET_FILE).ReadPool(1, entry)) << "a kept key leaves the pool records";
    EXPECT_EQ(m_wallet->GetKeyPoolIndexes().count(1), 0U);

    std::set<CKeyID> setReserve;
    m_wallet->GetAllReserveKeys(setReserve);
    EXPECT_EQ(setReserve.size(), m_wallet->CountPoolKeys());
    EXPECT_EQ(setReserve.count(first.GetID()), 0U);

    ASSERT_TRUE(m_wallet->NewKeyPool());
    expected.erase(101);
    EXPECT_EQ(m_wallet->GetKeyPoolIndexes(), expected);
    EXPECT_FALSE(CWalletDB(WALLET_FILE).ReadPool(102, entry)) << "a renewal erases the old records";
}

TEST_F(WalletTest, KeyPoolSizeOption)
{
    SetTestArg("-keypool", "0");
    EXPECT_TRUE(m_wallet->NewKeyPool());
    EXPECT_EQ(m_wallet->CountPoolKeys(), 0U);
    EXPECT_TRUE(m_wallet->TopUpKeyPool());
    EXPECT_EQ(m_wallet->GetKeyPoolIndexes(), std::set<int64_t>{1});
    EXPECT_NEAR(m_wallet->GetOldestKeyPoolTime(), GetTime(), 5);

    // A mining script comes from the pool and goes back unless kept.
    std::shared_ptr<CReserveScript> script;
    m_wallet->GetScriptForMining(script);
    ASSERT_TRUE(script);
    EXPECT_EQ(script->reserveScript.back(), OP_CHECKSIG);
    script.reset();
    EXPECT_EQ(m_wallet->GetKeyPoolIndexes().count(1), 1U);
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

    CBlockIndex* pfork = Tip();
    ConnectBlock({pay});
    ConnectEmptyBlocks(2);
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
    EXPECT_EQ(Depth(spendTx.GetHash()), -2);
    EXPECT_EQ(Depth(childTx.GetHash()), -2);
    {
        LOCK2(cs_main, m_wallet->cs_walletData);
        EXPECT_FALSE(m_wallet->IsSpent(spendTx.GetHash(), 0)) << "conflicted spenders do not spend";
    }
    EXPECT_EQ(m_wallet->GetWalletTx(spendTx.GetHash())->GetConflicts(),
              std::set<uint256>{CTransaction(other).GetHash()});

    // A reorganisation to a longer branch without the payment: it stays recorded but counts as unconfirmed.
    {
        LOCK(cs_main);
        chainActive.SetTip(pfork);
    }
    for (int i = 0; i < 6; i++)
        ConnectBlock({}, Tip());
    EXPECT_EQ(Depth(pay.GetHash()), 0);
    EXPECT_EQ(Depth(spendTx.GetHash()), 0);
}

TEST_F(WalletTest, AbandoningReachesEveryUnconfirmedDescendant)
{
    const CTransaction pay = Payment({{NewScript(), 5 * COIN_}});
    ConnectBlock({pay});
    uint256 prev = pay.GetHash();
    std::vector<uint256> vChain;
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

    m_vChanges.clear();
    ASSERT_TRUE(m_wallet->AbandonTransaction(vChain[0]));
    for (const uint256& hash : vChain) {
        EXPECT_TRUE(m_wallet->GetWalletTx(hash)->IsAbandoned());
        EXPECT_EQ(Count(hash, CHANGE_UPDATED), 1);
    }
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
    SetTestArg("-walletnotify", strprintf("echo %%s %%s >> %s", pathOut.string()));
    const CTransaction pay = Payment({{NewScript(), COIN_}});
    m_wallet->SyncTransaction(pay, nullptr, nullptr);
    m_wallet->SyncTransaction(pay, nullptr, nullptr);
    EXPECT_EQ(m_wallet->CountWalletTxs(), 1U);
    EXPECT_EQ(Count(pay.GetHash(), CHANGE_NEW), 1);
    EXPECT_EQ(Count(pay.GetHash(), CHANGE_UPDATED), 1);

    // A foreign transaction is not recorded.
    m_wallet->SyncTransaction(Payment({{CScript() << OP_1, COIN_}}), nullptr, nullptr);
    EXPECT_EQ(m_wallet->CountWalletTxs(), 1U);

    WaitWalletNotifyIdle();
    std::ifstream file(pathOut.string());
    std::stringstream ss;
    ss << file.rdbuf();
    const std::string strHash = pay.GetHash().GetHex();
    EXPECT_EQ(ss.str(), strHash + " " + strHash + "\n" + strHash + " " + strHash + "\n");
}

TEST_F(WalletTest, SmartTimeOfATransactionFirstSeenInABlock)
{
    SetMockTime(1700000000);
    const CTransaction pay = Payment({{NewScript(), COIN_}});
    CBlockIndex* pindex = ConnectBlock({pay});
    const CWalletTx* wtx = m_wallet->GetWalletTx(pay.GetHash());
    EXPECT_EQ(wtx->nReceivedTime, 1700000000U);
    EXPECT_EQ(wtx->nSmartTime, std::min<uint32_t>(pindex->nTime, 1700000000U));
}

// ---------------------------------------------------------------------------------------------------------------
// Credits, debits and balances.

TEST_F(WalletTest, BalancesByTrustAndMaturity)
{
    const CScript mine = NewScript();
    const CTransaction confirmed = Payment({{mine, 3 * COIN_}, {CScript() << OP_1, 7 * COIN_}});
    ConnectBlock({confirmed});
    EXPECT_EQ(m_wallet->GetBalance(), 3 * COIN_);

    // A foreign unconfirmed payment in the pool counts only as unconfirmed.
    const CTransaction pending = Payment({{mine, 2 * COIN_}});
    m_wallet->SyncTransaction(pending, nullptr, nullptr);
    {
        LOCK(mempool.cs);
        mempool.addUnchecked(pending.GetHash(), TestEntry().FromTx(pending));
    }
    EXPECT_EQ(m_wallet->GetBalance(), 3 * COIN_);
    EXPECT_EQ(m_wallet->GetUnconfirmedBalance(), 2 * COIN_);

    // An immature coinbase counts as immature only.
    CMutableTransaction coinbase;
    coinbase.vin.emplace_back(COutPoint(), CScript() << OP_1 << OP_1);
    coinbase.vout.emplace_back(50 * COIN_, mine);
    ConnectBlock({CTransaction(coinbase)});
    EXPECT_EQ(m_wallet->GetImmatureBalance(), 50 * COIN_);
    EXPECT_EQ(m_wallet->GetBalance(), 3 * COIN_);
    ConnectEmptyBlocks(Params().GetConsensus().nCoinMaturity);
    EXPECT_EQ(m_wallet->GetImmatureBalance(), 0);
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
    EXPECT_EQ(nFee, COIN_ / 2);
    ASSERT_EQ(listSent.size(), 1U);
    EXPECT_EQ(listSent.front().entryAmount, 2 * COIN_ + COIN_ / 2);
}

// Amounts have no upper bound here, so a sum can overflow: it must be refused, not wrap into a small balance.
TEST_F(WalletTest, BalanceSumsRefuseOverflow)
{
    const CAmount nHalf = std::numeric_limits<CAmount>::max() / 2 + 1;
    const CScript mine = NewScript();
    ConnectBlock({Payment({{mine, nHalf}}), Payment({{mine, nHalf}})});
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
            ADD_FAILURE() << "no error for " << c.pszText;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.pszText);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Coin selection.

namespace {

CAmount Cents(int n) { return n * COIN_ / 100; }

} // namespace

TEST_F(WalletTest, SelectionPrefersExactSubsetsAndOneLargerCoin)
{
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
        vTxs.reserve(c.vCoins.size());
        std::vector<COutput> vOutputs;
        for (CAmount nValue : c.vCoins) {
            vTxs.emplace_back(m_wallet.get(), Payment({{NewScript(), nValue}}));
            vOutputs.emplace_back(&vTxs.back(), 0, 6, true, true);
        }
        std::set<std::pair<const CWalletTx*, unsigned int>> setCoins;
        CAmount nValueRet;
        const bool fOk = m_wallet->SelectCoinsMinConf(c.nTarget, 1, 1, 0, vOutputs, setCoins, nValueRet);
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
    EXPECT_FALSE(m_wallet->SelectCoinsMinConf(COIN_, 1, 10, 0, vCoins, setCoins, nValueRet));
    EXPECT_TRUE(m_wallet->SelectCoinsMinConf(COIN_, 1, 1, 0, vCoins, setCoins, nValueRet));

    // Locked, zero-valued and foreign outputs are not listed.
    const CTransaction more = Payment({{NewScript(), 0}, {NewScript(), COIN_}, {CScript() << OP_1, COIN_}});
    ConnectBlock({more});
    m_wallet->LockCoin(COutPoint(received.GetHash(), 0));
    m_wallet->AvailableCoins(vCoins);
    ASSERT_EQ(vCoins.size(), 1U);
    EXPECT_EQ(vCoins[0].pWalletTx->GetHash(), more.GetHash());
    EXPECT_EQ(vCoins[0].nOutIndex, 1);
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
    EXPECT_EQ(nValueRet, 2 * COIN_);
    ASSERT_EQ(setCoins.size(), 1U);
    EXPECT_EQ(setCoins.begin()->first->GetHash(), received.GetHash());
}

// ---------------------------------------------------------------------------------------------------------------
// Creating and committing payments.

class WalletSpendTest : public WalletTest
{
protected:
    void SetUp() override
    {
        WalletTest::SetUp();
        SetTestArg("-txversion", "2");
        m_wallet->TopUpKeyPool(5);
    }

    // A confirmed coin of the wallet.
    CTransaction Fund(CAmount nValue)
    {
        const CTransaction pay = Payment({{NewScript(), nValue}});
        ConnectBlock({pay});
        ConnectEmptyBlocks(10);
        return pay;
    }

    bool Create(const std::vector<CRecipient>& vecSend, CWalletTx& wtx, CReserveKey& reservekey, CAmount& nFee,
                std::string& strError, int nChangePos = -1)
    {
        return m_wallet->CreateTransaction(vecSend, wtx, reservekey, nFee, nChangePos, strError);
    }

    // Each input's signature, checked by the script interpreter and again by python3's cryptography package.
    void ExpectSignaturesVerify(const CWalletTx& wtx)
    {
        std::string strLines;
        for (unsigned int i = 0; i < wtx.vin.size(); i++) {
            const CWalletTx* prev = m_wallet->GetWalletTx(wtx.vin[i].prevout.hash);
            ASSERT_NE(prev, nullptr);
            const CTxOut& spent = prev->vout[wtx.vin[i].prevout.n];
            ScriptError err;
            EXPECT_TRUE(VerifyScript(wtx.vin[i].scriptSig, spent.scriptPubKey, SCRIPT_FLAGS_STANDARD,
                                     TransactionSignatureChecker(&wtx, i, spent.nValue), &err))
                << "input " << i << ": " << ScriptErrorString(err);
            EXPECT_EQ(wtx.vin[i].nSequence, 4294967294U);

            // A pay-to-key-hash input: the signature with its hash-type byte, then the public key.
            std::vector<std::vector<unsigned char>> vPushes;
            CScript::const_iterator pc = wtx.vin[i].scriptSig.begin();
            opcodetype opcode;
            std::vector<unsigned char> vch;
            while (wtx.vin[i].scriptSig.GetOp(pc, opcode, vch))
                vPushes.push_back(vch);
            ASSERT_EQ(vPushes.size(), 2U);
            ASSERT_EQ(vPushes[0].back(), SIGHASH_ALL);
            const uint256 hash = SignatureHash(spent.scriptPubKey, wtx, i, SIGHASH_ALL, spent.nValue);
            strLines += HexStr(vPushes[1]) + " " + HexStr(vPushes[0].begin(), vPushes[0].end() - 1) + " " +
                        HexStr(hash.begin(), hash.end()) + "\n";
        }
        const fs::path pathIn = m_pathRoot / "signatures.txt";
        {
            std::ofstream file(pathIn.string());
            file << strLines;
        }
        std::string strOut;
        ASSERT_EQ(RunCommand(strprintf("%s %s/src/test/data/ecdsa_verify.py < %s", CORVANE_TEST_PYTHON,
                                       CORVANE_SOURCE_DIR, pathIn.string()),
                             &strOut),
                  0);
        std::string strExpected;
        for (size_t i = 0; i < wtx.vin.size(); i++)
            strExpected += "ok\n";
        EXPECT_EQ(strOut, strExpected);
    }
};

TEST_F(WalletSpendTest, FeeFollowsTheRuleOfTheSwitch)
{
    const struct {
        int64_t nTime; // 0: now, before the fourth switch
        CAmount nPerByte;
    } cases[] = {{0, 10}, {4102437600 + 1000, 100}};
    for (const auto& c : cases) {
        if (c.nTime) SetMockTime(c.nTime);
        Fund(10 * COIN_);
        CWalletTx wtx;
        CReserveKey reservekey(m_wallet.get());
        CAmount nFee;
        std::string strError;
        ASSERT_TRUE(Create({{CScript() << OP_1, COIN_, false}}, wtx, reservekey, nFee, strError)) << strError;
        const unsigned int nBytes = wtx.GetTotalSize();
        EXPECT_GT(nBytes, 100U);
        // The fee of the last pass, whose size may exceed the final one by what the signature loses when signed
        // again: a byte when r no longer needs its leading zero, one more about once in 256 signatures when r or s
        // is a byte shorter, and a third far more rarely.
        EXPECT_EQ(nFee % c.nPerByte, 0);
        EXPECT_GE(nFee / c.nPerByte, nBytes) << "size " << nBytes;
        EXPECT_LE(nFee / c.nPerByte, nBytes + 3) << "size " << nBytes;
        EXPECT_GE(nFee, GetMinFee(nBytes, static_cast<uint32_t>(GetAdjustedTime())));
        EXPECT_EQ(wtx.GetValueOut() + nFee, 10 * COIN_);
        ExpectSignaturesVerify(wtx);
    }
    // The figures of the rule itself for a typical payment of 226 bytes.
    EXPECT_EQ(GetMinFee(226, 1700000000), 2260);
    EXPECT_EQ(GetMinFee(226, 4102437600 + 1000), 22600);
}

TEST_F(WalletSpendTest, CreationFailuresAndDust)
{
    Fund(COIN_);
    const CScript payTo = GetScriptForDestination(CKeyID(Hash160(std::vector<unsigned char>{1, 2, 3})));
    EXPECT_EQ(CTxOut(0, payTo).GetDustThreshold(::minRelayTxFee), 5460);
    const struct {
        std::vector<CRecipient> vecSend;
        int nChangePos;
        const char* pszError; // null: created
    } cases[] = {
        {{}, -1, "Transaction amounts must be positive"},
        {{{payTo, -1, false}}, -1, "Transaction amounts must be positive"},
        {{{payTo, 5459, false}}, -1, "Transaction amount too small"},
        {{{payTo, 5460, false}}, -1, nullptr},
        {{{payTo, 2 * COIN_, false}}, -1, "Insufficient funds"},
        {{{payTo, COIN_ / 2, false}}, 2, "Change index out of range"},
        {{{payTo, COIN_ / 2, false}}, 1, nullptr},
        {{{payTo, 3000, true}}, -1, "Transaction amount too small"},
        {{{payTo, 6000, true}}, -1, "The transaction amount is too small to send after the fee has been deducted"},
    };
    for (const auto& c : cases) {
        CWalletTx wtx;
        CReserveKey reservekey(m_wallet.get());
        CAmount nFee;
        std::string strError;
        int nChangePos = c.nChangePos;
        const bool fOk = m_wallet->CreateTransaction(c.vecSend, wtx, reservekey, nFee, nChangePos, strError);
        if (c.pszError) {
            EXPECT_FALSE(fOk);
            EXPECT_EQ(strError, c.pszError);
        } else {
            EXPECT_TRUE(fOk) << strError;
            if (c.nChangePos >= 0) {
                EXPECT_EQ(nChangePos, c.nChangePos);
            }
            ExpectSignaturesVerify(wtx);
        }
    }
}

TEST_F(WalletSpendTest, FeeFromAmountIsSplitBetweenRecipients)
{
    Fund(COIN_);
    CWalletTx wtx;
    CReserveKey reservekey(m_wallet.get());
    CAmount nFee;
    std::string strError;
    const CScript a = CScript() << OP_1;
    const CScript b = CScript() << OP_1 << OP_DROP << OP_1;
    // The whole coin goes to the two recipients: no change, and they carry the fee between them.
    ASSERT_TRUE(Create({{a, COIN_ / 2, true}, {b, COIN_ / 2, true}}, wtx, reservekey, nFee, strError)) << strError;
    ASSERT_EQ(wtx.vout.size(), 2U);
    EXPECT_EQ(wtx.vout[0].nValue, COIN_ / 2 - nFee / 2 - nFee % 2);
    EXPECT_EQ(wtx.vout[1].nValue, COIN_ / 2 - nFee / 2);
}

TEST_F(WalletSpendTest, CommitRecordsAndKeepsTheChangeKey)
{
    const CTransaction funding = Fund(COIN_);
    CWalletTx wtx;
    CReserveKey reservekey(m_wallet.get());
    CAmount nFee;
    std::string strError;
    ASSERT_TRUE(Create({{CScript() << OP_1, COIN_ / 2, false}}, wtx, reservekey, nFee, strError));
    const std::set<int64_t> poolBefore = m_wallet->GetKeyPoolIndexes();
    ASSERT_TRUE(m_wallet->CommitTransaction(wtx, reservekey));
    EXPECT_TRUE(m_wallet->GetWalletTx(wtx.GetHash())->fCreatedHere);
    EXPECT_EQ(m_wallet->GetPeerRequestCount(wtx.GetHash()), 0);
    {
        LOCK2(cs_main, m_wallet->cs_walletData);
        EXPECT_TRUE(m_wallet->IsSpent(funding.GetHash(), 0));
    }
    reservekey.ReturnKey();
    EXPECT_EQ(m_wallet->GetKeyPoolIndexes(), poolBefore) << "the change key stays out of the pool";
}

// A transaction the wallet file does not hold must never reach the network.
TEST_F(WalletSpendTest, CommitThatCannotRecordDoesNotBroadcast)
{
    const CTransaction funding = Fund(COIN_);
    m_wallet->SetBroadcastTransactions(true);
    CWalletTx wtx;
    CAmount nFee;
    std::string strError;
    std::set<int64_t> poolBefore;
    {
        CReserveKey reservekey(m_wallet.get());
        ASSERT_TRUE(Create({{CScript() << OP_1, COIN_ / 2, false}}, wtx, reservekey, nFee, strError));
        poolBefore = m_wallet->GetKeyPoolIndexes();
        FailWritesOf("tx");
        testing::internal::CaptureStdout();
        EXPECT_FALSE(m_wallet->CommitTransaction(wtx, reservekey));
        const std::string strLog = testing::internal::GetCapturedStdout();
        EXPECT_EQ(strLog.find("broadcast immediately"), std::string::npos) << strLog;
        EXPECT_EQ(strLog.find("Relaying"), std::string::npos) << strLog;
        SetDbFaultInjector(nullptr);
    }
    EXPECT_EQ(m_wallet->GetWalletTx(wtx.GetHash()), nullptr);
    {
        LOCK2(cs_main, m_wallet->cs_walletData);
        EXPECT_FALSE(m_wallet->IsSpent(funding.GetHash(), 0));
    }
    EXPECT_FALSE(mempool.exists(wtx.GetHash()));
    EXPECT_EQ(m_wallet->ResendWalletTransactionsBefore(GetTime() + 1000), std::vector<uint256>{});
    std::set<int64_t> poolAfter = m_wallet->GetKeyPoolIndexes();
    EXPECT_EQ(poolAfter.size(), poolBefore.size() + 1) << "the change key went back to the pool";
}

// ---------------------------------------------------------------------------------------------------------------
// Address book, accounts and destination data.

TEST_F(WalletTest, AddressBookAndDestinationData)
{
    const CTxDestination dest = NewKey().GetID();
    std::vector<std::pair<std::string, ChangeType>> vNotes;
    auto conn = m_wallet->NotifyAddressEntryChanged.connect(
        [&](CWallet*, const CTxDestination&, const std::string& label, bool, const std::string& purpose,
            ChangeType status) { vNotes.emplace_back(label + "/" + purpose, status); });

    EXPECT_TRUE(m_wallet->SetAddressBook(dest, "savings", ""));
    CAddressBookData data;
    ASSERT_TRUE(m_wallet->GetAddressBookEntry(dest, data));
    EXPECT_EQ(data.strPurpose, "unknown");
    EXPECT_TRUE(m_wallet->SetAddressBook(dest, "savings", "receive"));
    EXPECT_TRUE(m_wallet->GetAccountAddresses("savings") == std::set<CTxDestination>{dest});

    ASSERT_TRUE(m_wallet->AddDestData(dest, "rr0", "first"));
    ASSERT_TRUE(m_wallet->AddDestData(dest, "rr0", "second"));
    std::string strValue;
    ASSERT_TRUE(m_wallet->GetDestData(dest, "rr0", &strValue));
    EXPECT_EQ(strValue, "second") << "memory holds what the file holds";
    EXPECT_FALSE(m_wallet->AddDestData(CNoDestination(), "rr0", "x"));
    EXPECT_FALSE(m_wallet->EraseDestData(dest, "missing"));
    EXPECT_TRUE(m_wallet->EraseDestData(dest, "rr0"));
    EXPECT_FALSE(m_wallet->GetDestData(dest, "rr0"));

    EXPECT_TRUE(m_wallet->DelAddressBook(dest));
    EXPECT_FALSE(m_wallet->GetAddressBookEntry(dest, data));
    const std::vector<std::pair<std::string, ChangeType>> expected = {
        {"savings/", CHANGE_NEW}, {"savings/receive", CHANGE_UPDATED}, {"/", CHANGE_DELETED}};
    EXPECT_EQ(vNotes, expected);
}

TEST_F(WalletTest, AccountMoveIsAllOrNothing)
{
    ASSERT_TRUE(m_wallet->AccountMove("from", "to", 5 * COIN_, "rent"));
    std::vector<CAccountingEntry> entries = m_wallet->GetAccountingEntries();
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].nAmountDelta, -5 * COIN_);
    EXPECT_EQ(entries[1].nAmountDelta, 5 * COIN_);
    EXPECT_EQ(entries[1].nEntryOrderIndex, entries[0].nEntryOrderIndex + 1);
    EXPECT_EQ(entries[0].nEntryTime, entries[1].nEntryTime);
    EXPECT_EQ(entries[1].strEntryComment, "rent");
    EXPECT_EQ(m_wallet->GetAccountBalance("to", 0, MINE_SPENDABLE), 5 * COIN_);

    const int64_t nOrderBefore = m_wallet->GetOrderPosNext();
    const size_t nItemsBefore = m_wallet->GetOrderedItems().size();
    FailWritesOf("acentry");
    EXPECT_FALSE(m_wallet->AccountMove("from", "to", COIN_, "lost"));
    SetDbFaultInjector(nullptr);
    EXPECT_EQ(m_wallet->GetAccountingEntries().size(), 2U);
    EXPECT_EQ(m_wallet->GetOrderedItems().size(), nItemsBefore);
    EXPECT_EQ(m_wallet->GetOrderPosNext(), nOrderBefore);
    EXPECT_EQ(m_wallet->GetAccountBalance("to", 0, MINE_SPENDABLE), 5 * COIN_);
}

TEST_F(WalletTest, AccountKeyChangesOnceUsed)
{
    m_wallet->TopUpKeyPool(3);
    CPubKey key1, key2, key3;
    ASSERT_TRUE(m_wallet->GetAccountPubkey(key1, "acct", false));
    ASSERT_TRUE(m_wallet->GetAccountPubkey(key2, "acct", false));
    EXPECT_EQ(key1, key2);
    ConnectBlock({Payment({{GetScriptForDestination(key1.GetID()), COIN_}})});
    ASSERT_TRUE(m_wallet->GetAccountPubkey(key3, "acct", false));
    EXPECT_NE(key3, key1);
    CAddressBookData data;
    ASSERT_TRUE(m_wallet->GetAddressBookEntry(key3.GetID(), data));
    EXPECT_EQ(data.strLabel, "acct");
    EXPECT_EQ(data.strPurpose, "receive");
}

// ---------------------------------------------------------------------------------------------------------------
// Loading files written by Berkeley DB's own loader.

class WalletLoadTest : public WalletTest
{
protected:
    typedef std::vector<std::pair<CDataStream, CDataStream>> Records;

    template <typename K, typename V> static void Add(Records& records, const K& key, const V& value)
    {
        CDataStream ssKey(SERIALIZE_DISK, CLIENT_VERSION);
        ssKey << key;
        CDataStream ssValue(SERIALIZE_DISK, CLIENT_VERSION);
        ssValue << value;
        records.emplace_back(ssKey, ssValue);
    }

    // A wallet file in the data directory holding exactly these records.
    void MakeFile(const std::string& strName, const Records& records)
    {
        const fs::path pathDump = m_pathData / (strName + ".txt");
        {
            std::ofstream dump(pathDump.string());
            dump << "VERSION=3\nformat=bytevalue\ndatabase=main\ntype=btree\nHEADER=END\n";
            for (const auto& record : records) {
                dump << " " << HexStr(record.first.begin(), record.first.end()) << "\n";
                dump << " " << HexStr(record.second.begin(), record.second.end()) << "\n";
            }
            dump << "DATA=END\n";
        }
        ASSERT_EQ(RunCommand("db5.3_load -f " + pathDump.string() + " " + (m_pathData / strName).string()), 0);
        fs::remove(pathDump);
    }

    int Load(const std::string& strName, CWallet& wallet)
    {
        bool fFirstRun = true;
        return wallet.LoadWallet(fFirstRun);
    }

    static CWalletTx StoredTx(const CTransaction& tx, uint32_t nReceivedTime, int64_t nOrderIndex)
    {
        CWalletTx wtx(tx);
        wtx.nReceivedTime = nReceivedTime;
        wtx.nOrderIndex = nOrderIndex;
        return wtx;
    }
};

TEST_F(WalletLoadTest, ResultsOfDamagedAndForeignFiles)
{
    CKey key;
    key.MakeNewKey(true);
    const CPubKey pubkey = key.GetPubKey();
    const CTransaction tx = Payment({{CScript() << OP_1, COIN_}});

    Records tooNew;
    Add(tooNew, std::string("minversion"), int32_t(130201));
    Add(tooNew, std::string("orderposnext"), int64_t(7));
    Records newest;
    Add(newest, std::string("minversion"), int32_t(130200));

    Records badTx;
    Add(badTx, std::make_pair(std::string("tx"), uint256S("01")), StoredTx(tx, 10, 0));
    Records badName;
    // A label that claims ten bytes and holds one.
    Add(badName, std::make_pair(std::string("name"), std::string("x")), uint16_t(10));

    Records badKey;
    Add(badKey, std::make_pair(std::string("key"), pubkey),
        std::make_pair(key.GetPrivKey(), uint256S("02"))); // a check hash that does not match
    Add(badKey, std::make_pair(std::string("tx"), uint256S("01")), StoredTx(tx, 10, 0));

    Records unknown;
    Add(unknown, std::string("bestblock"), CBlockLocator());
    Add(unknown, std::make_pair(std::string("acc"), std::string("a")), CAccount());
    Add(unknown, std::string("somethingnew"), int32_t(1));

    const struct {
        const char* pszName;
        const Records& records;
        int nResult;
        bool fRescan;
    } cases[] = {
        {"toonew.dat", tooNew, WALLET_LOAD_TOO_NEW, false},  {"newest.dat", newest, WALLET_LOAD_OK, false},
        {"badtx.dat", badTx, WALLET_LOAD_NONCRITICAL, true}, {"badname.dat", badName, WALLET_LOAD_NONCRITICAL, false},
        {"badkey.dat", badKey, WALLET_LOAD_CORRUPT, true},   {"unknown.dat", unknown, WALLET_LOAD_OK, false},
    };
    for (const auto& c : cases) {
        {
            LOCK(cs_args);
            mapArgs.erase("-rescan");
        }
        MakeFile(c.pszName, c.records);
        CWallet wallet(c.pszName);
        EXPECT_EQ(Load(c.pszName, wallet), c.nResult) << c.pszName;
        EXPECT_EQ(GetBoolArg("-rescan"), c.fRescan) << c.pszName;
    }
    {
        LOCK(cs_args);
        mapArgs.erase("-rescan");
    }
}

TEST_F(WalletLoadTest, ReorderingMovesItemsUpAroundNewIndexes)
{
    const struct {
        std::vector<int64_t> vBefore;
        std::vector<int64_t> vAfter;
        int64_t nNext;
    } cases[] = {
        {{5, -1, 7}, {5, 6, 8}, 9},
        {{-1, 0, -1}, {0, 1, 2}, 3},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::vector<CTransaction> vtx;
        Records records;
        for (size_t i = 0; i < c.vBefore.size(); i++) {
            vtx.push_back(Payment({{CScript() << OP_1, COIN_}}));
            Add(records, std::make_pair(std::string("tx"), vtx.back().GetHash()),
                StoredTx(vtx.back(), 10 * (i + 1), c.vBefore[i]));
        }
        const std::string strName = strprintf("reorder%d.dat", n++);
        MakeFile(strName, records);
        CWallet wallet(strName);
        ASSERT_EQ(Load(strName, wallet), WALLET_LOAD_OK);
        for (size_t i = 0; i < vtx.size(); i++)
            EXPECT_EQ(wallet.GetWalletTx(vtx[i].GetHash())->nOrderIndex, c.vAfter[i]) << strName << " item " << i;
        EXPECT_EQ(wallet.GetOrderPosNext(), c.nNext);

        // The file says the same at the next start.
        CWallet again(strName);
        ASSERT_EQ(Load(strName, again), WALLET_LOAD_OK);
        for (size_t i = 0; i < vtx.size(); i++)
            EXPECT_EQ(again.GetWalletTx(vtx[i].GetHash())->nOrderIndex, c.vAfter[i]) << strName << " item " << i;
        EXPECT_EQ(again.GetOrderPosNext(), c.nNext);
    }
}

// What a wallet writes, it reads back: keys, the HD chain, the pool, transactions, the address book.
TEST_F(WalletTest, ReloadKeepsWhatWasWritten)
{
    m_wallet->SetMaxVersion(WALLET_FEATURE_HD);
    const CPubKey master = m_wallet->GenerateNewHDMasterKey();
    m_wallet->SetHDMasterKey(master);
    m_wallet->TopUpKeyPool(3);
    CPubKey key;
    ASSERT_TRUE(m_wallet->GetKeyFromPool(key));
    ASSERT_TRUE(m_wallet->SetDefaultKey(key));
    ASSERT_TRUE(m_wallet->SetAddressBook(key.GetID(), "main", "receive"));
    ASSERT_TRUE(m_wallet->AddDestData(key.GetID(), "rr0", "old"));
    ASSERT_TRUE(m_wallet->AddDestData(key.GetID(), "rr0", "new"));
    const CTransaction pay = Payment({{GetScriptForDestination(key.GetID()), COIN_}});
    ConnectBlock({pay});
    ASSERT_TRUE(m_wallet->AccountMove("", "main", COIN_, "c"));
    const std::set<int64_t> pool = m_wallet->GetKeyPoolIndexes();
    const CHDChain chain = m_wallet->GetHDChain();
    m_wallet.reset();

    CWallet wallet(WALLET_FILE);
    bool fFirstRun = true;
    ASSERT_EQ(wallet.LoadWallet(fFirstRun), WALLET_LOAD_OK);
    EXPECT_FALSE(fFirstRun);
    EXPECT_EQ(wallet.GetDefaultKey(), key);
    EXPECT_TRUE(wallet.HaveKey(key.GetID()));
    EXPECT_EQ(wallet.GetKeyPoolIndexes(), pool);
    EXPECT_EQ(wallet.GetHDChain().nExternalChildCounter, chain.nExternalChildCounter);
    EXPECT_EQ(wallet.GetHDChain().idHDMasterKey, master.GetID());
    std::string strValue;
    ASSERT_TRUE(wallet.GetDestData(key.GetID(), "rr0", &strValue));
    EXPECT_EQ(strValue, "new");
    CAddressBookData data;
    ASSERT_TRUE(wallet.GetAddressBookEntry(key.GetID(), data));
    EXPECT_EQ(data.strLabel, "main");
    EXPECT_EQ(data.strPurpose, "receive");
    ASSERT_NE(wallet.GetWalletTx(pay.GetHash()), nullptr);
    EXPECT_EQ(wallet.GetAccountingEntries().size(), 2U);
    EXPECT_EQ(wallet.GetOrderedItems().size(), 3U);
    {
        LOCK2(cs_main, wallet.cs_walletData);
        EXPECT_EQ(wallet.GetWalletTx(pay.GetHash())->GetDepthInMainChain(), 1);
    }

    // Zapping takes every transaction out of the file.
    std::vector<CWalletTx> vWtx;
    EXPECT_EQ(wallet.ZapWalletTx(vWtx), WALLET_LOAD_OK);
    ASSERT_EQ(vWtx.size(), 1U);
    EXPECT_EQ(vWtx[0].GetHash(), pay.GetHash());
    CWallet zapped(WALLET_FILE);
    ASSERT_EQ(zapped.LoadWallet(fFirstRun), WALLET_LOAD_OK);
    EXPECT_EQ(zapped.CountWalletTxs(), 0U);
}

// A zap that stops at its first erase (as a crash would) has already marked the file for a rescan and set the
// transaction's metadata aside; a zap without metadata drops what earlier zaps set aside.
TEST_F(WalletTest, ZapMarksTheFileBeforeItErases)
{
    ConnectBlock({Payment({{NewScript(), COIN_}})});
    m_wallet.reset();
    const auto types = [this]() {
        bitdb.Flush(false);
        std::multiset<std::string> result;
        for (const UniValue& record : ReadWalletRecords(m_pathData / WALLET_FILE))
            result.insert(record["type"].get_str());
        return result;
    };
    const struct {
        const char* pszCase;
        bool fKeepMetadata;
        bool fEraseFails;
        WalletLoadResult result;
        std::multiset<std::string> setLeft;
    } cases[] = {
        {"interrupted -zapwallettxes=1", true, true, WALLET_LOAD_CORRUPT, {"rescanpending", "tx", "zappedtx"}},
        {"-zapwallettxes=1 again", true, false, WALLET_LOAD_OK, {"rescanpending", "zappedtx"}},
        {"-zapwallettxes=2", false, false, WALLET_LOAD_OK, {"rescanpending"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        const bool fEraseFails = c.fEraseFails;
        SetDbFaultInjector([fEraseFails](DbFaultPoint point, const std::string& strWhat) {
            return fEraseFails && point == DbFaultPoint::DEL && strWhat.compare(0, 3, "\x02tx") == 0 ? EIO : 0;
        });
        CWallet wallet(WALLET_FILE);
        std::vector<CWalletTx> vWtx;
        EXPECT_EQ(wallet.ZapWalletTx(vWtx, c.fKeepMetadata), c.result);
        SetDbFaultInjector(nullptr);
        std::multiset<std::string> setLeft;
        for (const std::string& strType : types())
            if (strType == "tx" || strType == "zappedtx" || strType == "rescanpending") setLeft.insert(strType);
        EXPECT_EQ(setLeft, c.setLeft);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Backups.

TEST_F(WalletTest, BackupNeverOverwritesTheWalletAndIsPrivate)
{
    NewKey();
    const fs::path pathWallet = m_pathData / WALLET_FILE;
    const fs::path pathLink = m_pathRoot / "link.dat";
    fs::create_symlink(pathWallet, pathLink);
    const uintmax_t nSizeBefore = fs::file_size(pathWallet);

    // The file itself, the directory that holds it, and a link to it.
    for (const fs::path& dest : {pathWallet, m_pathData, pathLink})
        EXPECT_FALSE(m_wallet->BackupWallet(dest.string())) << dest;
    EXPECT_EQ(fs::file_size(pathWallet), nSizeBefore);

    const fs::path pathBackups = m_pathRoot / "backups";
    fs::create_directories(pathBackups);
    {
        std::ofstream old((pathBackups / WALLET_FILE).string());
        old << "an older backup";
    }
    ASSERT_TRUE(m_wallet->BackupWallet(pathBackups.string()));
    const fs::path pathBackup = pathBackups / WALLET_FILE;
    EXPECT_TRUE(VerifiedByTool(pathBackup));
    EXPECT_EQ(fs::status(pathBackup).permissions() & 0777, 0600);
    EXPECT_EQ(std::distance(fs::directory_iterator(pathBackups), fs::directory_iterator()), 1)
        << "no temporary file is left behind";

    // The copy loads as a wallet of its own.
    fs::copy_file(pathBackup, m_pathData / "restored.dat");
    CWallet restored("restored.dat");
    bool fFirstRun;
    EXPECT_EQ(restored.LoadWallet(fFirstRun), WALLET_LOAD_OK);
}

// ---------------------------------------------------------------------------------------------------------------
// Start-up.

TEST_F(WalletTest, KeysOnlySalvageKeepsKeysAndTheChain)
{
    m_wallet->SetMaxVersion(WALLET_FEATURE_HD);
    m_wallet->SetHDMasterKey(m_wallet->GenerateNewHDMasterKey());
    m_wallet->TopUpKeyPool(2);
    ConnectBlock({Payment({{NewScript(), COIN_}})});
    m_wallet.reset();
    ResetEnvironment();
    ASSERT_TRUE(bitdb.Open(m_pathData));

    ASSERT_TRUE(CWalletDB::Recover(bitdb, WALLET_FILE, true));
    bitdb.Flush(false);
    std::set<std::string> types;
    for (const UniValue& record : ReadWalletRecords(m_pathData / WALLET_FILE))
        types.insert(record["type"].get_str());
    EXPECT_EQ(types, (std::set<std::string>{"key", "hdchain", "rescanpending"}));
    bool fBackup = false;
    for (fs::directory_iterator it(m_pathData); it != fs::directory_iterator(); ++it)
        fBackup |= it->path().filename().string().rfind("wallet.", 0) == 0 && it->path().extension() == ".bak";
    EXPECT_TRUE(fBackup) << "the damaged file is kept aside";

    // The salvaged file loads; its keys have no birth times left.
    CWallet wallet(WALLET_FILE);
    bool fFirstRun;
    EXPECT_EQ(wallet.LoadWallet(fFirstRun), WALLET_LOAD_OK);
    EXPECT_EQ(wallet.GetEarliestKeyTime(), 1);
    EXPECT_TRUE(wallet.IsHDEnabled());
}

TEST_F(WalletTest, SalvageSwapsInOnlyAWholeCopy)
{
    ConnectBlock({Payment({{NewScript(), COIN_}})});
    m_wallet.reset();
    ResetEnvironment();
    ASSERT_TRUE(bitdb.Open(m_pathData));
    const fs::path pathCopy = m_pathData / SalvageCopyName(WALLET_FILE);
    {
        std::ofstream stale(pathCopy.string());
        stale << "the start of a copy that a crash cut short";
    }
    SetDbFaultInjector([](DbFaultPoint point, const std::string& strWhat) {
        return point == DbFaultPoint::PUT && strWhat.compare(0, 4, "\x03key") == 0 ? ENOSPC : 0;
    });
    EXPECT_FALSE(CWalletDB::Recover(bitdb, WALLET_FILE, true));
    SetDbFaultInjector(nullptr);

    EXPECT_FALSE(fs::exists(pathCopy));
    for (fs::directory_iterator it(m_pathData); it != fs::directory_iterator(); ++it)
        EXPECT_NE(it->path().extension(), ".bak") << "nothing was swapped, so nothing was set aside";
    std::set<std::string> types;
    for (const UniValue& record : ReadWalletRecords(m_pathData / WALLET_FILE))
        types.insert(record["type"].get_str());
    EXPECT_TRUE(types.count("tx") && types.count("keymeta")) << "the file is the one from before the salvage";
}

TEST_F(WalletTest, FirstStartMakesAnHdWalletWithItsDefaultKey)
{
    m_wallet.reset();
    ResetEnvironment();
    SetTestArg("-wallet", "first.dat");
    ASSERT_TRUE(CWallet::Verify());
    ASSERT_TRUE(CWallet::InitLoadWallet());
    ASSERT_NE(pwalletMain, nullptr);
    std::unique_ptr<CWallet> wallet(pwalletMain);
    pwalletMain = nullptr;
    UnregisterValidationInterface(wallet.get());

    EXPECT_TRUE(wallet->IsHDEnabled());
    EXPECT_EQ(wallet->GetFeatureVersion(), WALLET_FEATURE_HD);
    const CPubKey defaultKey = wallet->GetDefaultKey();
    ASSERT_TRUE(defaultKey.IsValid());
    CKeyMetadata meta;
    ASSERT_TRUE(wallet->GetKeyMetadata(defaultKey.GetID(), meta));
    EXPECT_EQ(meta.strKeyPath, "m/0'/0'/0'");
    std::set<int64_t> expected;
    for (int64_t i = 2; i <= 101; i++)
        expected.insert(i);
    EXPECT_EQ(wallet->GetKeyPoolIndexes(), expected);
    CAddressBookData data;
    ASSERT_TRUE(wallet->GetAddressBookEntry(defaultKey.GetID(), data));
    EXPECT_EQ(data.strLabel, "");
    EXPECT_EQ(data.strPurpose, "receive");
    EXPECT_TRUE(wallet->GetBroadcastTransactions());
    wallet.reset();

    // A later start may not switch HD off.
    SetTestArg("-usehd", "0");
    EXPECT_FALSE(CWallet::InitLoadWallet());
    EXPECT_EQ(pwalletMain, nullptr);
    ASSERT_FALSE(m_vMessages.empty());
    EXPECT_EQ(m_vMessages.back(), "Error loading first.dat: You can't disable HD on a already existing HD wallet");
}

TEST_F(WalletTest, StartUpRefusesBadOptions)
{
    const struct {
        const char* pszName;
        const char* pszValue;
        bool fOk;
    } cases[] = {
        {"-mintxfee", "0", false},          {"-mintxfee", "abc", false}, {"-mintxfee", "0.001", true},
        {"-paytxfee", "0", false},          {"-paytxfee", "0.2", true},  {"-fallbackfee", "x", false},
        {"-maxtxfee", "0.00000001", false}, {"-maxtxfee", "20", true},
    };
    for (const auto& c : cases) {
        SetTestArg(c.pszName, c.pszValue);
        EXPECT_EQ(CWallet::ParameterInteraction(), c.fOk) << c.pszName << "=" << c.pszValue;
        LOCK(cs_args);
        mapArgs.erase(c.pszName);
    }
    CWallet::minTxFee = CFeeRate(10000);
    payTxFee = CFeeRate(10000);
    maxTxFee = 100000000;

    SetTestArg("-wallet", "sub/wallet.dat");
    EXPECT_FALSE(CWallet::Verify());
}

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

TEST_F(WalletSpendTest, FundingAddsInputsAndChangeButKeepsTheCallersParts)
{
    const CTransaction chosen = Fund(COIN_);
    Fund(5 * COIN_);
    CMutableTransaction tx;
    tx.vin.emplace_back(COutPoint(chosen.GetHash(), 0), CScript() << OP_1);
    tx.vout.emplace_back(3 * COIN_, CScript() << OP_1);
    const std::set<int64_t> poolBefore = m_wallet->GetKeyPoolIndexes();

    CAmount nFee;
    int nChangePos = -1;
    std::string strError;
    ASSERT_TRUE(m_wallet->FundTransaction(tx, nFee, false, CFeeRate(0), nChangePos, strError, false, true)) << strError;
    ASSERT_EQ(tx.vin.size(), 2U);
    EXPECT_EQ(tx.vin[0].scriptSig, CScript() << OP_1) << "the caller's input keeps its script";
    EXPECT_TRUE(tx.vin[1].scriptSig.empty()) << "added inputs are left unsigned";
    EXPECT_EQ(tx.vin[1].nSequence, 4294967294U);
    ASSERT_NE(nChangePos, -1);
    ASSERT_EQ(tx.vout.size(), 2U);
    EXPECT_EQ(tx.vout[1 - nChangePos].nValue, 3 * COIN_);
    EXPECT_EQ(tx.vout[nChangePos].nValue, 6 * COIN_ - 3 * COIN_ - nFee);
    EXPECT_TRUE(m_wallet->IsLockedCoin(tx.vin[1].prevout.hash, tx.vin[1].prevout.n));
    const std::set<int64_t> poolAfter = m_wallet->GetKeyPoolIndexes();
    EXPECT_TRUE(std::includes(poolAfter.begin(), poolAfter.end(), poolBefore.begin(), poolBefore.end()))
        << "the change key is not used up";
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
    EXPECT_EQ(m_wallet->GetOrderedItems().size(), 1U);

    CWallet reloaded(WALLET_FILE);
    bool fFirstRun;
    ASSERT_EQ(reloaded.LoadWallet(fFirstRun), WALLET_LOAD_OK);
    EXPECT_EQ(reloaded.CountWalletTxs(), 1U);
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
    EXPECT_EQ(m_wallet->CountWalletTxs(), 3U);
    EXPECT_FALSE(m_wallet->fRescanRunning);
    ASSERT_FALSE(vProgress.empty());
    EXPECT_EQ(vProgress.front(), 0);
    EXPECT_EQ(vProgress.back(), 100);
}

// ---------------------------------------------------------------------------------------------------------------
// Encryption, unlocking and passphrase change.

namespace {

const SecureString PASSPHRASE("correct horse");

// Every record type in the wallet file, with its count.
std::map<std::string, int> RecordTypes(const std::string& strFile)
{
    std::map<std::string, int> mapTypes;
    CWalletDB walletdb(strFile, "r");
    std::unique_ptr<CDBCursor> cursor = walletdb.OpenCursor();
    if (!cursor) return mapTypes;
    while (true) {
        CDataStream ssKey(SERIALIZE_DISK, CLIENT_VERSION);
        CDataStream ssValue(SERIALIZE_DISK, CLIENT_VERSION);
        if (walletdb.ReadAtCursor(*cursor, ssKey, ssValue) != 0) break;
        std::string strType;
        ssKey >> strType;
        mapTypes[strType]++;
    }
    return mapTypes;
}

// Whether the bytes occur in any file under the directory.
bool AnyFileHolds(const fs::path& pathDir, const std::string& strNeedle)
{
    for (fs::recursive_directory_iterator it(pathDir), end; it != end; ++it) {
        if (!fs::is_regular_file(it->path())) continue;
        std::ifstream file(it->path().string(), std::ios::binary);
        const std::string strContent((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (strContent.find(strNeedle) != std::string::npos) return true;
    }
    return false;
}

} // namespace

TEST(WalletCryptTest, IterationArithmeticIsWideAndFloored)
{
    const uint64_t nMax = std::numeric_limits<unsigned int>::max();
    // {rounds, milliseconds, scaled}
    const std::vector<std::tuple<uint64_t, int64_t, uint64_t>> vScale = {
        {25000, 250, 10000},       // a slow machine
        {25000, 25, 100000},       // a fast one
        {25000, 0, 2500000},       // too fast to measure: no division by zero
        {25000, -3, 2500000},      // a clock that stepped back
        {50000000, 100, 50000000}, // n x 100 beyond 32 bits must not wrap
        {nMax, 1, nMax},           // capped at what a record holds
        {nMax * 4, 400, nMax / 4}, // rounds beyond what a record holds count as the cap
    };
    for (const auto& row : vScale)
        EXPECT_EQ(ScaleDeriveIterations(std::get<0>(row), std::get<1>(row)), std::get<2>(row))
            << std::get<0>(row) << " rounds in " << std::get<1>(row) << " ms";

    // {estimate, rescaled, settled}
    const std::vector<std::tuple<uint64_t, uint64_t, unsigned int>> vSettle = {
        {10000, 10000, 25000}, // 250 ms for 25,000 rounds ends at the floor
        {0, 0, 25000},
        {30000, 50000, 40000},
        {nMax, nMax, static_cast<unsigned int>(nMax)}, // the sum needs 33 bits
        {nMax * 2, 0, static_cast<unsigned int>(nMax / 2)},
    };
    for (const auto& row : vSettle)
        EXPECT_EQ(SettleDeriveIterations(std::get<0>(row), std::get<1>(row)), std::get<2>(row))
            << std::get<0>(row) << " and " << std::get<1>(row);
}

TEST_F(WalletTest, EncryptionLeavesNoPlainKeyOnDisk)
{
    m_wallet->SetMaxVersion(WALLET_FEATURE_LATEST);
    const CPubKey masterBefore = m_wallet->GenerateNewHDMasterKey();
    m_wallet->SetHDMasterKey(masterBefore);
    m_wallet->TopUpKeyPool(3);
    const CPubKey pubkey = NewKey();
    CKey key;
    ASSERT_TRUE(m_wallet->GetKey(pubkey.GetID(), key));
    const std::string strRaw(key.begin(), key.end());
    const std::string strHex = HexStr(key.begin(), key.end());
    ResetEnvironment();
    ASSERT_TRUE(AnyFileHolds(m_pathData, strRaw)); // the scan does find a plain key

    int nNotified = 0;
    boost::signals2::scoped_connection conn =
        m_wallet->NotifyLockStateChanged.connect([&](CCryptoKeyStore*) { nNotified++; });
    ASSERT_TRUE(m_wallet->EncryptWallet(PASSPHRASE));
    EXPECT_GT(nNotified, 0);
    EXPECT_TRUE(m_wallet->IsCrypted());
    EXPECT_TRUE(m_wallet->IsLocked());
    EXPECT_GE(m_wallet->GetFeatureVersion(), WALLET_FEATURE_CRYPT);
    EXPECT_FALSE(m_wallet->EncryptWallet(PASSPHRASE));
    EXPECT_FALSE(m_wallet->EncryptWallet(SecureString("another")));
    const std::map<unsigned int, CMasterKey> mapKeys = m_wallet->GetMasterKeys();
    ASSERT_EQ(mapKeys.size(), 1U);
    EXPECT_EQ(mapKeys.begin()->first, 1U);
    EXPECT_GE(mapKeys.begin()->second.nDeriveIterations, 25000U);
    // A new seed: the old one was plain in the file.
    EXPECT_NE(m_wallet->GetHDChain().idHDMasterKey, masterBefore.GetID());

    CKey keyLocked;
    EXPECT_FALSE(m_wallet->GetKey(pubkey.GetID(), keyLocked));
    EXPECT_FALSE(m_wallet->Unlock(SecureString("wrong")));
    EXPECT_TRUE(m_wallet->IsLocked());

    // One derivation, tuned to about a tenth of a second here; the floor may make it longer on a slow machine.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_wallet->Unlock(PASSPHRASE));
    const int64_t nMillis =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(nMillis, 1000);
    if (mapKeys.begin()->second.nDeriveIterations > 25000U) {
        EXPECT_GT(nMillis, 20);
    }
    CKey keyAfter;
    ASSERT_TRUE(m_wallet->GetKey(pubkey.GetID(), keyAfter));
    EXPECT_TRUE(keyAfter == key);
    m_wallet->Lock();

    m_wallet.reset();
    ResetEnvironment();
    const std::map<std::string, int> mapTypes = RecordTypes(WALLET_FILE);
    EXPECT_EQ(mapTypes.count("key"), 0U);
    EXPECT_EQ(mapTypes.count("wkey"), 0U);
    EXPECT_GE(mapTypes.at("ckey"), 5);
    EXPECT_EQ(mapTypes.at("mkey"), 1);
    ResetEnvironment();
    EXPECT_FALSE(AnyFileHolds(m_pathData, strRaw));
    EXPECT_FALSE(AnyFileHolds(m_pathData, strHex));
    std::string strHexUpper = strHex;
    std::transform(strHexUpper.begin(), strHexUpper.end(), strHexUpper.begin(), ::toupper);
    EXPECT_FALSE(AnyFileHolds(m_pathData, strHexUpper));

    // The file alone opens with the passphrase.
    CWallet wallet(WALLET_FILE);
    bool fFirstRun = true;
    ASSERT_EQ(wallet.LoadWallet(fFirstRun), WALLET_LOAD_OK);
    EXPECT_TRUE(wallet.IsLocked());
    EXPECT_FALSE(wallet.Unlock(SecureString("wrong")));
    ASSERT_TRUE(wallet.Unlock(PASSPHRASE));
    ASSERT_TRUE(wallet.GetKey(pubkey.GetID(), keyAfter));
    EXPECT_TRUE(keyAfter == key);
}

TEST_F(WalletTest, EncryptionThatTheFileRefusesStopsTheNodeAndKeepsThePlainFile)
{
    const CPubKey pubkey = NewKey();
    CKey key;
    ASSERT_TRUE(m_wallet->GetKey(pubkey.GetID(), key));
    FailWritesOf("ckey");
    const bool fShutdownBefore = fRequestShutdown;
    EXPECT_FALSE(m_wallet->EncryptWallet(PASSPHRASE));
    EXPECT_TRUE(ShutdownRequested());
    fRequestShutdown = fShutdownBefore;
    SetDbFaultInjector(nullptr);
    // Half converted in memory: it must hand out and accept no key.
    EXPECT_TRUE(m_wallet->IsLocked());
    CKey keyOut;
    EXPECT_FALSE(m_wallet->GetKey(pubkey.GetID(), keyOut));
    EXPECT_THROW(NewKey(), std::runtime_error);
    m_wallet.reset();
    ResetEnvironment();

    const std::map<std::string, int> mapTypes = RecordTypes(WALLET_FILE);
    EXPECT_EQ(mapTypes.count("mkey"), 0U);
    EXPECT_EQ(mapTypes.count("ckey"), 0U);
    CWallet wallet(WALLET_FILE);
    bool fFirstRun = true;
    ASSERT_EQ(wallet.LoadWallet(fFirstRun), WALLET_LOAD_OK);
    EXPECT_FALSE(wallet.IsCrypted());
    ASSERT_TRUE(wallet.GetKey(pubkey.GetID(), keyOut));
    EXPECT_TRUE(keyOut == key);
}

// An encryption whose purge of the plain keys the disk refuses: the rename that would put the rewritten copy in place
// fails as it would without room for the copy.
class WalletPurgeTest : public WalletTest
{
protected:
    static void FailRewrites()
    {
        SetDbFaultInjector([](DbFaultPoint point, const std::string& strWhat) {
            return point == DbFaultPoint::RENAME && strWhat == WALLET_FILE ? ENOSPC : 0;
        });
    }

    // Encrypts without room for the purge, after making keys whose plain records reach the file's pages.
    void EncryptWithoutRoom()
    {
        for (int i = 0; i < 20; i++) {
            CKey key;
            EXPECT_TRUE(m_wallet->GetKey(NewKey().GetID(), key));
            m_vKeys.push_back(key);
        }
        ResetEnvironment();
        FailRewrites();
        const bool fShutdownBefore = fRequestShutdown;
        EXPECT_FALSE(m_wallet->EncryptWallet(PASSPHRASE));
        EXPECT_TRUE(ShutdownRequested());
        fRequestShutdown = fShutdownBefore;
        EXPECT_NE(GetMiscWarning().find("plain keys could not be purged"), std::string::npos) << GetMiscWarning();
        SetMiscWarning("");
        EXPECT_TRUE(m_wallet->IsCrypted());
        EXPECT_TRUE(m_wallet->IsPlainKeyPurgePending());
    }

    // Whether the raw secret of any of those keys is in a file under the directory.
    bool AnySecretIn(const fs::path& pathDir) const
    {
        return std::any_of(m_vKeys.begin(), m_vKeys.end(),
                           [&](const CKey& key) { return AnyFileHolds(pathDir, std::string(key.begin(), key.end())); });
    }

    void ExpectPurged(CWallet& wallet)
    {
        EXPECT_FALSE(wallet.IsPlainKeyPurgePending());
        EXPECT_FALSE(AnySecretIn(m_pathData));
        EXPECT_EQ(RecordTypes(WALLET_FILE).count("purgepending"), 0U);
        ASSERT_TRUE(wallet.Unlock(PASSPHRASE));
        for (const CKey& key : m_vKeys) {
            CKey keyAfter;
            ASSERT_TRUE(wallet.GetKey(key.GetPubKey().GetID(), keyAfter));
            EXPECT_TRUE(keyAfter == key);
        }
    }

    std::vector<CKey> m_vKeys;
};

TEST_F(WalletPurgeTest, LoadFinishesThePurgeBeforeTheWalletIsUsed)
{
    EncryptWithoutRoom();
    m_wallet.reset();
    ResetEnvironment();
    EXPECT_EQ(RecordTypes(WALLET_FILE).count("purgepending"), 1U);
    ResetEnvironment();
    ASSERT_TRUE(AnySecretIn(m_pathData)); // what the purge is for

    // Every load tries again and refuses the wallet while the purge cannot be done.
    {
        CWallet wallet(WALLET_FILE);
        bool fFirstRun = false;
        EXPECT_EQ(wallet.LoadWallet(fFirstRun), WALLET_LOAD_FAILED);
        EXPECT_TRUE(wallet.IsPlainKeyPurgePending());
    }
    ResetEnvironment();
    SetDbFaultInjector(nullptr);
    CWallet wallet(WALLET_FILE);
    bool fFirstRun = true;
    ASSERT_EQ(wallet.LoadWallet(fFirstRun), WALLET_LOAD_OK);
    ExpectPurged(wallet);
}

TEST_F(WalletPurgeTest, BackupPurgesFirstOrMakesNoCopy)
{
    EncryptWithoutRoom();
    const fs::path pathBackup = m_pathRoot / "backup.dat";
    EXPECT_FALSE(m_wallet->BackupWallet(pathBackup.string()));
    EXPECT_FALSE(fs::exists(pathBackup));

    SetDbFaultInjector(nullptr);
    ASSERT_TRUE(m_wallet->BackupWallet(pathBackup.string()));
    EXPECT_FALSE(AnySecretIn(m_pathRoot)); // the backup lies beside the data directory
    ExpectPurged(*m_wallet);
}

TEST_F(WalletTest, PassphraseChangeKeepsTheLockState)
{
    // A plain wallet has no passphrase to change, and stays plain: locking it on the way would leave a
    // crypted store without a master key.
    EXPECT_FALSE(m_wallet->ChangeWalletPassphrase(PASSPHRASE, SecureString("new")));
    EXPECT_FALSE(m_wallet->IsCrypted());
    NewKey();

    const CPubKey pubkey = NewKey();
    ASSERT_TRUE(m_wallet->EncryptWallet(PASSPHRASE));
    const CMasterKey kBefore = m_wallet->GetMasterKeys().at(1);

    struct Case {
        bool fUnlockedBefore;
        bool fRightOld;
        bool fResult;
        bool fLockedAfter;
    };
    const std::vector<Case> vCases = {
        {false, true, true, true},
        {true, true, true, false},
        {false, false, false, true},
        {true, false, false, true},
    };
    SecureString strCurrent = PASSPHRASE;
    int nChange = 0;
    for (const Case& c : vCases) {
        SCOPED_TRACE(testing::Message() << "unlocked " << c.fUnlockedBefore << ", right old " << c.fRightOld);
        if (c.fUnlockedBefore) {
            ASSERT_TRUE(m_wallet->Unlock(strCurrent));
        } else {
            m_wallet->Lock();
        }
        const SecureString strNew("changed " + std::to_string(++nChange));
        EXPECT_EQ(m_wallet->ChangeWalletPassphrase(c.fRightOld ? strCurrent : SecureString("wrong"), strNew),
                  c.fResult);
        EXPECT_EQ(m_wallet->IsLocked(), c.fLockedAfter);
        if (c.fResult) strCurrent = strNew;
        const std::map<unsigned int, CMasterKey> mapKeys = m_wallet->GetMasterKeys();
        ASSERT_EQ(mapKeys.size(), 1U);
        EXPECT_EQ(mapKeys.at(1).vchKeySalt, kBefore.vchKeySalt);
        EXPECT_GE(mapKeys.at(1).nDeriveIterations, 25000U);
    }
    m_wallet->Lock();
    EXPECT_FALSE(m_wallet->Unlock(PASSPHRASE));
    EXPECT_TRUE(m_wallet->Unlock(strCurrent));

    // The file holds the new record.
    m_wallet.reset();
    ResetEnvironment();
    CWallet wallet(WALLET_FILE);
    bool fFirstRun = true;
    ASSERT_EQ(wallet.LoadWallet(fFirstRun), WALLET_LOAD_OK);
    EXPECT_FALSE(wallet.Unlock(PASSPHRASE));
    ASSERT_TRUE(wallet.Unlock(strCurrent));
    CKey key;
    EXPECT_TRUE(wallet.GetKey(pubkey.GetID(), key));
}

TEST_F(WalletSpendTest, StakingOnlyUnlockSignsNoPayment)
{
    const CTransaction pay = Fund(10 * COIN_);
    ASSERT_TRUE(m_wallet->EncryptWallet(PASSPHRASE));
    ASSERT_TRUE(m_wallet->Unlock(PASSPHRASE));

    CKey keyPayee;
    keyPayee.MakeNewKey(true);
    const CScript scriptPayee = GetScriptForDestination(keyPayee.GetPubKey().GetID());
    CMutableTransaction mtx;
    mtx.nVersion = 2;
    mtx.vin.emplace_back(COutPoint(pay.GetHash(), 0));
    mtx.vout.emplace_back(COIN_, scriptPayee);
    const std::vector<CRecipient> vecSend = {{scriptPayee, COIN_, false}};

    fWalletUnlockStakingOnly = true;
    {
        CWalletTx wtx;
        CReserveKey reservekey(m_wallet.get());
        CAmount nFee = 0;
        std::string strError;
        EXPECT_FALSE(Create(vecSend, wtx, reservekey, nFee, strError));
        EXPECT_EQ(strError, "Wallet is unlocked for staking only.");
        CMutableTransaction mtxCopy = mtx;
        EXPECT_FALSE(m_wallet->SignTransaction(mtxCopy, strError));
        EXPECT_EQ(strError, "Wallet is unlocked for staking only.");
        EXPECT_TRUE(mtxCopy.vin[0].scriptSig.empty());
    }
    // Staking still reaches the keys.
    std::set<CKeyID> setKeys;
    m_wallet->GetKeys(setKeys);
    CKey key;
    EXPECT_TRUE(m_wallet->GetKey(*setKeys.begin(), key));
    fWalletUnlockStakingOnly = false;

    CWalletTx wtx;
    CReserveKey reservekey(m_wallet.get());
    CAmount nFee = 0;
    std::string strError;
    EXPECT_TRUE(Create(vecSend, wtx, reservekey, nFee, strError)) << strError;
    EXPECT_TRUE(m_wallet->SignTransaction(mtx, strError)) << strError;
    ScriptError err;
    EXPECT_TRUE(VerifyScript(mtx.vin[0].scriptSig, pay.vout[0].scriptPubKey, SCRIPT_FLAGS_STANDARD,
                             MutableTransactionSignatureChecker(&mtx, 0, pay.vout[0].nValue), &err))
        << ScriptErrorString(err);

    // Locked: neither signs.
    m_wallet->Lock();
    CMutableTransaction mtxLocked = mtx;
    mtxLocked.vin[0].scriptSig.clear();
    EXPECT_FALSE(m_wallet->SignTransaction(mtxLocked, strError));
    EXPECT_EQ(strError, "Wallet is locked.");
}

// Records of an old layout carried a version number where the received-time flag now is; with the flag and the
// source account after the transaction they are upgraded, without them repaired, and either way written back in
// today's layout.
TEST_F(WalletLoadTest, OldTransactionLayoutsAreUpgradedOrRepaired)
{
    const CTransaction upgraded = Payment({{CScript() << OP_1, COIN_}});
    const CTransaction repaired = Payment({{CScript() << OP_1, 2 * COIN_}});
    const CTransaction current = Payment({{CScript() << OP_1, 3 * COIN_}});
    Records records;
    {
        CWalletTx wtx = StoredTx(upgraded, 10, 0);
        wtx.fReceivedTimeIsTxTime = 31500;
        CDataStream ssKey(SERIALIZE_DISK, CLIENT_VERSION);
        ssKey << std::make_pair(std::string("tx"), upgraded.GetHash());
        CDataStream ssValue(SERIALIZE_DISK, CLIENT_VERSION);
        ssValue << wtx << char(1) << char(0) << std::string("savings");
        records.emplace_back(ssKey, ssValue);
    }
    {
        CWalletTx wtx = StoredTx(repaired, 20, 1);
        wtx.fReceivedTimeIsTxTime = 31703;
        Add(records, std::make_pair(std::string("tx"), repaired.GetHash()), wtx);
    }
    {
        // Just outside the old range: a value kept as it is.
        CWalletTx wtx = StoredTx(current, 30, 2);
        wtx.fReceivedTimeIsTxTime = 31704;
        Add(records, std::make_pair(std::string("tx"), current.GetHash()), wtx);
    }
    MakeFile("oldtx.dat", records);

    const struct {
        const CTransaction& tx;
        uint32_t nFlag;
        const char* pszAccount;
    } cases[] = {
        {upgraded, 1, "savings"},
        {repaired, 0, ""},
        {current, 31704, ""},
    };
    for (int nLoad = 0; nLoad < 2; nLoad++) {
        CWallet wallet("oldtx.dat");
        ASSERT_EQ(Load("oldtx.dat", wallet), WALLET_LOAD_OK) << "load " << nLoad;
        for (const auto& c : cases) {
            const CWalletTx* pwtx = wallet.GetWalletTx(c.tx.GetHash());
            ASSERT_NE(pwtx, nullptr);
            EXPECT_EQ(pwtx->fReceivedTimeIsTxTime, c.nFlag) << "load " << nLoad << " " << c.tx.GetHash().GetHex();
            EXPECT_EQ(pwtx->strSourceAccount, c.pszAccount) << "load " << nLoad;
        }
    }
    for (const UniValue& record : RecordsOfType(ReadWalletRecords(m_pathData / "oldtx.dat"), "tx"))
        EXPECT_EQ(record.write().find("31500"), std::string::npos) << record.write();
}

// Encrypted keys in a file of version 0.4 or 0.5 were written with a broken key pool: the loader asks for a
// rewrite, which drops every pool record and keeps the keys.
TEST_F(WalletLoadTest, OldEncryptedFileNeedsRewriteWithoutItsPool)
{
    CKey key;
    key.MakeNewKey(true);
    const CPubKey pubkey = key.GetPubKey();
    const struct {
        int32_t nVersion;
        int nResult;
    } cases[] = {
        {40000, WALLET_LOAD_NEEDS_REWRITE},
        {50000, WALLET_LOAD_NEEDS_REWRITE},
        {60000, WALLET_LOAD_OK},
    };
    for (const auto& c : cases) {
        Records records;
        Add(records, std::string("version"), c.nVersion);
        Add(records, std::make_pair(std::string("ckey"), pubkey), std::vector<unsigned char>(48, 7));
        Add(records, std::make_pair(std::string("pool"), int64_t(1)), CKeyPool(pubkey));
        const std::string strName = strprintf("crypted%d.dat", c.nVersion);
        MakeFile(strName, records);
        {
            CWallet wallet(strName);
            EXPECT_EQ(Load(strName, wallet), c.nResult) << c.nVersion;
            EXPECT_EQ(wallet.CountPoolKeys(), c.nResult == WALLET_LOAD_OK ? 1U : 0U) << c.nVersion;
        }
        bitdb.Flush(false);
        const std::vector<UniValue> vRecords = ReadWalletRecords(m_pathData / strName);
        EXPECT_EQ(RecordsOfType(vRecords, "pool").size(), c.nResult == WALLET_LOAD_OK ? 1U : 0U) << c.nVersion;
        EXPECT_EQ(RecordsOfType(vRecords, "ckey").size(), 1U) << c.nVersion;
    }
}

// A key's birth is its recorded creation time; without one, two hours before the first block that pays it, or
// before the block 144 below the tip when none does.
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
    EXPECT_EQ(m_wallet->CountWalletTxs(), 0U);
    EXPECT_FALSE(m_wallet->fRescanRunning);
    EXPECT_EQ(vProgress, (std::vector<int>{0, 100}));

    fAbort = false;
    EXPECT_EQ(m_wallet->ScanForWalletTransactions(m_pgenesis, true), 3);
    EXPECT_EQ(m_wallet->CountWalletTxs(), 3U);
}
