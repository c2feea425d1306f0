#include "util/commandqueue.h"

#include "test/file_test_util.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fstream>
#include <string>

namespace fs = boost::filesystem;

namespace {

class CommandQueueTest : public testing::Test
{
protected:
    std::string Read(const std::string& strName) const { return ReadFileText(m_path / strName); }

    const CTestScratchDir m_dir{"corvane-cmdqueue"};
    const fs::path m_path = m_dir.path;
};

// Each command marks its start, waits a little and marks its end: run one at a time, the marks never interleave,
// and they come in the order the commands were pushed.
TEST_F(CommandQueueTest, CommandsRunOneAtATimeInOrder)
{
    CCommandQueue queue("test", 100);
    const std::string strLog = (m_path / "log").string();
    std::string strWant;
    for (int i = 0; i < 8; i++) {
        const std::string strCommand = "echo start" + std::to_string(i) + " >> " + strLog + "; sleep 0.02; echo end" +
                                       std::to_string(i) + " >> " + strLog;
        ASSERT_TRUE(queue.Push(strCommand));
        strWant += "start" + std::to_string(i) + "\nend" + std::to_string(i) + "\n";
    }
    queue.WaitIdle();
    EXPECT_EQ(Read("log"), strWant);
}

TEST_F(CommandQueueTest, AFullOrStoppedQueueDropsNewCommands)
{
    CCommandQueue queue("test", 2);
    const std::string strLog = (m_path / "log").string();
    // The first command holds the worker until the file "go" exists, so the next ones wait in the queue.
    ASSERT_TRUE(
        queue.Push("while [ ! -e " + (m_path / "go").string() + " ]; do sleep 0.01; done; echo a >> " + strLog));
    bool fThirdFits = true;
    for (int i = 0; i < 200 && fThirdFits; i++) {
        // Until the worker has taken the first command, it still counts against the bound.
        fThirdFits = queue.Push("echo b >> " + strLog);
    }
    EXPECT_FALSE(fThirdFits) << "the bound holds";
    std::ofstream((m_path / "go").string()) << "";
    queue.WaitIdle();
    const std::string strLogText = Read("log");
    EXPECT_EQ(strLogText.substr(0, 2), "a\n");
    EXPECT_LE(strLogText.size(), 6u) << "at most two commands waited behind the first";

    queue.Stop();
    EXPECT_FALSE(queue.Push("echo c >> " + strLog));
    EXPECT_EQ(Read("log"), strLogText);
}

} // namespace
