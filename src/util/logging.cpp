// debug.log line format: every text that starts a new line is prefixed with the UTC time
// "%Y-%m-%d %H:%M:%S" (".%06d" microseconds under -logtimemicros) and one blank; nothing
// else is added. A text of several lines gets one stamp.
#include "util/logging.h"

#include "util/atomicfile.h"
#include "util/datadir.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <typeinfo>
#include <vector>

bool fPrintToConsole = false;
bool fPrintToDebugLog = true;
bool fLogTimestamps = true;
bool fLogTimeMicros = false;
bool fLogIPs = false;
bool fDebug = false;
std::atomic<bool> fReopenDebugLog{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the hang-up handler needs a lock-free flag");

namespace {

// The stamping decision and the new-line flag change together, for all threads at once.
std::mutex g_mutexStamp;
bool fStartedNewLine = true; // guarded by g_mutexStamp

// The file side of the log. Texts logged before OpenDebugLog wait in vMsgsBeforeOpenLog;
// once the file has been opened (or has failed to open) the list is gone for good.
struct DebugLogFile {
    std::mutex mutex;
    FILE* fileout = nullptr;                                                                // guarded by mutex
    std::unique_ptr<std::list<std::string>> vMsgsBeforeOpenLog{new std::list<std::string>}; // guarded by mutex
};

// Never destroyed: threads that outlive main's statics may still log at exit.
DebugLogFile& LogFile()
{
    static DebugLogFile* pFile = new DebugLogFile();
    return *pFile;
}

boost::filesystem::path DebugLogPath() { return GetDataDir() / DEBUG_LOG_FILENAME; }

FILE* OpenUnbuffered(const boost::filesystem::path& path)
{
    FILE* file = fopen(path.string().c_str(), "a");
    if (file) setbuf(file, nullptr);
    return file;
}

std::string StampText(const std::string& str)
{
    if (!fLogTimestamps) return str;
    std::lock_guard<std::mutex> lock(g_mutexStamp);
    std::string strStamped;
    if (fStartedNewLine) {
        const int64_t nTimeMicros = GetLogTimeMicros();
        strStamped = DateTimeStrFormat("%Y-%m-%d %H:%M:%S", nTimeMicros / 1000000);
        if (fLogTimeMicros) strStamped += strprintf(".%06d", nTimeMicros % 1000000);
        strStamped += ' ';
        strStamped += str;
    } else {
        strStamped = str;
    }
    fStartedNewLine = !str.empty() && str.back() == '\n';
    return strStamped;
}

int WriteToFile(const std::string& strStamped)
{
    DebugLogFile& log = LogFile();
    std::lock_guard<std::mutex> lock(log.mutex);
    if (log.vMsgsBeforeOpenLog) {
        log.vMsgsBeforeOpenLog->push_back(strStamped);
        return strStamped.size();
    }
    if (!log.fileout) return 0; // the file could not be opened: its texts are dropped
    if (fReopenDebugLog.exchange(false)) {
        // A rotator may have moved the file away: start a fresh one. When that fails the
        // old stream stays in use rather than leaving the log without an open file.
        FILE* fileNew = OpenUnbuffered(DebugLogPath());
        if (fileNew) {
            fclose(log.fileout);
            log.fileout = fileNew;
        } else {
            fprintf(stderr, "Error: cannot reopen %s: %s\n", DebugLogPath().string().c_str(), std::strerror(errno));
        }
    }
    return fwrite(strStamped.data(), 1, strStamped.size(), log.fileout);
}

} // namespace

int LogPrintStr(const std::string& str)
{
    if (!fPrintToConsole && !fPrintToDebugLog) return 0;
    const std::string strStamped = StampText(str);
    if (fPrintToConsole) {
        int nWritten = fwrite(strStamped.data(), 1, strStamped.size(), stdout);
        fflush(stdout);
        return nWritten;
    }
    return WriteToFile(strStamped);
}

bool LogAcceptCategory(const char* category)
{
    if (category == nullptr) return true;
    if (!fDebug) return false;
    // Each thread reads the enabled categories once; the options are fixed after start-up.
    thread_local std::unique_ptr<std::set<std::string>> ptrCategory;
    if (!ptrCategory) {
        const std::vector<std::string> vCategories = GetArgs("-debug");
        ptrCategory.reset(new std::set<std::string>(vCategories.begin(), vCategories.end()));
    }
    const std::set<std::string>& setCategories = *ptrCategory;
    return setCategories.count("") != 0 || setCategories.count("1") != 0 || setCategories.count(category) != 0;
}

void PrintExceptionContinue(const std::exception* pex, const char* pszThread)
{
    std::string strReport;
    if (pex)
        strReport = strprintf("EXCEPTION: %s       \n%s       \n%s in %s       \n", typeid(*pex).name(), pex->what(),
                              "corvane", pszThread);
    else
        strReport = strprintf("UNKNOWN EXCEPTION       \n%s in %s       \n", "corvane", pszThread);
    const std::string strMessage = strprintf("\n\n************************\n%s\n", strReport);
    LogPrintStr(strMessage);
    fputs(strMessage.c_str(), stderr);
}

void OpenDebugLog()
{
    DebugLogFile& log = LogFile();
    std::lock_guard<std::mutex> lock(log.mutex);
    assert(log.fileout == nullptr);
    assert(log.vMsgsBeforeOpenLog);
    const boost::filesystem::path path = DebugLogPath();
    log.fileout = OpenUnbuffered(path);
    if (log.fileout) {
        for (const std::string& strMsg : *log.vMsgsBeforeOpenLog)
            fwrite(strMsg.data(), 1, strMsg.size(), log.fileout);
    } else {
        fprintf(stderr, "Error: cannot open %s: %s; logging to the file is off\n", path.string().c_str(),
                std::strerror(errno));
    }
    log.vMsgsBeforeOpenLog.reset();
}

void ShrinkDebugFile()
{
    const boost::filesystem::path path = DebugLogPath();
    FILE* file = fopen(path.string().c_str(), "r");
    if (!file) return;
    if (fseek(file, 0, SEEK_END) != 0 || ftell(file) <= SHRINK_DEBUG_LIMIT_BYTES) {
        fclose(file);
        return;
    }
    std::vector<char> vchTail(SHRINK_DEBUG_KEEP_BYTES, 0);
    fseek(file, -SHRINK_DEBUG_KEEP_BYTES, SEEK_END);
    const size_t nRead = fread(vchTail.data(), 1, vchTail.size(), file);
    fclose(file);
    // Written beside the log and renamed over it, so a crash leaves the old or the new log.
    std::string strError;
    if (!ReplaceFileAtomic(path, vchTail.data(), nRead, &strError))
        fprintf(stderr, "Error: cannot shrink debug log: %s\n", strError.c_str());
}
