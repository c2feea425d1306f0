// Fixed compositions of the hash primitives: SHA-256d (identifiers, checksums, Merkle nodes),
// RIPEMD-160 of SHA-256 (key and script identifiers), the stream that hashes what is
// serialized into it, SipHash-2-4 for keyed hash tables, MurmurHash3 for Bloom filters and
// the HMAC-SHA512 step of key derivation. All are plain values or pure functions: use each
// object from one thread at a time.
#ifndef CORVANE_PRIMITIVES_HASH_H
#define CORVANE_PRIMITIVES_HASH_H

#include "crypto/ripemd160.h"
#include "crypto/sha256.h"
#include "primitives/serialize.h"
#include "util/uint256.h"
#include "util/version.h"

#include <cstdint>
#include <cstring>
#include <vector>

// SHA-256 of SHA-256. Single use: Reset before hashing a second message.
class CHash256
{
private:
    CSHA256 sha;

public:
    static constexpr size_t OUTPUT_SIZE = CSHA256::OUTPUT_SIZE;

    CHash256& Write(const unsigned char* data, size_t len)
    {
        sha.Write(data, len);
        return *this;
    }
    void Finalize(unsigned char hash[OUTPUT_SIZE])
    {
        unsigned char buf[CSHA256::OUTPUT_SIZE];
        sha.Finalize(buf);
        sha.Reset().Write(buf, CSHA256::OUTPUT_SIZE).Finalize(hash);
    }
    CHash256& Reset()
    {
        sha.Reset();
        return *this;
    }
};

namespace hash_detail {
// Stands in for the data pointer of an empty range, which may not be formed.
extern const unsigned char pblank[1];

template <typename T> const unsigned char* RangeBegin(const T pbegin, const T pend)
{
    return pbegin == pend ? pblank : reinterpret_cast<const unsigned char*>(&pbegin[0]);
}
template <typename T> size_t RangeSize(const T pbegin, const T pend) { return (pend - pbegin) * sizeof(pbegin[0]); }
} // namespace hash_detail

// SHA-256d of a contiguous range of byte-sized elements.
template <typename T1> inline uint256 Hash(const T1 pbegin, const T1 pend)
{
    uint256 result;
    CHash256()
        .Write(hash_detail::RangeBegin(pbegin, pend), hash_detail::RangeSize(pbegin, pend))
        .Finalize(result.begin());
    return result;
}

// SHA-256d of the first range followed by the second.
template <typename T1, typename T2>
inline uint256 Hash(const T1 p1begin, const T1 p1end, const T2 p2begin, const T2 p2end)
{
    uint256 result;
    CHash256()
        .Write(hash_detail::RangeBegin(p1begin, p1end), hash_detail::RangeSize(p1begin, p1end))
        .Write(hash_detail::RangeBegin(p2begin, p2end), hash_detail::RangeSize(p2begin, p2end))
        .Finalize(result.begin());
    return result;
}

// RIPEMD-160 of SHA-256.
template <typename T1> inline uint160 Hash160(const T1 pbegin, const T1 pend)
{
    unsigned char buf[CSHA256::OUTPUT_SIZE];
    CSHA256().Write(hash_detail::RangeBegin(pbegin, pend), hash_detail::RangeSize(pbegin, pend)).Finalize(buf);
    uint160 result;
    CRIPEMD160().Write(buf, sizeof(buf)).Finalize(result.begin());
    return result;
}

inline uint160 Hash160(const std::vector<unsigned char>& vch) { return Hash160(vch.begin(), vch.end()); }

// A stream whose bytes go straight into SHA-256d; serialize an object into it to hash it.
// Single use: GetHash finalises it.
class CHashWriter
{
private:
    CHash256 ctx;
    const int nType;
    const int nVersion;

public:
    CHashWriter(int nTypeIn, int nVersionIn) : nType(nTypeIn), nVersion(nVersionIn) {}

    int GetType() const { return nType; }
    int GetVersion() const { return nVersion; }

    CHashWriter& write(const char* pch, size_t size)
    {
        ctx.Write(reinterpret_cast<const unsigned char*>(pch), size);
        return *this;
    }

    uint256 GetHash()
    {
        uint256 result;
        ctx.Finalize(result.begin());
        return result;
    }

    template <typename T> CHashWriter& operator<<(const T& obj)
    {
        ::Serialize(*this, obj, nType, nVersion);
        return *this;
    }
};

// Passes the bytes of another stream through to a reader and hashes them with SHA-256d on the way, so that a
// record read from bytes gets the hash of exactly those bytes without being written out again. Reads are
// gathered into runs first: the hasher takes whole runs of blocks much faster than a few bytes at a time.
// Single use: GetHash finalises it.
template <typename Source> class CHashingReader
{
private:
    static constexpr size_t RUN_SIZE = 1024;

    Source& source;
    CHash256 ctx;
    unsigned char run[RUN_SIZE];
    size_t nRun = 0;

public:
    explicit CHashingReader(Source& sourceIn) : source(sourceIn) {}
    CHashingReader(const CHashingReader&) = delete;
    CHashingReader& operator=(const CHashingReader&) = delete;

    void read(char* pch, size_t nSize)
    {
        source.read(pch, nSize);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(pch);
        if (nRun + nSize > RUN_SIZE) {
            ctx.Write(run, nRun);
            nRun = 0;
            if (nSize >= RUN_SIZE) {
                ctx.Write(p, nSize);
                return;
            }
        }
        std::memcpy(run + nRun, p, nSize);
        nRun += nSize;
    }

    uint256 GetHash()
    {
        ctx.Write(run, nRun);
        uint256 result;
        ctx.Finalize(result.begin());
        return result;
    }
};

// The hash of one object's serialization.
template <typename T> uint256 SerializeHash(const T& obj, int nType = SERIALIZE_HASH, int nVersion = PROTOCOL_VERSION)
{
    CHashWriter ss(nType, nVersion);
    ss << obj;
    return ss.GetHash();
}

// The 32-bit MurmurHash3 (x86_32) of the Bloom filters.
unsigned int MurmurHash3(unsigned int nHashSeed, const unsigned char* pData, size_t nLen);
inline unsigned int MurmurHash3(unsigned int nHashSeed, const std::vector<unsigned char>& vDataToHash)
{
    return MurmurHash3(nHashSeed, vDataToHash.data(), vDataToHash.size());
}

// HMAC-SHA512 keyed with the chain code over header || data || nChild (big-endian).
void BIP32Hash(const uint256& chainCode, unsigned int nChild, unsigned char header, const unsigned char data[32],
               unsigned char output[64]);

// SipHash-2-4 under a 128-bit key (k0 holds its first 8 bytes, k1 the last, little-endian).
// May be finalised any number of times and written between finalisations.
class CSipHasher
{
private:
    uint64_t v[4];
    uint64_t tmp; // the pending bytes of an incomplete 8-byte block
    int count;    // message bytes written so far

public:
    CSipHasher(uint64_t k0, uint64_t k1);
    // Appends 8 bytes, least significant first; only allowed on an 8-byte boundary.
    CSipHasher& Write(uint64_t data);
    CSipHasher& Write(const unsigned char* data, size_t size);
    uint64_t Finalize() const;
};

// SipHash-2-4 of the 32 stored bytes of val, without buffering: the hash of the coin cache
// and memory-pool tables, on every lookup.
uint64_t SipHashUint256(uint64_t k0, uint64_t k1, const uint256& val);

#endif // CORVANE_PRIMITIVES_HASH_H
