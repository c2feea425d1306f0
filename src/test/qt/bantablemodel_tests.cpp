// The ban table against a fake node: its columns and texts, sorting with stable ties, indexes that follow their
// subnet, and the client model refreshing it when the node reports a changed ban list.
#include "qt/models/bantablemodel.h"

#include "qt/models/clientmodel.h"
#include "test/qt/columntexts.h"
#include "test/qt/corethread.h"
#include "test/qt/fakenode.h"
#include "test/qt/qttest_registry.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QLocale>
#include <QPersistentModelIndex>
#include <QTest>

#include <string>

namespace {

using qttest::FakeNode;

// Builds one entry of the fake node's ban list. The reason is the same fixed number in each entry;
// the tests here tell bans apart by subnet and end time alone.
CCombinedBan Ban(const std::string& strSubnet, int64_t nBannedUntil)
{
    CCombinedBan ban;
    ban.bannedSubnet = strSubnet;
    ban.banRecord.nBannedUntil = nBannedUntil;
    ban.banRecord.nBanReason = 2;
    return ban;
}

// The subnets of the rows, top to bottom, joined by blanks.
QString RowSubnets(const BanTableModel& model)
{
    return qttest::ColumnTexts(model, BanTableModel::ColBannedSubnet).join(' ');
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot of the same name. Every test declares its node before the client model, so the node
// is destroyed after the model that refers to it.
class BanTableModelTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyBanList()
    {
        FakeNode node;
        ClientModel clientModel(node, nullptr);
        BanTableModel& model = *clientModel.getBanTableModel();
        // The tester checks the general rules for item models now and again on each change signal,
        // and reports a breach as a failure of this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.shouldShow());
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("IP/Netmask"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("Banned Until"));
        // Section 2 is one past the last column, so the header has to answer with an invalid
        // variant.
        QVERIFY(!model.headerData(2, Qt::Horizontal).isValid());
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
        QVERIFY(!model.index(0, 0).isValid());
    }

    void columnsAndRoles()
    {
        FakeNode node;
        const int64_t nUntil = 1700000000;
        node.vBanned = {Ban("1.2.3.4/32", nUntil)};
        ClientModel clientModel(node, nullptr);
        BanTableModel& model = *clientModel.getBanTableModel();
        QVERIFY(model.shouldShow());
        const QModelIndex subnet = model.index(0, BanTableModel::ColBannedSubnet);
        const QModelIndex until = model.index(0, BanTableModel::ColBannedUntil);
        QCOMPARE(subnet.data().toString(), QString("1.2.3.4/32"));
        // The expected text is built with the locale and time zone of the running machine, so the
        // comparison holds wherever the test runs.
        QCOMPARE(until.data().toString(),
                 QLocale::system().toString(QDateTime::fromSecsSinceEpoch(nUntil).toLocalTime(), QLocale::LongFormat));
        // The local date and time of that second: the text has the year and the minutes in it.
        const QDateTime local = QDateTime::fromSecsSinceEpoch(nUntil);
        QVERIFY(until.data().toString().contains(QString::number(local.date().year())));
        // Lower-case "mm" means minutes in Qt's date formats; "MM" would give the month.
        QVERIFY(until.data().toString().contains(local.toString("mm")));
        for (const QModelIndex& index : {subnet, until}) {
            QVERIFY(!index.data(Qt::TextAlignmentRole).isValid());
            QVERIFY(!index.data(Qt::ToolTipRole).isValid());
            QCOMPARE(model.flags(index), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        }
        QVERIFY(!model.data(QModelIndex()).isValid());
        QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
        QVERIFY(!model.index(1, 0).isValid());
        // The index carries a pointer to its row's ban record, so the raw end time can be reached
        // from either column without parsing the text.
        QCOMPARE(static_cast<const CCombinedBan*>(until.internalPointer())->banRecord.nBannedUntil, nUntil);
    }

    // Bans in the node's (subnet) order; two end at the same time and keep that order.
    void sorting_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("subnets");
        // Column -1 is Qt's way of saying unsorted, and the rows stay in the node's order.
        QTest::newRow("unsorted") << -1 << int(Qt::AscendingOrder)
                                  << "192.168.0.0/16 1.2.3.4/32 2001:db8::/32 10.0.0.0/8";
        QTest::newRow("text ascending, byte order")
            << 0 << int(Qt::AscendingOrder) << "1.2.3.4/32 10.0.0.0/8 192.168.0.0/16 2001:db8::/32";
        QTest::newRow("text descending") << 0 << int(Qt::DescendingOrder)
                                         << "2001:db8::/32 192.168.0.0/16 10.0.0.0/8 1.2.3.4/32";
        QTest::newRow("end ascending, the first to end on top")
            << 1 << int(Qt::AscendingOrder) << "10.0.0.0/8 2001:db8::/32 192.168.0.0/16 1.2.3.4/32";
        QTest::newRow("end descending, ties in list order")
            << 1 << int(Qt::DescendingOrder) << "192.168.0.0/16 1.2.3.4/32 2001:db8::/32 10.0.0.0/8";
        QTest::newRow("no such column") << 2 << int(Qt::AscendingOrder)
                                        << "192.168.0.0/16 1.2.3.4/32 2001:db8::/32 10.0.0.0/8";
    }
    void sorting()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QString, subnets);
        FakeNode node;
        node.vBanned = {Ban("192.168.0.0/16", 300), Ban("1.2.3.4/32", 300), Ban("2001:db8::/32", 200),
                        Ban("10.0.0.0/8", 100)};
        ClientModel clientModel(node, nullptr);
        BanTableModel& model = *clientModel.getBanTableModel();
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.sort(column, Qt::SortOrder(order));
        QCOMPARE(RowSubnets(model), subnets);
        // A refresh reads the node's list again in its own order, so the model has to apply the
        // remembered sort once more to give the same rows.
        model.refresh();
        QCOMPARE(RowSubnets(model), subnets);
    }

    // Bans come and go; the client model refreshes the table when the node reports a change from a core thread,
    // and an index a view keeps follows its subnet.
    void followsTheNodesBanList()
    {
        FakeNode node;
        ClientModel clientModel(node, nullptr);
        BanTableModel& model = *clientModel.getBanTableModel();
        QCOMPARE(model.parent(), &clientModel);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The sort is chosen while the table is still empty and has to hold for rows that arrive
        // later.
        model.sort(BanTableModel::ColBannedUntil, Qt::AscendingOrder);

        node.vBanned = {Ban("1.2.3.4/32", 500), Ban("5.6.7.8/32", 100)};
        qttest::OnCoreThread([&node] { node.fireBannedListChanged(); });
        QCOMPARE(model.rowCount(), 0); // queued to the GUI thread
        QCoreApplication::processEvents();
        QCOMPARE(RowSubnets(model), QString("5.6.7.8/32 1.2.3.4/32"));
        const QPersistentModelIndex kept(model.index(1, BanTableModel::ColBannedUntil));

        node.vBanned = {Ban("1.2.3.4/32", 50), Ban("5.6.7.8/32", 100), Ban("9.9.9.9/32", 70)};
        clientModel.updateBanlist();
        QCOMPARE(RowSubnets(model), QString("1.2.3.4/32 9.9.9.9/32 5.6.7.8/32"));
        QCOMPARE(kept.row(), 0);
        QCOMPARE(kept.column(), int(BanTableModel::ColBannedUntil));

        QVERIFY(node.unban("1.2.3.4/32"));
        model.refresh();
        QCOMPARE(RowSubnets(model), QString("9.9.9.9/32 5.6.7.8/32"));
        QVERIFY(!kept.isValid());

        node.vBanned.clear();
        model.refresh();
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.shouldShow());
    }
};

// The class has Q_OBJECT in a .cpp file, so moc's output for it is included below; without that
// include its meta-object code would be missing.
CORVANE_QT_TEST(BanTableModelTests)

#include "bantablemodel_tests.moc"
