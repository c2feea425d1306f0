#include "node/grind.h"

#include "primitives/block.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// The lowest nonce in [nBegin, nEnd) that meets the test, or nEnd; gives up on nonces above *pnLowest, which
// another thread already beat.
uint32_t ScanSlice(CBlockHeader header, uint32_t nBegin, uint32_t nEnd, const GrindTest& fnMeets,
                   std::atomic<uint64_t>* pnLowest)
{
    for (uint32_t nNonce = nBegin; nNonce < nEnd; nNonce++) {
        if (pnLowest != nullptr && nNonce > pnLowest->load(std::memory_order_relaxed)) return nEnd;
        header.nNonce = nNonce;
        if (!fnMeets(header)) continue;
        if (pnLowest != nullptr) {
            uint64_t nSeen = pnLowest->load();
            while (nNonce < nSeen && !pnLowest->compare_exchange_weak(nSeen, nNonce)) {
            }
        }
        return nNonce;
    }
    return nEnd;
}

} // namespace

bool GrindNonce(CBlockHeader& header, uint32_t nNonceEnd, uint64_t& nMaxTries, int nThreads, const GrindTest& fnMeets,
                const std::function<bool()>& fnInterrupted, GrindResult& result)
{
    nThreads = std::max(nThreads, 1);
    while (header.nNonce < nNonceEnd) {
        if (nMaxTries == 0) {
            result = GrindResult::OUT_OF_TRIES;
            return true;
        }
        if (fnInterrupted()) return false;
        // One window: a slice per thread, as many nonces as the tries left allow, so that a hit past the last try
        // of a one-nonce-after-the-other search is never taken.
        const uint64_t nBegin = header.nNonce;
        const uint64_t nSpan =
            std::min<uint64_t>({uint64_t(GRIND_NONCES_PER_CHECK) * nThreads, nNonceEnd - nBegin, nMaxTries});
        const uint64_t nEnd = nBegin + nSpan;
        uint64_t nFound = nEnd;
        if (nThreads == 1) {
            nFound = ScanSlice(header, nBegin, nEnd, fnMeets, nullptr);
        } else {
            std::atomic<uint64_t> nLowest{nEnd};
            std::vector<std::thread> vThreads;
            for (uint64_t nSlice = nBegin; nSlice < nEnd; nSlice += GRIND_NONCES_PER_CHECK) {
                const uint64_t nSliceEnd = std::min<uint64_t>(nSlice + GRIND_NONCES_PER_CHECK, nEnd);
                vThreads.emplace_back([&header, nSlice, nSliceEnd, &fnMeets, &nLowest] {
                    ScanSlice(header, nSlice, nSliceEnd, fnMeets, &nLowest);
                });
            }
            for (std::thread& thread : vThreads)
                thread.join();
            nFound = nLowest.load();
        }
        if (nFound < nEnd) {
            nMaxTries -= nFound - nBegin;
            header.nNonce = static_cast<uint32_t>(nFound);
            result = GrindResult::FOUND;
            return true;
        }
        nMaxTries -= nSpan;
        header.nNonce = static_cast<uint32_t>(nEnd);
    }
    result = nMaxTries == 0 ? GrindResult::OUT_OF_TRIES : GrindResult::EXHAUSTED;
    return true;
}
