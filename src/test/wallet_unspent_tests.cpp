// The balances and coin listings, which walk only the transactions that may still count, against a walk over every
// wallet transaction, through spends, conflicts, abandonment, reorganisations, keys and scripts that arrive late,
// locking and a reload.
#include "node/chainstate.h"
#include "wallet/unspenttxs.h"
#include "wallet_test_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

using namespace wallet_test;

namespace {

// What the balances and listings show, as a text that names each figure.
struct CWalletFigures {
    std::vector<CAmount> vBalances;
    std::vector<std::tuple<uint256, int, int, bool, bool>> vCoins, vAllCoins, vStakingCoins;

    bool operator==(const CWalletFigures& other) const
    {
        return vBalances == other.vBalances && vCoins == other.vCoins && vAllCoins == other.vAllCoins &&
               vStakingCoins == other.vStakingCoins;
    }
};

std::ostream& operator<<(std::ostream& os, const CWalletFigures& figures)
{
    os << "balances";
    for (CAmount n : figures.vBalances)
        os << " " << n;
    for (const auto* pv : {&figures.vCoins, &figures.vAllCoins, &figures.vStakingCoins}) {
        os << "; coins";
        for (const auto& coin : *pv)
            os << " " << std::get<0>(coin).ToString().substr(0, 8) << ":" << std::get<1>(coin) << "@"
               << std::get<2>(coin);
    }
    return os;
}

std::vector<std::tuple<uint256, int, int, bool, bool>> Listing(const std::vector<COutput>& vCoins)
{
    std::vector<std::tuple<uint256, int, int, bool, bool>> result;
    for (const COutput& out : vCoins)
        result.emplace_back(out.pWalletTx->GetHash(), out.nOutIndex, out.nConfirmations, out.fCanSpend, out.fCanSolve);
    return result;
}

} // namespace

class WalletUnspentTest : public WalletSpendTest
{
public:
    // The table's scenarios drive the fixture from outside.
    using WalletFileFixture::m_wallet;
    using WalletSpendTest::Fund;
    using WalletTest::ConnectEmptyBlocks;
    using WalletTest::Depth;
    using WalletTest::NewScript;

    // What the wallet's own calls show.
    CWalletFigures Fast()
    {
        CWalletFigures figures;
        figures.vBalances = {m_wallet->GetBalance(),
                             m_wallet->GetWatchOnlyBalance(),
                             m_wallet->GetUnconfirmedBalance(),
                             m_wallet->GetUnconfirmedWatchOnlyBalance(),
                             m_wallet->GetImmatureBalance(),
                             m_wallet->GetImmatureWatchOnlyBalance(),
                             m_wallet->GetStake(),
                             m_wallet->GetWatchOnlyStake()};
        std::vector<COutput> vCoins;
        m_wallet->AvailableCoins(vCoins, true);
        figures.vCoins = Listing(vCoins);
        m_wallet->AvailableCoins(vCoins, false, nullptr, true);
        figures.vAllCoins = Listing(vCoins);
        m_wallet->AvailableCoinsForStaking(vCoins);
        figures.vStakingCoins = Listing(vCoins);
        return figures;
    }

    // The same figures from every wallet transaction, by the definitions of the balances and listings.
    CWalletFigures Full()
    {
        CWalletFigures figures;
        figures.vBalances.assign(8, 0);
        std::vector<COutput> vCoins, vAllCoins, vStakingCoins;
        LOCK2(cs_main, m_wallet->cs_walletData);
        const int nMaturity = Params().GetConsensus().nCoinMaturity;
        m_wallet->ForEachWalletTx([&](const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
            const bool fTrusted = wtx.IsTrusted();
            const int nDepth = wtx.GetDepthInMainChain();
            if (fTrusted) {
                figures.vBalances[0] += wtx.GetAvailableCredit();
                figures.vBalances[1] += wtx.GetAvailableWatchOnlyCredit();
            }
            if (!fTrusted && nDepth == 0 && wtx.InMempool()) {
                figures.vBalances[2] += wtx.GetAvailableCredit();
                figures.vBalances[3] += wtx.GetAvailableWatchOnlyCredit();
            }
            figures.vBalances[4] += wtx.GetImmatureCredit();
            figures.vBalances[5] += wtx.GetImmatureWatchOnlyCredit();
            if (wtx.IsCoinStake() && wtx.GetBlocksToMaturity() > 0 && nDepth > 0) {
                figures.vBalances[6] += m_wallet->GetCredit(wtx, MINE_SPENDABLE);
                figures.vBalances[7] += m_wallet->GetCredit(wtx, MINE_WATCH_ANY);
            }
            const bool fImmature = (wtx.IsCoinBase() || wtx.IsCoinStake()) && wtx.GetBlocksToMaturity() > 0;
            const bool fListed = CheckFinalTx(wtx) && !fImmature && nDepth >= 0 && (nDepth > 0 || wtx.InMempool());
            const bool fStakes = nDepth >= 1 && nDepth >= nMaturity && wtx.GetBlocksToMaturity() == 0;
            for (unsigned int i = 0; i < wtx.vout.size(); i++) {
                const ownershiptype mine = m_wallet->IsMine(wtx.vout[i]);
                if (mine == MINE_NONE || m_wallet->IsSpent(wtx.GetHash(), i) ||
                    m_wallet->IsLockedCoin(wtx.GetHash(), i))
                    continue;
                const bool fSolvable = (mine & (MINE_SPENDABLE | MINE_WATCH_SOLVABLE)) != 0;
                const bool fSpendable = (mine & MINE_SPENDABLE) != 0;
                if (fListed) {
                    vAllCoins.emplace_back(&wtx, i, nDepth, fSpendable, fSolvable);
                    if (fTrusted && wtx.vout[i].nValue > 0) vCoins.emplace_back(&wtx, i, nDepth, fSpendable, fSolvable);
                }
                if (fStakes && wtx.vout[i].nValue > 0)
                    vStakingCoins.emplace_back(&wtx, i, nDepth, fSolvable, fSolvable);
            }
        });
        figures.vCoins = Listing(vCoins);
        figures.vAllCoins = Listing(vAllCoins);
        figures.vStakingCoins = Listing(vStakingCoins);
        return figures;
    }

    // The wallet's figures match the full walk, now and after the set is built again from nothing (which drops the
    // amounts each transaction keeps, too).
    void ExpectSame(const std::string& strStep)
    {
        EXPECT_EQ(Fast(), Full()) << strStep;
        m_wallet->MarkDirty();
        EXPECT_EQ(Fast(), Full()) << strStep << ", rebuilt";
    }

    // Blocks connected here are remembered, so that the tip can be disconnected as the node does.
    CBlockIndex* Connect(const std::vector<CTransaction>& vtx)
    {
        CBlockIndex* pindex = ConnectBlock(vtx);
        m_mapBlockTxs[pindex] = vtx;
        return pindex;
    }
    void DisconnectTip()
    {
        CBlockIndex* pindexDelete;
        {
            LOCK(cs_main);
            pindexDelete = chainActive.Tip();
            chainActive.SetTip(pindexDelete->pprev);
        }
        for (const CTransaction& tx : m_mapBlockTxs[pindexDelete])
            m_wallet->SyncTransaction(tx, pindexDelete->pprev, nullptr);
    }

    // A committed payment of nValue to the script, not yet in a block.
    CWalletTx Pay(const CScript& script, CAmount nValue)
    {
        CWalletTx wtx;
        CReserveKey reservekey(m_wallet.get());
        CAmount nFee;
        std::string strError;
        EXPECT_TRUE(Create({{script, nValue, false}}, wtx, reservekey, nFee, strError)) << strError;
        EXPECT_TRUE(m_wallet->CommitTransaction(wtx, reservekey));
        return wtx;
    }

    // A spend of the first output of parent that is the wallet's, to a foreign key, as the memory pool announces
    // it (unsigned: the wallet does not check signatures).
    CTransaction SpendOwnOutput(const CTransaction& parent)
    {
        CMutableTransaction mtx;
        mtx.nVersion = 1;
        for (unsigned int i = 0; i < parent.vout.size(); i++) {
            if (m_wallet->IsMine(parent.vout[i]) == MINE_NONE) continue;
            mtx.vin.emplace_back(COutPoint(parent.GetHash(), i), CScript() << OP_1);
            mtx.vout.emplace_back(parent.vout[i].nValue - 10000, ForeignScript());
            break;
        }
        EXPECT_EQ(mtx.vin.size(), 1U);
        const CTransaction tx(mtx);
        m_wallet->SyncTransaction(tx, nullptr, nullptr);
        return tx;
    }

    // Outputs that are not the wallet's: a key of its own, not told to the wallet.
    static CKey ForeignKey()
    {
        CKey key;
        key.MakeNewKey(true);
        return key;
    }
    static CScript ForeignScript() { return GetScriptForDestination(ForeignKey().GetPubKey().GetID()); }

    std::map<const CBlockIndex*, std::vector<CTransaction>> m_mapBlockTxs;
};

struct UnspentCase {
    const char* pszName;
    std::function<void(WalletUnspentTest& t)> run;
};

const UnspentCase UNSPENT_CASES[] = {
    {"spends confirmed, then reorganised away",
     [](WalletUnspentTest& t) {
         t.Fund(10 * COIN_);
         t.Fund(3 * COIN_);
         t.ExpectSame("funded");
         const CWalletTx wtx = t.Pay(t.ForeignScript(), 4 * COIN_);
         t.ExpectSame("paid, unconfirmed");
         t.Connect({wtx});
         t.ExpectSame("payment confirmed");
         const CWalletTx wtxNext = t.Pay(t.ForeignScript(), COIN_);
         t.Connect({wtxNext});
         t.ConnectEmptyBlocks(2);
         t.ExpectSame("second payment confirmed");
         t.DisconnectTip();
         t.DisconnectTip();
         t.ExpectSame("empty blocks disconnected");
         t.DisconnectTip();
         t.ExpectSame("second payment's block disconnected");
         t.DisconnectTip();
         t.ExpectSame("both payments' blocks disconnected");
         t.Connect({wtx, wtxNext});
         t.ExpectSame("both confirmed again in one block");
     }},
    {"conflicted by a block, then the block leaves",
     [](WalletUnspentTest& t) {
         const CTransaction fund = t.Fund(5 * COIN_);
         const CWalletTx wtx = t.Pay(t.ForeignScript(), COIN_);
         t.SpendOwnOutput(wtx);
         t.ExpectSame("payment and its child unconfirmed");
         // Another spend of the same coin, seen in a block.
         CMutableTransaction mtx;
         mtx.nVersion = 1;
         mtx.vin.emplace_back(wtx.vin[0].prevout, CScript() << OP_1);
         mtx.vout.emplace_back(COIN_, t.NewScript());
         const CTransaction conflict(mtx);
         t.Connect({conflict});
         ASSERT_LT(t.Depth(wtx.GetHash()), 0);
         t.ExpectSame("conflicted");
         t.ConnectEmptyBlocks(1);
         t.ExpectSame("conflict deeper");
         t.DisconnectTip();
         t.DisconnectTip();
         t.ExpectSame("conflicting block disconnected");
         t.Connect({wtx});
         t.ExpectSame("payment confirmed after all");
         (void)fund;
     }},
    {"abandoned, then seen in a block",
     [](WalletUnspentTest& t) {
         t.Fund(5 * COIN_);
         const CWalletTx wtx = t.Pay(t.ForeignScript(), COIN_);
         t.SpendOwnOutput(wtx);
         ASSERT_TRUE(t.m_wallet->AbandonTransaction(wtx.GetHash()));
         t.ExpectSame("abandoned with its child");
         t.Connect({wtx});
         t.ExpectSame("abandoned payment confirmed");
     }},
    {"a key, a script and a watched script that arrive after the payment",
     [](WalletUnspentTest& t) {
         t.Fund(10 * COIN_);
         const CKey keyLate = t.ForeignKey();
         const CKey keyMultisig = t.ForeignKey();
         const CScript redeem = GetScriptForMultisig(1, {keyMultisig.GetPubKey()});
         const CKey keyWatched = t.ForeignKey();
         const CScript scriptWatched = GetScriptForDestination(keyWatched.GetPubKey().GetID());
         const CWalletTx wtxKey = t.Pay(GetScriptForDestination(keyLate.GetPubKey().GetID()), COIN_);
         t.Connect({wtxKey});
         const CWalletTx wtxScript = t.Pay(GetScriptForDestination(CScriptID(redeem)), COIN_);
         t.Connect({wtxScript});
         const CWalletTx wtxWatched = t.Pay(scriptWatched, COIN_);
         t.Connect({wtxWatched});
         t.ConnectEmptyBlocks(1);
         t.ExpectSame("paid to foreign keys");
         ASSERT_TRUE(t.m_wallet->AddKeyPubKey(keyLate, keyLate.GetPubKey()));
         t.ExpectSame("first key added");
         ASSERT_TRUE(t.m_wallet->AddKeyPubKey(keyMultisig, keyMultisig.GetPubKey()));
         t.ExpectSame("multisig key added, script unknown");
         ASSERT_TRUE(t.m_wallet->AddCScript(redeem));
         t.ExpectSame("redeem script added");
         ASSERT_TRUE(t.m_wallet->AddWatchOnly(scriptWatched));
         t.ExpectSame("script watched");
     }},
    {"locked coins, an encrypted wallet locked and unlocked",
     [](WalletUnspentTest& t) {
         const CTransaction fund = t.Fund(10 * COIN_);
         const CWalletTx wtx = t.Pay(t.ForeignScript(), COIN_);
         t.Connect({wtx});
         t.m_wallet->LockCoin(COutPoint(wtx.GetHash(), 0));
         t.m_wallet->LockCoin(COutPoint(wtx.GetHash(), 1));
         t.ExpectSame("change locked");
         t.m_wallet->UnlockAllCoins();
         SecureString strPass;
         strPass.reserve(100);
         strPass = "a passphrase";
         ASSERT_TRUE(t.m_wallet->EncryptWallet(strPass));
         t.ExpectSame("encrypted and locked");
         ASSERT_TRUE(t.m_wallet->Unlock(strPass));
         t.ExpectSame("unlocked");
         const CWalletTx wtxNext = t.Pay(t.ForeignScript(), COIN_);
         t.Connect({wtxNext});
         t.m_wallet->Lock();
         t.ExpectSame("paid again and locked");
         (void)fund;
     }},
    {"coinbase immature, spent and matured",
     [](WalletUnspentTest& t) {
         CMutableTransaction mtx;
         mtx.nVersion = 1;
         mtx.vin.emplace_back(COutPoint(), CScript() << OP_1 << OP_2);
         mtx.vout.emplace_back(7 * COIN_, t.NewScript());
         const CTransaction coinbase(mtx);
         t.Connect({coinbase});
         t.ExpectSame("coinbase immature");
         CMutableTransaction spend;
         spend.nVersion = 1;
         spend.vin.emplace_back(COutPoint(coinbase.GetHash(), 0), CScript() << OP_1);
         spend.vout.emplace_back(6 * COIN_, t.ForeignScript());
         t.Connect({CTransaction(spend)});
         t.ExpectSame("immature coinbase spent");
         t.ConnectEmptyBlocks(Params().GetConsensus().nCoinMaturity + 1);
         t.ExpectSame("coinbase mature");
         for (int i = 0; i < 3; i++)
             t.DisconnectTip();
         t.ExpectSame("coinbase immature again");
     }},
};

class WalletUnspentCaseTest : public WalletUnspentTest, public ::testing::WithParamInterface<UnspentCase>
{
};

TEST_P(WalletUnspentCaseTest, FiguresMatchAFullWalk) { GetParam().run(*this); }

INSTANTIATE_TEST_SUITE_P(Changes, WalletUnspentCaseTest, ::testing::ValuesIn(UNSPENT_CASES),
                         [](const ::testing::TestParamInfo<UnspentCase>& info) {
                             std::string strName;
                             for (const char* pch = info.param.pszName; *pch; pch++)
                                 if (std::isalnum(static_cast<unsigned char>(*pch))) strName += *pch;
                             return strName;
                         });

TEST_F(WalletUnspentTest, FiguresMatchAFullWalkAfterAReload)
{
    Fund(10 * COIN_);
    Fund(2 * COIN_);
    const CWalletTx wtx = Pay(ForeignScript(), 4 * COIN_);
    Connect({wtx});
    const CWalletTx wtxPending = Pay(ForeignScript(), COIN_);
    const CWalletTx wtxAbandoned = Pay(ForeignScript(), COIN_);
    ASSERT_TRUE(m_wallet->AbandonTransaction(wtxAbandoned.GetHash()));
    const CWalletFigures before = Fast();
    EXPECT_EQ(before, Full());
    m_wallet.reset();
    m_wallet = std::make_unique<CWallet>(WALLET_FILE);
    bool fFirstRun = false;
    ASSERT_EQ(m_wallet->LoadWallet(fFirstRun), WALLET_LOAD_OK);
    EXPECT_EQ(Fast(), before);
    ExpectSame("reloaded");
}

TEST(UnspentTxSetTest, SettledTransactionsComeBackForTheirPayeesOnce)
{
    const uint256 hashA = uint256S("aa"), hashB = uint256S("bb");
    const uint160 idKey(std::vector<unsigned char>(20, 1)), idOther(std::vector<unsigned char>(20, 2));
    const CWalletTx wtxA, wtxB;
    CUnspentTxSet set;
    EXPECT_TRUE(set.IsStale());
    set.Keep(hashA, &wtxA);
    set.Keep(hashB, &wtxB);
    set.Settle(hashA, {idKey});
    set.Settle(hashB, {idKey, idOther});
    EXPECT_TRUE(set.Txs().empty());
    EXPECT_EQ(set.TakePayees(idOther), std::vector<uint256>({hashB}));
    EXPECT_EQ(set.TakePayees(idKey), std::vector<uint256>({hashA, hashB}));
    EXPECT_TRUE(set.TakePayees(idKey).empty());
    set.Keep(hashB, &wtxB);
    EXPECT_EQ(set.Txs().count(hashB), 1U);
    set.Erase(hashB);
    EXPECT_TRUE(set.Txs().empty());
}
