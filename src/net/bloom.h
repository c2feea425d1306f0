// Probabilistic set filters on 32-bit MurmurHash3: the connection Bloom filter of BIP37, which a
// light client loads into its connection so that the node relays only the transactions that match
// it, and the rolling filter of fixed capacity that forgets its oldest entries, for the node's
// caches of known addresses, known inventory and recent rejects. Neither locks anything: the owner
// of a filter guards it (a peer's filter lock, or the lock of the rolling filter's owner).
//
// Wire form of a CBloomFilter (the "filterload" payload):
//   CompactSize byte count, the bit field bytes (bit b is bit b & 7 of byte b >> 3)
//   uint32 number of hash functions, uint32 tweak, 1 byte flags
// The full and empty marks are not sent: the reader derives them from the bytes.
#ifndef CORVANE_NET_BLOOM_H
#define CORVANE_NET_BLOOM_H

#include "primitives/serialize.h"

#include <cstdint>
#include <vector>

class COutPoint;
class CScript;
class CTransaction;
class uint256;

// Limits a peer's filter must keep.
static const unsigned int BLOOM_FILTER_MAX_BYTES = 36000; // bytes
static const unsigned int BLOOM_MAX_HASH_FUNCS = 50;

// What a match in an output script adds to the filter (the low two bits of the flags).
enum bloomflags {
    BLOOM_UPDATE_NONE = 0,
    // The outpoint of every matching output, so that spends of it match too.
    BLOOM_UPDATE_ALL = 1,
    // The outpoint only for matching pay-to-public-key and multisig outputs.
    BLOOM_UPDATE_P2PUBKEY_ONLY = 2,
    BLOOM_UPDATE_MASK = 3,
};

class CBloomFilter
{
private:
    std::vector<unsigned char> vFilter;
    // Known to have every bit set: matches everything, ignores inserts.
    bool fFull;
    // Known to have no bit set: matches nothing.
    bool fEmpty;
    unsigned int nHashFuncs;
    unsigned int nTweak;
    unsigned char nFlags;
    // The bit count's reciprocal for the division-free remainder of BitIndex; follows the size of vFilter.
    uint64_t nBitsReciprocal;

    void SetBitCount();
    // Which bit hash function nHashNum picks for the data: its hash modulo the bit count.
    inline unsigned int BitIndex(unsigned int nHashNum, const unsigned char* pData, size_t nLen) const;
    void insert(const unsigned char* pData, size_t nLen);
    bool contains(const unsigned char* pData, size_t nLen) const;
    // The items of a transaction that IsRelevantAndUpdate looks up; LookUp finds which of them are in
    // the filter and returns how many; ResumeLookUp goes on with the lookup of one not found after an
    // insert.
    class CTxItems;
    struct CMiss;
    size_t LookUp(CTxItems& items) const;
    bool ResumeLookUp(CMiss& miss, const unsigned char* pData, size_t nLen) const;

public:
    // The state of a new peer and after "filterclear": no bits, full, so it matches everything.
    CBloomFilter();
    // A filter for nElements items at a false-positive rate of nFPRate, capped at
    // BLOOM_FILTER_MAX_BYTES bytes and BLOOM_MAX_HASH_FUNCS functions. A filter that comes out with no
    // bytes (no elements, or a rate so high that it needs under 8 bits) is full, as a received
    // one of no bytes is.
    CBloomFilter(unsigned int nElements, double nFPRate, unsigned int nTweak, unsigned char nFlagsIn);

    template <typename Stream> void Serialize(Stream& s, int nType, int nVersion) const
    {
        ::Serialize(s, vFilter, nType, nVersion);
        ::Serialize(s, nHashFuncs, nType, nVersion);
        ::Serialize(s, nTweak, nType, nVersion);
        ::Serialize(s, nFlags, nType, nVersion);
    }
    template <typename Stream> void Unserialize(Stream& s, int nType, int nVersion)
    {
        *this = CBloomFilter();
        ::Unserialize(s, vFilter, nType, nVersion);
        ::Unserialize(s, nHashFuncs, nType, nVersion);
        ::Unserialize(s, nTweak, nType, nVersion);
        ::Unserialize(s, nFlags, nType, nVersion);
        SetBitCount();
        UpdateEmptyFull();
    }

    void insert(const std::vector<unsigned char>& vKey);
    void insert(const COutPoint& outpoint);
    void insert(const uint256& hash);

    bool contains(const std::vector<unsigned char>& vKey) const;
    bool contains(const COutPoint& outpoint) const;
    bool contains(const uint256& hash) const;

    // Every bit cleared, length kept.
    void clear();
    void reset(unsigned int nNewTweak);

    // What a peer's filter must keep to be accepted.
    bool IsWithinSizeConstraints() const;

    // The BIP37 match of a transaction: its id, the data pushes of its output scripts (a match
    // there may add the output's outpoint, by the update flags), the outpoints it spends and the
    // data pushes of its input scripts. Every output is examined, so every matching one is added.
    bool IsRelevantAndUpdate(const CTransaction& tx);

    // Derives the full and empty marks from the bytes; a filter of no bytes is both, and so
    // matches everything.
    void UpdateEmptyFull();
};

// A filter of fixed capacity: it holds at least the last (nElements + 1) / 2 and at most about
// 1.5 x nElements insertions at the given false-positive rate, forgetting the oldest generation
// of a third each time the current one fills. Cells of two bits, packed in pairs of 64-bit words,
// hold the generation (1 to 3) that last set them, so one pass of word operations wipes a
// generation.
class CRollingBloomFilter
{
public:
    // nElements > 0 and 0 < fpRate < 1: the node builds these with fixed sizes.
    CRollingBloomFilter(unsigned int nElements, double fpRate);

    void insert(const std::vector<unsigned char>& vKey);
    void insert(const uint256& hash);
    bool contains(const std::vector<unsigned char>& vKey) const;
    bool contains(const uint256& hash) const;

    // Empties the filter and draws a new tweak.
    void reset();

private:
    int nHashFuncs;
    unsigned int nGenerationSize;
    unsigned int nGenerationEntries;
    unsigned int nCurrentGeneration;
    std::vector<uint64_t> vWords;
    unsigned int nTweak;

    void insert(const unsigned char* pData, size_t nLen);
    bool contains(const unsigned char* pData, size_t nLen) const;

    friend class CRollingBloomFilterTestAccess;
};

#endif // CORVANE_NET_BLOOM_H
