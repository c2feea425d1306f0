// The staking thread's cache of resolved stake candidates, keyed by the staked output. Plain values: the wallet
// keeps one map for its staking thread, and the kernel checks read and fill it (kernel.h).
#ifndef CORVANE_NODE_STAKECACHE_H
#define CORVANE_NODE_STAKECACHE_H

#include "crypto/sha256.h"
#include "primitives/amount.h"
#include "primitives/coins.h"
#include "primitives/transaction.h"
#include "util/uint256.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

// A staking candidate resolved once, so that later probes of it cost one map search and one hash.
struct CStakeCache {
    // The time the kernel hashes: the creating transaction's time, or its block's when that is 0.
    uint32_t nTxPrevTime;
    CAmount nTxPrevValue;
    // The hash state after the kernel's first 64 bytes (the stake modifier, the time above and 28 bytes of the
    // txid), which are the same for every probe of this coin on blocks with modifier nMidstateModifier: a probe
    // then hashes only the last 12 bytes and the outer round. Kept by CacheKernel; ignored under another modifier
    // or once nTxPrevTime no longer is the time it was made with.
    bool fMidstate = false;
    uint32_t nMidstateTxPrevTime = 0;
    uint256 nMidstateModifier;
    CSHA256 midstate;
};

// Hashed rather than ordered: a search probes every staking coin once, and a hash lookup keeps that probe near
// the cost of the kernel hash itself. Salted, as the coins' txids are not the wallet's to choose.
struct StakeCacheHasher {
    SaltedTxidHasher txidHasher;
    size_t operator()(const COutPoint& prevout) const
    {
        return txidHasher(prevout.hash) ^ (static_cast<size_t>(prevout.n) * 0x9e3779b97f4a7c15ULL);
    }
};

using StakeCacheMap = std::unordered_map<COutPoint, CStakeCache, StakeCacheHasher>;

#endif // CORVANE_NODE_STAKECACHE_H
