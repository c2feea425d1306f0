/*
 * Checks the clocks, date formatting and interruptible sleep. A mock time set by one test is
 * process-wide state, which the fixture clears after each test. Formatting is compared with the
 * system's date command, and sleeping is tested from a separate thread that is interrupted either
 * before or during the sleep.
 */
#include "util/utiltime.h"

#include "test/command_test_util.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <thread>

namespace {

class UtilTimeTest : public testing::Test
{
protected:
    // Zero switches the mock off. Doing it here covers a test that ends early, which would
    // otherwise leave later tests with a frozen clock.
    void TearDown() override { SetMockTime(0); }
};

TEST_F(UtilTimeTest, MockTimeReplacesOnlyTheSecondsClock)
{
    // Negative values are mock times too; zero alone means the real clock.
    for (int64_t nMock : {int64_t(-5), int64_t(1), int64_t(1500000000)}) {
        SetMockTime(nMock);
        EXPECT_EQ(GetTime(), nMock);
        EXPECT_EQ(GetLogTimeMicros(), nMock * 1000000);
        const int64_t nWall = static_cast<int64_t>(time(nullptr));
        // Two seconds of tolerance allow for the clocks being read one after another across a
        // second boundary.
        EXPECT_NEAR(static_cast<double>(GetTimeMillis() / 1000), static_cast<double>(nWall), 2.0);
        EXPECT_NEAR(static_cast<double>(GetTimeMicros() / 1000000), static_cast<double>(nWall), 2.0);
    }
    SetMockTime(0);
    EXPECT_NEAR(static_cast<double>(GetTime()), static_cast<double>(time(nullptr)), 2.0);
    EXPECT_NEAR(static_cast<double>(GetLogTimeMicros() / 1000000), static_cast<double>(time(nullptr)), 2.0);
}

// GNU date is the reference: every format the node uses, on fixed and random times.
TEST_F(UtilTimeTest, FormattingMatchesDate)
{
    const char* formats[] = {"%Y-%m-%d %H:%M:%S", "%Y-%m-%d", "%H:%M:%S", "%Y-%m-%dT%H:%M:%SZ"};
    const unsigned int nSeed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << nSeed);
    std::mt19937_64 rng(nSeed);
    // Covers the second before the epoch, the last second of a day, 29 February 2000 and the start
    // of 2100, which is beyond signed 32-bit time.
    std::vector<int64_t> times = {0, 1, -1, 86399, 951782400, 1234567890, 4102444800LL};
    for (int i = 0; i < 4; ++i)
        times.push_back(static_cast<int64_t>(rng() % (int64_t(1) << 34)));
    for (int64_t nTime : times) {
        std::string strFormat;
        std::string strOurs;
        // Joining the formats into one string needs a single date process per time.
        for (const char* pszFormat : formats) {
            strFormat += (strFormat.empty() ? "" : "|") + std::string(pszFormat);
            strOurs += (strOurs.empty() ? "" : "|") + DateTimeStrFormat(pszFormat, nTime);
        }
        const std::string strDate =
            CommandOutput("LC_ALL=C date -u -d @" + std::to_string(nTime) + " '+" + strFormat + "'");
        EXPECT_EQ(strOurs + "\n", strDate) << nTime;
    }
    EXPECT_EQ(DateTimeStrFormat("%Y-%m-%dT%H:%M:%SZ", 0), "1970-01-01T00:00:00Z");
}

// Runs MilliSleep(nMillis) in a thread that has been interrupted before it gets there.
bool SleepEndsByInterruption(int64_t nMillis, bool fInterruptFirst)
{
    // Holds the thread back until the interrupt is pending. The yield loop is no interruption
    // point, so the request stays pending until MilliSleep.
    std::atomic<bool> fGo{false};
    std::atomic<bool> fInterrupted{false};
    boost::thread t([&] {
        while (!fGo)
            std::this_thread::yield();
        try {
            MilliSleep(nMillis);
        } catch (const boost::thread_interrupted&) {
            fInterrupted = true;
        }
    });
    if (fInterruptFirst) t.interrupt();
    fGo = true;
    if (!fInterruptFirst) {
        // Gives the thread time to enter the sleep before it is interrupted.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        t.interrupt();
    }
    // The thread uses this function's locals by reference, so it must end before they do, and
    // before the result is read.
    t.join();
    return fInterrupted;
}

TEST_F(UtilTimeTest, SleepIsAnInterruptionPoint)
{
    // Zero and negative lengths must still notice a pending interrupt, although there is nothing
    // to wait for.
    for (int64_t nMillis : {int64_t(0), int64_t(-5), int64_t(600000)}) {
        EXPECT_TRUE(SleepEndsByInterruption(nMillis, true)) << nMillis;
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(SleepEndsByInterruption(600000, false)) << "a sleep already under way ends too";
    // Far below the 600 seconds requested, so sleeping to the end would fail, while a slow machine
    // still passes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    const auto startShort = std::chrono::steady_clock::now();
    MilliSleep(20);
    EXPECT_GE(std::chrono::steady_clock::now() - startShort, std::chrono::milliseconds(20));
}

} // namespace
