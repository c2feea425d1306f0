// The history's filter: each rule of the filter over hand-made rows, as one table, the row limit, and Qt's model
// tester on the filter over a live transaction table while rows come and go.
#include "qt/models/transactionfilterproxy.h"

#include "qt/models/transactionrecord.h"
#include "qt/models/transactiontablemodel.h"
#include "qt/models/walletmodel.h"
#include "test/qt/columntexts.h"
#include "test/qt/corethread.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/wallettxfixture.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

using namespace qttest;

namespace {

// Runs the history's filter proxy over two kinds of source: small item models filled by hand, and
// the transaction table of a wallet model on a fake wallet. The hand-made rows carry their address
// as their name, so a test reads the proxy back as a list of addresses and compares both content
// and order. Filtering, the row limit, sorting and held sorts are each tested on fresh models. The
// last test changes the fake wallet first and then fires its notification, and counts the rows
// that come through.
struct Row {
    const char* name; // the address, which names the row in the expected lists
    int type;
    int64_t nTime;
    bool fWatchOnly;
    const char* label;
    // Signed: negative for outgoing rows, while the minimum amount is compared with the absolute
    // value.
    CAmount nAmount;
    int state;
};

const int64_t T0 = 1600000000;

// The order here is the order expected from an unsorted proxy. Two rows are conflicted, but the
// defaults hide just the one of type Other; the conflicted watch-only receipt stays visible. Times
// lie 10 seconds apart, so a date range can end exactly on a row.
const std::vector<Row> ROWS = {
    {"recvA", TransactionRecord::ReceivedWithAddress, T0, false, "Savings", 5, TransactionRecordStatus::Confirmed},
    {"SENTB", TransactionRecord::SentToAddress, T0 + 10, false, "", -5, TransactionRecordStatus::Confirmed},
    {"sentC", TransactionRecord::SentToAddress, T0 + 20, false, "", -4, TransactionRecordStatus::Unconfirmed},
    {"minedD", TransactionRecord::Mined, T0 + 30, false, "", 50, TransactionRecordStatus::Immature},
    {"", TransactionRecord::Other, T0 + 40, false, "", -3, TransactionRecordStatus::Conflicted},
    {"watchF", TransactionRecord::ReceivedWithAddress, T0 + 50, true, "deposit", 7,
     TransactionRecordStatus::Conflicted},
};

// A source model with the table model's roles on column 0.
std::unique_ptr<QStandardItemModel> MakeSource(const std::vector<Row>& rows)
{
    auto model = std::make_unique<QStandardItemModel>(int(rows.size()), 1);
    for (size_t i = 0; i < rows.size(); i++) {
        const Row& r = rows[i];
        QStandardItem* item = new QStandardItem(QString(r.name));
        item->setData(r.type, TransactionTableModel::RecordTypeRole);
        item->setData(QDateTime::fromTime_t(uint32_t(r.nTime)), TransactionTableModel::RecordDateRole);
        item->setData(r.fWatchOnly, TransactionTableModel::WatchOnlyFlagRole);
        item->setData(QString(r.name), TransactionTableModel::AddressTextRole);
        item->setData(QString(r.label), TransactionTableModel::AddressLabelRole);
        // The cast picks the 64-bit integer type that QVariant stores directly, whatever type
        // CAmount is an alias of.
        item->setData(qint64(r.nAmount), TransactionTableModel::NetAmountRole);
        item->setData(r.state, TransactionTableModel::StatusCodeRole);
        // The model takes ownership of the item, so the plain new above needs no delete.
        model->setItem(int(i), 0, item);
    }
    return model;
}

QStringList Shown(const QAbstractItemModel& proxy)
{
    return ColumnTexts(proxy, 0, TransactionTableModel::AddressTextRole);
}

} // namespace

class TransactionFilterProxyTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. Qt must know a type by its name before a queued connection can
    // carry it as an argument.
    void initTestCase() { qRegisterMetaType<CAmount>("CAmount"); }

    void filterRules()
    {
        using P = TransactionFilterProxy;
        // One row of the table: set changes a proxy that already has its source, so each setter
        // must also refilter rows that are already mapped.
        struct Case {
            const char* name;
            std::function<void(P&)> set;
            QStringList shown;
        };
        // Values are chosen at the edges. A minimum of 5 keeps SENTB at -5 and drops sentC at -4;
        // the range from T0 + 10 to T0 + 30 keeps the rows at both ends; a limit of 7 exceeds the
        // five rows the defaults accept, and must not add or lose one.
        const std::vector<Case> cases = {
            {"defaults hide only a conflicted mixed row", [](P&) {}, {"recvA", "SENTB", "sentC", "minedD", "watchF"}},
            {"inactive rows shown",
             [](P& p) { p.setShowInactive(true); },
             {"recvA", "SENTB", "sentC", "minedD", "", "watchF"}},
            {"both date bounds inclusive",
             [](P& p) { p.setDateRange(QDateTime::fromTime_t(T0 + 10), QDateTime::fromTime_t(T0 + 30)); },
             {"SENTB", "sentC", "minedD"}},
            {"search text in any case, in address or label",
             [](P& p) { p.setAddressPrefix("sent"); },
             {"SENTB", "sentC"}},
            {"search text inside a label", [](P& p) { p.setAddressPrefix("VING"); }, {"recvA"}},
            {"empty search text",
             [](P& p) { p.setAddressPrefix(""); },
             {"recvA", "SENTB", "sentC", "minedD", "watchF"}},
            {"minimum amount against the absolute amount",
             [](P& p) { p.setMinAmount(5); },
             {"recvA", "SENTB", "minedD", "watchF"}},
            {"type mask 0", [](P& p) { p.setTypeFilter(0); }, {}},
            {"sent types only",
             [](P& p) {
                 // The mask joins one bit per type. No hand-made row has the type SentToOther, so
                 // both expected rows come from SentToAddress.
                 p.setTypeFilter(P::TYPE(TransactionRecord::SentToAddress) | P::TYPE(TransactionRecord::SentToOther));
             },
             {"SENTB", "sentC"}},
            {"watch-only rows only", [](P& p) { p.setWatchOnlyFilter(P::WatchOnlyOnly); }, {"watchF"}},
            {"watch-only rows excluded",
             [](P& p) { p.setWatchOnlyFilter(P::WatchOnlyExcluded); },
             {"recvA", "SENTB", "sentC", "minedD"}},
            {"limit above the accepted rows",
             [](P& p) { p.setLimit(7); },
             {"recvA", "SENTB", "sentC", "minedD", "watchF"}},
            {"limit cuts the count", [](P& p) { p.setLimit(2); }, {"recvA", "SENTB"}},
            {"limit 0", [](P& p) { p.setLimit(0); }, {}},
        };
        for (const Case& c : cases) {
            // A new source and proxy for each case keep one case's settings out of the next. The
            // source is declared first so that it outlives the proxy reading it.
            std::unique_ptr<QStandardItemModel> source = MakeSource(ROWS);
            P proxy;
            proxy.setSourceModel(source.get());
            c.set(proxy);
            // A failed check returns from the test, so the message names the case and the rows
            // shown; later cases do not run then.
            QVERIFY2(Shown(proxy) == c.shown, qPrintable(QString("%1: shown %2").arg(c.name, Shown(proxy).join(","))));
        }
    }

    // Changing the limit alone does not run the filter again: a row that changed in the source meanwhile keeps
    // its old verdict until a filter changes.
    void limitDoesNotRefilter()
    {
        std::unique_ptr<QStandardItemModel> source = MakeSource(ROWS);
        TransactionFilterProxy proxy;
        proxy.setSourceModel(source.get());
        proxy.setMinAmount(5);
        QCOMPARE(Shown(proxy), QStringList({"recvA", "SENTB", "minedD", "watchF"}));
        // Unannounced, so that only a new filtering can see it.
        source->blockSignals(true);
        // Row 2 is sentC. Its amount goes from -4 to -9, which would now pass the minimum of 5,
        // but with signals blocked the proxy is not told.
        source->item(2)->setData(qint64(-9), TransactionTableModel::NetAmountRole);
        source->blockSignals(false);
        // The limit of 10 is above the four accepted rows, so a missing sentC can only be due to
        // the old verdict, not to the cut.
        proxy.setLimit(10);
        QCOMPARE(Shown(proxy), QStringList({"recvA", "SENTB", "minedD", "watchF"}));
        // The same minimum again: the setter must refilter even though the value does not change,
        // and sentC then appears.
        proxy.setMinAmount(5);
        QCOMPARE(Shown(proxy), QStringList({"recvA", "SENTB", "sentC", "minedD", "watchF"}));
    }

    // A sort orders the rows exactly as the base proxy does on the same values: numbers, texts in any case, equal
    // values kept in source order, missing values, values of several kinds; both directions, with and without
    // regard to case.
    void sortAsTheBaseProxy()
    {
        // The 5 at rows 0 and 2 tests that equal values keep their order, and 1 << 40 does not fit
        // in 32 bits, so a comparison that narrows the numbers would misplace it.
        const QList<QVariant> values = {qint64(5), qint64(-3), qint64(5), QVariant(), qint64(1) << 40, qint64(0)};
        // Alpha, alpha and ALPHA are equal without regard to case and distinct with it; an empty
        // text and a missing value are both present, as they need not sort alike.
        const QList<QVariant> texts = {"beta", "Alpha", "alpha", QVariant(), "Beta", "", "gamma", "ALPHA"};
        const QList<QVariant> flags = {1, 0, 0, 1, QVariant(), 0};
        const QList<QVariant> mixed = {qint64(3), "b", 1, QVariant(), "a", qint64(2)};
        for (const QList<QVariant>& column : {values, texts, flags, mixed}) {
            // Column 1 holds the values to sort, column 0 the source row number that identifies
            // each row afterwards.
            QStandardItemModel source(column.size(), 2);
            for (int i = 0; i < column.size(); i++) {
                source.setData(source.index(i, 1), column[i], Qt::EditRole);
                source.setData(source.index(i, 0), i, Qt::EditRole);
                // Every row gets the same time, so the time cannot decide between rows.
                source.setData(source.index(i, 0), qint64(T0), TransactionTableModel::RecordTimeRole);
            }
            for (Qt::CaseSensitivity cs : {Qt::CaseInsensitive, Qt::CaseSensitive}) {
                for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                    QSortFilterProxyModel base;
                    TransactionFilterProxy proxy;
                    // Both proxies get the same calls in the same order. The cast gives the list a
                    // single pointer type; sort is virtual, so a proxy's own version still runs
                    // through it.
                    for (QSortFilterProxyModel* p : {&base, static_cast<QSortFilterProxyModel*>(&proxy)}) {
                        p->setSourceModel(&source);
                        p->setSortRole(Qt::EditRole);
                        p->setSortCaseSensitivity(cs);
                        p->sort(1, order);
                    }
                    // Comparing row numbers instead of values exposes swapped ties: the two 5s
                    // look the same, but their rows 0 and 2 do not. The base proxy supplies the
                    // expected order, so none is written out here.
                    QCOMPARE(ColumnTexts(proxy, 0, Qt::EditRole), ColumnTexts(base, 0, Qt::EditRole));
                }
            }
        }
    }

    // Held sorts wait, the last one asked for winning, while filters still apply; running them keeps a selection and
    // a persistent index on their rows; later sorts run at once.
    void heldSort()
    {
        std::unique_ptr<QStandardItemModel> source = MakeSource(ROWS);
        TransactionFilterProxy proxy;
        proxy.setSourceModel(source.get());
        proxy.setSortRole(TransactionTableModel::AddressTextRole);
        proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
        proxy.setDynamicSortFilter(true);
        // From here until runHeldSort, sort calls are only remembered.
        proxy.deferSort();
        proxy.sort(0, Qt::AscendingOrder);
        proxy.sort(0, Qt::DescendingOrder);
        proxy.setMinAmount(5);
        QCOMPARE(Shown(proxy), QStringList({"recvA", "SENTB", "minedD", "watchF"}));
        // -1 is Qt's value for a proxy that has not been sorted, so neither request has reached
        // the base class.
        QCOMPARE(proxy.sortColumn(), -1);

        QItemSelectionModel selection(&proxy);
        // Proxy row 2 is minedD at this point. The sort moves it to row 3, and recvA from row 0 to
        // row 2, so an index that kept its number instead of its row would be noticed.
        selection.select(proxy.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const QPersistentModelIndex first(proxy.index(0, 0));
        proxy.runHeldSort();
        // The descending request, made last, wins. Case is ignored: SENTB comes before recvA here,
        // whereas a case-sensitive descending sort would put it last.
        QCOMPARE(Shown(proxy), QStringList({"watchF", "SENTB", "recvA", "minedD"}));
        QCOMPARE(selection.selectedRows(0).size(), 1);
        QCOMPARE(selection.selectedRows(0)[0].data(TransactionTableModel::AddressTextRole).toString(), "minedD");
        QCOMPARE(first.data(TransactionTableModel::AddressTextRole).toString(), QString("recvA"));

        proxy.sort(0, Qt::AscendingOrder);
        QCOMPARE(Shown(proxy), QStringList({"minedD", "recvA", "SENTB", "watchF"}));
        // Nothing is held any more, so this must leave the ascending order alone and not bring
        // back the earlier descending one.
        proxy.runHeldSort();
        QCOMPARE(Shown(proxy), QStringList({"minedD", "recvA", "SENTB", "watchF"}));
    }

    // The filter over a live table while the wallet adds and removes transactions.
    void overTheLiveTable()
    {
        auto fake = std::make_unique<FakeWallet>();
        // The wallet model takes over the unique_ptr below; this plain pointer keeps the fake
        // reachable and is valid only while the model owns it.
        FakeWallet* wallet = fake.get();
        for (int i = 0; i < 4; i++)
            AddTx(*wallet,
                  MakeWalletTx(i, TxKind::Normal, {MINE_NONE}, {{(i + 1) * COIN_C, MINE_SPENDABLE, "a"}}, 0,
                               (i + 1) * COIN_C),
                  2);
        WalletModel model(nullptr, std::move(fake), nullptr);
        // With the model's timer stopped, the row changes below come from the notifications the
        // test fires, not from a timeout.
        model.findChild<QTimer*>()->stop();
        TransactionFilterProxy proxy;
        proxy.setSourceModel(model.getTransactionTableModel());
        // The four amounts are 1 to 4 times COIN_C, so the smallest is filtered out and three rows
        // remain.
        proxy.setMinAmount(2 * COIN_C);
        proxy.setDynamicSortFilter(true);
        proxy.sort(TransactionTableModel::AmountColumn, Qt::DescendingOrder);
        // Changing the role of a sorted proxy sorts it again, now on the raw amounts instead of
        // the displayed text.
        proxy.setSortRole(Qt::EditRole);
        // Attached before the changes, the tester checks the proxy's signals and indexes during
        // each insertion and removal and reports a breach as a test failure.
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(proxy.rowCount(), 3);

        std::vector<uint256> vNew;
        // The amounts run from 2.5 to 3.25 times COIN_C. All pass the minimum, giving 3 + 4 = 7
        // rows, and none exceeds the 4 * COIN_C expected at the top.
        for (int i = 10; i < 14; i++)
            vNew.push_back(AddTx(*wallet,
                                 MakeWalletTx(i, TxKind::Normal, {MINE_NONE}, {{i * COIN_C / 4, MINE_SPENDABLE, "b"}},
                                              0, i * COIN_C / 4),
                                 1));
        OnCoreThreadAndDeliver([&] {
            for (const uint256& hash : vNew)
                wallet->transactionChanged.fire(hash, interfaces::TxChange::New);
        });
        QCOMPARE(proxy.rowCount(), 7);
        QCOMPARE(proxy.index(0, TransactionTableModel::AmountColumn).data(Qt::EditRole).toLongLong(), 4 * COIN_C);

        // The transaction leaves the wallet before the deletion is announced, so whoever handles
        // the notification no longer finds it there.
        wallet->mapWalletTxs.erase(vNew[3]);
        OnCoreThreadAndDeliver([&] { wallet->transactionChanged.fire(vNew[3], interfaces::TxChange::Deleted); });
        QCOMPARE(proxy.rowCount(), 6);
    }
};

CORVANE_QT_TEST(TransactionFilterProxyTests)
#include "transactionfilterproxy_tests.moc"
