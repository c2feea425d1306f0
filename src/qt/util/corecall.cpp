#include "qt/util/corecall.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace {

// How long the caller waits, without its event loop, for the target thread to take the work up: an idle thread
// does so at once, and what the window shows next (a closed dialog, say) is then never ahead of the work in the
// core. A busy thread is not waited for longer than a glance.
constexpr std::chrono::milliseconds PICKUP_WAIT{20};

} // namespace

void CoreCall::runAndWait(QObject* target, const std::function<void()>& fn)
{
    QThread* thread = target ? target->thread() : nullptr;
    if (!thread || thread == QThread::currentThread() || !thread->isRunning()) {
        fn();
        return;
    }

    std::mutex mutex;
    std::condition_variable pickedUp;
    bool fPickedUp = false; // guarded by mutex
    std::exception_ptr error;
    bool fDone = false; // the caller's thread only
    QEventLoop loop;

    // Everything the work refers to lives in this frame, which is left only once fDone is set.
    QMetaObject::invokeMethod(
        target,
        [&] {
            {
                std::lock_guard<std::mutex> lock(mutex);
                fPickedUp = true;
            }
            pickedUp.notify_one();
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
            QMetaObject::invokeMethod(
                &loop,
                [&] {
                    fDone = true;
                    loop.quit();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    {
        std::unique_lock<std::mutex> lock(mutex);
        pickedUp.wait_for(lock, PICKUP_WAIT, [&] { return fPickedUp; });
    }
    // A quit of the application ends every running loop, this one too; the work is still waited for.
    while (!fDone)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (error) std::rethrow_exception(error);
}
