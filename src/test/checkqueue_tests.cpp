#include "node/checkqueue.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

class CTestCheck;

// What the checks of one test did. Events are only recorded when the test asks for them,
// for single-threaded runs: a check's index when it runs, ~index when it is freed.
class CCheckLog
{
public:
    explicit CCheckLog(int nChecks, int nFailAtIn = -1, bool fEventsIn = false)
        : vRuns(nChecks), nFailAt(nFailAtIn), fEvents(fEventsIn)
    {
    }

    bool Run(int nIndex)
    {
        vRuns[nIndex]++;
        Record(nIndex);
        if (nIndex == nBlockAt) {
            started.set_value();
            release.get_future().wait();
        }
        return nIndex != nFailAt;
    }
    void Freed(int nIndex);

    std::vector<std::atomic<int>> vRuns;
    std::atomic<int> nFreed{0};
    std::vector<int> vEvents;
    // The check with this index waits for release after announcing that it started.
    int nBlockAt = -1;
    std::promise<void> started;
    std::promise<void> release;
    // Freeing a check takes this queue's lock, which would never return if it were held.
    CCheckQueue<CTestCheck>* pReenter = nullptr;

private:
    void Record(int nEvent)
    {
        if (!fEvents) return;
        std::lock_guard<std::mutex> lock(cs_events);
        vEvents.push_back(nEvent);
    }

    const int nFailAt;
    const bool fEvents;
    std::mutex cs_events;
};

// Moves leave an empty check behind, so only the check that holds an index reports its end.
class CTestCheck
{
public:
    CTestCheck() = default;
    CTestCheck(CCheckLog* pLogIn, int nIndexIn) : pLog(pLogIn), nIndex(nIndexIn) {}
    CTestCheck(CTestCheck&& other) noexcept { swap(other); }
    CTestCheck(const CTestCheck&) = delete;
    CTestCheck& operator=(const CTestCheck&) = delete;
    ~CTestCheck()
    {
        if (pLog != nullptr) pLog->Freed(nIndex);
    }

    bool operator()() { return pLog->Run(nIndex); }
    void swap(CTestCheck& other)
    {
        std::swap(pLog, other.pLog);
        std::swap(nIndex, other.nIndex);
    }

private:
    CCheckLog* pLog = nullptr;
    int nIndex = -1;
};

void CCheckLog::Freed(int nIndex)
{
    nFreed++;
    Record(~nIndex);
    if (pReenter != nullptr) pReenter->IsIdle();
}

typedef CCheckQueue<CTestCheck> CTestQueue;
typedef CCheckQueueControl<CTestCheck> CTestControl;

// A queue with its worker threads, stopped the way the node stops them: by interruption.
class CWorkerPool
{
public:
    explicit CWorkerPool(int nWorkers, unsigned int nBatch = 128) : queue(nBatch)
    {
        for (int i = 0; i < nWorkers; i++) {
            group.create_thread([this] { queue.Loop(); });
        }
    }
    ~CWorkerPool()
    {
        group.interrupt_all();
        group.join_all();
    }

    CTestQueue queue;

private:
    boost::thread_group group;
};

// Adds checks nFirst .. nFirst + nCount - 1 in slices, as block connection adds one
// transaction's inputs at a time.
void AddChecks(CTestControl& control, CCheckLog& log, int nFirst, int nCount, int nSlice = 10)
{
    for (int nStart = nFirst; nStart < nFirst + nCount; nStart += nSlice) {
        std::vector<CTestCheck> vChecks;
        for (int i = nStart; i < std::min(nStart + nSlice, nFirst + nCount); i++) {
            vChecks.emplace_back(&log, i);
        }
        control.Add(vChecks);
    }
}

TEST(CheckQueueTest, ControlWithoutQueueRunsNothing)
{
    CCheckLog log(3);
    std::vector<CTestCheck> vChecks;
    for (int i = 0; i < 3; i++)
        vChecks.emplace_back(&log, i);
    {
        CTestControl control(nullptr);
        control.Add(vChecks);
        EXPECT_TRUE(control.Complete());
    }
    // The checks are still the caller's, to be run by the caller.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(log.vRuns[i].load(), 0);
        EXPECT_TRUE(vChecks[i]());
    }
    EXPECT_EQ(log.nFreed.load(), 0);
}

// Each block's checks run exactly once whatever the number of threads; a failing check turns
// only its own block's result false, and the next block on the same queue starts clean.
TEST(CheckQueueTest, BlocksOfChecksOnSeveralWorkers)
{
    struct Case {
        int nWorkers;
        int nBlocks;
        int nChecks; // of the first block; each further block has 7 more
        int nFailAt; // index within every block that fails, or -1
    };
    const Case cases[] = {
        {0, 2, 0, -1},     {0, 3, 300, -1},    {1, 3, 1, -1},    {2, 5, 1, 0},
        {4, 20, 1000, -1}, {4, 10, 1000, 500}, {3, 10, 2000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "workers " << c.nWorkers << " checks " << c.nChecks << " fail at "
                                        << c.nFailAt);
        CWorkerPool pool(c.nWorkers);
        for (int nBlock = 0; nBlock < c.nBlocks; nBlock++) {
            const int nChecks = c.nChecks + 7 * nBlock;
            // Every other block passes, so a failure must not carry over into the next one.
            const int nFailAt = nBlock % 2 == 0 ? c.nFailAt : -1;
            CCheckLog log(nChecks, nFailAt);
            CTestControl control(&pool.queue);
            AddChecks(control, log, 0, nChecks);
            EXPECT_EQ(control.Complete(), nFailAt < 0);
            for (int i = 0; i < nChecks; i++) {
                if (nFailAt < 0 || i == nFailAt) {
                    ASSERT_EQ(log.vRuns[i].load(), 1) << "check " << i;
                } else {
                    ASSERT_LE(log.vRuns[i].load(), 1) << "check " << i;
                }
            }
            EXPECT_EQ(log.nFreed.load(), nChecks);
        }
    }
}

// Split a single thread's run into batches: a batch is freed only after all its checks ran.
std::vector<int> BatchSizes(const std::vector<int>& vEvents)
{
    std::vector<int> vSizes;
    bool fInBatch = false;
    for (int nEvent : vEvents) {
        if (nEvent >= 0 && !fInBatch) vSizes.push_back(0);
        fInBatch = nEvent >= 0;
        if (fInBatch) vSizes.back()++;
    }
    return vSizes;
}

// Alone, the master takes half of what is left each time (itself plus one), at most the batch
// size, from the back of the queue; a failure skips the rest of its batch and every later batch.
TEST(CheckQueueTest, MasterAloneBatchesAndSkipsAfterFailure)
{
    struct Case {
        int nFailAt;
        std::vector<int> vExpectedBatches;
    };
    const Case cases[] = {
        {-1, {128, 86, 43, 21, 11, 5, 3, 1, 1, 1}},
        {250, {50}},
        {150, {128, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fail at " << c.nFailAt);
        CTestQueue queue(128);
        CCheckLog log(300, c.nFailAt, true);
        {
            CTestControl control(&queue);
            AddChecks(control, log, 0, 300, 300);
            EXPECT_EQ(control.Complete(), c.nFailAt < 0);
        }
        EXPECT_EQ(BatchSizes(log.vEvents), c.vExpectedBatches);
        int nExpectedIndex = 299;
        for (int nEvent : log.vEvents) {
            if (nEvent >= 0) {
                EXPECT_EQ(nEvent, nExpectedIndex--);
            }
        }
        EXPECT_EQ(log.nFreed.load(), 300);

        CCheckLog logNext(5);
        CTestControl control(&queue);
        AddChecks(control, logNext, 0, 5);
        EXPECT_TRUE(control.Complete());
    }
}

TEST(CheckQueueTest, ControlDestroyedWithoutCompleteWaitsForItsChecks)
{
    CWorkerPool pool(2);
    CCheckLog log(500, 17);
    {
        CTestControl control(&pool.queue);
        AddChecks(control, log, 0, 500);
    }
    EXPECT_EQ(log.vRuns[17].load(), 1);
    EXPECT_EQ(log.nFreed.load(), 500);
    CCheckLog logNext(50);
    CTestControl control(&pool.queue);
    AddChecks(control, logNext, 0, 50);
    EXPECT_TRUE(control.Complete());
}

// The next block's checks are added while the one before still verifies: each job keeps its own result, and one
// job can end while a check of the other is still running.
TEST(CheckQueueTest, OpenJobsKeepTheirOwnResults)
{
    for (int nWorkers : {0, 1, 3}) {
        SCOPED_TRACE(testing::Message() << "workers " << nWorkers);
        CWorkerPool pool(nWorkers);
        CCheckLog logFailing(400, 123), logPassing(400);
        {
            CTestControl failing(&pool.queue);
            CTestControl passing(&pool.queue);
            AddChecks(failing, logFailing, 0, 200);
            AddChecks(passing, logPassing, 0, 200);
            AddChecks(failing, logFailing, 200, 200);
            AddChecks(passing, logPassing, 200, 200);
            EXPECT_TRUE(passing.Complete());
            EXPECT_FALSE(failing.Complete());
        }
        for (int i = 0; i < 400; i++)
            ASSERT_EQ(logPassing.vRuns[i].load(), 1) << "check " << i;
        EXPECT_EQ(logFailing.vRuns[123].load(), 1);
        EXPECT_EQ(logFailing.nFreed.load(), 400);
        EXPECT_EQ(logPassing.nFreed.load(), 400);
        EXPECT_TRUE(pool.queue.IsIdle());
    }

    // A check of the older job is held running; the newer job still completes on its own.
    CWorkerPool pool(2);
    CCheckLog logHeld(1), logOther(300);
    logHeld.nBlockAt = 0;
    std::unique_ptr<CTestControl> held(new CTestControl(&pool.queue));
    AddChecks(*held, logHeld, 0, 1);
    logHeld.started.get_future().wait();
    {
        CTestControl other(&pool.queue);
        AddChecks(other, logOther, 0, 300);
        EXPECT_TRUE(other.Complete());
    }
    EXPECT_FALSE(pool.queue.IsIdle());
    logHeld.release.set_value();
    EXPECT_TRUE(held->Complete());
    held.reset();
    EXPECT_TRUE(pool.queue.IsIdle());
}

// A master whose last check is held by a worker runs the next job's checks meanwhile, each once, and a failure among
// them fails that job alone: the next block's checks get done while the connecting thread waits for its last.
TEST(CheckQueueTest, MasterRunsOtherJobsWhileItsLastCheckIsElsewhere)
{
    CWorkerPool pool(1);
    CCheckLog logMine(1), logNext(50, 0); // taken from the back: the failure comes last
    logMine.nBlockAt = 0;
    CTestControl mine(&pool.queue);
    AddChecks(mine, logMine, 0, 1);
    logMine.started.get_future().wait();
    CTestControl next(&pool.queue);
    AddChecks(next, logNext, 0, 50);
    // The only worker is held, so only the master can run the next job's checks; the held check is let go once they
    // all ran, or after a long while for the test to fail instead of hanging.
    std::atomic<bool> fAllRanFirst{false};
    std::thread releaser([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto allRan = [&] {
            for (int i = 0; i < 50; i++) {
                if (logNext.vRuns[i].load() == 0) return false;
            }
            return true;
        };
        while (!allRan() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        fAllRanFirst = allRan();
        logMine.release.set_value();
    });
    EXPECT_TRUE(mine.Complete());
    releaser.join();
    EXPECT_TRUE(fAllRanFirst);
    EXPECT_FALSE(next.Complete());
    for (int i = 0; i < 50; i++)
        ASSERT_EQ(logNext.vRuns[i].load(), 1) << "check " << i;
    EXPECT_TRUE(pool.queue.IsIdle());
}

TEST(CheckQueueTest, ChecksAreFreedOutsideTheQueueLock)
{
    CWorkerPool pool(3);
    CCheckLog log(1000);
    log.pReenter = &pool.queue;
    CTestControl control(&pool.queue);
    AddChecks(control, log, 0, 1000, 100);
    EXPECT_TRUE(control.Complete());
    EXPECT_EQ(log.nFreed.load(), 1000);
}

// A thread asked to stop while its control still has checks in flight: the control's end must
// still wait for them (an exception out of a destructor would end the process), and the stop
// request stays pending for the thread's next interruption point.
TEST(CheckQueueTest, PendingInterruptionDoesNotEscapeControlEnd)
{
    CWorkerPool pool(1);
    CCheckLog log(2);
    log.nBlockAt = 0;
    std::promise<void> go;
    std::atomic<bool> fStillRequested{false};
    boost::thread master([&] {
        {
            CTestControl control(&pool.queue);
            AddChecks(control, log, 0, 1);
            log.started.get_future().wait();
            go.get_future().wait(); // not an interruption point
        }
        fStillRequested = boost::this_thread::interruption_requested();
    });
    master.interrupt();
    go.set_value();
    // Gives the master time to reach its wait; released earlier, the test cannot fail wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    log.release.set_value();
    master.join();
    EXPECT_TRUE(fStillRequested);
    EXPECT_EQ(log.vRuns[0].load(), 1);

    CTestControl control(&pool.queue);
    AddChecks(control, log, 1, 1);
    EXPECT_TRUE(control.Complete());
}

} // namespace
