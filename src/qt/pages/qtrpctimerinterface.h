// QtRPCTimerInterface: the RPC console's factory of Qt timers for the deferred actions of commands, used while no
// other factory (the HTTP server's) is installed. Owned by the console, which installs it through the node at
// construction and removes it before it goes; the RPC layer calls it in the thread that runs the command.
#ifndef CORVANE_QT_PAGES_QTRPCTIMERINTERFACE_H
#define CORVANE_QT_PAGES_QTRPCTIMERINTERFACE_H

#include "interfaces/rpctimer.h"
#include "qt/pages/qtrpctimerbase.h"

#include <cstdint>
#include <functional>
#include <memory>

class QtRPCTimerInterface : public interfaces::RpcTimerFactory
{
public:
    // A test may make the longest run of each timer small, to see long delays chained.
    explicit QtRPCTimerInterface(int64_t nMaxRunMillis = QtRPCTimerBase::MAX_RUN_MILLIS) : nMaxRunMillis(nMaxRunMillis)
    {
    }

    const char* name() override { return "Qt"; }
    std::unique_ptr<interfaces::RpcTimer> newTimer(std::function<void()>& action, int64_t nMillis) override
    {
        return std::make_unique<QtRPCTimerBase>(action, nMillis, nMaxRunMillis);
    }

private:
    const int64_t nMaxRunMillis;
};

#endif // CORVANE_QT_PAGES_QTRPCTIMERINTERFACE_H
