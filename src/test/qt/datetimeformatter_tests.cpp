// The history's date texts with the local offset kept per quarter hour: the same text as GUIUtil::dateTimeStr in
// zones with summer time, with a half-hour summer shift and with a half-hour offset, through their changes, far
// apart and for times beyond 32 bits, and a zone change taking effect once the offsets are forgotten.
#include "qt/util/datetimeformatter.h"

#include "qt/util/guiutil.h"
#include "test/qt/qttest_registry.h"

#include <QTest>

#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

// The process's zone for one scope; the C library reads TZ again on the next conversion.
class ZoneScope
{
public:
    explicit ZoneScope(const char* pszZone) : fHadZone(qEnvironmentVariableIsSet("TZ")), old(qgetenv("TZ"))
    {
        qputenv("TZ", pszZone);
        tzset();
    }
    ~ZoneScope()
    {
        if (fHadZone) {
            qputenv("TZ", old);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    const bool fHadZone;
    const QByteArray old;
};

// Times every few minutes around each of the instants, and weekly over some years, not on quarter-hour bounds.
std::vector<qint64> Times(const std::vector<qint64>& vAround)
{
    std::vector<qint64> vTimes;
    for (qint64 nCentre : vAround) {
        for (qint64 t = nCentre - 3 * 3600; t <= nCentre + 3 * 3600; t += 7 * 60 + 13)
            vTimes.push_back(t);
    }
    for (qint64 t = 1400000000; t < 1700000000; t += 7 * 86400 + 12345)
        vTimes.push_back(t);
    return vTimes;
}

} // namespace

class DateTimeFormatterTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameTextAsEachConversion()
    {
        struct Zone {
            const char* pszZone;
            std::vector<qint64> vChanges; // instants the zone changes its offset (Unix time)
        };
        const std::vector<Zone> zones = {
            {"Europe/Berlin", {1616893200, 1635642000}},       // 2021-03-28 01:00 UTC, 2021-10-31 01:00 UTC
            {"Australia/Lord_Howe", {1617465600, 1633188600}}, // half-hour summer shift, 2021
            {"America/St_Johns", {1615699860, 1636259460}},    // -03:30, 2021
            {"UTC", {}},
        };
        for (const Zone& zone : zones) {
            ZoneScope scope(zone.pszZone);
            DateTimeFormatter formatter;
            std::vector<qint64> vTimes = Times(zone.vChanges);
            // Taken as unsigned 32 bits, as the table's date texts are.
            vTimes.push_back((qint64(1) << 32) + 1616893200);
            for (qint64 t : vTimes) {
                const QString expected = GUIUtil::dateTimeStr(t);
                QVERIFY2(formatter.format(t) == expected, qPrintable(QString("%1 at %2: %3, expected %4")
                                                                         .arg(zone.pszZone)
                                                                         .arg(t)
                                                                         .arg(formatter.format(t), expected)));
            }
        }
    }

    void zoneChangeAfterClear()
    {
        const qint64 t = 1616893200 + 3600;
        DateTimeFormatter formatter;
        QString strBerlin;
        {
            ZoneScope scope("Europe/Berlin");
            strBerlin = formatter.format(t);
            QCOMPARE(strBerlin, GUIUtil::dateTimeStr(t));
        }
        ZoneScope scope("America/St_Johns");
        QCOMPARE(formatter.format(t), strBerlin); // the kept offset
        formatter.clear();
        QCOMPARE(formatter.format(t), GUIUtil::dateTimeStr(t));
        QVERIFY(formatter.format(t) != strBerlin);
    }
};

CORVANE_QT_TEST(DateTimeFormatterTests)
#include "datetimeformatter_tests.moc"
