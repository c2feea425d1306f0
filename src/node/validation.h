// The chain state of this node as process-wide variables: the block tree and the active chain, the bookkeeping of
// chain selection and of the block files, the coin view of the tip and the settings that start-up fills in. Each
// variable names the lock that guards it. The settings are written by start-up before the threads that read them
// run, and read without a lock afterwards.
//
// Lock order: cs_main, then the memory pool's lock, then cs_LastBlockFile; cs_nBlockSequenceId is a leaf, taken
// under cs_main with nothing taken inside it.
#ifndef CORVANE_NODE_VALIDATION_H
#define CORVANE_NODE_VALIDATION_H

#include "consensus/chain.h"
#include "node/blockfile.h"
#include "node/txdb.h"
#include "node/txmempool.h"
#include "node/versionbits.h"
#include "primitives/amount.h"
#include "primitives/coins.h"
#include "primitives/script.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// The chain-state lock: the block tree, the active chain, the candidate and unlinked sets, the dirty-index set,
// the coin view of the tip and the fork-warning state.
extern CCriticalSection cs_main;
// The block-file bookkeeping: nLastBlockFile, vinfoBlockFile, setDirtyFileInfo, fCheckForPruning.
extern CCriticalSection cs_LastBlockFile ACQUIRED_AFTER(cs_main, CTxMemPool::cs);
extern CCriticalSection cs_nBlockSequenceId ACQUIRED_AFTER(cs_main);
// Waiters on cvBlockChange hold csBestBlock; a tip change notifies without it.
extern CWaitableCriticalSection csBestBlock;
extern boost::condition_variable cvBlockChange;

// Block hashes are chosen by whoever mined them, so the buckets of the index are keyed by a salted hash.
class BlockHasher
{
    uint64_t k0;
    uint64_t k1;

public:
    BlockHasher();
    size_t operator()(const uint256& hash) const;
};

// Every known header, by hash. The map borrows its entries: one store in validation.cpp owns them, InsertBlockIndex
// adds to both and FreeBlockIndex frees them, so an entry's address and the key its hash pointer names stay put
// until then. Entries are never removed one by one.
typedef std::unordered_map<uint256, CBlockIndex*, BlockHasher> BlockMap;
extern BlockMap mapBlockIndex GUARDED_BY(cs_main);
extern CChain chainActive GUARDED_BY(cs_main);
// The header with the most work; it may be ahead of the active tip.
extern CBlockIndex* pindexBestHeader GUARDED_BY(cs_main);
extern CBlockIndex* pindexBestInvalid GUARDED_BY(cs_main);

// The order of chain-selection candidates, best last: more work, then the block whose data arrived first (the
// lower sequence id), then the lower address.
struct CBlockIndexWorkComparator {
    bool operator()(const CBlockIndex* pa, const CBlockIndex* pb) const;
};
// Blocks whose own and all ancestors' transactions are known and that are at least as good as the tip.
extern std::set<CBlockIndex*, CBlockIndexWorkComparator> setBlockIndexCandidates GUARDED_BY(cs_main);
// A block lacking data (or with an ancestor lacking it) to each child whose data is present.
extern std::multimap<CBlockIndex*, CBlockIndex*> mapBlocksUnlinked GUARDED_BY(cs_main);
// The next sequence id; blocks loaded from disk keep 0.
extern uint32_t nBlockSequenceId GUARDED_BY(cs_nBlockSequenceId);
// Entries changed since the block-tree database last received them.
extern std::set<CBlockIndex*> setDirtyBlockIndex GUARDED_BY(cs_main);
// States of the version-bits deployments, and of the checks for version bits this node does not know.
extern VersionBitsCache versionbitscache GUARDED_BY(cs_main);
extern ThresholdConditionCache warningcache[VERSIONBITS_NUM_BITS] GUARDED_BY(cs_main);

// The block file new blocks are appended to.
extern int nLastBlockFile GUARDED_BY(cs_LastBlockFile);
// Statistics of every block file, by file number.
extern std::vector<CBlockFileInfo> vinfoBlockFile GUARDED_BY(cs_LastBlockFile);
// File numbers whose statistics the block-tree database has not yet received.
extern std::set<int> setDirtyFileInfo GUARDED_BY(cs_LastBlockFile);
// A pruning pass is due at the next state flush.
extern bool fCheckForPruning GUARDED_BY(cs_LastBlockFile);

// Made and destroyed by start-up and shutdown: the coin cache of the active tip (over the coin database) and the
// block-tree database.
extern std::unique_ptr<CCoinsViewCache> pcoinsTip GUARDED_BY(cs_main);
extern std::unique_ptr<CBlockTreeDB> pblocktree GUARDED_BY(cs_main);

// Blocks are being imported from files; written by the import thread only.
extern std::atomic<bool> fImporting;
// The block index is being rebuilt from the block files.
extern std::atomic<bool> fReindex;
extern bool fTxIndex;
// Block files have been pruned at some time; written by the state flush under cs_main.
extern bool fHavePruned;
extern bool fPruneMode;
extern bool fCheckBlockIndex;
extern bool fCheckpointsEnabled;
extern bool fRequireStandard;
extern bool fBIP37;
// 0: scripts are checked in the validating thread.
extern int nScriptCheckThreads;
// Memory limit of the coin cache, in bytes.
extern size_t nCoinCacheUsage;
// Target size of all block and undo files when pruning; 0 means no pruning.
extern uint64_t nPruneTarget;
// A tip older than this many seconds keeps the node in initial block download.
extern int64_t nMaxTipAge;
// Ceiling of the total fee of one wallet or raw transaction.
extern CAmount maxTxFee;
// Fees below this rate count as zero for relay and mining.
extern CFeeRate minRelayTxFee;
// The node's one memory pool; it has its own lock, taken after cs_main.
class CTxMemPool;
extern CTxMemPool mempool;
// When the tip last changed (seconds); set under cs_main, read by the rebroadcast timer.
extern std::atomic<int64_t> nTimeBestReceived;

// Fork warnings.
extern bool fLargeWorkForkFound GUARDED_BY(cs_main);
extern bool fLargeWorkInvalidChainFound GUARDED_BY(cs_main);
extern CBlockIndex* pindexBestForkTip GUARDED_BY(cs_main);
extern CBlockIndex* pindexBestForkBase GUARDED_BY(cs_main);

// Appended to coinbase scripts by the block assembler.
extern CScript COINBASE_FLAGS;
// Hashed before a message that is signed or verified.
extern const std::string strMessageMagic;

// The active chain's height as of its last tip change, read without cs_main: for figures that may lag one block
// behind (a pool entry's current priority) where taking cs_main would invert the lock order.
int PublishedChainHeight();

// The entry of a block hash, or null when the block tree does not know it.
CBlockIndex* LookupBlockIndex(const uint256& hash) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// The entry of a block hash: null for the zero hash, the known entry, or a new zeroed one registered under the
// hash, whose hash pointer points at the map's key.
CBlockIndex* InsertBlockIndex(const uint256& hash) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// Frees every entry and empties mapBlockIndex; whatever pointed into it must be cleared first.
void FreeBlockIndex() EXCLUSIVE_LOCKS_REQUIRED(cs_main);

#endif // CORVANE_NODE_VALIDATION_H
