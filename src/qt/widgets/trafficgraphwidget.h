// TrafficGraphWidget: the node's recent network throughput, received and sent, as two filled curves over a black
// background with a scale in KB/s. It samples the client model's byte totals on a timer whose interval makes
// SAMPLE_COUNT samples span the chosen range. GUI thread only; the client model is borrowed.
#ifndef CORVANE_QT_WIDGETS_TRAFFICGRAPHWIDGET_H
#define CORVANE_QT_WIDGETS_TRAFFICGRAPHWIDGET_H

#include <QQueue>
#include <QString>
#include <QWidget>

#include <vector>

class ClientModel;
class QPaintEvent;
class QPainterPath;
class QTimer;

class TrafficGraphWidget : public QWidget
{
    Q_OBJECT

public:
    // Rates kept per direction, newest first.
    static constexpr int SAMPLE_COUNT = 800;
    // Pixels left free on every side of the graph.
    static constexpr int GRAPH_MARGIN = 10;

    // The horizontal lines of the scale for a peak rate: a label and lines at the multiples of the largest power of
    // ten not above the peak, and when the peak is at most three of those, fainter lines at the tenths in between.
    struct Scale {
        float coarseStep = 0;
        std::vector<float> coarseLines;
        float fineStep = 0; // 0 when no fine lines are drawn
        std::vector<float> fineLines;
    };
    // Only for a peak above 0.
    static Scale scaleFor(float peak);
    // "<step> KB/s", the step with six significant digits ("0.1", "100", "1e+06").
    static QString scaleLabel(float step);

    explicit TrafficGraphWidget(QWidget* parent = nullptr);

    // The model is borrowed and must outlive the widget or be replaced by null first.
    void setClientModel(ClientModel* clientModel);
    int getGraphRangeMins() const;

    // What the graph shows, in KB/s; the peak is 0 while both queues are empty.
    float getPeakRate() const { return peakRate; }
    const QQueue<float>& getSamplesIn() const { return samplesIn; }
    const QQueue<float>& getSamplesOut() const { return samplesOut; }

protected:
    void paintEvent(QPaintEvent*) override;

public Q_SLOTS:
    // Takes one sample of both directions.
    void updateRates();
    // Sets the span of SAMPLE_COUNT samples and empties the graph.
    void setGraphRangeMins(int mins);
    // Empties the graph and measures again from the current totals.
    void clear();

private:
    void paintPath(QPainterPath& path, const QQueue<float>& samples);

    QTimer* sampleTimer = nullptr; // child of the widget
    float peakRate = 0.0f;
    int rangeMinutes = 0;
    QQueue<float> samplesIn;
    QQueue<float> samplesOut;
    quint64 lastBytesIn = 0;
    quint64 lastBytesOut = 0;
    ClientModel* model = nullptr;
};

#endif // CORVANE_QT_WIDGETS_TRAFFICGRAPHWIDGET_H
