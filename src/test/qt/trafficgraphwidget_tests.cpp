// The traffic graph over a client model of a fake node: the sampling interval of a range, the rates taken from the
// byte totals, the queue of SAMPLE_COUNT samples and its peak, clearing, the lines of the scale, and the picture.
#include "qt/widgets/trafficgraphwidget.h"

#include "qt/models/clientmodel.h"
#include "test/qt/fakenode.h"
#include "test/qt/qttest_registry.h"

#include <QDir>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <initializer_list>
#include <vector>

namespace {

using qttest::FakeNode;

constexpr int RANGE_MINS = 30;
constexpr quint64 INTERVAL_MS = 2250; // of RANGE_MINS

// The bytes that make rate KB/s over one sample of RANGE_MINS.
quint64 BytesFor(float rate) { return static_cast<quint64>(rate * 1024 * INTERVAL_MS / 1000); }

QTimer* SampleTimer(TrafficGraphWidget& graph)
{
    QTimer* timer = graph.findChild<QTimer*>();
    if (!timer) qFatal("the traffic graph has no sample timer");
    return timer;
}

// One sample after the node received and sent the bytes of the two rates.
void Sample(FakeNode& node, TrafficGraphWidget& graph, float in, float out)
{
    node.nTotalBytesRecv += BytesFor(in);
    node.nTotalBytesSent += BytesFor(out);
    graph.updateRates();
}

QQueue<float> Queue(std::initializer_list<float> rates)
{
    QQueue<float> queue;
    for (float rate : rates)
        queue.enqueue(rate);
    return queue;
}

std::vector<float> Multiples(float step, int nFirst, int nLast, int nSkipEvery = 0)
{
    std::vector<float> v;
    for (int n = nFirst; n <= nLast; n++) {
        if (nSkipEvery && n % nSkipEvery == 0) continue;
        v.push_back(n * step);
    }
    return v;
}

// Steps below 1 are not exact in binary, so the lines are compared as QCOMPARE compares floats.
void VerifyLines(const std::vector<float>& lines, const std::vector<float>& expected)
{
    QCOMPARE(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); i++)
        QCOMPARE(lines[i], expected[i]);
}

// A graph sampling a fake node's totals through a client model over RANGE_MINS.
struct Sampling {
    FakeNode node;
    ClientModel model{node, nullptr};
    TrafficGraphWidget graph;
    Sampling()
    {
        graph.setClientModel(&model);
        graph.setGraphRangeMins(RANGE_MINS);
    }
    void sample(float in, float out) { Sample(node, graph, in, out); }
};

} // namespace

class TrafficGraphWidgetTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rangeSetsTheInterval_data()
    {
        QTest::addColumn<int>("mins");
        QTest::addColumn<int>("msecs");
        QTest::newRow("shortest") << 5 << 375;
        QTest::newRow("debug window's default") << 30 << 2250;
        QTest::newRow("a day") << 1440 << 108000;
    }
    void rangeSetsTheInterval()
    {
        QFETCH(int, mins);
        QFETCH(int, msecs);
        TrafficGraphWidget graph;
        QVERIFY(!SampleTimer(graph)->isActive());
        QCOMPARE(graph.getGraphRangeMins(), 0);
        graph.setGraphRangeMins(mins);
        QCOMPARE(graph.getGraphRangeMins(), mins);
        QCOMPARE(SampleTimer(graph)->interval(), msecs);
        QVERIFY(SampleTimer(graph)->isActive());
    }

    void clearBeforeARangeDoesNotSpin()
    {
        TrafficGraphWidget graph;
        graph.clear();
        QVERIFY(!SampleTimer(graph)->isActive());
    }

    void ratesFromTheTotals()
    {
        FakeNode node;
        node.nTotalBytesRecv = 5000000; // before the model is set: not a rate
        node.nTotalBytesSent = 7000;
        ClientModel model(node, nullptr);
        TrafficGraphWidget graph;
        graph.setGraphRangeMins(RANGE_MINS);
        graph.updateRates(); // without a model: nothing
        QVERIFY(graph.getSamplesIn().isEmpty());

        graph.setClientModel(&model);
        node.nTotalBytesRecv += 2304000; // 2250 KB in 2250 ms
        node.nTotalBytesSent += 4608;
        graph.updateRates();
        QCOMPARE(graph.getSamplesIn(), Queue({1000.0f}));
        QCOMPARE(graph.getSamplesOut(), Queue({2.0f}));
        QCOMPARE(graph.getPeakRate(), 1000.0f);

        // Newest first; the peak is taken over both directions.
        Sample(node, graph, 0.5f, 3000.0f);
        QCOMPARE(graph.getSamplesIn(), Queue({0.5f, 1000.0f}));
        QCOMPARE(graph.getSamplesOut(), Queue({3000.0f, 2.0f}));
        QCOMPARE(graph.getPeakRate(), 3000.0f);

        // An idle interval is a rate of 0.
        graph.updateRates();
        QCOMPARE(graph.getSamplesIn().front(), 0.0f);
        QCOMPARE(graph.getSamplesOut().front(), 0.0f);
    }

    void oldestSampleLeavesAndThePeakFollows()
    {
        Sampling f;
        f.sample(500.0f, 400.0f); // the burst, oldest once the queue is full
        for (int i = 1; i < TrafficGraphWidget::SAMPLE_COUNT; i++)
            f.sample(1.0f, 2.0f);
        QCOMPARE(f.graph.getSamplesIn().size(), TrafficGraphWidget::SAMPLE_COUNT);
        QCOMPARE(f.graph.getSamplesIn().back(), 500.0f);
        QCOMPARE(f.graph.getPeakRate(), 500.0f);

        f.sample(4.0f, 8.0f);
        QCOMPARE(f.graph.getSamplesIn().size(), TrafficGraphWidget::SAMPLE_COUNT);
        QCOMPARE(f.graph.getSamplesOut().size(), TrafficGraphWidget::SAMPLE_COUNT);
        QCOMPARE(f.graph.getSamplesIn().back(), 1.0f);
        QCOMPARE(f.graph.getSamplesIn().front(), 4.0f);
        QCOMPARE(f.graph.getPeakRate(), 8.0f); // the burst has scrolled away
    }

    void clearMeasuresFromNow()
    {
        Sampling f;
        f.sample(100.0f, 100.0f);
        f.node.nTotalBytesRecv += BytesFor(900.0f); // arrives before the clear: never shown
        f.node.nTotalBytesSent += BytesFor(900.0f);

        SampleTimer(f.graph)->stop();
        f.graph.clear();
        QVERIFY(f.graph.getSamplesIn().isEmpty());
        QVERIFY(f.graph.getSamplesOut().isEmpty());
        QCOMPARE(f.graph.getPeakRate(), 0.0f);
        QVERIFY(SampleTimer(f.graph)->isActive());
        QCOMPARE(SampleTimer(f.graph)->interval(), int(INTERVAL_MS));

        f.sample(10.0f, 20.0f);
        QCOMPARE(f.graph.getSamplesIn(), Queue({10.0f}));
        QCOMPARE(f.graph.getSamplesOut(), Queue({20.0f}));

        // A new range empties the graph as well.
        f.graph.setGraphRangeMins(5);
        QVERIFY(f.graph.getSamplesIn().isEmpty());
        QCOMPARE(f.graph.getPeakRate(), 0.0f);
    }

    void scale_data()
    {
        QTest::addColumn<float>("peak");
        QTest::addColumn<float>("coarseStep");
        QTest::addColumn<std::vector<float>>("coarseLines");
        QTest::addColumn<float>("fineStep");
        QTest::addColumn<std::vector<float>>("fineLines");
        QTest::newRow("250: tenths between 100 and 200")
            << 250.0f << 100.0f << Multiples(100, 1, 2) << 10.0f << Multiples(10, 1, 24, 10);
        QTest::newRow("300: still three steps")
            << 300.0f << 100.0f << Multiples(100, 1, 2) << 10.0f << Multiples(10, 1, 29, 10);
        QTest::newRow("301: no tenths") << 301.0f << 100.0f << Multiples(100, 1, 3) << 0.0f << std::vector<float>();
        QTest::newRow("a power of ten is its own step")
            << 1000.0f << 1000.0f << std::vector<float>() << 100.0f << Multiples(100, 1, 9);
        QTest::newRow("below 1 KB/s") << 0.045f << 0.01f << Multiples(0.01f, 1, 4) << 0.0f << std::vector<float>();
    }
    void scale()
    {
        QFETCH(float, peak);
        QFETCH(float, coarseStep);
        QFETCH(std::vector<float>, coarseLines);
        QFETCH(float, fineStep);
        QFETCH(std::vector<float>, fineLines);
        const TrafficGraphWidget::Scale scale = TrafficGraphWidget::scaleFor(peak);
        QCOMPARE(scale.coarseStep, coarseStep);
        VerifyLines(scale.coarseLines, coarseLines);
        QCOMPARE(scale.fineStep, fineStep);
        VerifyLines(scale.fineLines, fineLines);
    }

    void scaleLabels()
    {
        QCOMPARE(TrafficGraphWidget::scaleLabel(0.1f), QString("0.1 KB/s"));
        QCOMPARE(TrafficGraphWidget::scaleLabel(100.0f), QString("100 KB/s"));
        QCOMPARE(TrafficGraphWidget::scaleLabel(1e6f), QString("1e+06 KB/s"));
    }

    void idleGraphIsBlack()
    {
        Sampling f;
        f.graph.updateRates(); // a sample of 0 in each direction: a peak of 0
        QCOMPARE(f.graph.getPeakRate(), 0.0f);
        f.graph.resize(200, 100);
        const QImage img = f.graph.grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < img.height(); y++)
            for (int x = 0; x < img.width(); x++)
                QCOMPARE(img.pixel(x, y), qRgb(0, 0, 0));
    }

    // A picture to look at: received as a green ramp, sent as a red hump drawn over it, on the scale of a peak of
    // 250 KB/s. Saved where CORVANE_QT_TEST_PICTURES names a directory.
    void picture()
    {
        Sampling f;
        for (int i = 0; i < 600; i++) {
            const float hump = i > 200 && i < 400 ? 250.0f - qAbs(i - 300) * 2.0f : 20.0f;
            f.sample(i * 0.3f, hump);
        }
        QCOMPARE(f.graph.getPeakRate(), 250.0f);
        f.graph.resize(820, 300);
        const QImage img = f.graph.grab().toImage();
        QCOMPARE(img.size(), QSize(820, 300));
        const QString dir = qEnvironmentVariable("CORVANE_QT_TEST_PICTURES");
        if (!dir.isEmpty()) QVERIFY(img.save(QDir(dir).filePath("trafficgraph.png")));
    }
};

CORVANE_QT_TEST(TrafficGraphWidgetTests)
#include "trafficgraphwidget_tests.moc"
