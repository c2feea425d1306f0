// The rules one transaction must meet: alone (CheckTransaction), against lock times (absolute and relative), and
// against the outputs it spends (Consensus::CheckTxInputs); with the signature-operation counts, the minimum fee
// and the block rewards. Functions that read a chain or a coin view need the lock their owner keeps (cs_main for
// the node's); the rest are pure and callable from any thread.
#ifndef CORVANE_NODE_TXVERIFY_H
#define CORVANE_NODE_TXVERIFY_H

#include "consensus/params.h"
#include "primitives/amount.h"
#include "util/sync.h"

#include <cstdint>
#include <utility>
#include <vector>

class CBlockIndex;
class CChain;
class CCoinsView;
class CCoinsViewCache;
class CTransaction;
class CValidationState;

// Largest serialized transaction (and block).
static const unsigned int MAX_BLOCK_BYTES = 1000000;
// Length bounds of a coinbase input's script.
static const unsigned int MIN_COINBASE_SCRIPT_SIZE = 2;
static const unsigned int MAX_COINBASE_SCRIPT_SIZE = 100;

// Lock-time flags. SEQUENCE enforces relative lock times; PAST_LIMIT judges lock times against the tip's past-time
// limit instead of the adjusted time. Memory-pool admission uses both.
static const int LOCKTIME_FLAG_SEQUENCE = (1 << 0);
static const int LOCKTIME_FLAG_PAST_LIMIT = (1 << 1);
static const int LOCKTIME_FLAGS_STANDARD = LOCKTIME_FLAG_SEQUENCE | LOCKTIME_FLAG_PAST_LIMIT;

// One unit of a relative time lock is 2^9 = 512 seconds.
static const int SEQUENCE_LOCKTIME_GRANULARITY = 9;

// The height the memory-pool coin view gives the outputs of unconfirmed transactions.
static const int POOL_COINS_HEIGHT = 0x7fffffff;

// Minimum fees in mirells per 1,000 bytes before and after the fourth protocol switch, and the flat fee that
// transactions of up to MIN_FEE_FLAT_BYTES pay after it.
static const CAmount MIN_FEE_PER_KB_V1 = 10000;
static const CAmount MIN_FEE_PER_KB_V4 = 100000;
static const CAmount MIN_FEE_FLAT_V4 = 10000;
static const uint64_t MIN_FEE_FLAT_BYTES = 100;

// The cached sequence-lock verdict of a memory-pool transaction: it may enter a block above nMinHeight whose
// predecessor's past-time limit is above nMinTime. Both stay right while pMaxInputBlock, the highest block holding
// one of its confirmed inputs, is on the active chain.
struct LockPoints {
    int nMinHeight = 0;
    int64_t nMinTime = 0;
    CBlockIndex* pMaxInputBlock = nullptr; // borrowed from the block index
};

// The context-free rules; the first failure is left in state.
bool CheckTransaction(const CTransaction& tx, CValidationState& state);

// Whether tx may enter a block at nBlockHeight with time nBlockTime, by its lock time and input sequences.
bool IsFinalTx(const CTransaction& tx, int nBlockHeight, int64_t nBlockTime);
// Whether tx may enter the block after chain's tip; negative flags count as none. chain must not be empty.
bool CheckFinalTx(const CChain& chain, const CTransaction& tx, int flags = -1);

// The relative locks of tx as (highest locked height, latest locked past-time limit), (-1, -1) meaning none.
// prevHeights holds the height of every input's output; entries of inputs without a lock are set to 0.
std::pair<int, int64_t> CalculateSequenceLocks(const CTransaction& tx, int flags, std::vector<int>& prevHeights,
                                               const CBlockIndex& block);
// Whether locks computed by CalculateSequenceLocks are met by block, which must have a predecessor.
bool EvaluateSequenceLocks(const CBlockIndex& block, std::pair<int, int64_t> lockPair);
bool SequenceLocks(const CTransaction& tx, int flags, std::vector<int>& prevHeights, const CBlockIndex& block);
// Whether tx's relative locks are met by the block after chain's tip. Input heights come from viewPool (the memory
// pool's coin view, where unconfirmed outputs have POOL_COINS_HEIGHT), unless fUseExisting takes the verdict
// cached in *lp. A given lp receives the fresh verdict. False also when an input is found nowhere.
bool CheckSequenceLocks(const CChain& chain, const CCoinsView& viewPool, const CTransaction& tx, int flags,
                        LockPoints* lp = nullptr, bool fUseExisting = false);
// Whether the verdict in *lp (never null) still holds on chain.
bool TestLockPointValidity(const CChain& chain, const LockPoints* lp);

// Signature operations of every input and output script, counted without looking into redeem scripts.
unsigned int GetSigOpCountWithoutP2SH(const CTransaction& tx);
// Signature operations of the redeem scripts of pay-to-script-hash inputs; every input must be in inputs.
unsigned int GetP2SHSigOpCount(const CTransaction& tx, const CCoinsViewCache& inputs);
// Both counts, the second only under SCRIPT_VERIFY_P2SH.
int64_t GetTransactionSigOpCount(const CTransaction& tx, const CCoinsViewCache& inputs, unsigned int flags);

// The sum of tx's outputs into nValueOut; a sum beyond the largest amount is rejected (score 100) instead of thrown,
// so a peer's transaction or block never raises an exception in the thread that judges it.
bool CheckValueOut(const CTransaction& tx, CValidationState& state, CAmount& nValueOut);

namespace Consensus {
// The rules against the spent outputs: presence, maturity, times, value ranges, and the fee. nSpendHeight is the
// height of the block that would hold tx. A coinstake passes once its inputs do; its reward is judged with its
// block.
bool CheckTxInputs(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& inputs, int nSpendHeight,
                   const Params& params);
} // namespace Consensus

// The least fee of a transaction of nBytes at time nTime under params; the largest amount when it overflows.
CAmount GetMinFee(uint64_t nBytes, uint32_t nTime, const Consensus::Params& params);
// The same under the selected network's parameters.
CAmount GetMinFee(uint64_t nBytes, uint32_t nTime);
CAmount GetMinFee(const CTransaction& tx, uint32_t nTime);

CAmount GetProofOfWorkSubsidy();
CAmount GetProofOfStakeSubsidy();

#endif // CORVANE_NODE_TXVERIFY_H
