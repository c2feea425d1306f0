/*
 * Reads and checks upcoming blocks on worker threads while one consumer takes them in order. Two
 * cursors into one vector, guarded by mutexRead, steer this: readers claim entries at nNextRead,
 * the consumer advances nNextTake, and the limit on the gap bounds memory use. The same condition
 * variable wakes readers when room appears and the consumer when a block is done.
 */
#include "node/blockreadahead.h"

#include "consensus/chain.h"
#include "node/blockcheck.h"
#include "primitives/block.h"
#include "util/logging.h"
#include "util/threadutil.h"

#include <exception>

CBlockReadAhead::CBlockReadAhead(const std::vector<const CBlockIndex*>& vpindex, const Consensus::Params& paramsIn)
    : params(paramsIn), nNextTake(0), nNextRead(0), fStop(false)
{
    {
        LOCK(mutexRead);
        vEntries.resize(vpindex.size());
        for (size_t i = 0; i < vpindex.size(); i++) {
            vEntries[i].hash = vpindex[i]->GetBlockHash();
            if (vpindex[i]->nStatus & BLOCK_HAVE_DATA)
                vEntries[i].pos = CDiskBlockPos(vpindex[i]->nFile, vpindex[i]->nBlockDataPos);
        }
    }
    for (unsigned int i = 0; i < READ_AHEAD_THREADS; i++)
        vThreads.emplace_back(&CBlockReadAhead::Run, this);
}

CBlockReadAhead::~CBlockReadAhead()
{
    {
        LOCK(mutexRead);
        // Set under the lock so that a reader about to wait cannot miss it; one busy with a block
        // finishes that block before its join returns.
        fStop = true;
    }
    cvRead.notify_all();
    for (std::thread& thread : vThreads)
        thread.join();
}

bool CBlockReadAhead::IsNext(const CBlockIndex* pindex) const
{
    LOCK(mutexRead);
    return nNextTake < vEntries.size() && vEntries[nNextTake].hash == pindex->GetBlockHash();
}

std::shared_ptr<const CBlock> CBlockReadAhead::Take(const CBlockIndex* pindex)
{
    std::shared_ptr<const CBlock> pblock;
    {
        CWaitLock lock(mutexRead);
        if (nNextTake >= vEntries.size() || vEntries[nNextTake].hash != pindex->GetBlockHash()) return nullptr;
        CEntry& entry = vEntries[nNextTake];
        while (!entry.fRead)
            cvRead.wait(lock);
        // The swap leaves the entry empty, so the vector no longer keeps the block in memory.
        pblock.swap(entry.pblock);
        nNextTake++;
    }
    cvRead.notify_all();
    return pblock;
}

bool CBlockReadAhead::PutBack(const CBlockIndex* pindex, std::shared_ptr<const CBlock> pblock)
{
    LOCK(mutexRead);
    if (nNextTake == 0 || vEntries[nNextTake - 1].hash != pindex->GetBlockHash()) return false;
    // fRead stays true, so the next Take returns at once.
    nNextTake--;
    vEntries[nNextTake].pblock = std::move(pblock);
    return true;
}

void CBlockReadAhead::Run()
{
    RenameThread("corvane-readahd");
    while (true) {
        size_t i;
        CDiskBlockPos pos;
        uint256 hash;
        {
            CWaitLock lock(mutexRead);
            // With depth 3 and nNextTake 5, entries 5 to 7 may be claimed and 8 waits. PutBack can
            // widen the gap past the depth, hence >= and not equality.
            while (!fStop && nNextRead < vEntries.size() && nNextRead >= nNextTake + READ_AHEAD_DEPTH)
                cvRead.wait(lock);
            if (fStop || nNextRead >= vEntries.size()) return;
            i = nNextRead++;
            pos = vEntries[i].pos;
            hash = vEntries[i].hash;
        }
        std::shared_ptr<CBlock> pblock;
        try {
            pblock = std::make_shared<CBlock>();
            // Whatever fails here is left for the connecting thread to find again and report.
            if (pos.IsNull() || !DecodeBlockFromDisk(*pblock, pos) || pblock->GetHash() != hash ||
                !CheckBlockWithoutChain(*pblock, params))
                pblock.reset();
        } catch (const std::exception& e) {
            LogPrintf("%s: %s\n", "CBlockReadAhead", e.what());
            pblock.reset();
        }
        {
            LOCK(mutexRead);
            vEntries[i].pblock = std::move(pblock);
            // Marked even when the block is null; otherwise Take would wait forever for a failed
            // read.
            vEntries[i].fRead = true;
        }
        cvRead.notify_all();
    }
}
