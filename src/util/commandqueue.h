// A queue of shell commands run one at a time, in the order they were pushed, by one worker thread of its own:
// notification commands (-blocknotify) must neither pile up a thread each behind a slow command nor overtake one
// another. Bounded: a command pushed while the queue is full is dropped with a log line. Any thread may push; the
// worker starts with the first command.
#ifndef CORVANE_UTIL_COMMANDQUEUE_H
#define CORVANE_UTIL_COMMANDQUEUE_H

#include "util/sync.h"

#include <boost/thread/condition_variable.hpp>

#include <cstddef>
#include <deque>
#include <string>
#include <thread>

class CCommandQueue
{
public:
    CCommandQueue(const char* pszName, size_t nMaxPending);
    // Stops the worker as Stop does.
    ~CCommandQueue();
    CCommandQueue(const CCommandQueue&) = delete;
    CCommandQueue& operator=(const CCommandQueue&) = delete;

    // False when the queue is full or stopped and the command was dropped.
    bool Push(const std::string& strCommand);
    // Drops the waiting commands and waits for the one that runs; later pushes are dropped.
    void Stop();
    // Waits until every pushed command has run (for tests and orderly shutdowns).
    void WaitIdle();

private:
    void Loop();

    // Constant after construction.
    const std::string m_strName;
    const size_t m_nMaxPending;
    // A leaf: nothing else is taken while it is held, and no command runs under it.
    CWaitableCriticalSection m_cs;
    boost::condition_variable m_cond;
    std::deque<std::string> m_queue GUARDED_BY(m_cs);
    bool m_fRunning GUARDED_BY(m_cs) = false; // a command is running
    bool m_fStopped GUARDED_BY(m_cs) = false;
    std::thread m_worker GUARDED_BY(m_cs); // started by the first push
};

#endif // CORVANE_UTIL_COMMANDQUEUE_H
