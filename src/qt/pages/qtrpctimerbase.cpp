#include "qt/pages/qtrpctimerbase.h"

#include <QThread>

#include <algorithm>

QtRPCTimerBase::QtRPCTimerBase(std::function<void()>& funcIn, int64_t nMillis, int64_t nMaxRunMillisIn)
    : func(funcIn), nRemainingMillis(std::max<int64_t>(nMillis, 0)),
      nMaxRunMillis(std::min(std::max<int64_t>(nMaxRunMillisIn, 1), MAX_RUN_MILLIS))
{
    timer.setSingleShot(true);
    // A precise timer: a coarse one may fire up to 5% early, which over a long chain would shorten the delay.
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &QtRPCTimerBase::timeout);
    // The RPC layer may destroy a timer after the thread that made it has ended (it empties its table while the
    // node shuts down, after the console's executor thread is gone). A Qt timer can only be stopped in its own
    // thread, so it is stopped there as that thread ends; the action is then void, as the RPC layer is stopping.
    connect(
        QThread::currentThread(), &QThread::finished, this, [this] { timer.stop(); }, Qt::DirectConnection);
    startRun();
}

QtRPCTimerBase::~QtRPCTimerBase() = default;

void QtRPCTimerBase::startRun()
{
    const int64_t nRun = std::min(nRemainingMillis, nMaxRunMillis);
    nRemainingMillis -= nRun;
    timer.start(static_cast<int>(nRun));
}

void QtRPCTimerBase::timeout()
{
    if (fFired) return;
    if (nRemainingMillis > 0) {
        startRun();
        return;
    }
    fFired = true;
    func();
}
