// The shared GUI helpers: the text of times, durations, services, pings and ages; HTML escaping; file-dialog
// suffixes; paths; opening the configuration file and the log; the clipboard; the obscured-window test and window
// geometry.
#include "qt/util/guiutil.h"
#include "test/qt/qttest_registry.h"

#include "util/chainparamsbase.h"
#include "util/configreader.h"
#include "util/datadir.h"
#include "util/util.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <boost/filesystem/operations.hpp>

// Takes the URLs the helpers ask the desktop to open, instead of a desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // Reached by its name, given as a string to setUrlHandler, so a rename compiles but breaks the
    // tests that wait for a URL.
    void open(const QUrl& url) { urls.append(url); }
};

// Qt Test calls the private slots by name: initTestCase and cleanupTestCase once around the whole
// run, init before each test function and each data row. A slot ending in _data fills the table
// that the slot of the same name then reads with QFETCH. The data directory and the catcher are
// shared by the tests.
class GUIUtilTests : public QObject
{
    Q_OBJECT

    QTemporaryDir dataDir;
    UrlCatcher catcher;

private Q_SLOTS:
    // The order matters: the network and -datadir are chosen first, then the cached directory is
    // dropped so that the next lookup sees both. From the last line on, openUrl on a file URL
    // calls the catcher's slot instead of starting a program.
    void initTestCase()
    {
        QVERIFY(dataDir.isValid());
        SelectBaseParams("regtest");
        ForceSetArg("-datadir", dataDir.path().toStdString());
        ClearDatadirCache();
        QDesktopServices::setUrlHandler("file", &catcher, "open");
    }
    // The handler is a bare pointer to a member of this class, so it has to be withdrawn before
    // the object goes.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler("file"); }
    // The tests compare the whole list, so URLs left by an earlier test would make them fail.
    void init() { catcher.urls.clear(); }

    void formatDurationStr_data()
    {
        QTest::addColumn<int>("secs");
        QTest::addColumn<QString>("text");
        // 93784 = 86400 + 2 * 3600 + 3 * 60 + 4, one non-zero count for each unit.
        QTest::newRow("all units") << 93784 << "1 d 2 h 3 m 4 s";
        // Units that come to zero are left out, so there is no "0 m 0 s" after the hour; only a
        // duration of zero as a whole prints "0 s".
        QTest::newRow("hour") << 3600 << "1 h";
        QTest::newRow("zero") << 0 << "0 s";
        QTest::newRow("minute") << 60 << "1 m";
        QTest::newRow("minute and second") << 61 << "1 m 1 s";
        QTest::newRow("day") << 86400 << "1 d";
        QTest::newRow("negative") << -5 << "-5 s";
        // Each part carries the sign, as integer division truncates towards zero: -3661 / 3600 is
        // -1 with -61 left, which gives -1 minute and -1 second.
        QTest::newRow("negative parts") << -3661 << "-1 h -1 m -1 s";
    }
    void formatDurationStr()
    {
        QFETCH(int, secs);
        QFETCH(QString, text);
        QCOMPARE(GUIUtil::formatDurationStr(secs), text);
    }

    void formatServicesStr_data()
    {
        QTest::addColumn<quint64>("mask");
        QTest::addColumn<QString>("text");
        // The mask is read bit by bit from the lowest: 5 = 1 + 4 names bits 0 and 2, and 7 adds
        // bit 1 between them.
        QTest::newRow("network and bloom") << quint64{5} << "NETWORK & BLOOM";
        QTest::newRow("all named") << quint64{7} << "NETWORK & GETUTXO & BLOOM";
        QTest::newRow("none") << quint64{0} << "None";
        // Only the low eight bits are reported. 256 is bit 8, so the text is the same as for an
        // empty mask.
        QTest::newRow("above bit 7 only") << quint64{256} << "None";
        // An unnamed bit is shown by its value, not its position: 9 = 1 + 8, and bit 3 prints as
        // 8.
        QTest::newRow("unknown bit 3") << quint64{9} << "NETWORK & UNKNOWN[8]";
        // Bit 7 is the last one reported, as 128; bit 40 is dropped without a trace in the text.
        QTest::newRow("bit 7 and high bits") << (quint64{128} | (quint64{1} << 40)) << "UNKNOWN[128]";
    }
    void formatServicesStr()
    {
        QFETCH(quint64, mask);
        QFETCH(QString, text);
        QCOMPARE(GUIUtil::formatServicesStr(mask), text);
    }

    void formatPingTimeAndOffset()
    {
        // Exactly zero stands for no measurement. A ping of 0.4 ms is not zero, so below it reads
        // "0 ms" and not "N/A".
        QCOMPARE(GUIUtil::formatPingTime(0.0), QString("N/A"));
        // Milliseconds are cut off, not rounded: 45.6 becomes 45.
        QCOMPARE(GUIUtil::formatPingTime(0.0456), QString("45 ms"));
        QCOMPARE(GUIUtil::formatPingTime(0.0004), QString("0 ms"));
        QCOMPARE(GUIUtil::formatPingTime(1.5), QString("1500 ms"));
        QCOMPARE(GUIUtil::formatTimeOffset(-7), QString("-7 s"));
        QCOMPARE(GUIUtil::formatTimeOffset(12), QString("12 s"));
    }

    void formateNiceTimeOffset_data()
    {
        QTest::addColumn<qint64>("secs");
        QTest::addColumn<QString>("text");
        // The rows sit on both sides of the points where the unit changes. Minutes begin at 60 s,
        // but hours, days and weeks begin only at two of the unit, so 7199 s is still 7199 / 60 =
        // 119 minutes and 172799 s is 47 hours.
        QTest::newRow("59 s") << qint64{59} << "59 seconds(s)";
        QTest::newRow("60 s") << qint64{60} << "1 minutes(s)";
        QTest::newRow("just under two hours") << qint64{7199} << "119 minutes(s)";
        QTest::newRow("two hours") << qint64{7200} << "2 hour(s)";
        QTest::newRow("just under two days") << qint64{172799} << "47 hour(s)";
        QTest::newRow("two days") << qint64{172800} << "2 day(s)";
        QTest::newRow("two weeks") << qint64{1209600} << "2 week(s)";
        // A year counts as 31556952 s, which is 365.2425 days. From one year on, the weeks are
        // taken from what is left after whole years.
        QTest::newRow("a year") << qint64{31556952} << "1 year(s) and 0 week(s)";
        // The remainder is 3 * 604800 + 5 s; the five seconds are lost in the division, leaving 3
        // weeks.
        QTest::newRow("two years three weeks") << qint64{2 * 31556952 + 3 * 604800 + 5} << "2 year(s) and 3 week(s)";
    }
    void formateNiceTimeOffset()
    {
        QFETCH(qint64, secs);
        QFETCH(QString, text);
        QCOMPARE(GUIUtil::formateNiceTimeOffset(secs), text);
    }

    void dateTimeStr()
    {
        const QDateTime when(QDate(2026, 3, 4), QTime(7, 5, 59));
        // The expected date is built with the system locale too, so the test holds whatever short
        // format the machine uses. The 59 seconds are dropped rather than rounded up to 07:06.
        const QString date = QLocale::system().toString(when.date(), QLocale::ShortFormat);
        QCOMPARE(GUIUtil::dateTimeStr(when), date + " 07:05");
        // Only the low 32 bits of a Unix time count.
        const qint64 nTime = when.toSecsSinceEpoch();
        QCOMPARE(GUIUtil::dateTimeStr(nTime), date + " 07:05");
        // Adding 2^32 changes only bits above the low 32, so the same minute comes out.
        QCOMPARE(GUIUtil::dateTimeStr(nTime + (qint64{1} << 32)), date + " 07:05");
    }

    void htmlEscape()
    {
        // The ampersand has to be escaped before the other characters. Done last, it would turn a
        // fresh "&lt;" into "&amp;lt;".
        QCOMPARE(GUIUtil::HtmlEscape(QString("<a href=\"x\">&</a>")),
                 QString("&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"));
        QCOMPARE(GUIUtil::HtmlEscape(QString("one\ntwo"), false), QString("one\ntwo"));
        // With the second argument true, <br> is put before each newline and the newline itself
        // stays, the one at the end included.
        QCOMPARE(GUIUtil::HtmlEscape(QString("one\ntwo\n"), true), QString("one<br>\ntwo<br>\n"));
        // The std::string overload reads its bytes as UTF-8: c3 a9 becomes one character, not two.
        QCOMPARE(GUIUtil::HtmlEscape(std::string("caf\xc3\xa9 <b>"), false),
                 QString::fromUtf8("caf\xc3\xa9 &lt;b&gt;"));
    }

    void fileDialogSuffix_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("result");
        const QString csv = "Comma separated file (*.csv)";
        QTest::newRow("suffix appended") << csv << "report"
                                         << "csv"
                                         << "report.csv";
        // A dot already at the end is not doubled, which would give "report..csv".
        QTest::newRow("trailing dot") << csv << "report."
                                      << "csv"
                                      << "report.csv";
        // A name with a suffix of its own wins over the filter, even when the two differ.
        QTest::newRow("own suffix kept") << csv << "report.txt"
                                         << "csv"
                                         << "report.txt";
        // An empty name means the dialog was cancelled. It has to stay empty, as ".csv" would look
        // like a chosen file.
        QTest::newRow("cancelled") << csv << ""
                                   << "csv"
                                   << "";
        // "(*)" holds no "*." to take a suffix from, so the suffix is empty and the name is left
        // without even a dot.
        QTest::newRow("no pattern") << "All files (*)"
                                    << "report"
                                    << ""
                                    << "report";
        // The pattern is recognised only with a blank before its parenthesis.
        QTest::newRow("no blank before the pattern") << "Text(*.txt)"
                                                     << "report"
                                                     << ""
                                                     << "report";
        // Greedy: the capture runs to the last blank or parenthesis.
        QTest::newRow("two patterns") << "Images (*.png *.jpg)"
                                      << "pic"
                                      << "png *.jpg"
                                      << "pic.png *.jpg";
    }
    void fileDialogSuffix()
    {
        QFETCH(QString, filter);
        QFETCH(QString, chosen);
        QFETCH(QString, suffix);
        QFETCH(QString, result);
        // The suffix is compared by itself first, so a failure shows whether reading the filter or
        // extending the name went wrong.
        QCOMPARE(GUIUtil::suffixOfFilter(filter), suffix);
        QCOMPARE(GUIUtil::appendSuffix(chosen, GUIUtil::suffixOfFilter(filter)), result);
    }

    void pathsRoundTrip()
    {
        // Accented letters, a blank and a three-byte character: the path must hold the same UTF-8
        // bytes whatever the locale, and turn back into an equal string.
        const QString name = QString::fromUtf8("/tmp/d\xc3\xa9j\xc3\xa0 vu/\xe2\x82\xac.dat");
        const boost::filesystem::path path = GUIUtil::qstringToBoostPath(name);
        QCOMPARE(path.string(), std::string("/tmp/d\xc3\xa9j\xc3\xa0 vu/\xe2\x82\xac.dat"));
        QCOMPARE(GUIUtil::boostPathToQString(path), name);
    }

    void openCorvaneConf()
    {
        const QString conf = QDir(dataDir.path()).filePath("corvane.conf");
        // Makes sure the first call takes the path that creates the file.
        QFile::remove(conf);
        // A missing file is created empty.
        QVERIFY(GUIUtil::openCorvaneConf(GetConfigFile()));
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(conf)});
        QCOMPARE(QFileInfo(conf).size(), qint64{0});
        // An existing one is left as it is.
        QFile file(conf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("regtest=1\n");
        file.close();
        QVERIFY(GUIUtil::openCorvaneConf(GetConfigFile()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The helper opens the file for appending in order to create it if need be; opening it for
        // plain writing would have emptied it here.
        QCOMPARE(file.readAll(), QByteArray("regtest=1\n"));
        file.close();
        // A file that cannot be opened for appending: nothing is asked of the desktop.
        catcher.urls.clear();
        // The parent directories do not exist, and opening a file does not create them, so the
        // append fails.
        ForceSetArg("-conf", QDir(dataDir.path()).filePath("missing/dir/corvane.conf").toStdString());
        QVERIFY(!GUIUtil::openCorvaneConf(GetConfigFile()));
        QVERIFY(catcher.urls.isEmpty());
        // Arguments belong to the whole process, so the usual name is put back for whatever runs
        // next.
        ForceSetArg("-conf", "corvane.conf");
    }

    void openDebugLogfile()
    {
        const QString log = GUIUtil::boostPathToQString(GetDataDir() / DEBUG_LOG_FILENAME);
        // Guards the removal below: the log must lie under the temporary directory, in the part
        // for regtest.
        QVERIFY2(log.startsWith(dataDir.path()) && log.contains("regtest"), qPrintable(log));
        QFile::remove(log);
        // Unlike the configuration file, a missing log is not created, and the desktop is not
        // asked for anything.
        GUIUtil::openDebugLogfile(GetDataDir());
        QVERIFY(catcher.urls.isEmpty());
        QFile file(log);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        GUIUtil::openDebugLogfile(GetDataDir());
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(log)});
    }

    void entryData()
    {
        QStandardItemModel model(3, 2);
        // Each cell's text names its row and column, so "r1c1" proves which cell was read. The
        // model takes ownership of the items.
        for (int row = 0; row < 3; row++)
            for (int column = 0; column < 2; column++)
                model.setItem(row, column, new QStandardItem(QString("r%1c%2").arg(row).arg(column)));
        QTableView view;
        // No view, a view without a model and, further down, a view with nothing selected all give
        // an invalid QVariant, not a crash.
        QCOMPARE(GUIUtil::getEntryData(nullptr, 0, Qt::EditRole), QVariant());
        QCOMPARE(GUIUtil::getEntryData(&view, 0, Qt::EditRole), QVariant());
        view.setModel(&model);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        // In this mode selectRow adds to the selection; in single selection row 2 would replace
        // row 1 and the check for the first row would mean nothing.
        view.setSelectionMode(QAbstractItemView::MultiSelection);
        QCOMPARE(GUIUtil::getEntryData(&view, 1, Qt::EditRole), QVariant());

        // A marker: copying with nothing selected must leave the clipboard alone, not clear it.
        GUIUtil::setClipboard("before");
        GUIUtil::copyEntryData(&view, 1);
        QCOMPARE(QApplication::clipboard()->text(), QString("before"));
        // Of several selected rows only the first one's cell is copied.
        view.selectRow(1);
        view.selectRow(2);
        QCOMPARE(GUIUtil::getEntryData(&view, 1, Qt::EditRole), QVariant(QString("r1c1")));
        GUIUtil::copyEntryData(&view, 1);
        QCOMPARE(QApplication::clipboard()->text(), QString("r1c1"));
    }

    void blockingGUIThreadConnection()
    {
        // On the GUI thread a blocking queued call would wait for the very thread that has to run
        // it, so the answer there is a direct connection.
        QCOMPARE(GUIUtil::blockingGUIThreadConnection(), Qt::DirectConnection);
        Qt::ConnectionType fromWorker = Qt::AutoConnection;
        std::unique_ptr<QThread> worker(
            QThread::create([&fromWorker] { fromWorker = GUIUtil::blockingGUIThreadConnection(); }));
        worker->start();
        // The worker must have ended before fromWorker is read, as both threads use the variable.
        // The wait is bounded so that a stuck worker fails the test.
        QVERIFY(worker->wait(10000));
        QCOMPARE(fromWorker, Qt::BlockingQueuedConnection);
    }

    void windowGeometry_data()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Where a 400 x 300 window, the default size below, sits centred: on an 800 x 600 screen
        // this is (200, 150).
        const QPoint centred((screen.width() - 400) / 2, (screen.height() - 300) / 2);
        // QVariant columns, so that a row can hold an invalid value, meaning that the setting is
        // absent.
        QTest::addColumn<QVariant>("storedPos");
        QTest::addColumn<QVariant>("storedSize");
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<QSize>("size");
        QTest::newRow("stored") << QVariant(QPoint(30, 40)) << QVariant(QSize(320, 200)) << QPoint(30, 40)
                                << QSize(320, 200);
        QTest::newRow("nothing stored") << QVariant() << QVariant() << centred << QSize(400, 300);
        // A stored position of (0, 0) counts as none, and the stored size is then dropped with it.
        QTest::newRow("at the origin") << QVariant(QPoint(0, 0)) << QVariant(QSize(320, 200)) << centred
                                       << QSize(400, 300);
        // The point is 5000 pixels beyond the corner, as if its monitor had been unplugged; the
        // window returns to the default place and size.
        QTest::newRow("on no screen") << QVariant(screen.bottomRight() + QPoint(5000, 5000))
                                      << QVariant(QSize(320, 200)) << centred << QSize(400, 300);
    }
    void windowGeometry()
    {
        QFETCH(QVariant, storedPos);
        QFETCH(QVariant, storedSize);
        QFETCH(QPoint, pos);
        QFETCH(QSize, size);
        {
            QSettings settings;
            // The helper adds "Pos" and "Size" to the name it is given. Both keys are removed
            // first, as the previous row's values would otherwise serve the row that stores
            // nothing.
            settings.remove("nTestWindowPos");
            settings.remove("nTestWindowSize");
            if (storedPos.isValid()) settings.setValue("nTestWindowPos", storedPos);
            if (storedSize.isValid()) settings.setValue("nTestWindowSize", storedSize);
        }
        QWidget window;
        GUIUtil::restoreWindowGeometry("nTestWindow", QSize(400, 300), &window);
        QCOMPARE(window.pos(), pos);
        QCOMPARE(window.size(), size);
    }

    void saveWindowGeometry()
    {
        QWidget window;
        window.resize(333, 222);
        window.move(44, 55);
        GUIUtil::saveWindowGeometry("nSavedWindow", &window);
        QSettings settings;
        QCOMPARE(settings.value("nSavedWindowPos").toPoint(), QPoint(44, 55));
        QCOMPARE(settings.value("nSavedWindowSize").toSize(), QSize(333, 222));
    }

    void isObscured()
    {
        QWidget window;
        window.setGeometry(100, 100, 200, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Nothing covers the window yet, so a positive answer here means the platform cannot tell
        // which window lies under a point, and the rest would prove nothing.
        if (GUIUtil::isObscured(&window)) QSKIP("this platform reports no window under a point");
        // Another window over the centre only.
        QWidget cover;
        // The window spans 100 to 299 both ways with its centre at (200, 200); the cover spans 180
        // to 219, hiding the centre but none of the corners.
        cover.setGeometry(180, 180, 40, 40);
        cover.show();
        cover.raise();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        // Points are in the window's own coordinates: (0, 0) is (100, 100) on the screen and free,
        // while (100, 100) is (200, 200) and under the cover. One hidden point is enough for
        // isObscured.
        QVERIFY(GUIUtil::checkPoint(QPoint(0, 0), &window));
        QVERIFY(!GUIUtil::checkPoint(QPoint(100, 100), &window));
        QVERIFY(GUIUtil::isObscured(&window));
        cover.hide();
        QVERIFY(!GUIUtil::isObscured(&window));
    }
};

CORVANE_QT_TEST(GUIUtilTests)
#include "guiutil_tests.moc"
