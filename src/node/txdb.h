// The two databases of the chain state: the block-tree database (blocks/index: block-index entries, block-file
// statistics, the transaction index and flags) and the coin database (chainstate: the unspent outputs and the
// block they belong to). Neither locks: their writers hold cs_main, and LevelDB lets readers run alongside; the
// one exception is the transaction index's background writer, which has a lock of its own.
//
// Records. A key is one prefix byte and the key's byte form (a hash is its 32 stored bytes, an int 4 bytes
// little-endian, a string a CompactSize length and its bytes); a value is serialized for disk and XORed with the
// database's obfuscation key (the block-tree database has none, so its values are stored as serialized).
//   blocks/index  'b' block hash        CDiskBlockIndex (chain.h)
//                 'f' int32 file number CBlockFileInfo (blockfile.h)
//                 'l'                   int32 number of the last block file in use
//                 'R'                   '1', only while a reindex is in progress
//                 't' txid              CDiskTxPos (blockfile.h)
//                 'F' string name       '1' set, '0' clear ("txindex", "prunedblockfiles")
//   chainstate    'c' txid              CCoins (coins.h)
//                 'B'                   hash of the block whose state the database holds
#ifndef CORVANE_NODE_TXDB_H
#define CORVANE_NODE_TXDB_H

#include "consensus/chain.h"
#include "node/blockfile.h"
#include "node/dbwrapper.h"
#include "primitives/coins.h"
#include "util/sync.h"
#include "util/threadsafety.h"

#include <boost/filesystem/path.hpp>
#include <boost/thread/condition_variable.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

static const char DB_COIN_RECORD = 'c';
static const char DB_BEST_BLOCK = 'B';
static const char DB_BLOCK_RECORD = 'b';
static const char DB_FILE_INFO = 'f';
static const char DB_LAST_BLOCK = 'l';
static const char DB_REINDEX_FLAG = 'R';
static const char DB_TX_POSITION = 't';
static const char DB_NAMED_FLAG = 'F';

// Threads that fill the batch of a large flush of the coin cache, and the entries they take at a time. Each run
// waits in a run batch of its own until it is appended, so that runs done ahead hold a second copy of their bytes:
// few threads and small runs keep that copy to a few MiB.
static const unsigned int COIN_FLUSH_THREADS = 4;
static const size_t COIN_FLUSH_RUN_ENTRIES = 512;

// Fills batch, which holds nothing yet, with every modified entry of mapCoins in key order (a write of its coins, or
// an erasure when fully spent) and then hashBlock, unless zero, as the best block; returns the number of entries.
// Up to nThreads threads serialise runs of that order, and the batch comes out the same, byte for byte, as from one;
// with more than one, each run's outputs are freed once it is in the batch. The entries are left to the caller to
// erase.
size_t FillCoinBatch(const CDBWrapper& db, CDBBatch& batch, CCoinsMap& mapCoins, const uint256& hashBlock,
                     unsigned int nThreads);

// The coin view of the coin database.
class CCoinsViewDB : public CCoinsView
{
protected:
    CDBWrapper db;

public:
    // The database in the data directory's chainstate; a new one gets a random obfuscation key.
    CCoinsViewDB(size_t nCacheSize, bool fMemory = false, bool fWipe = false);
    CCoinsViewDB(const boost::filesystem::path& path, size_t nCacheSize, bool fMemory = false, bool fWipe = false);

    bool GetCoins(const uint256& txid, CCoins& coins) const override;
    bool HaveCoins(const uint256& txid) const override;
    // Zero when none is stored.
    uint256 GetBestBlock() const override;
    // One unsynced batch: every modified entry is written, or erased when fully spent, and hashBlock (unless zero)
    // becomes the best block. Leaves the map empty, its entries' outputs freed as their part of the batch is done.
    bool BatchWrite(CCoinsMap& mapCoins, const uint256& hashBlock) override;
    // A walk over the coin records as they stand now, whatever is written meanwhile.
    std::unique_ptr<CCoinsViewCursor> Cursor() const override;
};

class CCoinsViewDBCursor : public CCoinsViewCursor
{
public:
    CCoinsViewDBCursor(std::unique_ptr<CDBIterator> pIteratorIn, const uint256& hashBlockIn);

    bool GetKey(uint256& txid) const override;
    bool GetValue(CCoins& coins) const override;
    unsigned int GetValueSize() const override;
    bool Valid() const override;
    void Next() override;

private:
    // Reads the key the iterator stands on; prefix 0 past the end or on a key that is not a prefix and a hash.
    void CacheKey();

    std::unique_ptr<CDBIterator> pIterator;
    std::pair<char, uint256> cachedKey;
};

// Transaction-index batches that may wait for the background writer before the connecting thread waits for it.
static const size_t TXINDEX_PENDING_BATCHES = 4;

// The block-index database.
class CBlockTreeDB : public CDBWrapper
{
public:
    // The database in the data directory's blocks/index, without obfuscation.
    CBlockTreeDB(size_t nCacheSize, bool fMemory = false, bool fWipe = false);
    CBlockTreeDB(const boost::filesystem::path& path, size_t nCacheSize, bool fMemory = false, bool fWipe = false);
    // Writes what WriteTxIndexLater still holds before the database closes.
    ~CBlockTreeDB();

    // One synced batch: the statistics of the files given, the last file number, then the entries.
    bool WriteBatchSync(const std::vector<std::pair<int, const CBlockFileInfo*>>& vFileInfo, int nLastFile,
                        const std::vector<const CBlockIndex*>& vBlockInfo);
    bool ReadBlockFileInfo(int nFile, CBlockFileInfo& info);
    bool ReadLastBlockFile(int& nFile);
    bool WriteReindexing(bool fReindexing);
    // Always true; fReindexing tells whether the marker is there.
    bool ReadReindexing(bool& fReindexing);
    // Sees every batch handed to WriteTxIndexLater before it (it waits for them).
    bool ReadTxIndex(const uint256& txid, CDiskTxPos& pos);
    bool WriteTxIndex(const std::vector<std::pair<uint256, CDiskTxPos>>& vect);
    // The transaction index of a connected block, written by a thread of the database's own so that connecting
    // the next block need not wait for the write (unsynced, like WriteTxIndex); the caller waits only while
    // TXINDEX_PENDING_BATCHES batches are already pending. A failure is kept for SyncTxIndex and TxIndexFailed.
    void WriteTxIndexLater(std::vector<std::pair<uint256, CDiskTxPos>> vect);
    // Waits until every batch handed over is written; false once any of them failed. A chain-state flush calls
    // it first, so that the coin database on disk never runs ahead of the index.
    bool SyncTxIndex();
    // Whether a batch handed over failed, without waiting.
    bool TxIndexFailed();
    bool WriteFlag(const std::string& name, bool fValue);
    // False when the flag is absent; a stored byte other than '1' reads as clear.
    bool ReadFlag(const std::string& name, bool& fValue);
    // Whether any block-index record is stored.
    bool HasBlockRecords();
    // Enters every stored entry through insertBlockIndex (hash to entry; null for the zero hash) and fills it in.
    // False, after logging, at the first record that does not decode; the entries read so far stay.
    bool LoadBlockIndexGuts(const std::function<CBlockIndex*(const uint256&)>& insertBlockIndex);

private:
    typedef std::vector<std::pair<uint256, CDiskTxPos>> TxIndexBatch;

    void RunTxIndexWriter();

    CWaitableCriticalSection mutexTxIndex;
    boost::condition_variable cvTxIndex;
    // Oldest first; the front stays until it is written, so an empty queue means every batch is on disk.
    std::deque<TxIndexBatch> queueTxIndex GUARDED_BY(mutexTxIndex);
    bool fTxIndexFailed GUARDED_BY(mutexTxIndex) = false;
    bool fTxIndexStop GUARDED_BY(mutexTxIndex) = false;
    // Started with the first batch handed over.
    std::thread threadTxIndex GUARDED_BY(mutexTxIndex);
};

#endif // CORVANE_NODE_TXDB_H
