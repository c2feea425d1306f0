// Calling the node's or the wallet's notification handlers in the graphical wallet's tests as the core does: from a
// thread that is not the GUI thread, so that what a model queues to its own thread is what the test sees arrive.
#ifndef CORVANE_TEST_QT_CORETHREAD_H
#define CORVANE_TEST_QT_CORETHREAD_H

#include <QCoreApplication>

#include <functional>
#include <thread>

namespace qttest {

// Runs fn on a thread of its own and waits for it; what fn queued to the GUI thread has not arrived yet.
inline void OnCoreThread(const std::function<void()>& fn) { std::thread(fn).join(); }

// The same, then delivers what fn queued, for a test that checks the outcome at once.
inline void OnCoreThreadAndDeliver(const std::function<void()>& fn)
{
    OnCoreThread(fn);
    QCoreApplication::processEvents();
}

} // namespace qttest

#endif // CORVANE_TEST_QT_CORETHREAD_H
