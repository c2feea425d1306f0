#include "qt/widgets/trafficgraphwidget.h"

#include "qt/models/clientmodel.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr float BYTES_PER_KB = 1024.0f;
const QColor COLOUR_IN_FILL(0, 255, 0, 128);
const QColor COLOUR_OUT_FILL(255, 0, 0, 128);

} // namespace

TrafficGraphWidget::Scale TrafficGraphWidget::scaleFor(float peak)
{
    Scale scale;
    // In double precision, so that a peak of exactly 1000 lands on the power 3 and not on 2.999.
    const int base = static_cast<int>(std::floor(std::log10(static_cast<double>(peak))));
    scale.coarseStep = std::pow(10.0f, static_cast<float>(base));
    for (int n = 1; n * scale.coarseStep < peak; n++)
        scale.coarseLines.push_back(n * scale.coarseStep);
    // With only one to three coarse lines the graph would be hard to read without the tenths.
    if (peak / scale.coarseStep <= 3) {
        scale.fineStep = std::pow(10.0f, static_cast<float>(base - 1));
        for (int n = 1; n * scale.fineStep < peak; n++) {
            // Every tenth fine line lies on a coarse one.
            if (n % 10 != 0) scale.fineLines.push_back(n * scale.fineStep);
        }
    }
    return scale;
}

QString TrafficGraphWidget::scaleLabel(float step)
{
    return QString("%1 %2").arg(static_cast<double>(step), 0, 'g', 6).arg(tr("KB/s"));
}

TrafficGraphWidget::TrafficGraphWidget(QWidget* parent) : QWidget(parent)
{
    sampleTimer = new QTimer(this);
    connect(sampleTimer, &QTimer::timeout, this, &TrafficGraphWidget::updateRates);
}

void TrafficGraphWidget::setClientModel(ClientModel* clientModel)
{
    model = clientModel;
    if (model) {
        lastBytesIn = model->getTotalBytesRecv();
        lastBytesOut = model->getTotalBytesSent();
    }
}

int TrafficGraphWidget::getGraphRangeMins() const { return rangeMinutes; }

void TrafficGraphWidget::paintPath(QPainterPath& path, const QQueue<float>& samples)
{
    const int sampleCount = samples.size();
    if (sampleCount == 0) return;
    const int h = height() - GRAPH_MARGIN * 2;
    const int w = width() - GRAPH_MARGIN * 2;
    int x = GRAPH_MARGIN + w;
    path.moveTo(x, GRAPH_MARGIN + h);
    // Newest first, from the right edge leftwards; a full queue reaches the left margin.
    for (int i = 0; i < sampleCount; ++i) {
        x = GRAPH_MARGIN + w - w * i / SAMPLE_COUNT;
        const int y = GRAPH_MARGIN + h - static_cast<int>(h * samples.at(i) / peakRate);
        path.lineTo(x, y);
    }
    path.lineTo(x, GRAPH_MARGIN + h);
}

void TrafficGraphWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);

    // An idle node or an empty graph: nothing to scale against.
    if (peakRate <= 0.0f) return;

    QColor axisCol(Qt::gray);
    const int h = height() - GRAPH_MARGIN * 2;
    painter.setPen(axisCol);
    painter.drawLine(GRAPH_MARGIN, GRAPH_MARGIN + h, width() - GRAPH_MARGIN, GRAPH_MARGIN + h);

    const auto yOf = [&](float rate) { return static_cast<int>(GRAPH_MARGIN + h - h * rate / peakRate); };
    const auto drawLines = [&](float step, const std::vector<float>& lines) {
        // The label sits 2 pixels above the line of the step itself.
        painter.drawText(GRAPH_MARGIN, static_cast<int>(GRAPH_MARGIN + h - h * step / peakRate - 2), scaleLabel(step));
        for (float y : lines)
            painter.drawLine(GRAPH_MARGIN, yOf(y), width() - GRAPH_MARGIN, yOf(y));
    };

    const Scale scale = scaleFor(peakRate);
    drawLines(scale.coarseStep, scale.coarseLines);
    if (scale.fineStep > 0) {
        axisCol = axisCol.darker(200);
        painter.setPen(axisCol);
        drawLines(scale.fineStep, scale.fineLines);
    }

    const auto drawSamples = [&](const QQueue<float>& samples, const QColor& fill, Qt::GlobalColor outline) {
        if (samples.empty()) return;
        QPainterPath p;
        paintPath(p, samples);
        painter.fillPath(p, fill);
        painter.setPen(outline);
        painter.drawPath(p);
    };
    // Sent is drawn over received.
    drawSamples(samplesIn, COLOUR_IN_FILL, Qt::green);
    drawSamples(samplesOut, COLOUR_OUT_FILL, Qt::red);
}

void TrafficGraphWidget::updateRates()
{
    if (!model) return;

    const quint64 bytesIn = model->getTotalBytesRecv();
    const quint64 bytesOut = model->getTotalBytesSent();
    const float interval = static_cast<float>(sampleTimer->interval());
    const float inRate = static_cast<float>(bytesIn - lastBytesIn) / BYTES_PER_KB * 1000 / interval;
    const float outRate = static_cast<float>(bytesOut - lastBytesOut) / BYTES_PER_KB * 1000 / interval;
    samplesIn.push_front(inRate);
    samplesOut.push_front(outRate);
    lastBytesIn = bytesIn;
    lastBytesOut = bytesOut;

    while (samplesIn.size() > SAMPLE_COUNT)
        samplesIn.pop_back();
    while (samplesOut.size() > SAMPLE_COUNT)
        samplesOut.pop_back();

    // From the queues rather than a running maximum, so that the scale shrinks once a burst has scrolled away.
    float tmax = 0.0f;
    for (float f : samplesIn)
        tmax = std::max(tmax, f);
    for (float f : samplesOut)
        tmax = std::max(tmax, f);
    peakRate = tmax;
    update();
}

void TrafficGraphWidget::setGraphRangeMins(int mins)
{
    rangeMinutes = mins;
    const int msecsPerSample = rangeMinutes * 60 * 1000 / SAMPLE_COUNT;
    sampleTimer->stop();
    sampleTimer->setInterval(msecsPerSample);
    clear();
}

void TrafficGraphWidget::clear()
{
    sampleTimer->stop();
    samplesOut.clear();
    samplesIn.clear();
    peakRate = 0.0f;
    if (model) {
        lastBytesIn = model->getTotalBytesRecv();
        lastBytesOut = model->getTotalBytesSent();
    }
    // Before a range is chosen the interval is 0, and a timer of 0 ms would sample as fast as the loop spins.
    if (sampleTimer->interval() > 0) sampleTimer->start();
}
