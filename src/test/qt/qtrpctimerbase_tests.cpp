// The console's timers for deferred RPC actions: one firing per timer, cancelling by destruction, and delays beyond
// one QTimer run served in full by chaining runs (seen with a small per-run limit and with the real one).
#include "qt/pages/qtrpctimerbase.h"

#include "qt/pages/qtrpctimerinterface.h"
#include "test/qt/qttest_registry.h"

#include <QMetaMethod>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

namespace {

QStringList g_vWarnings;
void CollectWarnings(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type != QtDebugMsg) g_vWarnings << msg;
}

// Ends the run now going on, as its QTimer would.
void EndRun(QtRPCTimerBase& timer)
{
    QVERIFY(QMetaMethod::fromSignal(&QTimer::timeout).invoke(const_cast<QTimer*>(&timer.runTimer())));
}

} // namespace

class QtRPCTimerBaseTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firesOnce()
    {
        QtRPCTimerInterface factory;
        QCOMPARE(factory.name(), "Qt");
        int nFired = 0;
        std::function<void()> action = [&nFired] { nFired++; };
        std::unique_ptr<interfaces::RpcTimer> timer = factory.newTimer(action, 5);
        QTRY_COMPARE(nFired, 1);
        // Fired and idle: nothing is left to run until its owner destroys it.
        const auto& base = static_cast<const QtRPCTimerBase&>(*timer);
        QVERIFY(!base.runTimer().isActive());
        QCOMPARE(base.remainingAfterRun(), int64_t{0});
        QCOMPARE(nFired, 1);
    }

    void destroyingCancels()
    {
        QtRPCTimerInterface factory;
        bool fFired = false;
        std::function<void()> action = [&fFired] { fFired = true; };
        std::unique_ptr<interfaces::RpcTimer> timer = factory.newTimer(action, 1);
        // One that is not cancelled, started after it, shows that the first had its time.
        bool fWitness = false;
        std::function<void()> witness = [&fWitness] { fWitness = true; };
        std::unique_ptr<interfaces::RpcTimer> other = factory.newTimer(witness, 20);
        timer.reset();
        QTRY_VERIFY(fWitness);
        QVERIFY(!fFired);
    }

    // With runs of at most 1000 ms, 3500 ms are three full runs and one of 500.
    void longDelayIsChained()
    {
        int nFired = 0;
        std::function<void()> action = [&nFired] { nFired++; };
        QtRPCTimerBase timer(action, 3500, 1000);
        for (int nRun = 1; nRun <= 3; nRun++) {
            QCOMPARE(timer.runTimer().interval(), 1000);
            QVERIFY(timer.runTimer().isActive());
            QCOMPARE(timer.remainingAfterRun(), int64_t{3500 - 1000 * nRun});
            EndRun(timer);
            QCOMPARE(nFired, 0);
        }
        QCOMPARE(timer.runTimer().interval(), 500);
        QCOMPARE(timer.remainingAfterRun(), int64_t{0});
        EndRun(timer);
        QCOMPARE(nFired, 1);
        EndRun(timer);
        QCOMPARE(nFired, 1);
    }

    void realLimitChainsBeyondTwoToThe31()
    {
        struct Case {
            int64_t nMillis;
            int nFirstRun;
            int64_t nRemaining;
        };
        const Case cases[] = {
            {2147483647, 2147483647, 0},
            {(int64_t{1} << 31) + 5, 2147483647, 6},
            {int64_t{1} << 40, 2147483647, (int64_t{1} << 40) - 2147483647},
        };
        for (const Case& c : cases) {
            bool fFired = false;
            std::function<void()> action = [&fFired] { fFired = true; };
            QtRPCTimerBase timer(action, c.nMillis);
            QCOMPARE(timer.runTimer().interval(), c.nFirstRun);
            QCOMPARE(timer.remainingAfterRun(), c.nRemaining);
            if (c.nRemaining == 0) continue;
            EndRun(timer);
            QVERIFY(!fFired);
            QVERIFY(timer.runTimer().isActive());
        }
    }

    // The factory's seam reaches its timers, which then run their chain on the event loop.
    void chainedRunsFireOnTheEventLoop()
    {
        QtRPCTimerInterface factory(2);
        int nFired = 0;
        std::function<void()> action = [&nFired] { nFired++; };
        std::unique_ptr<interfaces::RpcTimer> timer = factory.newTimer(action, 7);
        const auto& base = static_cast<const QtRPCTimerBase&>(*timer);
        QCOMPARE(base.runTimer().interval(), 2);
        QTRY_COMPARE(nFired, 1);
        QVERIFY(!base.runTimer().isActive());
    }

    // Made in a worker thread that ends before the RPC layer lets the timer go: it is destroyed from another thread
    // without Qt's complaint that timers cannot be stopped there, and its action never runs.
    void destroyedAfterItsThreadEnded()
    {
        QtRPCTimerInterface factory;
        QThread worker;
        QObject context;
        context.moveToThread(&worker);
        worker.start();
        bool fFired = false;
        std::function<void()> action = [&fFired] { fFired = true; };
        std::unique_ptr<interfaces::RpcTimer> timer;
        QMetaObject::invokeMethod(
            &context, [&] { timer = factory.newTimer(action, 3600 * 1000); }, Qt::BlockingQueuedConnection);
        QVERIFY(timer);
        worker.quit();
        QVERIFY(worker.wait());

        g_vWarnings.clear();
        QtMessageHandler previous = qInstallMessageHandler(CollectWarnings);
        timer.reset();
        qInstallMessageHandler(previous);
        QCOMPARE(g_vWarnings, QStringList());
        QVERIFY(!fFired);
    }
};

CORVANE_QT_TEST(QtRPCTimerBaseTests)

#include "qtrpctimerbase_tests.moc"
