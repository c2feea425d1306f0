// The debug window against a fake node: the console's history, hidden arguments, keys, clearing and font size; the
// byte and memory-pool texts; the traffic range; the information tab; the peers tab's details and their stale-peer
// rules, banning, unbanning and context menus; and the timer factory it installs for the node's deferred actions.
#include "qt/pages/rpcconsole.h"

#include "consensus/chainparams.h"
#include "qt/models/bantablemodel.h"
#include "qt/models/clientmodel.h"
#include "qt/models/peertablemodel.h"
#include "qt/util/guiutil.h"
#include "qt/util/platformstyle.h"
#include "qt/widgets/trafficgraphwidget.h"
#include "test/qt/columntexts.h"
#include "test/qt/contextmenu.h"
#include "test/qt/fakenode.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/widgetchild.h"
#include "util/utiltime.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

#include <memory>
#include <string>

namespace {

using qttest::FakeNode;

// Drives the debug window as a user would, by typing, clicking and selecting in its child widgets,
// and checks what reaches the labels, the output and the fake node's records of calls. A Console
// bundles the node, the client model and the window and keeps them in the order their lifetimes
// need. Data goes from the node through the model to the window; tests change the node and then
// refresh a table or emit a model signal by hand. The clock is mocked to this value before every
// test, so ages and durations come out exact.
const int64_t NOW = 1700000000;

// Name and address are the same text, and the connection is 90 seconds old by the mocked clock,
// which selectingAPeerShowsItsDetails reads back as a duration. The state part is left for the
// test to fill in.
CNodeCombinedStats Peer(int nNodeId, const std::string& strAddress)
{
    CNodeCombinedStats stats;
    stats.peerStats.nNodeId = nNodeId;
    stats.peerStats.strPeerName = strAddress;
    stats.peerStats.addrPeer.strAddress = strAddress;
    stats.peerStats.nConnectTime = NOW - 90;
    stats.peerStats.nPeerVersion = 70015;
    stats.peerStats.strPeerSubVerClean = "/Corvane:13.2.0/";
    return stats;
}

CCombinedBan Ban(const std::string& strSubnet)
{
    CCombinedBan ban;
    ban.bannedSubnet = strSubnet;
    ban.banRecord.nBannedUntil = NOW + 3600;
    return ban;
}

} // namespace

class RPCConsoleTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlatformStyle> platformStyle;

    // A console with its model over a fake node; the node's peers and bans are set before the model is made.
    struct Console {
        FakeNode node;
        std::unique_ptr<ClientModel> model;
        std::unique_ptr<RPCConsole> console;
        // setUp runs before the window and the model exist, so what it puts in the node is there
        // for their first reading. Without a model the window still echoes lines, keeps history
        // and emits its requests, which is enough for the tests of the input line.
        Console(const PlatformStyle* style, bool fWithModel = true,
                const std::function<void(FakeNode&)>& setUp = std::function<void(FakeNode&)>())
        {
            node.mapRpcResults["getblockcount"] = UniValue(7);
            node.mapRpcResults["walletpassphrase"] = NullUniValue;
            if (setUp) setUp(node);
            console = std::make_unique<RPCConsole>(node, style);
            if (!fWithModel) return;
            model = std::make_unique<ClientModel>(node, nullptr);
            console->setClientModel(model.get());
        }
        // Detaches the model while it is still alive and then destroys the window; the model goes
        // afterwards, as an ordinary member. In the opposite order the window could reach a model
        // that is gone.
        ~Console()
        {
            if (console) console->setClientModel(nullptr);
            console.reset();
        }
        template <typename T> T* child(const char* name) const { return qttest::Child<T>(*console, name); }
        QString text(const char* label) const { return child<QLabel>(label)->text(); }
        // Trimmed so that a test can ask what the output ends with, whatever blank lines follow.
        QString output() const { return child<QTextEdit>("messagesWidget")->toPlainText().trimmed(); }
        // Shown on its tab: not hidden by the window, whichever tab is current.
        bool shown(const char* name) const { return !child<QWidget>(name)->isHidden(); }
        // Sets the text in one go, replacing what stood there, and presses Return, so the line
        // takes the same way as a typed one.
        void enter(const QString& line)
        {
            QLineEdit* edit = child<QLineEdit>("lineEdit");
            edit->setText(line);
            QTest::keyClick(edit, Qt::Key_Return);
        }
        void key(Qt::Key key) { QTest::keyClick(child<QLineEdit>("lineEdit"), key); }
        QTableView* peers() const { return child<QTableView>("peerWidget"); }
        QTableView* bans() const { return child<QTableView>("banlistWidget"); }
        void refreshPeers() { model->getPeerTableModel()->refresh(); }
    };

private Q_SLOTS:
    void initTestCase()
    {
        Q_INIT_RESOURCE(corvane);
        SelectParams("regtest");
        platformStyle.reset(PlatformStyle::instantiate("other"));
        QVERIFY(platformStyle);
    }
    void init() { SetMockTime(NOW); }
    // Runs after each test, also a failed one: the clock is real again, and the saved font size is
    // removed so that the next window does not start with it.
    void cleanup()
    {
        SetMockTime(0);
        QSettings().remove(RPCConsole::fontSizeSettingsKey);
    }

    void historyKeepsDistinctLinesUpToFifty()
    {
        Console c(platformStyle.get(), false);
        QSignalSpy requests(c.console.get(), &RPCConsole::cmdRequest);
        c.enter("a");
        c.enter("b");
        c.enter("a");
        // The second "a" moves the line to the end instead of adding it twice, while all three
        // lines are sent to run.
        QCOMPARE(c.console->getCommandHistory(), (QStringList{"b", "a"}));
        QCOMPARE(requests.count(), 3);

        // An empty line is neither echoed, nor kept, nor run.
        const QString strOutput = c.output();
        c.enter("");
        QCOMPARE(c.output(), strOutput);
        QCOMPARE(requests.count(), 3);
        QCOMPARE(c.console->getCommandHistory().size(), 2);

        // Sends 51 lines, cmd0 to cmd50, into a history of 50: b, a and cmd0 fall out at the
        // front, which leaves cmd1 first.
        for (int i = 0; i < RPCConsole::MAX_HISTORY_ENTRIES + 1; i++)
            c.enter(QString("cmd%1").arg(i));
        const QStringList& history = c.console->getCommandHistory();
        QCOMPARE(history.size(), RPCConsole::MAX_HISTORY_ENTRIES);
        QCOMPARE(history.first(), QString("cmd1"));
        QCOMPARE(history.last(), QString("cmd50"));
    }

    void upAndDownStopAtTheEnds()
    {
        Console c(platformStyle.get(), false);
        QLineEdit* edit = c.child<QLineEdit>("lineEdit");
        for (const char* cmd : {"one", "two", "three"})
            c.enter(cmd);
        c.key(Qt::Key_Up);
        QCOMPARE(edit->text(), QString("three"));
        for (int i = 0; i < 5; i++)
            c.key(Qt::Key_Up);
        QCOMPARE(edit->text(), QString("one"));
        c.key(Qt::Key_Down);
        QCOMPARE(edit->text(), QString("two"));
        // From "two" the first press gives "three" and the second goes past the newest line to an
        // empty one, where further presses stay.
        c.key(Qt::Key_Down);
        c.key(Qt::Key_Down);
        QCOMPARE(edit->text(), QString());
        c.key(Qt::Key_Down);
        QCOMPARE(edit->text(), QString());
        c.key(Qt::Key_Up);
        QCOMPARE(edit->text(), QString("three"));
    }

    // The executor gets the whole line; the output and the history only the method name.
    void secretsAreNeitherShownNorKept()
    {
        Console c(platformStyle.get());
        QSignalSpy requests(c.console.get(), &RPCConsole::cmdRequest);
        c.enter("walletpassphrase \"s3cret phrase\" 60");
        QCOMPARE(requests.at(0).at(0).toString(), QString("walletpassphrase \"s3cret phrase\" 60"));
        // The reply of the null result shows once the command has run.
        QTRY_VERIFY(c.output().endsWith("null"));
        QCOMPARE(c.node.vRpcCalls.size(), size_t{1});
        // The quoted phrase stays one argument in spite of its blank, and 60 arrives as a number,
        // not as text.
        QCOMPARE(c.node.vRpcCalls[0].second.write(), std::string("[\"s3cret phrase\",60]"));
        QVERIFY(c.output().contains("walletpassphrase"));
        QVERIFY(!c.output().contains("s3cret"));
        QCOMPARE(c.console->getCommandHistory(), QStringList{"walletpassphrase"});
        // Recall works from the same shortened entry, so the passphrase does not come back and has
        // to be typed again.
        c.key(Qt::Key_Up);
        QCOMPARE(c.child<QLineEdit>("lineEdit")->text(), QString("walletpassphrase"));
    }

    void repliesAndErrorsReachTheOutput()
    {
        Console c(platformStyle.get());
        c.enter("getblockcount");
        // The command runs apart from the key press, so the reply is waited for; an immediate
        // check could find the echoed line alone.
        QTRY_VERIFY(c.output().endsWith("7"));
        c.enter("nosuchcommand");
        QTRY_VERIFY(c.output().endsWith("Method not found (code -32601)"));
        // Replies are plain text, escaped, in the error class when they are errors.
        const QString strHtml = c.child<QTextEdit>("messagesWidget")->toHtml();
        QVERIFY(strHtml.contains("Method not found"));
    }

    void clearEmptiesOutputAndHistory()
    {
        Console c(platformStyle.get(), false);
        c.enter("first");
        c.enter("second");
        QVERIFY(c.output().contains("second"));
        c.console->show();
        // Qt delivers this shortcut only in the active window, hence the wait before the key is
        // sent.
        QApplication::setActiveWindow(c.console.get());
        QVERIFY(QTest::qWaitForWindowActive(c.console.get()));
        // The shortcut belongs to the console tab's button, so it acts while that tab is shown.
        c.console->setTabFocus(RPCConsole::TabConsole);
        QTest::keyClick(c.child<QLineEdit>("lineEdit"), Qt::Key_L, Qt::ControlModifier);
        // A button's shortcut clicks it as the user would see it, a moment later.
        QTRY_VERIFY(!c.output().contains("second"));
        QVERIFY(c.output().contains("Welcome to the Corvane RPC console."));
        QVERIFY(c.console->getCommandHistory().isEmpty());
        // Up on an emptied history leaves the line empty: no cleared command can be recalled.
        c.key(Qt::Key_Up);
        QCOMPARE(c.child<QLineEdit>("lineEdit")->text(), QString());

        c.enter("third");
        // click acts before it returns, unlike the shortcut, so the result can be checked right
        // away.
        c.child<QPushButton>("clearButton")->click();
        QVERIFY(!c.output().contains("third"));
        QVERIFY(c.console->getCommandHistory().isEmpty());
    }

    void fontSizeStaysInBoundsAndPersists()
    {
        {
            // The inner scope ends this window before the next one is made, so the second has to
            // read the size from the settings.
            Console c(platformStyle.get(), false);
            c.enter("kept");
            c.console->setFontSize(RPCConsole::MIN_FONT_POINT_SIZE);
            c.child<QPushButton>("fontSmallerButton")->click();
            QCOMPARE(c.console->getFontPointSize(), RPCConsole::MIN_FONT_POINT_SIZE);
            c.console->setFontSize(RPCConsole::MAX_FONT_POINT_SIZE);
            c.child<QPushButton>("fontBiggerButton")->click();
            QCOMPARE(c.console->getFontPointSize(), RPCConsole::MAX_FONT_POINT_SIZE);
            c.console->setFontSize(RPCConsole::MAX_FONT_POINT_SIZE + 1);
            // Sizes out of range are ignored, not clamped: after MIN_FONT_POINT_SIZE - 1 the size
            // is still the largest, where clamping would give the smallest.
            c.console->setFontSize(RPCConsole::MIN_FONT_POINT_SIZE - 1);
            QCOMPARE(c.console->getFontPointSize(), RPCConsole::MAX_FONT_POINT_SIZE);

            // The output and the history stay; only the size of the text changes.
            c.child<QPushButton>("fontSmallerButton")->click();
            QCOMPARE(c.console->getFontPointSize(), 39);
            QVERIFY(c.output().contains("kept"));
            QVERIFY(c.child<QTextEdit>("messagesWidget")->toHtml().contains("font-size:39pt"));
            QCOMPARE(c.console->getCommandHistory(), QStringList{"kept"});
        }
        Console restarted(platformStyle.get(), false);
        QCOMPARE(restarted.console->getFontPointSize(), 39);
    }

    void keysInTheOutputGoToTheInputLine()
    {
        Console c(platformStyle.get(), false);
        QTextEdit* output = c.child<QTextEdit>("messagesWidget");
        QLineEdit* edit = c.child<QLineEdit>("lineEdit");
        output->setFocus();
        QTest::keyClick(output, Qt::Key_Tab);
        QCoreApplication::processEvents();
        QCOMPARE(edit->text(), QString());

        QTest::keyClick(output, Qt::Key_A);
        QCoreApplication::processEvents();
        QCOMPARE(edit->text(), QString("a"));
        // focusWidget names the child that holds the window's focus even though this window was
        // never shown, where hasFocus would be false.
        QCOMPARE(c.console->focusWidget(), edit);

        QApplication::clipboard()->setText("pasted");
        output->setFocus();
        QTest::keyClick(output, Qt::Key_V, Qt::ControlModifier);
        QCoreApplication::processEvents();
        // The clipboard text is added behind the "a" already typed, although the output had the
        // focus when Ctrl+V was pressed.
        QCOMPARE(edit->text(), QString("apasted"));
    }

    // Escape closes the window of its own, not the console that serves as another window's central widget.
    void escapeClosesOnlyTheWindow()
    {
        Console c(platformStyle.get(), false);
        c.console->show();
        QTest::keyClick(c.child<QLineEdit>("lineEdit"), Qt::Key_Escape);
        QVERIFY(!c.console->isVisible());

        QWidget host;
        // setParent hides the widget, so it is shown again below; as a child it is no longer a
        // window of its own.
        c.console->setParent(&host);
        host.show();
        c.console->show();
        QTest::keyClick(c.child<QLineEdit>("lineEdit"), Qt::Key_Escape);
        QVERIFY(c.console->isVisible());
        // host is destroyed before c and deletes its children, so the console has to be taken out
        // first or it would be deleted twice.
        c.console->setParent(nullptr);
    }

    void completerOffersTheNodesCommands()
    {
        Console c(platformStyle.get());
        QCompleter* completer = c.child<QLineEdit>("lineEdit")->completer();
        QVERIFY(completer);
        QCOMPARE(qttest::ColumnTexts(*completer->model(), 0), (QStringList{"getblockcount", "walletpassphrase"}));
    }

    // The values sit on both sides of each change of unit. Byte counts go by 1024 and drop the
    // fraction, so 1048575 gives 1023 KB; the pool size goes by 1000 and is rounded to two places.
    void byteAndMempoolTexts_data()
    {
        QTest::addColumn<bool>("fMempool");
        QTest::addColumn<qulonglong>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("0 bytes") << false << 0ULL << "0 B";
        QTest::newRow("1023 bytes") << false << 1023ULL << "1023 B";
        QTest::newRow("1024 bytes") << false << 1024ULL << "1 KB";
        QTest::newRow("1048575 bytes") << false << 1048575ULL << "1023 KB";
        QTest::newRow("1048576 bytes") << false << 1048576ULL << "1 MB";
        QTest::newRow("1073741823 bytes") << false << 1073741823ULL << "1023 MB";
        QTest::newRow("1073741824 bytes") << false << 1073741824ULL << "1 GB";
        QTest::newRow("5 TiB stays in GB") << false << (5ULL << 40) << "5120 GB";
        QTest::newRow("pool of 0") << true << 0ULL << "0.00 KB";
        // The unit is picked before rounding, so 999.999 shows as 1000.00 KB and not as 1.00 MB.
        QTest::newRow("pool of 999,999") << true << 999999ULL << "1000.00 KB";
        QTest::newRow("pool of 1,000,000") << true << 1000000ULL << "1.00 MB";
        QTest::newRow("pool of 12,345,678") << true << 12345678ULL << "12.35 MB";
    }
    void byteAndMempoolTexts()
    {
        QFETCH(bool, fMempool);
        QFETCH(qulonglong, value);
        QFETCH(QString, text);
        QCOMPARE(fMempool ? RPCConsole::FormatMempoolSize(value) : RPCConsole::FormatBytes(value), text);
    }

    // Also before the node is up, when the tabs can already be switched.
    void trafficRangeFollowsTheSlider()
    {
        Console c(platformStyle.get(), false);
        c.console->setTabFocus(RPCConsole::TabNetworkTraffic);
        QSlider* slider = c.child<QSlider>("sldGraphRange");
        TrafficGraphWidget* graph = c.child<TrafficGraphWidget>("trafficGraph");
        QCOMPARE(graph->getGraphRangeMins(), RPCConsole::DEFAULT_TRAFFIC_RANGE_MINUTES);
        QCOMPARE(c.text("lblGraphRange"), GUIUtil::formatDurationStr(30 * 60));
        // The test goes to the slider's own ends, so it holds whatever steps lie between 5 minutes
        // and 1440, a full day.
        slider->setValue(slider->minimum());
        QCOMPARE(graph->getGraphRangeMins(), 5);
        QCOMPARE(c.text("lblGraphRange"), GUIUtil::formatDurationStr(5 * 60));
        slider->setValue(slider->maximum());
        QCOMPARE(graph->getGraphRangeMins(), 1440);
        QCOMPARE(c.text("lblGraphRange"), GUIUtil::formatDurationStr(1440 * 60));
    }

    void informationTabFollowsTheModel()
    {
        // The figures are in the node before the model is attached, and the window shows them
        // without any signal being emitted by the test.
        Console c(platformStyle.get(), true, [](FakeNode& node) {
            node.nConnectionsIn = 1;
            node.nConnectionsOut = 2;
            node.nBlocks = 42;
            node.nLastBlockTime = NOW;
            node.nTotalBytesRecv = 2048;
            node.nTotalBytesSent = 100;
        });
        QCOMPARE(c.text("networkName"), QString("regtest"));
        QCOMPARE(c.text("clientUserAgent"), QString("/Corvane:13.2.0/"));
        QCOMPARE(c.text("berkeleyDBVersion"), QString::fromStdString(c.node.strBerkeleyDBVersion));
        QCOMPARE(c.text("dataDir"), QString("/tmp/corvane-fake"));
        QCOMPARE(c.text("numberOfConnections"), QString("3 (In: 1 / Out: 2)"));
        QCOMPARE(c.text("numberOfBlocks"), QString("42"));
        QCOMPARE(c.text("lastBlockTime"), QDateTime::fromSecsSinceEpoch(NOW).toString());
        QCOMPARE(c.text("lblBytesIn"), QString("2 KB"));
        QCOMPARE(c.text("lblBytesOut"), QString("100 B"));
        // The pool keeps N/A until the model's first reading.
        QCOMPARE(c.text("mempoolNumberTxs"), QString("N/A"));

        c.node.nConnectionsIn = 4;
        // The signal carries the total of 6, while the split is read from the node again; hence
        // the incoming count is raised to 4 first.
        Q_EMIT c.model->numConnectionsChanged(6);
        QCOMPARE(c.text("numberOfConnections"), QString("6 (In: 4 / Out: 2)"));
        // Header tips leave the block figures alone.
        Q_EMIT c.model->numBlocksChanged(50, QDateTime::fromSecsSinceEpoch(NOW), 1.0, true);
        QCOMPARE(c.text("numberOfBlocks"), QString("42"));
        Q_EMIT c.model->numBlocksChanged(43, QDateTime::fromSecsSinceEpoch(NOW), 1.0, false);
        QCOMPARE(c.text("numberOfBlocks"), QString("43"));
        Q_EMIT c.model->mempoolSizeChanged(3, 999999);
        QCOMPARE(c.text("mempoolNumberTxs"), QString("3"));
        QCOMPARE(c.text("mempoolSize"), QString("1000.00 KB"));
    }

    void timerFactoryInstalledForTheWindowsLifetime()
    {
        FakeNode node;
        {
            // The inner scope ends the window while the node lives on, so the test can see that
            // the factory was taken back; a pointer left in the node would outlast the window that
            // installed it.
            RPCConsole console(node, platformStyle.get());
            QVERIFY(node.pRpcTimerFactory != nullptr);
            QCOMPARE(node.pRpcTimerFactory->name(), "Qt");
        }
        QVERIFY(node.pRpcTimerFactory == nullptr);
    }

    void selectingAPeerShowsItsDetails()
    {
        Console c(platformStyle.get(), true, [](FakeNode& node) {
            // The first peer has no state part and no time of a last receipt, the second has both
            // a state part and a local address; together they cover the texts with and without
            // these.
            CNodeCombinedStats peer = Peer(7, "10.0.0.7:31242");
            peer.peerStats.nLastSendTime = NOW - 5;
            peer.peerStats.fInbound = true;
            peer.peerStats.nBytesRecv = 4096;
            CNodeCombinedStats other = Peer(9, "10.0.0.9:31242");
            other.peerStats.strLocalAddr = "192.0.2.1:31242";
            other.fStateStatsAvailable = true;
            other.peerStateStats.nBanScore = 12;
            // A height of -1 is one not known and is shown as Unknown, while the 40 below is shown
            // as a number.
            other.peerStateStats.nSyncedHeaders = -1;
            other.peerStateStats.nSyncedBlocks = 40;
            node.vNodesStats = {peer, other};
        });
        QVERIFY(!c.shown("detailWidget"));
        QCOMPARE(c.text("peerHeading"), QString("Select a peer to view detailed information."));

        c.peers()->selectRow(0);
        QVERIFY(c.shown("detailWidget"));
        QCOMPARE(c.console->getDetailNodeId(), 7);
        QCOMPARE(c.text("peerHeading"), QString("10.0.0.7:31242 (node id: 7)"));
        QCOMPARE(c.text("peerDirection"), QString("Inbound"));
        QCOMPARE(c.text("peerLastSend"), GUIUtil::formatDurationStr(5));
        QCOMPARE(c.text("peerLastRecv"), QString("never"));
        QCOMPARE(c.text("peerConnTime"), GUIUtil::formatDurationStr(90));
        QCOMPARE(c.text("peerBytesRecv"), QString("4 KB"));
        // Without the state part the first peer shown keeps the form's texts.
        QCOMPARE(c.text("peerBanScore"), QString("N/A"));
        QCOMPARE(c.text("peerSyncHeight"), QString("N/A"));

        c.peers()->selectRow(1);
        QCOMPARE(c.text("peerHeading"), QString("10.0.0.9:31242 (node id: 9)<br />via 192.0.2.1:31242"));
        QCOMPARE(c.text("peerBanScore"), QString("12"));
        QCOMPARE(c.text("peerSyncHeight"), QString("Unknown"));
        QCOMPARE(c.text("peerCommonHeight"), QString("40"));

        // A refresh without the state part keeps the score and heights shown.
        c.node.vNodesStats[1].fStateStatsAvailable = false;
        // The changed score must not appear, since the flag says the state part is not available;
        // a window that ignored the flag would show 99.
        c.node.vNodesStats[1].peerStateStats.nBanScore = 99;
        c.refreshPeers();
        QCOMPARE(c.text("peerBanScore"), QString("12"));

        // Clicking into the ban table, or another tab than the console, clears the details.
        c.console->setTabFocus(RPCConsole::TabNetworkTraffic);
        QVERIFY(!c.shown("detailWidget"));
        QCOMPARE(c.console->getDetailNodeId(), -1);
        QVERIFY(!c.peers()->selectionModel()->hasSelection());
    }

    void staleDetailsAfterARefresh()
    {
        // Used as setUp in all three cases, each with a Console of its own: node 3 stands in row 0
        // and node 5 in row 1.
        const auto twoPeers = [](FakeNode& node) {
            node.vNodesStats = {Peer(3, "10.0.0.3:31242"), Peer(5, "10.0.0.5:31242")};
        };
        {
            // The selected peer goes: the selection and the details go with it.
            Console c(platformStyle.get(), true, twoPeers);
            c.peers()->selectRow(0);
            c.node.vNodesStats.erase(c.node.vNodesStats.begin());
            c.refreshPeers();
            QVERIFY(!c.shown("detailWidget"));
            QCOMPARE(c.console->getDetailNodeId(), -1);
            QCOMPARE(c.text("peerHeading"), QString("Select a peer to view detailed information."));
            QVERIFY(!c.peers()->selectionModel()->hasSelection());
        }
        {
            // Shown but no longer selected: the stale details stay.
            Console c(platformStyle.get(), true, twoPeers);
            c.peers()->selectRow(0);
            // Clearing the selection does not clear the details, so the window can go on showing a
            // peer that no row is selected for.
            c.peers()->selectionModel()->clearSelection();
            c.node.vNodesStats.erase(c.node.vNodesStats.begin());
            c.refreshPeers();
            QVERIFY(c.shown("detailWidget"));
            QCOMPARE(c.console->getDetailNodeId(), 3);
        }
        {
            // Re-sorting moves the shown peer: its new row is selected and it stays shown.
            Console c(platformStyle.get(), true, twoPeers);
            c.peers()->selectRow(0);
            // With ids descending, 5 stands above 3, so the shown peer moves from row 0 to row 1;
            // the details are tied to the node id, not to the row.
            c.peers()->sortByColumn(PeerTableModel::ColNodeId, Qt::DescendingOrder);
            c.refreshPeers();
            const int nRow = c.model->getPeerTableModel()->getRowByNodeId(3);
            QCOMPARE(nRow, 1);
            // value(0) gives an invalid index, with row -1, when nothing is selected, so the
            // comparison fails instead of reading past the list.
            QCOMPARE(c.peers()->selectionModel()->selectedRows().value(0).row(), nRow);
            QCOMPARE(c.console->getDetailNodeId(), 3);
            QVERIFY(c.shown("detailWidget"));
        }
    }

    void disconnectBanAndUnban()
    {
        Console c(platformStyle.get(), true, [](FakeNode& node) {
            node.vNodesStats = {Peer(4, "10.0.0.4:31242"), Peer(6, "10.0.0.6:31242")};
        });
        // An empty ban list is hidden with its heading.
        QVERIFY(!c.shown("banlistWidget"));
        QVERIFY(!c.shown("banHeading"));

        c.peers()->selectRow(1);
        c.console->disconnectSelectedNode();
        // The node is asked by address and port, and the details close at once, without a refresh
        // by the test.
        QCOMPARE(c.node.vDisconnectCalls, std::vector<std::string>{"10.0.0.6:31242"});
        QVERIFY(!c.shown("detailWidget"));
        // Without a shown peer there is nothing to ban.
        c.console->banSelectedNode(3600);
        QVERIFY(c.node.vBanCalls.empty());

        c.peers()->selectRow(0);
        c.console->banSelectedNode(86400);
        QCOMPARE(c.node.vBanCalls.size(), size_t{1});
        // The ban call names the peer with its port and passes the length in seconds, here one
        // day, not an end time.
        QCOMPARE(c.node.vBanCalls[0].first, std::string("10.0.0.4:31242"));
        QCOMPARE(c.node.vBanCalls[0].second, int64_t{86400});
        QVERIFY(!c.shown("detailWidget"));
        QCOMPARE(c.bans()->model()->rowCount(), 1);
        QVERIFY(c.shown("banlistWidget"));
        QVERIFY(c.shown("banHeading"));

        // Unbanning with nothing selected does nothing; unbanning the only entry hides the list again.
        c.console->unbanSelectedNode();
        QCOMPARE(c.bans()->model()->rowCount(), 1);
        c.bans()->selectRow(0);
        c.console->unbanSelectedNode();
        // The unban call names the subnet, a /32 for a single address and without a port, unlike
        // the address the ban was asked for with.
        QCOMPARE(c.node.vUnbanCalls.back(), std::string("10.0.0.4/32"));
        QVERIFY(c.node.vBanned.empty());
        QVERIFY(!c.shown("banlistWidget"));
        QVERIFY(!c.shown("banHeading"));
    }

    void contextMenusOnlyOverRows()
    {
        Console c(platformStyle.get(), true, [](FakeNode& node) {
            node.vNodesStats = {Peer(1, "10.0.0.1:31242")};
            node.vBanned = {Ban("10.0.0.8/32")};
        });
        // Large enough that each table has free space under its single row, where the points for
        // the empty menu are taken.
        c.console->resize(740, 430);
        c.console->setTabFocus(RPCConsole::TabPeers);
        c.console->show();
        QVERIFY(QTest::qWaitForWindowExposed(c.console.get()));

        RPCConsole* console = c.console.get();
        // The slots are called directly with a point in the table's viewport, and MenuAt returns
        // the texts of the menu that opens, or an empty list.
        const auto peerMenu = [console](const QPoint& p) { console->showPeersTableContextMenu(p); };
        const auto banMenu = [console](const QPoint& p) { console->showBanTableContextMenu(p); };
        const QPoint belowPeers(5, c.peers()->viewport()->height() - 2);
        const QPoint belowBans(5, c.bans()->viewport()->height() - 2);
        // Confirms that the point lies below the last row; otherwise the empty menu would prove
        // nothing.
        QVERIFY(!c.peers()->indexAt(belowPeers).isValid());
        QVERIFY(qttest::MenuAt(peerMenu, belowPeers).isEmpty());
        QVERIFY(qttest::MenuAt(banMenu, belowBans).isEmpty());

        const QPoint firstPeer = c.peers()->visualRect(c.peers()->model()->index(0, 1)).center();
        QCOMPARE(qttest::MenuAt(peerMenu, firstPeer),
                 (QStringList{"&Disconnect Node", "Ban Node for 1 &hour", "Ban Node for 1 &day", "Ban Node for 1 &week",
                              "Ban Node for 1 &year"}));
        const QPoint firstBan = c.bans()->visualRect(c.bans()->model()->index(0, 0)).center();
        QCOMPARE(qttest::MenuAt(banMenu, firstBan), QStringList{"&Unban Node"});

        // The peer table refreshes itself only while the window is shown.
        const int nCalls = c.node.nGetNodesStats;
        // No refresh is asked for here, so a rising count comes from the table itself; the count
        // is read first, because earlier steps may already have raised it.
        QTRY_VERIFY(c.node.nGetNodesStats > nCalls);
        c.console->hide();
    }
};

CORVANE_QT_TEST(RPCConsoleTests)

#include "rpcconsole_tests.moc"
