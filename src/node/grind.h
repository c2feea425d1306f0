// The nonce search of block generation: the lowest nonce of a header that meets a test, looked for on several
// threads at once with the result, and the tries counted, of a search one nonce after the other.
#ifndef CORVANE_NODE_GRIND_H
#define CORVANE_NODE_GRIND_H

#include <cstdint>
#include <functional>

class CBlockHeader;

// Nonces a thread hashes between two looks at the interruption test; a one-thread search looks at it on every
// multiple of this many nonces.
static const uint32_t GRIND_NONCES_PER_CHECK = 0x100;

enum class GrindResult {
    FOUND,       // header.nNonce meets the test
    EXHAUSTED,   // no nonce below nNonceEnd does; header.nNonce is nNonceEnd
    OUT_OF_TRIES // nMaxTries failed hashes went by first
};

// Whether a header meets the test; called on several threads at once, each with a header of its own.
typedef std::function<bool(const CBlockHeader& header)> GrindTest;

// Tests header's nonces from its own up to nNonceEnd (exclusive) on nThreads threads (1: on the caller's) and
// stops at the lowest that meets fnMeets. nMaxTries counts the failed tests as a search one nonce after the other
// would: the nonces below the one found. fnInterrupted, looked at before every GRIND_NONCES_PER_CHECK nonces of
// each thread, ends the search early (false, the header's nonce where it stopped); otherwise the result is true.
bool GrindNonce(CBlockHeader& header, uint32_t nNonceEnd, uint64_t& nMaxTries, int nThreads, const GrindTest& fnMeets,
                const std::function<bool()>& fnInterrupted, GrindResult& result);

#endif // CORVANE_NODE_GRIND_H
