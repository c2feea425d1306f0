/*
 * Tests how the data directory is chosen, created and cached, along with the pid file, rename,
 * file size, descriptor limit and locale helpers. The state under test belongs to the whole
 * process: HOME, the working directory, the options, the selected network and the directory cache.
 * The fixture therefore saves or resets it around each test. A test changes an option or the
 * network first and clears the cache afterwards, since GetDataDir otherwise keeps returning the
 * path it found earlier.
 */
#include "util/datadir.h"

#include "util/chainparamsbase.h"
#include "util/util.h"

#include "test/args_test_util.h"
#include "test/file_test_util.h"

#include <gtest/gtest.h>

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <climits>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = boost::filesystem;

namespace {

// Gives each test an empty scratch directory, empty options and a clean directory cache, and
// puts HOME, the working directory, the options and the network back afterwards.
class DatadirTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_pathCwd = fs::current_path();
        const char* pszHome = getenv("HOME");
        // An unset HOME is remembered apart from an empty one, so that TearDown can restore either
        // exactly. The value is copied because a later setenv may invalidate the pointer from
        // getenv.
        m_fHadHome = pszHome != nullptr;
        if (m_fHadHome) m_strHome = pszHome;
        SelectBaseParams(CBaseChainParams::MAIN);
        ClearDatadirCache();
    }
    void TearDown() override
    {
        ClearDatadirCache();
        SelectBaseParams(CBaseChainParams::MAIN);
        if (m_fHadHome) {
            setenv("HOME", m_strHome.c_str(), 1);
        } else {
            unsetenv("HOME");
        }
        // Back out of the scratch directory, which goes after this.
        fs::current_path(m_pathCwd);
    }

    // Sets the option and drops the cached path, without which an earlier valid directory would
    // still be returned.
    static void UseDatadir(const std::string& str)
    {
        ForceSetArg("-datadir", str);
        ClearDatadirCache();
    }

    const CTestScratchDir m_dir{"corvane-datadir"};
    // Resolves symbolic links, so that comparisons hold when a path is built from the current
    // directory. It must stay declared after m_dir, because members are initialized in order of
    // declaration.
    const fs::path m_pathTemp = fs::canonical(m_dir.path);

private:
    fs::path m_pathCwd;
    bool m_fHadHome = false;
    std::string m_strHome;
    CEmptyArgsScope m_args;
};

TEST_F(DatadirTest, DefaultDirectoryFollowsHome)
{
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(GetDefaultDataDir(), fs::path("/home/someone/.corvane"));
    // An empty HOME and a missing one both fall back to the root directory.
    setenv("HOME", "", 1);
    EXPECT_EQ(GetDefaultDataDir(), fs::path("/.corvane"));
    unsetenv("HOME");
    EXPECT_EQ(GetDefaultDataDir(), fs::path("/.corvane"));
}

TEST_F(DatadirTest, DefaultDirectoryAndNetworkSubdirectoryAreCreated)
{
    setenv("HOME", m_pathTemp.string().c_str(), 1);
    SelectBaseParams(CBaseChainParams::REGTEST);
    // Called without an argument, GetDataDir gives the network's subdirectory; false asks for the
    // base directory above it.
    EXPECT_EQ(GetDataDir(), m_pathTemp / ".corvane" / "regtest");
    EXPECT_TRUE(fs::is_directory(m_pathTemp / ".corvane" / "regtest"));
    EXPECT_EQ(GetDataDir(false), m_pathTemp / ".corvane");
}

// The directories are made before start-up sets its private file mask: they must be private whatever the mask.
TEST_F(DatadirTest, CreatedDirectoriesArePrivate)
{
    // The home directory does not exist yet, so three levels are created and each has its mode
    // checked.
    setenv("HOME", (m_pathTemp / "home").string().c_str(), 1);
    SelectBaseParams(CBaseChainParams::REGTEST);
    // Under mask 022 a directory made with the usual mode 0777 would come out as 0755, so finding
    // 0700 shows that the mask was not relied on. The old mask is put back before the assertions,
    // which may leave the test early.
    const mode_t nOldMask = umask(022);
    GetDataDir();
    umask(nOldMask);
    for (const fs::path& path :
         {m_pathTemp / "home", m_pathTemp / "home" / ".corvane", m_pathTemp / "home" / ".corvane" / "regtest"}) {
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << path;
    }
}

TEST_F(DatadirTest, DatadirOptionMustNameAnExistingDirectory)
{
    fs::ofstream(m_pathTemp / "file") << "x";
    for (const fs::path& path : {m_pathTemp / "file", m_pathTemp / "missing", fs::path()}) {
        UseDatadir(path.string());
        // The second call shows that a failure is reported again and not replaced by a cached
        // path.
        for (int nCall = 0; nCall < 2; ++nCall) {
            EXPECT_TRUE(GetDataDir(false).empty()) << path;
            EXPECT_TRUE(GetDataDir(true).empty()) << path;
        }
    }
    EXPECT_FALSE(fs::exists(m_pathTemp / "missing")) << "nothing is created";
    UseDatadir((m_pathTemp / "missing").string());
    EXPECT_TRUE(GetDataDir(false).empty());
    // The cache is deliberately not cleared here: the next call must look at the disk again.
    fs::create_directory(m_pathTemp / "missing");
    EXPECT_EQ(GetDataDir(false), m_pathTemp / "missing") << "an invalid directory is not cached";
}

TEST_F(DatadirTest, NetworkDirectoryAndCache)
{
    UseDatadir(m_pathTemp.string());
    // The main network has no subdirectory, so both forms give the same path.
    EXPECT_EQ(GetDataDir(true), m_pathTemp);
    EXPECT_EQ(GetDataDir(false), m_pathTemp);

    SelectBaseParams(CBaseChainParams::TESTNET);
    EXPECT_EQ(GetDataDir(true), m_pathTemp) << "cached until cleared";
    ClearDatadirCache();
    EXPECT_EQ(GetDataDir(true), m_pathTemp / "testnet");
    EXPECT_TRUE(fs::is_directory(m_pathTemp / "testnet"));
    EXPECT_EQ(GetDataDir(false), m_pathTemp);

    fs::create_directory(m_pathTemp / "other");
    // Sets the option without UseDatadir, which would clear the cache and hide that the old path
    // is still in use.
    ForceSetArg("-datadir", (m_pathTemp / "other").string());
    EXPECT_EQ(GetDataDir(false), m_pathTemp);
    ClearDatadirCache();
    EXPECT_EQ(GetDataDir(false), m_pathTemp / "other");
}

TEST_F(DatadirTest, RelativeDatadirIsFixedAtFirstUse)
{
    fs::create_directory(m_pathTemp / "rel");
    fs::current_path(m_pathTemp);
    UseDatadir("rel");
    EXPECT_EQ(GetDataDir(false), m_pathTemp / "rel");
    // Resolving "rel" again from here would give /rel, so the result must have been made absolute
    // on the first call.
    fs::current_path("/");
    EXPECT_EQ(GetDataDir(false), m_pathTemp / "rel");
    EXPECT_TRUE(GetDataDir(false).is_absolute());
}

TEST_F(DatadirTest, PidFile)
{
    UseDatadir(m_pathTemp.string());
    SelectBaseParams(CBaseChainParams::REGTEST);
    EXPECT_EQ(GetPidFile(), m_pathTemp / "regtest" / "corvaned.pid");
    ForceSetArg("-pid", "my.pid");
    // A relative name is placed in the network's directory, while an absolute one is used as it
    // stands.
    EXPECT_EQ(GetPidFile(), m_pathTemp / "regtest" / "my.pid");
    ForceSetArg("-pid", (m_pathTemp / "abs.pid").string());
    EXPECT_EQ(GetPidFile(), m_pathTemp / "abs.pid");

    EXPECT_TRUE(CreatePidFile(GetPidFile(), 1234));
    EXPECT_EQ(ReadFileText(m_pathTemp / "abs.pid"), "1234\n");
    // The shorter number matters: written over "1234\n" without truncation, "56\n" would leave
    // "56\n4\n".
    CreatePidFile(GetPidFile(), 56);
    EXPECT_EQ(ReadFileText(m_pathTemp / "abs.pid"), "56\n") << "an old pid file is truncated";
    EXPECT_FALSE(CreatePidFile(m_pathTemp / "missing" / "x.pid", 1));
    EXPECT_FALSE(fs::exists(m_pathTemp / "missing"));
}

TEST_F(DatadirTest, RenameAndCreateDirectory)
{
    // The temporary stream closes at the end of the statement, so the contents are written out
    // before the rename.
    fs::ofstream(m_pathTemp / "new") << "new";
    fs::ofstream(m_pathTemp / "old") << "old";
    EXPECT_TRUE(RenameOver(m_pathTemp / "new", m_pathTemp / "old"));
    EXPECT_EQ(ReadFileText(m_pathTemp / "old"), "new");
    EXPECT_FALSE(fs::exists(m_pathTemp / "new"));
    EXPECT_FALSE(RenameOver(m_pathTemp / "new", m_pathTemp / "old"));

    EXPECT_TRUE(TryCreateDirectory(m_pathTemp / "dir"));
    // An existing directory gives false, but a regular file of that name or a missing parent
    // throws.
    EXPECT_FALSE(TryCreateDirectory(m_pathTemp / "dir"));
    EXPECT_THROW(TryCreateDirectory(m_pathTemp / "old"), fs::filesystem_error);
    EXPECT_THROW(TryCreateDirectory(m_pathTemp / "a" / "b"), fs::filesystem_error);
}

TEST_F(DatadirTest, FileSizePrimitives)
{
    const fs::path path = m_pathTemp / "blk";
    FILE* file = fopen(path.string().c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    fputs("0123456789", file);
    // The ten bytes may still sit in the stdio buffer, and file_size sees them only once they are
    // flushed.
    EXPECT_TRUE(FileCommit(file));
    EXPECT_EQ(fs::file_size(path), 10u);
    // The range starts at offset 100 and is 50 bytes long, so the file grows to 150 bytes even
    // though only 10 were written.
    AllocateFileRange(file, 100, 50);
    EXPECT_EQ(fs::file_size(path), 150u);
    EXPECT_TRUE(TruncateFile(file, 4));
    EXPECT_EQ(fs::file_size(path), 4u);
    fclose(file);
}

TEST_F(DatadirTest, FileDescriptorLimitStopsAtTheHardLimit)
{
    struct rlimit limitBefore;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limitBefore), 0);
    // An unlimited value does not fit in an int, so it is clamped to INT_MAX before the cast.
    const int nSoft = static_cast<int>(std::min<rlim_t>(limitBefore.rlim_cur, INT_MAX));
    EXPECT_EQ(RaiseFileDescriptorLimit(1), nSoft) << "a limit already high enough is left alone";
    const int nHard = static_cast<int>(std::min<rlim_t>(limitBefore.rlim_max, INT_MAX));
    // Asks for one more than the hard limit, unless adding one would overflow an int.
    const int nWanted = nHard < INT_MAX ? nHard + 1 : INT_MAX;
    EXPECT_EQ(RaiseFileDescriptorLimit(nWanted), nHard);
    // The limit applies to the whole process, so later tests would otherwise inherit the raised
    // one.
    setrlimit(RLIMIT_NOFILE, &limitBefore);
}

TEST_F(DatadirTest, UnusableLocaleFallsBackToC)
{
    const char* pszOld = getenv("LC_ALL");
    const std::string strOld = pszOld ? pszOld : "";
    setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
    SetupEnvironment();
    EXPECT_STREQ(getenv("LC_ALL"), "C");
    // pszOld may be stale after the setenv above, so it only tells whether the variable was set;
    // the value comes from strOld.
    if (pszOld) {
        setenv("LC_ALL", strOld.c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
}

} // namespace
