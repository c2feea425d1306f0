// Pruning keeps the block and undo files near nPruneTarget by deleting the oldest pairs (block file n with undo
// file n) once all their blocks lie deep below the tip. It runs inside the state flush, holding cs_main and then
// cs_LastBlockFile; the index entries stay, only their data and undo bits and positions go.
#ifndef CORVANE_NODE_PRUNE_H
#define CORVANE_NODE_PRUNE_H

#include "node/validation.h"
#include "util/sync.h"

#include <cstdint>
#include <set>

// Blocks this close to the tip are never pruned.
static const unsigned int MIN_BLOCKS_TO_KEEP = 500;
// Kept free below the target: one chunk of each file kind.
static const uint64_t PRUNE_BUFFER_SIZE = 17825792; // 16 MiB + 1 MiB

// Bytes of all block and undo files, from their statistics.
uint64_t CalculateCurrentUsage() EXCLUSIVE_LOCKS_REQUIRED(cs_LastBlockFile);
// Forgets the data of one file in the block index and its statistics, marking both dirty.
void PruneOneBlockFile(int nFile) EXCLUSIVE_LOCKS_REQUIRED(cs_main, cs_LastBlockFile);
// Chooses files below nLastBlockFile whose blocks lie at least MIN_BLOCKS_TO_KEEP below the tip, oldest first,
// until the usage plus PRUNE_BUFFER_SIZE falls below the target, and prunes them in memory. Nothing happens
// while the tip is at or below nPruneAfterHeight.
void FindFilesToPrune(std::set<int>& setFilesToPrune, uint64_t nPruneAfterHeight);
// Deletes the chosen pairs of files; a missing file is no error, any other failure throws.
void UnlinkPrunedFiles(const std::set<int>& setFilesToPrune);

#endif // CORVANE_NODE_PRUNE_H
