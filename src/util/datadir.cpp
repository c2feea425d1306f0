#include "util/datadir.h"

#include "util/atomicfile.h"
#include "util/chainparamsbase.h"
#include "util/sync.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <boost/filesystem/operations.hpp>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <locale>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace {

const int64_t nStartupTime = GetTime();

// Lock order: csPathCached, then cs_args (GetDataDir reads -datadir while holding it).
CCriticalSection csPathCached ACQUIRED_BEFORE(cs_args);
fs::path pathCached GUARDED_BY(csPathCached);
fs::path pathCachedNetSpecific GUARDED_BY(csPathCached);

// The -datadir value made absolute against the working directory; empty stays empty.
fs::path DatadirOption()
{
    const fs::path path(GetArg("-datadir"));
    return path.empty() ? path : fs::absolute(path);
}

// Creates the missing directories of path, each private to the user: they are made before start-up sets its file
// mask, and the data directory holds the wallet, the RPC cookie and the configuration file. Each is durable by name
// before anything is written into it.
void CreatePrivateDirectories(const fs::path& path)
{
    if (path.empty()) return;
    std::string strError;
    if (!CreateDirectoriesDurably(path, &strError, 0700))
        throw fs::filesystem_error(strError, path, boost::system::error_code(errno, boost::system::system_category()));
}

} // namespace

fs::path GetDefaultDataDir()
{
    const char* pszHome = getenv("HOME");
    const fs::path pathHome = (pszHome == nullptr || *pszHome == '\0') ? fs::path("/") : fs::path(pszHome);
    return pathHome / DEFAULT_DATADIR_NAME;
}

fs::path GetDataDir(bool fNetSpecific)
{
    LOCK(csPathCached);
    fs::path& path = fNetSpecific ? pathCachedNetSpecific : pathCached;
    if (!path.empty()) return path;

    if (IsArgSet("-datadir")) {
        path = DatadirOption();
        boost::system::error_code ec;
        // A -datadir must exist already; the next call looks again.
        if (!fs::is_directory(path, ec)) {
            path.clear();
            return path;
        }
    } else {
        path = GetDefaultDataDir();
    }
    if (fNetSpecific && !BaseParams().NetworkSubdir().empty()) path /= BaseParams().NetworkSubdir();

    // The path stays cached even when this throws, so a failure is reported only once.
    CreatePrivateDirectories(path);
    return path;
}

void ClearDatadirCache()
{
    LOCK(csPathCached);
    pathCached.clear();
    pathCachedNetSpecific.clear();
}

fs::path GetPidFile()
{
    fs::path pathPidFile(GetArg("-pid"));
    if (!pathPidFile.is_absolute()) pathPidFile = GetDataDir() / pathPidFile;
    return pathPidFile;
}

bool CreatePidFile(const fs::path& path, pid_t pid)
{
    FILE* file = fopen(path.string().c_str(), "w");
    if (file == nullptr) return false;
    fprintf(file, "%d\n", static_cast<int>(pid));
    return fclose(file) == 0;
}

bool RenameOver(const fs::path& src, const fs::path& dest)
{
    return rename(src.string().c_str(), dest.string().c_str()) == 0;
}

bool TryCreateDirectory(const fs::path& p)
{
    // Returns false for an existing directory and throws for anything else in the way.
    return fs::create_directory(p);
}

bool FileCommit(FILE* file)
{
    if (fflush(file) != 0) return false;
    return fdatasync(fileno(file)) == 0;
}

bool TruncateFile(FILE* file, unsigned int length) { return ftruncate(fileno(file), length) == 0; }

void AllocateFileRange(FILE* file, unsigned int offset, unsigned int length)
{
#ifdef CORVANE_FUZZING_BUILD_UNSAFE
    // Fuzzing only: the fuzz harness makes its block files anew after every input that changed the chain, in a
    // memory-backed TMPDIR where reserving a 16 MiB chunk clears every page of it. The room is only reserved: the
    // node reads a block file only where it wrote, and its test for a file of zeros takes a short file as it takes
    // a reserved one, so nothing the fuzzer tests changes.
    static_cast<void>(file);
    static_cast<void>(offset);
    static_cast<void>(length);
#else
    const uint64_t nEnd = static_cast<uint64_t>(offset) + length;
    posix_fallocate(fileno(file), 0, static_cast<off_t>(nEnd));
#endif
}

int RaiseFileDescriptorLimit(int nMinFD)
{
    struct rlimit limitFD;
    if (getrlimit(RLIMIT_NOFILE, &limitFD) == -1) return nMinFD;
    const rlim_t nWanted = static_cast<rlim_t>(nMinFD < 0 ? 0 : nMinFD);
    if (limitFD.rlim_cur < nWanted) {
        limitFD.rlim_cur = nWanted < limitFD.rlim_max ? nWanted : limitFD.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limitFD);
        getrlimit(RLIMIT_NOFILE, &limitFD);
    }
    // An unlimited or huge limit must not wrap to a negative count.
    return limitFD.rlim_cur > static_cast<rlim_t>(INT_MAX) ? INT_MAX : static_cast<int>(limitFD.rlim_cur);
}

void SetupEnvironment()
{
    try {
        std::locale("");
    } catch (const std::runtime_error&) {
        setenv("LC_ALL", "C", 1);
    }
    // The path library sets up its locale on first use, which is not thread-safe: do it here,
    // keeping the locale it would have chosen.
    const std::locale loc = fs::path::imbue(std::locale::classic());
    fs::path::imbue(loc);
}

bool SetupNetworking() { return true; }

int64_t GetStartupTime() { return nStartupTime; }
