// The memory pool's lock on its own, so that the layers above can place their locks before it without the pool's
// definition. CTxMemPool derives from it; its members are used under this lock (txmempool.h).
#ifndef CORVANE_NODE_MEMPOOLLOCK_H
#define CORVANE_NODE_MEMPOOLLOCK_H

#include "util/sync.h"

extern CCriticalSection cs_main;

class CTxMemPoolLock
{
public:
    // The pool lock, recursive: taken after cs_main and the wallet lock, and before cs_LastBlockFile.
    mutable CCriticalSection cs ACQUIRED_AFTER(cs_main);
};

#endif // CORVANE_NODE_MEMPOOLLOCK_H
