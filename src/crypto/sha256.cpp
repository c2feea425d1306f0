#include "crypto/sha256.h"

#include "crypto/common.h"
#include "crypto/hashblocks.h"
#include "crypto/sha2.h"
#include "crypto/sha256_transform.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {
namespace sha256 {

const uint32_t INITIAL_STATE[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

using sha256_transform::K;

inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
inline uint32_t Sigma0(uint32_t x) { return Rotr(x, 2) ^ Rotr(x, 13) ^ Rotr(x, 22); }
inline uint32_t Sigma1(uint32_t x) { return Rotr(x, 6) ^ Rotr(x, 11) ^ Rotr(x, 25); }
inline uint32_t sigma0(uint32_t x) { return Rotr(x, 7) ^ Rotr(x, 18) ^ (x >> 3); }
inline uint32_t sigma1(uint32_t x) { return Rotr(x, 17) ^ Rotr(x, 19) ^ (x >> 10); }

// One round: see Sha2Round.
constexpr auto Round = Sha2Round<uint32_t, Sigma0, Sigma1>;

// Message schedules are kept for LANES consecutive blocks at once, interleaved: word i of the
// schedule of block l is at w[LANES * i + l]. A lane depends only on itself, so the compiler
// computes the lanes of one word together in vector registers. Long inputs are taken in runs
// of RUN blocks this way; a lone block is one lane.
constexpr int RUN = 4;

template <int LANES> void LoadWords(uint32_t* w, const unsigned char* blocks)
{
    for (int i = 0; i < 16; ++i) {
        for (int l = 0; l < LANES; ++l)
            w[LANES * i + l] = ReadBE32(blocks + 64 * l + 4 * i);
    }
}

// Fills in one schedule word (16 to 63) of every lane; p points at the word of lane 0.
template <int LANES> inline void ExpandWord(uint32_t* p)
{
    for (int l = 0; l < LANES; ++l) {
        p[l] = sigma1(p[l - 2 * LANES]) + p[l - 7 * LANES] + sigma0(p[l - 15 * LANES]) + p[l - 16 * LANES];
    }
}

// The rounds are strictly serial; schedule work placed between them is independent of them
// and overlaps with their chain. An expander's Before(i) runs ahead of rounds i and i + 1.

// A lone block's own schedule, sixteen words ahead of the rounds, two words at a time: words
// i and i + 1 do not depend on each other, so the compiler computes the pair together.
struct ExpandAhead {
    uint32_t* w;
    void Before(int i)
    {
        if (i >= 48) return;
        for (int j = i + 16; j < i + 18; ++j)
            w[j] = sigma1(w[j - 2]) + w[j - 7] + sigma0(w[j - 15]) + w[j - 16];
    }
};

// Twelve words of the four-lane schedules of the next blocks, if any: over the four blocks of a
// run they fill in words 16 to 63.
struct ExpandNext {
    uint32_t* p;
    void Before(int i)
    {
        if (p == nullptr || i >= 48 || i % 4 != 0) return;
        ExpandWord<RUN>(p);
        p += RUN;
    }
};

// The 64 rounds of one block whose schedule words are every LANES words from w.
template <int LANES, typename Expander> void Compress(uint32_t* s, const uint32_t* w, Expander expander)
{
    uint32_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
    uint32_t bc = b ^ c;
#pragma GCC unroll 8
    for (int i = 0; i < 64; i += 8) {
        const uint32_t* x = w + LANES * i;
        expander.Before(i);
        Round(a, b, c, d, e, f, g, h, bc, K[i + 0] + x[0 * LANES]);
        Round(h, a, b, c, d, e, f, g, bc, K[i + 1] + x[1 * LANES]);
        expander.Before(i + 2);
        Round(g, h, a, b, c, d, e, f, bc, K[i + 2] + x[2 * LANES]);
        Round(f, g, h, a, b, c, d, e, bc, K[i + 3] + x[3 * LANES]);
        expander.Before(i + 4);
        Round(e, f, g, h, a, b, c, d, bc, K[i + 4] + x[4 * LANES]);
        Round(d, e, f, g, h, a, b, c, bc, K[i + 5] + x[5 * LANES]);
        expander.Before(i + 6);
        Round(c, d, e, f, g, h, a, b, bc, K[i + 6] + x[6 * LANES]);
        Round(b, c, d, e, f, g, h, a, bc, K[i + 7] + x[7 * LANES]);
    }
    s[0] += a, s[1] += b, s[2] += c, s[3] += d, s[4] += e, s[5] += f, s[6] += g, s[7] += h;
}

// Compresses n consecutive 64-byte blocks into the chaining words at s, in order. While the
// rounds of one run of blocks go on, the schedules of the next run are expanded.
void GenericTransform(uint32_t* s, const unsigned char* blocks, size_t n)
{
    if (n >= RUN) {
        uint32_t schedules[2][64 * RUN];
        LoadWords<RUN>(schedules[0], blocks);
        for (int i = 16; i < 64; ++i)
            ExpandWord<RUN>(schedules[0] + RUN * i);
        for (int nCurrent = 0; n >= RUN; n -= RUN, blocks += 64 * RUN, nCurrent ^= 1) {
            const uint32_t* current = schedules[nCurrent];
            uint32_t* next = n >= 2 * RUN ? schedules[nCurrent ^ 1] : nullptr;
            if (next != nullptr) LoadWords<RUN>(next, blocks + 64 * RUN);
            for (int l = 0; l < RUN; ++l) {
                Compress<RUN>(s, current + l, ExpandNext{next == nullptr ? nullptr : next + RUN * (16 + 12 * l)});
            }
        }
    }
    for (; n > 0; --n, blocks += 64) {
        uint32_t schedule[64];
        LoadWords<1>(schedule, blocks);
        Compress<1>(s, schedule, ExpandAhead{schedule});
    }
}

/*
 * Many messages at once. Independent messages share each compression, one in each lane: four in the 32-bit lanes
 * of a vector in the portable code, two through the SHA extensions. A lane that finishes its message takes the
 * next one, and the last message left finishes alone.
 */
namespace many {

// The message of one lane: its whole blocks come straight from the message, the last bytes and the padding
// from the lane's own tail.
struct CLane {
    bool fActive = false;
    size_t nMessage = 0;
    const unsigned char* pData = nullptr;
    size_t nWhole = 0;  // blocks read from pData
    size_t nBlocks = 0; // blocks in all, padding included
    size_t nNext = 0;   // next block to compress
    unsigned char tail[128];

    void Start(size_t nMessageIn, const unsigned char* pDataIn, size_t nLength)
    {
        fActive = true;
        nMessage = nMessageIn;
        pData = pDataIn;
        nWhole = nLength / 64;
        const size_t nRest = nLength % 64;
        const size_t nTail = nRest + 9 > 64 ? 128 : 64;
        std::memset(tail, 0, nTail);
        if (nRest > 0) std::memcpy(tail, pData + 64 * nWhole, nRest);
        tail[nRest] = 0x80;
        WriteBE64(tail + nTail - 8, uint64_t(nLength) << 3);
        nBlocks = nWhole + nTail / 64;
        nNext = 0;
    }
    const unsigned char* Block(size_t n) const { return n < nWhole ? pData + 64 * n : tail + 64 * (n - nWhole); }
    // Blocks from the next one on that lie one after the other in memory: up to the tail, or the tail's.
    size_t Run() const { return nNext < nWhole ? nWhole - nNext : nBlocks - nNext; }
};

void WriteDigest(const uint32_t* state, unsigned char* pDigest)
{
    for (int i = 0; i < 8; ++i)
        WriteBE32(pDigest + 4 * i, state[i]);
}

typedef uint32_t Lanes __attribute__((vector_size(16)));

inline Lanes Rotr(Lanes x, int n) { return (x >> n) | (x << (32 - n)); }
inline Lanes Sigma0(Lanes x) { return Rotr(x, 2) ^ Rotr(x, 13) ^ Rotr(x, 22); }
inline Lanes Sigma1(Lanes x) { return Rotr(x, 6) ^ Rotr(x, 11) ^ Rotr(x, 25); }
inline Lanes sigma0(Lanes x) { return Rotr(x, 7) ^ Rotr(x, 18) ^ (x >> 3); }
inline Lanes sigma1(Lanes x) { return Rotr(x, 17) ^ Rotr(x, 19) ^ (x >> 10); }

// Four lanes in portable vector code; a lane without a message compresses a block of zeros.
struct CVectorLanes {
    static constexpr int LANE_COUNT = 4;
    Lanes s[8];

    static sha256_transform::TransformFunction Single() { return sha256_transform::Generic; }
    void Reset(int l)
    {
        for (int i = 0; i < 8; ++i)
            s[i][l] = sha256::INITIAL_STATE[i];
    }
    void State(int l, uint32_t* state) const
    {
        for (int i = 0; i < 8; ++i)
            state[i] = s[i][l];
    }
    // One block of every lane; the count of blocks each lane moved on.
    size_t Compress(const CLane* lanes)
    {
        static const unsigned char IDLE_BLOCK[64] = {};
        Lanes w[64];
        for (int l = 0; l < LANE_COUNT; ++l) {
            const unsigned char* pBlock = lanes[l].fActive ? lanes[l].Block(lanes[l].nNext) : IDLE_BLOCK;
            for (int i = 0; i < 16; ++i)
                w[i][l] = ReadBE32(pBlock + 4 * i);
        }
        for (int i = 16; i < 64; ++i)
            w[i] = sigma1(w[i - 2]) + w[i - 7] + sigma0(w[i - 15]) + w[i - 16];
        Lanes a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
        for (int i = 0; i < 64; ++i) {
            const Lanes t1 = h + Sigma1(e) + (g ^ (e & (f ^ g))) + (w[i] + K[i]);
            const Lanes t2 = Sigma0(a) + ((a & b) | (c & (a | b)));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        s[0] += a, s[1] += b, s[2] += c, s[3] += d, s[4] += e, s[5] += f, s[6] += g, s[7] += h;
        return 1;
    }
};

// Two lanes through the SHA extensions, which take runs of blocks: as many as both lanes have in a row. Only
// made where sha256_transform::ShaniTwo() is not null.
struct CShaniPair {
    static constexpr int LANE_COUNT = 2;
    uint32_t s[2][8];

    static sha256_transform::TransformFunction Single() { return sha256_transform::Shani(); }
    void Reset(int l) { std::memcpy(s[l], sha256::INITIAL_STATE, sizeof(s[l])); }
    void State(int l, uint32_t* state) const { std::memcpy(state, s[l], sizeof(s[l])); }
    // Called with both lanes active.
    size_t Compress(const CLane* lanes)
    {
        const size_t nRun = std::min(lanes[0].Run(), lanes[1].Run());
        sha256_transform::ShaniTwo()(s[0], lanes[0].Block(lanes[0].nNext), s[1], lanes[1].Block(lanes[1].nNext), nRun);
        return nRun;
    }
};

// Finishes a lane alone from the chaining words it reached, whole blocks several at a time.
void FinishAlone(const CLane& lane, uint32_t* state, sha256_transform::TransformFunction transform,
                 unsigned char* pDigests)
{
    size_t n = lane.nNext;
    if (n < lane.nWhole) {
        transform(state, lane.Block(n), lane.nWhole - n);
        n = lane.nWhole;
    }
    transform(state, lane.Block(n), lane.nBlocks - n);
    WriteDigest(state, pDigests + 32 * lane.nMessage);
}

// SHA-256 of each message through the lanes of Engine. The longest messages go first, so that lanes run out of
// work at about the same time.
template <typename Engine>
void HashMany(const unsigned char* const pMessages[], const size_t pLengths[], size_t nCount, unsigned char* pDigests)
{
    std::vector<size_t> vOrder(nCount);
    for (size_t i = 0; i < nCount; ++i)
        vOrder[i] = i;
    std::stable_sort(vOrder.begin(), vOrder.end(), [&](size_t x, size_t y) { return pLengths[x] > pLengths[y]; });

    constexpr int LANE_COUNT = Engine::LANE_COUNT;
    CLane lanes[LANE_COUNT];
    Engine engine;
    size_t nQueued = 0;
    auto startNext = [&](int l) {
        if (nQueued == nCount) {
            lanes[l].fActive = false;
            return;
        }
        const size_t nMessage = vOrder[nQueued++];
        lanes[l].Start(nMessage, pMessages[nMessage], pLengths[nMessage]);
        engine.Reset(l);
    };
    for (int l = 0; l < LANE_COUNT; ++l)
        startNext(l);

    while (true) {
        int nActive = 0, lLast = 0;
        for (int l = 0; l < LANE_COUNT; ++l) {
            if (lanes[l].fActive) nActive++, lLast = l;
        }
        if (nActive == 0) break;
        uint32_t state[8];
        if (nActive == 1) {
            engine.State(lLast, state);
            FinishAlone(lanes[lLast], state, Engine::Single(), pDigests);
            break;
        }
        const size_t nMoved = engine.Compress(lanes);
        for (int l = 0; l < LANE_COUNT; ++l) {
            CLane& lane = lanes[l];
            if (!lane.fActive) continue;
            lane.nNext += nMoved;
            if (lane.nNext < lane.nBlocks) continue;
            engine.State(l, state);
            WriteDigest(state, pDigests + 32 * lane.nMessage);
            startNext(l);
        }
    }
}

// The double hash: each message, then each 32-byte digest of the first pass.
template <typename Engine>
void HashManyTwice(const unsigned char* const pMessages[], const size_t pLengths[], size_t nCount,
                   unsigned char* pDigests)
{
    std::vector<unsigned char> vInner(32 * nCount);
    HashMany<Engine>(pMessages, pLengths, nCount, vInner.data());
    std::vector<const unsigned char*> vInnerMessages(nCount);
    const std::vector<size_t> vInnerLengths(nCount, 32);
    for (size_t i = 0; i < nCount; ++i)
        vInnerMessages[i] = vInner.data() + 32 * i;
    HashMany<Engine>(vInnerMessages.data(), vInnerLengths.data(), nCount, pDigests);
}

} // namespace many
} // namespace sha256
} // namespace

void sha256_transform::Generic(uint32_t* s, const unsigned char* blocks, size_t n)
{
    sha256::GenericTransform(s, blocks, n);
}

sha256_transform::TransformFunction sha256_transform::Shani()
{
#if defined(__x86_64__)
    // SSSE3 and SSE4.1 are in ECX of leaf 1 (bits 9 and 19), the SHA extensions in EBX of leaf 7
    // (bit 29). The XMM registers they use are saved by every x86-64 system.
    static const bool fHave = [] {
        unsigned int eax, ebx, ecx, edx;
        if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
        const bool fSse = (ecx & (1u << 9)) != 0 && (ecx & (1u << 19)) != 0;
        if (!fSse || !__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
        return (ebx & (1u << 29)) != 0;
    }();
    if (fHave) return ShaniUnchecked;
#endif
    return nullptr;
}

sha256_transform::TwoTransformFunction sha256_transform::ShaniTwo()
{
#if defined(__x86_64__)
    if (Shani() != nullptr) return ShaniTwoUnchecked;
#endif
    return nullptr;
}

sha256_transform::TransformFunction sha256_transform::Best()
{
    static const TransformFunction best = Shani() != nullptr ? Shani() : Generic;
    return best;
}

template <> struct CBlockCompression<CSHA256> {
    static constexpr const uint32_t* INITIAL_STATE = sha256::INITIAL_STATE;
    static void Compress(uint32_t* s, const unsigned char* blocks, size_t nBlocks)
    {
        sha256_transform::Best()(s, blocks, nBlocks);
    }
};

template class CBlockHasher<CSHA256, uint32_t, 8, true>;

void sha256_transform::DoubleManyGeneric(const unsigned char* const pMessages[], const size_t pLengths[], size_t nCount,
                                         unsigned char* pDigests)
{
    sha256::many::HashManyTwice<sha256::many::CVectorLanes>(pMessages, pLengths, nCount, pDigests);
}

sha256_transform::DoubleManyFunction sha256_transform::DoubleManyShani()
{
    if (ShaniTwo() == nullptr) return nullptr;
    return [](const unsigned char* const pMessages[], const size_t pLengths[], size_t nCount, unsigned char* pDigests) {
        sha256::many::HashManyTwice<sha256::many::CShaniPair>(pMessages, pLengths, nCount, pDigests);
    };
}

void SHA256DMany(const unsigned char* const pMessages[], const size_t pLengths[], size_t nCount,
                 unsigned char* pDigests)
{
    static const sha256_transform::DoubleManyFunction best = sha256_transform::DoubleManyShani() != nullptr
                                                                 ? sha256_transform::DoubleManyShani()
                                                                 : sha256_transform::DoubleManyGeneric;
    best(pMessages, pLengths, nCount, pDigests);
}
