// The proof-of-stake rules: the stake modifier chained through the block tree, the stake kernel hash against its
// value-weighted target, the coinstake time rules, and the full check of a coinstake against the output it stakes.
// Stateless. Callers keep the block tree still (normally by holding cs_main) while these read it.
#ifndef CORVANE_NODE_KERNEL_H
#define CORVANE_NODE_KERNEL_H

#include "consensus/params.h"
#include "node/stakecache.h"
#include "primitives/amount.h"
#include "primitives/coins.h"
#include "primitives/transaction.h"
#include "util/uint256.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

class CBlockIndex;
class CValidationState;

// Where the stake checks find a staked output's transaction and the block that holds it. The node binds
// findTransaction to its transaction search with the slow search allowed (memory pool first, hash left zero
// there; then the transaction index; then the coin database and block files), and findBlockIndex to the block
// map (null for an unknown hash, and so for the zero hash). Tests bind tables.
struct CStakeInputLookup {
    std::function<bool(const uint256& txid, CTransaction& txOut, uint256& hashBlockOut)> findTransaction;
    std::function<CBlockIndex*(const uint256& hashBlock)> findBlockIndex;
};

// Bytes of the stake kernel whose SHA-256d is compared with the weighted target.
static const size_t STAKE_KERNEL_SIZE = 76;

// The SHA-256d of a stake kernel (the layout is written down beside it).
uint256 StakeKernelHash(const uint256& nStakeModifier, uint32_t nTxPrevTime, const COutPoint& prevout,
                        uint32_t nTimeTx);

// SHA-256d of the kernel followed by pindexPrev's modifier; zero for a null pindexPrev. The kernel is the txid
// spent by the coinstake's first input for a stake block, the block's own hash otherwise.
uint256 ComputeStakeModifier(const CBlockIndex* pindexPrev, const uint256& kernel);

// After protocol V2 (tested on the block time) the block time must also have the stake time mask bits clear.
bool CheckCoinStakeTimestamp(int64_t nTimeBlock, int64_t nTimeTx, const Consensus::Params& params);
bool CheckStakeBlockTimestamp(int64_t nTimeBlock, const Consensus::Params& params);

// Whether the kernel of a stake at nTimeTx meets the target of nBits weighted by the staked value. Logs a time
// before the output's own time or a zero value as an error; logs the kernel when fLogKernel (or, for a passing
// kernel, when debug logging is on). Never touches a validation state.
bool CheckStakeKernelHash(const CBlockIndex* pindexPrev, unsigned int nBits, uint32_t nTxPrevTime, CAmount nValueIn,
                          const COutPoint& prevout, uint32_t nTimeTx, bool fLogKernel);

// Whether input nIn of txTo spends an output of txFrom under its script, run with the given flags and amount 0.
// nIn must index an input of txTo. The last argument is unused.
bool VerifySignature(const CTransaction& txFrom, const CTransaction& txTo, unsigned int nIn, unsigned int flags,
                     int nHashType);

// The full check of a coinstake against the output its first input stakes: found and confirmed, spent under its
// script, mature below pindexPrev, and its kernel at nTimeTx within nBits. A failure is logged and, except for a
// transaction that is no coinstake (and an unknown block while debug logging is off), scores the state: 100, or
// 1 for a kernel that misses the target.
bool CheckProofOfStake(const CBlockIndex* pindexPrev, const CTransaction& tx, unsigned int nBits,
                       CValidationState& state, uint32_t nTimeTx, const Consensus::Params& params,
                       const CStakeInputLookup& lookup);

// The staking probe: a cached outpoint is judged by its cached time and value alone; any other is looked up and
// must be mature below pindexPrev. Failures are logged lines, never scores.
bool CheckKernel(const CBlockIndex* pindexPrev, unsigned int nBits, uint32_t nTime, const COutPoint& prevout,
                 const StakeCacheMap& cache, const Consensus::Params& params, const CStakeInputLookup& lookup);
bool CheckKernel(const CBlockIndex* pindexPrev, unsigned int nBits, uint32_t nTime, const COutPoint& prevout,
                 const Consensus::Params& params, const CStakeInputLookup& lookup);

// Adds prevout to the cache once, and only while it is mature below pindexPrev; an entry's time and value are
// never refreshed, only its hash state follows pindexPrev's stake modifier.
void CacheKernel(StakeCacheMap& cache, const COutPoint& prevout, const CBlockIndex* pindexPrev,
                 const Consensus::Params& params, const CStakeInputLookup& lookup);

#endif // CORVANE_NODE_KERNEL_H
