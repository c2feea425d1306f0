#include "node/blockimport.h"

#include "consensus/chainparams.h"
#include "node/abort.h"
#include "node/blockaccept.h"
#include "node/blockfile.h"
#include "node/blockstorage.h"
#include "node/chainselect.h"
#include "node/txverify.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/block.h"
#include "primitives/streams.h"
#include "util/clientversion.h"
#include "util/logging.h"
#include "util/utiltime.h"

#include <boost/thread/thread.hpp>

#include <cstring>
#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Blocks of the node's own files read before their parents: the parent's hash to where each block lies. Kept for
// the whole process, because a reindex reads file after file and a parent may lie in a later one. Only the import
// thread touches it.
std::multimap<uint256, CDiskBlockPos> mapBlocksUnknownParent;

// The reader holds two of the largest blocks and can step back over one with its record head, so that a record
// that fails to decode can be rescanned from just behind its start without reading the file again.
const uint64_t IMPORT_BUFFER_SIZE = 2 * MAX_BLOCK_BYTES;
const uint64_t IMPORT_REWIND_SIZE = MAX_BLOCK_BYTES + BLOCK_RECORD_OVERHEAD;

// One call's progress.
struct CImportRun {
    const CChainParams& chainparams;
    // The caller's position in its block file, moved to each block read; null on an import.
    CDiskBlockPos* dbp;
    int nLoaded;
};

// Moves to the next candidate record head and sets nRewind one byte past its first byte, where scanning resumes
// when the candidate turns out not to be one. Returns the record's block size, or 0 for a false candidate. Throws
// when the file ends first.
uint32_t FindRecordHead(CBufferedFile& blkdat, const CChainParams& chainparams, uint64_t& nRewind)
{
    blkdat.FindByte(static_cast<char>(chainparams.MessageStart()[0]));
    nRewind = blkdat.GetPos() + 1;
    unsigned char buf[MESSAGE_START_SIZE];
    blkdat.read(reinterpret_cast<char*>(buf), MESSAGE_START_SIZE);
    if (memcmp(buf, chainparams.MessageStart(), MESSAGE_START_SIZE) != 0) return 0;
    uint32_t nSize = 0;
    blkdat >> nSize;
    if (!IsPlausibleBlockRecordSize(nSize)) return 0;
    return nSize;
}

// Where the block tree stands on a hash: unknown, known without data, or stored.
enum class BlockKnown { NO, HEADER, STORED };

BlockKnown LookUpBlock(const uint256& hash, int& nHeight)
{
    LOCK(cs_main);
    const CBlockIndex* pindex = LookupBlockIndex(hash);
    if (pindex == nullptr) return BlockKnown::NO;
    nHeight = pindex->nHeight;
    return (pindex->nStatus & BLOCK_HAVE_DATA) ? BlockKnown::STORED : BlockKnown::HEADER;
}

// Hands one block to block acceptance; fSystemError reports a local failure (a disk write) that ends the import.
bool AcceptImported(CImportRun& run, const CBlock& block, const CDiskBlockPos* dbp, bool& fSystemError)
{
    LOCK(cs_main);
    CValidationState state;
    const bool fAccepted = AcceptBlock(block, state, run.chainparams, nullptr, true, dbp, nullptr);
    if (fAccepted) run.nLoaded++;
    fSystemError = state.IsErrorMode();
    return fAccepted;
}

// Accepts the blocks that waited for hashParent, then those that waited for them, and so on. Their failures do
// not end the import.
void AcceptWaitingChildren(CImportRun& run, const uint256& hashParent)
{
    std::deque<uint256> queue{hashParent};
    while (!queue.empty()) {
        const uint256 hash = queue.front();
        queue.pop_front();
        auto range = mapBlocksUnknownParent.equal_range(hash);
        while (range.first != range.second) {
            const auto it = range.first++;
            CBlock block;
            if (ReadBlockFromDisk(block, it->second, run.chainparams.GetConsensus())) {
                LogPrint("reindex", "%s: Processing out of order child %s of %s\n", "LoadExternalBlockFile",
                         block.GetHash().ToString(), hash.ToString());
                bool fSystemError = false;
                if (AcceptImported(run, block, &it->second, fSystemError)) queue.push_back(block.GetHash());
            }
            mapBlocksUnknownParent.erase(it);
            NotifyHeaderTip();
        }
    }
}

// Reads the block of a record of nSize bytes at the reader's position and takes it into the block tree; nRewind
// moves behind it. False when the import must end. Throws when the block does not decode.
bool ProcessRecord(CImportRun& run, CBufferedFile& blkdat, uint32_t nSize, uint64_t& nRewind)
{
    const uint64_t nBlockPos = blkdat.GetPos();
    if (run.dbp != nullptr) run.dbp->nPos = static_cast<unsigned int>(nBlockPos);
    blkdat.SetLimit(nBlockPos + nSize);
    CBlock block;
    blkdat >> block;
    nRewind = blkdat.GetPos();

    const uint256 hash = block.GetHash();
    const uint256& hashGenesis = run.chainparams.GetConsensus().hashGenesisBlock;
    int nHeight = 0;
    if (hash != hashGenesis && LookUpBlock(block.hashPrevBlock, nHeight) == BlockKnown::NO) {
        LogPrint("reindex", "%s: Out of order block %s, parent %s not known\n", "LoadExternalBlockFile",
                 hash.ToString(), block.hashPrevBlock.ToString());
        if (run.dbp != nullptr) mapBlocksUnknownParent.insert(std::make_pair(block.hashPrevBlock, *run.dbp));
        return true;
    }

    if (LookUpBlock(hash, nHeight) != BlockKnown::STORED) {
        bool fSystemError = false;
        AcceptImported(run, block, run.dbp, fSystemError);
        if (fSystemError) return false;
    } else if (hash != hashGenesis && nHeight % 1000 == 0) {
        LogPrint("reindex", "Block Import: already had block %s at height %d\n", hash.ToString(), nHeight);
    }

    // The genesis block has no parent to wait for: connecting it gives the chain its first tip.
    if (hash == hashGenesis) {
        CValidationState state;
        if (!ActivateBestChain(state, run.chainparams)) return false;
    }
    NotifyHeaderTip();
    AcceptWaitingChildren(run, hash);
    return true;
}

} // namespace

bool LoadExternalBlockFile(const CChainParams& chainparams, FILE* fileIn, CDiskBlockPos* dbp)
{
    const int64_t nStart = GetTimeMillis();
    CImportRun run{chainparams, dbp, 0};
    try {
        // One ring for all the files a thread imports (-loadblock, bootstrap.dat, a reindex's block files).
        static thread_local std::vector<char> vchRing(IMPORT_BUFFER_SIZE);
        CBufferedFile blkdat(fileIn, vchRing, IMPORT_REWIND_SIZE, SERIALIZE_DISK, CLIENT_VERSION);
        uint64_t nRewind = blkdat.GetPos();
        while (!blkdat.eof()) {
            boost::this_thread::interruption_point();
            blkdat.SetPos(nRewind);
            blkdat.SetLimit();
            uint32_t nSize = 0;
            try {
                nSize = FindRecordHead(blkdat, chainparams, nRewind);
            } catch (const std::exception&) {
                break; // the file ends before another record head
            }
            if (nSize == 0) continue;
            try {
                if (!ProcessRecord(run, blkdat, nSize, nRewind)) break;
            } catch (const std::exception& e) {
                LogPrintf("%s: Deserialize or I/O error - %s\n", "LoadExternalBlockFile", e.what());
            }
        }
    } catch (const std::runtime_error& e) {
        AbortNode(std::string("System error: ") + e.what());
    }
    if (run.nLoaded > 0)
        LogPrintf("Loaded %i blocks from external file in %dms\n", run.nLoaded, GetTimeMillis() - nStart);
    return run.nLoaded > 0;
}

void ForgetBlocksWithUnknownParent() { mapBlocksUnknownParent.clear(); }
