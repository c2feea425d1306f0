// The helpers every window shares: the texts of times, durations, services and ping times, HTML escaping, file
// dialogs that add the chosen suffix, paths, opening files with the desktop, the clipboard, fonts, the obscured-window
// test and window geometry in the settings store. GUI thread only, except blockingGUIThreadConnection, which any
// thread may call.
#ifndef CORVANE_QT_UTIL_GUIUTIL_H
#define CORVANE_QT_UTIL_GUIUTIL_H

#include <QDateTime>
#include <QFont>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVariant>
#include <Qt>

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>

class QAbstractItemView;
class QProgressDialog;
class QWidget;

namespace GUIUtil {

// Texts. Translatable parts are looked up in the context QObject.

// The system locale's short date, a blank and the time of day as hh:mm.
QString dateTimeStr(const QDateTime& datetime);
// The same for a Unix time; only its low 32 bits count, as seconds since 1970.
QString dateTimeStr(qint64 nTime);
// Days, hours, minutes and seconds, each shown only when not zero ("1 d 2 h 3 m 4 s"); zero gives "0 s".
QString formatDurationStr(int secs);
// The names of the set service bits 0 to 7 joined by " & ", or "None".
QString formatServicesStr(quint64 mask);
// Milliseconds, truncated; exactly 0 is "N/A" (no measurement yet).
QString formatPingTime(double dPingTime);
// Whole seconds with their sign.
QString formatTimeOffset(int64_t nTimeOffset);
// An age in the largest unit that keeps it readable: seconds, minutes up to two hours, hours up to two days, days up
// to two weeks, weeks, then years and weeks.
QString formateNiceTimeOffset(qint64 secs);
// Less-than, greater-than, ampersand and double quote as entities; with fMultiLine each line end also gets a <br>.
QString HtmlEscape(const QString& str, bool fMultiLine = false);
QString HtmlEscape(const std::string& str, bool fMultiLine = false);

// File dialogs. Both start in dir, or in the user's documents when dir is empty, and report the suffix of the
// selected filter ("csv" for "Text (*.csv)") through selectedSuffixOut when it is not null. The save dialog appends
// that suffix to a chosen name that has none. A cancelled dialog gives an empty name.
QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedSuffixOut);
QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedSuffixOut);
// The suffix a dialog filter names: the first capture of ".* \(\*\.(.*)[ \)]", empty without a match.
QString suffixOfFilter(const QString& filter);
// The name with ".suffix" appended when it is not empty, has no suffix of its own and suffix is not empty; a name
// that already ends in "." gets only the suffix.
QString appendSuffix(const QString& filename, const QString& suffix);

// Paths, as UTF-8 bytes both ways.
boost::filesystem::path qstringToBoostPath(const QString& path);
QString boostPathToQString(const boost::filesystem::path& path);

// Asks the desktop to open pathConfig (corvane.conf, interfaces::Node::getConfigFile), creating it empty when
// missing. False when the file cannot be opened for appending or the desktop refuses.
bool openCorvaneConf(const boost::filesystem::path& pathConfig);
// Asks the desktop to open the debug.log in pathDataDir, the network's own data directory; nothing when there is
// none.
void openDebugLogfile(const boost::filesystem::path& pathDataDir);

// Puts the text on the clipboard and on the X11 primary selection.
void setClipboard(const QString& str);
// The data of the first selected row's cell in column, in role; invalid without a view, selection model or
// selected row. copyEntryData puts it, as text, on the clipboard.
QVariant getEntryData(QAbstractItemView* view, int column, int role);
void copyEntryData(QAbstractItemView* view, int column, int role = Qt::EditRole);

// The system's fixed-pitch font.
QFont fixedPitchFont();
// Font substitutions for a language and territory ("de_DE"); the fonts of this platform need none.
void SubstituteFonts(const QString& language);

// A direct call in the GUI thread, else a blocking queued one: for invoking a GUI slot and waiting for its answer
// from any thread.
Qt::ConnectionType blockingGUIThreadConnection();

// Whether the widget the application shows at point (w's coordinates) belongs to w's window.
bool checkPoint(const QPoint& p, const QWidget* w);
// Whether any of w's four corners or its centre is hidden by another window.
bool isObscured(QWidget* w);

// Position and size of a window in the settings store, under strSetting + "Pos" and strSetting + "Size".
void saveWindowGeometry(const QString& strSetting, QWidget* parent);
// Restores them; a missing or (0, 0) position, or one on no screen, centres the window on the default screen at
// defaultSizeIn.
void restoreWindowGeometry(const QString& strSetting, const QSize& defaultSizeIn, QWidget* parent);

// Shows the core's progress of a long task (a rescan, an import) in an application-modal dialog without a cancel
// button: 0 opens it under the title, 100 closes it, values between move it; a value after 100 and before the next
// 0 finds no dialog and changes nothing.
void updateProgressDialog(QProgressDialog*& pDialog, const QString& title, int nProgress);

} // namespace GUIUtil

#endif // CORVANE_QT_UTIL_GUIUTIL_H
