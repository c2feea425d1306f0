// CScheduler: a queue of timed tasks, each run once at a wall-clock time or repeatedly with a
// pause between runs, on whichever threads call serviceQueue. Any thread may queue tasks at
// any time; each servicing thread runs one task at a time, earliest due first.
#ifndef CORVANE_UTIL_SCHEDULER_H
#define CORVANE_UTIL_SCHEDULER_H

#include "util/sync.h"
#include "util/threadsafety.h"

#include <boost/chrono/system_clocks.hpp>
#include <boost/thread/condition_variable.hpp>

#include <cstdint>
#include <functional>
#include <map>

class CScheduler
{
public:
    typedef std::function<void()> Function;

    CScheduler();
    // No thread may still be servicing the queue: the process stops if one is. Tasks still
    // queued are dropped without running.
    ~CScheduler();
    CScheduler(const CScheduler&) = delete;
    CScheduler& operator=(const CScheduler&) = delete;

    // Runs f once, at time t or as soon after it as a servicing thread is free; a time in the
    // past means now. Tasks queued for the same time run in the order they were queued.
    void schedule(Function f, boost::chrono::system_clock::time_point t);
    void scheduleFromNow(Function f, int64_t nDeltaSeconds);
    // Runs f nDeltaSeconds from now, then again nDeltaSeconds after each run has finished, so
    // that runs never overlap. A run that throws ends the repetition.
    void scheduleEvery(Function f, int64_t nDeltaSeconds);

    // Runs due tasks until an exception ends it: the interruption of the calling boost thread
    // (every wait is an interruption point) or one thrown by a task. The exception is passed
    // on unchanged; queued tasks stay queued.
    void serviceQueue();

private:
    typedef CWaitLock QueueLock;

    void WaitUntilFirstTaskDue(QueueLock& lock) EXCLUSIVE_LOCKS_REQUIRED(newTaskMutex);

    // Equal keys keep their insertion order, which gives first-come first-served for ties.
    std::multimap<boost::chrono::system_clock::time_point, Function> taskQueue GUARDED_BY(newTaskMutex);
    // Timed against the monotonic clock, so a step of the wall clock cannot stretch a wait.
    boost::condition_variable newTaskScheduled;
    CWaitableCriticalSection newTaskMutex;
    int nThreadsServicingQueue GUARDED_BY(newTaskMutex);
};

#endif // CORVANE_UTIL_SCHEDULER_H
