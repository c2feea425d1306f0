#include "qt/app/modaloverlay.h"

#include "key/config.h"
#include "qt/app/corvanegui.h"
#include "qt/app/walletframe.h"
#include "qt/models/clientmodel.h"
#include "test/qt/corethread.h"
#include "test/qt/fakenode.h"
#include "test/qt/mainwindowtestcase.h"
#include "test/qt/qttest_registry.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <vector>

using qttest::FakeNode;

namespace {

const qint64 NOW_MS = 1700000000000;
const QDateTime BLOCK_DATE = QDateTime::fromSecsSinceEpoch(1600000000);

struct Sample {
    qint64 nAgeMs; // before NOW_MS
    double dProgress;
};

QString Text(const ModalOverlay& overlay, const char* name) { return overlay.findChild<QLabel*>(name)->text(); }

void Feed(ModalOverlay& overlay, const std::vector<Sample>& samples, int count = 100)
{
    for (const Sample& sample : samples)
        overlay.tipUpdateAt(NOW_MS - sample.nAgeMs, count, BLOCK_DATE, sample.dProgress);
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Sample>)

class ModalOverlayTests : public qttest::MainWindowTestCase
{
    Q_OBJECT

    // An overlay on a shown parent of 640 x 400, so that resizing the parent reaches the overlay at once.
    struct Host {
        QWidget window;
        QWidget* parent = new QWidget(&window);
        ModalOverlay* overlay = new ModalOverlay(parent);
        Host()
        {
            window.resize(900, 700);
            window.show();
            parent->resize(640, 400);
        }
    };

private Q_SLOTS:
    // Samples oldest first; the estimate compares the newest with the newest one more than 500 s before it.
    void estimate_data()
    {
        QTest::addColumn<std::vector<Sample>>("samples");
        QTest::addColumn<QString>("perHour");
        QTest::addColumn<QString>("timeLeft");

        QTest::newRow("one sample") << std::vector<Sample>{{0, 0.5}} << "calculating..."
                                    << "calculating...";
        // 10% in 1,000 s: 36% an hour, 80% left takes 8,000 s.
        QTest::newRow("two samples") << std::vector<Sample>{{1000000, 0.1}, {0, 0.2}} << "36.00%"
                                     << "2 hour(s)";
        // One sample a second for ten minutes, flat for the first 100 s: the base is the sample at 99 s (501 s
        // old), so the rate is 50% in 501 s; the oldest sample would give 300.00%.
        std::vector<Sample> tenMinutes;
        for (int s = 0; s <= 600; s++)
            tenMinutes.push_back({(600 - s) * 1000, s <= 100 ? 0.0 : (s - 100) * 0.001});
        QTest::newRow("newest sample older than 500 s") << tenMinutes << "359.28%"
                                                        << "8 minutes(s)";
        // All samples younger than 500 s: the oldest is the base.
        QTest::newRow("all within 500 s") << std::vector<Sample>{{400000, 0.1}, {200000, 0.3}, {0, 0.4}} << "270.00%"
                                          << "13 minutes(s)";
        QTest::newRow("no progress") << std::vector<Sample>{{1000000, 0.3}, {0, 0.3}} << "0.00%"
                                     << "calculating...";
        QTest::newRow("same time") << std::vector<Sample>{{0, 0.3}, {0, 0.4}} << "calculating..."
                                   << "calculating...";
    }
    void estimate()
    {
        QFETCH(std::vector<Sample>, samples);
        QFETCH(QString, perHour);
        QFETCH(QString, timeLeft);
        ModalOverlay overlay(nullptr);
        Feed(overlay, samples);
        QCOMPARE(Text(overlay, "progressIncreasePerH"), perHour);
        QCOMPARE(Text(overlay, "expectedTimeLeft"), timeLeft);
    }

    void firstTipTexts()
    {
        ModalOverlay overlay(nullptr);
        QCOMPARE(overlay.findChild<QProgressBar*>("progressBar")->value(), 24);
        Feed(overlay, {{0, 0.12345}});
        QCOMPARE(Text(overlay, "newestBlockDate"), BLOCK_DATE.toString());
        QCOMPARE(Text(overlay, "percentageProgress"), QString("12.35%"));
        QCOMPARE(overlay.findChild<QProgressBar*>("progressBar")->value(), 12);
        QCOMPARE(Text(overlay, "numberOfBlocksLeft"), QString("Unknown...")); // no header reported yet
    }

    void samplesCapped()
    {
        ModalOverlay overlay(nullptr);
        for (int i = 0; i < ModalOverlay::MAX_SAMPLES + 1; i++)
            overlay.tipUpdateAt(NOW_MS + i, 1, BLOCK_DATE, i * 1e-6);
        QCOMPARE(overlay.sampleCount(), ModalOverlay::MAX_SAMPLES);
    }

    void blocksLeft_data()
    {
        QTest::addColumn<int>("bestHeight");
        QTest::addColumn<qint64>("bestAgeSecs");
        QTest::addColumn<int>("tipHeight");
        QTest::addColumn<QString>("blocksLeft");
        QTest::addColumn<QString>("timeLeft");
        const QString syncing = "Unknown. Syncing Headers (1000)...";
        QTest::newRow("headers recent") << 1000 << qint64(24 * 600 - 1) << 900 << "100"
                                        << "calculating...";
        QTest::newRow("tip at best header") << 1000 << qint64(0) << 1000 << "0"
                                            << "calculating...";
        QTest::newRow("headers 4 hours old") << 1000 << qint64(24 * 600) << 900 << syncing << "Unknown...";
        QTest::newRow("best header below tip") << 1000 << qint64(0) << 1001 << syncing << "Unknown...";
    }
    void blocksLeft()
    {
        QFETCH(int, bestHeight);
        QFETCH(qint64, bestAgeSecs);
        QFETCH(int, tipHeight);
        QFETCH(QString, blocksLeft);
        QFETCH(QString, timeLeft);
        ModalOverlay overlay(nullptr);
        overlay.setKnownBestHeight(bestHeight, QDateTime::fromMSecsSinceEpoch(NOW_MS - bestAgeSecs * 1000));
        overlay.setKnownBestHeight(bestHeight - 1, QDateTime::fromMSecsSinceEpoch(NOW_MS)); // lower: ignored
        Feed(overlay, {{0, 0.5}}, tipHeight);
        QCOMPARE(Text(overlay, "numberOfBlocksLeft"), blocksLeft);
        QCOMPARE(Text(overlay, "expectedTimeLeft"), timeLeft);
    }

    // Automatic showing is suppressed once the user pressed "Hide"; the user can still bring it back.
    void showHideRules()
    {
        Host host;
        ModalOverlay* overlay = host.overlay;
        QVERIFY(!overlay->isVisible() && !overlay->isLayerShown());
        overlay->showHide(true, false); // already hidden
        QVERIFY(!overlay->isVisible());

        overlay->showHide(false, false);
        QVERIFY(overlay->isVisible() && overlay->isLayerShown());
        QCOMPARE(overlay->pos(), QPoint(0, 400)); // the slide starts just below the visible area

        QTest::mouseClick(overlay->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
        QVERIFY(!overlay->isLayerShown());
        overlay->showHide(false, false);
        QVERIFY(!overlay->isLayerShown());
        overlay->showHide(false, true);
        QVERIFY(overlay->isLayerShown());
    }

    // A slide reported at rest stands where the last slide ends, also when it was turned back midway.
    void slideComesToRest_data()
    {
        QTest::addColumn<bool>("fTurnedBack");
        QTest::addColumn<int>("nRestY");
        QTest::newRow("shown") << false << 0;
        QTest::newRow("hidden while sliding in") << true << 400;
    }
    void slideComesToRest()
    {
        QFETCH(bool, fTurnedBack);
        QFETCH(int, nRestY);
        Host host;
        ModalOverlay* overlay = host.overlay;
        QVERIFY(!overlay->isSliding());
        overlay->showHide(false, false);
        QVERIFY(overlay->isSliding());
        if (fTurnedBack) {
            QTRY_VERIFY(overlay->pos().y() < 300);
            QTest::mouseClick(overlay->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
            QVERIFY(overlay->isSliding());
        }
        QTRY_VERIFY(!overlay->isSliding());
        QCOMPARE(overlay->pos(), QPoint(0, nRestY));
    }

    void followsParentSize()
    {
        Host host;
        host.parent->resize(800, 500);
        QCOMPARE(host.overlay->geometry(), QRect(0, 500, 800, 500)); // hidden: just below the visible area
        new QWidget(host.parent);
        QCOMPARE(host.parent->children().last(), static_cast<QObject*>(host.overlay)); // raised above the newcomer
    }

    // The picture: a dark veil with the light panel inside it.
    void picture()
    {
        ModalOverlay overlay(nullptr);
        overlay.resize(800, 460);
        const QImage img = overlay.grab().toImage();
        if (qEnvironmentVariableIsSet("CORVANE_TEST_PICTURES"))
            img.save(qEnvironmentVariable("CORVANE_TEST_PICTURES") + "/modaloverlay.png");
        QVERIFY(qGray(img.pixel(10, 10)) < 60);
        QVERIFY(qGray(img.pixel(65, img.height() - 65)) > 200);
    }

    // The main window slides the overlay in while the tip is behind and out once it is recent, with the wallet
    // enabled only; the user's "Hide" holds until the user asks for it again.
    void mainWindowShowsWhileBehind()
    {
        const int64_t NOW = 1700000000;
        SetMockTime(NOW);
        FakeNode node;
        node.nLastBlockTime = NOW - 3 * 3600;
        node.nHeaderTipHeight = 500;
        node.nHeaderTipTime = QDateTime::currentSecsSinceEpoch(); // the overlay reads the wall clock
        CorvaneGUI gui(node, &GetConfig(), platformStyle.get(), networkStyle.get());
        ModalOverlay* overlay = gui.findChild<ModalOverlay*>();
        QVERIFY(overlay);
        QCOMPARE(overlay->parent(), static_cast<QObject*>(gui.centralWidget()));
        ClientModel model(node, nullptr);
        gui.setClientModel(&model);
        QVERIFY(overlay->isLayerShown());

        const auto tip = [&](int nHeight, int64_t nAgeSecs) {
            interfaces::BlockTip blockTip;
            blockTip.nHeight = nHeight;
            blockTip.nTime = NOW - nAgeSecs;
            blockTip.dVerificationProgress = 0.5;
            qttest::OnCoreThreadAndDeliver([&] { node.fireBlockTip(false, blockTip); });
        };
        tip(400, 3 * 3600);
        QVERIFY(overlay->isLayerShown());
        QCOMPARE(Text(*overlay, "numberOfBlocksLeft"), QString("100"));
        tip(500, 60);
        QVERIFY(!overlay->isLayerShown());

        tip(501, 3 * 3600);
        QVERIFY(overlay->isLayerShown());
        QTest::mouseClick(overlay->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
        tip(502, 3 * 3600);
        QVERIFY(!overlay->isLayerShown());
        // The wallet's out-of-sync warning asks for it again.
        WalletFrame* frame = gui.findChild<WalletFrame*>();
        QVERIFY(frame);
        Q_EMIT frame->requestedSyncWarningInfo();
        QVERIFY(overlay->isLayerShown());

        gui.setClientModel(nullptr);
    }

    void nodeOnlyWindowKeepsItHidden()
    {
        const int64_t NOW = 1700000000;
        SetMockTime(NOW);
        ForceSetArg("-disablewallet", "1");
        FakeNode node;
        node.nLastBlockTime = NOW - 3 * 3600;
        CorvaneGUI gui(node, &GetConfig(), platformStyle.get(), networkStyle.get());
        ClientModel model(node, nullptr);
        gui.setClientModel(&model);
        QVERIFY(!gui.findChild<ModalOverlay*>()->isLayerShown());
        gui.setClientModel(nullptr);
    }
};

CORVANE_QT_TEST(ModalOverlayTests)

#include "modaloverlay_tests.moc"
