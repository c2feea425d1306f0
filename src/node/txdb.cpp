#include "node/txdb.h"

#include "crypto/common.h"
#include "util/datadir.h"
#include "util/logging.h"
#include "util/threadutil.h"

#include <boost/filesystem/path.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace fs = boost::filesystem;

namespace {

typedef std::pair<char, uint256> HashKey;

// A changed entry of a flush, with its key's first eight bytes read so that integer order is byte order.
struct CFlushEntry {
    uint64_t nPrefix;
    CCoinsMap::iterator it;
};

// Large batches go to the database in key order. The database files each entry into its in-memory table by a
// search from the top, and an entry next to the one before finds most of that path still in the processor's cache,
// where random order waits on memory at every step.
//
// The changed entries of a flush, in that order. The walk over the map asks for each node two steps ahead, as its
// entries lie scattered over memory; the sort compares the prefixes kept beside the entries and goes to the entries
// themselves only on a tie.
std::vector<CFlushEntry> ChangedInKeyOrder(CCoinsMap& mapCoins)
{
    std::vector<CFlushEntry> vChanged;
    vChanged.reserve(mapCoins.size());
    for (CCoinsMap::iterator it = mapCoins.begin(); it != mapCoins.end(); ++it) {
        CCoinsMap::iterator itAhead = it;
        if (++itAhead != mapCoins.end() && ++itAhead != mapCoins.end()) __builtin_prefetch(&*itAhead);
        if (it->second.flags & CCoinsCacheEntry::COINS_ENTRY_MODIFIED)
            vChanged.push_back({ReadBE64(it->first.begin()), it});
    }
    std::sort(vChanged.begin(), vChanged.end(), [](const CFlushEntry& a, const CFlushEntry& b) {
        return a.nPrefix != b.nPrefix ? a.nPrefix < b.nPrefix : a.it->first < b.it->first;
    });
    return vChanged;
}

// The bytes of a batch of vChanged, from every COUNTED_ENTRY_STEP-th entry (the key order mixes them well) with an
// eighth more: counting every entry took a third of a large flush. A batch that outgrows its room grows as it would
// have without it.
size_t EstimatedBatchBytes(const std::vector<CFlushEntry>& vChanged)
{
    static const size_t COUNTED_ENTRY_STEP = 8;
    size_t nCounted = 0;
    size_t nBytes = 0;
    for (size_t i = 0; i < vChanged.size(); i += COUNTED_ENTRY_STEP) {
        const HashKey key(DB_COIN_RECORD, vChanged[i].it->first);
        const CCoins& coins = vChanged[i].it->second.coins;
        nBytes += coins.IsPruned() ? CDBBatch::EraseSize(key) : CDBBatch::WriteSize(key, coins);
        nCounted++;
    }
    if (nCounted == 0) return 0;
    return static_cast<size_t>(static_cast<double>(nBytes) / nCounted * vChanged.size() * 9 / 8);
}

// Puts vChanged[nBegin, nEnd) into batch in that order, each a write of its coins or, when fully spent, an erasure.
// Entries and their outputs lie scattered, and each is asked for a few entries ahead of its turn.
void AddRun(CDBBatch& batch, const std::vector<CFlushEntry>& vChanged, size_t nBegin, size_t nEnd)
{
    for (size_t i = nBegin; i < nEnd; i++) {
        if (i + 4 < nEnd) __builtin_prefetch(&*vChanged[i + 4].it);
        if (i + 2 < nEnd) __builtin_prefetch(vChanged[i + 2].it->second.coins.vout.data());
        const CCoinsMap::const_iterator it = vChanged[i].it;
        if (it->second.coins.IsPruned()) {
            batch.Erase(HashKey(DB_COIN_RECORD, it->first));
        } else {
            batch.Write(HashKey(DB_COIN_RECORD, it->first), it->second.coins);
        }
    }
}

// Frees the outputs of vChanged[nBegin, nEnd), whose entries are in the batch: freed as each run of a large flush is
// done, the memory of the cache makes room for the batch and the database's table. The entries themselves stay in
// the map, which the threads still filling runs walk the entries of.
void ReleaseOutputs(const std::vector<CFlushEntry>& vChanged, size_t nBegin, size_t nEnd)
{
    for (size_t i = nBegin; i < nEnd; i++) {
        if (i + 4 < nEnd) __builtin_prefetch(&*vChanged[i + 4].it);
        std::vector<CTxOut>().swap(vChanged[i].it->second.coins.vout);
    }
}

} // namespace

size_t FillCoinBatch(const CDBWrapper& db, CDBBatch& batch, CCoinsMap& mapCoins, const uint256& hashBlock,
                     unsigned int nThreads)
{
    const std::vector<CFlushEntry> vChanged = ChangedInKeyOrder(mapCoins);
    const size_t nCoinBytes = EstimatedBatchBytes(vChanged);
    const size_t nBytes = nCoinBytes + CDBBatch::WriteSize(DB_BEST_BLOCK, hashBlock);
    const size_t nRuns = (vChanged.size() + COIN_FLUSH_RUN_ENTRIES - 1) / COIN_FLUSH_RUN_ENTRIES;
    if (nThreads <= 1 || nRuns <= 1) {
        batch.Reserve(nBytes);
        AddRun(batch, vChanged, 0, vChanged.size());
    } else {
        // The threads take runs of the key order in turn, each into one of a few run batches, while this thread makes
        // room in the batch and appends the runs to it in order as they are done: the same entries in the same
        // order as from one thread. The run batches are made and given their room here, and kept from one run to
        // the next: made by the threads, each thread's allocator would keep the memory of every run it made, which
        // at a 64 MiB cache put about 10 MiB on the peak.
        const size_t nWorkers = std::min<size_t>(nThreads, nRuns);
        const size_t nSlots = 4 * nWorkers;
        const size_t nRunBytes = nCoinBytes / nRuns * 5 / 4;
        std::vector<std::unique_ptr<CDBBatch>> vSlot;
        for (size_t i = 0; i < nSlots; i++) {
            vSlot.push_back(std::make_unique<CDBBatch>(db));
            vSlot.back()->Reserve(nRunBytes);
        }
        std::vector<char> vDone(nRuns, 0);
        size_t nNext = 0;
        // Runs before this one are in the batch, and their run batches free for the runs nSlots later.
        size_t nAppended = 0;
        bool fFailed = false;
        std::exception_ptr pFailure;
        std::mutex mutexRuns;
        std::condition_variable condRuns;
        auto fail = [&]() {
            {
                std::lock_guard<std::mutex> lock(mutexRuns);
                fFailed = true;
                if (!pFailure) pFailure = std::current_exception();
            }
            condRuns.notify_all();
        };
        auto addRuns = [&]() {
            while (true) {
                size_t nRun;
                {
                    std::unique_lock<std::mutex> lock(mutexRuns);
                    if (fFailed || nNext == nRuns) return;
                    nRun = nNext++;
                    condRuns.wait(lock, [&] { return fFailed || nRun < nAppended + nSlots; });
                    if (fFailed) return;
                }
                try {
                    const size_t nBegin = nRun * COIN_FLUSH_RUN_ENTRIES;
                    AddRun(*vSlot[nRun % nSlots], vChanged, nBegin,
                           std::min(vChanged.size(), nBegin + COIN_FLUSH_RUN_ENTRIES));
                    {
                        std::lock_guard<std::mutex> lock(mutexRuns);
                        vDone[nRun] = 1;
                    }
                    condRuns.notify_all();
                } catch (...) {
                    fail();
                }
            }
        };
        std::vector<std::thread> vThreads;
        try {
            for (size_t i = 0; i < nWorkers; i++)
                vThreads.emplace_back(addRuns);
            batch.Reserve(nBytes);
            for (size_t nRun = 0; nRun < nRuns; nRun++) {
                {
                    std::unique_lock<std::mutex> lock(mutexRuns);
                    condRuns.wait(lock, [&] { return fFailed || vDone[nRun]; });
                    if (fFailed) break;
                }
                CDBBatch& runBatch = *vSlot[nRun % nSlots];
                batch.Append(runBatch);
                runBatch.Clear();
                ReleaseOutputs(vChanged, nRun * COIN_FLUSH_RUN_ENTRIES,
                               std::min(vChanged.size(), (nRun + 1) * COIN_FLUSH_RUN_ENTRIES));
                {
                    std::lock_guard<std::mutex> lock(mutexRuns);
                    nAppended = nRun + 1;
                }
                condRuns.notify_all();
            }
        } catch (...) {
            fail();
        }
        for (std::thread& thread : vThreads)
            thread.join();
        if (pFailure) std::rethrow_exception(pFailure);
    }
    if (!hashBlock.IsNull()) batch.Write(DB_BEST_BLOCK, hashBlock);
    return vChanged.size();
}

CCoinsViewDB::CCoinsViewDB(size_t nCacheSize, bool fMemory, bool fWipe)
    : CCoinsViewDB(GetDataDir() / CHAINSTATE_DIRNAME, nCacheSize, fMemory, fWipe)
{
}

CCoinsViewDB::CCoinsViewDB(const fs::path& path, size_t nCacheSize, bool fMemory, bool fWipe)
    : db(path, nCacheSize, fMemory, fWipe, true)
{
}

bool CCoinsViewDB::GetCoins(const uint256& txid, CCoins& coins) const
{
    return db.Read(HashKey(DB_COIN_RECORD, txid), coins);
}

bool CCoinsViewDB::HaveCoins(const uint256& txid) const { return db.Exists(HashKey(DB_COIN_RECORD, txid)); }

uint256 CCoinsViewDB::GetBestBlock() const
{
    uint256 hashBestChain;
    if (!db.Read(DB_BEST_BLOCK, hashBestChain)) return uint256();
    return hashBestChain;
}

bool CCoinsViewDB::BatchWrite(CCoinsMap& mapCoins, const uint256& hashBlock)
{
    CDBBatch batch(db);
    const size_t nCount = mapCoins.size();
    const size_t nChanged = FillCoinBatch(db, batch, mapCoins, hashBlock, COIN_FLUSH_THREADS);
    mapCoins.clear();
    LogPrint("coindb", "Committing %u changed transactions (out of %u) to coin database...\n", nChanged, nCount);
    return db.WriteBatch(batch);
}

std::unique_ptr<CCoinsViewCursor> CCoinsViewDB::Cursor() const
{
    std::unique_ptr<CDBIterator> pIterator = db.NewIterator();
    pIterator->Seek(DB_COIN_RECORD);
    return std::make_unique<CCoinsViewDBCursor>(std::move(pIterator), GetBestBlock());
}

CCoinsViewDBCursor::CCoinsViewDBCursor(std::unique_ptr<CDBIterator> pIteratorIn, const uint256& hashBlockIn)
    : CCoinsViewCursor(hashBlockIn), pIterator(std::move(pIteratorIn))
{
    CacheKey();
}

void CCoinsViewDBCursor::CacheKey()
{
    if (!pIterator->Valid() || !pIterator->GetKey(cachedKey)) cachedKey.first = 0;
}

bool CCoinsViewDBCursor::GetKey(uint256& txid) const
{
    if (cachedKey.first != DB_COIN_RECORD) return false;
    txid = cachedKey.second;
    return true;
}

bool CCoinsViewDBCursor::GetValue(CCoins& coins) const { return pIterator->GetValue(coins); }

unsigned int CCoinsViewDBCursor::GetValueSize() const { return pIterator->GetValueSize(); }

bool CCoinsViewDBCursor::Valid() const { return cachedKey.first == DB_COIN_RECORD; }

void CCoinsViewDBCursor::Next()
{
    pIterator->Next();
    CacheKey();
}

CBlockTreeDB::CBlockTreeDB(size_t nCacheSize, bool fMemory, bool fWipe)
    : CBlockTreeDB(GetDataDir() / BLOCKS_DIRNAME / BLOCK_INDEX_DIRNAME, nCacheSize, fMemory, fWipe)
{
}

CBlockTreeDB::CBlockTreeDB(const fs::path& path, size_t nCacheSize, bool fMemory, bool fWipe)
    : CDBWrapper(path, nCacheSize, fMemory, fWipe, false)
{
}

CBlockTreeDB::~CBlockTreeDB()
{
    std::thread thread;
    {
        LOCK(mutexTxIndex);
        fTxIndexStop = true;
        thread.swap(threadTxIndex);
    }
    cvTxIndex.notify_all();
    if (thread.joinable()) thread.join();
}

bool CBlockTreeDB::WriteBatchSync(const std::vector<std::pair<int, const CBlockFileInfo*>>& vFileInfo, int nLastFile,
                                  const std::vector<const CBlockIndex*>& vBlockInfo)
{
    CDBBatch batch(*this);
    for (const std::pair<int, const CBlockFileInfo*>& file : vFileInfo)
        batch.Write(std::make_pair(DB_FILE_INFO, file.first), *file.second);
    batch.Write(DB_LAST_BLOCK, nLastFile);
    for (const CBlockIndex* pindex : vBlockInfo)
        batch.Write(HashKey(DB_BLOCK_RECORD, pindex->GetBlockHash()), CDiskBlockIndex(pindex));
    return WriteBatch(batch, true);
}

bool CBlockTreeDB::ReadBlockFileInfo(int nFile, CBlockFileInfo& info)
{
    return Read(std::make_pair(DB_FILE_INFO, nFile), info);
}

bool CBlockTreeDB::ReadLastBlockFile(int& nFile) { return Read(DB_LAST_BLOCK, nFile); }

bool CBlockTreeDB::WriteReindexing(bool fReindexing)
{
    // Synced: start-up relies on the flag being on disk once this returns, in both directions.
    if (fReindexing) return Write(DB_REINDEX_FLAG, '1', true);
    return Erase(DB_REINDEX_FLAG, true);
}

bool CBlockTreeDB::ReadReindexing(bool& fReindexing)
{
    fReindexing = Exists(DB_REINDEX_FLAG);
    return true;
}

bool CBlockTreeDB::ReadTxIndex(const uint256& txid, CDiskTxPos& pos)
{
    SyncTxIndex();
    return Read(HashKey(DB_TX_POSITION, txid), pos);
}

void CBlockTreeDB::WriteTxIndexLater(std::vector<std::pair<uint256, CDiskTxPos>> vect)
{
    {
        CWaitLock lock(mutexTxIndex);
        while (queueTxIndex.size() >= TXINDEX_PENDING_BATCHES && !fTxIndexFailed)
            cvTxIndex.wait(lock);
        // After a failure nothing more is written: the index already misses a block, and the node is stopping.
        if (fTxIndexFailed) return;
        queueTxIndex.push_back(std::move(vect));
        if (!threadTxIndex.joinable()) threadTxIndex = std::thread(&CBlockTreeDB::RunTxIndexWriter, this);
    }
    cvTxIndex.notify_all();
}

bool CBlockTreeDB::SyncTxIndex()
{
    CWaitLock lock(mutexTxIndex);
    while (!queueTxIndex.empty() && !fTxIndexFailed)
        cvTxIndex.wait(lock);
    return !fTxIndexFailed;
}

bool CBlockTreeDB::TxIndexFailed()
{
    LOCK(mutexTxIndex);
    return fTxIndexFailed;
}

void CBlockTreeDB::RunTxIndexWriter()
{
    RenameThread("corvane-txindex");
    while (true) {
        TxIndexBatch* pbatch = nullptr;
        {
            CWaitLock lock(mutexTxIndex);
            while (queueTxIndex.empty() && !fTxIndexStop)
                cvTxIndex.wait(lock);
            // Stopping drains the queue first: what was handed over is written before the database closes.
            if (queueTxIndex.empty() || fTxIndexFailed) return;
            // Only this thread removes entries, and a deque keeps its elements in place as others are appended.
            pbatch = &queueTxIndex.front();
        }
        bool fOk = false;
        try {
            fOk = WriteTxIndex(*pbatch);
        } catch (const std::exception& e) {
            LogPrintf("%s: %s\n", "WriteTxIndexLater", e.what());
        }
        {
            LOCK(mutexTxIndex);
            queueTxIndex.pop_front();
            if (!fOk) {
                fTxIndexFailed = true;
                queueTxIndex.clear();
            }
        }
        cvTxIndex.notify_all();
    }
}

bool CBlockTreeDB::WriteTxIndex(const std::vector<std::pair<uint256, CDiskTxPos>>& vect)
{
    // In key order, as a flush is (ChangedInKeyOrder). A stable order keeps the last of two entries for one txid the
    // one that stays, as in the given order.
    std::vector<const std::pair<uint256, CDiskTxPos>*> vpSorted;
    vpSorted.reserve(vect.size());
    for (const std::pair<uint256, CDiskTxPos>& entry : vect)
        vpSorted.push_back(&entry);
    std::stable_sort(vpSorted.begin(), vpSorted.end(),
                     [](const auto* a, const auto* b) { return a->first < b->first; });
    CDBBatch batch(*this);
    for (const std::pair<uint256, CDiskTxPos>* pentry : vpSorted)
        batch.Write(HashKey(DB_TX_POSITION, pentry->first), pentry->second);
    return WriteBatch(batch);
}

bool CBlockTreeDB::WriteFlag(const std::string& name, bool fValue)
{
    return Write(std::make_pair(DB_NAMED_FLAG, name), fValue ? '1' : '0');
}

bool CBlockTreeDB::ReadFlag(const std::string& name, bool& fValue)
{
    char ch = 0;
    if (!Read(std::make_pair(DB_NAMED_FLAG, name), ch)) return false;
    fValue = ch == '1';
    return true;
}

namespace {

void CopyStoredFields(const CDiskBlockIndex& diskindex, CBlockIndex& index)
{
    index.nHeight = diskindex.nHeight;
    index.nFile = diskindex.nFile;
    index.nBlockDataPos = diskindex.nBlockDataPos;
    index.nUndoDataPos = diskindex.nUndoDataPos;
    index.nVersion = diskindex.nVersion;
    index.hashMerkleRoot = diskindex.hashMerkleRoot;
    index.nTime = diskindex.nTime;
    index.nBits = diskindex.nBits;
    index.nNonce = diskindex.nNonce;
    index.nStatus = diskindex.nStatus;
    index.nTx = diskindex.nTx;
    index.nStakeModifier = diskindex.nStakeModifier;
}

} // namespace

bool CBlockTreeDB::HasBlockRecords()
{
    std::unique_ptr<CDBIterator> pcursor = NewIterator();
    pcursor->Seek(HashKey(DB_BLOCK_RECORD, uint256()));
    HashKey key;
    return pcursor->Valid() && pcursor->GetKey(key) && key.first == DB_BLOCK_RECORD;
}

bool CBlockTreeDB::LoadBlockIndexGuts(const std::function<CBlockIndex*(const uint256&)>& insertBlockIndex)
{
    std::unique_ptr<CDBIterator> pcursor = NewIterator();
    pcursor->Seek(HashKey(DB_BLOCK_RECORD, uint256()));
    for (; pcursor->Valid(); pcursor->Next()) {
        boost::this_thread::interruption_point();
        HashKey key;
        if (!pcursor->GetKey(key) || key.first != DB_BLOCK_RECORD) break;
        CDiskBlockIndex diskindex;
        // A record without its own hash could not be found again under any key.
        if (!pcursor->GetValue(diskindex) || diskindex.hashBlock.IsNull())
            return error("LoadBlockIndex() : failed to read value");
        CBlockIndex* pindexNew = insertBlockIndex(diskindex.hashBlock);
        pindexNew->pprev = insertBlockIndex(diskindex.hashParent);
        CopyStoredFields(diskindex, *pindexNew);
    }
    return true;
}
