// Reading a raw file of block records (the node's own block files during a reindex, bootstrap.dat or a -loadblock
// file on import) into the block tree. Run by the import thread, one file at a time; block acceptance takes
// cs_main for each block, so other threads go on between blocks.
#ifndef CORVANE_NODE_BLOCKIMPORT_H
#define CORVANE_NODE_BLOCKIMPORT_H

#include <cstdio>

class CChainParams;
class CDiskBlockPos;

// Scans fileIn for records that start with the network's message start and accepts each block whose parent is
// known; the file is closed however the call ends. Garbage between records, records of an impossible size and
// blocks that do not decode are skipped. With dbp (its file number set by the caller) the blocks are taken to lie
// in that block file at the offsets read, and a block whose parent is still unknown is remembered there until its
// parent is accepted, in this call or a later one; without it they are copied into the block files and such a
// block is skipped. True when at least one block was accepted.
bool LoadExternalBlockFile(const CChainParams& chainparams, FILE* fileIn, CDiskBlockPos* dbp = nullptr);

// Forgets the blocks still waiting for their parents, for a test that starts over within one process.
void ForgetBlocksWithUnknownParent();

#endif // CORVANE_NODE_BLOCKIMPORT_H
