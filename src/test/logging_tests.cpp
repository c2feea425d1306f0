/*
 * Checks what the logger writes to standard output, standard error and the debug file, which debug
 * categories it accepts, and how the debug file is cut down and reopened. The console tests share
 * a fixture that fixes the clock, so whole lines can be compared with their timestamps. The
 * category tests change the process-wide option map and debug flag, do their lookups in new
 * threads, and put both settings back at the end. The file tests point the data directory at a
 * scratch directory and find the log there.
 */
#include "util/logging.h"

#include "test/file_test_util.h"
#include "util/chainparamsbase.h"
#include "util/datadir.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/thread/thread.hpp>

#include <fstream>

namespace {

// Logs to standard output with a fixed clock, and restores the switches afterwards.
class ConsoleLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fPrintToConsole = true;
        fLogTimestamps = true;
        fLogTimeMicros = false;
        SetMockTime(1500000000); // 2017-07-14 02:40:00 UTC
        LogPrintStr("\n");       // start from a fresh line
    }
    void TearDown() override
    {
        SetMockTime(0);
        fPrintToConsole = false;
        fLogTimeMicros = false;
        fLogTimestamps = true;
    }
    static std::string Captured(const std::vector<std::string>& vTexts)
    {
        // Capturing starts here, after the newline written by SetUp, so that line is not part of
        // the result.
        testing::internal::CaptureStdout();
        for (const std::string& str : vTexts)
            LogPrintStr(str);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(ConsoleLogTest, StampsOnlyTheStartOfEachNewLine)
{
    const std::string stamp = "2017-07-14 02:40:00 ";
    struct Case {
        std::vector<std::string> vTexts;
        std::string strWant;
    };
    // In the second case "part " takes the stamp but ends no line, so "rest" follows bare and
    // "next" is stamped again. In the third, the empty text must not use up the stamp. Each case
    // ends with a newline, so the next one starts on a fresh line.
    const Case cases[] = {
        {{"one\ntwo\n"}, stamp + "one\ntwo\n"},
        {{"part ", "rest\n", "next\n"}, stamp + "part rest\n" + stamp + "next\n"},
        {{"", "continued\n"}, stamp + "continued\n"},
        {{"100% done\n"}, stamp + "100% done\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Captured(c.vTexts), c.strWant);
}

TEST_F(ConsoleLogTest, MicrosecondsAndNoTimestamps)
{
    fLogTimeMicros = true;
    // The mocked time is in whole seconds, so the six added digits are zeros.
    EXPECT_EQ(Captured({"x\n"}), "2017-07-14 02:40:00.000000 x\n");
    fLogTimestamps = false;
    EXPECT_EQ(Captured({"a", "b\n"}), "ab\n");
}

TEST_F(ConsoleLogTest, PlainFormsKeepPercentAndErrorReturnsFalse)
{
    testing::internal::CaptureStdout();
    // Without arguments the text is written as it stands, so "%s" survives; with arguments it is a
    // format, and "%d%%" becomes "93%".
    LogPrintf("50%s\n");
    EXPECT_FALSE(error("disk %d%% full", 93));
    EXPECT_FALSE(error("plain %s text"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "2017-07-14 02:40:00 50%s\n"
                                                      "2017-07-14 02:40:00 ERROR: disk 93% full\n"
                                                      "2017-07-14 02:40:00 ERROR: plain %s text\n");
}

TEST_F(ConsoleLogTest, ExceptionReport)
{
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    PrintExceptionContinue(nullptr, "net");
    const std::string strOut = testing::internal::GetCapturedStdout();
    const std::string strErr = testing::internal::GetCapturedStderr();
    const std::string strWant = "\n\n************************\nUNKNOWN EXCEPTION       \ncorvane in net       \n\n";
    EXPECT_EQ(strErr, strWant);
    // The log gets the same text as standard error with one stamp in front, although the text
    // holds several line ends.
    EXPECT_EQ(strOut, "2017-07-14 02:40:00 " + strWant);
}

TEST(LoggingTest, FormatMismatchOnlyRaisedWhenCategoryEnabled)
{
    fDebug = false;
    // The format wants two numbers and gets one, so formatting it would fail; a result of 0 shows
    // that the category is tested first.
    EXPECT_EQ(LogPrint("net", "%d %d\n", 1), 0);
    EXPECT_TRUE(LogAcceptCategory(nullptr));
}

// Each case runs in a fresh thread, since a thread reads the enabled categories only once.
TEST(LoggingTest, CategoryMatrix)
{
    struct Case {
        std::vector<std::string> vDebug;
        bool fNet;
        bool fMempool;
    };
    // An empty value or "1" turns on both categories. Names are compared exactly: "NET" does not
    // match, and "net,mempool" counts as one name, not two.
    const Case cases[] = {
        {{""}, true, true},
        {{"1"}, true, true},
        {{"net"}, true, false},
        {{"NET"}, false, false},
        {{"net,mempool"}, false, false},
        {{}, false, false},
    };
    for (const Case& c : cases) {
        mapMultiArgs["-debug"] = c.vDebug;
        fDebug = !c.vDebug.empty();
        bool fNet = false, fMempool = false;
        // The lambda writes to locals by reference, so the join has to come before they are read.
        boost::thread([&] {
            fNet = LogAcceptCategory("net");
            fMempool = LogAcceptCategory("mempool");
        }).join();
        EXPECT_EQ(fNet, c.fNet);
        EXPECT_EQ(fMempool, c.fMempool);
    }
    mapMultiArgs.erase("-debug");
    fDebug = false;
}

TEST(LoggingTest, CategorySetIsReadOncePerThread)
{
    mapMultiArgs["-debug"] = {"net"};
    fDebug = true;
    // Starts as true, so that a false afterwards must come from the lookup.
    bool fBefore = false, fAfter = true;
    boost::thread([&] {
        fBefore = LogAcceptCategory("mempool");
        mapMultiArgs["-debug"] = {"mempool"};
        fAfter = LogAcceptCategory("mempool");
    }).join();
    EXPECT_FALSE(fBefore);
    EXPECT_FALSE(fAfter);
    mapMultiArgs.erase("-debug");
    fDebug = false;
}

// Works in a fresh regtest data directory; the file side of the log is per process, so
// each test of it runs in its own process under ctest.
class DebugLogFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mapArgs["-datadir"] = dir.string();
        SelectBaseParams("regtest");
        // Cleared after the option is set, so that GetDataDir works out the path anew and does not
        // return a cached one.
        ClearDatadirCache();
        path = GetDataDir() / "debug.log";
    }
    void TearDown() override
    {
        mapArgs.erase("-datadir");
        // Without this, a later test could still get the path of the scratch directory.
        ClearDatadirCache();
    }
    void WriteBytes(size_t nSize)
    {
        std::ofstream out(path.string(), std::ios::binary);
        // The byte at offset i is known to be 'a' + i % 26, which lets a test tell where a kept
        // tail begins.
        for (size_t i = 0; i < nSize; i++)
            out.put(static_cast<char>('a' + i % 26));
    }
    const CTestScratchDir m_scratch{"corvane-log"};
    // Initialised from m_scratch, which therefore has to be declared first.
    const boost::filesystem::path dir = m_scratch.path;
    boost::filesystem::path path;
};

TEST_F(DebugLogFileTest, ShrinkKeepsTheLimitAndCutsAboveIt)
{
    WriteBytes(SHRINK_DEBUG_LIMIT_BYTES);
    ShrinkDebugFile();
    EXPECT_EQ(boost::filesystem::file_size(path), (uintmax_t)SHRINK_DEBUG_LIMIT_BYTES);

    // One byte over the limit is enough to trigger the cut.
    WriteBytes(SHRINK_DEBUG_LIMIT_BYTES + 1);
    ShrinkDebugFile();
    ASSERT_EQ(boost::filesystem::file_size(path), (uintmax_t)SHRINK_DEBUG_KEEP_BYTES);
    std::ifstream in(path.string(), std::ios::binary);
    char ch = 0;
    in.get(ch);
    // The kept tail starts SHRINK_DEBUG_KEEP_BYTES before the end of the old content.
    EXPECT_EQ(ch, static_cast<char>('a' + (SHRINK_DEBUG_LIMIT_BYTES + 1 - SHRINK_DEBUG_KEEP_BYTES) % 26));
    EXPECT_FALSE(boost::filesystem::exists(path.string() + ".new"));
}

TEST_F(DebugLogFileTest, BufferedLinesComeFirstAndHangUpReopens)
{
    fPrintToDebugLog = true;
    SetMockTime(1500000000);
    LogPrintStr("\n");
    // Lines logged before OpenDebugLog are held back and must appear in the file first, with their
    // stamps.
    LogPrintStr("before open\n");
    OpenDebugLog();
    LogPrintStr("after open\n");
    EXPECT_EQ(ReadFileText(path),
              "2017-07-14 02:40:00 \n2017-07-14 02:40:00 before open\n2017-07-14 02:40:00 after open\n");

    // The open log follows the renamed file, so the flag is needed to make the next write create a
    // new file at the old path.
    boost::filesystem::rename(path, path.string() + ".1");
    fReopenDebugLog = true;
    LogPrintStr("fresh\n");
    EXPECT_EQ(ReadFileText(path), "2017-07-14 02:40:00 fresh\n");
    SetMockTime(0);
}

} // namespace
