// The client model against a fake node: block source, the notifications turned into signals in the model's thread,
// the tip throttle during initial download (on a clock of the test's own), the refresh timer's figures and the
// handlers' release.
#include "qt/models/clientmodel.h"

#include "interfaces/node.h"
#include "test/qt/corethread.h"
#include "test/qt/fakenode.h"
#include "test/qt/qttest_registry.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

using qttest::FakeNode;
using qttest::OnCoreThread;

// Derives the time from the height, so height 12 gives 1600000012 and a test can tell which tip
// arrived. The progress of 0.5 has an exact binary form.
interfaces::BlockTip Tip(int nHeight)
{
    interfaces::BlockTip tip;
    tip.nHeight = nHeight;
    tip.nTime = 1600000000 + nHeight;
    tip.dVerificationProgress = 0.5;
    return tip;
}

} // namespace

// The tests fire the fake node's notifications by hand and look at what the client model emits.
// Queued signals arrive only when a test calls processEvents, which lets it check the state before
// and after delivery.
class ClientModelTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blockSource_data()
    {
        QTest::addColumn<bool>("fReindex");
        QTest::addColumn<bool>("fImporting");
        QTest::addColumn<int>("nPeers");
        QTest::addColumn<int>("source");
        // Import and peers are there as well, so this row passes only if reindexing takes
        // precedence over both. The next row does the same for import over peers.
        QTest::newRow("reindex and import at once") << true << true << 8 << int(BlockSourceReindex);
        QTest::newRow("import") << false << true << 8 << int(BlockSourceDisk);
        QTest::newRow("peers") << false << false << 1 << int(BlockSourceNetwork);
        QTest::newRow("nothing") << false << false << 0 << int(BlockSourceNone);
    }
    void blockSource()
    {
        QFETCH(bool, fReindex);
        QFETCH(bool, fImporting);
        QFETCH(int, nPeers);
        QFETCH(int, source);
        FakeNode node;
        node.fReindex = fReindex;
        node.fImporting = fImporting;
        node.nConnectionsOut = nPeers;
        ClientModel model(node, nullptr);
        QCOMPARE(int(model.getBlockSource()), source);
    }

    void emptyChainAndFacts()
    {
        FakeNode node;
        node.nConnectionsIn = 2;
        node.nConnectionsOut = 3;
        node.mapWarnings["gui"] = "Warning: ünknown";
        node.mapWarnings["statusbar"] = "not this one";
        // A height of -1 stands for a chain without blocks and has to come through unchanged.
        node.nBlocks = -1;
        node.nLastBlockTime = 1500000000;
        ClientModel model(node, nullptr);
        QCOMPARE(model.getNumBlocks(), -1);
        QCOMPARE(model.getLastBlockDate(), QDateTime::fromSecsSinceEpoch(node.nLastBlockTime));
        QCOMPARE(model.getVerificationProgress(), 0.0);
        QCOMPARE(model.getNumConnections(), 5);
        QCOMPARE(model.getNumConnections(ConnectionsIn), 2);
        // The argument is a set of direction flags. Without it both directions count, 2 + 3 = 5;
        // an empty set counts no peers.
        QCOMPARE(model.getNumConnections(0), 0);
        // The "ü" shows that the node's bytes are decoded as UTF-8, and the text that the "gui"
        // warning is used, not the one stored under "statusbar".
        QCOMPARE(model.getStatusBarWarnings(), QString::fromUtf8("Warning: ünknown"));
        QCOMPARE(model.formatSubVersion(), QString::fromStdString(node.strSubVersion));
        QVERIFY(model.isReleaseVersion());
        QVERIFY(!model.formatFullVersion().isEmpty());
    }

    // Each notification, fired on a core thread, arrives as its signal in the model's thread.
    void notificationsBecomeSignals()
    {
        FakeNode node;
        node.mapWarnings["gui"] = "stale chain";
        ClientModel model(node, nullptr);
        // A spy records in the thread that emits the signal, so an empty spy after the core thread
        // has run shows that nothing was emitted there. The spies must exist before the
        // notifications are fired.
        QSignalSpy progress(&model, &ClientModel::showProgress);
        QSignalSpy connections(&model, &ClientModel::numConnectionsChanged);
        QSignalSpy alerts(&model, &ClientModel::alertsChanged);
        QSignalSpy blocks(&model, &ClientModel::numBlocksChanged);
        QThread* const guiThread = QThread::currentThread();
        QThread* pSignalThread = nullptr;
        connect(&model, &ClientModel::numConnectionsChanged, this,
                [&pSignalThread] { pSignalThread = QThread::currentThread(); });

        OnCoreThread([&] {
            node.fireShowProgress("Rescanning...", 42);
            node.fireNumConnectionsChanged(7);
            node.fireAlertChanged();
            node.fireBannedListChanged();
            // The first argument says whether initial download is going on. With false the tip
            // passes the throttle.
            node.fireBlockTip(false, Tip(12));
        });
        QVERIFY(progress.isEmpty()); // queued, not run in the firing thread
        QCoreApplication::processEvents();

        QCOMPARE(progress.count(), 1);
        QCOMPARE(progress[0][0].toString(), QString("Rescanning..."));
        QCOMPARE(progress[0][1].toInt(), 42);
        QCOMPARE(connections.count(), 1);
        QCOMPARE(connections[0][0].toInt(), 7);
        QCOMPARE(pSignalThread, guiThread);
        QCOMPARE(alerts.count(), 1);
        // The notification itself carries no text; the signal brings the "gui" warning read from
        // the node.
        QCOMPARE(alerts[0][0].toString(), QString("stale chain"));
        QCOMPARE(blocks.count(), 1);
        QCOMPARE(blocks[0][0].toInt(), 12);
        QCOMPARE(blocks[0][1].toDateTime(), QDateTime::fromSecsSinceEpoch(1600000012));
        QCOMPARE(blocks[0][2].toDouble(), 0.5);
        // The last argument marks header tips. This one was fired as a block tip.
        QCOMPARE(blocks[0][3].toBool(), false);
    }

    // A sequence of tip notifications at given clock times: which reach the window. Block and header tips have
    // stamps of their own; outside initial download every tip passes and resets its stamp.
    void tipThrottle_data()
    {
        QTest::addColumn<QString>("steps");    // "kind@ms" with kind b/h (block/header) and B/H outside download
        QTest::addColumn<QString>("expected"); // the delivered kinds, in order
        // The header 50 ms after the first block tip passes because it is measured against its own
        // stamp; the block tip at 100 ms is measured against the first block tip and dropped.
        QTest::newRow("second block tip 100 ms later dropped, header in between delivered")
            << "b@1000000 h@1000050 b@1000100"
            << "bh";
        // The wait must be longer than 250 ms. The tip dropped at 250 ms does not move the stamp,
        // or the one at 251 ms would come only 1 ms after it and be dropped too.
        QTest::newRow("250 ms is still too soon, 251 ms is not") << "b@1000000 b@1000250 b@1000251"
                                                                 << "bb";
        QTest::newRow("a burst delivers its first tip only") << "b@1000000 b@1000010 b@1000020 b@1000030"
                                                             << "b";
        // The two tips outside download pass 1 ms apart, and the download tip 1 ms later passes
        // because they cleared the stamp.
        QTest::newRow("outside download every tip, then the next download tip at once")
            << "b@1000000 B@1000010 B@1000011 b@1000012"
            << "bBBb";
        // The header at 100 ms is dropped and the block tip at the same time is not. The header at
        // 300 ms passes, being more than 250 ms after the first one.
        QTest::newRow("headers throttled on their own") << "h@1000000 h@1000100 b@1000100 h@1000300"
                                                        << "hbh";
        QTest::newRow("outside download headers reset their stamp") << "h@1000000 H@1000001 h@1000002"
                                                                    << "hHh";
    }
    void tipThrottle()
    {
        QFETCH(QString, steps);
        QFETCH(QString, expected);
        FakeNode node;
        int64_t nNowMs = 0;
        // The model calls this function for the time, so the test moves the clock by setting
        // nNowMs and never waits. All steps are fired before the queue is processed, so the
        // expected strings hold only if the throttle reads the clock when a tip is reported, not
        // when it is delivered.
        ClientModel model(node, nullptr, nullptr, [&nNowMs] { return nNowMs; });
        QString strDelivered;
        connect(&model, &ClientModel::numBlocksChanged, this,
                [&strDelivered](int count, const QDateTime&, double, bool header) {
                    const bool fInitial = count > 0;
                    strDelivered += header ? (fInitial ? 'h' : 'H') : (fInitial ? 'b' : 'B');
                });
        for (const QString& step : steps.split(' ')) {
            const QChar kind = step[0];
            // The kind is one character and "@" the second, so the time starts at position 2:
            // "b@1000250" gives 1000250.
            nNowMs = step.mid(2).toLongLong();
            const bool fInitialDownload = kind.isLower();
            // The height carries the download flag back out through the signal.
            const interfaces::BlockTip tip = Tip(fInitialDownload ? 1 : 0);
            const bool fHeader = kind.toLower() == 'h';
            OnCoreThread([&] {
                if (fHeader) {
                    node.fireHeaderTip(fInitialDownload, tip);
                } else {
                    node.fireBlockTip(fInitialDownload, tip);
                }
            });
        }
        QCoreApplication::processEvents();
        QCOMPARE(strDelivered, expected);
    }

    void refreshTimerFigures()
    {
        FakeNode node;
        node.nMempoolSize = 3;
        node.nMempoolDynamicUsage = 4096;
        // Two to the power of 40 does not fit in 32 bits, so a narrowing on the way to the signal
        // would show.
        node.nTotalBytesRecv = 1ULL << 40;
        node.nTotalBytesSent = 77;
        // The spy can record a size_t argument only if the type is registered under that name, so
        // this has to come before the spies are made.
        qRegisterMetaType<size_t>("size_t");
        ClientModel model(node, nullptr);
        // An empty name matches any timer. Looking at direct children only keeps timers of the
        // model's sub-objects out.
        QTimer* timer = model.findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 250);
        QSignalSpy mempool(&model, &ClientModel::mempoolSizeChanged);
        QSignalSpy bytes(&model, &ClientModel::bytesChanged);
        // Called directly, without running the event loop, so exactly one emission of each signal
        // can be expected.
        model.updateTimer();
        QCOMPARE(mempool.count(), 1);
        QCOMPARE(bytes.count(), 1);
        QCOMPARE(mempool[0][0].value<long>(), 3L);
        QCOMPARE(mempool[0][1].value<size_t>(), size_t(4096));
        QCOMPARE(bytes[0][0].value<quint64>(), quint64(1ULL << 40));
        QCOMPARE(bytes[0][1].value<quint64>(), quint64(77));
    }

    void handlersReleasedWithTheModel()
    {
        FakeNode node;
        {
            ClientModel model(node, nullptr);
            // One handler for each of the six notifications the tests in this class fire:
            // progress, connections, alert, ban list, block tip and header tip. A further
            // subscription in the model changes this number.
            QCOMPARE(node.handlerCount(), size_t(6));
        }
        // The inner block destroyed the model while the node lives on. A handler left behind would
        // let the node call into a dead model.
        QCOMPARE(node.handlerCount(), size_t(0));
    }
};

CORVANE_QT_TEST(ClientModelTests)

#include "clientmodel_tests.moc"
