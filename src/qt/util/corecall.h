// CoreCall: runs a piece of work that may wait on core locks (cs_main, the wallet's) on the thread of another
// object, the core thread's executor, while the calling GUI thread waits for it in a local event loop that leaves
// user input out: the windows go on painting and timers and queued calls go on arriving, but no click or key
// reaches a widget until the work is over (they are delivered then), so the operation that waits cannot be started
// a second time meanwhile. What the work returns or throws comes back to the caller. Called on the GUI thread.
#ifndef CORVANE_QT_UTIL_CORECALL_H
#define CORVANE_QT_UTIL_CORECALL_H

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QObject;

class CoreCall
{
public:
    // Runs fn on target's thread and returns its result. Without a target, or with one on the calling thread or on
    // a thread that is not running, fn runs at once in the caller (the widget tests, which have no core thread).
    template <typename F> static auto run(QObject* target, F&& fn) -> decltype(fn())
    {
        using Result = decltype(fn());
        if constexpr (std::is_void_v<Result>) {
            runAndWait(target, std::function<void()>(std::forward<F>(fn)));
        } else {
            std::optional<Result> result;
            runAndWait(target, [&result, &fn] { result.emplace(fn()); });
            return std::move(*result);
        }
    }

private:
    static void runAndWait(QObject* target, const std::function<void()>& fn);
};

#endif // CORVANE_QT_UTIL_CORECALL_H
