// Building the block tree in memory at start-up: from the block-index database, or on a first start from the
// genesis block, which is stored and indexed here; and returning the chain state to its initial values before
// every load attempt. Each function takes cs_main itself; start-up runs them before the network threads, the
// import thread again after a reindex.
#ifndef CORVANE_NODE_BLOCKINDEXLOAD_H
#define CORVANE_NODE_BLOCKINDEXLOAD_H

#include <string>

class CChainParams;

// Reads every stored index entry and links the tree, with chain work, chain transaction counts, the candidate
// set, the best header and the best invalid block; reads the block-file statistics and flags, and makes the coin
// database's best block the active tip. While reindexing it does nothing. False when the database cannot be read
// or a block file holding a stored block is missing, or a file that holds data lacks its statistics; a missing
// block file is then named in pstrFault, when given, for the user (empty for the other faults).
bool LoadBlockIndex(std::string* pstrFault = nullptr);

// Unless the active chain has a genesis block already: records -txindex in the database and, unless reindexing,
// stores the network's genesis block and makes it a candidate (chain selection connects it). False, logged, when
// the block cannot be stored.
bool InitBlockIndex(const CChainParams& chainparams);

// Returns every chain-state value to its start-up state and frees the index entries.
void UnloadBlockIndex();

// After a load: makes every complete valid block a candidate again, checks the tree and flushes the state.
bool RewindBlockIndex(const CChainParams& params);

#endif // CORVANE_NODE_BLOCKINDEXLOAD_H
