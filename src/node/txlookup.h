// Finding a transaction by its id wherever the node has it: in the memory pool, through the transaction index,
// or (the slow way) in the block where the coin database says it was confirmed. The lookup takes cs_main for its
// whole run, so any thread may call it.
#ifndef CORVANE_NODE_TXLOOKUP_H
#define CORVANE_NODE_TXLOOKUP_H

#include "consensus/params.h"
#include "primitives/transaction.h"
#include "util/uint256.h"

#include <memory>

// How the lookup asks the memory pool for a transaction (the pool's own get, which takes the pool's lock). The
// pool registers it when it is built; until then the lookup starts at the transaction index.
typedef std::shared_ptr<const CTransaction> (*MempoolTxLookup)(const uint256& txid);
void SetMempoolTxLookup(MempoolTxLookup lookup);

// True with the transaction in txOut and, unless it came from the memory pool, the hash of its block in
// hashBlock. Without the index, only transactions with unspent outputs are found, and only with fAllowSlow.
// False when it is nowhere or a read failed (logged).
bool GetTransaction(const uint256& hash, CTransaction& txOut, const Consensus::Params& consensusParams,
                    uint256& hashBlock, bool fAllowSlow = false);

#endif // CORVANE_NODE_TXLOOKUP_H
