// The overview's recent list over a live transaction table: always the rows the history's filter with its defaults,
// sorted newest first and cut to five, would show (that filter runs beside it as the reference), while the wallet
// adds, removes and confirms transactions and a mixed one is lost to a double spend; Qt's model tester watches it,
// and a view's index of a row still shown follows the row.
#include "qt/models/recenttransactionsproxy.h"

#include "qt/models/transactionfilterproxy.h"
#include "qt/models/transactiontablemodel.h"
#include "qt/models/walletmodel.h"
#include "test/qt/columntexts.h"
#include "test/qt/corethread.h"
#include "test/qt/fakewalletmodel.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/wallettxfixture.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QTest>
#include <QTimer>

#include <string>

using namespace qttest;

namespace {

const int64_t T0 = 1700000000;

interfaces::WalletTx Received(int nSeed, int64_t nTime)
{
    return MakeWalletTx(nSeed, TxKind::Normal, {MINE_NONE}, {{COIN_C, MINE_SPENDABLE, "r" + std::to_string(nSeed)}}, 0,
                        COIN_C, nTime);
}

// A mixed transaction: an input of ours, one of someone else's.
interfaces::WalletTx Mixed(int nSeed, int64_t nTime)
{
    return MakeWalletTx(nSeed, TxKind::Normal, {MINE_SPENDABLE, MINE_NONE},
                        {{COIN_C, MINE_NONE, "m" + std::to_string(nSeed)}}, 2 * COIN_C, 0, nTime);
}

QStringList Shown(const QAbstractItemModel& model)
{
    return ColumnTexts(model, TransactionTableModel::AddressColumn, TransactionTableModel::TxHashTextRole);
}

} // namespace

class RecentTransactionsProxyTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<CAmount>("CAmount"); }

    void newestRowsAsTheFilterShowsThem()
    {
        uint256 hashMixed, hashNewest;
        FakeWalletModel f([&](FakeWallet& w) {
            w.nNumBlocks = 100;
            // Times shuffled against the ids, three of them equal.
            const int order[] = {3, 7, 1, 6, 2, 6, 4, 6, 5};
            for (int i = 0; i < 9; i++)
                AddTx(w, Received(i + 1, T0 + order[i] * 60), 3);
            hashMixed = AddTx(w, Mixed(20, T0 + 8 * 60), 3);
            AddTx(w, Mixed(21, T0 + 9 * 60), 3);
            w.mapTxStatus[AddTx(w, Mixed(22, T0 + 10 * 60), 3)].nDepth = -1; // conflicted: never shown
        });
        f.model->findChild<QTimer*>()->stop();
        f.model->pollBalanceChanged();
        TransactionTableModel* table = f.model->getTransactionTableModel();

        TransactionFilterProxy reference;
        reference.setSourceModel(table);
        reference.setLimit(5);
        reference.setDynamicSortFilter(true);
        reference.setSortRole(Qt::EditRole);
        reference.sort(TransactionTableModel::DateColumn, Qt::DescendingOrder);
        RecentTransactionsProxy recent(5);
        recent.setSourceModel(table);
        QAbstractItemModelTester tester(&recent, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(recent.rowCount(), 5);
        QCOMPARE(Shown(recent), Shown(reference));
        QCOMPARE(recent.index(0, 0).data(TransactionTableModel::RecordTypeRole).toInt(), int(TransactionRecord::Other));
        for (int row = 0; row < recent.rowCount(); row++) {
            const QModelIndex source = recent.mapToSource(recent.index(row, TransactionTableModel::AddressColumn));
            QCOMPARE(source.model(), static_cast<const QAbstractItemModel*>(table));
            QCOMPARE(recent.mapFromSource(source).row(), row);
        }

        // A view's index of the second row follows it down when a newer row comes in above.
        const QPersistentModelIndex second(recent.index(1, 0));
        const QString strSecond = second.data(TransactionTableModel::TxHashTextRole).toString();
        const auto notify = [&](const uint256& hash, interfaces::TxChange change) {
            OnCoreThreadAndDeliver([&] { f.wallet->transactionChanged.fire(hash, change); });
            QCOMPARE(Shown(recent), Shown(reference));
        };
        hashNewest = AddTx(*f.wallet, Received(30, T0 + 20 * 60), 0);
        notify(hashNewest, interfaces::TxChange::New);
        QCOMPARE(recent.index(0, 0).data(TransactionTableModel::TxHashTextRole).toString(),
                 QString::fromStdString(hashNewest.GetHex()));
        QCOMPARE(second.row(), 2);
        QCOMPARE(second.data(TransactionTableModel::TxHashTextRole).toString(), strSecond);

        // Older rows coming and going leave the list as it is; a shown one going brings the next in.
        const uint256 hashOld = AddTx(*f.wallet, Received(31, T0), 3);
        notify(hashOld, interfaces::TxChange::New);
        f.wallet->mapWalletTxs.erase(hashOld);
        notify(hashOld, interfaces::TxChange::Deleted);
        f.wallet->mapWalletTxs.erase(hashNewest);
        notify(hashNewest, interfaces::TxChange::Deleted);

        // The shown mixed row lost to a double spend, in the next block: it leaves the list.
        f.wallet->mapTxStatus[hashMixed].nDepth = -1;
        notify(hashMixed, interfaces::TxChange::Updated);
        for (auto& entry : f.wallet->mapTxStatus)
            entry.second.nChainHeight = 101;
        f.wallet->nNumBlocks = 101;
        f.model->pollBalanceChanged();
        QCOMPARE(Shown(recent), Shown(reference));
        QVERIFY(!Shown(recent).contains(QString::fromStdString(hashMixed.GetHex())));

        // Fewer rows than the limit: all of them.
        for (int i = 1; i <= 9; i++) {
            const uint256 hash = Received(i, T0).tx.GetHash();
            f.wallet->mapWalletTxs.erase(hash);
            notify(hash, interfaces::TxChange::Deleted);
        }
        QCOMPARE(recent.rowCount(), 1);
    }
};

CORVANE_QT_TEST(RecentTransactionsProxyTests)
#include "recenttransactionsproxy_tests.moc"
