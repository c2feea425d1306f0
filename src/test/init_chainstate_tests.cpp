/*
 * Covers three steps of bringing up the chain state: sharing out the database cache, ending the
 * process when a coin read fails, and linking block files with four-digit names into the blocks
 * directory. The first is a table of expected sizes, the second runs in a death-test child, and
 * the third works on real files in the fixture's data directory.
 */
#include "init/init_chainstate.h"

#include "util/datadir.h"
#include "util/ui_interface.h"

#include "test/storage_test_util.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace fs = boost::filesystem;

namespace {

TEST(CacheSizesTest, DbCacheIsSharedOutWithinItsBounds)
{
    const int64_t MIB = 1 << 20;
    // Both 2 and -5 are raised to 4 MiB: an eighth, 512 KiB, goes to the block tree and the other
    // 3584 KiB is split evenly. At the upper bound of 16384 MiB the block tree stops at 1024 MiB
    // and the coin database at 8, which leaves 15352 MiB.
    struct Case {
        int64_t nDbCache;
        bool fTxIndex;
        int64_t nBlockTree, nCoinDB, nCoinCache; // in KiB
    } cases[] = {
        {450, true, 57600, 8192, 395008}, // 56.25, 8 and 385.75 MiB
        {450, false, 2048, 8192, 450560},
        {2, true, 512, 1792, 1792},
        {100000, true, 1048576, 8192, 15720448},
        {std::numeric_limits<int64_t>::max(), true, 1048576, 8192, 15720448},
        {-5, true, 512, 1792, 1792},
    };
    for (const Case& c : cases) {
        const CCacheSizes sizes = CalculateCacheSizes(c.nDbCache, c.fTxIndex);
        EXPECT_EQ(sizes.nBlockTreeDBCache, c.nBlockTree * 1024) << c.nDbCache;
        EXPECT_EQ(sizes.nCoinDBCache, c.nCoinDB * 1024) << c.nDbCache;
        EXPECT_EQ(sizes.nCoinCacheUsage, c.nCoinCache * 1024) << c.nDbCache;
        EXPECT_EQ(sizes.nBlockTreeDBCache + sizes.nCoinDBCache + sizes.nCoinCacheUsage,
                  std::max<int64_t>(4, std::min<int64_t>(16384, c.nDbCache)) * MIB);
    }
}

// A coin database that fails every read.
class CFailingCoinsView : public CCoinsView
{
public:
    bool GetCoins(const uint256&, CCoins&) const override { throw std::runtime_error("bad record"); }
};

TEST(CoinsViewErrorCatcherDeathTest, ReadErrorEndsTheProcessAfterTellingTheUser)
{
    CFailingCoinsView viewFailing;
    CCoinsViewErrorCatcher catcher(&viewFailing);
    // EXPECT_DEATH runs this in a child process, so the message handler and the logging flag set
    // here do not change the parent.
    const auto run = [&catcher] {
        uiInterface.ThreadSafeMessageBox.connect([](const std::string& message, const std::string&, unsigned int) {
            fprintf(stderr, "shown: %s\n", message.c_str());
            return false;
        });
        fPrintToConsole = false;
        CCoins coins;
        catcher.GetCoins(uint256(), coins);
    };
    EXPECT_DEATH(run(), "shown: Error reading from database, shutting down.");
}

class LinkOldBlockFilesTest : public ChainStateFixture
{
};

TEST_F(LinkOldBlockFilesTest, OldFilesAreLinkedFromZeroUpToTheFirstGap)
{
    for (const char* pszName : {"corv0001.dat", "corv0002.dat", "corv0004.dat"})
        std::ofstream((m_pathData / pszName).string()) << pszName;
    EXPECT_TRUE(LinkOldBlockFiles());
    // Numbers move down by one and each source file holds its own name, so the content shows that
    // corv0002.dat became number 1. With corv0003.dat absent, corv0004.dat is not reached.
    std::ifstream in((m_pathData / BLOCKS_DIRNAME / "corv00001.dat").string());
    const std::string strContent((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(strContent, "corv0002.dat");
    EXPECT_TRUE(fs::exists(m_pathData / BLOCKS_DIRNAME / "corv00000.dat"));
    EXPECT_FALSE(fs::exists(m_pathData / BLOCKS_DIRNAME / "corv00002.dat"));
    EXPECT_FALSE(fs::exists(m_pathData / BLOCKS_DIRNAME / "corv00003.dat"));
    // Once the blocks directory exists nothing is linked again.
    EXPECT_FALSE(LinkOldBlockFiles());
}

} // namespace
