#include "util/scheduler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

using boost::chrono::steady_clock;
using boost::chrono::system_clock;

// Runs one repetition and queues the next only once it has finished, so a slow run delays
// its successor instead of overlapping it.
void Repeat(CScheduler* s, const CScheduler::Function& f, int64_t nDeltaSeconds)
{
    f();
    s->scheduleFromNow([s, f, nDeltaSeconds] { Repeat(s, f, nDeltaSeconds); }, nDeltaSeconds);
}

} // namespace

CScheduler::CScheduler() : nThreadsServicingQueue(0) {}

CScheduler::~CScheduler()
{
    LOCK(newTaskMutex);
    // A thread still in serviceQueue would go on using this object after it is freed. Checked
    // in every build type, not only where assert() is compiled in.
    if (nThreadsServicingQueue != 0) {
        std::fprintf(stderr, "%s:%d: %s: Assertion `nThreadsServicingQueue == 0' failed.\n", __FILE__, __LINE__,
                     __func__);
        std::abort();
    }
}

void CScheduler::schedule(Function f, system_clock::time_point t)
{
    {
        LOCK(newTaskMutex);
        taskQueue.insert(std::make_pair(t, std::move(f)));
    }
    newTaskScheduled.notify_one();
}

void CScheduler::scheduleFromNow(Function f, int64_t nDeltaSeconds)
{
    schedule(std::move(f), system_clock::now() + boost::chrono::seconds(nDeltaSeconds));
}

void CScheduler::scheduleEvery(Function f, int64_t nDeltaSeconds)
{
    scheduleFromNow([this, f, nDeltaSeconds] { Repeat(this, f, nDeltaSeconds); }, nDeltaSeconds);
}

// Always waits at least once, even for a task already due, so that every pass through the
// loop is an interruption point. Returns with the queue empty when another servicing thread
// took the task this one was waiting for.
void CScheduler::WaitUntilFirstTaskDue(QueueLock& lock)
{
    while (!taskQueue.empty()) {
        // A past due time waits for nothing: the monotonic clock counts from boot, so adding a
        // long-past interval to it would give a deadline the platform rejects.
        const system_clock::duration untilDue =
            std::max(taskQueue.begin()->first - system_clock::now(), system_clock::duration::zero());
        // A task queued meanwhile wakes the wait, and the loop then aims at the new first task.
        newTaskScheduled.wait_until(lock, steady_clock::now() + untilDue);
        if (!taskQueue.empty() && system_clock::now() >= taskQueue.begin()->first) return;
    }
}

void CScheduler::serviceQueue()
{
    QueueLock lock(newTaskMutex);
    ++nThreadsServicingQueue;
    try {
        for (;;) {
            while (taskQueue.empty())
                newTaskScheduled.wait(lock);
            WaitUntilFirstTaskDue(lock);
            if (taskQueue.empty()) continue;
            {
                Function f = std::move(taskQueue.begin()->second);
                taskQueue.erase(taskQueue.begin());
                // Never held while a task runs, so that a task may queue further tasks.
                lock.unlock();
                f();
            }
            lock.lock();
        }
    } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        --nThreadsServicingQueue;
        throw;
    }
}
