// Reading the context menu a test brings up: the texts of its entries, taken while the menu runs its own event loop,
// after which it is closed at once. GUI thread of a test.
#ifndef CORVANE_TEST_QT_CONTEXTMENU_H
#define CORVANE_TEST_QT_CONTEXTMENU_H

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QPoint>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace qttest {

// The menu entries that show(point) opens, or nothing when no menu opens.
inline QStringList MenuAt(const std::function<void(const QPoint&)>& show, const QPoint& point)
{
    QStringList entries;
    // The menu runs its own loop: the timer sees it there and closes it.
    QTimer::singleShot(0, [&entries] {
        if (QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (const QAction* action : menu->actions())
                entries << action->text();
            menu->close();
        }
    });
    show(point);
    QCoreApplication::processEvents();
    return entries;
}

} // namespace qttest

#endif // CORVANE_TEST_QT_CONTEXTMENU_H
