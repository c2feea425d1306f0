// The JSON forms of blocks, headers, the chain state and the memory pool that the RPC commands and the REST
// interface serve; their keys and order are an external format. The block and header forms read the block index and
// the active chain, so their callers hold cs_main.
#ifndef CORVANE_RPC_BLOCKCHAIN_H
#define CORVANE_RPC_BLOCKCHAIN_H

#include "node/validation.h"
#include "util/sync.h"

#include <univalue.h>

class CBlock;
class CBlockIndex;
class CRPCTable;
class CTxMemPoolEntry;

// The difficulty of the entry's target as a multiple of the easiest proof-of-work target; null means the last
// proof-of-work block of the active chain.
double GetDifficulty(const CBlockIndex* blockindex = nullptr) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
UniValue blockToJSON(const CBlock& block, const CBlockIndex* blockindex, bool txDetails = false)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);
UniValue blockheaderToJSON(const CBlockIndex* blockindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The pool summary: size, bytes, usage, maxmempool, mempoolminfee.
UniValue mempoolInfoToJSON();
// Appends the fourteen keys of one pool entry to info; the caller holds the pool's lock. The current priority uses
// the chain height published at the last tip change, so no cs_main is needed (it may not be taken under the pool's
// lock).
void entryToJSON(UniValue& info, const CTxMemPoolEntry& e) EXCLUSIVE_LOCKS_REQUIRED(mempool.cs);
// Verbose: an object of entry objects keyed by transaction id; else an array of the ids in depth-and-score order.
UniValue mempoolToJSON(bool fVerbose = false);

// The chain-state summary: network, heights, tip, difficulty, verification progress and pruning (the answer of
// getblockchaininfo and of the REST chain information).
UniValue blockchainInfoToJSON();

// Appends the block-chain and memory-pool commands to the table; a name already there keeps its first row.
void RegisterBlockchainRPCCommands(CRPCTable& tableRPC);

#endif // CORVANE_RPC_BLOCKCHAIN_H
