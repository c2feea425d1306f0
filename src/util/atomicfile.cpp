/*
 * Changes files and directories so that the change survives a crash. Where contents are written or
 * moved, they are forced to disk before the directory that holds the name is synced, and
 * SyncDirectoryOf is the shared last step. Errors travel in errno until Fail turns them into a
 * message, which is why cleanup between a failed call and Fail saves errno and puts it back.
 * Directory syncs go through one replaceable function pointer, which no lock guards.
 */
#include "util/atomicfile.h"

#include "util/tinyformat.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

DirectorySync pfnDirectorySync = fsync;

// Reads errno, so it must still hold the failed call's error here. The constant false lets callers
// report and return in one statement.
bool Fail(const std::string& strWhat, const boost::filesystem::path& path, std::string* pstrError)
{
    if (pstrError) *pstrError = strprintf("%s %s: %s", strWhat, path.string(), std::strerror(errno));
    return false;
}

// Syncs the open descriptor with pfnSync and closes it; on a failed sync errno stays the sync's, for Fail.
bool SyncAndClose(int fd, int (*pfnSync)(int))
{
    if (pfnSync(fd) != 0) {
        int nErr = errno;
        close(fd);
        errno = nErr;
        return false;
    }
    // Both callers open the descriptor read-only, so no write of its own is left for close to
    // report.
    close(fd);
    return true;
}

bool SyncDirectoryOf(const boost::filesystem::path& path, std::string* pstrError)
{
    // A bare name such as "a.dat" has an empty parent path, which open would reject; "." stands
    // for the current directory.
    const boost::filesystem::path dir = path.parent_path();
    return SyncDirectory(dir.empty() ? boost::filesystem::path(".") : dir, pstrError);
}

bool SyncFile(const boost::filesystem::path& path, std::string* pstrError)
{
    // Reading rights are enough: fsync flushes the file's data whichever descriptor wrote it.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail("cannot open", path, pstrError);
    if (!SyncAndClose(fd, fsync)) return Fail("cannot sync", path, pstrError);
    return true;
}

bool CopyFileSynced(const boost::filesystem::path& pathFrom, const boost::filesystem::path& pathTo,
                    std::string* pstrError)
{
    struct stat st;
    int fdFrom = open(pathFrom.c_str(), O_RDONLY | O_CLOEXEC);
    if (fdFrom < 0 || fstat(fdFrom, &st) != 0) {
        int nErr = errno;
        if (fdFrom >= 0) close(fdFrom);
        errno = nErr;
        return Fail("cannot read", pathFrom, pstrError);
    }
    // O_EXCL turns an existing target into an error, and that return comes before the unlink
    // below, so a file that was already there is not deleted. The copy takes the source's
    // permission bits, less the file-creation mask.
    int fdTo = open(pathTo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (fdTo < 0) {
        int nErr = errno;
        close(fdFrom);
        errno = nErr;
        return Fail("cannot create", pathTo, pstrError);
    }
    unsigned char buf[65536];
    bool fOk = true;
    while (fOk) {
        ssize_t n = read(fdFrom, buf, sizeof(buf));
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the file and counts as success; a negative count is a read error.
        if (n <= 0) {
            fOk = n == 0;
            break;
        }
        fOk = WriteAll(fdTo, buf, n);
    }
    if (fOk) fOk = fsync(fdTo) == 0;
    // Taken before the closes, which may change errno; it matters only if a step above failed.
    int nErr = errno;
    close(fdFrom);
    // The close runs in either case, but its error counts only when nothing failed earlier, so the
    // first failure is the one reported.
    if (close(fdTo) != 0 && fOk) {
        fOk = false;
        nErr = errno;
    }
    if (fOk) return true;
    unlink(pathTo.c_str());
    errno = nErr;
    return Fail("cannot copy to", pathTo, pstrError);
}

} // namespace

bool WriteAll(int fd, const void* pData, size_t nLen)
{
    const unsigned char* p = static_cast<const unsigned char*>(pData);
    while (nLen > 0) {
        // The system may take fewer bytes than offered: if 60 of 100 are taken, the next turn
        // offers the remaining 40 from offset 60.
        const ssize_t n = write(fd, p, nLen);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        nLen -= n;
    }
    return true;
}

bool ReplaceFileAtomic(const boost::filesystem::path& path, const void* pData, size_t nLen, std::string* pstrError,
                       bool fOwnerOnly)
{
    // Beside the target, so that the rename stays within one file system. The name is fixed for a
    // given path, so calls for the same path must not overlap.
    const boost::filesystem::path pathTmp = path.string() + ".new";
    int fd = open(pathTmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, fOwnerOnly ? 0600 : 0666);
    if (fd < 0) return Fail("cannot create", pathTmp, pstrError);
    // A temporary file left by an earlier run keeps its mode through the open, so the mode is set again.
    const bool fModeSet = !fOwnerOnly || fchmod(fd, 0600) == 0;
    // The contents must be on disk before the rename; otherwise a crash could leave the final name
    // on a file whose data never arrived.
    if (!fModeSet || !WriteAll(fd, pData, nLen) || fsync(fd) != 0) {
        int nErr = errno;
        close(fd);
        unlink(pathTmp.c_str());
        errno = nErr;
        return Fail("cannot write", pathTmp, pstrError);
    }
    if (close(fd) != 0) {
        int nErr = errno;
        unlink(pathTmp.c_str());
        errno = nErr;
        return Fail("cannot write", pathTmp, pstrError);
    }
    if (rename(pathTmp.c_str(), path.c_str()) != 0) {
        int nErr = errno;
        unlink(pathTmp.c_str());
        errno = nErr;
        return Fail("cannot rename onto", path, pstrError);
    }
    // The rename is only durable once the directory entry is on disk; until then a crash may bring the old file back,
    // so a caller that relies on the new contents must learn that they are not yet safe.
    return SyncDirectoryOf(path, pstrError);
}

bool RenameFileDurably(const boost::filesystem::path& pathFrom, const boost::filesystem::path& pathTo,
                       std::string* pstrError)
{
    // Synced first, so that the target name does not come to stand for contents that are not yet
    // on disk.
    if (!SyncFile(pathFrom, pstrError)) return false;
    if (rename(pathFrom.c_str(), pathTo.c_str()) != 0) return Fail("cannot rename onto", pathTo, pstrError);
    return SyncDirectoryOf(pathTo, pstrError);
}

bool LinkFileDurably(const boost::filesystem::path& pathExisting, const boost::filesystem::path& pathNew,
                     std::string* pstrError)
{
    if (link(pathExisting.c_str(), pathNew.c_str()) != 0) {
        // These errors mean that a link cannot be made here, for example across file systems or at
        // the link limit, so a copy is tried. Others, such as EEXIST, are final.
        if (errno != EPERM && errno != EXDEV && errno != EOPNOTSUPP && errno != EMLINK)
            return Fail("cannot link", pathNew, pstrError);
        if (!CopyFileSynced(pathExisting, pathNew, pstrError)) return false;
    }
    return SyncDirectoryOf(pathNew, pstrError);
}

bool CopyFileDurably(const boost::filesystem::path& pathFrom, const boost::filesystem::path& pathTo,
                     std::string* pstrError)
{
    if (!CopyFileSynced(pathFrom, pathTo, pstrError)) return false;
    return SyncDirectoryOf(pathTo, pstrError);
}

bool RemoveFileDurably(const boost::filesystem::path& path, std::string* pstrError)
{
    // A missing file still leads to the directory sync, which makes an earlier, unsynced removal
    // durable.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return Fail("cannot remove", path, pstrError);
    return SyncDirectoryOf(path, pstrError);
}

bool SyncDirectory(const boost::filesystem::path& dir, std::string* pstrError)
{
    int fdDir = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir < 0) return Fail("cannot open directory", dir, pstrError);
    if (!SyncAndClose(fdDir, pfnDirectorySync)) return Fail("cannot sync directory", dir, pstrError);
    return true;
}

// Walks up to the nearest existing ancestor, then creates downwards. With only "a" present,
// "a/b/c" collects "a/b/c" and "a/b", and the reverse loop makes "a/b" first.
bool CreateDirectoriesDurably(const boost::filesystem::path& path, std::string* pstrError, mode_t nMode)
{
    // The missing components, deepest first.
    std::vector<boost::filesystem::path> vMissing;
    boost::filesystem::path pathExisting = path;
    struct stat st;
    // A relative path with no existing component ends up empty; its first directory is then made
    // in the current one.
    while (!pathExisting.empty() && stat(pathExisting.c_str(), &st) != 0) {
        if (errno != ENOENT) return Fail("cannot create directory", pathExisting, pstrError);
        vMissing.push_back(pathExisting);
        pathExisting = pathExisting.parent_path();
    }
    // st is valid here because a non-empty path means that the last stat succeeded. For the same
    // reason errno is set by hand for Fail.
    if (!pathExisting.empty() && !S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return Fail("cannot create directory", path, pstrError);
    }
    for (auto it = vMissing.rbegin(); it != vMissing.rend(); ++it) {
        // Another process may have made it meanwhile; its entry is then synced here all the same.
        if (mkdir(it->c_str(), nMode) != 0 && errno != EEXIST) return Fail("cannot create directory", *it, pstrError);
        if (!SyncDirectoryOf(*it, pstrError)) return false;
    }
    return true;
}

void SetDirectorySync(DirectorySync sync) { pfnDirectorySync = sync ? sync : fsync; }
