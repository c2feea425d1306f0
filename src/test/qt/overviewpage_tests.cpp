// The overview page over a wallet model on a fake wallet: each balance label in the display unit and a unit change
// reformatting them, the watch-only column following the wallet's watch-only scripts, the rows that hide while
// zero, the recent list's cap and order, a click on a recent row naming the row of the transaction table, and the
// out-of-sync warnings.
#include "qt/pages/overviewpage.h"

#include "qt/models/optionsmodel.h"
#include "qt/models/transactiontablemodel.h"
#include "qt/models/walletmodel.h"
#include "qt/util/corvaneunits.h"
#include "qt/util/platformstyle.h"
#include "test/qt/columntexts.h"
#include "test/qt/corethread.h"
#include "test/qt/fakenode.h"
#include "test/qt/fakewallet.h"
#include "test/qt/pagewalletmodel.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/wallettxfixture.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace qttest;

namespace {

interfaces::WalletBalances Balances(CAmount nWatchImmature, CAmount nWatchStake, unsigned int nDonation)
{
    interfaces::WalletBalances b;
    b.nBalance = 123456789012;
    b.nUnconfirmed = 200000000;
    b.nImmature = 0;
    b.nStake = 0;
    b.nWatchOnlyBalance = 500000000;
    b.nWatchOnlyUnconfirmed = 60000000;
    b.nWatchOnlyImmature = nWatchImmature;
    b.nWatchOnlyStake = nWatchStake;
    b.nDonationPercentage = nDonation;
    return b;
}

interfaces::WalletTx Received(int nSeed, int64_t nTime)
{
    return MakeWalletTx(nSeed, TxKind::Normal, {MINE_NONE},
                        {{nSeed * COIN_C, MINE_SPENDABLE, "addr" + std::to_string(nSeed)}}, 0, nSeed * COIN_C, nTime);
}

} // namespace

class OverviewPageTests : public QObject
{
    Q_OBJECT

    qttest::PageHost host;

    // A page on a wallet model over a fake wallet the test keeps a view of (the model owns it).
    struct Page : qttest::PageWalletModel {
        OverviewPage page;

        Page(OverviewPageTests& t, const std::function<void(FakeWallet&)>& setup = {})
            : PageWalletModel(t.host, CorvaneUnits::CORV, setup), page(t.host.platformStyle.get())
        {
            page.setWalletModel(model.get());
        }
        QLabel* label(const char* name) const { return page.findChild<QLabel*>(name); }
        QString text(const char* name) const { return label(name)->text(); }
        bool shown(const char* name) const { return !page.findChild<QWidget*>(name)->isHidden(); }
        QListView* list() const { return page.findChild<QListView*>("listTransactions"); }
        // New balances, as the model's poll reports them after a new block.
        void newBalances(const interfaces::WalletBalances& balances)
        {
            wallet->balances = balances;
            wallet->nNumBlocks++;
            model->pollBalanceChanged();
        }
    };

    static QString Fmt(int unit, CAmount amount)
    {
        return CorvaneUnits::formatWithUnit(unit, amount, false, CorvaneUnits::AlwaysSeparators);
    }

private Q_SLOTS:
    void initTestCase()
    {
        Q_INIT_RESOURCE(corvane);
        qRegisterMetaType<CAmount>("CAmount");
    }

    // Each label shows its amount in the display unit, the totals add up, and a unit change rewrites them all.
    void balancesInDisplayUnit()
    {
        Page p(*this, [](FakeWallet& w) { w.fHaveWatchOnly = true; });
        QSignalSpy spy(p.model.get(), &WalletModel::balanceChanged);
        p.newBalances(Balances(30000000, 40000000, 20));
        QCOMPARE(spy.count(), 1);

        // Grouped in thin spaces even below five digits, without a plus sign.
        QCOMPARE(p.text("labelBalance"), QString::fromUtf8("1\u2009234.56789012 CORV"));
        for (int unit : {int(CorvaneUnits::CORV), int(CorvaneUnits::mCORV)}) {
            if (unit != CorvaneUnits::CORV) p.options.setDisplayUnit(unit);
            const struct {
                const char* label;
                CAmount amount;
            } cases[] = {
                {"labelBalance", 123456789012},
                {"labelUnconfirmed", 200000000},
                {"labelImmature", 0},
                {"labelStake", 0},
                {"labelTotal", 123456789012 + 200000000},
                {"labelWatchAvailable", 500000000},
                {"labelWatchPending", 60000000},
                {"labelWatchImmature", 30000000},
                {"labelWatchStake", 40000000},
                {"labelWatchTotal", 500000000 + 60000000 + 30000000 + 40000000},
            };
            for (const auto& c : cases)
                QCOMPARE(p.text(c.label), Fmt(unit, c.amount));
        }
        QCOMPARE(p.text("labelDonations"), QString("20% of stake rewards"));

        // A watch-only immature or stake amount shows its row, with the spendable one beside it.
        for (const char* name : {"labelImmature", "labelImmatureText", "labelWatchImmature", "labelStake",
                                 "labelStakeText", "labelWatchStake", "labelDonations", "labelDonationsText"})
            QVERIFY2(p.shown(name), name);

        // Zero rows hide again.
        p.newBalances(Balances(0, 0, 0));
        for (const char* name : {"labelImmature", "labelImmatureText", "labelWatchImmature", "labelStake",
                                 "labelStakeText", "labelWatchStake", "labelDonations", "labelDonationsText"})
            QVERIFY2(!p.shown(name), name);
    }

    // A unit change before any balance came shows no amount; the form's placeholders stay.
    void unitChangeBeforeBalances()
    {
        OptionsModel options(host.node);
        options.setDisplayUnit(CorvaneUnits::CORV);
        OverviewPage page(host.platformStyle.get());
        const QString placeholder = page.findChild<QLabel*>("labelBalance")->text();
        QCOMPARE(placeholder, QString::fromUtf8("0.000\u2009000\u200900 CORV"));
        options.setDisplayUnit(CorvaneUnits::mCORV);
        QCOMPARE(page.findChild<QLabel*>("labelBalance")->text(), placeholder);
    }

    // Without watch-only scripts the watch-only column is hidden; the wallet's notice brings it back.
    void watchOnlyColumnFollowsWallet()
    {
        Page p(*this);
        const char* column[] = {"labelSpendable",      "labelWatchonly",    "lineWatchBalance",
                                "labelWatchAvailable", "labelWatchPending", "labelWatchTotal"};
        for (const char* name : column)
            QVERIFY2(!p.shown(name), name);

        OnCoreThreadAndDeliver([&] { p.wallet->watchOnlyChanged.fire(true); });
        for (const char* name : column)
            QVERIFY2(p.shown(name), name);
        // The immature and stake labels keep what the balances decided: both zero here.
        QVERIFY(!p.shown("labelWatchImmature"));
        QVERIFY(!p.shown("labelWatchStake"));

        // Hiding the column hides those two as well, even when not zero.
        p.newBalances(Balances(30000000, 40000000, 0));
        QVERIFY(p.shown("labelWatchImmature"));
        OnCoreThreadAndDeliver([&] { p.wallet->watchOnlyChanged.fire(false); });
        for (const char* name : column)
            QVERIFY2(!p.shown(name), name);
        QVERIFY(!p.shown("labelWatchImmature"));
        QVERIFY(!p.shown("labelWatchStake"));
    }

    // The list shows the five newest transactions, newest first; a click names the row of the transaction table.
    void recentTransactions()
    {
        const int64_t T0 = 1700000000;
        Page p(*this, [&](FakeWallet& w) {
            // Ids order the table; times are shuffled against them.
            const int order[] = {3, 7, 1, 6, 2, 5, 4};
            for (int i = 0; i < 7; i++)
                AddTx(w, Received(i + 1, T0 + order[i] * 60), 3);
        });
        TransactionTableModel* table = p.model->getTransactionTableModel();
        QCOMPARE(table->rowCount(), 7);
        QAbstractItemModel* shown = p.list()->model();
        QVERIFY(shown);
        QCOMPARE(shown->rowCount(), OverviewPage::NUM_ITEMS);
        QCOMPARE(p.list()->modelColumn(), int(TransactionTableModel::AddressColumn));
        // Newest first: the times 7, 6, 5, 4, 3 minutes after T0, the transactions 2, 4, 6, 7, 1.
        QCOMPARE(ColumnTexts(*shown, 0, TransactionTableModel::AddressTextRole),
                 QStringList({"addr2", "addr4", "addr6", "addr7", "addr1"}));

        QSignalSpy clicked(&p.page, &OverviewPage::transactionClicked);
        p.page.resize(600, 400);
        p.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.page));
        const QModelIndex second = shown->index(1, TransactionTableModel::AddressColumn);
        const QRect rect = p.list()->visualRect(second);
        QVERIFY(rect.isValid());
        QTest::mouseClick(p.list()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QCOMPARE(clicked.count(), 1);
        const QModelIndex source = clicked.takeFirst()[0].value<QModelIndex>();
        QCOMPARE(source.model(), static_cast<const QAbstractItemModel*>(table));
        QCOMPARE(source.data(TransactionTableModel::AddressTextRole).toString(), QString("addr4"));
        QCOMPARE(source.column(), int(TransactionTableModel::AddressColumn));
        p.page.hide();
    }

    // Both warnings start shown, follow showOutOfSyncWarning, and a click on either asks for the sync details.
    void outOfSyncWarnings()
    {
        OverviewPage page(host.platformStyle.get());
        QPushButton* wallet = page.findChild<QPushButton*>("labelWalletStatus");
        QPushButton* transactions = page.findChild<QPushButton*>("labelTransactionsStatus");
        QVERIFY(!wallet->isHidden() && !transactions->isHidden());
        page.showOutOfSyncWarning(false);
        QVERIFY(wallet->isHidden() && transactions->isHidden());
        page.showOutOfSyncWarning(true);
        QVERIFY(!wallet->isHidden() && !transactions->isHidden());

        QSignalSpy spy(&page, &OverviewPage::outOfSyncWarningClicked);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTest::mouseClick(wallet, Qt::LeftButton);
        QTest::mouseClick(transactions, Qt::LeftButton);
        QCOMPARE(spy.count(), 2);
    }
};

CORVANE_QT_TEST(OverviewPageTests)
#include "overviewpage_tests.moc"
