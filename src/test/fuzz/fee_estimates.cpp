// fee_estimates.dat as the pool reads it at start-up: an estimator that takes a file takes all of it, answers
// estimates from it, and writes it back in a form that reads back to the same bytes.
#include "test/fuzz/fuzz.h"

#include "node/txmempool.h"
#include "primitives/amount.h"
#include "util/clientversion.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Written into memory, which spares every input the creation and removal of two temporary files.
fuzz::Bytes Written(const CTxMemPool& pool)
{
    char* pchWritten = nullptr;
    size_t nWritten = 0;
    {
        CAutoFile fileout(open_memstream(&pchWritten, &nWritten), SERIALIZE_DISK, CLIENT_VERSION);
        FUZZ_ASSERT(!fileout.IsNull());
        FUZZ_ASSERT(pool.WriteFeeEstimates(fileout));
    } // closing the stream sets the buffer and its size
    fuzz::Bytes vch(pchWritten, pchWritten + nWritten);
    std::free(pchWritten);
    return vch;
}

bool ReadFrom(CTxMemPool& pool, fuzz::Bytes vch)
{
    // fmemopen refuses an empty buffer.
    vch.push_back(0);
    CAutoFile filein(fmemopen(vch.data(), vch.size() - 1, "rb"), SERIALIZE_DISK, CLIENT_VERSION);
    FUZZ_ASSERT(!filein.IsNull());
    return pool.ReadFeeEstimates(filein);
}

} // namespace

FUZZ_TARGET(fee_estimates)
{
    CTxMemPool pool(CFeeRate(1000));
    if (!ReadFrom(pool, fuzz::ToBytes(data, size))) return;
    for (int nBlocks = 1; nBlocks <= 30; nBlocks++) {
        pool.estimateFee(nBlocks);
        pool.estimateSmartFee(nBlocks);
        pool.estimatePriority(nBlocks);
    }
    const fuzz::Bytes vchWritten = Written(pool);
    CTxMemPool poolAgain(CFeeRate(1000));
    FUZZ_ASSERT(ReadFrom(poolAgain, vchWritten));
    FUZZ_ASSERT(Written(poolAgain) == vchWritten);
}
