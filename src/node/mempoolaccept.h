// Admission to the memory pool: the checks an unconfirmed transaction passes, cheapest first, before it joins a
// pool, and the trimming of a pool to its size and age limits. Callers hold cs_main; the pool's lock is taken
// inside, after it. The free-relay limiter has a lock of its own, never held together with the pool's.
#ifndef CORVANE_NODE_MEMPOOLACCEPT_H
#define CORVANE_NODE_MEMPOOLACCEPT_H

#include "primitives/amount.h"
#include "util/sync.h"
#include "util/threadsafety.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CTransaction;
class CTxMemPool;
class CValidationState;
class uint256;

extern CCriticalSection cs_main;

// More than MAX_DUST_OUTPUTS outputs below DUST_OUTPUT_VALUE refuse a transaction.
static const unsigned int MAX_DUST_OUTPUTS = 10;
static const CAmount DUST_OUTPUT_VALUE = 100000;
// The most signature operations of a pool transaction.
static const unsigned int MAX_TX_SIGOPS_STANDARD = 4000;
// A transaction paying less than the relay fee is relayed only with a priority above this.
static const double FREE_TX_PRIORITY_THRESHOLD = 57600000;
// The free-relay window keeps this share of its bytes per second.
static const double FREE_RELAY_DECAY = 1.0 - 1.0 / 600.0;

// Whether tx joins pool; on refusal the state holds the verdict. fLimitFree puts a transaction paying less than the
// relay fee through the free-relay limiter. An input found nowhere sets *pfMissingInputs (when given) and leaves
// the state valid: the caller may keep the transaction until its parent arrives. fOverrideMempoolLimit skips the
// size and age limits (transactions of disconnected blocks); a non-zero nAbsurdFee is the highest fee taken. On
// refusal, the coin records the attempt pulled into pcoinsTip are dropped again.
bool AcceptToMemoryPool(CTxMemPool& pool, CValidationState& state, const CTransaction& tx, bool fLimitFree,
                        bool* pfMissingInputs, bool fOverrideMempoolLimit = false, CAmount nAbsurdFee = 0)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Verifies the input scripts of tx under the standard flags without holding cs_main, so that a later
// AcceptToMemoryPool of tx finds every signature that holds in the signature cache instead of verifying it under
// the lock: clients that send transactions at once then verify them side by side. Decides nothing and changes no
// verdict, as the cache only remembers signatures that verified; a transaction whose inputs are not all at hand, or
// one of whose scripts fails, is simply left to the full checks. Takes cs_main and the pool's lock only to copy the
// outputs tx spends, and leaves the tip's coin cache as it found it.
void PreverifyInputScripts(const CTxMemPool& pool, const CTransaction& tx) LOCKS_EXCLUDED(cs_main);

// Takes back a transaction of a disconnected block into the node's pool: the size limit is overridden and there is
// no fee ceiling. The tip-change hook for re-admission (CTipChangeHooks::reacceptToMemoryPool).
bool ReacceptToMemoryPool(CValidationState& state, const CTransaction& tx) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The checks and the add, listing in vHashTxnToUncache every txid whose coin record it pulled into pcoinsTip.
bool AcceptToMemoryPoolWorker(CTxMemPool& pool, CValidationState& state, const CTransaction& tx, bool fLimitFree,
                              bool* pfMissingInputs, bool fOverrideMempoolLimit, const CAmount& nAbsurdFee,
                              std::vector<uint256>& vHashTxnToUncache) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Removes the transactions that entered more than nAge seconds ago, then the lowest-scoring packages until the pool
// uses at most nLimit bytes, and drops from pcoinsTip the coins that no pool transaction spends any more.
void LimitMempoolSize(CTxMemPool& pool, size_t nLimit, int64_t nAge) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The free-relay limiter: a window of bytes that loses (1 - FREE_RELAY_DECAY) of its count every second. Any thread.
class CFreeRelayLimiter
{
public:
    // Counts nSize bytes at time nNow (seconds) unless the window, decayed to nNow, would reach nLimit with them.
    bool Allow(unsigned int nSize, int64_t nNow, int64_t nLimit);

private:
    CCriticalSection csFreeLimiter;
    double dFreeCount GUARDED_BY(csFreeLimiter) = 0;
    int64_t nLastTime GUARDED_BY(csFreeLimiter) = 0;
};

#endif // CORVANE_NODE_MEMPOOLACCEPT_H
