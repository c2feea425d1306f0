#include "wallet/stake.h"

#include "blockindex_test_util.h"
#include "consensus/chainparams.h"
#include "ecc_suite.h"
#include "key/dstencode.h"
#include "mempool_test_util.h"
#include "node/blockcheck.h"
#include "node/blockconnect.h"
#include "node/kernel.h"
#include "node/miner.h"
#include "node/txverify.h"
#include "script/interpreter.h"
#include "script/standard.h"
#include "util/arith_uint256.h"
#include "util/sync.h"
#include "util/timedata.h"
#include "util/ui_interface.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "wallet/db.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"
#include "wallet_file_fixture.h"
#include "wallet_test_util.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const CAmount COIN_ = 100000000;
const CAmount SUBSIDY = 200000000;

// A network's parameters with a development fund.
class CFundParams : public CChainParams
{
public:
    CFundParams(const CChainParams& base, const std::string& strAddress) : CChainParams(base)
    {
        devFundAddresses = {strAddress};
    }
};

// The easiest target at which a kernel of nValue still does not wrap: every such kernel hits.
unsigned int EasyBits(CAmount nValue)
{
    arith_uint256 target = ~arith_uint256(0);
    target /= arith_uint256(static_cast<uint64_t>(nValue));
    return target.GetCompact();
}

// A staking wallet on a file, over a block index whose tip the test moves; the stake checks find the wallet's
// transactions in a table.
class StakeTest : public WalletFileFixture
{
protected:
    void SetUp() override
    {
        WalletFileFixture::SetUp();
        m_lookup.findTransaction = [this](const uint256& txid, CTransaction& txOut, uint256& hashBlockOut) {
            const auto it = m_mapTxs.find(txid);
            if (it == m_mapTxs.end()) return false;
            txOut = it->second.first;
            hashBlockOut = it->second.second;
            return true;
        };
        m_lookup.findBlockIndex = [](const uint256& hash) -> CBlockIndex* {
            LOCK(cs_main);
            return LookupBlockIndex(hash);
        };
        SetStakeInputLookup(&m_lookup);
        SetMockTime(m_pgenesis->nTime + 100000);
    }
    void TearDown() override
    {
        SetStakeInputLookup(nullptr);
        nReserveBalance = 0;
        nDonationPercentage = DEFAULT_DONATION_PERCENTAGE;
        nLastCoinStakeSearchInterval = 0;
        SetMockTime(0);
        WalletFileFixture::TearDown();
    }

    CPubKey NewKey()
    {
        LOCK(m_wallet->cs_walletData);
        return m_wallet->GenerateNewKey();
    }
    CScript PubKeyHashScript(const CPubKey& pubkey) { return GetScriptForDestination(pubkey.GetID()); }
    static CScript PubKeyScript(const CPubKey& pubkey)
    {
        return CScript() << std::vector<unsigned char>(pubkey.begin(), pubkey.end()) << OP_CHECKSIG;
    }

    // A payment from outside to the wallet, timed an hour before the clock unless nTime is given.
    static CTransaction Payment(const std::vector<std::pair<CScript, CAmount>>& vOutputs, uint32_t nTime = 0)
    {
        CMutableTransaction mtx;
        mtx.nVersion = 1;
        mtx.nTime = nTime != 0 ? nTime : static_cast<uint32_t>(GetAdjustedTime() - 3600);
        mtx.vin.emplace_back(FreshOutPoint(), CScript() << OP_1);
        for (const auto& output : vOutputs)
            mtx.vout.emplace_back(output.second, output.first);
        return CTransaction(mtx);
    }

    // Confirms the transactions in a new tip, which also becomes the best header.
    CBlockIndex* ConnectBlock(const std::vector<CTransaction>& vtx)
    {
        LOCK(cs_main);
        CBlockIndex* pprev = chainActive.Tip();
        const CBlock block = MakeBlock(pprev, vtx, m_nSalt++, 64);
        CBlockIndex* pindex = AddToBlockIndex(block);
        chainActive.SetTip(pindex);
        pindexBestHeader = pindex;
        for (const CTransaction& tx : vtx) {
            m_mapTxs[tx.GetHash()] = std::make_pair(tx, pindex->GetBlockHash());
            m_wallet->SyncTransaction(tx, pindex, &block);
        }
        return pindex;
    }
    // Confirms the payments and lets them mature.
    void Fund(const std::vector<CTransaction>& vtx)
    {
        ConnectBlock(vtx);
        for (int i = 0; i < Params().GetConsensus().nCoinMaturity; i++)
            ConnectBlock({});
    }

    uint32_t MaskedNow() const
    {
        return static_cast<uint32_t>(GetAdjustedTime() & ~int64_t(Params().GetConsensus().nStakeTimeMask));
    }

    // A coinstake at the masked clock time.
    bool CreateCoinStake(unsigned int nBits, CMutableTransaction& tx, CKey& key, CAmount nFees = 0,
                         const CChainParams& params = Params())
    {
        tx = CMutableTransaction();
        tx.nVersion = 1;
        tx.nTime = MaskedNow();
        return m_wallet->CreateCoinStake(*m_wallet, nBits, 1, nFees, tx, key, params);
    }

    void LockAll()
    {
        std::vector<COutput> vCoins;
        m_wallet->AvailableCoinsForStaking(vCoins);
        for (const COutput& out : vCoins)
            m_wallet->LockCoin(COutPoint(out.pWalletTx->GetHash(), out.nOutIndex));
    }

    CStakeInputLookup m_lookup;
    std::map<uint256, std::pair<CTransaction, uint256>> m_mapTxs;
    uint32_t m_nSalt = 5000;
};

// The staker's output keeps the staked value plus the reward; above the threshold it is split into two outputs,
// the first half rounded down to a multiple of 1,000,000.
TEST_F(StakeTest, CoinStakeSplitsAboveThreshold)
{
    const struct {
        CAmount nCoin;
        std::vector<CAmount> vWant;
    } cases[] = {
        {99999999999 - SUBSIDY, {99999999999}},
        {100000000000 - SUBSIDY, {50000000000, 50000000000}},
        {100001000001 - SUBSIDY, {50000000000, 50001000001}},
    };
    for (const auto& c : cases) {
        const CPubKey pubkey = NewKey();
        const CTransaction tx = Payment({{PubKeyHashScript(pubkey), c.nCoin}});
        Fund({tx});
        CMutableTransaction txStake;
        CKey key;
        ASSERT_TRUE(CreateCoinStake(EasyBits(c.nCoin), txStake, key)) << c.nCoin;
        ASSERT_EQ(txStake.vin.size(), 1u);
        EXPECT_EQ(txStake.vin[0].prevout, COutPoint(tx.GetHash(), 0));
        ASSERT_EQ(txStake.vout.size(), c.vWant.size() + 1) << c.nCoin;
        EXPECT_TRUE(txStake.vout[0].IsEmpty());
        for (size_t i = 0; i < c.vWant.size(); i++) {
            EXPECT_EQ(txStake.vout[i + 1].nValue, c.vWant[i]) << c.nCoin;
            EXPECT_EQ(txStake.vout[i + 1].scriptPubKey, PubKeyScript(pubkey));
        }
        LockAll();
    }
}

// A kernel paying a key hash stakes to the key itself (the block signature is checked against it); one paying a
// key keeps its script. Either way the coinstake is a valid spend, timed at the search time.
TEST_F(StakeTest, KernelScriptBecomesPayToKey)
{
    for (const bool fKeyHash : {true, false}) {
        const CPubKey pubkey = NewKey();
        const CScript script = fKeyHash ? PubKeyHashScript(pubkey) : PubKeyScript(pubkey);
        const CTransaction tx = Payment({{script, 10 * COIN_}});
        Fund({tx});
        CMutableTransaction txStake;
        CKey key;
        ASSERT_TRUE(CreateCoinStake(EasyBits(10 * COIN_), txStake, key));
        EXPECT_EQ(txStake.vout[1].scriptPubKey, PubKeyScript(pubkey));
        EXPECT_EQ(key.GetPubKey(), pubkey);
        EXPECT_EQ(txStake.nTime, MaskedNow());
        EXPECT_TRUE(CTransaction(txStake).IsCoinStake());
        EXPECT_TRUE(VerifySignature(tx, CTransaction(txStake), 0, SCRIPT_VERIFY_P2SH, 0));
        LockAll();
    }
}

// Merging takes coins of the kernel's script up to ten inputs, never one of 500 coins or more, never another
// output of the kernel's own transaction.
TEST_F(StakeTest, MergeStopsAtTenInputs)
{
    const CPubKey pubkey = NewKey();
    const CScript script = PubKeyHashScript(pubkey);
    const CAmount nSmall = 10 * COIN_;
    std::vector<CTransaction> vtx;
    vtx.push_back(Payment({{script, nSmall}, {script, nSmall}, {script, nSmall}}));
    for (int i = 0; i < 11; i++)
        vtx.push_back(Payment({{script, nSmall}}));
    // Timed after the search, so it can never be the kernel; only merging could take it.
    const CTransaction txBig = Payment({{script, 600 * COIN_}}, static_cast<uint32_t>(GetAdjustedTime() + 100000));
    vtx.push_back(txBig);
    Fund(vtx);

    CMutableTransaction txStake;
    CKey key;
    ASSERT_TRUE(CreateCoinStake(EasyBits(nSmall), txStake, key));
    ASSERT_EQ(txStake.vin.size(), MAX_COINSTAKE_INPUTS);
    for (size_t i = 1; i < txStake.vin.size(); i++) {
        EXPECT_NE(txStake.vin[i].prevout.hash, txBig.GetHash());
        EXPECT_NE(txStake.vin[i].prevout.hash, txStake.vin[0].prevout.hash) << "a sibling of the kernel merged";
    }
    ASSERT_EQ(txStake.vout.size(), 2u);
    EXPECT_EQ(txStake.vout[1].nValue, 10 * nSmall + SUBSIDY);
    for (size_t i = 0; i < txStake.vin.size(); i++)
        EXPECT_TRUE(VerifySignature(m_mapTxs[txStake.vin[i].prevout.hash].first, CTransaction(txStake), i,
                                    SCRIPT_VERIFY_P2SH, 0));
}

// With a fund address and a donation the staker gets the subsidy less the donation and no fees, and the fund its
// share; without either, the staker gets subsidy and fees and there is no fund output.
TEST_F(StakeTest, DonationSplitsReward)
{
    const CPubKey pubkeyFund = NewKey();
    const CFundParams fundParams(Params(), EncodeDestination(pubkeyFund.GetID()));
    const CAmount nFees = 5000;
    const CAmount nCoin = 10 * COIN_;
    const struct {
        const CChainParams* pParams;
        unsigned int nPercent;
        CAmount nStaker;
        CAmount nFund; // -1: no fund output
    } cases[] = {
        {&fundParams, 20, nCoin + 160000000, 40000000},
        {&fundParams, 95, nCoin + 10000000, 190000000},
        {&fundParams, 0, nCoin + SUBSIDY + nFees, -1},
        {&Params(), 20, nCoin + SUBSIDY + nFees, -1},
    };
    for (const auto& c : cases) {
        nDonationPercentage = c.nPercent;
        const CPubKey pubkey = NewKey();
        Fund({Payment({{PubKeyHashScript(pubkey), nCoin}})});
        CMutableTransaction txStake;
        CKey key;
        ASSERT_TRUE(CreateCoinStake(EasyBits(nCoin), txStake, key, nFees, *c.pParams));
        ASSERT_EQ(txStake.vout.size(), c.nFund < 0 ? 2u : 3u) << c.nPercent;
        EXPECT_EQ(txStake.vout[1].nValue, c.nStaker) << c.nPercent;
        if (c.nFund >= 0) {
            EXPECT_EQ(txStake.vout[2].nValue, c.nFund);
            EXPECT_EQ(txStake.vout[2].scriptPubKey, fundParams.GetDevRewardScript());
        }
        LockAll();
    }
}

TEST_F(StakeTest, ReserveEqualToBalanceStakesNothing)
{
    const CAmount nCoin = 10 * COIN_;
    Fund({Payment({{PubKeyHashScript(NewKey()), nCoin}})});
    EXPECT_EQ(m_wallet->GetStakeWeight(), uint64_t(nCoin));

    nReserveBalance = nCoin;
    EXPECT_EQ(m_wallet->GetStakeWeight(), 0u);
    CMutableTransaction txStake;
    CKey key;
    EXPECT_FALSE(CreateCoinStake(EasyBits(nCoin), txStake, key));

    nReserveBalance = 0;
    EXPECT_TRUE(CreateCoinStake(EasyBits(nCoin), txStake, key));
}

TEST_F(StakeTest, StakingCoinsAreMatureAndUnlocked)
{
    const CScript script = PubKeyHashScript(NewKey());
    const CTransaction txMature = Payment({{script, 10 * COIN_}, {script, 20 * COIN_}});
    Fund({txMature});
    const CTransaction txYoung = Payment({{script, 30 * COIN_}});
    ConnectBlock({txYoung});
    m_wallet->LockCoin(COutPoint(txMature.GetHash(), 1));

    std::vector<COutput> vCoins;
    m_wallet->AvailableCoinsForStaking(vCoins);
    ASSERT_EQ(vCoins.size(), 1u);
    EXPECT_EQ(vCoins[0].pWalletTx->GetHash(), txMature.GetHash());
    EXPECT_EQ(vCoins[0].nOutIndex, 0);
    EXPECT_TRUE(m_wallet->HaveAvailableCoinsForStaking());
}

// A stake template: an empty coinbase, then a transaction later than the search (with a spender) and one earlier.
struct CStakeTemplateFixture {
    CBlockTemplate tmpl;
    CTransaction txLate, txLateChild, txEarly;

    CStakeTemplateFixture(const CBlockIndex* pprev, unsigned int nBits, uint32_t nSearchTime)
    {
        CMutableTransaction coinbase;
        coinbase.nVersion = 1;
        coinbase.nTime = nSearchTime;
        coinbase.vin.resize(1);
        coinbase.vin[0].prevout.SetNull();
        coinbase.vin[0].scriptSig = CScript() << int64_t(pprev->nHeight + 1) << OP_0;
        coinbase.vout.resize(1);
        coinbase.vout[0].SetEmpty();

        const auto make = [](const COutPoint& prevout, uint32_t nTime) {
            CMutableTransaction mtx;
            mtx.nVersion = 1;
            mtx.nTime = nTime;
            mtx.vin.emplace_back(prevout, CScript() << OP_1);
            mtx.vout.emplace_back(1000, CScript() << OP_1);
            return CTransaction(mtx);
        };
        txLate = make(FreshOutPoint(), nSearchTime + 100);
        // Earlier than the search itself, but it spends a transaction that leaves.
        txLateChild = make(COutPoint(txLate.GetHash(), 0), nSearchTime - 100);
        txEarly = make(FreshOutPoint(), nSearchTime - 200);

        tmpl.block.nVersion = 7;
        tmpl.block.hashPrevBlock = pprev->GetBlockHash();
        tmpl.block.nBits = nBits;
        tmpl.block.vtx = {CTransaction(coinbase), txLate, txLateChild, txEarly};
        tmpl.vTxFees = {-(7000 + 2000 + 3000), 7000, 2000, 3000};
        tmpl.vTxSigOps = {0, 0, 0, 0};
    }
};

// The signed block holds the coinstake second, keeps only what is not later than the coinstake (nor spends
// something that is), claims only the kept fees, and carries a signature of its hash by the kernel's key.
TEST_F(StakeTest, SignBlockDropsLateTransactionsAndTheirFees)
{
    nDonationPercentage = 0;
    const CAmount nCoin = 10 * COIN_;
    const CPubKey pubkey = NewKey();
    Fund({Payment({{PubKeyHashScript(pubkey), nCoin}})});

    CStakeSearchWindow window;
    CStakeTemplateFixture first(chainActive.Tip(), EasyBits(nCoin), MaskedNow());
    EXPECT_FALSE(SignBlock(first.tmpl, *m_wallet, window)) << "the first call only opens the window";

    SetMockTime(GetTime() + 16);
    CStakeTemplateFixture fx(chainActive.Tip(), EasyBits(nCoin), MaskedNow());
    ASSERT_TRUE(SignBlock(fx.tmpl, *m_wallet, window));
    EXPECT_EQ(nLastCoinStakeSearchInterval.load(), 16) << "a search that found a kernel is reported too";
    const CBlock& block = fx.tmpl.block;
    ASSERT_EQ(block.vtx.size(), 3u);
    EXPECT_TRUE(block.vtx[1].IsCoinStake());
    EXPECT_EQ(block.vtx[2], fx.txEarly);
    EXPECT_EQ(block.nTime, block.vtx[1].nTime);
    EXPECT_EQ(block.vtx[0].nTime, block.vtx[1].nTime);
    EXPECT_EQ(block.vtx[1].vout[1].nValue, nCoin + SUBSIDY + 3000) << "fees of dropped transactions claimed";
    EXPECT_EQ(fx.tmpl.vTxFees, (std::vector<CAmount>{-3000, 0, 3000}));
    EXPECT_TRUE(CheckBlockSignature(block));
    EXPECT_TRUE(CPubKey(pubkey).Verify(block.GetHash(), block.vchBlockSig));
}

// A masked time already searched is not searched again, and the search window is left as it was. The interval
// the staking information reports is a whole number of masked time values, also when the first call came in the
// middle of one.
TEST_F(StakeTest, SignBlockSearchesEachMaskedTimeOnce)
{
    const CAmount nCoin = 10 * COIN_;
    Fund({Payment({{PubKeyHashScript(NewKey()), nCoin}})});
    nReserveBalance = nCoin; // no kernel can be used
    SetMockTime(GetTime() + 21 - GetTime() % 16);

    CStakeSearchWindow window;
    CStakeTemplateFixture fx(chainActive.Tip(), EasyBits(nCoin), MaskedNow());
    EXPECT_FALSE(SignBlock(fx.tmpl, *m_wallet, window));
    EXPECT_EQ(nLastCoinStakeSearchInterval.load(), 0);
    SetMockTime(GetTime() + 16);
    EXPECT_FALSE(SignBlock(fx.tmpl, *m_wallet, window));
    EXPECT_EQ(window.nLastSearchTime, int64_t(MaskedNow()));
    EXPECT_EQ(nLastCoinStakeSearchInterval.load(), 16);
    SetMockTime(GetTime() + 40);
    EXPECT_FALSE(SignBlock(fx.tmpl, *m_wallet, window));
    EXPECT_EQ(nLastCoinStakeSearchInterval.load(), 32);

    nLastCoinStakeSearchInterval = -1;
    SetMockTime(GetTime() + 1);
    ASSERT_EQ(int64_t(MaskedNow()), window.nLastSearchTime);
    EXPECT_FALSE(SignBlock(fx.tmpl, *m_wallet, window));
    EXPECT_EQ(window.nLastSearchTime, int64_t(MaskedNow()));
    EXPECT_EQ(nLastCoinStakeSearchInterval.load(), -1);
}

// A template that cannot be built ends one attempt, not staking: the attempt returns and says so in the log.
TEST_F(StakeTest, MissingTemplateEndsOnlyTheAttempt)
{
    CStakeSearchWindow window;
    EXPECT_FALSE(StakeAttempt(*m_wallet, Params(), window, [](CAmount&) { return std::unique_ptr<CBlockTemplate>(); }));
    EXPECT_FALSE(StakeAttempt(*m_wallet, Params(), window,
                              [](CAmount&) -> std::unique_ptr<CBlockTemplate> { throw std::runtime_error("no tip"); }));
}

// While the wallet is encrypted and locked the staking thread only waits: the search interval reads 0 and no
// template is built, although the wallet has mature coins and the network asks for no peers.
TEST_F(StakeTest, LockedWalletKeepsTheSearchIntervalAtZero)
{
    ASSERT_TRUE(Params().GetConsensus().fPosFixedTarget);
    Fund({Payment({{PubKeyHashScript(NewKey()), 1000 * COIN_}})});
    ASSERT_TRUE(m_wallet->HaveAvailableCoinsForStaking());
    ASSERT_TRUE(m_wallet->EncryptWallet(SecureString("stake passphrase")));
    ASSERT_TRUE(m_wallet->IsLocked());

    nLastCoinStakeSearchInterval = 77;
    const uint64_t nBlockSizeBefore = nLastBlockSize;
    nLastBlockSize = 12345;
    boost::thread thread([this] { ThreadStakeMiner(m_wallet.get(), Params()); });
    for (int i = 0; i < 500 && nLastCoinStakeSearchInterval != 0; i++)
        MilliSleep(10);
    // Time enough for a thread that went on to build its template.
    MilliSleep(300);
    EXPECT_EQ(nLastCoinStakeSearchInterval.load(), 0);
    EXPECT_EQ(nLastBlockSize.load(), 12345u);
    thread.interrupt();
    thread.join();
    nLastBlockSize = nBlockSizeBefore;
}

} // namespace

// -donatetodevfund outside 0..95 stops start-up instead of becoming 95; -reservebalance must be an amount.
TEST(StakingOptionsTest, DonationRangeAndReserveAmount)
{
    const struct {
        const char* pszName;
        const char* pszValue;
        bool fOk;
    } cases[] = {
        {"-donatetodevfund", "0", true},    {"-donatetodevfund", "95", true},  {"-donatetodevfund", "96", false},
        {"-donatetodevfund", "150", false}, {"-donatetodevfund", "-1", false}, {"-donatetodevfund", "x", false},
        {"-reservebalance", "1.5", true},   {"-reservebalance", "abc", false},
    };
    std::vector<std::string> vErrors;
    boost::signals2::scoped_connection handler =
        uiInterface.ThreadSafeMessageBox.connect([&](const std::string& strMessage, const std::string&, unsigned int) {
            vErrors.push_back(strMessage);
            return false;
        });
    for (const auto& c : cases) {
        CEmptyArgsScope args;
        ForceSetArg(c.pszName, c.pszValue);
        vErrors.clear();
        EXPECT_EQ(InitStakingOptions(), c.fOk) << c.pszName << "=" << c.pszValue;
        EXPECT_EQ(vErrors.size(), c.fOk ? 0u : 1u) << c.pszName << "=" << c.pszValue;
    }
    {
        CEmptyArgsScope args;
        ForceSetArg("-donatetodevfund", "95");
        ForceSetArg("-reservebalance", "1.5");
        ASSERT_TRUE(InitStakingOptions());
        EXPECT_EQ(nDonationPercentage.load(), 95u);
        EXPECT_EQ(nReserveBalance.load(), 150000000);
    }
    nDonationPercentage = DEFAULT_DONATION_PERCENTAGE;
    nReserveBalance = 0;
}
