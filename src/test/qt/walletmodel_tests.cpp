// The wallet model against a fake wallet: the balance poll (one check however many notifications came, none while
// a core lock is busy, nothing for unchanged amounts, watch-only amounts hidden without watch-only scripts), the
// encryption state announced once per change, the unlock contexts in every state of the wallet, and the wallet's
// notifications reaching the model from a core thread.
#include "qt/models/walletmodel.h"

#include "interfaces/wallet.h"
#include "test/qt/corethread.h"
#include "test/qt/fakewallet.h"
#include "test/qt/fakewalletmodel.h"
#include "test/qt/qttest_registry.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

using Status = interfaces::EncryptionStatus;

const SecureString PASSPHRASE("correct horse");

interfaces::WalletBalances Balances(CAmount nBalance, CAmount nWatchOnly = 0)
{
    interfaces::WalletBalances balances;
    balances.nBalance = nBalance;
    balances.nUnconfirmed = 2;
    balances.nImmature = 3;
    balances.nStake = 4;
    balances.nWatchOnlyBalance = nWatchOnly;
    balances.nWatchOnlyUnconfirmed = nWatchOnly ? 6 : 0;
    balances.nWatchOnlyImmature = nWatchOnly ? 7 : 0;
    balances.nWatchOnlyStake = nWatchOnly ? 8 : 0;
    balances.nDonationPercentage = 5;
    return balances;
}

// A model over a fake wallet the test keeps a view of (the model owns it).
struct Fixture : qttest::FakeWalletModel {
    using FakeWalletModel::FakeWalletModel;
    // A transaction notification from a core thread, delivered.
    void txChanged()
    {
        qttest::OnCoreThreadAndDeliver(
            [this] { wallet->transactionChanged.fire(uint256(), interfaces::TxChange::New); });
    }
};

} // namespace

class WalletModelTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<CAmount>("CAmount"); }

    // However many transactions changed since the last tick, one tick reads once and reports once.
    void notificationsCoalesceIntoOneCheck()
    {
        Fixture f;
        f.wallet->balances = Balances(100);
        QSignalSpy spy(f.model.get(), &WalletModel::balanceChanged);
        f.model->pollBalanceChanged();
        QCOMPARE(f.wallet->nBalanceReads, 0); // the chain did not move and nothing changed

        f.wallet->nBalanceReads = 0;
        f.txChanged();
        f.txChanged();
        f.model->pollBalanceChanged();
        f.model->pollBalanceChanged();
        QCOMPARE(f.wallet->nBalanceReads, 1);
        QCOMPARE(spy.count(), 1);
        const QList<QVariant> args = spy.takeFirst();
        QCOMPARE(args.size(), 1);
        const auto reported = args[0].value<interfaces::WalletBalances>();
        QCOMPARE(reported.nBalance, CAmount(100));
        QCOMPARE(reported.nStake, CAmount(4));
        QCOMPARE(reported.nDonationPercentage, 5u);

        // A new block is a reason to look too; the same amounts again are no news.
        f.wallet->nNumBlocks = 1;
        f.model->pollBalanceChanged();
        QCOMPARE(f.wallet->nBalanceReads, 2);
        QCOMPARE(spy.count(), 0);
        // A changed donation share alone is no change of the balances.
        f.wallet->balances.nDonationPercentage = 50;
        f.txChanged();
        f.model->pollBalanceChanged();
        QCOMPARE(spy.count(), 0);
    }

    // While a core thread holds cs_main or the wallet's lock the tick is skipped, and the pending check is kept.
    void busyLocksSkipTheTick()
    {
        Fixture f;
        f.wallet->balances = Balances(100);
        QSignalSpy spy(f.model.get(), &WalletModel::balanceChanged);
        f.wallet->fLocksBusy = true;
        f.txChanged();
        f.wallet->nNumBlocks = 7;
        f.model->pollBalanceChanged();
        f.model->pollBalanceChanged();
        QCOMPARE(f.wallet->nBalanceReads, 0);
        QCOMPARE(spy.count(), 0);

        f.wallet->fLocksBusy = false;
        f.model->pollBalanceChanged();
        QCOMPARE(spy.count(), 1);
        f.model->pollBalanceChanged();
        QCOMPARE(f.wallet->nBalanceReads, 1);
    }

    // Without watch-only scripts their amounts are reported as 0; the flag follows the wallet's notification.
    void watchOnlyAmountsNeedWatchOnlyScripts()
    {
        Fixture f;
        f.wallet->balances = Balances(100, 50);
        QSignalSpy spy(f.model.get(), &WalletModel::balanceChanged);
        QSignalSpy watchSpy(f.model.get(), &WalletModel::notifyWatchonlyChanged);
        f.txChanged();
        f.model->pollBalanceChanged();
        QCOMPARE(spy.count(), 1);
        auto reported = spy.takeFirst()[0].value<interfaces::WalletBalances>();
        for (CAmount nWatchOnly : {reported.nWatchOnlyBalance, reported.nWatchOnlyUnconfirmed,
                                   reported.nWatchOnlyImmature, reported.nWatchOnlyStake})
            QCOMPARE(nWatchOnly, CAmount(0));
        QVERIFY(!f.model->haveWatchOnly());

        qttest::OnCoreThreadAndDeliver([&] { f.wallet->watchOnlyChanged.fire(true); });
        QCOMPARE(watchSpy.count(), 1);
        QCOMPARE(watchSpy.takeFirst()[0].toBool(), true);
        QVERIFY(f.model->haveWatchOnly());
        // The flag alone does not make the model look again.
        f.model->pollBalanceChanged();
        QCOMPARE(spy.count(), 0);
        f.txChanged();
        f.model->pollBalanceChanged();
        QCOMPARE(spy.count(), 1);
        reported = spy.takeFirst()[0].value<interfaces::WalletBalances>();
        QCOMPARE(reported.nWatchOnlyBalance, CAmount(50));
        QCOMPARE(reported.nWatchOnlyStake, CAmount(8));

        // A wallet with watch-only scripts from the start shows them at once.
        Fixture g([](qttest::FakeWallet& w) { w.fHaveWatchOnly = true; });
        QVERIFY(g.model->haveWatchOnly());
    }

    // Only a change of the key store's state is announced: an unencrypted wallet never, an encrypted one at its
    // first notification, and then once per lock or unlock.
    void encryptionStatusAnnouncedOncePerChange()
    {
        Fixture f;
        QSignalSpy spy(f.model.get(), &WalletModel::encryptionStatusChanged);
        f.model->updateStatus();
        QCOMPARE(spy.count(), 0);

        QVERIFY(!f.model->setWalletEncrypted(false, PASSPHRASE));
        QCOMPARE(int(f.wallet->status), int(Status::Unencrypted));

        QVERIFY(f.model->setWalletEncrypted(true, PASSPHRASE));
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.takeFirst()[0].toInt(), int(WalletModel::WalletLocked));
        f.model->updateStatus();
        QCOMPARE(spy.count(), 0);

        QVERIFY(!f.model->setWalletEncrypted(false, PASSPHRASE)); // decryption is never offered
        QVERIFY(f.model->setWalletLocked(false, PASSPHRASE));
        QCoreApplication::processEvents();
        QVERIFY(f.model->setWalletLocked(true));
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy[0][0].toInt(), int(WalletModel::WalletUnlocked));
        QCOMPARE(spy[1][0].toInt(), int(WalletModel::WalletLocked));

        // Unlocked for staking only counts as unlocked.
        QVERIFY(f.model->setWalletLocked(false, PASSPHRASE, true));
        QCOMPARE(f.model->getEncryptionStatus(), WalletModel::WalletUnlocked);
        QVERIFY(f.model->isUnlockStakingOnly());
        QVERIFY(!f.model->setWalletLocked(false, SecureString("wrong")));
    }

    // requestUnlock in every state of the wallet: whether the context is valid, whether the user was asked, and
    // what the wallet is left as once the context ends.
    void requestUnlock_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("stakingOnly"); // of the wallet's present unlock
        QTest::addColumn<QString>("answer");   // the dialog: "cancel", "unlock" or "staking"
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("relocks"); // when the context ends
        QTest::addColumn<int>("statusAfter");
        const int plain = int(Status::Unencrypted), locked = int(Status::Locked), unlocked = int(Status::Unlocked),
                  staking = int(Status::UnlockedForStakingOnly);
        QTest::newRow("unencrypted") << plain << false << "unlock" << false << true << false << plain;
        QTest::newRow("unlocked") << unlocked << false << "unlock" << false << true << false << unlocked;
        QTest::newRow("locked, cancelled") << locked << false << "cancel" << true << false << false << locked;
        QTest::newRow("locked, unlocked") << locked << false << "unlock" << true << true << true << locked;
        QTest::newRow("locked, unlocked for staking")
            << locked << false << "staking" << true << true << false << staking;
        QTest::newRow("staking only, unlocked") << staking << true << "unlock" << true << true << true << locked;
        QTest::newRow("staking only, cancelled") << staking << true << "cancel" << true << false << false << locked;
        QTest::newRow("staking only, staking again")
            << staking << true << "staking" << true << true << false << staking;
    }
    void requestUnlock()
    {
        QFETCH(int, status);
        QFETCH(bool, stakingOnly);
        QFETCH(QString, answer);
        Fixture f([&](qttest::FakeWallet& w) {
            w.status = Status(status);
            w.fStakingOnlyFlag = stakingOnly;
            w.strPassphrase = PASSPHRASE;
        });
        bool fAsked = false;
        connect(f.model.get(), &WalletModel::requireUnlock, this, [&] {
            fAsked = true;
            QCOMPARE(int(f.wallet->status), int(Status::Locked));
            if (answer != "cancel") f.model->setWalletLocked(false, PASSPHRASE, answer == "staking");
        });
        {
            WalletModel::UnlockContext ctx = f.model->requestUnlock();
            QTEST(fAsked, "asked");
            QTEST(ctx.isValid(), "valid");
            // Handed on, the context still relocks once, from its new holder.
            WalletModel::UnlockContext moved(std::move(ctx));
            QTEST(moved.isValid(), "valid");
            f.wallet->vCalls.clear();
        }
        QTEST(int(f.wallet->status), "statusAfter");
        QFETCH(bool, relocks);
        QCOMPARE(f.wallet->vCalls, relocks ? std::vector<std::string>{"lock"} : std::vector<std::string>{});
    }

    // The wallet's notifications arrive from core threads as queued calls: progress is re-emitted and the
    // address book's is taken.
    void notificationsFromCoreThreads()
    {
        Fixture f;
        QCOMPARE(f.wallet->handlerCount(), size_t(7)); // the model's five and its transaction table's two
        QSignalSpy spy(f.model.get(), &WalletModel::showProgress);
        qttest::OnCoreThread([&] {
            f.wallet->showProgress.fire(std::string("Rescanning..."), 40);
            f.wallet->addressBookChanged.fire(std::string("addr"), std::string("label"), true, std::string("receive"),
                                              interfaces::TxChange::New);
        });
        QCOMPARE(spy.count(), 0); // not before the GUI thread runs its events
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy[0][0].toString(), QString("Rescanning..."));
        QCOMPARE(spy[0][1].toInt(), 40);
    }

    void passThroughs()
    {
        Fixture f([](qttest::FakeWallet& w) {
            w.fHDEnabled = true;
            w.balances = Balances(100, 50);
        });
        QVERIFY(f.model->hdEnabled());
        const interfaces::WalletBalances balances = f.model->getBalances();
        QCOMPARE(balances.nBalance, CAmount(100));
        QCOMPARE(balances.nWatchOnlyStake, CAmount(8));
        QCOMPARE(balances.nDonationPercentage, 5u);
        QVERIFY(f.model->backupWallet("/tmp/backup.dat"));
        QVERIFY(!f.model->backupWallet("/nonexistent/backup.dat"));
        QCOMPARE(f.wallet->vBackups, (std::vector<std::string>{"/tmp/backup.dat", "/nonexistent/backup.dat"}));
    }
};

CORVANE_QT_TEST(WalletModelTests)

#include "walletmodel_tests.moc"
