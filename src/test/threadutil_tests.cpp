/*
 * Tests the thread wrapper's naming, log lines and exception handling, then command running and
 * shell quoting. The log is checked through captured standard output, so each capture starts
 * before the code that logs.
 */
#include "util/threadutil.h"

#include "util/utiltime.h"

#include "test/log_capture.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <sys/prctl.h>

namespace {

std::string ThreadName()
{
    // The kernel writes at most 16 bytes with the terminator, so the zeroed 17th keeps the name
    // ended.
    char name[17] = {};
    prctl(PR_GET_NAME, name, 0, 0, 0);
    return name;
}

class TraceThreadTest : public ConsoleLogFixture
{
};

TEST_F(TraceThreadTest, NamesTheThreadAndLogsStartAndExit)
{
    std::string strName;
    testing::internal::CaptureStdout();
    boost::thread t([&] { TraceThread("torcontrol", [&] { strName = ThreadName(); }); });
    t.join();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "torcontrol thread start\ntorcontrol thread exit\n");
    EXPECT_EQ(strName, "corvane-torcont") << "the system keeps 15 bytes of the name";
}

TEST_F(TraceThreadTest, InterruptionLogsNoExitLine)
{
    testing::internal::CaptureStdout();
    boost::thread t([] { TraceThread("scheduler", [] { MilliSleep(60000); }); });
    // Boost keeps the request pending until an interruption point, so it works even if the sleep
    // has not begun.
    t.interrupt();
    t.join();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "scheduler thread start\nscheduler thread interrupt\n");
}

TEST_F(TraceThreadTest, OtherExceptionsAreReportedAndRethrown)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool fRethrown = false;
    try {
        // Called on the test's own thread, because an exception leaving a boost::thread would end
        // the process.
        TraceThread("net", [] { throw std::runtime_error("socket gone"); });
    } catch (const std::runtime_error&) {
        fRethrown = true;
    }
    const std::string strOut = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fRethrown);
    EXPECT_NE(strOut.find("socket gone       \ncorvane in net       \n"), std::string::npos) << strOut;
    EXPECT_EQ(strOut.find("thread exit"), std::string::npos);
}

TEST_F(TraceThreadTest, FailedCommandLogsStatusButNotItsArguments)
{
    testing::internal::CaptureStdout();
    runCommand("false --rpcpassword=hunter2");
    const std::string strOut = testing::internal::GetCapturedStdout();
    // system() returns a wait status: exit code 1 sits in the second byte, hence 256.
    EXPECT_EQ(strOut, "runCommand error: system(false ...) returned 256\n");
}

TEST(ThreadUtilTest, ShellQuotingLeavesNoWayOutOfTheWord)
{
    // The apostrophe would end the quoted word, so it is dropped, as are $ and backquotes.
    // Parentheses and the semicolon stay, being literal inside single quotes.
    EXPECT_EQ(ShellQuoteSanitized("Alert: it's $(rm -rf) `x`; done"), "'Alert: its (rm -rf) x; done'");
    EXPECT_GT(GetNumCores(), 0);
}

} // namespace
