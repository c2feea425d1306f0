// DateTimeFormatter: GUIUtil::dateTimeStr of many times, without a time-zone lookup for each. The C library checks
// the zone's file on every local conversion; here the local offset is looked up once per quarter of an hour of
// Unix time and kept, which gives the same text as long as the offset holds for that quarter. A quarter in which
// it changes is converted time by time. One instance per table; GUI thread only.
#ifndef CORVANE_QT_UTIL_DATETIMEFORMATTER_H
#define CORVANE_QT_UTIL_DATETIMEFORMATTER_H

#include <QHash>
#include <QString>

class DateTimeFormatter
{
public:
    // The text of GUIUtil::dateTimeStr(nTime).
    QString format(qint64 nTime);
    // Forgets the offsets, for when the zone may have changed.
    void clear() { mapOffsets.clear(); }

private:
    // Offsets kept at most; a history shows a few hundred quarters at once, so this only bounds a long scroll.
    static constexpr int MAX_QUARTERS = 16384;
    static constexpr int QUARTER = 900;
    // Seconds east of UTC through the quarter starting at nQuarter * QUARTER, or NO_OFFSET when it changes in it.
    int offsetOf(qint64 nQuarter);
    static constexpr int NO_OFFSET = -1000000;

    QHash<qint64, int> mapOffsets;
};

#endif // CORVANE_QT_UTIL_DATETIMEFORMATTER_H
