// A measuring aid for the GUI's responsiveness benchmark (contrib/guibench): a timer on the GUI thread that fires
// every 10 ms and records how much later than due each firing came, i.e. how long the event loop was blocked. Off
// unless the environment variable CORVANE_QT_STALL_PROBE names a file; the probe then rewrites that file whenever
// the longest stall so far grows or a stall of at least LOGGED_STALL_MS ends, so a benchmark can read it while the
// program runs. The file's first line is the longest stall in milliseconds; each further line is one logged stall,
// "END DURATION": the monotonic clock (CLOCK_MONOTONIC, milliseconds) when it ended and its length, so that a
// benchmark can tell the stalls of one phase of a run from another's. GUI thread only.
#ifndef CORVANE_QT_APP_STALLPROBE_H
#define CORVANE_QT_APP_STALLPROBE_H

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

#include <utility>

class StallProbe : public QObject
{
    Q_OBJECT

public:
    // Stalls at least this long are logged one by one; shorter ones only count towards the longest.
    static constexpr qint64 LOGGED_STALL_MS = 50;

    // The probe the environment asks for, or null when it asks for none.
    static StallProbe* fromEnvironment(QObject* parent);

    StallProbe(const QString& reportPath, QObject* parent);
    qint64 longestStallMs() const { return nLongestStallMs; }

private Q_SLOTS:
    void tick();

private:
    static constexpr int PERIOD_MS = 10;

    void writeReport();

    QString strReportPath;
    QTimer timer;
    QElapsedTimer sinceLastTick;
    qint64 nLongestStallMs = 0;
    // (monotonic end, length) of every logged stall, in the order they ended.
    QVector<std::pair<qint64, qint64>> vLoggedStalls;
};

#endif // CORVANE_QT_APP_STALLPROBE_H
