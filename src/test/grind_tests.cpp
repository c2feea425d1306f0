#include "node/grind.h"

#include "primitives/block.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <tuple>

namespace {

struct COutcome {
    bool fCompleted;
    GrindResult result;
    uint32_t nNonce;
    uint64_t nTriesLeft;
    bool operator==(const COutcome& other) const
    {
        return std::tie(fCompleted, result, nNonce, nTriesLeft) ==
               std::tie(other.fCompleted, other.result, other.nNonce, other.nTriesLeft);
    }
};

std::ostream& operator<<(std::ostream& os, const COutcome& o)
{
    return os << "{completed " << o.fCompleted << ", result " << static_cast<int>(o.result) << ", nonce " << o.nNonce
              << ", tries left " << o.nTriesLeft << "}";
}

// The search the generate commands made before they used more than one thread: one nonce after the other.
COutcome OneAfterTheOther(uint32_t nNonce, uint32_t nEnd, uint64_t nTries, const std::set<uint32_t>& setHits)
{
    if (nTries == 0) return {true, GrindResult::OUT_OF_TRIES, nNonce, 0};
    while (nNonce < nEnd) {
        if (setHits.count(nNonce)) return {true, GrindResult::FOUND, nNonce, nTries};
        ++nNonce;
        if (--nTries == 0) return {true, GrindResult::OUT_OF_TRIES, nNonce, 0};
    }
    return {true, GrindResult::EXHAUSTED, nNonce, nTries};
}

COutcome Grind(uint32_t nNonce, uint32_t nEnd, uint64_t nTries, int nThreads, const std::set<uint32_t>& setHits)
{
    CBlockHeader header;
    header.nNonce = nNonce;
    GrindResult result = GrindResult::EXHAUSTED;
    const bool fCompleted = GrindNonce(
        header, nEnd, nTries, nThreads, [&setHits](const CBlockHeader& h) { return setHits.count(h.nNonce) != 0; },
        [] { return false; }, result);
    return {fCompleted, result, header.nNonce, nTries};
}

} // namespace

// Whatever the number of threads, the nonce found, the end reached and the tries left are those of a search one
// nonce after the other: the lowest hit wins even when a higher slice finds its own first, and a hit past the last
// try is never taken.
TEST(GrindTest, ManyThreadsFindWhatOneThreadFinds)
{
    const std::set<uint32_t> hitSets[] = {{}, {0}, {5}, {255, 256}, {300, 700}, {1000, 4000}, {4095}, {4096, 2}};
    const uint32_t starts[] = {0, 3};
    const uint32_t ends[] = {0, 1, 700, 4097, 9000};
    const uint64_t tries[] = {0, 1, 5, 6, 256, 297, 298, 700, 5000, 1000000};
    for (const std::set<uint32_t>& setHits : hitSets) {
        for (uint32_t nStart : starts) {
            for (uint32_t nEnd : ends) {
                for (uint64_t nTries : tries) {
                    const COutcome want = OneAfterTheOther(nStart, nEnd, nTries, setHits);
                    for (int nThreads : {1, 2, 3, 16}) {
                        EXPECT_EQ(Grind(nStart, nEnd, nTries, nThreads, setHits), want)
                            << "hits " << (setHits.empty() ? -1 : int(*setHits.begin())) << ", start " << nStart
                            << ", end " << nEnd << ", tries " << nTries << ", threads " << nThreads;
                    }
                }
            }
        }
    }
}

// An interruption ends the search at a window's start, with the tries of the windows before it counted.
TEST(GrindTest, AnInterruptionEndsTheSearchBetweenWindows)
{
    for (int nThreads : {1, 4}) {
        CBlockHeader header;
        uint64_t nTries = 1000000;
        std::atomic<int> nLooks{0};
        GrindResult result = GrindResult::FOUND;
        EXPECT_FALSE(GrindNonce(
            header, 0x10000, nTries, nThreads, [](const CBlockHeader&) { return false; },
            [&nLooks] { return ++nLooks > 2; }, result));
        const uint32_t nWindow = GRIND_NONCES_PER_CHECK * nThreads;
        EXPECT_EQ(header.nNonce, 2 * nWindow) << nThreads << " threads";
        EXPECT_EQ(nTries, 1000000u - 2 * nWindow) << nThreads << " threads";
    }
}
