// The state flush: makes the block and undo files, the block index and the coin cache durable, in that order,
// when the caller's mode, the cache's size or the timers call for it. Takes cs_main and then cs_LastBlockFile for
// the whole run, so any validating thread may call it.
//
// The order is what keeps a crash harmless: the files are synced before the index names positions in them, and
// the index is written (synced) before the coin database names a best block, so a restart finds every block the
// coins reached and reconnects what the coins lack.
#ifndef CORVANE_NODE_FLUSH_H
#define CORVANE_NODE_FLUSH_H

#include "node/validationstate.h"

#include <cstdint>

enum FlushStateMode {
    FLUSH_NONE = 0,      // only what pruning demands
    FLUSH_IF_NEEDED = 1, // everything when the coin cache is over its limit
    FLUSH_PERIODIC = 2,  // also on the timers and when the cache nears its limit
    FLUSH_ALWAYS = 3,    // everything now
};

// The block index is written at least this often (microseconds)...
static const int64_t DATABASE_WRITE_INTERVAL = 60 * 60 * 1000000LL;
// ...the coin cache at least this often...
static const int64_t DATABASE_FLUSH_INTERVAL = 24 * 60 * 60 * 1000000LL;
// ...and the wallet told the best chain at least this often.
static const int64_t SET_BEST_CHAIN_INTERVAL = 60 * 60 * 1000000LL;
// Disk space a coin flush may need per cached entry.
static const uint64_t COIN_FLUSH_BYTES_PER_ENTRY = 512;

// False, with the state marked and the node aborted, when a write failed. A failed write stays failed: every
// later call fails the same way without writing, so the databases stay as the last good flush left them.
bool FlushStateToDisk(CValidationState& state, FlushStateMode mode);
// FLUSH_ALWAYS, result ignored: at shutdown and before the coin statistics are read.
void FlushStateToDisk();
// Asks for a pruning check and runs it in a state flush that writes nothing else.
void PruneAndFlush();

// Seams for tests: the clock of the timers (GetTimeMicros unless replaced; null restores it), and a return to the
// state of a fresh process (timers unset, no failure remembered).
typedef int64_t (*FlushClock)();
void SetFlushClock(FlushClock clock);
void ResetFlushState();

#endif // CORVANE_NODE_FLUSH_H
