/*
 * Exercises the helpers around block import: clearing block files before a pruned reindex, running
 * the -blocknotify command, and waiting for the genesis block. The cleanup is judged by the names
 * left in the blocks directory, the command by what it appends to a file, and the wait by its
 * return value while a second thread reports the tip.
 */
#include "init/init_import.h"

#include "consensus/chain.h"
#include "util/datadir.h"
#include "util/shutdown.h"
#include "util/util.h"
#include "util/utiltime.h"

#include "test/storage_test_util.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = boost::filesystem;

namespace {

class InitImportTest : public ChainStateFixture
{
protected:
    std::set<std::string> BlockDirFiles() const
    {
        std::set<std::string> setNames;
        for (fs::directory_iterator it(m_pathData / BLOCKS_DIRNAME); it != fs::directory_iterator(); ++it)
            setNames.insert(it->path().filename().string());
        return setNames;
    }
};

TEST_F(InitImportTest, PrunedReindexKeepsOnlyTheBlockFilesUpToTheFirstGap)
{
    // In the first row number 2 is missing, so corv00003.dat goes while 0 and 1 stay. In the
    // second, number 0 itself is missing, so no block file stays. The rev files with five-digit
    // numbers go in both rows, gap or not.
    struct Case {
        std::vector<std::string> vFiles;
        std::set<std::string> setKept;
    } cases[] = {
        {{"corv00000.dat", "corv00001.dat", "corv00003.dat", "rev00000.dat", "rev00003.dat", "index", "x.dat"},
         {"corv00000.dat", "corv00001.dat", "index", "x.dat"}},
        {{"corv00001.dat", "corv00002.dat", "rev00001.dat"}, {}},
        // Only five digits make a block-file number: the others are left alone and never count as file 0.
        {{"corv+0000.dat", "corv00000.dat", "corv-0001.dat", "rev+0000.dat"},
         {"corv+0000.dat", "corv00000.dat", "corv-0001.dat", "rev+0000.dat"}},
    };
    for (const Case& c : cases) {
        fs::remove_all(m_pathData / BLOCKS_DIRNAME);
        fs::create_directories(m_pathData / BLOCKS_DIRNAME);
        for (const std::string& strName : c.vFiles) {
            if (strName == "index") {
                fs::create_directories(m_pathData / BLOCKS_DIRNAME / strName);
            } else {
                std::ofstream(fs::path(m_pathData / BLOCKS_DIRNAME / strName).string()) << "x";
            }
        }
        CleanupBlockRevFiles();
        EXPECT_EQ(BlockDirFiles(), c.setKept);
    }
}

TEST_F(InitImportTest, BlockNotifyRunsTheCommandWithTheHashOutsideInitialDownload)
{
    const fs::path pathOut = m_pathRoot / "notified";
    ForceSetArg("-blocknotify", "echo %s-%s >> " + pathOut.string());
    const uint256 hash = uint256S("00c0ffee");
    CBlockIndex index;
    index.pBlockHash = &hash;

    BlockNotifyCallback(true, &index);
    BlockNotifyCallback(false, nullptr);
    BlockNotifyCallback(false, &index);
    const std::string strWant = hash.GetHex() + "-" + hash.GetHex() + "\n";
    std::string strGot;
    // The command's output may turn up after the callback has returned, so the file is polled up
    // to 500 times at 10 ms, about five seconds.
    for (int i = 0; i < 500 && strGot != strWant; i++) {
        MilliSleep(10);
        std::ifstream in(pathOut.string());
        strGot.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Only the last call ran the command; the other two wrote nothing before it.
    EXPECT_EQ(strGot, strWant);
    ForceSetArg("-blocknotify", "");
}

TEST_F(InitImportTest, GenesisWaitEndsWithATipOrAShutdownRequest)
{
    StartShutdown();
    EXPECT_FALSE(WaitForGenesis());
    // The request flag is global and would still be set during the second wait, which has to end
    // through the tip instead.
    fRequestShutdown = false;

    const uint256 hash;
    CBlockIndex index;
    index.pBlockHash = &hash;
    BlockNotifyGenesisWait(true, nullptr);
    std::thread notifier([&index] {
        MilliSleep(50);
        BlockNotifyGenesisWait(true, &index);
    });
    EXPECT_TRUE(WaitForGenesis());
    // The thread holds index by reference, so it must finish before index and hash go out of
    // scope.
    notifier.join();
}

} // namespace
