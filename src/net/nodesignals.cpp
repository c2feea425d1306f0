/*
 * Holds the two process-wide objects as function-local statics, built on first call, and
 * implements the wake-up as a flag guarded by a lock.
 */
#include "net/nodesignals.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

CNodeSignals& GetNodeSignals()
{
    static CNodeSignals g_signals;
    return g_signals;
}

void CMessageHandlerWake::Notify()
{
    {
        CWaitLock lock(cs_wake);
        fNotified = true;
    }
    condWake.notify_one();
}

void CMessageHandlerWake::Reset()
{
    CWaitLock lock(cs_wake);
    fNotified = false;
}

bool CMessageHandlerWake::Wait(int nTimeoutMs)
{
    const boost::system_time deadline = boost::get_system_time() + boost::posix_time::milliseconds(nTimeoutMs);
    CWaitLock lock(cs_wake);
    // The deadline is absolute, so a spurious wake-up re-tests fNotified without lengthening the
    // wait.
    while (!fNotified) {
        if (!condWake.timed_wait(lock, deadline)) break;
    }
    return fNotified;
}

CMessageHandlerWake& MessageHandlerWake()
{
    static CMessageHandlerWake wake;
    return wake;
}
