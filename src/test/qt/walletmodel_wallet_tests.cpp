// The wallet model over a real (file-less) wallet: requestUnlock in each encryption state leaves the wallet's keys
// really locked or unlocked, the encryption state is announced once per real lock or unlock, and two transactions
// reaching the wallet between two balance polls are reported once.
#include "qt/models/walletmodel.h"

#include "interfaces/wallet.h"
#include "node/validation.h"
#include "primitives/block.h"
#include "primitives/key.h"
#include "script/standard.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/regtestkeys.h"
#include "test/qt/testchain.h"
#include "util/sync.h"
#include "wallet/wallet.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

const CAmount COIN_ = 100000000;
const SecureString PASSPHRASE("correct horse");

// A model over a real wallet holding one key; its poll timer is stopped so that each test decides when a tick
// happens.
struct Fixture {
    CWallet wallet;
    std::unique_ptr<WalletModel> model;
    Fixture()
    {
        CKey key;
        key.MakeNewKey(true);
        wallet.AddKeyPubKey(key, key.GetPubKey());
        model = std::make_unique<WalletModel>(nullptr, interfaces::MakeWallet(wallet), nullptr);
        model->findChild<QTimer*>()->stop();
    }
};

// A payment from outside to a new key of the wallet.
CTransaction PaymentTo(CWallet& wallet, CAmount nAmount, unsigned char nSeed)
{
    CKey key;
    key.MakeNewKey(true);
    wallet.AddKeyPubKey(key, key.GetPubKey());
    CMutableTransaction mtx;
    mtx.nVersion = 1;
    mtx.vin.emplace_back(COutPoint(uint256(std::vector<unsigned char>(32, nSeed)), 0), CScript() << OP_1);
    mtx.vout.emplace_back(nAmount, GetScriptForDestination(key.GetPubKey().GetID()));
    return CTransaction(mtx);
}

} // namespace

class WalletModelWalletTests : public QObject
{
    Q_OBJECT

    qttest::RegtestKeys m_keys;

private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<CAmount>("CAmount"); }
    void cleanup() { fWalletUnlockStakingOnly = false; }

    // requestUnlock in every state of a real wallet: whether the user is asked, with the keys locked by then,
    // whether the context is valid, and whether the wallet's keys are locked while it lives and after it ends.
    void requestUnlock_data()
    {
        QTest::addColumn<QString>("state"); // "plain", "unlocked", "locked" or "staking"
        QTest::addColumn<bool>("answer");   // the handler of requireUnlock unlocks, or cancels
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("lockedAfter");
        QTest::newRow("unencrypted") << "plain" << true << false << true << false;
        QTest::newRow("unlocked") << "unlocked" << true << false << true << false;
        QTest::newRow("locked, cancelled") << "locked" << false << true << false << true;
        QTest::newRow("locked, unlocked") << "locked" << true << true << true << true;
        QTest::newRow("staking only, unlocked") << "staking" << true << true << true << true;
    }
    void requestUnlock()
    {
        QFETCH(QString, state);
        QFETCH(bool, answer);
        Fixture f;
        if (state != "plain") QVERIFY(f.model->setWalletEncrypted(true, PASSPHRASE));
        if (state == "unlocked" || state == "staking")
            QVERIFY(f.model->setWalletLocked(false, PASSPHRASE, state == "staking"));
        QCOMPARE(f.wallet.IsLocked(), state == "locked");

        bool fAsked = false;
        connect(
            f.model.get(), &WalletModel::requireUnlock, this,
            [&] {
                fAsked = true;
                // Keys unlocked for staking only are locked before the user is asked; the flag itself stays
                // until the next unlock sets it.
                QVERIFY(f.wallet.IsLocked());
                if (answer) QVERIFY(f.model->setWalletLocked(false, PASSPHRASE));
            },
            Qt::DirectConnection);
        {
            WalletModel::UnlockContext ctx = f.model->requestUnlock();
            QTEST(fAsked, "asked");
            QTEST(ctx.isValid(), "valid");
            QCOMPARE(f.wallet.IsLocked(), !ctx.isValid());
            QVERIFY(!fWalletUnlockStakingOnly);
        }
        QTEST(f.wallet.IsLocked(), "lockedAfter");
        QVERIFY(!fWalletUnlockStakingOnly);
    }

    // An unencrypted wallet announces nothing; encrypting announces the locked state once, and each real unlock
    // and lock once more, while a refused unlock announces nothing.
    void encryptionStatusOncePerLockOrUnlock()
    {
        Fixture f;
        QSignalSpy spy(f.model.get(), &WalletModel::encryptionStatusChanged);
        QVERIFY(!f.model->setWalletLocked(true));
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 0);

        QVERIFY(f.model->setWalletEncrypted(true, PASSPHRASE));
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.takeFirst()[0].toInt(), int(WalletModel::WalletLocked));
        QVERIFY(f.wallet.IsLocked());

        QVERIFY(!f.model->setWalletLocked(false, SecureString("wrong")));
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 0);

        QVERIFY(f.model->setWalletLocked(false, PASSPHRASE));
        QCoreApplication::processEvents();
        QVERIFY(!f.wallet.IsLocked());
        QVERIFY(f.model->setWalletLocked(true));
        QCoreApplication::processEvents();
        QVERIFY(f.wallet.IsLocked());
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy[0][0].toInt(), int(WalletModel::WalletUnlocked));
        QCOMPARE(spy[1][0].toInt(), int(WalletModel::WalletLocked));
    }

    // Two wallet transactions between two ticks, with the chain standing still: the next tick reads the balances
    // once and reports both payments in one balanceChanged; a tick after it reports nothing.
    void twoTransactionsOneBalanceChange()
    {
        qttest::CTestChain chain;
        CBlock block;
        CBlockIndex* pindex = chain.Extend(block);
        {
            Fixture f;
            QSignalSpy spy(f.model.get(), &WalletModel::balanceChanged);
            // The first tick takes the chain's height; the empty wallet's balances equal the initial ones.
            f.model->pollBalanceChanged();
            QCOMPARE(spy.count(), 0);

            const CTransaction tx1 = PaymentTo(f.wallet, 2 * COIN_, 0x71), tx2 = PaymentTo(f.wallet, 3 * COIN_, 0x72);
            block.vtx = {tx1, tx2};
            f.wallet.SyncTransaction(tx1, pindex, &block);
            f.wallet.SyncTransaction(tx2, pindex, &block);
            QCoreApplication::processEvents();
            QCOMPARE(spy.count(), 0);

            f.model->pollBalanceChanged();
            QCOMPARE(spy.count(), 1);
            QCOMPARE(spy[0][0].value<interfaces::WalletBalances>().nBalance, 5 * COIN_);
            QCOMPARE(spy[0][0].value<interfaces::WalletBalances>().nBalance, f.wallet.GetBalance());
            f.model->pollBalanceChanged();
            QCOMPARE(spy.count(), 1);
        }
    }
};

CORVANE_QT_TEST(WalletModelWalletTests)
#include "walletmodel_wallet_tests.moc"
