#include "qt/util/datetimeformatter.h"

#include "qt/util/guiutil.h"

#include <QDateTime>

#include <cstdint>

int DateTimeFormatter::offsetOf(qint64 nQuarter)
{
    const auto it = mapOffsets.constFind(nQuarter);
    if (it != mapOffsets.constEnd()) return it.value();
    if (mapOffsets.size() >= MAX_QUARTERS) mapOffsets.clear();
    // The first and the last second of the quarter: a zone changes its offset at most once in fifteen minutes.
    const qint64 nStart = nQuarter * QUARTER;
    const int nFirst = QDateTime::fromSecsSinceEpoch(nStart).offsetFromUtc();
    const int nLast = QDateTime::fromSecsSinceEpoch(nStart + QUARTER - 1).offsetFromUtc();
    const int nOffset = nFirst == nLast ? nFirst : NO_OFFSET;
    mapOffsets.insert(nQuarter, nOffset);
    return nOffset;
}

QString DateTimeFormatter::format(qint64 nTime)
{
    // As GUIUtil::dateTimeStr: the time taken as unsigned 32-bit seconds.
    const qint64 nSeconds = static_cast<uint32_t>(nTime);
    const int nOffset = offsetOf(nSeconds / QUARTER);
    if (nOffset == NO_OFFSET) return GUIUtil::dateTimeStr(nTime);
    // The local wall-clock time, held as a UTC time of the same digits: no zone is consulted to print it.
    return GUIUtil::dateTimeStr(QDateTime::fromSecsSinceEpoch(nSeconds + nOffset, Qt::UTC));
}
