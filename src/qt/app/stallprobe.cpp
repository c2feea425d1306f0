/*
 * Measures how long the event loop was blocked by comparing the real gap between two timer firings
 * with the timer's period; tick() keeps the results in memory and has the whole report rewritten
 * when they change.
 */
#include "qt/app/stallprobe.h"

#include <QFile>
#include <QSaveFile>
#include <QtGlobal>

#include <algorithm>

#include <time.h>

namespace {

// The clock a benchmark's own monotonic clock reads (Python's time.monotonic on Linux), in milliseconds.
qint64 MonotonicMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<qint64>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

StallProbe* StallProbe::fromEnvironment(QObject* parent)
{
    const QString path = qEnvironmentVariable("CORVANE_QT_STALL_PROBE");
    if (path.isEmpty()) return nullptr;
    return new StallProbe(path, parent);
}

StallProbe::StallProbe(const QString& reportPath, QObject* parent) : QObject(parent), strReportPath(reportPath)
{
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(PERIOD_MS);
    connect(&timer, &QTimer::timeout, this, &StallProbe::tick);
    sinceLastTick.start();
    timer.start();
    // Reports a longest stall of 0, so a reader need not wait for the first stall.
    writeReport();
}

void StallProbe::tick()
{
    // A gap of 73 ms gives 63, which is logged; one of 35 ms gives 25, which only matters if it
    // beats the longest. An early firing gives a negative value and changes nothing.
    const qint64 nLate = sinceLastTick.restart() - PERIOD_MS;
    const bool fLogged = nLate >= LOGGED_STALL_MS;
    if (fLogged) vLoggedStalls.push_back({MonotonicMs(), nLate});
    if (nLate <= nLongestStallMs && !fLogged) return;
    nLongestStallMs = std::max(nLongestStallMs, nLate);
    writeReport();
}

void StallProbe::writeReport()
{
    // Replaced whole, so a reader never sees half a report.
    QSaveFile file(strReportPath);
    // The figures stay in memory, so the next report that succeeds still holds them all.
    if (!file.open(QIODevice::WriteOnly)) return;
    QByteArray report = QByteArray::number(nLongestStallMs) + "\n";
    for (const auto& stall : vLoggedStalls)
        report += QByteArray::number(stall.first) + " " + QByteArray::number(stall.second) + "\n";
    file.write(report);
    file.commit();
}
