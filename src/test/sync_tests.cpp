#include "util/sync.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <atomic>

namespace {

bool TryFromOtherThread(CCriticalSection& cs)
{
    bool fGot = false;
    boost::thread t([&] {
        TRY_LOCK(cs, lockTry);
        fGot = static_cast<bool>(lockTry);
    });
    t.join();
    return fGot;
}

TEST(SyncTests, RecursiveTryLockAndRelease)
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

TEST(SyncTests, SemaphoreStartingAtZeroBlocksUntilPost)
{
    CSemaphore sem(0);
    EXPECT_FALSE(sem.try_wait());
    std::atomic<bool> fTaken{false};
    boost::thread t([&] {
        sem.wait();
        fTaken = true;
    });
    EXPECT_FALSE(fTaken.load());
    sem.post();
    t.join();
    EXPECT_TRUE(fTaken.load());
    EXPECT_FALSE(sem.try_wait());
}

TEST(SyncTests, GrantHandOverReturnsReceiversUnitFirst)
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
    sem.post();
    CSemaphoreGrant c(sem, true);
    EXPECT_TRUE(c);
    CSemaphoreGrant d(sem, true);
    EXPECT_FALSE(d) << "try grant on an exhausted semaphore";
}

} // namespace
