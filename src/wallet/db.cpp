#include "wallet/db.h"

#include "util/atomicfile.h"
#include "util/datadir.h"
#include "util/logging.h"
#include "util/tinyformat.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>

#include <db_cxx.h>
#include <malloc.h>
#include <sys/stat.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// Files of the environment, all in its home directory (the network's data directory):
//   <file>               each database file, one B-tree sub-database "main" of serialized key/value records
//   database/            the transaction log files; removed at an orderly shutdown
//   database.discard/    logs being removed; moved aside whole first, so that a crash during the removal never
//                        leaves a log directory with gaps (removed by the next Open)
//   db.log               the library's error messages, appended
//   __db.NNN             region files, only without -privdb; removed when the environment closes
//   <file>.rewrite       the copy a rewrite is building
//   <file>.rewrite.old   the old file a rewrite has moved aside until its copy is in place
// The library syncs the files it writes but none of the directories it creates, renames or removes files in: every
// name it makes is put on disk here, the data directory's after each rename or removal and once "database" exists,
// the log directory's after a checkpoint that finds a log file it has not seen before.

namespace fs = boost::filesystem;

static_assert(CDB::CURSOR_GET_BOTH == DB_GET_BOTH && CDB::CURSOR_GET_BOTH_RANGE == DB_GET_BOTH_RANGE &&
                  CDB::CURSOR_NEXT == DB_NEXT && CDB::CURSOR_SET == DB_SET && CDB::CURSOR_SET_RANGE == DB_SET_RANGE,
              "cursor moves as the library numbers them");
static_assert(CDB::RESULT_NOTFOUND == DB_NOTFOUND, "the library's not-found code");

CDBEnv bitdb;

namespace {

// Guarded by its own mutex: tests install it while no database work runs, handles of any thread read it.
CWaitableCriticalSection csFaultInjector;
DbFaultInjector faultInjector GUARDED_BY(csFaultInjector);

int InjectedFault(DbFaultPoint point, const std::string& strWhat)
{
    DbFaultInjector injector;
    {
        LOCK(csFaultInjector);
        injector = faultInjector;
    }
    return injector ? injector(point, strWhat) : 0;
}

std::string KeyText(const CDataStream& ssKey) { return std::string(ssKey.begin(), ssKey.end()); }

// A library buffer handed back in malloc'd memory: wiped, then freed.
void FreeLibraryBuffer(Dbt& dat)
{
    if (dat.get_data() == nullptr) return;
    memory_cleanse(dat.get_data(), dat.get_size());
    free(dat.get_data());
    dat.set_data(nullptr);
}

Dbt DbtOf(const CDataStream& ss) { return Dbt(const_cast<char*>(ss.data()), static_cast<u_int32_t>(ss.size())); }

// Hex digit pairs into bytes; white space before a pair is skipped and the first character that does not
// begin a complete pair ends the bytes.
CKeyingMaterial ParseHexSecret(const SecureString& str)
{
    CKeyingMaterial vch;
    vch.reserve(str.size() / 2);
    auto it = str.begin();
    while (true) {
        while (it != str.end() && IsSpace(*it))
            ++it;
        if (it == str.end() || it + 1 == str.end()) break;
        const signed char c1 = HexDigit(*it), c2 = HexDigit(*(it + 1));
        if (c1 < 0 || c2 < 0) break;
        vch.push_back(static_cast<unsigned char>((c1 << 4) | c2));
        it += 2;
    }
    return vch;
}

// Every block the library allocates starts zeroed and is wiped when it gives it back. Its buffers carry
// records, private keys among them, and a database page it allocates is cleared only in its header, so memory
// that once held a record could otherwise reach a page of another file.
void* ZeroedAlloc(size_t nSize) { return calloc(1, nSize != 0 ? nSize : 1); }

void WipingFree(void* p)
{
    if (p == nullptr) return;
    memory_cleanse(p, malloc_usable_size(p));
    free(p);
}

void* WipingRealloc(void* p, size_t nSize)
{
    if (p == nullptr) return ZeroedAlloc(nSize);
    void* pNew = ZeroedAlloc(nSize);
    if (pNew == nullptr) return nullptr;
    memcpy(pNew, p, std::min(malloc_usable_size(p), nSize));
    WipingFree(p);
    return pNew;
}

// Process-wide, and in force before the library makes its first handle.
void InstallLibraryAllocator()
{
    static std::once_flag flag;
    std::call_once(flag, [] {
        db_env_set_func_malloc(ZeroedAlloc);
        db_env_set_func_realloc(WipingRealloc);
        db_env_set_func_free(WipingFree);
    });
}

// Removes the log directory of an environment that is shut down. It is renamed in one step before it is emptied:
// recovery refuses a log with gaps, and start-up would then keep the whole directory aside, old records and all.
bool RemoveLogDir(const fs::path& pathHome)
{
    const fs::path pathDiscard = pathHome / "database.discard";
    boost::system::error_code ec;
    fs::remove_all(pathDiscard, ec);
    if (!ec && fs::exists(pathHome / "database", ec)) fs::rename(pathHome / "database", pathDiscard, ec);
    if (!ec) fs::remove_all(pathDiscard, ec);
    if (ec) LogPrintf("Cannot remove the logs in %s: %s\n", pathHome.string(), ec.message());
    if (ec) return false;
    // Until the data directory is on disk, a crash can bring the old logs back, with every record they held.
    std::string strError;
    if (SyncDirectory(pathHome, &strError)) return true;
    LogPrintf("Cannot remove the logs in %s: %s\n", pathHome.string(), strError);
    return false;
}

// Allocations the leak checker of a sanitizer build is not to report: Berkeley DB frees none of them on some of its
// failure paths, and the memory is the library's, not ours to free. Nothing outside such a build.
class CLibraryAllocationsNotLeaks
{
public:
#if defined(__SANITIZE_ADDRESS__)
    CLibraryAllocationsNotLeaks() { __lsan_disable(); }
    ~CLibraryAllocationsNotLeaks() { __lsan_enable(); }
#else
    CLibraryAllocationsNotLeaks() {}
#endif
    CLibraryAllocationsNotLeaks(const CLibraryAllocationsNotLeaks&) = delete;
    CLibraryAllocationsNotLeaks& operator=(const CLibraryAllocationsNotLeaks&) = delete;
};

// The library's own checks of a file outside any environment: its pages alone, without the log.
bool VerifiesOutsideEnvironment(const fs::path& path, FILE* pErrorFile)
{
    Db db(nullptr, DB_CXX_NO_EXCEPTIONS);
    db.set_errfile(pErrorFile);
    return db.verify(path.string().c_str(), nullptr, nullptr, 0) == 0;
}

} // namespace

void SetDbFaultInjector(DbFaultInjector injector)
{
    LOCK(csFaultInjector);
    faultInjector = std::move(injector);
}

std::string RewriteCopyName(const std::string& strFile) { return strFile + ".rewrite"; }
std::string RewriteOldName(const std::string& strFile) { return strFile + ".rewrite.old"; }

//
// CDBEnv
//

CDBEnv::CDBEnv() : fEnvOpen(false), fInMemory(false), nLogFileDurable(0), pErrorFile(nullptr)
{
    InstallLibraryAllocator();
    LOCK(cs_env);
    Reset();
}

CDBEnv::~CDBEnv()
{
    LOCK(cs_env);
    EnvShutdown();
    pDbEnv.reset();
}

void CDBEnv::Reset()
{
    pDbEnv.reset(new DbEnv(DB_CXX_NO_EXCEPTIONS));
    fEnvOpen = false;
    fInMemory = false;
}

void CDBEnv::EnvShutdown()
{
    if (!fEnvOpen) return;
    // A database handle must not outlive its environment.
    for (auto& entry : mapOpenDb) {
        if (entry.second) entry.second->close(0);
        entry.second.reset();
    }
    fEnvOpen = false;
    const int ret = pDbEnv->close(0);
    if (ret != 0)
        LogPrintf("CDBEnv::EnvShutdown: Error %d shutting down database environment: %s\n", ret, DbEnv::strerror(ret));
    if (!fInMemory) DbEnv(static_cast<u_int32_t>(DB_CXX_NO_EXCEPTIONS)).remove(strHomePath.c_str(), 0);
    if (pErrorFile != nullptr) fclose(pErrorFile);
    pErrorFile = nullptr;
    // A closed library environment cannot be opened again; a fresh one can.
    Reset();
}

bool CDBEnv::Open(const fs::path& pathEnv)
{
    LOCK(cs_env);
    if (fEnvOpen) return true;
    boost::this_thread::interruption_point();

    strHomePath = pathEnv.string();
    // Logs whose removal a crash cut short are no longer needed by any file.
    boost::system::error_code ec;
    fs::remove_all(pathEnv / "database.discard", ec);
    const fs::path pathLogDir = pathEnv / "database";
    TryCreateDirectory(pathLogDir);
    const fs::path pathErrorFile = pathEnv / "db.log";
    LogPrintf("CDBEnv::Open: LogDir=%s ErrorFile=%s\n", pathLogDir.string(), pathErrorFile.string());

    unsigned int nEnvFlags = 0;
    if (GetBoolArg("-privdb")) nEnvFlags |= DB_PRIVATE;

    pDbEnv->set_lg_dir(pathLogDir.string().c_str());
    pDbEnv->set_cachesize(0, 0x100000, 1); // 1 MiB holds the wallet file alone
    pDbEnv->set_lg_bsize(0x10000);
    pDbEnv->set_lg_max(1048576);
    pDbEnv->set_lk_max_locks(40000);
    pDbEnv->set_lk_max_objects(40000);
    pErrorFile = fopen(pathErrorFile.string().c_str(), "a");
    pDbEnv->set_errfile(pErrorFile);
    pDbEnv->set_flags(DB_AUTO_COMMIT, 1);
    pDbEnv->set_flags(DB_TXN_WRITE_NOSYNC, 1);
    pDbEnv->log_set_config(DB_LOG_AUTO_REMOVE, 1);
    int ret = 0;
    {
        // An open that recovers and fails (logs that do not reach the files) leaks a region record of the library's.
        const CLibraryAllocationsNotLeaks scope;
        ret = pDbEnv->open(strHomePath.c_str(),
                           DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD |
                               DB_RECOVER | nEnvFlags,
                           S_IRUSR | S_IWUSR);
    }
    if (ret != 0) {
        // A library environment whose open failed must be discarded; a retry gets a fresh one.
        pDbEnv->close(0);
        if (pErrorFile != nullptr) fclose(pErrorFile);
        pErrorFile = nullptr;
        Reset();
        return error("CDBEnv::Open: Error %d opening database environment: %s\n", ret, DbEnv::strerror(ret));
    }
    fEnvOpen = true;
    fInMemory = false;
    // At every open, not only the one that made the log directory: a crash may have come between an earlier
    // creation and its sync. Recovery may have started a log file already.
    nLogFileDurable = 0;
    if (!SyncHome()) {
        EnvShutdown();
        return error("CDBEnv::Open: the database directories in %s are not on disk", strHomePath);
    }
    MakeLogFileDurable();
    return true;
}

void CDBEnv::MakeMock()
{
    LOCK(cs_env);
    if (fEnvOpen) throw std::runtime_error("CDBEnv::MakeMock: Already initialized");
    boost::this_thread::interruption_point();
    LogPrint("db", "CDBEnv::MakeMock\n");

    pDbEnv->set_cachesize(1, 0, 1);
    pDbEnv->set_lg_bsize(10485760 * 4);
    pDbEnv->set_lg_max(10485760);
    pDbEnv->set_lk_max_locks(10000);
    pDbEnv->set_lk_max_objects(10000);
    pDbEnv->set_flags(DB_AUTO_COMMIT, 1);
    pDbEnv->log_set_config(DB_LOG_IN_MEMORY, 1);
    const int ret = pDbEnv->open(
        nullptr, DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD | DB_PRIVATE,
        S_IRUSR | S_IWUSR);
    if (ret > 0) throw std::runtime_error(strprintf("CDBEnv::MakeMock: Error %d opening database environment.", ret));
    fEnvOpen = true;
    fInMemory = true;
}

void CDBEnv::Close()
{
    LOCK(cs_env);
    EnvShutdown();
}

void CDBEnv::CloseDb(const std::string& strFile)
{
    LOCK(cs_env);
    auto it = mapOpenDb.find(strFile);
    if (it == mapOpenDb.end() || !it->second) return;
    it->second->close(0);
    it->second.reset();
}

bool CDBEnv::CheckpointLSN(const std::string& strFile)
{
    LOCK(cs_env);
    if (!fEnvOpen) return false;
    int ret = pDbEnv->txn_checkpoint(0, 0, 0);
    if (ret == 0) MakeLogFileDurable();
    if (ret == 0 && !fInMemory) ret = pDbEnv->lsn_reset(strFile.c_str(), 0);
    if (ret != 0) LogPrintf("CDBEnv::CheckpointLSN: %s: %s\n", strFile, DbEnv::strerror(ret));
    return ret == 0;
}

void CDBEnv::Flush(bool fShutdown)
{
    const int64_t nStart = GetTimeMillis();
    LOCK(cs_env);
    LogPrint("db", "CDBEnv::Flush: Flush(%s)%s\n", fShutdown ? "true" : "false",
             fEnvOpen ? "" : " database not started");
    if (!fEnvOpen) return;
    for (auto it = mapFileUseCount.begin(); it != mapFileUseCount.end();) {
        const std::string strFile = it->first;
        LogPrint("db", "CDBEnv::Flush: Flushing %s (refcount = %d)...\n", strFile, it->second);
        if (it->second != 0) {
            ++it;
            continue;
        }
        CloseDb(strFile);
        LogPrint("db", "CDBEnv::Flush: %s checkpoint\n", strFile);
        pDbEnv->txn_checkpoint(0, 0, 0);
        LogPrint("db", "CDBEnv::Flush: %s detach\n", strFile);
        if (!fInMemory) pDbEnv->lsn_reset(strFile.c_str(), 0);
        LogPrint("db", "CDBEnv::Flush: %s closed\n", strFile);
        it = mapFileUseCount.erase(it);
    }
    MakeLogFileDurable();
    LogPrint("db", "CDBEnv::Flush: Flush(%s)%s took %15dms\n", fShutdown ? "true" : "false",
             fEnvOpen ? "" : " database not started", GetTimeMillis() - nStart);
    if (fShutdown && mapFileUseCount.empty()) {
        char** listp = nullptr;
        pDbEnv->log_archive(&listp, DB_ARCH_REMOVE);
        free(listp);
        const bool fWasInMemory = fInMemory;
        const std::string strHome = strHomePath;
        EnvShutdown();
        if (!fWasInMemory) RemoveLogDir(strHome);
    }
}

bool CDBEnv::RemoveDb(const std::string& strFile)
{
    LOCK(cs_env);
    return RemoveFile(strFile);
}

bool CDBEnv::FileExists(const std::string& strFile)
{
    if (fInMemory || strHomePath.empty()) return false;
    boost::system::error_code ec;
    return fs::exists(fs::path(strHomePath) / strFile, ec);
}

bool CDBEnv::RenameFile(const std::string& strFrom, const std::string& strTo)
{
    CloseDb(strFrom);
    int ret = InjectedFault(DbFaultPoint::RENAME, strFrom);
    if (ret == 0) ret = pDbEnv->dbrename(nullptr, strFrom.c_str(), nullptr, strTo.c_str(), DB_AUTO_COMMIT);
    if (ret != 0) LogPrintf("Cannot rename %s to %s: %s\n", strFrom, strTo, DbEnv::strerror(ret));
    return ret == 0 && SyncHome();
}

bool CDBEnv::RemoveFile(const std::string& strFile)
{
    CloseDb(strFile);
    int ret = InjectedFault(DbFaultPoint::REMOVE, strFile);
    if (ret == 0) ret = pDbEnv->dbremove(nullptr, strFile.c_str(), nullptr, DB_AUTO_COMMIT);
    if (ret != 0) LogPrintf("Cannot remove %s: %s\n", strFile, DbEnv::strerror(ret));
    return ret == 0 && SyncHome();
}

bool CDBEnv::SyncHome()
{
    if (fInMemory) return true;
    std::string strError;
    if (SyncDirectory(fs::path(strHomePath), &strError)) return true;
    LogPrintf("%s\n", strError);
    return false;
}

bool CDBEnv::MakeLogFileDurable()
{
    if (!fEnvOpen || fInMemory) return true;
    DB_LOG_STAT* pStat = nullptr;
    const int ret = pDbEnv->log_stat(&pStat, 0);
    if (ret != 0 || pStat == nullptr) {
        LogPrintf("CDBEnv: cannot read the state of the log in %s: %s\n", strHomePath, DbEnv::strerror(ret));
        return false;
    }
    const uint32_t nFile = pStat->st_cur_file;
    free(pStat);
    if (nFile == nLogFileDurable) return true;
    // The library counts a log file as current before its first record creates it; its name is synced then.
    const fs::path pathLogDir = fs::path(strHomePath) / "database";
    boost::system::error_code ec;
    if (!fs::exists(pathLogDir / strprintf("log.%010u", nFile), ec)) return true;
    std::string strError;
    if (!SyncDirectory(pathLogDir, &strError)) {
        LogPrintf("CDBEnv: %s\n", strError);
        return false;
    }
    nLogFileDurable = nFile;
    return true;
}

bool CDBEnv::RecoverInterruptedRewrite(const std::string& strFile)
{
    LOCK(cs_env);
    if (!fEnvOpen || fInMemory) return true;
    const std::string strOld = RewriteOldName(strFile);
    const std::string strCopy = RewriteCopyName(strFile);
    bool fCleared = true;
    if (FileExists(strOld)) {
        if (FileExists(strFile)) {
            // The copy was already in place; only the old file was still to go.
            LogPrintf("Removing %s, left by an interrupted rewrite of %s\n", strOld, strFile);
            fCleared = RemoveFile(strOld) && fCleared;
        } else {
            LogPrintf("Restoring %s from %s, left by an interrupted rewrite\n", strFile, strOld);
            fCleared = RenameFile(strOld, strFile) && fCleared;
        }
    }
    if (FileExists(strCopy)) {
        LogPrintf("Removing %s, left by an interrupted rewrite of %s\n", strCopy, strFile);
        // A copy cut short may not even be a database the library can open to remove.
        if (!RemoveFile(strCopy)) {
            boost::system::error_code ec;
            fs::remove(fs::path(strHomePath) / strCopy, ec);
            fCleared = !ec && fCleared;
        }
    }
    return fCleared;
}

CDBEnv::VerifyResult CDBEnv::Verify(const std::string& strFile, RepairFunction repair)
{
    LOCK(cs_env);
    assert(mapFileUseCount.count(strFile) == 0);
    RecoverInterruptedRewrite(strFile);
    Db db(pDbEnv.get(), 0);
    const int result = db.verify(strFile.c_str(), nullptr, nullptr, 0);
    if (result == 0) return VERIFY_RESULT_OK;
    // Inside the environment the library also checks each page's log sequence number against the end of the log;
    // a file that passes every other check has lost only its log, and a salvage (which reads through the
    // environment too) would find nothing in it.
    if (VerifiesOutsideEnvironment(fs::path(strHomePath) / strFile, pErrorFile)) {
        LogPrintf("%s is intact, but its pages run past the end of the database log in %s: the log has lost its "
                  "newest files\n",
                  strFile, (fs::path(strHomePath) / "database").string());
        return VERIFY_RESULT_LOG_LOST;
    }
    if (repair == nullptr) return VERIFY_RESULT_REPAIR_FAILED;
    return repair(*this, strFile) ? VERIFY_RESULT_REPAIRED : VERIFY_RESULT_REPAIR_FAILED;
}

bool CDBEnv::ResetLogSequenceNumbers(const std::string& strFile, const std::string& strBackup)
{
    LOCK(cs_env);
    if (!fEnvOpen || fInMemory) return false;
    assert(mapFileUseCount.count(strFile) == 0);
    const std::string strHome = strHomePath;
    std::string strError;
    if (!CopyFileDurably(fs::path(strHome) / strFile, fs::path(strHome) / strBackup, &strError))
        return error("CDBEnv::ResetLogSequenceNumbers: no backup of %s: %s", strFile, strError);
    // The verify may have left pages of the file, as they were, in the environment's cache.
    EnvShutdown();
    // The environment refuses to open a file that runs past its log, so the reset runs in one of a cache alone, with
    // no log to compare with; closing the file in it writes every page back and forces the file to disk.
    int ret = 0;
    {
        DbEnv envReset(DB_CXX_NO_EXCEPTIONS);
        ret = envReset.open(strHome.c_str(), DB_CREATE | DB_INIT_MPOOL | DB_PRIVATE, S_IRUSR | S_IWUSR);
        if (ret == 0) ret = envReset.lsn_reset(strFile.c_str(), 0);
        envReset.close(0);
    }
    const bool fReopened = Open(strHome);
    if (ret != 0)
        return error("CDBEnv::ResetLogSequenceNumbers: %s: %s (the file as it was is saved as %s)", strFile,
                     DbEnv::strerror(ret), strBackup);
    LogPrintf("The log sequence numbers of %s were reset; the file as it was is saved as %s\n", strFile, strBackup);
    return fReopened;
}

bool ReadSalvageDump(std::istream& dump, std::vector<CDBEnv::KeyValPair>& vResult)
{
    // Format: a header of "name=value" lines up to "HEADER=END", then per record a line with the key and a
    // line with the value, each in hex after one blank, then "DATA=END".
    SecureString strLine;
    while (!dump.eof() && strLine != "HEADER=END")
        std::getline(dump, strLine);
    SecureString strKeyHex;
    SecureString strValueHex;
    while (!dump.eof() && strKeyHex != "DATA=END") {
        std::getline(dump, strKeyHex);
        if (strKeyHex == "DATA=END" || dump.eof()) break;
        std::getline(dump, strValueHex);
        if (strValueHex == "DATA=END") {
            LogPrintf("CDBEnv::Salvage: WARNING: Number of keys in data does not match number of values.\n");
            break;
        }
        vResult.emplace_back(ParseHexSecret(strKeyHex), ParseHexSecret(strValueHex));
    }
    if (strKeyHex != "DATA=END") {
        LogPrintf("CDBEnv::Salvage: WARNING: Unexpected end of file while reading salvage output.\n");
        return false;
    }
    return true;
}

bool CDBEnv::Salvage(const std::string& strFile, bool fAggressive, std::vector<KeyValPair>& vResult)
{
    LOCK(cs_env);
    assert(mapFileUseCount.count(strFile) == 0);
    // An aggressive salvage assumes damage: it also gives back records erased from the file's pages, under
    // placeholder keys where it cannot pair them, and a wallet erases records all the time (a key handed out leaves
    // the pool). A file the library reads without an error is therefore salvaged plainly first, which gives exactly
    // its records; only one with errors is read aggressively. (A library handle is of no use after one verify.)
    if (fAggressive && Db(pDbEnv.get(), 0).verify(strFile.c_str(), nullptr, nullptr, 0) == 0) {
        SalvageDumpStream strPlainDump;
        std::vector<KeyValPair> vPlain;
        if (Db(pDbEnv.get(), 0).verify(strFile.c_str(), nullptr, &strPlainDump, DB_SALVAGE) == 0 &&
            ReadSalvageDump(strPlainDump, vPlain)) {
            vResult.insert(vResult.end(), vPlain.begin(), vPlain.end());
            return true;
        }
    }
    u_int32_t nFlags = DB_SALVAGE;
    if (fAggressive) nFlags |= DB_AGGRESSIVE;

    SalvageDumpStream strDump;
    Db db(pDbEnv.get(), 0);
    const int result = db.verify(strFile.c_str(), nullptr, &strDump, nFlags);
    if (result == DB_VERIFY_BAD) {
        LogPrintf("CDBEnv::Salvage: Database salvage found errors, all data may not be recoverable.\n");
        if (!fAggressive) {
            LogPrintf("CDBEnv::Salvage: Rerun with aggressive mode to ignore errors and continue.\n");
            return false;
        }
    } else if (result != 0) {
        LogPrintf("CDBEnv::Salvage: Database salvage failed with result %d.\n", result);
        return false;
    }
    if (!ReadSalvageDump(strDump, vResult)) return false;
    return result == 0;
}

bool CDBEnv::WriteRecordsToNewFile(const std::string& strFile, const std::vector<KeyValPair>& vRecords)
{
    LOCK(cs_env);
    if (!fEnvOpen || fInMemory) return false;
    // In a cache of its own, as a rewrite's copy: the environment's logs then hold none of these records, and the
    // file can be put in place by a plain rename.
    Db dbCopy(nullptr, DB_CXX_NO_EXCEPTIONS);
    const std::string strPath = (fs::path(strHomePath) / strFile).string();
    int ret = FileExists(strFile) ? EEXIST : 0;
    if (ret == 0) ret = dbCopy.open(nullptr, strPath.c_str(), "main", DB_BTREE, DB_CREATE | DB_EXCL, 0);
    if (ret != 0) {
        LogPrintf("Cannot create database file %s\n", strFile);
        return false;
    }
    bool fSuccess = true;
    for (const KeyValPair& row : vRecords) {
        CKeyingMaterial vchKey(row.first);
        CKeyingMaterial vchValue(row.second);
        Dbt datKey(vchKey.data(), vchKey.size());
        Dbt datValue(vchValue.data(), vchValue.size());
        int ret2 = InjectedFault(DbFaultPoint::PUT, std::string(vchKey.begin(), vchKey.end()));
        if (ret2 == 0) ret2 = dbCopy.put(nullptr, &datKey, &datValue, DB_NOOVERWRITE);
        // The library's own refusals (a key seen twice) are negative; a positive result is a system error.
        if (ret2 > 0) fSuccess = false;
    }
    // Closing writes the cache back and forces the file to disk.
    if (dbCopy.close(0) != 0) fSuccess = false;
    return fSuccess;
}

bool CDBEnv::SwapInFile(const std::string& strFile, const std::string& strNew, const std::string& strBackup)
{
    LOCK(cs_env);
    if (!fEnvOpen || fInMemory) return false;
    CloseDb(strFile);
    const fs::path pathHome(strHomePath);
    std::string strError;
    if (!LinkFileDurably(pathHome / strFile, pathHome / strBackup, &strError) ||
        !RenameFileDurably(pathHome / strNew, pathHome / strFile, &strError)) {
        LogPrintf("Cannot put %s in the place of %s: %s\n", strNew, strFile, strError);
        return false;
    }
    return true;
}

bool CDBEnv::RemoveStrayFile(const std::string& strFile)
{
    LOCK(cs_env);
    if (!fEnvOpen || fInMemory) return true;
    std::string strError;
    if (RemoveFileDurably(fs::path(strHomePath) / strFile, &strError)) return true;
    LogPrintf("%s\n", strError);
    return false;
}

DbTxn* CDBEnv::TxnBegin()
{
    LOCK(cs_env);
    if (!fEnvOpen) return nullptr;
    DbTxn* ptxn = nullptr;
    const int ret = pDbEnv->txn_begin(nullptr, &ptxn, DB_TXN_WRITE_NOSYNC);
    if (ret != 0 || ptxn == nullptr) return nullptr;
    return ptxn;
}

bool CDBEnv::DiscardLogs()
{
    if (!fEnvOpen || fInMemory) return true;
    for (auto& entry : mapOpenDb) {
        if (entry.second) entry.second->close(0);
        entry.second.reset();
    }
    bool fDetached = pDbEnv->txn_checkpoint(0, 0, DB_FORCE) == 0;
    for (const auto& entry : mapFileUseCount) {
        assert(entry.second == 0);
        if (FileExists(entry.first) && pDbEnv->lsn_reset(entry.first.c_str(), 0) != 0) fDetached = false;
    }
    if (!fDetached) return error("CDBEnv::DiscardLogs: a file did not detach from the log; the logs stay");
    const std::string strHome = strHomePath;
    EnvShutdown();
    if (!RemoveLogDir(strHome)) return error("CDBEnv::DiscardLogs: the logs in %s stay", strHome);
    return Open(strHome);
}

unsigned int CDBEnv::GetOpenFlags()
{
    LOCK(cs_env);
    if (!fEnvOpen) return 0;
    u_int32_t nFlags = 0;
    pDbEnv->get_open_flags(&nFlags);
    return nFlags;
}

bool CDBEnv::IsOpen()
{
    LOCK(cs_env);
    return fEnvOpen;
}

bool CDBEnv::IsMock()
{
    LOCK(cs_env);
    return fInMemory;
}

std::string CDBEnv::GetHomePath()
{
    LOCK(cs_env);
    return strHomePath;
}

//
// CDBCursor
//

CDBCursor::~CDBCursor()
{
    if (pcursor != nullptr) pcursor->close();
}

//
// CDB
//

CDB::CDB(const std::string& strFilename, const char* pszMode, bool fFlushOnCloseIn)
    : pDb(nullptr), pActiveTxn(nullptr), fNoWrites(true), fFlushAtClose(fFlushOnCloseIn)
{
    fNoWrites = strchr(pszMode, '+') == nullptr && strchr(pszMode, 'w') == nullptr;
    if (strFilename.empty()) return;
    const bool fCreate = strchr(pszMode, 'c') != nullptr;
    u_int32_t nFlags = DB_THREAD;
    if (fCreate) nFlags |= DB_CREATE;

    LOCK(bitdb.cs_env);
    if (!bitdb.Open(GetDataDir())) throw std::runtime_error("CDB: Failed to open database environment.");

    strDbFile = strFilename;
    ++bitdb.mapFileUseCount[strDbFile];
    std::unique_ptr<Db>& pCached = bitdb.mapOpenDb[strDbFile];
    pDb = pCached.get();
    if (pDb != nullptr) return;

    // No handle is open on the file, so a crash in the middle of a rewrite can be cleaned up now.
    bitdb.RecoverInterruptedRewrite(strDbFile);
    auto pNew = std::make_unique<Db>(bitdb.pDbEnv.get(), 0);
    const bool fInMemory = bitdb.fInMemory;
    int ret = 0;
    if (fInMemory) {
        ret = pNew->get_mpf()->set_flags(DB_MPOOL_NOFILE, 1);
        if (ret != 0) {
            --bitdb.mapFileUseCount[strDbFile];
            strDbFile.clear();
            pDb = nullptr;
            throw std::runtime_error(
                strprintf("CDB: Failed to configure for no temp file backing for database %s", strFilename));
        }
    }
    ret = pNew->open(nullptr, fInMemory ? nullptr : strFilename.c_str(), fInMemory ? strFilename.c_str() : "main",
                     DB_BTREE, nFlags, 0);
    if (ret != 0) {
        pNew.reset();
        --bitdb.mapFileUseCount[strDbFile];
        strDbFile.clear();
        pDb = nullptr;
        throw std::runtime_error(strprintf("CDB: Error %d, can't open database %s", ret, strFilename));
    }
    pDb = pNew.get();
    if (fCreate && !Exists(std::string("version"))) {
        const bool fTmp = fNoWrites;
        fNoWrites = false;
        Write(std::string("version"), CLIENT_VERSION);
        fNoWrites = fTmp;
    }
    pCached = std::move(pNew);
}

void CDB::Close()
{
    if (pDb == nullptr) return;
    if (pActiveTxn != nullptr) pActiveTxn->abort();
    pActiveTxn = nullptr;
    pDb = nullptr;
    if (fFlushAtClose) Flush();
    LOCK(bitdb.cs_env);
    --bitdb.mapFileUseCount[strDbFile];
}

void CDB::Flush()
{
    if (pActiveTxn != nullptr) return;
    // Reading alone never forces a checkpoint unless enough log has gathered or a minute has passed.
    u_int32_t nKBytes = 0;
    u_int32_t nMinutes = 0;
    if (fNoWrites) {
        const int64_t nLogSize = std::max<int64_t>(0, GetIntArg("-dblogsize"));
        nKBytes = static_cast<u_int32_t>(std::min<int64_t>(nLogSize * 1024, std::numeric_limits<u_int32_t>::max()));
        nMinutes = 1;
    }
    LOCK(bitdb.cs_env);
    if (!bitdb.fEnvOpen) return;
    // The checkpoint forces the records of every commit so far to disk: after it the answer to a write may go out,
    // once the name of the log file holding those records is on disk too.
    bitdb.pDbEnv->txn_checkpoint(nKBytes, nMinutes, 0);
    bitdb.MakeLogFileDurable();
}

bool CDB::ReadBytes(const CDataStream& ssKey, CDataStream& ssValue)
{
    if (pDb == nullptr) return false;
    Dbt datKey = DbtOf(ssKey);
    Dbt datValue;
    datValue.set_flags(DB_DBT_MALLOC);
    const int ret = pDb->get(pActiveTxn, &datKey, &datValue, 0);
    const bool fFound = ret == 0 && datValue.get_data() != nullptr;
    if (fFound) ssValue.write(static_cast<const char*>(datValue.get_data()), datValue.get_size());
    if (ret == 0) FreeLibraryBuffer(datValue);
    return fFound;
}

bool CDB::WriteBytes(const CDataStream& ssKey, const CDataStream& ssValue, bool fOverwrite)
{
    if (pDb == nullptr) return false;
    if (InjectedFault(DbFaultPoint::PUT, KeyText(ssKey)) != 0) return false;
    Dbt datKey = DbtOf(ssKey);
    Dbt datValue = DbtOf(ssValue);
    return pDb->put(pActiveTxn, &datKey, &datValue, fOverwrite ? 0 : DB_NOOVERWRITE) == 0;
}

bool CDB::EraseBytes(const CDataStream& ssKey)
{
    if (pDb == nullptr) return false;
    if (InjectedFault(DbFaultPoint::DEL, KeyText(ssKey)) != 0) return false;
    Dbt datKey = DbtOf(ssKey);
    const int ret = pDb->del(pActiveTxn, &datKey, 0);
    return ret == 0 || ret == DB_NOTFOUND;
}

bool CDB::ExistsBytes(const CDataStream& ssKey)
{
    if (pDb == nullptr) return false;
    Dbt datKey = DbtOf(ssKey);
    return pDb->exists(pActiveTxn, &datKey, 0) == 0;
}

std::unique_ptr<CDBCursor> CDB::OpenCursor()
{
    if (pDb == nullptr) return nullptr;
    Dbc* pcursor = nullptr;
    const int ret = pDb->cursor(nullptr, &pcursor, 0);
    if (ret != 0 || pcursor == nullptr) return nullptr;
    return std::make_unique<CDBCursor>(pcursor);
}

namespace {

// The first record buffer of a cursor; a larger record grows it.
const size_t CURSOR_BUFFER_BYTES = 4096;

// Points dat at the reused buffer, holding the bytes of pssIn when the move reads them (a key or value to look for).
void PointAtBuffer(Dbt& dat, CKeyingMaterial& vchBuffer, const CDataStream* pssIn)
{
    const size_t nIn = pssIn ? pssIn->size() : 0;
    if (vchBuffer.size() < std::max(nIn, CURSOR_BUFFER_BYTES)) vchBuffer.resize(std::max(nIn, CURSOR_BUFFER_BYTES));
    if (pssIn) std::copy(pssIn->begin(), pssIn->end(), reinterpret_cast<char*>(vchBuffer.data()));
    dat.set_data(vchBuffer.data());
    dat.set_size(static_cast<u_int32_t>(nIn));
    dat.set_ulen(static_cast<u_int32_t>(vchBuffer.size()));
    dat.set_flags(DB_DBT_USERMEM);
}

} // namespace

int CDB::ReadAtCursor(CDBCursor& cursor, CDataStream& ssKey, CDataStream& ssValue, unsigned int nFlags)
{
    const bool fKeyIn =
        nFlags == DB_SET || nFlags == DB_SET_RANGE || nFlags == DB_GET_BOTH || nFlags == DB_GET_BOTH_RANGE;
    const bool fValueIn = nFlags == DB_GET_BOTH || nFlags == DB_GET_BOTH_RANGE;
    Dbt datKey;
    Dbt datValue;
    PointAtBuffer(datKey, cursor.vchKey, fKeyIn ? &ssKey : nullptr);
    PointAtBuffer(datValue, cursor.vchValue, fValueIn ? &ssValue : nullptr);
    int ret = cursor.pcursor->get(&datKey, &datValue, nFlags);
    if (ret == DB_BUFFER_SMALL) {
        // The cursor has not moved: the buffers grow to the sizes the library asks for (keeping the bytes passed in)
        // and the move is made again.
        if (datKey.get_size() > cursor.vchKey.size()) cursor.vchKey.resize(datKey.get_size());
        if (datValue.get_size() > cursor.vchValue.size()) cursor.vchValue.resize(datValue.get_size());
        PointAtBuffer(datKey, cursor.vchKey, fKeyIn ? &ssKey : nullptr);
        PointAtBuffer(datValue, cursor.vchValue, fValueIn ? &ssValue : nullptr);
        ret = cursor.pcursor->get(&datKey, &datValue, nFlags);
    }
    if (ret != 0) return ret;
    ssKey.SetType(SERIALIZE_DISK);
    ssKey.clear();
    ssKey.write(static_cast<const char*>(datKey.get_data()), datKey.get_size());
    ssValue.SetType(SERIALIZE_DISK);
    ssValue.clear();
    ssValue.write(static_cast<const char*>(datValue.get_data()), datValue.get_size());
    return 0;
}

bool CDB::BeginDbTxn()
{
    if (pDb == nullptr || pActiveTxn != nullptr) return false;
    DbTxn* ptxn = bitdb.TxnBegin();
    if (ptxn == nullptr) return false;
    pActiveTxn = ptxn;
    return true;
}

bool CDB::CommitDbTxn()
{
    if (pDb == nullptr || pActiveTxn == nullptr) return false;
    const int ret = pActiveTxn->commit(0);
    pActiveTxn = nullptr;
    return ret == 0;
}

bool CDB::AbortDbTxn()
{
    if (pDb == nullptr || pActiveTxn == nullptr) return false;
    const int ret = pActiveTxn->abort();
    pActiveTxn = nullptr;
    return ret == 0;
}

bool CDB::Rewrite(const std::string& strFile, const char* pszSkip)
{
    while (true) {
        {
            LOCK(bitdb.cs_env);
            const bool fAnyInUse =
                std::any_of(bitdb.mapFileUseCount.begin(), bitdb.mapFileUseCount.end(),
                            [](const std::pair<const std::string, int>& e) { return e.second != 0; });
            if (!fAnyInUse) return RewriteIdle(strFile, pszSkip);
        }
        MilliSleep(100);
    }
}

namespace {

// Copies the records of an open source handle into a new database; false at the first failure.
bool CopyRecords(CDB& dbSource, Db& dbCopy, const char* pszSkip)
{
    std::unique_ptr<CDBCursor> pcursor = dbSource.OpenCursor();
    if (!pcursor) return false;
    static const char VERSION_KEY[] = "\x07version";
    const size_t nSkip = pszSkip ? strlen(pszSkip) : 0;
    while (true) {
        CDataStream ssKey(SERIALIZE_DISK, CLIENT_VERSION);
        CDataStream ssValue(SERIALIZE_DISK, CLIENT_VERSION);
        const int ret = dbSource.ReadAtCursor(*pcursor, ssKey, ssValue);
        if (ret == DB_NOTFOUND) return true;
        if (ret != 0) return false;
        if (pszSkip && memcmp(ssKey.data(), pszSkip, std::min(ssKey.size(), nSkip)) == 0) continue;
        if (ssKey.size() >= 8 && memcmp(ssKey.data(), VERSION_KEY, 8) == 0) {
            ssValue.clear();
            ssValue << CLIENT_VERSION;
        }
        if (InjectedFault(DbFaultPoint::PUT, KeyText(ssKey)) != 0) return false;
        Dbt datKey = DbtOf(ssKey);
        Dbt datValue = DbtOf(ssValue);
        if (dbCopy.put(nullptr, &datKey, &datValue, DB_NOOVERWRITE) != 0) return false;
    }
}

} // namespace

bool CDB::RewriteIdle(const std::string& strFile, const char* pszSkip)
{
    if (bitdb.fInMemory) return error("CDB::Rewrite: %s lives in memory, there is no file to rewrite", strFile);
    bitdb.CloseDb(strFile);
    bitdb.CheckpointLSN(strFile);
    bitdb.mapFileUseCount.erase(strFile);
    LogPrintf("CDB::Rewrite: Rewriting %s...\n", strFile);
    const std::string strCopy = RewriteCopyName(strFile);
    const std::string strOld = RewriteOldName(strFile);

    bool fSuccess = true;
    try {
        // Opening the source also clears what an earlier rewrite may have left, its copy included.
        CDB db(strFile, "r");
        // The copy is built outside the environment, in a cache of its own: the library clears only the header
        // of a page it allocates, and a cache buffer that once held a page of the old file would carry that
        // page's erased records into the copy.
        Db dbCopy(nullptr, DB_CXX_NO_EXCEPTIONS);
        const std::string strCopyPath = (fs::path(bitdb.strHomePath) / strCopy).string();
        // Exclusive, and never added to a stale file: records of an earlier copy must not mix into this one.
        int ret = bitdb.FileExists(strCopy) ? EEXIST : 0;
        if (ret == 0) ret = dbCopy.open(nullptr, strCopyPath.c_str(), "main", DB_BTREE, DB_CREATE | DB_EXCL, 0);
        if (ret != 0) {
            LogPrintf("CDB::Rewrite: Can't create database file %s\n", strCopy);
            fSuccess = false;
        }
        if (fSuccess) fSuccess = CopyRecords(db, dbCopy, pszSkip);
        db.Close();
        bitdb.CloseDb(strFile);
        if (dbCopy.close(0) != 0) fSuccess = false;
    } catch (const std::exception& e) {
        LogPrintf("CDB::Rewrite: %s\n", e.what());
        fSuccess = false;
    }

    // The old file goes aside first and is removed only once the copy is in its place, so that a failure
    // here never leaves the wallet without its file.
    bool fCopyInPlace = false;
    if (fSuccess) {
        fSuccess = bitdb.RenameFile(strFile, strOld);
        if (fSuccess) {
            fCopyInPlace = bitdb.RenameFile(strCopy, strFile);
            if (!fCopyInPlace) {
                fSuccess = false;
                if (!bitdb.RenameFile(strOld, strFile))
                    LogPrintf("CDB::Rewrite: %s stays as %s until the next start\n", strFile, strOld);
            }
        }
    }
    if (fCopyInPlace && !bitdb.RemoveFile(strOld)) fSuccess = false;
    if (!fCopyInPlace && bitdb.FileExists(strCopy)) bitdb.RemoveFile(strCopy);
    if (!fSuccess) {
        LogPrintf("CDB::Rewrite: Failed to rewrite database file %s\n", strCopy);
        return false;
    }
    // The logs (and, without -privdb, the region files) still hold every record the old file ever had,
    // erased ones included: start the environment again on empty logs. Until that is done the rewrite has not
    // done its work.
    if (!bitdb.DiscardLogs()) {
        LogPrintf("CDB::Rewrite: the logs still hold old records of %s\n", strFile);
        return false;
    }
    return true;
}

std::string BerkeleyDatabaseVersion() { return DbEnv::version(nullptr, nullptr, nullptr); }
