/*
 * Free functions with no object behind them: they work from their arguments, the application
 * object, the desktop and the settings store. The two file dialogs share one start directory and
 * the suffix rule of suffixOfFilter; only the save dialog goes on to appendSuffix. Copying from a
 * table runs from getEntryData through copyEntryData to setClipboard. restoreWindowGeometry reads
 * back the keys that saveWindowGeometry writes, so the two must change together. The state of a
 * progress display lives in the caller's pointer, which updateProgressDialog sets and clears.
 */
#include "qt/util/guiutil.h"

#include "util/datadir.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QItemSelectionModel>
#include <QLocale>
#include <QObject>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <cstdint>

namespace GUIUtil {

QString dateTimeStr(const QDateTime& date)
{
    // Prints the digits date already holds, with no conversion to local time: DateTimeFormatter
    // passes a UTC value shifted to local digits and relies on this.
    return QLocale::system().toString(date.date(), QLocale::ShortFormat) + QString(" ") + date.toString("hh:mm");
}

// The cast must stay the same as in DateTimeFormatter::format, which promises the same text;
// 4294967296 wraps to 0, the start of 1970.
QString dateTimeStr(qint64 nTime) { return dateTimeStr(QDateTime::fromSecsSinceEpoch(static_cast<uint32_t>(nTime))); }

QString formatDurationStr(int secs)
{
    QStringList strList;
    // Each remainder feeds the next smaller unit: 93784 is 1 day, 7384 left, so 2 hours, 3 minutes
    // and 4 seconds.
    const int days = secs / 86400;
    const int hours = (secs % 86400) / 3600;
    const int mins = (secs % 3600) / 60;
    const int seconds = secs % 60;

    if (days) strList.append(QObject::tr("%1 d").arg(days));
    if (hours) strList.append(QObject::tr("%1 h").arg(hours));
    if (mins) strList.append(QObject::tr("%1 m").arg(mins));
    // Seconds also stand in when nothing else was added, so the list is never empty; 3600 gives "1
    // h" alone.
    if (seconds || (!days && !hours && !mins)) strList.append(QObject::tr("%1 s").arg(seconds));

    return strList.join(" ");
}

namespace {

struct ServiceName {
    quint64 nBit;
    const char* pszName;
};

// Shown as they stand: protocol names are not translated.
const ServiceName service_names[] = {
    {1, "NETWORK"},
    {2, "GETUTXO"},
    {4, "BLOOM"},
};

} // namespace

QString formatServicesStr(quint64 mask)
{
    QStringList strList;
    // Only the low eight bits are shown.
    for (int i = 0; i < 8; i++) {
        // A bit without a name is shown by its value, not its position: mask 9 gives "NETWORK &
        // UNKNOWN[8]". Mask 256 has none of the eight bits and ends as "None".
        const quint64 check = quint64{1} << i;
        if (!(mask & check)) continue;
        const char* pszName = nullptr;
        for (const ServiceName& service : service_names) {
            if (service.nBit == check) pszName = service.pszName;
        }
        strList.append(pszName ? QString(pszName) : QString("%1[%2]").arg("UNKNOWN").arg(check));
    }
    if (strList.size()) return strList.join(" & ");
    return QObject::tr("None");
}

QString formatPingTime(double dPingTime)
{
    // Only an exact zero counts as no measurement; 0.0004 seconds is truncated to "0 ms".
    if (dPingTime == 0) return QObject::tr("N/A");
    return QObject::tr("%1 ms").arg(QString::number(static_cast<int>(dPingTime * 1000), 10));
}

QString formatTimeOffset(int64_t nTimeOffset)
{
    return QObject::tr("%1 s").arg(QString::number(static_cast<int>(nTimeOffset), 10));
}

QString formateNiceTimeOffset(qint64 secs)
{
    // The mean Gregorian year of 365.2425 days.
    const qint64 YEAR_IN_SECONDS = 31556952;
    const qint64 WEEK_IN_SECONDS = 604800;
    // Each unit is kept until two of the next one have passed: 119 minutes, not 1 hour.
    if (secs < 60) return QObject::tr("%n seconds(s)", "", static_cast<int>(secs));
    if (secs < 2 * 3600) return QObject::tr("%n minutes(s)", "", static_cast<int>(secs / 60));
    if (secs < 2 * 86400) return QObject::tr("%n hour(s)", "", static_cast<int>(secs / 3600));
    if (secs < 2 * WEEK_IN_SECONDS) return QObject::tr("%n day(s)", "", static_cast<int>(secs / 86400));
    // From here weeks run to 52, since a year is a little over 52 weeks. Beyond that, 40000000
    // seconds is one year with 8443048 left, which gives 13 whole weeks.
    if (secs < YEAR_IN_SECONDS) return QObject::tr("%n week(s)", "", static_cast<int>(secs / WEEK_IN_SECONDS));
    const qint64 years = secs / YEAR_IN_SECONDS;
    const qint64 remainder = secs % YEAR_IN_SECONDS;
    return QObject::tr("%1 and %2")
        .arg(QObject::tr("%n year(s)", "", static_cast<int>(years)))
        .arg(QObject::tr("%n week(s)", "", static_cast<int>(remainder / WEEK_IN_SECONDS)));
}

QString HtmlEscape(const QString& str, bool fMultiLine)
{
    QString escaped = str.toHtmlEscaped();
    // Line ends are replaced after escaping; the other way round, the <br> itself would be escaped
    // and shown as text.
    if (fMultiLine) escaped = escaped.replace("\n", "<br>\n");
    return escaped;
}

QString HtmlEscape(const std::string& str, bool fMultiLine)
{
    return HtmlEscape(QString::fromStdString(str), fMultiLine);
}

namespace {

QString DialogStartDir(const QString& dir)
{
    if (!dir.isEmpty()) return dir;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// The screen a window lies on in part, or null when it lies on none.
const QScreen* ScreenOf(const QWidget* w)
{
    // The frame counts as well as the contents, so a window with just its title bar on a screen is
    // still found.
    const QRect frame = w->frameGeometry();
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().intersects(frame)) return screen;
    }
    return nullptr;
}

} // namespace

QString suffixOfFilter(const QString& filter)
{
    // A description, a blank and a parenthesised pattern list: "Comma separated file (*.csv)". Greedy, so of several
    // patterns "(*.a *.b)" the capture runs to the last blank or parenthesis.
    static const QRegularExpression filter_re(QRegularExpression::anchoredPattern(".* \\(\\*\\.(.*)[ \\)]"));
    // The whole filter has to match, so "All files (*)" and the empty filter both give an empty
    // suffix.
    const QRegularExpressionMatch match = filter_re.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString appendSuffix(const QString& filename, const QString& suffix)
{
    QString result = filename;
    // An empty name stays empty, so a cancelled dialog can still be told apart. A suffix already
    // there is kept even if it differs: with "csv", "notes.txt" stays as it is, while "notes" and
    // "notes." both become "notes.csv".
    if (!result.isEmpty() && QFileInfo(result).suffix().isEmpty() && !suffix.isEmpty()) {
        if (!result.endsWith(".")) result.append(".");
        result.append(suffix);
    }
    return result;
}

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedSuffixOut)
{
    QString selectedFilter;
    const QString result = QDir::toNativeSeparators(
        QFileDialog::getSaveFileName(parent, caption, DialogStartDir(dir), filter, &selectedFilter));
    const QString selectedSuffix = suffixOfFilter(selectedFilter);
    if (selectedSuffixOut) *selectedSuffixOut = selectedSuffix;
    return appendSuffix(result, selectedSuffix);
}

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedSuffixOut)
{
    QString selectedFilter;
    const QString result = QDir::toNativeSeparators(
        QFileDialog::getOpenFileName(parent, caption, DialogStartDir(dir), filter, &selectedFilter));
    // The suffix is only reported: the name stays as chosen, because it has to match a file that
    // exists.
    if (selectedSuffixOut) *selectedSuffixOut = suffixOfFilter(selectedFilter);
    return result;
}

boost::filesystem::path qstringToBoostPath(const QString& path)
{
    return boost::filesystem::path(path.toUtf8().toStdString());
}

QString boostPathToQString(const boost::filesystem::path& path) { return QString::fromUtf8(path.string().c_str()); }

bool openCorvaneConf(const boost::filesystem::path& pathConfig)
{
    // Appending creates a missing file empty and leaves an existing one as it is.
    boost::filesystem::ofstream configFile(pathConfig, std::ios_base::app);
    if (!configFile.good()) return false;
    // Closed before the desktop is asked, so the editor does not find the file still held open
    // here.
    configFile.close();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(boostPathToQString(pathConfig)));
}

void openDebugLogfile(const boost::filesystem::path& pathDataDir)
{
    const boost::filesystem::path pathDebug = pathDataDir / DEBUG_LOG_FILENAME;
    if (boost::filesystem::exists(pathDebug))
        QDesktopServices::openUrl(QUrl::fromLocalFile(boostPathToQString(pathDebug)));
}

void setClipboard(const QString& str)
{
    QApplication::clipboard()->setText(str, QClipboard::Clipboard);
    // On X11 a middle click pastes the primary selection, so both ways of pasting give the same
    // text.
    QApplication::clipboard()->setText(str, QClipboard::Selection);
}

QVariant getEntryData(QAbstractItemView* view, int column, int role)
{
    if (!view || !view->selectionModel()) return QVariant();
    // selectedRows lists only rows selected in all their columns; a view that selects single cells
    // gives an empty list here.
    const QModelIndexList selection = view->selectionModel()->selectedRows(column);
    if (selection.isEmpty()) return QVariant();
    return selection.at(0).data(role);
}

void copyEntryData(QAbstractItemView* view, int column, int role)
{
    const QVariant data = getEntryData(view, column, role);
    // Without a selected row the clipboard keeps what it had; a valid but empty value does replace
    // it.
    if (data.isValid()) setClipboard(data.toString());
}

QFont fixedPitchFont() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }

void SubstituteFonts(const QString& language) {}

Qt::ConnectionType blockingGUIThreadConnection()
{
    // A blocking queued call from the GUI thread to itself would wait for ever, so that thread
    // gets a direct one. The application object must exist.
    if (QThread::currentThread() != qApp->thread()) return Qt::BlockingQueuedConnection;
    return Qt::DirectConnection;
}

bool checkPoint(const QPoint& p, const QWidget* w)
{
    const QWidget* atW = QApplication::widgetAt(w->mapToGlobal(p));
    if (!atW) return false;
    // The comparison is with w itself, so w must be a top-level window. A null atW means that no
    // widget of this application is at the point.
    return atW->window() == w;
}

bool isObscured(QWidget* w)
{
    // Width and height are reduced by one because the last pixel inside lies there. The test stops
    // at the first point that fails.
    return !(checkPoint(QPoint(0, 0), w) && checkPoint(QPoint(w->width() - 1, 0), w) &&
             checkPoint(QPoint(0, w->height() - 1), w) && checkPoint(QPoint(w->width() - 1, w->height() - 1), w) &&
             checkPoint(QPoint(w->width() / 2, w->height() / 2), w));
}

void saveWindowGeometry(const QString& strSetting, QWidget* parent)
{
    QSettings settings;
    // pos() includes the window frame and size() leaves it out, just as move() and resize() do on
    // restoring, so the window does not drift from one session to the next.
    settings.setValue(strSetting + "Pos", parent->pos());
    settings.setValue(strSetting + "Size", parent->size());
}

void restoreWindowGeometry(const QString& strSetting, const QSize& defaultSize, QWidget* parent)
{
    QSettings settings;
    const QPoint pos = settings.value(strSetting + "Pos").toPoint();
    const QSize size = settings.value(strSetting + "Size", defaultSize).toSize();

    // Applied before the check below, because ScreenOf looks at where the window now lies.
    parent->resize(size);
    parent->move(pos);

    // (0, 0) is what a first start reads, and a window on no screen is one the user could not reach.
    if ((!pos.x() && !pos.y()) || !ScreenOf(parent)) {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QPoint defaultPos((screen.width() - defaultSize.width()) / 2,
                                (screen.height() - defaultSize.height()) / 2);
        // The saved size is dropped along with the position, since the centre was worked out for
        // defaultSize: 850 x 550 on a 1920 x 1080 screen goes to (535, 265).
        parent->resize(defaultSize);
        parent->move(defaultPos);
    }
}

void updateProgressDialog(QProgressDialog*& pDialog, const QString& title, int nProgress)
{
    if (nProgress == 0) {
        pDialog = new QProgressDialog(title, "", 0, 100);
        pDialog->setWindowModality(Qt::ApplicationModal);
        // Shown without the usual delay, which would hide the dialog for the first seconds of the
        // task.
        pDialog->setMinimumDuration(0);
        pDialog->setCancelButton(nullptr);
        // Closing is left to the branch for 100, which also clears the caller's pointer.
        pDialog->setAutoClose(false);
        pDialog->setValue(0);
    } else if (nProgress == 100) {
        if (pDialog) {
            pDialog->close();
            // Deleted later, not at once: this call may be running inside the dialog's own
            // setValue, which processes events while the dialog is modal.
            pDialog->deleteLater();
            pDialog = nullptr;
        }
    } else if (pDialog) {
        // May process pending events before it returns, so other GUI code, this function included,
        // can run in between.
        pDialog->setValue(nProgress);
    }
}

} // namespace GUIUtil
