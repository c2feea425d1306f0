// The splash screen shows the core's start-up messages and progress posted from core threads, requests a shutdown
// instead of closing, and leaves no handler behind.
#include "qt/app/splashscreen.h"
#include "qt/util/networkstyle.h"
#include "test/qt/corethread.h"
#include "test/qt/fakenode.h"
#include "test/qt/qttest_registry.h"

#include <QTest>

#include <memory>

// Each test declares the node before the splash screen, so the screen is destroyed first and can
// still take its handlers off a living node.
class SplashScreenTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void titleCarriesTheNetworkSuffix_data()
    {
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("title");
        // The expected title is the name, a blank and then the network's suffix; here nothing
        // follows the blank.
        QTest::newRow("main ends in a blank") << "main"
                                              << "Corvane ";
        QTest::newRow("regtest") << "regtest"
                                 << "Corvane [regtest]";
    }
    void titleCarriesTheNetworkSuffix()
    {
        QFETCH(QString, network);
        QFETCH(QString, title);
        qttest::FakeNode node;
        std::unique_ptr<NetworkStyle> style(NetworkStyle::instantiate(network));
        SplashScreen splash(node, Qt::WindowFlags(), style.get());
        QCOMPARE(splash.windowTitle(), title);
        QCOMPARE(splash.size(), QSize(480, 320));
    }

    // The messages are fired on another thread, so the text may change only once the GUI thread
    // handles its events. QTRY_COMPARE keeps the event loop running while it waits; a plain
    // QCOMPARE could look too early.
    void messagesFromCoreThreads()
    {
        qttest::FakeNode node;
        std::unique_ptr<NetworkStyle> style(NetworkStyle::instantiate("regtest"));
        SplashScreen splash(node, Qt::WindowFlags(), style.get());
        qttest::OnCoreThread([&node] { node.fireInitMessage("Loading block index..."); });
        QTRY_COMPARE(splash.currentMessage(), QString("Loading block index..."));
        // The percentage is joined to the text without a blank, and 100 is still shown as a
        // number.
        qttest::OnCoreThread([&node] { node.fireShowProgress("Verifying blocks...", 100); });
        QTRY_COMPARE(splash.currentMessage(), QString("Verifying blocks...100%"));
        qttest::OnCoreThread([&node] { node.fireWalletProgress("Rescanning...", 40); });
        QTRY_COMPARE(splash.currentMessage(), QString("Rescanning...40%"));
    }

    // The inner block ends the splash screen's life while the node lives on, so the handlers can
    // be counted before and after.
    void closeRequestsShutdownAndStays()
    {
        qttest::FakeNode node;
        std::unique_ptr<NetworkStyle> style(NetworkStyle::instantiate("regtest"));
        {
            SplashScreen splash(node, Qt::WindowFlags(), style.get());
            QCOMPARE(node.handlerCount(), size_t{3});
            splash.show();
            // QWidget::close() returns false when the close event was ignored, which is how the
            // screen stays up while the node is asked to shut down.
            QVERIFY(!splash.close());
            QVERIFY(splash.isVisible());
            QVERIFY(node.fShutdownRequested);
        }
        // A handler left behind would call into a destroyed screen at the next message.
        QCOMPARE(node.handlerCount(), size_t{0});
    }
};

CORVANE_QT_TEST(SplashScreenTests)

#include "splashscreen_tests.moc"
