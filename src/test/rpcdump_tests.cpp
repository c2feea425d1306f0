#include "rpc/rpcdump.h"

#include "test/args_test_util.h"
#include "test/file_test_util.h"
#include "util/atomicfile.h"
#include "util/chainparamsbase.h"
#include "util/datadir.h"
#include "util/util.h"

#include <gtest/gtest.h>

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace {

TEST(RpcDumpTest, LabelsSurviveTheDumpText)
{
    const struct {
        std::string strLabel;
        std::string strText;
    } cases[] = {
        {"", ""},
        {"plain-label_1", "plain-label_1"},
        {"a b%c", "a%20b%25c"},
        {"\xc3\xa9\x7f", "%c3%a9\x7f"},
        {std::string("\0\x01\n ", 4), "%00%01%0a%20"},
        {"#label=x", "#label=x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDumpString(c.strLabel), c.strText) << c.strText;
        EXPECT_EQ(DecodeDumpString(c.strText), c.strLabel) << c.strText;
    }
}

TEST(RpcDumpTest, HandWrittenDumpTextDecodes)
{
    const struct {
        std::string strText;
        std::string strLabel;
    } cases[] = {
        {"%4A%4a", "JJ"}, // either case of hex digits
        {"%4", "%4"},     // too short to be an escape
        {"ab%", "ab%"},   // likewise at the end
        {"%zz", "3"},     // no check of the digits: the same arithmetic for any byte
        {"%%41", "T1"},   // "%" is itself decoded as a digit: 0x54, then "1"
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeDumpString(c.strText), c.strLabel) << c.strText;
}

TEST(RpcDumpTest, DumpTimes)
{
    EXPECT_EQ(EncodeDumpTime(1548979140), "2019-01-31T23:59:00Z");
    EXPECT_EQ(EncodeDumpTime(1), "1970-01-01T00:00:01Z");
    const struct {
        const char* pszText;
        int64_t nTime;
    } cases[] = {
        {"2019-01-31T23:59:00Z", 1548979140},
        {"1970-01-01T00:00:01Z", 1},
        {"2024-01-01T02:06:56Z", 1704074816},
        {"2019-01-31T23:59:00", 0}, // the Z is part of the form
        {"2019-01-31 23:59:00Z", 0},
        {"2019-13-01T00:00:00Z", 0},
        {"not a time", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeDumpTime(c.pszText), c.nTime) << c.pszText;
}

int FailingSync(int)
{
    errno = EIO;
    return -1;
}

// A data directory with the files a node keeps, and a place outside it for dumps.
class DumpFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(m_pathRoot / "datadir");
        fs::create_directories(m_pathRoot / "out");
        ForceSetArg("-datadir", (m_pathRoot / "datadir").string());
        // The network directory lies inside the root, which holds the configuration file.
        SelectBaseParams(CBaseChainParams::REGTEST);
        ClearDatadirCache();
        m_pathData = GetDataDir();
        fs::create_directories(m_pathData / "blocks");
        fs::create_directories(m_pathData / "chainstate");
        fs::ofstream(m_pathData / "wallet.dat") << "wallet";
        fs::ofstream(m_pathData / "peers.dat") << "peers";
        fs::ofstream(m_pathData / "blocks" / "corv00000.dat") << "blocks";
        fs::ofstream(GetDataDir(false) / "corvane.conf") << "conf";
    }
    void TearDown() override
    {
        SetDirectorySync(nullptr);
        ClearDatadirCache();
    }

    DumpWriteResult Write(const fs::path& path, const std::string& strContents = "dump\n")
    {
        m_strError.clear();
        return WriteDumpFile(path, strContents, "wallet.dat", m_strError);
    }

    CEmptyArgsScope m_args;
    const CTestScratchDir m_dir{"corvane-dump"};
    const fs::path m_pathRoot = m_dir.path;
    fs::path m_pathData;
    std::string m_strError;
};

// Whatever way a path reaches a file the node keeps, the dump is refused and the file keeps its contents.
TEST_F(DumpFileTest, NeverOverwritesTheNodesFiles)
{
    const fs::path out = m_pathRoot / "out";
    fs::create_symlink(m_pathData / "wallet.dat", out / "link");
    fs::create_symlink(m_pathData, out / "datalink");
    fs::create_hard_link(m_pathData / "wallet.dat", out / "hardlink");
    fs::create_symlink(m_pathData / "wallet.dat", out / "innocent.new");

    const fs::path refused[] = {
        m_pathData / "wallet.dat",
        m_pathData / "." / "blocks" / ".." / "wallet.dat",
        out / "link",
        out / "datalink" / "peers.dat",
        out / "hardlink",
        out / "innocent", // its temporary file is a link to the wallet
        m_pathData / "blocks" / "corv00000.dat",
        m_pathData / "blocks" / "index" / "new-file",
        m_pathData / "chainstate" / "CURRENT",
        m_pathData / "peers.dat",
        m_pathData / "debug.log",
        GetDataDir(false) / "corvane.conf",
    };
    for (const fs::path& path : refused) {
        EXPECT_EQ(Write(path), DumpWriteResult::REFUSED) << path;
        EXPECT_FALSE(m_strError.empty());
    }
    EXPECT_EQ(ReadFileText(m_pathData / "wallet.dat"), "wallet");
    EXPECT_EQ(ReadFileText(m_pathData / "peers.dat"), "peers");
    EXPECT_EQ(ReadFileText(m_pathData / "blocks" / "corv00000.dat"), "blocks");
    EXPECT_FALSE(fs::exists(out / "innocent"));

    // Beside the node's files is fine.
    EXPECT_EQ(Write(m_pathData / "wallet.dump"), DumpWriteResult::OK);
    EXPECT_EQ(Write(out / "wallet.dat"), DumpWriteResult::OK);
}

TEST_F(DumpFileTest, ReplacesWithOwnerOnlyAccess)
{
    const fs::path path = m_pathRoot / "out" / "dump.txt";
    fs::ofstream(path) << "old contents that are longer";
    chmod(path.c_str(), 0644);
    ASSERT_EQ(Write(path, "new\n"), DumpWriteResult::OK) << m_strError;
    EXPECT_EQ(ReadFileText(path), "new\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(path.string() + ".new"));

    EXPECT_EQ(Write(m_pathRoot / "missing" / "dump.txt"), DumpWriteResult::CANNOT_OPEN);
    EXPECT_EQ(Write(m_pathRoot / "out"), DumpWriteResult::CANNOT_OPEN);
}

// A dump that does not reach the disk whole is reported, and what was there before stays.
TEST_F(DumpFileTest, WriteErrorsAreReported)
{
    const fs::path path = m_pathRoot / "out" / "dump.txt";
    fs::ofstream(path) << "previous dump";

    // The file-size limit makes the write fail part-way, as a full disk would.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*savedHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const DumpWriteResult result = Write(path, std::string(100000, 'k'));
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedHandler);

    EXPECT_EQ(result, DumpWriteResult::WRITE_FAILED);
    EXPECT_NE(m_strError.find("dump.txt"), std::string::npos) << m_strError;
    EXPECT_EQ(ReadFileText(path), "previous dump");
    EXPECT_FALSE(fs::exists(path.string() + ".new"));

    // A directory that cannot be synced leaves the dump's durability unknown: also a failure.
    SetDirectorySync(FailingSync);
    EXPECT_EQ(Write(path), DumpWriteResult::WRITE_FAILED);
    EXPECT_FALSE(m_strError.empty());
}

} // namespace
