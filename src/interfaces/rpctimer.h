// Timers for the deferred actions of RPC commands (walletpassphrase locks the wallet again after its time-out) as
// the graphical wallet makes them: a factory of its own, installed through interfaces::Node, which hands the RPC
// layer one timer per action. A timer runs its action once on the thread that made it; the RPC layer owns each
// timer and destroys it to cancel the action. The factory is called from whichever thread runs the command.
#ifndef CORVANE_INTERFACES_RPCTIMER_H
#define CORVANE_INTERFACES_RPCTIMER_H

#include <cstdint>
#include <functional>
#include <memory>

namespace interfaces {

// One deferred action; destroying it before it fired cancels it.
class RpcTimer
{
public:
    virtual ~RpcTimer() {}
};

class RpcTimerFactory
{
public:
    virtual ~RpcTimerFactory() {}
    // The factory's name for the RPC layer's log.
    virtual const char* name() = 0;
    // A timer that runs action once after nMillis milliseconds, the full count however large.
    virtual std::unique_ptr<RpcTimer> newTimer(std::function<void()>& action, int64_t nMillis) = 0;
};

} // namespace interfaces

#endif // CORVANE_INTERFACES_RPCTIMER_H
