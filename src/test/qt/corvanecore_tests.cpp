// The core object runs the node's start-up and shutdown on its own thread and reports every outcome back as a
// signal: success, a failed start, and an exception that escaped the node (with the node's warning text).
#include "qt/app/corvanecore.h"
#include "test/qt/fakenode.h"
#include "test/qt/qttest_registry.h"

#include "util/util.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <stdexcept>

class CorvaneCoreTests : public QObject
{
    Q_OBJECT

    // A core object on a thread of its own, as the application starts it.
    struct CoreThread {
        QThread thread;
        CorvaneCore* core;
        explicit CoreThread(interfaces::Node& node) : core(new CorvaneCore(node))
        {
            core->moveToThread(&thread);
            QObject::connect(&thread, &QThread::finished, core, &QObject::deleteLater);
            thread.start();
        }
        ~CoreThread()
        {
            thread.quit();
            thread.wait();
        }
        void initialize()
        {
            Config* config = &GetConfig();
            QMetaObject::invokeMethod(core, [target = core, config] { target->initialize(config); });
        }
        void shutdown() { QMetaObject::invokeMethod(core, &CorvaneCore::shutdown); }
    };

private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<Config*>("Config*"); }

    void resultsOfStartAndShutdown_data()
    {
        QTest::addColumn<bool>("fStarts");
        QTest::addColumn<int>("nResult");
        QTest::newRow("started") << true << 1;
        QTest::newRow("failed") << false << 0;
    }
    void resultsOfStartAndShutdown()
    {
        QFETCH(bool, fStarts);
        QFETCH(int, nResult);
        qttest::FakeNode node;
        std::atomic<QThread*> pInitThread{nullptr};
        node.appInitFn = [&]() {
            pInitThread = QThread::currentThread();
            return fStarts;
        };
        CoreThread core(node);
        QSignalSpy initSpy(core.core, &CorvaneCore::initializeResult);
        QSignalSpy shutdownSpy(core.core, &CorvaneCore::shutdownResult);

        core.initialize();
        // The core thread may answer before a wait would start, which QSignalSpy::wait would miss.
        QTRY_COMPARE(initSpy.count(), 1);
        QCOMPARE(initSpy.at(0).at(0).toInt(), nResult);
        QCOMPARE(pInitThread.load(), &core.thread);

        core.shutdown();
        QTRY_COMPARE(shutdownSpy.count(), 1);
        QCOMPARE(shutdownSpy.at(0).at(0).toInt(), 1);
        QCOMPARE(node.nAppInit, 1);
        QCOMPARE(node.nAppShutdown, 1);
    }

    void exceptionInStartIsReportedWithTheWarning()
    {
        qttest::FakeNode node;
        node.appInitFn = []() -> bool { throw std::runtime_error("disk on fire"); };
        SetMiscWarning("Warning: the test broke the node");
        CoreThread core(node);
        QSignalSpy initSpy(core.core, &CorvaneCore::initializeResult);
        QSignalSpy runawaySpy(core.core, &CorvaneCore::runawayException);

        core.initialize();
        QTRY_COMPARE(runawaySpy.count(), 1);
        QCOMPARE(runawaySpy.at(0).at(0).toString(), QString("Warning: the test broke the node"));
        QCOMPARE(initSpy.count(), 0);
        SetMiscWarning("");
    }
};

CORVANE_QT_TEST(CorvaneCoreTests)

#include "corvanecore_tests.moc"
