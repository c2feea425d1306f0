// The transaction table over a fake wallet: rows kept in id order while the wallet's notifications add, change and
// remove them (checked by Qt's model tester), a rescan's burst applied at its end with only its last rows announced,
// statuses refreshed only when the wallet answers without waiting, and the cells and roles of a few kinds of row.
#include "qt/models/transactiontablemodel.h"

#include "qt/models/optionsmodel.h"
#include "qt/models/transactionfilterproxy.h"
#include "qt/models/walletmodel.h"
#include "qt/util/corvaneunits.h"
#include "qt/util/platformstyle.h"
#include "test/args_test_util.h"
#include "test/qt/corethread.h"
#include "test/qt/fakenode.h"
#include "test/qt/fakewalletmodel.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/wallettxfixture.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QCoreApplication>
#include <QIcon>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>
#include <set>
#include <utility>
#include <vector>

using namespace qttest;

namespace {

// A wallet model (and so a transaction table) over a fake wallet the test keeps a view of.
struct Fixture : qttest::FakeWalletModel {
    explicit Fixture(const std::function<void(FakeWallet&)>& setup = {}, OptionsModel* options = nullptr,
                     const PlatformStyle* style = nullptr)
        : FakeWalletModel(
              [&setup](FakeWallet& w) {
                  w.nNumBlocks = 100;
                  if (setup) setup(w);
              },
              options, style)
    {
        // The test polls by hand: a tick of the model's own timer would refresh cells in the middle of a check.
        model->findChild<QTimer*>()->stop();
        model->pollBalanceChanged(); // learns the chain height
    }
    TransactionTableModel* table() const { return model->getTransactionTableModel(); }
    // A notification as the core thread sends it, delivered.
    void notify(const uint256& hash, interfaces::TxChange change)
    {
        OnCoreThreadAndDeliver([&] { wallet->transactionChanged.fire(hash, change); });
    }
    QVariant cell(int row, int column, int role = Qt::DisplayRole) const
    {
        return table()->data(table()->index(row, column), role);
    }
};

interfaces::WalletTx Received(int nSeed, CAmount nValue, const std::string& strAddress = "addrR")
{
    return MakeWalletTx(nSeed, TxKind::Normal, {MINE_NONE}, {{nValue, MINE_SPENDABLE, strAddress}}, 0, nValue);
}

// A rescan on the core thread that finds nCount new receipts, seeds nFirstSeed on, each two deep, and has got as
// far as nProgress percent when it returns.
void RescanOnCoreThread(Fixture& f, int nFirstSeed, int nCount, int nProgress)
{
    OnCoreThread([&] {
        f.wallet->showProgress.fire(std::string("Rescanning..."), 0);
        for (int i = 0; i < nCount; i++)
            f.wallet->transactionChanged.fire(AddTx(*f.wallet, Received(nFirstSeed + i, COIN_C), 2),
                                              interfaces::TxChange::New);
        f.wallet->showProgress.fire(std::string("Rescanning..."), nProgress);
    });
}

// A payment of two outputs to others and one change output, fee 1 CORV.
interfaces::WalletTx Sent(int nSeed)
{
    return MakeWalletTx(
        nSeed, TxKind::Normal, {MINE_SPENDABLE},
        {{3 * COIN_C, MINE_NONE, "addrP"}, {2 * COIN_C, MINE_SPENDABLE, "addrC"}, {4 * COIN_C, MINE_NONE, "addrQ"}},
        10 * COIN_C, 2 * COIN_C);
}

bool SortedById(const TransactionTableModel& table)
{
    for (int i = 1; i < table.rowCount(); i++) {
        const uint256 a =
            uint256S(table.data(table.index(i - 1, 0), TransactionTableModel::TxHashTextRole).toString().toStdString());
        const uint256 b =
            uint256S(table.data(table.index(i, 0), TransactionTableModel::TxHashTextRole).toString().toStdString());
        if (b < a) return false;
    }
    return true;
}

} // namespace

class TransactionTableModelTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        Q_INIT_RESOURCE(corvane);
        qRegisterMetaType<CAmount>("CAmount");
    }

    // Rows follow the notifications and stay sorted by id, with the rows of one transaction together.
    void rowsFollowTheWallet()
    {
        uint256 hashSent;
        Fixture f([&](FakeWallet& w) {
            AddTx(w, Received(1, COIN_C), 3);
            hashSent = AddTx(w, Sent(2), 12);
        });
        TransactionTableModel* table = f.table();
        QAbstractItemModelTester tester(table, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->columnCount(), 6);
        QVERIFY(SortedById(*table));

        QSignalSpy inserted(table, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(table, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(table, &QAbstractItemModel::dataChanged);
        // Several new transactions; an updated one that has no rows yet counts as new.
        std::vector<uint256> vNew;
        for (int i = 10; i < 16; i++)
            vNew.push_back(AddTx(*f.wallet, Received(i, i * COIN_C), 1));
        for (size_t i = 0; i < vNew.size(); i++)
            f.notify(vNew[i], i == 0 ? interfaces::TxChange::Updated : interfaces::TxChange::New);
        QCOMPARE(table->rowCount(), 9);
        QCOMPARE(inserted.count(), 6);
        QVERIFY(SortedById(*table));

        // Repeated news change nothing; an update of shown rows refreshes all their cells.
        f.notify(vNew[1], interfaces::TxChange::New);
        QCOMPARE(table->rowCount(), 9);
        f.notify(hashSent, interfaces::TxChange::Updated);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().column(), 0);
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>().column(), 5);
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row() - changed.at(0).at(0).value<QModelIndex>().row(), 1);

        // A transaction that is no longer shown loses its rows, however the change is reported.
        f.wallet->mapWalletTxs.erase(hashSent);
        f.notify(hashSent, interfaces::TxChange::Updated);
        QCOMPARE(table->rowCount(), 7);
        f.wallet->mapWalletTxs.erase(vNew[2]);
        f.notify(vNew[2], interfaces::TxChange::Deleted);
        f.notify(vNew[2], interfaces::TxChange::Deleted); // not in the model any more: ignored
        QCOMPARE(table->rowCount(), 6);
        QCOMPARE(removed.count(), 2);
        QVERIFY(SortedById(*table));

        // A generated coin whose block left the chain is no row at all.
        interfaces::WalletTx wtxStake =
            MakeWalletTx(30, TxKind::CoinStake, {MINE_SPENDABLE}, {{2 * COIN_C, MINE_SPENDABLE, "addrS"}}, COIN_C, 0);
        wtxStake.nDepth = 0;
        f.notify(AddTx(*f.wallet, wtxStake, 0), interfaces::TxChange::New);
        QCOMPARE(table->rowCount(), 6);
    }

    // A rescan's notifications wait for its end, arrive in one burst and only the last ten are announced.
    void rescanBurstAnnouncesItsLastTen()
    {
        Fixture f;
        TransactionTableModel* table = f.table();
        std::vector<bool> vAnnounced;
        connect(table, &QAbstractItemModel::rowsInserted, table,
                [&] { vAnnounced.push_back(!table->processingQueuedTransactions()); });
        RescanOnCoreThread(f, 100, 25, 50);
        QCoreApplication::processEvents();
        QCOMPARE(table->rowCount(), 0);
        OnCoreThreadAndDeliver([&] { f.wallet->showProgress.fire(std::string("Rescanning..."), 100); });
        QCOMPARE(table->rowCount(), 25);
        QCOMPARE(int(vAnnounced.size()), 25);
        QCOMPARE(int(std::count(vAnnounced.begin(), vAnnounced.end(), true)), 10);
        QVERIFY(!vAnnounced[14] && vAnnounced[15]);
        QVERIFY(!table->processingQueuedTransactions());

        // A small burst is announced whole.
        vAnnounced.clear();
        RescanOnCoreThread(f, 200, 3, 100);
        QCoreApplication::processEvents();
        QCOMPARE(vAnnounced, std::vector<bool>({true, true, true}));
    }

    // Notifications that come while the wallet's locks are busy wait, in order and as quiet as they came, until a
    // later try finds the wallet free: the GUI thread never waits for a block to connect.
    void changesWaitWhileTheWalletIsBusy()
    {
        Fixture f;
        TransactionTableModel* table = f.table();
        std::vector<bool> vAnnounced;
        connect(table, &QAbstractItemModel::rowsInserted, table,
                [&] { vAnnounced.push_back(!table->processingQueuedTransactions()); });
        f.wallet->fTxBusy = true;
        f.notify(AddTx(*f.wallet, Received(1, COIN_C), 1), interfaces::TxChange::New);
        table->setProcessingQueuedTransactions(true);
        f.notify(AddTx(*f.wallet, Received(2, COIN_C), 1), interfaces::TxChange::New);
        table->setProcessingQueuedTransactions(false);
        QTest::qWait(3 * 20);
        QCOMPARE(table->rowCount(), 0);

        f.wallet->fTxBusy = false;
        QTRY_COMPARE(table->rowCount(), 2);
        QCOMPARE(vAnnounced, std::vector<bool>({true, false}));
    }

    // A row painted while the core holds a lock keeps its old status; a later fetch after the height moved
    // refreshes it.
    void statusRefreshNeverWaits()
    {
        uint256 hash;
        Fixture f([&](FakeWallet& w) { hash = AddTx(w, Received(1, COIN_C), 0); });
        TransactionTableModel* table = f.table();
        QCOMPARE(f.cell(0, 0, TransactionTableModel::StatusCodeRole).toInt(),
                 int(TransactionRecordStatus::Unconfirmed));

        f.wallet->mapTxStatus[hash] = MakeStatus(f.wallet->mapWalletTxs[hash], 2);
        f.wallet->mapTxStatus[hash].nChainHeight = 101;
        f.wallet->nNumBlocks = 101;
        f.wallet->fLocksBusy = true;
        f.model->pollBalanceChanged(); // busy: the height is not even learnt
        QCOMPARE(f.cell(0, 0, TransactionTableModel::StatusCodeRole).toInt(),
                 int(TransactionRecordStatus::Unconfirmed));

        f.wallet->fLocksBusy = false;
        QSignalSpy changed(table, &QAbstractItemModel::dataChanged);
        f.model->pollBalanceChanged();
        // The status and address columns are fetched again, nothing else.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().column(), int(TransactionTableModel::StatusColumn));
        QCOMPARE(changed.at(1).at(0).value<QModelIndex>().column(), int(TransactionTableModel::AddressColumn));
        QCOMPARE(f.cell(0, 0, TransactionTableModel::StatusCodeRole).toInt(), int(TransactionRecordStatus::Confirming));
    }

    // A new block fetches again only the rows whose status was computed and can still change: not the settled
    // confirmed ones (unless their transaction was reported changed meanwhile), not those never read; each run of
    // adjacent rows in one signal. A lower chain fetches every row again. Filtering and sorting by date compute no
    // status but those of mixed rows, the only ones the filter hides by status.
    void newBlockRefreshesUnsettledRows()
    {
        Fixture f([](FakeWallet& w) {
            for (int i = 0; i < 24; i++) {
                const int nDepth = i % 4 == 0 ? 0 : i % 4 == 1 ? 3 : 12; // unconfirmed, confirming, confirmed
                const uint256 hash = AddTx(w, Received(i + 1, COIN_C), nDepth);
                w.mapTxStatus[hash].nAdjustedTime += 1000;
            }
            const uint256 hashMined =
                AddTx(w, MakeWalletTx(50, TxKind::CoinBase, {}, {{50 * COIN_C, MINE_SPENDABLE, "addrM"}}, 0, 0), 3);
            w.mapTxStatus[hashMined].nBlocksToMaturity = 7;
            const uint256 hashMixed = AddTx(w,
                                            MakeWalletTx(51, TxKind::Normal, {MINE_SPENDABLE, MINE_NONE},
                                                         {{COIN_C, MINE_NONE, "addrX"}}, 2 * COIN_C, 0),
                                            12);
            w.mapTxStatus[hashMixed].nAdjustedTime += 1000;
        });
        TransactionTableModel* table = f.table();
        const auto record = [&](int row) {
            return static_cast<TransactionRecord*>(table->index(row, 0).internalPointer());
        };
        TransactionFilterProxy history;
        history.setSourceModel(table);
        history.setDynamicSortFilter(true);
        history.setSortRole(Qt::EditRole);
        history.sort(TransactionTableModel::DateColumn, Qt::DescendingOrder);
        QCOMPARE(history.rowCount(), 26);
        for (int row = 0; row < table->rowCount(); row++) {
            QCOMPARE(record(row)->status.chainHeight == -1, record(row)->type != TransactionRecord::Other);
        }

        // Read all rows but the last three.
        std::set<int> setUnsettled;
        for (int row = 0; row < table->rowCount() - 3; row++) {
            const int nState = f.cell(row, 0, TransactionTableModel::StatusCodeRole).toInt();
            if (nState != TransactionRecordStatus::Confirmed) setUnsettled.insert(row);
        }
        QVERIFY(setUnsettled.size() > 5);
        // The rows a new height fetches again; false in fWellFormed unless they came as the status column's runs
        // of adjacent rows, each in one signal, followed by the same runs of the address column.
        bool fWellFormed = true;
        const auto newBlock = [&](int nHeight) {
            for (auto& entry : f.wallet->mapTxStatus)
                entry.second.nChainHeight = nHeight;
            f.wallet->nNumBlocks = nHeight;
            QSignalSpy changed(table, &QAbstractItemModel::dataChanged);
            f.model->pollBalanceChanged();
            std::vector<std::pair<int, int>> vStatus, vAddress;
            for (const QList<QVariant>& signal : changed) {
                const QModelIndex topLeft = signal.at(0).value<QModelIndex>();
                const QModelIndex bottomRight = signal.at(1).value<QModelIndex>();
                fWellFormed &= bottomRight.column() == topLeft.column();
                if (topLeft.column() == TransactionTableModel::StatusColumn) {
                    fWellFormed &= vAddress.empty();
                    vStatus.emplace_back(topLeft.row(), bottomRight.row());
                } else {
                    fWellFormed &= topLeft.column() == TransactionTableModel::AddressColumn;
                    vAddress.emplace_back(topLeft.row(), bottomRight.row());
                }
            }
            fWellFormed &= vStatus == vAddress;
            std::set<int> setRows;
            for (size_t i = 0; i < vStatus.size(); i++) {
                if (i > 0) fWellFormed &= vStatus[i].first > vStatus[i - 1].second + 1;
                for (int row = vStatus[i].first; row <= vStatus[i].second; row++)
                    setRows.insert(row);
            }
            return setRows;
        };
        QCOMPARE(newBlock(101), setUnsettled);

        // A confirmed row whose transaction was reported changed is fetched at the next block as well (a mixed
        // row would have its status read again at once by the filter, and settle again).
        int nSettled = 0;
        while (setUnsettled.count(nSettled) || record(nSettled)->type == TransactionRecord::Other)
            nSettled++;
        f.notify(record(nSettled)->hash, interfaces::TxChange::Updated);
        std::set<int> setExpected = setUnsettled;
        setExpected.insert(nSettled);
        QCOMPARE(newBlock(102), setExpected);

        // Blocks taken off: every row.
        std::set<int> setAll;
        for (int row = 0; row < table->rowCount(); row++)
            setAll.insert(row);
        QCOMPARE(newBlock(101), setAll);
        QVERIFY(fWellFormed);

        // Sorting by status computes every row's status.
        history.sort(TransactionTableModel::StatusColumn, Qt::AscendingOrder);
        for (int row = 0; row < table->rowCount(); row++)
            QCOMPARE(record(row)->status.chainHeight, 101);
    }

    // The cells of a received, a sent, an unconfirmed, an abandoned and an immature mined row.
    void cellsAndRoles()
    {
        CEmptyArgsScope args;
        QSettings().clear();
        FakeNode node;
        OptionsModel options(node);
        std::unique_ptr<PlatformStyle> style(PlatformStyle::instantiate("other"));
        uint256 hashReceived, hashSent, hashUnconfirmed, hashAbandoned, hashMined;
        Fixture f(
            [&](FakeWallet& w) {
                w.mapAddressBook["addrR"] = interfaces::AddressBookRow{"addrR", "Alice", "receive", true};
                hashReceived = AddTx(w, Received(1, 5 * COIN_C), 12);
                hashSent = AddTx(w, Sent(2), 12);
                hashUnconfirmed = AddTx(w, Received(3, 7 * COIN_C, "addrU"), 0);
                hashAbandoned = AddTx(w, Received(4, 8 * COIN_C, "addrU"), 0);
                w.mapTxStatus[hashAbandoned].fAbandoned = true;
                hashMined =
                    AddTx(w, MakeWalletTx(5, TxKind::CoinBase, {}, {{50 * COIN_C, MINE_SPENDABLE, "addrM"}}, 0, 0), 3);
                w.mapTxStatus[hashMined].nBlocksToMaturity = 7;
            },
            &options, style.get());
        TransactionTableModel* table = f.table();
        QAbstractItemModelTester tester(table, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto rowOf = [&](const uint256& hash, int nOutput = 0) {
            for (int i = 0; i < table->rowCount(); i++) {
                const QModelIndex idx = table->index(i, 0);
                if (idx.data(TransactionTableModel::TxHashTextRole).toString() ==
                        QString::fromStdString(hash.GetHex()) &&
                    static_cast<TransactionRecord*>(idx.internalPointer())->getOutputIndex() == nOutput)
                    return i;
            }
            return -1;
        };

        // The header.
        QCOMPARE(table->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Date"));
        QCOMPARE(table->headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Label"));
        QCOMPARE(table->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(),
                 CorvaneUnits::getAmountColumnTitle(CorvaneUnits::CORV));
        QCOMPARE(table->headerData(5, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), 130);
        QCOMPARE(table->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), 129);
        QVERIFY(!table->headerData(6, Qt::Horizontal, Qt::DisplayRole).isValid());
        QVERIFY(!table->headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());

        // A labelled received row.
        const int r = rowOf(hashReceived);
        QCOMPARE(f.cell(r, 3).toString(), QString("Received with"));
        QCOMPARE(f.cell(r, 4).toString(), QString("Alice"));
        QCOMPARE(f.cell(r, 4, Qt::EditRole).toString(), QString("Alice (addrR)"));
        QCOMPARE(f.cell(r, 5).toString(), QString("5.00000000"));
        QCOMPARE(f.cell(r, 5, Qt::EditRole).toLongLong(), 5 * COIN_C);
        QCOMPARE(f.cell(r, 0, TransactionTableModel::AddressLabelRole).toString(), QString("Alice"));
        QCOMPARE(f.cell(r, 0, Qt::ToolTipRole).toString(),
                 QString("Confirmed (12 confirmations)\nReceived with Alice (addrR)"));
        QVERIFY(!f.cell(r, 4, Qt::ForegroundRole).isValid()); // labelled: not dimmed
        QVERIFY(f.cell(r, 0, TransactionTableModel::CountsForBalanceRole).toBool());
        QVERIFY(f.cell(r, 0, Qt::EditRole).toString().startsWith("0000000089-0-1700000000-000"));

        // The paid outputs of a payment, the fee on the first, in red, unlabelled addresses grey.
        const int s0 = rowOf(hashSent, 0);
        QCOMPARE(f.cell(s0, 3).toString(), QString("Sent to"));
        QCOMPARE(f.cell(s0, 4).toString(), QString(" (addrP)"));
        QCOMPARE(f.cell(s0, 5).toString(), QString("-4.00000000"));
        QCOMPARE(f.cell(s0, 5, Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
        QCOMPARE(f.cell(s0, 4, Qt::ForegroundRole).value<QColor>(), QColor(140, 140, 140));
        QCOMPARE(f.cell(s0, 0, TransactionTableModel::AmountTextRole).toString(), QString("-4.00000000"));
        QCOMPARE(f.cell(rowOf(hashSent, 1), 0, TransactionTableModel::NetAmountRole).toLongLong(), -4 * COIN_C);

        // Unconfirmed: bracketed and grey; abandoned: its own colour.
        const int u = rowOf(hashUnconfirmed);
        QCOMPARE(f.cell(u, 5).toString(), QString("[7.00000000]"));
        QCOMPARE(f.cell(u, 5, Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
        QCOMPARE(f.cell(u, 0, TransactionTableModel::SummaryTextRole).toString().section(' ', 2),
                 QString("Unconfirmed. Received with (no label) addrU 7.00000000"));
        QCOMPARE(f.cell(rowOf(hashAbandoned), 2, Qt::ForegroundRole).value<QColor>(), QColor(200, 100, 100));
        QCOMPARE(f.cell(rowOf(hashAbandoned), 0).toString(), QString());

        // An immature mined row is not dimmed and says when it matures.
        const int m = rowOf(hashMined);
        QCOMPARE(f.cell(m, 3).toString(), QString("Mined"));
        QCOMPARE(f.cell(m, 0, TransactionTableModel::StatusCodeRole).toInt(), int(TransactionRecordStatus::Immature));
        QCOMPARE(f.cell(m, 0, Qt::ToolTipRole).toString().section('\n', 0, 0),
                 QString("Immature (3 confirmations, will be available after 10)"));
        QVERIFY(!f.cell(m, 5, Qt::ForegroundRole).isValid());
        QCOMPARE(f.cell(m, 0, TransactionTableModel::PlainIconRole).type(), QVariant::Icon);
        QVERIFY(!f.cell(m, 1, TransactionTableModel::WatchOnlyIconRole).isValid());
        QVERIFY(!f.cell(m, 2, TransactionTableModel::PlainIconRole).isValid());
        QCOMPARE(f.cell(m, 0, Qt::DecorationRole).type(), QVariant::Icon);

        // The raw transaction, and no details for a transaction that left the wallet.
        QVERIFY(!f.cell(r, 0, TransactionTableModel::RawTxHexRole).toString().isEmpty());
        QCOMPARE(f.cell(r, 0, TransactionTableModel::DetailsHtmlRole).toString(), QString());

        // Another display unit retitles the amount column and refreshes only it.
        QSignalSpy header(table, &QAbstractItemModel::headerDataChanged);
        QSignalSpy changed(table, &QAbstractItemModel::dataChanged);
        options.setDisplayUnit(CorvaneUnits::mCORV);
        QCOMPARE(header.count(), 1);
        QCOMPARE(header.at(0).at(1).toInt(), 5);
        QCOMPARE(table->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(),
                 CorvaneUnits::getAmountColumnTitle(CorvaneUnits::mCORV));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().column(), 5);
        QCOMPARE(f.cell(r, 5).toString(), QString("5"
                                                  "\u2009"
                                                  "000.00000"));
    }
};

CORVANE_QT_TEST(TransactionTableModelTests)
#include "transactiontablemodel_tests.moc"
