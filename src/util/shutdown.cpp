#include "util/shutdown.h"

#include "util/wakepipe.h"

std::atomic<bool> fRequestShutdown{false};

namespace {
// Made before main() runs, so that a signal handler installed later always finds it open.
const CWakePipe wakeShutdown;
} // namespace

void StartShutdown()
{
    fRequestShutdown = true;
    wakeShutdown.Wake();
}

bool ShutdownRequested() { return fRequestShutdown; }

bool WaitForShutdownRequest(int nTimeoutMs)
{
    // The flag is read after each wake and before the first wait: a request made before the wait
    // began left a byte in the pipe, and one made by setting the flag alone is seen here.
    if (ShutdownRequested()) return true;
    wakeShutdown.Wait(nTimeoutMs);
    return ShutdownRequested();
}
