// The history's rows over a real (file-less) wallet on a chain only the block index knows: the copies the wallet
// interface makes split into the rows listtransactions shows for the same transactions (same amounts, the fee on
// the first paid output, same addresses), the chain state they carry, and that reading it never waits on a lock a
// core thread holds.
#include "interfaces/wallet.h"
#include "qt/models/transactionrecord.h"
#include "test/qt/indexchain.h"
#include "test/qt/indexchainwallet.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/samplehistory.h"

#include "consensus/chainparams.h"
#include "key/dstencode.h"
#include "node/validation.h"
#include "primitives/block.h"
#include "primitives/key.h"
#include "rpc/rpcwallet.h"
#include "rpc/server.h"
#include "script/standard.h"
#include "util/arith_uint256.h"
#include "util/sync.h"
#include "util/tinyformat.h"
#include "util/utiltime.h"
#include "wallet/wallet.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <univalue.h>

namespace {

const CAmount C = 100000000;

// Holds a lock on a thread of its own, as a core thread connecting a block holds cs_main, until destroyed.
class CLockHolder
{
public:
    // Returns only once the lock is held, so the caller can try the lock at once without racing
    // the new thread.
    explicit CLockHolder(CCriticalSection& cs)
    {
        std::promise<void> held;
        std::future<void> fHeld = held.get_future();
        // A second thread is needed because contention shows only between threads: a thread that
        // tries a recursive lock it already holds gets it.
        m_thread = std::thread([&cs, &held, this] {
            LOCK(cs);
            held.set_value();
            m_release.get_future().wait();
        });
        fHeld.wait();
    }
    ~CLockHolder()
    {
        // The release must come before the join: joining first would wait for a thread that is
        // itself waiting for the release.
        m_release.set_value();
        m_thread.join();
    }

private:
    std::promise<void> m_release;
    std::thread m_thread;
};

} // namespace

// Each test gets a new chain and wallet from init, while the RPC setup lasts as long as the test
// object. The wallet interfaces are locals of the tests, gone before cleanup destroys the wallet
// under them.
class TransactionRecordWalletTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_chain = std::make_unique<qttest::IndexChainWallet>(); }
    void cleanup()
    {
        // Runs after a failed test too, whose checks return early, so a mocked clock does not leak
        // into the next test; 0 brings the real clock back.
        SetMockTime(0);
        m_chain.reset();
    }

    // Two separate paths over one wallet have to agree: the listing from the RPC table and the
    // interface's copies split into rows.
    void rowsMatchTheListing()
    {
        CWallet& wallet = *m_chain->wallet;
        const CTxDestination payee = qttest::ForeignKey();
        wallet.SetAddressBook(payee, "shop", "send"); // false without a file, but the entry is made
        const qttest::SampleHistory history(wallet, payee, 0x77);
        const CTransaction &txPay = history.txPay, &txCoinbase = history.txCoinbase;
        std::vector<std::string> vListed = qttest::ListedRows(m_setup.table);

        std::unique_ptr<interfaces::Wallet> iface = interfaces::MakeWallet(wallet);
        std::vector<std::string> vRows;
        std::vector<interfaces::WalletTx> vWtx;
        iface->forEachWalletTx([&vWtx](const interfaces::WalletTx& wtx) { vWtx.push_back(wtx); });
        QCOMPARE(vWtx.size(), size_t(3));
        QVERIFY(
            std::is_sorted(vWtx.begin(), vWtx.end(), [](const interfaces::WalletTx& a, const interfaces::WalletTx& b) {
                return a.tx.GetHash() < b.tx.GetHash();
            }));
        for (const interfaces::WalletTx& wtx : vWtx) {
            if (!TransactionRecord::showTransaction(wtx)) continue;
            // Debit is negative or 0 and credit positive or 0, so their sum is the signed amount
            // the listing gives.
            for (const TransactionRecord& rec : TransactionRecord::decomposeTransaction(wtx))
                vRows.push_back(
                    strprintf("%s %s %d", rec.getTxID().toStdString(), rec.address, rec.credit + rec.debit));
        }
        // The two sides may come in different orders, so both are sorted; duplicates are kept and
        // have to match in number.
        std::sort(vListed.begin(), vListed.end());
        std::sort(vRows.begin(), vRows.end());
        // Checked first, because two empty lists would also be equal.
        QCOMPARE(vRows.size(), size_t(3));
        QCOMPARE(vRows, vListed);

        // The kinds of those rows, and the interface's copy of one transaction alone.
        interfaces::WalletTx wtx;
        QVERIFY(iface->getWalletTx(txPay.GetHash(), wtx));
        const QList<TransactionRecord> paid = TransactionRecord::decomposeTransaction(wtx);
        QCOMPARE(paid.size(), 1);
        QCOMPARE(paid[0].type, TransactionRecord::SentToAddress);
        QCOMPARE(paid[0].address, EncodeDestination(payee));
        // The fee is part of the payment's row and has no row of its own: 2 * C + C / 10 is
        // 210000000, stored as a negative debit.
        QCOMPARE(paid[0].debit, -(2 * C + C / 10));
        QVERIFY(iface->getWalletTx(txCoinbase.GetHash(), wtx));
        QCOMPARE(TransactionRecord::decomposeTransaction(wtx)[0].type, TransactionRecord::Mined);
        QVERIFY(!iface->getWalletTx(uint256S("0x99"), wtx));

        // The notice's read never waits: busy while a core thread holds either lock, otherwise the same copy.
        for (CCriticalSection* cs : {&cs_main, &wallet.cs_walletData}) {
            // The holder lives for one pass of the loop, so each lock is held alone, and either
            // one is enough to make the read give up.
            CLockHolder holder(*cs);
            bool fFound = true;
            QVERIFY(!iface->tryGetWalletTx(txPay.GetHash(), wtx, fFound));
        }
        // With both locks free, the return value says only that the wallet could be read; fFound
        // says whether it has the transaction. An unknown id therefore returns true with fFound
        // false.
        for (const uint256& hash : {txPay.GetHash(), uint256S("0x99")}) {
            bool fFound = false;
            interfaces::WalletTx tried;
            QVERIFY(iface->tryGetWalletTx(hash, tried, fFound));
            QCOMPARE(fFound, hash == txPay.GetHash());
            if (fFound) QCOMPARE(tried.tx.GetHash(), hash);
        }
    }

    void statusFromTheChain()
    {
        CWallet& wallet = *m_chain->wallet;
        CMutableTransaction receive;
        receive.vin.emplace_back(COutPoint(uint256S("0x78"), 0));
        receive.vout.emplace_back(5 * C, GetScriptForDestination(qttest::NewWalletKey(wallet)));
        const CTransaction txReceive(receive);
        CMutableTransaction coinbase;
        // A default input has a null previous output; being the only input, it makes the
        // transaction a coinbase.
        coinbase.vin.emplace_back();
        coinbase.vin[0].scriptSig = CScript() << 3;
        coinbase.vout.emplace_back(50 * C, GetScriptForDestination(qttest::NewWalletKey(wallet)));
        const CTransaction txCoinbase(coinbase);
        // The coinbase goes first, as in any block. With the tip at 3, a transaction from height 1
        // has depth 3 - 1 + 1 = 3.
        qttest::ConnectIndexBlock(wallet, {txCoinbase, txReceive}); // height 1
        qttest::ConnectIndexBlock(wallet, {});
        qttest::ConnectIndexBlock(wallet, {}); // tip at height 3

        std::unique_ptr<interfaces::Wallet> iface = interfaces::MakeWallet(wallet);
        // An hour ahead of the real clock, so nAdjustedTime can equal it only by following the
        // mocked one.
        const int64_t nNow = GetTime() + 3600;
        SetMockTime(nNow);
        interfaces::WalletTxStatus status;
        QVERIFY(iface->tryGetTxStatus(txReceive.GetHash(), status));
        QCOMPARE(status.nBlockHeight, 1);
        QCOMPARE(status.nDepth, 3);
        QCOMPARE(status.nChainHeight, 3);
        QCOMPARE(status.nAdjustedTime, nNow);
        QVERIFY(status.fFinal);
        QVERIFY(status.fTrusted);
        QVERIFY(!status.fCoinBase);

        interfaces::WalletTx wtx;
        QVERIFY(iface->getWalletTx(txCoinbase.GetHash(), wtx));
        TransactionRecord rec = TransactionRecord::decomposeTransaction(wtx)[0];
        QVERIFY(rec.statusUpdateNeeded(3));
        QVERIFY(iface->tryGetTxStatus(txCoinbase.GetHash(), status));
        rec.updateStatus(status);
        const int nMaturity = Params().GetConsensus().nCoinMaturity;
        // A generated coin needs a depth of maturity plus one: with a maturity of 100, say, depth
        // 3 leaves 100 + 1 - 3 = 98 blocks.
        QCOMPARE(status.nBlocksToMaturity, nMaturity + 1 - 3);
        QCOMPARE(rec.status.state, TransactionRecordStatus::Immature); // no peer count is kept for its block
        QCOMPARE(rec.status.maturesIn, nMaturity + 1 - 3);
        QVERIFY(!rec.statusUpdateNeeded(3));

        // A busy core leaves the status as it was instead of waiting.
        interfaces::WalletTxStatus untouched;
        // A height no chain has, so a write to this field during either busy try shows in the
        // check below.
        untouched.nChainHeight = -7;
        {
            CLockHolder holder(cs_main);
            QVERIFY(!iface->tryGetTxStatus(txReceive.GetHash(), untouched));
        }
        {
            CLockHolder holder(wallet.cs_walletData);
            QVERIFY(!iface->tryGetTxStatus(txReceive.GetHash(), untouched));
        }
        QCOMPARE(untouched.nChainHeight, -7);
        // False although no lock is held: the return value alone does not tell an unknown id from
        // a busy wallet.
        QVERIFY(!iface->tryGetTxStatus(uint256S("0x99"), untouched));
    }

    void unrequestedTransactionGoesOffline()
    {
        CWallet& wallet = *m_chain->wallet;
        // The clock is set before the wallet sees the transaction, so the receive time is known
        // exactly and the limit can be tested to the second.
        const int64_t nReceived = GetTime() + 7200;
        SetMockTime(nReceived);
        CMutableTransaction receive;
        receive.vin.emplace_back(COutPoint(uint256S("0x79"), 0));
        receive.vout.emplace_back(C, GetScriptForDestination(qttest::NewWalletKey(wallet)));
        const CTransaction tx(receive);
        wallet.SyncTransaction(tx, nullptr, nullptr);
        wallet.ResetRequestCount(tx.GetHash()); // relayed, and no peer has asked for it yet

        std::unique_ptr<interfaces::Wallet> iface = interfaces::MakeWallet(wallet);
        interfaces::WalletTx wtx;
        QVERIFY(iface->getWalletTx(tx.GetHash(), wtx));
        QVERIFY(TransactionRecord::showTransaction(wtx));
        TransactionRecord rec = TransactionRecord::decomposeTransaction(wtx)[0];
        QCOMPARE(rec.type, TransactionRecord::ReceivedWithAddress);
        for (const auto& step : std::vector<std::pair<int64_t, TransactionRecordStatus::State>>{
                 {120, TransactionRecordStatus::Unconfirmed}, {121, TransactionRecordStatus::Offline}}) {
            SetMockTime(nReceived + step.first);
            interfaces::WalletTxStatus status;
            QVERIFY(iface->tryGetTxStatus(tx.GetHash(), status));
            QCOMPARE(status.nRequestCount, 0);
            // The greatest int32 stands for no block, which puts unconfirmed transactions after
            // confirmed ones in the sort key.
            QCOMPARE(status.nBlockHeight, std::numeric_limits<int32_t>::max());
            // Called without asking statusUpdateNeeded, which compares chain heights and would see
            // no change here.
            rec.updateStatus(status);
            QCOMPARE(rec.status.state, step.second);
        }
        // Once a peer asks for it, it is no longer offline.
        wallet.Inventory(tx.GetHash());
        interfaces::WalletTxStatus status;
        QVERIFY(iface->tryGetTxStatus(tx.GetHash(), status));
        rec.updateStatus(status);
        QCOMPARE(rec.status.state, TransactionRecordStatus::Unconfirmed);
    }

private:
    qttest::WalletRpcSetup m_setup;
    std::unique_ptr<qttest::IndexChainWallet> m_chain;
};

CORVANE_QT_TEST(TransactionRecordWalletTests)

#include "transactionrecord_wallet_tests.moc"
