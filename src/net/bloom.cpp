#include "net/bloom.h"

#include "primitives/hash.h"
#include "primitives/random.h"
#include "primitives/script.h"
#include "primitives/transaction.h"
#include "script/standard.h"
#include "util/uint256.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>

namespace {

const double LN2SQUARED = 0.4804530139182014246671025263266649717305529515945455;
const double LN2 = 0.6931471805599453094172321214581765680755001343602552;

// Hash function i differs from i - 1 by a fixed odd step of the seed.
inline unsigned int BloomHash(unsigned int nHashNum, unsigned int nTweak, const unsigned char* pData, size_t nLen)
{
    return MurmurHash3(nHashNum * 0xFBA4C795 + nTweak, pData, nLen);
}

// nValue mod nDivisor by Lemire's method: with nReciprocal = 2^64 / nDivisor rounded up, the remainder
// is the high word of (nReciprocal * nValue mod 2^64) * nDivisor, exactly, for every 32-bit value and
// divisor. A division per hash would cost as much as the hash of a short item.
inline unsigned int FastMod(uint32_t nValue, uint64_t nReciprocal, uint64_t nDivisor)
{
    const uint64_t nLow = nReciprocal * nValue;
    return static_cast<unsigned int>((static_cast<unsigned __int128>(nLow) * nDivisor) >> 64);
}

// An outpoint's network form: the 32 hash bytes, then the index little-endian. On a little-endian
// machine that is also how an outpoint lies in memory, so it is hashed where it is.
const bool OUTPOINT_IN_NETWORK_FORM = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && sizeof(COutPoint) == 36 &&
                                      offsetof(COutPoint, hash) == 0 && offsetof(COutPoint, n) == 32;

void OutPointBytes(const COutPoint& outpoint, unsigned char* buf)
{
    memcpy(buf, outpoint.hash.begin(), 32);
    WriteLE32(buf + 32, outpoint.n);
}

} // namespace

CBloomFilter::CBloomFilter() : fFull(true), fEmpty(false), nHashFuncs(0), nTweak(0), nFlags(0), nBitsReciprocal(0) {}

CBloomFilter::CBloomFilter(unsigned int nElements, double nFPRate, unsigned int nTweakIn, unsigned char nFlagsIn)
    : fFull(false), fEmpty(false), nHashFuncs(0), nTweak(nTweakIn), nFlags(nFlagsIn), nBitsReciprocal(0)
{
    // The optimal size is -n ln(p) / ln(2)^2 bits; clamped in floating point first, so that a rate
    // of 0 or 1 and above gives the cap or nothing rather than an undefined conversion.
    const double dBits = -1 / LN2SQUARED * nElements * log(nFPRate);
    const double dCapped = std::isnan(dBits) ? 0 : std::min<double>(std::max(dBits, 0.0), BLOOM_FILTER_MAX_BYTES * 8);
    vFilter.assign(static_cast<unsigned int>(dCapped) / 8, 0);
    SetBitCount();
    if (vFilter.empty()) {
        // No bits to hash into (and no elements to divide the bits by): match everything.
        fFull = true;
        return;
    }
    // The optimal count is bits / n * ln(2).
    nHashFuncs = std::min(static_cast<unsigned int>(vFilter.size() * 8 / nElements * LN2), BLOOM_MAX_HASH_FUNCS);
}

void CBloomFilter::SetBitCount()
{
    const uint64_t nBits = vFilter.size() * 8;
    nBitsReciprocal = nBits == 0 ? 0 : UINT64_C(0xFFFFFFFFFFFFFFFF) / nBits + 1;
}

inline unsigned int CBloomFilter::BitIndex(unsigned int nHashNum, const unsigned char* pData, size_t nLen) const
{
    return FastMod(BloomHash(nHashNum, nTweak, pData, nLen), nBitsReciprocal, vFilter.size() * 8);
}

void CBloomFilter::insert(const unsigned char* pData, size_t nLen)
{
    if (fFull || vFilter.empty()) return;
    for (unsigned int i = 0; i < nHashFuncs; i++) {
        const unsigned int nIndex = BitIndex(i, pData, nLen);
        vFilter[nIndex >> 3] |= (1 << (7 & nIndex));
    }
    fEmpty = false;
}

bool CBloomFilter::contains(const unsigned char* pData, size_t nLen) const
{
    if (fFull) return true;
    if (fEmpty) return false;
    // A filter of no bytes is full, or empty once cleared, so it never gets here; should it, it must not
    // take a remainder by a size of 0.
    if (vFilter.empty()) return true;
    for (unsigned int i = 0; i < nHashFuncs; i++) {
        const unsigned int nIndex = BitIndex(i, pData, nLen);
        if (!(vFilter[nIndex >> 3] & (1 << (7 & nIndex)))) return false;
    }
    return true;
}

void CBloomFilter::insert(const std::vector<unsigned char>& vKey) { insert(vKey.data(), vKey.size()); }

void CBloomFilter::insert(const COutPoint& outpoint)
{
    unsigned char buf[36];
    OutPointBytes(outpoint, buf);
    insert(buf, sizeof(buf));
}

void CBloomFilter::insert(const uint256& hash) { insert(hash.begin(), hash.size()); }

bool CBloomFilter::contains(const std::vector<unsigned char>& vKey) const { return contains(vKey.data(), vKey.size()); }

bool CBloomFilter::contains(const COutPoint& outpoint) const
{
    unsigned char buf[36];
    OutPointBytes(outpoint, buf);
    return contains(buf, sizeof(buf));
}

bool CBloomFilter::contains(const uint256& hash) const { return contains(hash.begin(), hash.size()); }

void CBloomFilter::clear()
{
    std::fill(vFilter.begin(), vFilter.end(), 0);
    fFull = false;
    fEmpty = true;
}

void CBloomFilter::reset(unsigned int nNewTweak)
{
    clear();
    nTweak = nNewTweak;
}

bool CBloomFilter::IsWithinSizeConstraints() const
{
    return vFilter.size() <= BLOOM_FILTER_MAX_BYTES && nHashFuncs <= BLOOM_MAX_HASH_FUNCS;
}

// Where the lookup of an item not found stopped: the first hash function whose bit was clear, and that
// bit. Only an insert that sets the bit can bring the item into the filter, and then its lookup goes on
// from the next function.
struct CBloomFilter::CMiss {
    uint32_t nHashNum;
    uint32_t nIndex;
};

// The items a transaction is looked up on, in the order the match takes them: the id; the data pushes
// of each output; the spent outpoint and the data pushes of each input. Each item keeps the output or
// input it comes from and, once looked up and not found, where its lookup stopped. Ordinary
// transactions fit the room kept inline; a larger one moves the items to the heap.
class CBloomFilter::CTxItems
{
public:
    struct CItem {
        const unsigned char* pData;
        uint32_t nLen;
        uint32_t nOwner;
    };
    CTxItems() : pItems(aItems), pMisses(aMisses), pIndices(aIndices) {}
    CTxItems(const CTxItems&) = delete;
    CTxItems& operator=(const CTxItems&) = delete;

    void Add(const unsigned char* pData, size_t nLen, uint32_t nOwner)
    {
        if (nSize == nCapacity) Grow();
        pItems[nSize++] = {pData, static_cast<uint32_t>(nLen), nOwner};
    }
    // The data pushes of a script, read with the opcode reader up to its first malformed opcode;
    // empty pushes are not items.
    void AddPushes(const CScript& script, uint32_t nOwner)
    {
        // Pay to key hash, the most common script by far, has one push at a fixed place.
        if (script.IsPayToPublicKeyHash()) {
            Add(script.data() + 3, 20, nOwner);
        } else {
            AddEveryPush(script, nOwner);
        }
    }

    size_t Size() const { return nSize; }
    CItem* Items() { return pItems; }
    CMiss* Misses() { return pMisses; }
    // Room for one item number per item: the lookup keeps the items still possible there, and ends
    // with those found, in order.
    uint32_t* Indices() { return pIndices; }

private:
    static const size_t INLINE_ITEMS = 32;
    CItem aItems[INLINE_ITEMS];
    CMiss aMisses[INLINE_ITEMS];
    uint32_t aIndices[INLINE_ITEMS];
    std::unique_ptr<CItem[]> pHeapItems;
    std::unique_ptr<CMiss[]> pHeapMisses;
    std::unique_ptr<uint32_t[]> pHeapIndices;
    CItem* pItems;
    CMiss* pMisses;
    uint32_t* pIndices;
    size_t nSize = 0;
    size_t nCapacity = INLINE_ITEMS;

    void AddEveryPush(const CScript& script, uint32_t nOwner);

    // Items are added before the lookup starts, so only they need copying.
    void Grow()
    {
        nCapacity *= 2;
        std::unique_ptr<CItem[]> pNewItems = std::make_unique<CItem[]>(nCapacity);
        std::copy(pItems, pItems + nSize, pNewItems.get());
        pHeapItems = std::move(pNewItems);
        pHeapMisses = std::make_unique<CMiss[]>(nCapacity);
        pHeapIndices = std::make_unique<uint32_t[]>(nCapacity);
        pItems = pHeapItems.get();
        pMisses = pHeapMisses.get();
        pIndices = pHeapIndices.get();
    }
};

void CBloomFilter::CTxItems::AddEveryPush(const CScript& script, uint32_t nOwner)
{
    CScript::const_iterator pc = script.begin();
    opcodetype opcode;
    for (;;) {
        const CScript::const_iterator pcOpcode = pc;
        if (!script.GetOp(pc, opcode)) return;
        if (opcode > OP_PUSHDATA4) continue;
        const size_t nHeader = opcode == OP_PUSHDATA1 ? 2 : opcode == OP_PUSHDATA2 ? 3 : opcode == OP_PUSHDATA4 ? 5 : 1;
        const size_t nLen = static_cast<size_t>(pc - pcOpcode) - nHeader;
        if (nLen > 0) Add(&*pcOpcode + nHeader, nLen, nOwner);
    }
}

size_t CBloomFilter::LookUp(CTxItems& items) const
{
    // One hash function at a time over every item still possible: the hashes of a round do not
    // depend on one another, so they overlap in the processor, and the items whose bit is clear
    // drop out without a branch each. Every item is hashed exactly as contains() would hash it, up
    // to its first clear bit. The loops work on plain pointers held in registers: across the call
    // of the hash function the compiler would otherwise load every member and vector again.
    const CTxItems::CItem* const pItems = items.Items();
    CMiss* const pMisses = items.Misses();
    uint32_t* const pPossible = items.Indices();
    const unsigned char* const pBits = vFilter.data();
    const uint64_t nBits = vFilter.size() * 8;
    const uint64_t nReciprocal = nBitsReciprocal;
    const unsigned int nFuncs = nHashFuncs;
    const unsigned int nTweakIn = nTweak;

    const size_t nCount = items.Size();
    size_t nPossible = 0;
    if (nFuncs == 0) {
        // No bit to test: every item is in.
        for (size_t n = 0; n < nCount; n++)
            pPossible[n] = n;
        return nCount;
    }
    // The first round reads the items themselves rather than the list of those still possible: its
    // loads wait on no store of an earlier round, so its hashes start at once.
    for (size_t n = 0; n < nCount; n++) {
        const unsigned int nIndex = FastMod(MurmurHash3(nTweakIn, pItems[n].pData, pItems[n].nLen), nReciprocal, nBits);
        pMisses[n] = {0, nIndex};
        pPossible[nPossible] = n;
        nPossible += (pBits[nIndex >> 3] >> (7 & nIndex)) & 1;
    }
    for (unsigned int i = 1; i < nFuncs && nPossible > 0; i++) {
        const unsigned int nSeed = i * 0xFBA4C795 + nTweakIn;
        size_t nKept = 0;
        for (size_t k = 0; k < nPossible; k++) {
            const uint32_t n = pPossible[k];
            const unsigned int nIndex =
                FastMod(MurmurHash3(nSeed, pItems[n].pData, pItems[n].nLen), nReciprocal, nBits);
            pMisses[n] = {i, nIndex};
            pPossible[nKept] = n;
            nKept += (pBits[nIndex >> 3] >> (7 & nIndex)) & 1;
        }
        nPossible = nKept;
    }
    return nPossible;
}

bool CBloomFilter::ResumeLookUp(CMiss& miss, const unsigned char* pData, size_t nLen) const
{
    if (!(vFilter[miss.nIndex >> 3] & (1 << (7 & miss.nIndex)))) return false;
    for (unsigned int i = miss.nHashNum + 1; i < nHashFuncs; i++) {
        const unsigned int nIndex = BitIndex(i, pData, nLen);
        if (!(vFilter[nIndex >> 3] & (1 << (7 & nIndex)))) {
            miss = {i, nIndex};
            return false;
        }
    }
    return true;
}

bool CBloomFilter::IsRelevantAndUpdate(const CTransaction& tx)
{
    if (fFull) return true;
    if (fEmpty) return false;
    if (vFilter.empty()) return true;
    const uint256& hash = tx.GetHash();

    // Every item is looked up first; mostly none is found and that is the answer.
    CTxItems items;
    items.Add(hash.begin(), hash.size(), 0);
    for (uint32_t i = 0; i < tx.vout.size(); i++)
        items.AddPushes(tx.vout[i].scriptPubKey, i);
    const size_t nInputItems = items.Size();
    std::vector<unsigned char> vOutPoints;
    if (!OUTPOINT_IN_NETWORK_FORM) vOutPoints.resize(36 * tx.vin.size());
    for (uint32_t i = 0; i < tx.vin.size(); i++) {
        const COutPoint& prevout = tx.vin[i].prevout;
        if (OUTPOINT_IN_NETWORK_FORM) {
            items.Add(reinterpret_cast<const unsigned char*>(&prevout), 36, i);
        } else {
            OutPointBytes(prevout, &vOutPoints[36 * i]);
            items.Add(&vOutPoints[36 * i], 36, i);
        }
        items.AddPushes(tx.vin[i].scriptSig, i);
    }
    const size_t nFound = LookUp(items);
    if (nFound == 0) return false;

    // Then the items found are taken in order, as the match is written.
    std::vector<bool> vFound(items.Size(), false);
    for (size_t k = 0; k < nFound; k++)
        vFound[items.Indices()[k]] = true;
    const CTxItems::CItem* const pItems = items.Items();
    bool fFound = vFound[0];
    for (size_t n = 1; n < nInputItems; n++) {
        if (!vFound[n]) continue;
        // An output matches when one of its data pushes does (a key, a key hash, a script hash); its
        // outpoint may then join the filter, so that the spend of it matches as well.
        fFound = true;
        const uint32_t nOutput = pItems[n].nOwner;
        bool fInsert = false;
        const unsigned char nUpdate = nFlags & BLOOM_UPDATE_MASK;
        if (nUpdate == BLOOM_UPDATE_ALL) {
            fInsert = true;
        } else if (nUpdate == BLOOM_UPDATE_P2PUBKEY_ONLY) {
            txnouttype type;
            std::vector<std::vector<unsigned char>> vSolutions;
            fInsert = Solver(tx.vout[nOutput].scriptPubKey, type, vSolutions) &&
                      (type == TX_TYPE_PUBKEY || type == TX_TYPE_MULTISIG);
        }
        // One update at most per output: its other pushes are passed over.
        while (n + 1 < nInputItems && pItems[n + 1].nOwner == nOutput)
            n++;
        if (!fInsert) continue;
        insert(COutPoint(hash, nOutput));
        // The new bits may bring items still to come into the filter: those whose lookup stopped at
        // one of them go on from there, as a lookup made now would.
        for (size_t m = n + 1; m < items.Size(); m++)
            if (!vFound[m]) vFound[m] = ResumeLookUp(items.Misses()[m], pItems[m].pData, pItems[m].nLen);
    }
    if (fFound) return true;

    // A spend of a matched outpoint, or a signature or key pushed by an input script.
    for (size_t n = nInputItems; n < items.Size(); n++) {
        if (vFound[n]) return true;
    }
    return false;
}

void CBloomFilter::UpdateEmptyFull()
{
    bool fAllFull = true;
    bool fAllEmpty = true;
    for (const unsigned char ch : vFilter) {
        fAllFull &= ch == 0xff;
        fAllEmpty &= ch == 0;
    }
    fFull = fAllFull;
    fEmpty = fAllEmpty;
}

CRollingBloomFilter::CRollingBloomFilter(unsigned int nElements, double fpRate)
{
    assert(nElements > 0 && fpRate > 0 && fpRate < 1);
    const double logFpRate = log(fpRate);
    // The optimal number of hash functions is log(fpRate) / log(0.5), kept between 1 and 50.
    nHashFuncs = std::max(1, std::min(static_cast<int>(round(logFpRate / log(0.5))), 50));
    // Three generations of this many entries: the oldest is wiped when the current one fills.
    nGenerationSize = (nElements + 1) / 2;
    const uint32_t nMaxElements = nGenerationSize * 3;
    // The bits that hold nMaxElements entries at the rate with nHashFuncs functions:
    // fpRate = (1 - exp(-nHashFuncs * nMaxElements / nFilterBits)) ^ nHashFuncs.
    const uint32_t nFilterBits =
        static_cast<uint32_t>(ceil(-1.0 * nHashFuncs * nMaxElements / log(1.0 - exp(logFpRate / nHashFuncs))));
    vWords.clear();
    // A cell is a bit of an even word and the same bit of the next, odd word.
    vWords.resize(((nFilterBits + 63) / 64) << 1);
    nGenerationEntries = 0;
    reset();
}

void CRollingBloomFilter::insert(const unsigned char* pData, size_t nLen)
{
    if (nGenerationEntries == nGenerationSize) {
        nGenerationEntries = 0;
        nCurrentGeneration++;
        if (nCurrentGeneration == 4) nCurrentGeneration = 1;
        const uint64_t nGenerationMask1 = 0 - static_cast<uint64_t>(nCurrentGeneration & 1);
        const uint64_t nGenerationMask2 = 0 - static_cast<uint64_t>(nCurrentGeneration >> 1);
        // Wipe the cells that hold the new generation's number: the oldest generation's entries.
        for (uint32_t p = 0; p < vWords.size(); p += 2) {
            const uint64_t p1 = vWords[p], p2 = vWords[p + 1];
            const uint64_t mask = (p1 ^ nGenerationMask1) | (p2 ^ nGenerationMask2);
            vWords[p] = p1 & mask;
            vWords[p + 1] = p2 & mask;
        }
    }
    nGenerationEntries++;

    for (int n = 0; n < nHashFuncs; n++) {
        const uint32_t h = BloomHash(n, nTweak, pData, nLen);
        const int bit = h & 0x3F;
        const uint32_t pos = (h >> 6) % vWords.size();
        // The cell takes the current generation's number: its low bit in the even word, its high bit in the odd one.
        vWords[pos & ~1] = (vWords[pos & ~1] & ~(uint64_t(1) << bit)) | uint64_t(nCurrentGeneration & 1) << bit;
        vWords[pos | 1] = (vWords[pos | 1] & ~(uint64_t(1) << bit)) | uint64_t(nCurrentGeneration >> 1) << bit;
    }
}

bool CRollingBloomFilter::contains(const unsigned char* pData, size_t nLen) const
{
    for (int n = 0; n < nHashFuncs; n++) {
        const uint32_t h = BloomHash(n, nTweak, pData, nLen);
        const int bit = h & 0x3F;
        const uint32_t pos = (h >> 6) % vWords.size();
        // A cell of 0 was never set or was wiped with its generation.
        if (!(((vWords[pos & ~1] | vWords[pos | 1]) >> bit) & 1)) return false;
    }
    return true;
}

void CRollingBloomFilter::insert(const std::vector<unsigned char>& vKey) { insert(vKey.data(), vKey.size()); }

void CRollingBloomFilter::insert(const uint256& hash) { insert(hash.begin(), hash.size()); }

bool CRollingBloomFilter::contains(const std::vector<unsigned char>& vKey) const
{
    return contains(vKey.data(), vKey.size());
}

bool CRollingBloomFilter::contains(const uint256& hash) const { return contains(hash.begin(), hash.size()); }

void CRollingBloomFilter::reset()
{
    nTweak = GetRand(std::numeric_limits<unsigned int>::max());
    // Every insert leaves at least one entry in the current generation, so none means nothing was inserted
    // since the words were last zeroed: a peer's filters are about 1 MB, and most are reset unused.
    const bool fUntouched = nGenerationEntries == 0;
    nGenerationEntries = 0;
    nCurrentGeneration = 1;
    if (!fUntouched) std::fill(vWords.begin(), vWords.end(), 0);
}
