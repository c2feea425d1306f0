// The peer table against a fake node: its columns and texts, sorting with stable ties, the row-by-id lookup, a busy
// node leaving the snapshot alone, indexes that follow their peer, and the refresh timer.
#include "qt/models/peertablemodel.h"

#include "qt/models/clientmodel.h"
#include "qt/util/guiutil.h"
#include "test/qt/columntexts.h"
#include "test/qt/fakenode.h"
#include "test/qt/qttest_registry.h"

#include <QAbstractItemModelTester>
#include <QMetaMethod>
#include <QPersistentModelIndex>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

namespace {

using qttest::FakeNode;

// Builds one peer with the fields the table's tests look at. The name goes into the address record
// as well, so both agree, and the ping is in seconds, with 0.0 shown as "N/A".
CNodeCombinedStats Peer(int nNodeId, const std::string& strName, const std::string& strAgent, double dPing)
{
    CNodeCombinedStats stats;
    stats.peerStats.nNodeId = nNodeId;
    stats.peerStats.strPeerName = strName;
    stats.peerStats.strPeerSubVerClean = strAgent;
    stats.peerStats.dPingSeconds = dPing;
    stats.peerStats.addrPeer.strAddress = strName;
    return stats;
}

// The node ids of the rows, top to bottom, as "3 1 2".
QString RowIds(const PeerTableModel& model) { return qttest::ColumnTexts(model, PeerTableModel::ColNodeId).join(' '); }

// The row map matches the rows.
bool RowMapMatches(const PeerTableModel& model)
{
    // Looks up the id of each row and expects that row back. This holds just for lists without
    // repeated ids, since a repeated id leads to its first row. Entries left over from peers that
    // are gone are not noticed here, so the tests ask for those ids directly.
    for (int row = 0; row < model.rowCount(); row++) {
        if (model.getRowByNodeId(model.getNodeStats(row)->peerStats.nNodeId) != row) return false;
    }
    return true;
}

} // namespace

// Each test sets up a FakeNode, builds a ClientModel on it and takes the peer table from there.
// The table copies the node's list at construction and again on refresh() and sort(), so a test
// changes vNodesStats and then calls one of them. The node is declared first so that it outlives
// the models that refer to it.
class PeerTableModelTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noPeers()
    {
        FakeNode node;
        ClientModel clientModel(node, nullptr);
        PeerTableModel& model = *clientModel.getPeerTableModel();
        QCOMPARE(model.parent(), &clientModel);
        // The tester checks the model's structure now and again on its change signals, and reports
        // a violation as a failure of the running test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 4);
        // A row out of range gives a null pointer and an unknown id gives -1; with an empty table
        // that goes for any row, 0 included.
        QVERIFY(model.getNodeStats(0) == nullptr);
        QVERIFY(model.getNodeStats(-1) == nullptr);
        QCOMPARE(model.getRowByNodeId(0), -1);
        QVERIFY(!model.index(0, 0).isValid());
        const QStringList titles{"NodeId", "Node/Service", "User Agent", "Ping Time"};
        for (int section = 0; section < titles.size(); section++) {
            QCOMPARE(model.headerData(section, Qt::Horizontal).toString(), titles[section]);
        }
        QVERIFY(!model.headerData(4, Qt::Horizontal).isValid());
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
        QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    }

    void columnsAndRoles()
    {
        FakeNode node;
        // The list is filled before the ClientModel exists, so the snapshot taken at construction
        // already has both rows and no refresh is needed.
        node.vNodesStats = {Peer(7, "10.0.0.7:31242", "/Corvane:13.2.0/", 0.0),
                            Peer(9, u8"pëer.onion:31242", "/Other:1.0/", 0.1234)};
        ClientModel clientModel(node, nullptr);
        PeerTableModel& model = *clientModel.getPeerTableModel();
        QCOMPARE(model.rowCount(), 2);

        const QModelIndex id = model.index(0, PeerTableModel::ColNodeId);
        // The id is handed out as a number, not as text.
        QCOMPARE(id.data().type(), QVariant::Int);
        QCOMPARE(id.data().toInt(), 7);
        QCOMPARE(model.index(1, PeerTableModel::ColNodeService).data().toString(),
                 QString::fromUtf8(u8"pëer.onion:31242"));
        QCOMPARE(model.index(1, PeerTableModel::ColUserAgent).data().toString(), QString("/Other:1.0/"));
        QCOMPARE(model.index(0, PeerTableModel::ColPingTime).data().toString(), QString("N/A"));
        QCOMPARE(model.index(1, PeerTableModel::ColPingTime).data().toString(), GUIUtil::formatPingTime(0.1234));
        // 0.1234 seconds are 123.4 ms, shown without the fraction. The fixed text guards against a
        // change in formatPingTime() itself, which the line above would follow.
        QCOMPARE(model.index(1, PeerTableModel::ColPingTime).data().toString(), QString("123 ms"));

        // Only the ping column is aligned; no other role has a value.
        QCOMPARE(model.index(0, PeerTableModel::ColPingTime).data(Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignRight | Qt::AlignVCenter));
        for (int column = 0; column < 3; column++) {
            QVERIFY(!model.index(0, column).data(Qt::TextAlignmentRole).isValid());
        }
        QVERIFY(!id.data(Qt::ToolTipRole).isValid());
        QVERIFY(!id.data(Qt::EditRole).isValid());
        QVERIFY(!model.data(QModelIndex()).isValid());

        // Rows can be selected but not edited, and an invalid index has no flags.
        QCOMPARE(model.flags(id), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
        QVERIFY(!model.index(2, 0).isValid());
        QVERIFY(!model.index(-1, 0).isValid());
        // The index carries the row itself, which getNodeStats hands out too.
        QCOMPARE(static_cast<const CNodeCombinedStats*>(id.internalPointer()), model.getNodeStats(0));
        QCOMPARE(model.getNodeStats(1)->peerStats.nNodeId, 9);
        QVERIFY(model.getNodeStats(2) == nullptr);
    }

    // Peers in list order: 3 "b" /x/ 0.3, 1 "a" /z/ 0.1, 2 "b" /y/ 0.2, 5 "c" /y/ 0.05. Ties keep the list order.
    void sorting_data()
    {
        // The order is stored as an int and turned back into Qt::SortOrder in sorting(). Columns
        // outside 0 to 3 stand for no sorting and give the node's own order.
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("ids");
        QTest::newRow("unsorted") << -1 << int(Qt::AscendingOrder) << "3 1 2 5";
        QTest::newRow("id ascending") << 0 << int(Qt::AscendingOrder) << "1 2 3 5";
        QTest::newRow("id descending") << 0 << int(Qt::DescendingOrder) << "5 3 2 1";
        QTest::newRow("name ascending, equal names in list order") << 1 << int(Qt::AscendingOrder) << "1 3 2 5";
        // Descending is not ascending read backwards: that would give 5 2 3 1. Peers 3 and 2 share
        // a name, so 3 stays ahead of 2 in both directions.
        QTest::newRow("name descending, equal names in list order") << 1 << int(Qt::DescendingOrder) << "5 3 2 1";
        QTest::newRow("agent ascending") << 2 << int(Qt::AscendingOrder) << "3 2 5 1";
        // Peers 2 and 5 share the agent /y/ and keep their list order between /z/ and /x/.
        QTest::newRow("agent descending") << 2 << int(Qt::DescendingOrder) << "1 2 5 3";
        QTest::newRow("ping ascending") << 3 << int(Qt::AscendingOrder) << "5 1 2 3";
        QTest::newRow("no such column") << 4 << int(Qt::AscendingOrder) << "3 1 2 5";
        QTest::newRow("no such column, descending") << 9 << int(Qt::DescendingOrder) << "3 1 2 5";
    }
    void sorting()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QString, ids);
        FakeNode node;
        node.vNodesStats = {Peer(3, "b:1", "/x/", 0.3), Peer(1, "a:1", "/z/", 0.1), Peer(2, "b:1", "/y/", 0.2),
                            Peer(5, "c:1", "/y/", 0.05)};
        ClientModel clientModel(node, nullptr);
        PeerTableModel& model = *clientModel.getPeerTableModel();
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.sort(column, Qt::SortOrder(order));
        QCOMPARE(RowIds(model), ids);
        // Sorting moves the rows, so the map from id to row has to be rebuilt with them.
        QVERIFY(RowMapMatches(model));
        // The sort holds across refreshes.
        model.refresh();
        QCOMPARE(RowIds(model), ids);
    }

    // Peers come, change and go under the model tester; an index a view keeps follows its peer.
    void refreshFollowsThePeerList()
    {
        FakeNode node;
        ClientModel clientModel(node, nullptr);
        PeerTableModel& model = *clientModel.getPeerTableModel();
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

        node.vNodesStats = {Peer(1, "a:1", "/a/", 0.1), Peer(2, "b:1", "/b/", 0.2)};
        model.refresh();
        QCOMPARE(RowIds(model), QString("1 2"));
        // A persistent index is what a view keeps for its selection. This one points at peer 2, in
        // row 1.
        const QPersistentModelIndex kept(model.index(1, PeerTableModel::ColUserAgent));

        // Peer 4 arrives in front, which moves peer 2 from row 1 to row 2, and its agent text
        // changes at the same time. The kept index must therefore be matched by node id, not by
        // row or contents.
        node.vNodesStats = {Peer(4, "d:1", "/d/", 0.4), Peer(1, "a:1", "/a/", 0.5), Peer(2, "b:1", "/b2/", 0.2)};
        model.refresh();
        QCOMPARE(RowIds(model), QString("4 1 2"));
        QCOMPARE(model.index(1, PeerTableModel::ColPingTime).data().toString(), GUIUtil::formatPingTime(0.5));
        QCOMPARE(kept.row(), 2);
        QCOMPARE(kept.data().toString(), QString("/b2/"));

        // The order is now 4 2 1, so the kept index moves back to row 1 together with peer 2. This
        // sort stays in force for the refreshes that follow.
        model.sort(PeerTableModel::ColNodeId, Qt::DescendingOrder);
        QCOMPARE(RowIds(model), QString("4 2 1"));
        QCOMPARE(kept.row(), 1);
        QCOMPARE(model.getRowByNodeId(2), 1);

        node.vNodesStats = {Peer(4, "d:1", "/d/", 0.4)};
        model.refresh();
        QCOMPARE(RowIds(model), QString("4"));
        // Once its peer is gone the index must become invalid and not slide onto another peer's
        // row.
        QVERIFY(!kept.isValid());
        QCOMPARE(model.getRowByNodeId(2), -1);
        QCOMPARE(model.getRowByNodeId(1), -1);

        // An id met twice keeps its first row in the map.
        node.vNodesStats = {Peer(6, "x:1", "/x/", 0.1), Peer(6, "y:1", "/y/", 0.2)};
        model.refresh();
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.getRowByNodeId(6), 0);
        QCOMPARE(model.getNodeStats(0)->peerStats.strPeerName, std::string("x:1"));

        node.vNodesStats.clear();
        model.refresh();
        QCOMPARE(model.rowCount(), 0);
    }

    // While the node's peer list is busy the rows and the row map stay exactly as they were.
    void busyPeerListLeavesTheSnapshot()
    {
        FakeNode node;
        node.vNodesStats = {Peer(1, "a:1", "/a/", 0.1), Peer(2, "b:1", "/b/", 0.2)};
        ClientModel clientModel(node, nullptr);
        PeerTableModel& model = *clientModel.getPeerTableModel();
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Kept to compare addresses later: the busy calls must leave the stored rows in place, not
        // rebuild them with equal contents.
        const CNodeCombinedStats* pBefore = model.getNodeStats(0);

        node.fNodesBusy = true;
        // The list changes while the node is busy, so any row taken from it would show up as id 3.
        node.vNodesStats = {Peer(3, "c:1", "/c/", 0.3)};
        const int nCalls = node.nGetNodesStats;
        model.refresh();
        model.sort(PeerTableModel::ColNodeId, Qt::DescendingOrder);
        // refresh() and sort() each asked the node once and were turned away, so the unchanged
        // rows do not come from a skipped call.
        QCOMPARE(node.nGetNodesStats, nCalls + 2);
        // Even the order stays: sorting by descending id would have given "2 1", but it waits for
        // a snapshot that succeeds.
        QCOMPARE(RowIds(model), QString("1 2"));
        QCOMPARE(model.getNodeStats(0), pBefore);
        QCOMPARE(model.getRowByNodeId(2), 1);
        QCOMPARE(model.getRowByNodeId(3), -1);

        node.fNodesBusy = false;
        model.refresh();
        QCOMPARE(RowIds(model), QString("3"));
        QVERIFY(RowMapMatches(model));
    }

    void autoRefreshTimer()
    {
        FakeNode node;
        ClientModel clientModel(node, nullptr);
        PeerTableModel& model = *clientModel.getPeerTableModel();
        // The timer is found as a child object of the model, as the model has no accessor for it
        // in use here.
        QTimer* timer = model.findChild<QTimer*>();
        QVERIFY(timer != nullptr);
        QCOMPARE(timer->interval(), 250);
        QVERIFY(!timer->isActive());
        QCOMPARE(node.nGetNodesStats, 1); // the first snapshot, at construction

        model.startAutoRefresh();
        QVERIFY(timer->isActive());
        node.vNodesStats = {Peer(8, "h:1", "/h/", 0.0)};
        // Fires the timer by hand in place of waiting 250 ms. QTimer::timeout is a private signal
        // that outside code cannot emit, hence the call through its meta-method. With a direct
        // connection the refresh is done before the next line reads the rows.
        QVERIFY(QMetaMethod::fromSignal(&QTimer::timeout).invoke(timer, Qt::DirectConnection));
        QCOMPARE(RowIds(model), QString("8"));
        model.stopAutoRefresh();
        QVERIFY(!timer->isActive());
    }
};

CORVANE_QT_TEST(PeerTableModelTests)

#include "peertablemodel_tests.moc"
