// Block read-ahead: while the connecting thread connects one block (and the script-check workers verify it), a
// thread of its own reads the next few blocks of the chain being connected from the block files, decodes them and
// runs the block checks that need no chain on them, so that the connecting thread finds them ready.
#ifndef CORVANE_NODE_BLOCKREADAHEAD_H
#define CORVANE_NODE_BLOCKREADAHEAD_H

#include "node/blockstorage.h"
#include "util/sync.h"
#include "util/threadsafety.h"
#include "util/uint256.h"

#include <boost/thread/condition_variable.hpp>

#include <memory>
#include <thread>
#include <vector>

class CBlock;
class CBlockIndex;
namespace Consensus {
struct Params;
}

extern CCriticalSection cs_main;

// The blocks a connecting thread will take next, highest in a row at most.
static const int READ_AHEAD_SPAN = 256;
// Blocks read beyond the one being taken at most: each holds a whole decoded block in memory.
static const unsigned int READ_AHEAD_DEPTH = 3;
// Threads reading at once, each a block of its own: hashing a full block's transactions and Merkle tree takes about
// as long as connecting it, so one reader alone would hold the connecting thread back.
static const unsigned int READ_AHEAD_THREADS = 2;

// Reads ahead along one row of blocks, each a child of the one before; the positions are taken at construction,
// under cs_main, and the blocks must keep their data while the reader lives. Belongs to the thread that made it; its
// reading threads take the next unread block in turn and may finish them out of order.
class CBlockReadAhead
{
public:
    // vpindex lists the blocks in the order they will be taken; none may be null or lack data.
    CBlockReadAhead(const std::vector<const CBlockIndex*>& vpindex, const Consensus::Params& paramsIn)
        EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // Stops the reader and waits for it.
    ~CBlockReadAhead();
    CBlockReadAhead(const CBlockReadAhead&) = delete;
    CBlockReadAhead& operator=(const CBlockReadAhead&) = delete;

    // Whether pindex is the next block to take.
    bool IsNext(const CBlockIndex* pindex) const;
    // The next block when it is pindex, waiting for the reader if it is not there yet; the block passed every
    // check that needs no chain (CheckBlockWithoutChain). Null when pindex is not the next block, or when the
    // reader could not read the block or a check failed: the caller then reads it itself and finds out why.
    std::shared_ptr<const CBlock> Take(const CBlockIndex* pindex);
    // Gives back the block taken last, pindex's, to be taken again; false (and nothing done) when the last block
    // taken was another.
    bool PutBack(const CBlockIndex* pindex, std::shared_ptr<const CBlock> pblock);

private:
    struct CEntry {
        uint256 hash;
        CDiskBlockPos pos;
        std::shared_ptr<const CBlock> pblock;
        bool fRead = false;
    };

    void Run();

    const Consensus::Params& params;
    mutable CWaitableCriticalSection mutexRead;
    boost::condition_variable cvRead;
    // Hashes and positions are fixed at construction; the blocks and marks are guarded.
    std::vector<CEntry> vEntries GUARDED_BY(mutexRead);
    size_t nNextTake GUARDED_BY(mutexRead);
    // The first block no reading thread has claimed.
    size_t nNextRead GUARDED_BY(mutexRead);
    bool fStop GUARDED_BY(mutexRead);
    std::vector<std::thread> vThreads;
};

#endif // CORVANE_NODE_BLOCKREADAHEAD_H
