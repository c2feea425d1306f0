// CDBWrapper: one LevelDB database holding serialized keys and values, each value XORed with the database's own
// obfuscation key. The wrapper takes no lock: LevelDB lets any number of threads read, iterate and write one handle
// at once. A CDBBatch or CDBIterator belongs to the thread that made it; an iterator must die before its wrapper.
#ifndef CORVANE_NODE_DBWRAPPER_H
#define CORVANE_NODE_DBWRAPPER_H

#include "primitives/serialize.h"
#include "primitives/streams.h"
#include "util/clientversion.h"

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Only dbwrapper.cpp sees LevelDB's definitions; everything here passes bytes to it.
namespace leveldb {
class Cache;
class FilterPolicy;
class Iterator;
struct Options;
class Status;
class WriteBatch;
} // namespace leveldb

// Thrown for every database failure other than an absent entry or an undecodable value.
class dbwrapper_error : public std::runtime_error
{
public:
    explicit dbwrapper_error(const std::string& msg) : std::runtime_error(msg) {}
};

class CDBWrapper;

namespace dbwrapper_private {

// Does nothing for an ok status; otherwise logs LevelDB's text and throws dbwrapper_error naming the kind of failure.
void HandleError(const leveldb::Status& status);

// The options every database is opened with for a cache of nCacheSize bytes: half of it a block cache (pcache,
// of nCacheSize / 2 bytes) and a quarter the write buffer, key filters from pfilter, no compression.
void SetDatabaseOptions(leveldb::Options& options, size_t nCacheSize, leveldb::Cache* pcache,
                        const leveldb::FilterPolicy* pfilter);

// The key values are XORed with; empty or all zero when they are stored in the clear.
const std::vector<unsigned char>& GetObfuscateKey(const CDBWrapper& w);

// Keys and values are stored in their disk form, each stream sized once before it is filled.
template <typename T> CDataStream Serialized(const T& obj)
{
    CDataStream ss(SERIALIZE_DISK, CLIENT_VERSION);
    ss.reserve(GetSerializeSize(obj, SERIALIZE_DISK, CLIENT_VERSION));
    ss << obj;
    return ss;
}

// Decodes stored bytes after undoing the XOR (none for keys); false when they do not decode as a T.
template <typename T> bool Decode(std::string_view bytes, const std::vector<unsigned char>& vKey, T& value)
{
    try {
        CDataStream ssValue(bytes.begin(), bytes.end(), SERIALIZE_DISK, CLIENT_VERSION);
        ssValue.Xor(vKey);
        ssValue >> value;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace dbwrapper_private

// Puts and deletions that take effect together, all or none, when CDBWrapper::WriteBatch commits them.
class CDBBatch
{
public:
    explicit CDBBatch(const CDBWrapper& parentIn);
    ~CDBBatch();
    CDBBatch(const CDBBatch&) = delete;
    CDBBatch& operator=(const CDBBatch&) = delete;

    template <typename K, typename V> void Write(const K& key, const V& value)
    {
        ssKey.clear();
        ssKey << key;
        ssValue.clear();
        ssValue << value;
        ssValue.Xor(dbwrapper_private::GetObfuscateKey(parent));
        Put(ssKey, ssValue);
    }

    template <typename K> void Erase(const K& key)
    {
        ssKey.clear();
        ssKey << key;
        Delete(ssKey);
    }

    // The bytes that a Write of key and value, or an Erase of key, adds to a batch.
    template <typename K, typename V> static size_t WriteSize(const K& key, const V& value)
    {
        return EntrySize(GetSerializeSize(key, SERIALIZE_DISK, CLIENT_VERSION)) +
               EntrySize(GetSerializeSize(value, SERIALIZE_DISK, CLIENT_VERSION));
    }
    template <typename K> static size_t EraseSize(const K& key)
    {
        return EntrySize(GetSerializeSize(key, SERIALIZE_DISK, CLIENT_VERSION));
    }
    // Makes room for nBytes of writes and erasures (WriteSize, EraseSize) in a batch that holds none yet. A batch
    // that grows by itself is copied whenever it doubles, and during a large flush the copy and the one it came from
    // were resident together: up to three times the batch's bytes.
    void Reserve(size_t nBytes);
    // Adds the entries of other, in their order, after those already here.
    void Append(const CDBBatch& other);
    // Drops every entry and keeps the room they took, for a batch filled again and again.
    void Clear();

    // An entry as the batch holds it: the key, and the value as stored (obfuscated) for a write.
    struct CEntry {
        bool fWrite;
        std::string strKey;
        std::string strValue;
        bool operator==(const CEntry& other) const
        {
            return fWrite == other.fWrite && strKey == other.strKey && strValue == other.strValue;
        }
    };
    // The entries in the order a commit applies them.
    std::vector<CEntry> Entries() const;

private:
    friend class CDBWrapper;

    // A key or value of nBytes in a batch: the bytes behind their length, and the tag of the entry with the key.
    static size_t EntrySize(size_t nBytes) { return 1 + (nBytes < 128 ? 1 : 5) + nBytes; }
    void Put(const CDataStream& ssKeyIn, const CDataStream& ssValueIn);
    void Delete(const CDataStream& ssKeyIn);

    const CDBWrapper& parent;
    const std::unique_ptr<leveldb::WriteBatch> batch;
    // Scratch space for the entry being added, kept from one entry to the next: a flush of a large cache adds
    // a million entries, and the batch copies the bytes anyway.
    CDataStream ssKey{SERIALIZE_DISK, CLIENT_VERSION};
    CDataStream ssValue{SERIALIZE_DISK, CLIENT_VERSION};
};

// A cursor over the whole database in the byte order of the serialized keys. Everything but Seek, SeekToFirst and
// Valid requires Valid().
class CDBIterator
{
public:
    // Takes ownership of the LevelDB iterator.
    CDBIterator(const CDBWrapper& parentIn, leveldb::Iterator* piterIn);
    ~CDBIterator();
    CDBIterator(const CDBIterator&) = delete;
    CDBIterator& operator=(const CDBIterator&) = delete;

    bool Valid() const;
    void SeekToFirst();
    void Next();

    // Moves to the first entry whose key is not below the given one.
    template <typename K> void Seek(const K& key)
    {
        CDataStream ssKey = dbwrapper_private::Serialized(key);
        SeekBytes(std::string_view(ssKey.data(), ssKey.size()));
    }

    template <typename K> bool GetKey(K& key) const { return dbwrapper_private::Decode(KeyBytes(), {}, key); }

    template <typename V> bool GetValue(V& value) const
    {
        return dbwrapper_private::Decode(ValueBytes(), dbwrapper_private::GetObfuscateKey(parent), value);
    }

    // The length of the value as stored.
    unsigned int GetValueSize() const;

private:
    void SeekBytes(std::string_view key);
    std::string_view KeyBytes() const;
    std::string_view ValueBytes() const;

    const CDBWrapper& parent;
    const std::unique_ptr<leveldb::Iterator> piter;
};

class CDBWrapper
{
public:
    // The entry under which a database keeps its own obfuscation key: a NUL byte and "obfuscate_key", stored as a
    // string (0x0E 0x00 "obfuscate_key").
    static const std::string OBFUSCATE_KEY_KEY;
    // The length of a newly made obfuscation key.
    static constexpr unsigned int OBFUSCATE_KEY_NUM_BYTES = 8;

    // Opens the database in the directory, creating it when missing. Half the cache size goes to LevelDB's block
    // cache, a quarter to its write buffer. fMemory keeps the whole database in memory (nothing touches the path);
    // fWipe destroys what was on disk first; fObfuscate gives a new, empty database a random obfuscation key.
    // Throws dbwrapper_error when the database cannot be opened.
    CDBWrapper(const boost::filesystem::path& path, size_t nCacheSize, bool fMemory = false, bool fWipe = false,
               bool fObfuscate = false);
    ~CDBWrapper();
    CDBWrapper(const CDBWrapper&) = delete;
    CDBWrapper& operator=(const CDBWrapper&) = delete;

    // False when the key is absent or its value does not decode as a V.
    template <typename K, typename V> bool Read(const K& key, V& value) const
    {
        CDataStream ssKey = dbwrapper_private::Serialized(key);
        std::string strValue;
        if (!Get(ssKey, strValue)) return false;
        return dbwrapper_private::Decode(strValue, vObfuscateKey, value);
    }

    template <typename K, typename V> bool Write(const K& key, const V& value, bool fSync = false)
    {
        CDBBatch batch(*this);
        batch.Write(key, value);
        return WriteBatch(batch, fSync);
    }

    template <typename K> bool Exists(const K& key) const
    {
        CDataStream ssKey = dbwrapper_private::Serialized(key);
        std::string strValue;
        return Get(ssKey, strValue);
    }

    template <typename K> bool Erase(const K& key, bool fSync = false)
    {
        CDBBatch batch(*this);
        batch.Erase(key);
        return WriteBatch(batch, fSync);
    }

    // Applies the whole batch atomically, synced to disk first when fSync is set. Returns true; failures throw.
    bool WriteBatch(CDBBatch& batch, bool fSync = false);

    // Makes every earlier write durable.
    bool Sync();

    // Approximate bytes on disk of the entries with keys in [keyBegin, keyEnd); data still in the write buffer is
    // not counted.
    template <typename K> uint64_t EstimateSize(const K& keyBegin, const K& keyEnd) const
    {
        CDataStream ssBegin = dbwrapper_private::Serialized(keyBegin);
        CDataStream ssEnd = dbwrapper_private::Serialized(keyEnd);
        return EstimateBytes(ssBegin, ssEnd);
    }

    // Iteration does not fill the block cache, so a full scan does not evict what reads need.
    std::unique_ptr<CDBIterator> NewIterator() const;

    // True when the database holds no entry at all, not even an obfuscation key.
    bool IsEmpty() const;

private:
    friend const std::vector<unsigned char>& dbwrapper_private::GetObfuscateKey(const CDBWrapper& w);
    friend class CDBBatch;

    // LevelDB's handle with its options, cache, filter and environment, in the order they must be freed.
    struct LevelDB;

    // Throws for any failure but an absent key, which gives false.
    bool Get(const CDataStream& ssKey, std::string& strValue) const;
    uint64_t EstimateBytes(const CDataStream& ssBegin, const CDataStream& ssEnd) const;
    std::vector<unsigned char> CreateObfuscateKey() const;
    void SetUpObfuscation(const std::string& strPath, bool fObfuscate);

    const std::unique_ptr<LevelDB> pdb;
    // The database's directory, synced after each synced batch; empty for a database in memory.
    const boost::filesystem::path pathDb;
    // Empty or all zero: values are stored in the clear.
    std::vector<unsigned char> vObfuscateKey;
};

#endif // CORVANE_NODE_DBWRAPPER_H
