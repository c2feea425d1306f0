// Block templates on the active tip for the node's own proof-of-work miner and outside miners: a coinbase paying
// the subsidy and the fees, the memory-pool transactions that fit (parents before children), the time and the
// target. A BlockAssembler is made per template and used by one thread; CreateNewBlock takes cs_main and then the
// pool's lock itself. IncrementExtraNonce keeps the last previous-block hash it saw process-wide and is called
// under cs_main.
#ifndef CORVANE_MINER_H
#define CORVANE_MINER_H

#include "primitives/amount.h"
#include "primitives/block.h"
#include "script/script.h"
#include "util/sync.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CBlockIndex;
class CChainParams;
namespace Consensus {
struct Params;
}

extern CCriticalSection cs_main;

// The output script a mined coinbase pays. A wallet's key reservation derives from it and keeps its key in
// KeepScript; the plain holder keeps nothing.
class CReserveScript
{
public:
    CScript reserveScript;
    virtual void KeepScript() {}
    CReserveScript() {}
    virtual ~CReserveScript() {}
};

// A block ready to be ground, with each transaction's fee (the coinbase's entry is minus the total) and legacy
// signature-operation count, in block order.
struct CBlockTemplate {
    CBlock block;
    std::vector<CAmount> vTxFees;
    std::vector<int64_t> vTxSigOps;
};

// Size in bytes and transaction count (coinbase not counted) of the last template built by anyone.
extern std::atomic<uint64_t> nLastBlockSize;
extern std::atomic<uint64_t> nLastBlockTx;

// Package selection stops below these totals; the coinbase's share is reserved from the start.
static const uint64_t DEFAULT_BLOCK_MAX_SIZE = 750000;
static const uint64_t MAX_BLOCK_SIGOPS_SELECTED = 20000;
static const uint64_t COINBASE_RESERVED_BYTES = 1000;
static const uint64_t COINBASE_RESERVED_SIGOPS = 100;

class BlockAssembler
{
public:
    explicit BlockAssembler(const CChainParams& params);

    // A new template on the active tip. A proof-of-work template pays the subsidy and the fees to scriptPubKeyIn
    // and is checked in full (except its proof of work and Merkle root) before it is returned: a failure throws
    // std::runtime_error. A proof-of-stake template has an empty coinbase output, to be followed by a coinstake.
    // *pFees, when given, receives the fees of the selected transactions.
    std::unique_ptr<CBlockTemplate> CreateNewBlock(const CScript& scriptPubKeyIn, CAmount* pFees, bool fProofOfStake);

private:
    void AddTransactions(CBlockTemplate& tmpl, int nHeight, int64_t nTimeCutoff) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    const CChainParams& chainparams;
    uint64_t nBlockBytes = 0;
    uint64_t nBlockTx = 0;
    uint64_t nBlockSigOps = 0;
    CAmount nBlockFees = 0;
};

// Raises the block's time to the later of the parent's past-time limit + 1 and the adjusted time (never lowers it);
// on networks that allow minimum-difficulty blocks also recomputes the target for the block's kind. Returns the
// new minimum time minus the old block time.
int64_t UpdateTime(CBlock* pblock, const Consensus::Params& consensus, const CBlockIndex* pindexPrev);

// Puts the next extra nonce into the coinbase (after the height) and recomputes the Merkle root. The count starts
// again whenever the parent differs from the last one seen, so the first template on each tip uses 1.
void IncrementExtraNonce(CBlock* pblock, const CBlockIndex* pindexPrev, unsigned int& nExtraNonce)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The latest transaction time in the block; 0 for a block without transactions.
int64_t GetMaxTransactionTime(const CBlock& block);

#endif // CORVANE_MINER_H
