// Orphan transactions: transactions from peers whose inputs are not known yet, kept (bounded in size, count and
// age) and indexed by the outputs they spend, so that they can be tried again when a parent arrives. Also the
// already-have test that decides whether an announced item still needs fetching, with the filter of recently
// rejected transactions.
//
// Everything here is guarded by cs_main and every function expects the caller to hold it.
#ifndef CORVANE_NET_ORPHANS_H
#define CORVANE_NET_ORPHANS_H

#include "net/bloom.h"
#include "primitives/transaction.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>

class CInv;

extern CCriticalSection cs_main;

typedef int NodeId;

// Default of -maxorphantx.
static const unsigned int DEFAULT_MAX_ORPHAN_TRANSACTIONS = 100;
// An orphan of this serialized size or more is not kept.
static const unsigned int MAX_ORPHAN_TX_SIZE = 100000;
// Seconds an orphan is kept, and the slack of the expiry sweep.
static const int64_t ORPHAN_TX_EXPIRE_TIME = 20 * 60;
static const int64_t ORPHAN_TX_EXPIRE_INTERVAL = 5 * 60;

struct COrphanTx {
    CTransaction txOrphan;
    NodeId nFromPeer;
    int64_t nExpireTime;
};

typedef std::map<uint256, COrphanTx>::iterator OrphanIter;

// Orders orphan positions by the entry they point to; any total order would do.
struct IteratorComparator {
    bool operator()(const OrphanIter& a, const OrphanIter& b) const { return &a->first < &b->first; }
};

extern std::map<uint256, COrphanTx> mapOrphanTransactions GUARDED_BY(cs_main);
// Every input of every orphan, by the outpoint it spends; no empty set is kept.
extern std::map<COutPoint, std::set<OrphanIter, IteratorComparator>> mapOrphanTransactionsByPrev GUARDED_BY(cs_main);

// Transactions the memory pool refused lately (reset whenever the tip changes); made by InitRecentRejects.
extern std::unique_ptr<CRollingBloomFilter> recentRejects GUARDED_BY(cs_main);
extern uint256 hashRecentRejectsChainTip GUARDED_BY(cs_main);

// False for an orphan already kept and for one of MAX_ORPHAN_TX_SIZE bytes or more.
bool AddOrphanTx(const CTransaction& tx, NodeId peer) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// 1 when the orphan was there and is removed, else 0.
int EraseOrphanTx(const uint256& hash) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
void EraseOrphansFor(NodeId peer) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// Sweeps out expired orphans when a sweep is due, then evicts random ones down to nMaxOrphans; returns the number
// evicted for the count.
unsigned int LimitOrphanTxSize(unsigned int nMaxOrphans) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// The txids of the orphans spending prevout, appended.
void CollectOrphanSpenders(const COutPoint& prevout, std::vector<uint256>& vOrphanTxids)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Whether the item need not be asked for: a transaction rejected lately, in the pool, an orphan or in the tip's
// coin cache; a block with an index entry; any other kind always.
bool AlreadyHave(const CInv& inv) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Makes the recently-rejected filter (start-up), and drops it with every orphan (unloading the block index).
void InitRecentRejects() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
void ClearOrphans() EXCLUSIVE_LOCKS_REQUIRED(cs_main);

#endif // CORVANE_NET_ORPHANS_H
