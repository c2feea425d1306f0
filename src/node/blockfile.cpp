/*
 * Prints block positions and file statistics as text, and widens a file's recorded ranges for each
 * block added.
 */
#include "node/blockfile.h"

#include "util/tinyformat.h"
#include "util/utiltime.h"

std::string CDiskBlockPos::ToString() const { return strprintf("CBlockDiskPos(nFile=%i, nPos=%i)", nFile, nPos); }

void CBlockFileInfo::AddBlock(unsigned int nHeightIn, uint64_t nTimeIn)
{
    // While the count is zero the initial 0 is no real minimum: a first block at height 500 must
    // replace it, so the count rises only after both tests.
    if (nBlocks == 0 || nHeightLowest > nHeightIn) nHeightLowest = nHeightIn;
    if (nBlocks == 0 || nTimeEarliest > nTimeIn) nTimeEarliest = nTimeIn;
    nBlocks++;
    if (nHeightIn > nHeightHighest) nHeightHighest = nHeightIn;
    if (nTimeIn > nTimeLatest) nTimeLatest = nTimeIn;
}

std::string CBlockFileInfo::ToString() const
{
    return strprintf("CBlockFileInfo(blocks=%u, size=%u, heights=%u...%u, time=%s...%s)", nBlocks, nSize, nHeightLowest,
                     nHeightHighest, DateTimeStrFormat("%Y-%m-%d", nTimeEarliest),
                     DateTimeStrFormat("%Y-%m-%d", nTimeLatest));
}
