// WidgetReport: what a window's watched widgets show, written as JSON into the directory named by the environment
// variable CORVANE_QT_WIDGET_REPORT, so that the functional tests read indicators and dialog states without
// guessing pixels. Without the variable no report exists and nothing is written. Owned by the window it reports
// on; GUI thread only.
//
// Each window's report is the file <owner name>.json in that directory, one JSON object replaced whole
// (a new file renamed over it) a moment after any watched widget changes:
//   {"window": <owner name>, "rect": [x, y, w, h], "shown": b, "minimized": b of the owner window, "painted": b
//    whether the owner was painted since it was last shown, "windowRect": [x, y, w, h] of the owner's window,
//    "widgets": {<name>: {"toolTip": s, "visible": b, "enabled": b, "text": s, "styleSheet": s,
//                         "rect": [x, y, w, h], "checked": b, "rows": n, "cells": [[s, ...], ...]}, ...},
//    "notes": {<name>: [every text noted under the name, oldest first], ...},
//    "state": {<name>: value the owner set, ...}}
// "visible" is the widget's visibility within its window (a hidden window hides nothing); "text" is a label's,
// line edit's or button's text, a progress bar's rendered format, a text edit's plain text or the title of a tab
// widget's current tab; rectangles are in
// screen coordinates; "checked" is a button's only, "rows" and "cells" an item view's only (its model's rows, 0 without
// one, and the display text of every column of its first MAX_CELL_ROWS rows, in the view's order). Notes keep what a
// window only paints, such as the splash screen's messages; a state is what no widget shows, such as whether a slide
// is running. A report is written only after the repaints its changes asked for have reached the screen, so that a
// screenshot taken after it shows the same once "painted" holds.
#ifndef CORVANE_QT_UTIL_WIDGETREPORT_H
#define CORVANE_QT_UTIL_WIDGETREPORT_H

#include <QByteArray>
#include <QEvent>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <initializer_list>

class QAbstractItemModel;
class QWidget;

class WidgetReport : public QObject
{
    Q_OBJECT

public:
    static const char* const ENV_VARIABLE; // "CORVANE_QT_WIDGET_REPORT"
    // The rows of a view whose cells are reported; a history of thousands would make every rewrite slow.
    static const int MAX_CELL_ROWS = 20;

    // A report on behalf of owner (named in the file), or null when the variable is unset or empty.
    static WidgetReport* fromEnvironment(const QString& owner, QObject* parent);

    // Reports the widget under this name from now on; its tool tip, visibility and enabled state are followed by
    // themselves, a change of its text needs changed().
    void watch(const QString& name, QWidget* widget);
    // Each widget under its object name, the name the window's form gives it.
    void watchByName(std::initializer_list<QWidget*> widgets);
    // Schedules a rewrite for the next turn of the event loop; several changes in one turn write once.
    void changed();
    // Rewrites whenever the model's rows or data change: the model of a watched view, set after the view was watched.
    void watchModel(QAbstractItemModel* model);
    // Adds a text to the named note and rewrites at once (a window that is about to go may not see the next turn).
    void note(const QString& name, const QString& text);
    // Sets the named state, rewriting on the next turn when it changed.
    void setState(const QString& name, const QJsonValue& value);

Q_SIGNALS:
    // Just before the report reads its widgets, so that an owner can first bring up to date what they would show
    // (a view's held sort).
    void aboutToWrite();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    WidgetReport(const QString& path, const QString& owner, QObject* parent);
    void write();
    void followWindow();
    void paintPending();
    void followPainting(QEvent::Type type);

    const QString strPath;
    const QString strOwner;
    QList<QPair<QString, QPointer<QWidget>>> vWidgets;
    QList<QPair<QString, QStringList>> vNotes;
    QJsonObject mapState;
    bool fPending = false;
    bool fPainted = false;
    QByteArray lastWritten;
    QPointer<QWidget> pWindow; // the owner's window, when the owner is a widget inside one
};

#endif // CORVANE_QT_UTIL_WIDGETREPORT_H
