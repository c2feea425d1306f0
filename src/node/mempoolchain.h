// The node's memory pool tied to the active chain: the chain rules the pool applies to its entries, the
// relative-lock check of a transaction against the pool and the tip's coins, and the pool's place in the
// transaction lookup. Callers hold cs_main; the pool's lock is taken after it.
#ifndef CORVANE_NODE_MEMPOOLCHAIN_H
#define CORVANE_NODE_MEMPOOLCHAIN_H

#include "util/sync.h"

class CTransaction;
struct LockPoints;

extern CCriticalSection cs_main;

// Whether tx's relative locks are met by the next block of the active chain, the heights of its inputs taken from
// the node's pool over pcoinsTip (unconfirmed outputs count as in that block). With fUseExisting the verdict cached
// in *lp is judged instead; a given lp receives the fresh verdict.
bool CheckSequenceLocks(const CTransaction& tx, int flags, LockPoints* lp = nullptr, bool fUseExisting = false)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Installs the active chain's rules into the node's pool and the pool into the transaction lookup. Start-up calls
// it once, before anything uses the pool; calling it again changes nothing.
void RegisterMempoolChainHooks();

#endif // CORVANE_NODE_MEMPOOLCHAIN_H
