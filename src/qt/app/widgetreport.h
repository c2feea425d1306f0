// WidgetReport: what a window's watched widgets show, written as JSON to the file named by the environment
// variable CORVANE_QT_WIDGET_REPORT, so that the functional tests read indicators and dialog states without
// guessing pixels. Without the variable no report exists and nothing is written. Owned by the window it reports
// on; GUI thread only.
//
// The file is one JSON object, replaced whole (QSaveFile) a moment after any watched widget changes:
//   {"window": <owner name>, "rect": [x, y, w, h], "shown": b, "minimized": b of the owner window,
//    "widgets": {<name>: {"toolTip": s, "visible": b, "enabled": b, "text": s, "styleSheet": s,
//                         "rect": [x, y, w, h], "checked": b}, ...}}
// "visible" is the widget's visibility within its window (a hidden window hides nothing); "text" is a label's,
// line edit's or button's text or a progress bar's rendered format; rectangles are in screen coordinates;
// "checked" is a button's only.
#ifndef CORVANE_QT_APP_WIDGETREPORT_H
#define CORVANE_QT_APP_WIDGETREPORT_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

class QWidget;

class WidgetReport : public QObject
{
    Q_OBJECT

public:
    static const char* const ENV_VARIABLE; // "CORVANE_QT_WIDGET_REPORT"

    // A report on behalf of owner (named in the file), or null when the variable is unset or empty.
    static WidgetReport* fromEnvironment(const QString& owner, QObject* parent);

    // Reports the widget under this name from now on; its tool tip, visibility and enabled state are followed by
    // themselves, a change of its text needs changed().
    void watch(const QString& name, QWidget* widget);
    // Schedules a rewrite for the next turn of the event loop; several changes in one turn write once.
    void changed();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    WidgetReport(const QString& path, const QString& owner, QObject* parent);
    void write();

    const QString m_path;
    const QString m_owner;
    QList<QPair<QString, QPointer<QWidget>>> m_widgets;
    bool m_fPending = false;
    QByteArray m_lastWritten;
};

#endif // CORVANE_QT_APP_WIDGETREPORT_H
