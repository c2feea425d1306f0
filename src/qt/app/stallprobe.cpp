#include "qt/app/stallprobe.h"

#include <QFile>
#include <QSaveFile>
#include <QtGlobal>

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
    writeReport();
}

void StallProbe::tick()
{
    const qint64 nLate = sinceLastTick.restart() - PERIOD_MS;
    if (nLate <= nLongestStallMs) return;
    nLongestStallMs = nLate;
    writeReport();
}

void StallProbe::writeReport()
{
    // Replaced whole, so a reader never sees half a number.
    QSaveFile file(strReportPath);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QByteArray::number(nLongestStallMs) + "\n");
    file.commit();
}
