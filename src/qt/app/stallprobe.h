// A measuring aid for the GUI's responsiveness benchmark (contrib/guibench): a timer on the GUI thread that fires
// every 10 ms and records how much later than due each firing came, i.e. how long the event loop was blocked. Off
// unless the environment variable CORVANE_QT_STALL_PROBE names a file; the probe then rewrites that file with the
// longest stall so far whenever it grows, so a benchmark can read it while the program runs. GUI thread only.
#ifndef CORVANE_QT_APP_STALLPROBE_H
#define CORVANE_QT_APP_STALLPROBE_H

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class StallProbe : public QObject
{
    Q_OBJECT

public:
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
};

#endif // CORVANE_QT_APP_STALLPROBE_H
