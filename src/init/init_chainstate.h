// Start-up and shutdown of the chain state: the coin-view stack (database view, error catcher, cache), the cache
// sizes, the block-chain database load with its rebuild loop, the fee-estimates file, and the final flush. Run by
// the initialising thread and the shutdown sequence only.
#ifndef CORVANE_INIT_INIT_CHAINSTATE_H
#define CORVANE_INIT_INIT_CHAINSTATE_H

#include "primitives/coins.h"

#include <cstdint>

// The bounds of -dbcache, in MiB.
static const int64_t MIN_DB_CACHE = 4;
static const int64_t MAX_DB_CACHE = 16384;
// The block-index database gets an eighth of the cache, at most this many MiB with a transaction index...
static const int64_t MAX_BLOCK_DB_CACHE_TXINDEX = 1024;
// ...and this many without.
static const int64_t MAX_BLOCK_DB_CACHE = 2;
// The coin database's own cache, in MiB at most.
static const int64_t MAX_COIN_DB_CACHE = 8;
// A tip further ahead of the network time than this (seconds) means the clock or the database is wrong.
static const int64_t MAX_TIP_FUTURE_SECONDS = 2 * 60 * 60;

// Sits between the coin database view and the tip's cache: a failed read of a coin record leaves the node no
// sound way on, so it tells the user and ends the process at once, without flushing anything.
class CCoinsViewErrorCatcher : public CCoinsViewBacked
{
public:
    explicit CCoinsViewErrorCatcher(CCoinsView* view) : CCoinsViewBacked(view) {}
    bool GetCoins(const uint256& txid, CCoins& coins) const override;
};

// How -dbcache (MiB) is shared out, in bytes.
struct CCacheSizes {
    int64_t nBlockTreeDBCache;
    int64_t nCoinDBCache;
    int64_t nCoinCacheUsage;
};
CCacheSizes CalculateCacheSizes(int64_t nDbCacheMiB, bool fTxIndexWanted);

// Links the block files an old client left in the network directory into the blocks directory, when that does not
// exist yet; true when at least one was linked (the index must then be rebuilt).
bool LinkOldBlockFiles();

// Opens (or rebuilds) the block-index and coin databases, loads and verifies the chain; false, after telling the
// user, when the node cannot go on.
bool LoadBlockChain();

// Reads fee_estimates.dat into the pool, remembering whether shutdown may write it back.
void LoadFeeEstimates();
// Writes the estimates back when the load allowed it; then never again in this process.
void SaveFeeEstimates();

// Whether the active chain has a tip yet (takes cs_main).
bool HaveActiveTip();

// Flushes the chain state and frees the coin views and the block-index database, under cs_main.
void CloseChainState();

#endif // CORVANE_INIT_INIT_CHAINSTATE_H
