/*
 * Computes MurmurHash3 in one call, the keyed HMAC-SHA512 of a key derivation step, and
 * SipHash-2-4 both incrementally and in one shot over a uint256. The two SipHash paths share the
 * starting words and round helpers, and must stay in step to give equal results. A CSipHasher
 * carries four state words, the pending bytes and a byte count from one Write to the next;
 * Finalize folds copies of them into the result.
 */
#include "primitives/hash.h"

#include "crypto/common.h"
#include "crypto/hmac_sha512.h"

#include <cassert>

namespace hash_detail {
const unsigned char pblank[1] = {};
} // namespace hash_detail

namespace {

// r must stay within 1 to 31, since at 0 the right shift would be by 32, which is undefined here.
inline uint32_t ROTL32(uint32_t x, int8_t r) { return (x << r) | (x >> (32 - r)); }

} // namespace

unsigned int MurmurHash3(unsigned int nHashSeed, const unsigned char* pData, size_t nLen)
{
    uint32_t h1 = nHashSeed;
    const uint32_t c1 = 0xcc9e2d51;
    const uint32_t c2 = 0x1b873593;
    const size_t nBlocks = nLen / 4;

    // Empty input skips all pointer use, so pData may then be null; only the seed goes through the
    // final mixing.
    if (nLen > 0) {
        const unsigned char* blocks = pData;
        for (size_t i = 0; i < nBlocks; ++i) {
            uint32_t k1 = ReadLE32(blocks + i * 4);
            k1 *= c1;
            k1 = ROTL32(k1, 15);
            k1 *= c2;
            h1 ^= k1;
            h1 = ROTL32(h1, 13);
            h1 = h1 * 5 + 0xe6546b64;
        }

        const unsigned char* tail = blocks + nBlocks * 4;
        uint32_t k1 = 0;
        // The 1 to 3 bytes after the last whole block form a little-endian word. With nLen 7, one
        // block is consumed and bytes 4, 5 and 6 land at bits 0, 8 and 16.
        switch (nLen & 3) {
        case 3:
            k1 ^= tail[2] << 16;
            [[fallthrough]];
        case 2:
            k1 ^= tail[1] << 8;
            [[fallthrough]];
        case 1:
            k1 ^= tail[0];
            k1 *= c1;
            k1 = ROTL32(k1, 15);
            k1 *= c2;
            h1 ^= k1;
        }
    }

    h1 ^= static_cast<uint32_t>(nLen);
    h1 ^= h1 >> 16;
    h1 *= 0x85ebca6b;
    h1 ^= h1 >> 13;
    h1 *= 0xc2b2ae35;
    h1 ^= h1 >> 16;
    return h1;
}

// CKey::Derive passes either the compressed public key, split into its first byte and the other
// 32, or a zero header and the secret. It adds the first half of output to the secret and keeps
// the second as the child chain code.
void BIP32Hash(const uint256& chainCode, unsigned int nChild, unsigned char header, const unsigned char data[32],
               unsigned char output[64])
{
    unsigned char num[4];
    WriteBE32(num, nChild);
    CHMAC_SHA512(chainCode.begin(), chainCode.size()).Write(&header, 1).Write(data, 32).Write(num, 4).Finalize(output);
}

namespace {

// SipHash-2-4 over 64-bit words: the starting state is these words XOR the key.
const uint64_t SIP_INIT[4] = {0x736f6d6570736575ULL, 0x646f72616e646f6dULL, 0x6c7967656e657261ULL,
                              0x7465646279746573ULL};

inline void SipRound(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3)
{
    v0 += v1;
    v1 = (v1 << 13) | (v1 >> 51);
    v1 ^= v0;
    v0 = (v0 << 32) | (v0 >> 32);
    v2 += v3;
    v3 = (v3 << 16) | (v3 >> 48);
    v3 ^= v2;
    v0 += v3;
    v3 = (v3 << 21) | (v3 >> 43);
    v3 ^= v0;
    v2 += v1;
    v1 = (v1 << 17) | (v1 >> 47);
    v1 ^= v2;
    v2 = (v2 << 32) | (v2 >> 32);
}

// Takes in one message word: two compression rounds between XORs of the word.
inline void SipCompress(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3, uint64_t m)
{
    v3 ^= m;
    SipRound(v0, v1, v2, v3);
    SipRound(v0, v1, v2, v3);
    v0 ^= m;
}

// Takes in the last word (the message's trailing bytes, with its length in the top byte) and runs the four
// finalisation rounds.
inline uint64_t SipFinish(uint64_t v0, uint64_t v1, uint64_t v2, uint64_t v3, uint64_t m)
{
    SipCompress(v0, v1, v2, v3, m);
    v2 ^= 0xFF;
    for (int i = 0; i < 4; i++)
        SipRound(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

} // namespace

CSipHasher::CSipHasher(uint64_t k0, uint64_t k1)
{
    v[0] = SIP_INIT[0] ^ k0;
    v[1] = SIP_INIT[1] ^ k1;
    v[2] = SIP_INIT[2] ^ k0;
    v[3] = SIP_INIT[3] ^ k1;
    count = 0;
    tmp = 0;
}

CSipHasher& CSipHasher::Write(uint64_t data)
{
    // On a boundary tmp is empty, so the word can go straight into the state without overtaking
    // pending bytes.
    assert(count % 8 == 0);
    SipCompress(v[0], v[1], v[2], v[3], data);
    count += 8;
    return *this;
}

CSipHasher& CSipHasher::Write(const unsigned char* data, size_t size)
{
    uint64_t v0 = v[0], v1 = v[1], v2 = v[2], v3 = v[3];
    uint64_t t = tmp;
    int c = count;
    while (size--) {
        // The running count places each byte: after 5 bytes, the next three shift by 40, 48 and
        // 56, and the full word is then compressed.
        t |= uint64_t(*(data++)) << (8 * (c % 8));
        c++;
        if ((c & 7) == 0) {
            SipCompress(v0, v1, v2, v3, t);
            t = 0;
        }
    }
    v[0] = v0;
    v[1] = v1;
    v[2] = v2;
    v[3] = v3;
    count = c;
    tmp = t;
    return *this;
}

// At most 7 bytes are pending, so the top byte is free for the length modulo 256.
uint64_t CSipHasher::Finalize() const { return SipFinish(v[0], v[1], v[2], v[3], tmp | (uint64_t(count) << 56)); }

// A uint256 is four message words: the same hash as CSipHasher over its 32 bytes, without the byte loop.
uint64_t SipHashUint256(uint64_t k0, uint64_t k1, const uint256& val)
{
    const unsigned char* p = val.begin();
    uint64_t v0 = SIP_INIT[0] ^ k0, v1 = SIP_INIT[1] ^ k1, v2 = SIP_INIT[2] ^ k0, v3 = SIP_INIT[3] ^ k1;
    for (int i = 0; i < 4; i++)
        SipCompress(v0, v1, v2, v3, ReadLE64(p + 8 * i));
    // 32 bytes leave no tail, so the last word holds only the length.
    return SipFinish(v0, v1, v2, v3, uint64_t(32) << 56);
}
