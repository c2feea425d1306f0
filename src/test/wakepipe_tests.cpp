#include "util/shutdown.h"
#include "util/wakepipe.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace {

TEST(WakePipeTest, AWakeIsSeenOnceAndNothingElseWakes)
{
    const CWakePipe pipe;
    ASSERT_GE(pipe.ReadFd(), 0);
    EXPECT_FALSE(pipe.Wait(0));

    // Several wakes before the wait are one wake: the wait drains them all.
    pipe.Wake();
    pipe.Wake();
    EXPECT_TRUE(pipe.Wait(0));
    EXPECT_FALSE(pipe.Wait(0));

    pipe.Wake();
    pipe.Drain();
    EXPECT_FALSE(pipe.Wait(0));
}

TEST(WakePipeTest, AWaitWithoutLimitEndsWithAnotherThreadsWake)
{
    const CWakePipe pipe;
    std::thread waker([&pipe] { pipe.Wake(); });
    EXPECT_TRUE(pipe.Wait(-1));
    waker.join();
}

TEST(WakePipeTest, AFullPipeStillWakes)
{
    const CWakePipe pipe;
    for (int i = 0; i < 200000; i++)
        pipe.Wake();
    EXPECT_TRUE(pipe.Wait(0));
    EXPECT_FALSE(pipe.Wait(0));
}

class ShutdownRequestTest : public testing::Test
{
protected:
    void TearDown() override
    {
        fRequestShutdown = false;
        std::signal(SIGUSR1, SIG_DFL);
    }
};

TEST_F(ShutdownRequestTest, TheWaitEndsWithARequestFromAThreadOrASignal)
{
    fRequestShutdown = false;
    EXPECT_FALSE(WaitForShutdownRequest(0));

    std::thread requester([] { StartShutdown(); });
    EXPECT_TRUE(WaitForShutdownRequest(-1));
    requester.join();

    // A signal handler may request it too; its wake is not lost when it comes before the wait.
    fRequestShutdown = false;
    std::signal(SIGUSR1, [](int) { StartShutdown(); });
    std::raise(SIGUSR1);
    EXPECT_TRUE(WaitForShutdownRequest(-1));
}

TEST_F(ShutdownRequestTest, AFlagResetByHandLeavesNoStaleRequest)
{
    StartShutdown();
    fRequestShutdown = false;
    // The byte left by the earlier request wakes the wait once, which then reports no request.
    EXPECT_FALSE(WaitForShutdownRequest(0));
    EXPECT_FALSE(WaitForShutdownRequest(0));
}

} // namespace
