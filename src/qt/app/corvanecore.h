// The node's start-up and shutdown as seen from the graphical wallet: an object that lives on the core thread
// (which CorvaneApplication starts) and runs the ordered initialisation and the shutdown there when its slots are
// invoked, reporting back through queued signals. It owns the thread group and scheduler of every long-lived node
// thread; its slots run only on the core thread.
#ifndef CORVANE_QT_APP_CORVANECORE_H
#define CORVANE_QT_APP_CORVANECORE_H

#include "key/config.h"
#include "util/scheduler.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <boost/thread/thread.hpp>

#include <exception>

namespace interfaces {
class Node;
}

class CorvaneCore : public QObject
{
    Q_OBJECT

public:
    // The node is borrowed and must outlive this object.
    explicit CorvaneCore(interfaces::Node& node);

public Q_SLOTS:
    void initialize(Config* config);
    void shutdown();

Q_SIGNALS:
    // 1 when the node started, 0 when a step of its start-up failed.
    void initializeResult(int retval);
    void shutdownResult(int retval);
    // An exception escaped the node; the message is its current warning text.
    void runawayException(const QString& message);

private:
    void handleRunawayException(const std::exception* e);

    interfaces::Node& node;
    // Declared in this order so that the scheduler goes first: threads left in the group are then detached, and
    // after shutdown none are left.
    boost::thread_group threadGroup;
    CScheduler scheduler;
};

// The argument of initialize, carried across the thread boundary (registered by the entry point).
Q_DECLARE_METATYPE(Config*)

#endif // CORVANE_QT_APP_CORVANECORE_H
