#include "util/atomicfile.h"

#include "test/file_test_util.h"

#include <gtest/gtest.h>

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace {

// What the directory sync was asked to do, and the error it reports (0: none, the real fsync runs).
int nSyncCalls = 0;
bool fSyncedADirectory = false;
std::vector<ino_t> vSyncedInodes;
int nSyncErrno = 0;

int RecordingSync(int fdDir)
{
    nSyncCalls++;
    struct stat st;
    fSyncedADirectory = fstat(fdDir, &st) == 0 && S_ISDIR(st.st_mode);
    vSyncedInodes.push_back(st.st_ino);
    if (nSyncErrno == 0) return fsync(fdDir);
    errno = nSyncErrno;
    return -1;
}

class AtomicFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        fs::ofstream(m_path) << "old contents";
        nSyncCalls = 0;
        fSyncedADirectory = false;
        vSyncedInodes.clear();
        nSyncErrno = 0;
        SetDirectorySync(RecordingSync);
    }
    void TearDown() override { SetDirectorySync(nullptr); }

    const CTestScratchDir m_dir{"corvane-atomicfile"};
    const fs::path m_pathDir = m_dir.path;
    const fs::path m_path = m_pathDir / "target.dat";
};

// The replacement is only reported as done once the directory holding the renamed entry is on disk; a directory
// that cannot be synced (an I/O error, a full journal) turns the whole replacement into a failure.
TEST_F(AtomicFileTest, ResultFollowsTheDirectorySync)
{
    const struct {
        const char* pszCase;
        int nErrno;
        bool fOk;
    } cases[] = {
        {"the directory syncs", 0, true},
        {"the directory sync fails with an I/O error", EIO, false},
        {"the directory sync finds the disk full", ENOSPC, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        const std::string strNew = std::string("contents when ") + c.pszCase;
        nSyncCalls = 0;
        nSyncErrno = c.nErrno;
        std::string strError;
        EXPECT_EQ(ReplaceFileAtomic(m_path, strNew.data(), strNew.size(), &strError), c.fOk);
        EXPECT_EQ(nSyncCalls, 1);
        EXPECT_TRUE(fSyncedADirectory);
        // The rename happened either way; only its durability is in doubt.
        EXPECT_EQ(ReadFileText(m_path), strNew);
        EXPECT_FALSE(fs::exists(m_path.string() + ".new"));
        if (c.fOk) {
            EXPECT_EQ(strError, "");
        } else {
            EXPECT_EQ(strError, "cannot sync directory " + m_pathDir.string() + ": " + std::strerror(c.nErrno));
        }
    }
}

ino_t InodeOf(const fs::path& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Each directory made is durable by name: the directory it was made in is synced once it is there. One that exists
// costs no sync; what is in the way, or a sync that fails, fails the call.
TEST_F(AtomicFileTest, NewDirectoriesAreSyncedIntoTheirParents)
{
    const fs::path pathNew = m_pathDir / "a" / "b";
    ASSERT_TRUE(CreateDirectoriesDurably(pathNew));
    EXPECT_TRUE(fs::is_directory(pathNew));
    EXPECT_EQ(vSyncedInodes, (std::vector<ino_t>{InodeOf(m_pathDir), InodeOf(m_pathDir / "a")}));

    vSyncedInodes.clear();
    EXPECT_TRUE(CreateDirectoriesDurably(pathNew));
    EXPECT_TRUE(vSyncedInodes.empty());

    std::string strError;
    EXPECT_FALSE(CreateDirectoriesDurably(m_path / "c", &strError));
    EXPECT_EQ(strError, "cannot create directory " + (m_path / "c").string() + ": " + std::strerror(ENOTDIR));

    nSyncErrno = EIO;
    EXPECT_FALSE(CreateDirectoriesDurably(m_pathDir / "d", &strError));
    EXPECT_EQ(strError, "cannot sync directory " + m_pathDir.string() + ": " + std::strerror(EIO));
}

// Unlike a link, the copy is a file of its own: the original changed in place afterwards leaves it as it was. An
// existing target is refused and kept.
TEST_F(AtomicFileTest, CopyStaysAsItWas)
{
    const fs::path pathCopy = m_pathDir / "copy.dat";
    ASSERT_TRUE(CopyFileDurably(m_path, pathCopy));
    EXPECT_EQ(nSyncCalls, 1);
    EXPECT_TRUE(fSyncedADirectory);
    fs::fstream(m_path, std::ios::in | std::ios::out) << "new";
    EXPECT_EQ(ReadFileText(m_path), "new contents");
    EXPECT_EQ(ReadFileText(pathCopy), "old contents");
    std::string strError;
    EXPECT_FALSE(CopyFileDurably(m_path, pathCopy, &strError));
    EXPECT_EQ(strError, "cannot create " + pathCopy.string() + ": " + std::strerror(EEXIST));
    EXPECT_EQ(ReadFileText(pathCopy), "old contents");
}

} // namespace
