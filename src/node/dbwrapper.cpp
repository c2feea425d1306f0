// What the wrapper stores in LevelDB:
//   key    the key's disk serialization (CLIENT_VERSION), never obfuscated, so LevelDB orders entries by those bytes
//   value  the value's disk serialization with byte i XORed with byte (i mod n) of the n-byte obfuscation key
// plus one entry of its own: key 0E 00 "obfuscate_key" (OBFUSCATE_KEY_KEY as a string), value the obfuscation key as
// a byte vector (08 and 8 key bytes), written in the clear while the key in force is still all zero. A database
// gets a key only when it is created empty with obfuscation asked for; any other keeps values in the clear.
#include "node/dbwrapper.h"

#include "primitives/random.h"
#include "util/atomicfile.h"
#include "util/logging.h"
#include "util/utilstrencodings.h"

#include <leveldb/cache.h>
#include <leveldb/db.h>
#include <leveldb/env.h>
#include <leveldb/filter_policy.h>
#include <leveldb/helpers/memenv.h>
#include <leveldb/iterator.h>
#include <leveldb/options.h>
#include <leveldb/status.h>
#include <leveldb/write_batch.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

leveldb::Slice ToSlice(const CDataStream& ss) { return leveldb::Slice(ss.data(), ss.size()); }
std::string_view ToView(const leveldb::Slice& slice) { return std::string_view(slice.data(), slice.size()); }

leveldb::Status FileError(const std::string& strName, int nErrno)
{
    return nErrno == ENOENT ? leveldb::Status::NotFound(strName, std::strerror(nErrno))
                            : leveldb::Status::IOError(strName, std::strerror(nErrno));
}

// A table file read with pread. It holds its descriptor while the database keeps the table open, and the database
// keeps at most max_open_files of them open.
class CPreadFile : public leveldb::RandomAccessFile
{
public:
    CPreadFile(std::string strNameIn, int fdIn) : strName(std::move(strNameIn)), fd(fdIn) {}
    ~CPreadFile() override { close(fd); }

    leveldb::Status Read(uint64_t nOffset, size_t nBytes, leveldb::Slice* pResult, char* scratch) const override
    {
        size_t nRead = 0;
        while (nRead < nBytes) {
            const ssize_t n = pread(fd, scratch + nRead, nBytes - nRead, static_cast<off_t>(nOffset + nRead));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                *pResult = leveldb::Slice(scratch, 0);
                return FileError(strName, errno);
            }
            if (n == 0) break; // the end of the file: the caller finds the short read
            nRead += static_cast<size_t>(n);
        }
        *pResult = leveldb::Slice(scratch, nRead);
        return leveldb::Status::OK();
    }

private:
    const std::string strName;
    const int fd;
};

// The environment of the databases on disk: LevelDB's own, except that table files are read with pread instead of
// being mapped. LevelDB maps up to a thousand tables whole, and every page a lookup touches then counts in the
// process's resident memory, which so grows with the databases however small -dbcache is; read, the pages stay in
// the kernel's page cache only.
class CPreadEnv : public leveldb::EnvWrapper
{
public:
    CPreadEnv() : leveldb::EnvWrapper(leveldb::Env::Default()) {}

    leveldb::Status NewRandomAccessFile(const std::string& strName, leveldb::RandomAccessFile** ppResult) override
    {
        *ppResult = nullptr;
        const int fd = open(strName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return FileError(strName, errno);
        *ppResult = new CPreadFile(strName, fd); // owned by the caller, as LevelDB's interface has it
        return leveldb::Status::OK();
    }
};

// Shared by every database on disk, like the default environment it wraps; the databases are closed at shutdown,
// before it goes.
leveldb::Env* DiskEnv()
{
    static CPreadEnv env;
    return &env;
}

} // namespace

// Members die in reverse order: the database first, then the filter, the block cache and the environment, which it
// uses until it is closed.
struct CDBWrapper::LevelDB {
    std::unique_ptr<leveldb::Env> penv; // only for an in-memory database
    std::unique_ptr<leveldb::Cache> pblockCache;
    std::unique_ptr<const leveldb::FilterPolicy> pfilterPolicy;
    leveldb::Options options;
    leveldb::ReadOptions readoptions;
    leveldb::ReadOptions iteroptions;
    leveldb::WriteOptions writeoptions;
    leveldb::WriteOptions syncoptions;
    std::unique_ptr<leveldb::DB> pdb;

    explicit LevelDB(size_t nCacheSize)
        : pblockCache(leveldb::NewLRUCache(nCacheSize / 2)), pfilterPolicy(leveldb::NewBloomFilterPolicy(10))
    {
        readoptions.verify_checksums = true;
        readoptions.fill_cache = true;
        iteroptions.verify_checksums = true;
        iteroptions.fill_cache = false;
        writeoptions.sync = false;
        syncoptions.sync = true;
        dbwrapper_private::SetDatabaseOptions(options, nCacheSize, pblockCache.get(), pfilterPolicy.get());
    }
};

namespace dbwrapper_private {

void HandleError(const leveldb::Status& status)
{
    if (status.ok()) return;
    LogPrintf("%s\n", status.ToString());
    if (status.IsCorruption()) throw dbwrapper_error("Database corrupted");
    if (status.IsIOError()) throw dbwrapper_error("Database I/O error");
    if (status.IsNotFound()) throw dbwrapper_error("Database entry missing");
    throw dbwrapper_error("Unknown database error");
}

void SetDatabaseOptions(leveldb::Options& options, size_t nCacheSize, leveldb::Cache* pcache,
                        const leveldb::FilterPolicy* pfilter)
{
    options.block_cache = pcache;
    options.write_buffer_size = nCacheSize / 4;
    options.filter_policy = pfilter;
    options.compression = leveldb::kNoCompression;
    options.max_open_files = 64;
    options.paranoid_checks = true;
    options.create_if_missing = true;
}

const std::vector<unsigned char>& GetObfuscateKey(const CDBWrapper& w) { return w.vObfuscateKey; }

} // namespace dbwrapper_private

const std::string CDBWrapper::OBFUSCATE_KEY_KEY("\000obfuscate_key", 14);

CDBWrapper::CDBWrapper(const boost::filesystem::path& path, size_t nCacheSize, bool fMemory, bool fWipe,
                       bool fObfuscate)
    : pdb(std::make_unique<LevelDB>(nCacheSize)), pathDb(fMemory ? boost::filesystem::path() : path)
{
    const std::string strPath = path.string();
    if (fMemory) {
        pdb->penv.reset(leveldb::NewMemEnv(leveldb::Env::Default()));
        pdb->options.env = pdb->penv.get();
    } else {
        pdb->options.env = DiskEnv();
        if (fWipe) {
            LogPrintf("Wiping LevelDB in %s\n", strPath);
            dbwrapper_private::HandleError(leveldb::DestroyDB(strPath, pdb->options));
        }
        // The store syncs the entries of its own directory, never that directory's entry in its parent (nor the
        // parent's own, for the block index one level further down).
        std::string strError;
        if (!CreateDirectoriesDurably(path, &strError)) throw dbwrapper_error(strError);
        LogPrintf("Opening LevelDB in %s\n", strPath);
    }
    leveldb::DB* pdbOpened = nullptr;
    const leveldb::Status status = leveldb::DB::Open(pdb->options, strPath, &pdbOpened);
    pdb->pdb.reset(pdbOpened);
    dbwrapper_private::HandleError(status);
    LogPrintf("Opened LevelDB successfully\n");
    SetUpObfuscation(strPath, fObfuscate);
}

CDBWrapper::~CDBWrapper() = default;

void CDBWrapper::SetUpObfuscation(const std::string& strPath, bool fObfuscate)
{
    // The key entry is read through the all-zero key, i.e. as stored. A half-decoded entry must not leave garbage
    // in force, so it is decoded aside.
    vObfuscateKey.assign(OBFUSCATE_KEY_NUM_BYTES, 0);
    std::vector<unsigned char> vStored;
    if (Read(OBFUSCATE_KEY_KEY, vStored)) {
        vObfuscateKey = vStored;
    } else if (fObfuscate && IsEmpty()) {
        const std::vector<unsigned char> vNewKey = CreateObfuscateKey();
        Write(OBFUSCATE_KEY_KEY, vNewKey);
        vObfuscateKey = vNewKey;
        LogPrintf("Wrote new obfuscate key for %s: %s\n", strPath, HexStr(vObfuscateKey));
    }
    LogPrintf("Using obfuscation key for %s: %s\n", strPath, HexStr(vObfuscateKey));
}

std::vector<unsigned char> CDBWrapper::CreateObfuscateKey() const
{
    std::vector<unsigned char> vKey(OBFUSCATE_KEY_NUM_BYTES);
    GetRandBytes(vKey.data(), OBFUSCATE_KEY_NUM_BYTES);
    return vKey;
}

bool CDBWrapper::Get(const CDataStream& ssKey, std::string& strValue) const
{
    const leveldb::Status status = pdb->pdb->Get(pdb->readoptions, ToSlice(ssKey), &strValue);
    if (status.ok()) return true;
    if (status.IsNotFound()) return false;
    LogPrintf("LevelDB read failure: %s\n", status.ToString());
    dbwrapper_private::HandleError(status);
    return false; // not reached: the status is not ok
}

bool CDBWrapper::WriteBatch(CDBBatch& batch, bool fSync)
{
    dbwrapper_private::HandleError(pdb->pdb->Write(fSync ? pdb->syncoptions : pdb->writeoptions, batch.batch.get()));
    // The store takes a batch whole into its table in memory, past the write buffer's size, and sets that table
    // aside to be written out only when the next write comes, which for a flush of the coin cache is the next
    // flush: until then the table holds about as much memory as the cache did. An empty batch, which changes
    // nothing, makes it go now, in the background.
    if (batch.batch->ApproximateSize() > pdb->options.write_buffer_size) {
        leveldb::WriteBatch empty;
        dbwrapper_private::HandleError(pdb->pdb->Write(pdb->writeoptions, &empty));
    }
    // The store syncs the log it writes a synced batch to, but that log's name only once a later change of its
    // manifest syncs the directory: a log begun since then, and the batch in it, could be lost by name.
    if (fSync && !pathDb.empty()) {
        std::string strError;
        if (!SyncDirectory(pathDb, &strError)) {
            LogPrintf("%s\n", strError);
            throw dbwrapper_error("Database I/O error");
        }
    }
    return true;
}

bool CDBWrapper::Sync()
{
    CDBBatch batch(*this);
    return WriteBatch(batch, true);
}

uint64_t CDBWrapper::EstimateBytes(const CDataStream& ssBegin, const CDataStream& ssEnd) const
{
    const leveldb::Range range(ToSlice(ssBegin), ToSlice(ssEnd));
    uint64_t nSize = 0;
    pdb->pdb->GetApproximateSizes(&range, 1, &nSize);
    return nSize;
}

std::unique_ptr<CDBIterator> CDBWrapper::NewIterator() const
{
    return std::make_unique<CDBIterator>(*this, pdb->pdb->NewIterator(pdb->iteroptions));
}

bool CDBWrapper::IsEmpty() const
{
    std::unique_ptr<CDBIterator> pcursor = NewIterator();
    pcursor->SeekToFirst();
    return !pcursor->Valid();
}

CDBBatch::CDBBatch(const CDBWrapper& parentIn) : parent(parentIn), batch(std::make_unique<leveldb::WriteBatch>()) {}

CDBBatch::~CDBBatch() = default;

void CDBBatch::Put(const CDataStream& ssKeyIn, const CDataStream& ssValueIn)
{
    batch->Put(ToSlice(ssKeyIn), ToSlice(ssValueIn));
}

void CDBBatch::Delete(const CDataStream& ssKeyIn) { batch->Delete(ToSlice(ssKeyIn)); }

void CDBBatch::Reserve(size_t nBytes)
{
    assert(batch->ApproximateSize() == leveldb::WriteBatch().ApproximateSize());
    if (nBytes == 0) return;
    // The batch offers no reserve of its own, but a clear keeps its room: one put of at least nBytes grows it
    // once. The bytes put are read from a mapping never written, which the kernel backs with its page of zeros.
    void* pZeros = mmap(nullptr, nBytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Only a saving: a batch without room grows as it always did.
    if (pZeros == MAP_FAILED) return;
    batch->Put(leveldb::Slice(), leveldb::Slice(static_cast<const char*>(pZeros), nBytes));
    munmap(pZeros, nBytes);
    batch->Clear();
}

void CDBBatch::Append(const CDBBatch& other) { batch->Append(*other.batch); }

void CDBBatch::Clear() { batch->Clear(); }

std::vector<CDBBatch::CEntry> CDBBatch::Entries() const
{
    class CCollector : public leveldb::WriteBatch::Handler
    {
    public:
        std::vector<CEntry> vEntries;
        void Put(const leveldb::Slice& key, const leveldb::Slice& value) override
        {
            vEntries.push_back({true, key.ToString(), value.ToString()});
        }
        void Delete(const leveldb::Slice& key) override { vEntries.push_back({false, key.ToString(), std::string()}); }
    };
    CCollector collector;
    dbwrapper_private::HandleError(batch->Iterate(&collector));
    return std::move(collector.vEntries);
}

CDBIterator::CDBIterator(const CDBWrapper& parentIn, leveldb::Iterator* piterIn) : parent(parentIn), piter(piterIn) {}

CDBIterator::~CDBIterator() = default;

bool CDBIterator::Valid() const { return piter->Valid(); }

void CDBIterator::SeekToFirst() { piter->SeekToFirst(); }

void CDBIterator::Next() { piter->Next(); }

void CDBIterator::SeekBytes(std::string_view key) { piter->Seek(leveldb::Slice(key.data(), key.size())); }

std::string_view CDBIterator::KeyBytes() const { return ToView(piter->key()); }

std::string_view CDBIterator::ValueBytes() const { return ToView(piter->value()); }

unsigned int CDBIterator::GetValueSize() const { return piter->value().size(); }
