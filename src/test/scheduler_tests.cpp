/*
 * Tests the order, timing and shutdown of CScheduler by queueing small tasks and servicing them on
 * real threads. Tasks note their ids in a CRunLog, and the test thread blocks on that log until
 * enough have run. CServiceThread runs serviceQueue on a boost thread and ends it by interruption,
 * noting whether the interruption came out of the call. In each test the scheduler and the log are
 * declared before the service threads, so the threads are joined before what they use is
 * destroyed.
 */
#include "util/scheduler.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

using boost::chrono::system_clock;

// The tasks that ran, in order; the test waits on it with a timeout instead of sleeping.
class CRunLog
{
public:
    void Add(int n)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_vRan.push_back(n);
        m_cond.notify_all();
    }
    // The returned task keeps a pointer to this log, so the log must outlive every run of it.
    CScheduler::Function Task(int n)
    {
        return [this, n] { Add(n); };
    }
    // Returns false if fewer than nCount tasks have run when the timeout ends. The predicate is
    // checked under the lock before the first wait, so runs that finished earlier count too.
    bool WaitFor(size_t nCount, std::chrono::seconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, timeout, [&] { return m_vRan.size() >= nCount; });
    }
    std::vector<int> Ran()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vRan;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<int> m_vRan;
};

// A boost thread servicing the queue. With fInterruptFirst its interruption is requested
// before it enters serviceQueue, so its first wait is certain to be interrupted.
class CServiceThread
{
public:
    // The new thread blocks on m_go until the constructor body has run, so a requested
    // interruption is already pending when serviceQueue starts.
    explicit CServiceThread(CScheduler& s, bool fInterruptFirst = false)
        : m_thread([this, &s] {
              m_go.get_future().wait(); // not an interruption point
              try {
                  s.serviceQueue();
              } catch (const boost::thread_interrupted&) {
                  fInterrupted = true;
              }
          })
    {
        if (fInterruptFirst) m_thread.interrupt();
        m_go.set_value();
    }
    ~CServiceThread() { Stop(); }
    void Stop()
    {
        // A second Stop, or the destructor after Stop or Join, finds the thread no longer joinable
        // and does nothing.
        if (!m_thread.joinable()) return;
        m_thread.interrupt();
        m_thread.join();
    }
    void Join() { m_thread.join(); }

    std::atomic<bool> fInterrupted{false};

private:
    // m_go and fInterrupted are declared before m_thread because the thread uses both: members are
    // built in this order and destroyed in reverse.
    std::promise<void> m_go;
    boost::thread m_thread;
};

TEST(SchedulerTest, PastTasksRunAtOnceInTimeOrderTiesFirstQueuedFirst)
{
    struct Queued {
        int nOffsetSeconds;
        int nId;
    };
    const Queued queued[] = {{2, 0}, {0, 1}, {1, 2}, {0, 3}, {2, 4}, {0, 5}};
    // Offset 0 holds ids 1, 3 and 5 in queueing order, offset 1 holds 2, and offset 2 holds 0 and
    // 4.
    const std::vector<int> vWant = {1, 3, 5, 2, 0, 4};

    CScheduler s;
    CRunLog log;
    const system_clock::time_point tPast = system_clock::now() - boost::chrono::hours(1);
    for (const Queued& q : queued)
        s.schedule(log.Task(q.nId), tPast + boost::chrono::seconds(q.nOffsetSeconds));
    // Servicing starts only after all six are queued; otherwise an early task could run before an
    // earlier-timed one was added.
    CServiceThread service(s);
    ASSERT_TRUE(log.WaitFor(vWant.size())) << "tasks due in the past must not wait";
    EXPECT_EQ(log.Ran(), vWant);
}

TEST(SchedulerTest, EarlierTaskQueuedWhileWaitingRunsFirst)
{
    CScheduler s;
    CRunLog log;
    s.scheduleFromNow(log.Task(1), 3600);
    s.scheduleFromNow(log.Task(0), 0);
    CServiceThread service(s);
    ASSERT_TRUE(log.WaitFor(1)); // from here on the thread waits for the task an hour ahead
    s.scheduleFromNow(log.Task(2), 0);
    ASSERT_TRUE(log.WaitFor(2)) << "the new task must wake the waiting thread";
    // Task 1 is still an hour away, so it must be missing here.
    EXPECT_EQ(log.Ran(), std::vector<int>({0, 2}));
}

TEST(SchedulerTest, RepeatingTaskNeverOverlapsItself)
{
    CScheduler s;
    CRunLog log;
    std::atomic<bool> fRunning{false};
    std::atomic<bool> fOverlapped{false};
    // A period of 0 is always shorter than the run, and a second servicing thread is idle,
    // so any successor queued before its run has finished would run alongside it.
    s.scheduleEvery(
        [&] {
            // exchange returns the old value, so true means another run had not yet cleared the
            // flag.
            if (fRunning.exchange(true)) fOverlapped = true;
            boost::this_thread::sleep_for(boost::chrono::milliseconds(2));
            fRunning = false;
            log.Add(0);
        },
        0);
    CServiceThread first(s);
    CServiceThread second(s);
    ASSERT_TRUE(log.WaitFor(30));
    // Both threads are joined before the flag is read, so no run can still change it.
    first.Stop();
    second.Stop();
    EXPECT_FALSE(fOverlapped);
}

TEST(SchedulerTest, RepeatingTaskWaitsOnePeriodAfterEachRunEnds)
{
    typedef std::chrono::steady_clock Clock;
    CScheduler s;
    CRunLog log;
    // These vectors have no lock of their own: the single service thread fills them, and the test
    // reads them only after Stop has joined it.
    std::vector<Clock::time_point> vStart;
    std::vector<Clock::time_point> vEnd;
    const Clock::time_point tQueued = Clock::now();
    s.scheduleEvery(
        [&] {
            vStart.push_back(Clock::now());
            boost::this_thread::sleep_for(boost::chrono::milliseconds(300));
            vEnd.push_back(Clock::now());
            log.Add(0);
        },
        1);
    CServiceThread service(s);
    ASSERT_TRUE(log.WaitFor(2));
    service.Stop();
    // Both bounds are only lower ones, so a slow machine cannot fail them. Counting the period
    // from a run's start would leave about 0.7 seconds between the end of the 300 ms run and the
    // next start, failing the second check.
    EXPECT_GE(vStart[0] - tQueued, std::chrono::seconds(1)) << "the first run waits one period";
    EXPECT_GE(vStart[1] - vEnd[0], std::chrono::seconds(1)) << "the period counts from the end of a run";
}

TEST(SchedulerTest, InterruptionLeavesQueuedTasksAndNoServicingThread)
{
    CScheduler s;
    CRunLog log;
    // Due slightly ahead, so that the first thread has to wait, and is interrupted there, instead
    // of running the task.
    s.schedule(log.Task(7), system_clock::now() + boost::chrono::milliseconds(200));
    {
        CServiceThread interrupted(s, true);
        interrupted.Join();
        EXPECT_TRUE(interrupted.fInterrupted) << "the interruption must reach the caller";
    }
    EXPECT_TRUE(log.Ran().empty());
    CServiceThread service(s);
    ASSERT_TRUE(log.WaitFor(1)) << "the task queued before the interruption must still run";
    service.Stop();
    EXPECT_TRUE(service.fInterrupted);
    // Leaving scope destroys the scheduler, which stops the process unless the count of
    // servicing threads went back to 0 each time.
}

TEST(SchedulerTest, ThrowingTaskEndsServicingAndLaterTasksStayUnrun)
{
    CScheduler s;
    CRunLog log;
    // Ten seconds past sorts before five seconds past, so the throwing task runs first.
    // serviceQueue is called on the test's own thread, which lets the exception reach
    // EXPECT_THROW.
    s.scheduleFromNow([] { throw std::runtime_error("task failed"); }, -10);
    s.scheduleFromNow(log.Task(1), -5);
    EXPECT_THROW(s.serviceQueue(), std::runtime_error);
    EXPECT_TRUE(log.Ran().empty());
}

TEST(SchedulerDeathTest, DestroyingWhileServicedStopsTheProcess)
{
    // The statement runs in a child process, which must die with the given text in its error
    // output. The task destroys the scheduler from inside serviceQueue, while this thread still
    // counts as servicing it.
    EXPECT_DEATH(
        {
            auto pScheduler = std::make_unique<CScheduler>();
            CScheduler* pRaw = pScheduler.get();
            pRaw->scheduleFromNow([&pScheduler] { pScheduler.reset(); }, 0);
            pRaw->serviceQueue();
        },
        "nThreadsServicingQueue == 0");
}

} // namespace
