// The block-index consistency check: every invariant that ties the index entries, the active chain, the
// candidate set and the unlinked map together, asserted over the whole tree. A debugging aid for test networks;
// it does nothing unless fCheckBlockIndex is set, and otherwise takes cs_main itself for the whole walk.
#ifndef CORVANE_NODE_CHECKBLOCKINDEX_H
#define CORVANE_NODE_CHECKBLOCKINDEX_H

#include "consensus/params.h"

// Stops the program with an assertion message at the first broken invariant.
void CheckBlockIndex(const Consensus::Params& consensusParams);

#endif // CORVANE_NODE_CHECKBLOCKINDEX_H
