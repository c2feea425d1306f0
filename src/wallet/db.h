// The wallet's Berkeley DB storage. One process-wide transactional environment, bitdb, lives in the
// network's data directory, caches one open library handle per database file and counts the CDB handles
// open on each file. A CDB is a short-lived handle on one file that reads, writes and erases serialized
// records, runs one library transaction and walks a cursor. bitdb may be used from any thread (cs_env
// guards its maps, and every open, close and flush of a file); a CDB belongs to the thread that made it.
// Only this module sees the library's own header.
#ifndef CORVANE_WALLET_DB_H
#define CORVANE_WALLET_DB_H

#include "primitives/serialize.h"
#include "primitives/streams.h"
#include "support/allocators/secure.h"
#include "util/clientversion.h"
#include "util/sync.h"

#include <boost/filesystem/path.hpp>

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

class Db;
class DbEnv;
class DbTxn;
class Dbc;

// Where record writes and file operations meet the library. A test installs an injector to make one of them
// fail as a full or broken disk would: a non-zero answer is taken as the library's result and the operation
// is not run. strWhat is the serialized key of a record, or the name of the file being renamed or removed.
enum class DbFaultPoint { PUT, DEL, RENAME, REMOVE };
typedef std::function<int(DbFaultPoint point, const std::string& strWhat)> DbFaultInjector;
// An empty injector (the default) runs everything.
void SetDbFaultInjector(DbFaultInjector injector);

class CDBEnv
{
public:
    // VERIFY_RESULT_LOG_LOST: the file is intact (it verifies outside the environment), but its pages carry log
    // sequence numbers past the end of the environment's log, whose newest files are gone (a power cut can lose
    // the names of log files). Nothing was repaired; ResetLogSequenceNumbers makes it usable as it stands.
    enum VerifyResult { VERIFY_RESULT_OK, VERIFY_RESULT_REPAIRED, VERIFY_RESULT_REPAIR_FAILED, VERIFY_RESULT_LOG_LOST };
    // A salvaged record: key and value bytes, which may hold private keys.
    typedef std::pair<CKeyingMaterial, CKeyingMaterial> KeyValPair;
    typedef bool (*RepairFunction)(CDBEnv& dbenv, const std::string& strFile);

    CDBEnv();
    ~CDBEnv();
    CDBEnv(const CDBEnv&) = delete;
    CDBEnv& operator=(const CDBEnv&) = delete;

    // Opens the environment in a directory (the network's data directory); true at once when it is open.
    bool Open(const boost::filesystem::path& pathEnv);
    // A private environment in memory, with no files at all; throws std::runtime_error when already open.
    void MakeMock();
    // Shuts the environment down; a later Open starts it afresh.
    void Close();
    // Writes back and forgets every file that has no open handle; at shutdown, once no file is left in
    // use, also removes the logs and closes the environment.
    void Flush(bool fShutdown);
    // A checkpoint, then the LSN reset of one file, so that the file no longer needs the log and can be
    // copied or moved. False when the library refused.
    bool CheckpointLSN(const std::string& strFile);
    // Closes the cached library handle of a file; its use count stays.
    void CloseDb(const std::string& strFile);
    // Closes the file's handle and deletes the file through the environment.
    bool RemoveDb(const std::string& strFile);
    // Checks a file that no handle has opened yet; a damaged file is handed to the repair function, an intact one
    // whose log was lost is not (VERIFY_RESULT_LOG_LOST).
    VerifyResult Verify(const std::string& strFile, RepairFunction repair);
    // Detaches a file that no handle has opened yet from a log that lost its newest files: a durable copy of the file
    // as it is goes to strBackup (which must not exist), then every page's log sequence number is reset in place,
    // as the library's loader does, so that the environment opens the file with every record it holds. The
    // environment is started again around it, so that no page of the file stays in its cache. False when the copy
    // or the reset failed; after a failed reset the backup stays.
    bool ResetLogSequenceNumbers(const std::string& strFile, const std::string& strBackup);
    // Reads every record the library can still find in a file that no handle has opened yet. Without
    // fAggressive a damaged file gives false and nothing; with it, the readable records and false.
    bool Salvage(const std::string& strFile, bool fAggressive, std::vector<KeyValPair>& vResult);
    // Puts back a file that a rewrite interrupted by a crash left aside, and removes the rewrite's leftovers
    // (see CDB::Rewrite). Start-up calls it before it verifies the file; the first handle on a file does too.
    // False when a leftover could not be cleared.
    bool RecoverInterruptedRewrite(const std::string& strFile);

    // Creates a new database file in the environment's directory and puts the records into it, byte for byte; a
    // key that is already there keeps its first value. The file is built outside the environment, which never
    // opened it, and is on disk when this returns. False when the file exists or cannot be made, or when the
    // library reports a system error.
    bool WriteRecordsToNewFile(const std::string& strFile, const std::vector<KeyValPair>& vRecords);
    // Puts such a file in the place of a file that no handle has open; the old file stays under strBackup. The
    // old file keeps its name until the new one takes it, so the name never goes missing.
    bool SwapInFile(const std::string& strFile, const std::string& strNew, const std::string& strBackup);
    // Removes a file that the environment never opened (one that WriteRecordsToNewFile left); a missing file is no
    // error.
    bool RemoveStrayFile(const std::string& strFile);

    // A library transaction that does not wait for the disk on commit; null when the library gives none.
    DbTxn* TxnBegin();

    // The open flags the library reports for the environment; 0 while it is closed.
    unsigned int GetOpenFlags();
    bool IsOpen();
    bool IsMock();
    // The directory of the environment; empty before the first Open and in memory.
    std::string GetHomePath();

    // Lock order: wallet -> key store -> cs_env; under it only the leaf locks of the options, the data
    // directory, the log and the fault injector are taken.
    CCriticalSection cs_env;
    // Open CDB handles per file. An entry may stay at 0; only Flush, Rewrite, the flush thread and backup
    // remove one, and only when it is 0.
    std::map<std::string, int> mapFileUseCount GUARDED_BY(cs_env);

private:
    friend class CDB;

    void Reset() EXCLUSIVE_LOCKS_REQUIRED(cs_env);
    void EnvShutdown() EXCLUSIVE_LOCKS_REQUIRED(cs_env);
    // Closes the environment and starts it again on empty logs, so that no record the logs held survives
    // (see CDB::Rewrite). Every file must be idle.
    bool DiscardLogs() EXCLUSIVE_LOCKS_REQUIRED(cs_env);
    // Renames or removes a database file through the environment, as one logged step; its cached handle is
    // closed first.
    bool RenameFile(const std::string& strFrom, const std::string& strTo) EXCLUSIVE_LOCKS_REQUIRED(cs_env);
    bool RemoveFile(const std::string& strFile) EXCLUSIVE_LOCKS_REQUIRED(cs_env);
    bool FileExists(const std::string& strFile) EXCLUSIVE_LOCKS_REQUIRED(cs_env);
    // Puts on disk the names of the environment's directory, after a rename or removal the library made there.
    bool SyncHome() EXCLUSIVE_LOCKS_REQUIRED(cs_env);
    // The library creates its log files without syncing the directory "database": a crash could lose the name of
    // a log file whose records the database files already rely on. Called after every checkpoint, it syncs the
    // directory once the current log file is one whose name is not yet known to be on disk.
    bool MakeLogFileDurable() EXCLUSIVE_LOCKS_REQUIRED(cs_env);

    bool fEnvOpen GUARDED_BY(cs_env);
    bool fInMemory GUARDED_BY(cs_env);
    std::string strHomePath GUARDED_BY(cs_env);
    // The number of the newest log file whose name MakeLogFileDurable put on disk; 0 for none since Open.
    uint32_t nLogFileDurable GUARDED_BY(cs_env);
    // Created in the library's no-exceptions mode: every call returns an error code.
    std::unique_ptr<DbEnv> pDbEnv GUARDED_BY(cs_env);
    // The library's error file, "db.log"; open while the environment is.
    FILE* pErrorFile GUARDED_BY(cs_env);
    // The cached open handle of each file, shared by every CDB on it; null once closed.
    std::map<std::string, std::unique_ptr<Db>> mapOpenDb GUARDED_BY(cs_env);
};

// The one environment of the process.
extern CDBEnv bitdb;

// The dump text of a salvage holds every record, private keys included, as hex: its storage is locked while in
// use and wiped when released.
typedef std::basic_stringstream<char, std::char_traits<char>, secure_allocator<char>> SalvageDumpStream;

// Reads the dump text that the library's salvage writes: the first block of hex key and value lines after
// "HEADER=END", up to "DATA=END". False when the dump ends early or a key has no value; the pairs read before
// stay in vResult.
bool ReadSalvageDump(std::istream& dump, std::vector<CDBEnv::KeyValPair>& vResult);

// An open library cursor, closed when this dies; it must die before the CDB it came from. The library copies each
// record it reads into the cursor's two locked buffers, which grow to the largest record and are reused, so that a
// walk over the file locks memory a few times rather than twice a record.
class CDBCursor
{
public:
    explicit CDBCursor(Dbc* pcursorIn) : pcursor(pcursorIn) {}
    ~CDBCursor();
    CDBCursor(const CDBCursor&) = delete;
    CDBCursor& operator=(const CDBCursor&) = delete;

private:
    friend class CDB;
    Dbc* pcursor;
    CKeyingMaterial vchKey;
    CKeyingMaterial vchValue;
};

// A handle on one database file of bitdb. Keys and values travel serialized in their disk form; every buffer
// that passes to or from the library is wiped before it is released, since values may hold private keys.
class CDB
{
public:
    // Cursor moves and results, numbered as the library numbers them (db.cpp checks them against its header).
    static constexpr unsigned int CURSOR_GET_BOTH = 8;
    static constexpr unsigned int CURSOR_GET_BOTH_RANGE = 10;
    static constexpr unsigned int CURSOR_NEXT = 16;
    static constexpr unsigned int CURSOR_SET = 26;
    static constexpr unsigned int CURSOR_SET_RANGE = 27;
    static constexpr int RESULT_NOTFOUND = -30988;

    // Mode: 'r' reads only; '+' or 'w' also writes; 'c' creates a missing file, whose "version" record is then
    // written. Throws std::runtime_error when the environment or the file does not open. An empty file name
    // gives a handle without a database, on which every record operation fails.
    explicit CDB(const std::string& strFilename, const char* pszMode = "r+", bool fFlushOnCloseIn = true);
    ~CDB() { Close(); }
    CDB(const CDB&) = delete;
    CDB& operator=(const CDB&) = delete;

    // Aborts an open transaction, flushes when asked to at construction and stops counting against the file.
    void Close();
    // Checkpoints the environment: always after writes, after reads only once -dblogsize megabytes of log or
    // a minute have passed. Nothing while a transaction is open.
    void Flush();

    // False when the record is missing or its value does not decode as a T.
    template <typename K, typename T> bool Read(const K& key, T& value)
    {
        CDataStream ssKey = SerializeKey(key);
        CDataStream ssValue(SERIALIZE_DISK, CLIENT_VERSION);
        if (!ReadBytes(ssKey, ssValue)) return false;
        try {
            ssValue >> value;
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    // Without fOverwrite an existing record is kept and the write fails.
    template <typename K, typename T> bool Write(const K& key, const T& value, bool fOverwrite = true)
    {
        assert(!fNoWrites && "Write called on database in read-only mode");
        CDataStream ssKey = SerializeKey(key);
        CDataStream ssValue(SERIALIZE_DISK, CLIENT_VERSION);
        ssValue.reserve(10000);
        ssValue << value;
        return WriteBytes(ssKey, ssValue, fOverwrite);
    }

    // Erasing a missing record succeeds.
    template <typename K> bool Erase(const K& key)
    {
        assert(!fNoWrites && "Erase called on database in read-only mode");
        return EraseBytes(SerializeKey(key));
    }

    template <typename K> bool Exists(const K& key) { return ExistsBytes(SerializeKey(key)); }

    // Null when the handle has no database or the library refuses.
    std::unique_ptr<CDBCursor> OpenCursor();
    // Moves the cursor and fills both streams with the record it lands on; the SET moves take their key
    // (and the GET_BOTH moves their value) from the unread part of the streams. Returns the library's code:
    // 0, RESULT_NOTFOUND at the end, or another error.
    int ReadAtCursor(CDBCursor& cursor, CDataStream& ssKey, CDataStream& ssValue, unsigned int nFlags = CURSOR_NEXT);

    // One transaction at a time; every record operation of the handle joins it until commit or abort.
    bool BeginDbTxn();
    bool CommitDbTxn();
    bool AbortDbTxn();

    // Copies every record of a file into a fresh file and puts the copy in its place: the file shrinks, the
    // records whose keys begin with pszSkip are left out, "version" becomes this client's, and no byte of a
    // record erased earlier stays in the file, its logs or the environment's region files. Waits until no
    // handle is open on any file of bitdb; the caller must hold none.
    //
    // The old file is moved aside under <file>.rewrite.old before the copy, <file>.rewrite, is renamed in,
    // and removed only after that, so a failure or crash never leaves the wallet without a file:
    // RecoverInterruptedRewrite puts the old file back when the copy is not in place yet. False unless all of
    // it was done, the discarding of the logs included: old records may then still be on disk.
    static bool Rewrite(const std::string& strFile, const char* pszSkip = nullptr);

protected:
    Db* pDb;               // borrowed from bitdb's cache; null without a database
    std::string strDbFile; // the file this handle counts against
    DbTxn* pActiveTxn;
    bool fNoWrites;
    bool fFlushAtClose;

private:
    template <typename K> static CDataStream SerializeKey(const K& key)
    {
        CDataStream ssKey(SERIALIZE_DISK, CLIENT_VERSION);
        ssKey.reserve(1000);
        ssKey << key;
        return ssKey;
    }

    bool ReadBytes(const CDataStream& ssKey, CDataStream& ssValue);
    bool WriteBytes(const CDataStream& ssKey, const CDataStream& ssValue, bool fOverwrite);
    bool EraseBytes(const CDataStream& ssKey);
    bool ExistsBytes(const CDataStream& ssKey);
    static bool RewriteIdle(const std::string& strFile, const char* pszSkip) EXCLUSIVE_LOCKS_REQUIRED(bitdb.cs_env);
};

// The names Rewrite gives its copy and the old file it moves aside.
std::string RewriteCopyName(const std::string& strFile);
std::string RewriteOldName(const std::string& strFile);

// The Berkeley DB library's own version text, as the debug window shows it.
std::string BerkeleyDatabaseVersion();

#endif // CORVANE_WALLET_DB_H
