// QtRPCTimerBase: one deferred action of an RPC command on a Qt timer, run once in the thread that made the object
// (the console's executor thread) after the full delay. A delay longer than one run of a QTimer holds is served by
// chaining runs. Owned by the RPC layer, which destroys it to cancel the action; used only by its own thread.
#ifndef CORVANE_QT_PAGES_QTRPCTIMERBASE_H
#define CORVANE_QT_PAGES_QTRPCTIMERBASE_H

#include "interfaces/rpctimer.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

class QtRPCTimerBase : public QObject, public interfaces::RpcTimer
{
    Q_OBJECT

public:
    // The longest run a QTimer takes (its interval is an int of milliseconds).
    static constexpr int64_t MAX_RUN_MILLIS = 2147483647;

    // Starts at once. nMaxRunMillis lets a test make the per-run limit small; any value below 1 counts as 1.
    QtRPCTimerBase(std::function<void()>& func, int64_t nMillis, int64_t nMaxRunMillis = MAX_RUN_MILLIS);
    ~QtRPCTimerBase() override;

    // The milliseconds still to wait after the run now going on; 0 on the last run and once fired.
    int64_t remainingAfterRun() const { return nRemainingMillis; }
    const QTimer& runTimer() const { return timer; }

private Q_SLOTS:
    // The end of one run: the next run, or the action once the whole delay has passed.
    void timeout();

private:
    void startRun();

    QTimer timer;
    std::function<void()> func;
    int64_t nRemainingMillis;
    const int64_t nMaxRunMillis;
    bool fFired = false; // the action runs once, however often a run ends
};

#endif // CORVANE_QT_PAGES_QTRPCTIMERBASE_H
