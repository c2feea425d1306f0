/*
 * Tests the recursive lock, the counting semaphore with its grants, and the lock-order check.
 * Ownership is probed from a second thread, since the owner could take its lock again and would
 * learn nothing. The order tests take no real locks: Run reports acquisitions and releases of
 * three int addresses to sync_detail, and the handler installed by SetUp gathers the reports in
 * g_vReports. The recorded orders outlive a single Run, which is what lets a later one contradict
 * them, so they are dropped between cases and after each test.
 */
#include "util/sync.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <string>
#include <vector>

namespace {

bool TryFromOtherThread(CCriticalSection& cs)
{
    bool fGot = false;
    boost::thread t([&] {
        TRY_LOCK(cs, lockTry);
        fGot = static_cast<bool>(lockTry);
    });
    // The join makes the plain bool readable here; the thread has also released cs by then if it
    // got it.
    t.join();
    return fGot;
}

TEST(SyncTest, RecursiveTryLockAndRelease)
{
    CCriticalSection cs;
    {
        LOCK(cs);
        {
            TRY_LOCK(cs, lockAgain);
            EXPECT_TRUE(lockAgain) << "the owner may take its lock again";
        }
        EXPECT_FALSE(TryFromOtherThread(cs)) << "still held by the outer guard";
    }
    EXPECT_TRUE(TryFromOtherThread(cs));
}

TEST(SyncTest, SemaphoreStartingAtZeroBlocksUntilPost)
{
    CSemaphore sem(0);
    EXPECT_FALSE(sem.try_wait());
    std::atomic<bool> fTaken{false};
    boost::thread t([&] {
        sem.wait();
        fTaken = true;
    });
    // No unit exists before the post, so this holds however the threads are scheduled and needs no
    // sleep.
    EXPECT_FALSE(fTaken.load());
    sem.post();
    t.join();
    EXPECT_TRUE(fTaken.load());
    EXPECT_FALSE(sem.try_wait());
}

TEST(SyncTest, GrantHandOverReturnsReceiversUnitFirst)
{
    CSemaphore sem(2);
    CSemaphoreGrant a(sem);
    CSemaphoreGrant b(sem);
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
    EXPECT_FALSE(sem.try_wait());
    a.MoveTo(b); // b gives its unit back, then holds a's
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);
    EXPECT_TRUE(sem.try_wait()) << "the receiver's old unit was returned";
    // Returns the unit that try_wait just took, leaving exactly one free: c gets it and d finds
    // none.
    sem.post();
    CSemaphoreGrant c(sem, true);
    EXPECT_TRUE(c);
    CSemaphoreGrant d(sem, true);
    EXPECT_FALSE(d) << "try grant on an exhausted semaphore";
}

// The lock-order check, driven directly so that every build tests it; the reports are collected
// instead of stopping the process.
std::vector<std::string> g_vReports;
void CollectReport(const std::string& strReport) { g_vReports.push_back(strReport); }

class LockOrderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_vReports.clear();
        sync_detail::SetPotentialDeadlockHandler(CollectReport);
    }
    void TearDown() override
    {
        sync_detail::SetPotentialDeadlockHandler(nullptr);
        // Orders are remembered by address, and a later fixture may lie at the same one, so the
        // history must not outlive these members.
        for (const int* p : {&a, &b, &c})
            sync_detail::DeleteLock(p);
    }

    // Locks (positive: blocking, negative: tried) taken in order by one thread, then released.
    void Run(const std::vector<int>& vSteps)
    {
        std::vector<const int*> vHeld;
        for (int nStep : vSteps) {
            const int* p = Lock(nStep < 0 ? -nStep : nStep);
            sync_detail::EnterCritical(p, "cs", __FILE__, __LINE__, nStep < 0);
            vHeld.push_back(p);
        }
        // Released last first, as nested guards would be; a lock that was entered twice is also
        // left twice.
        for (auto it = vHeld.rbegin(); it != vHeld.rend(); ++it)
            sync_detail::LeaveCritical(*it);
    }
    const int* Lock(int n) const { return n == 1 ? &a : n == 2 ? &b : &c; }

    // Stand-ins for three locks: only their addresses matter.
    int a = 0, b = 0, c = 0;
};

TEST_F(LockOrderTest, ReportsOrdersSeenBothWays)
{
    // A report needs a blocking step against an order seen before. After 1, 2, 3 the lock 1 was
    // held while 3 was taken, so 3 then 1 reverses it. In {2, -1} the step that goes against the
    // order is a try, which cannot wait; in {-2, 1} the blocking step is on 1 with 2 held, so the
    // later 1 then 2 conflicts.
    const struct {
        const char* pszName;
        std::vector<std::vector<int>> vRuns;
        bool fReport;
    } cases[] = {
        {"same order twice", {{1, 2}, {1, 2}}, false},
        {"reversed", {{1, 2}, {2, 1}}, true},
        {"reversed through a third lock", {{1, 2, 3}, {3, 1}}, true},
        {"a held lock taken again adds no order", {{1, 2}, {2, 2}, {1, 2, 1}}, false},
        {"a try-lock never waits", {{1, 2}, {2, -1}}, false},
        {"a tried lock still orders what comes after it", {{-2, 1}, {1, 2}}, true},
        {"independent pairs", {{1, 2}, {3, 2}, {1, 3}}, false},
    };
    for (const auto& test : cases) {
        g_vReports.clear();
        // The cases share three addresses, so orders left by one would cause reports in the next.
        for (const int* p : {&a, &b, &c})
            sync_detail::DeleteLock(p);
        for (const auto& vRun : test.vRuns)
            Run(vRun);
        EXPECT_EQ(!g_vReports.empty(), test.fReport) << test.pszName;
        EXPECT_EQ(sync_detail::LocksHeld(), "") << test.pszName;
    }
}

TEST_F(LockOrderTest, ReportShowsBothStacksAndForgetsDestroyedLocks)
{
    Run({1, 2});
    Run({2, 1});
    ASSERT_EQ(g_vReports.size(), 1u);
    EXPECT_NE(g_vReports[0].find("POTENTIAL DEADLOCK DETECTED"), std::string::npos);
    EXPECT_NE(g_vReports[0].find("Previous lock order was:"), std::string::npos);
    EXPECT_NE(g_vReports[0].find("Current lock order is:"), std::string::npos);

    // A lock destroyed and another made at its address start without history.
    g_vReports.clear();
    sync_detail::DeleteLock(&a);
    // The same run caused the report above; with the history of a gone, 2 before 1 is a new order.
    Run({2, 1});
    EXPECT_TRUE(g_vReports.empty());
}

TEST_F(LockOrderTest, OrdersOfOtherThreadsCount)
{
    // The thread has ended before the second Run, so the two never compete. The report comes from
    // the remembered order alone, which must be shared between threads.
    boost::thread([&] { Run({1, 2}); }).join();
    Run({2, 1});
    EXPECT_EQ(g_vReports.size(), 1u);
}

#ifdef CORVANE_DEBUG_LOCKORDER
using LockOrderDeathTest = testing::Test;

// In this build every LOCK is checked: the inversion stops the process before it can deadlock.
TEST(LockOrderDeathTest, InvertedLocksStopTheProcess)
{
    // In this style the child process runs the test binary afresh instead of continuing from the
    // fork. The first pair is released before the inverted one is taken, so it is the order, not a
    // blocked lock, that ends the child.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            CCriticalSection csFirst;
            CCriticalSection csSecond;
            {
                LOCK2(csFirst, csSecond);
            }
            LOCK2(csSecond, csFirst);
        },
        "POTENTIAL DEADLOCK DETECTED");
}
#endif

} // namespace
