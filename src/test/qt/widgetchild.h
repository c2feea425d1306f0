// Finding a form's widgets by object name in the graphical wallet's tests. A renamed or missing widget stops the
// run at once with its name, rather than crashing later on a null pointer.
#ifndef CORVANE_TEST_QT_WIDGETCHILD_H
#define CORVANE_TEST_QT_WIDGETCHILD_H

#include <QObject>
#include <QtGlobal>

namespace qttest {

template <typename T> T* Child(const QObject& parent, const char* name)
{
    T* w = parent.findChild<T*>(name);
    if (!w) qFatal("no widget %s", name);
    return w;
}

template <typename T> T* Child(const QObject* parent, const char* name) { return Child<T>(*parent, name); }

} // namespace qttest

#endif // CORVANE_TEST_QT_WIDGETCHILD_H
