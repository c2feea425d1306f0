#include "util/atomicfile.h"

#include "util/tinyformat.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

DirectorySync pfnDirectorySync = fsync;

bool Fail(const std::string& strWhat, const boost::filesystem::path& path, std::string* pstrError)
{
    if (pstrError) *pstrError = strprintf("%s %s: %s", strWhat, path.string(), std::strerror(errno));
    return false;
}

bool WriteAll(int fd, const unsigned char* p, size_t nLen)
{
    while (nLen > 0) {
        ssize_t n = write(fd, p, nLen);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        nLen -= n;
    }
    return true;
}

bool SyncDirectoryOf(const boost::filesystem::path& path, std::string* pstrError)
{
    boost::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    int fdDir = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir < 0) return Fail("cannot open directory", dir, pstrError);
    if (pfnDirectorySync(fdDir) != 0) {
        int nErr = errno;
        close(fdDir);
        errno = nErr;
        return Fail("cannot sync directory", dir, pstrError);
    }
    close(fdDir);
    return true;
}

} // namespace

bool ReplaceFileAtomic(const boost::filesystem::path& path, const void* pData, size_t nLen, std::string* pstrError,
                       bool fOwnerOnly)
{
    const boost::filesystem::path pathTmp = path.string() + ".new";
    int fd = open(pathTmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, fOwnerOnly ? 0600 : 0666);
    if (fd < 0) return Fail("cannot create", pathTmp, pstrError);
    // A temporary file left by an earlier run keeps its mode through the open, so the mode is set again.
    const bool fModeSet = !fOwnerOnly || fchmod(fd, 0600) == 0;
    if (!fModeSet || !WriteAll(fd, static_cast<const unsigned char*>(pData), nLen) || fsync(fd) != 0) {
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

bool RemoveFileDurably(const boost::filesystem::path& path, std::string* pstrError)
{
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return Fail("cannot remove", path, pstrError);
    return SyncDirectoryOf(path, pstrError);
}

void SetDirectorySync(DirectorySync sync) { pfnDirectorySync = sync ? sync : fsync; }
