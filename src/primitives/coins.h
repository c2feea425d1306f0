// The unspent outputs of the chain, one CCoins per transaction, and the views that answer for them: the abstract
// CCoinsView, the forwarding CCoinsViewBacked and the write-back CCoinsViewCache that stacks on any other view.
// None of them locks: the node's views are used under cs_main, a temporary cache by the thread that made it.
#ifndef CORVANE_PRIMITIVES_COINS_H
#define CORVANE_PRIMITIVES_COINS_H

#include "primitives/amount.h"
#include "primitives/compressor.h"
#include "primitives/serialize.h"
#include "primitives/transaction.h"
#include "util/uint256.h"

#include <cassert>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// What is left unspent of one transaction's outputs, with what the spending rules need to know about it. A spent
// output is the null output; the vector always ends with an unspent output or is empty.
//
// Record of the coin database (VARINT is the variable-length integer of serialize.h):
//   VARINT  nVersion
//   VARINT  code: bit 0 coinbase, bit 1 output 0 unspent, bit 2 output 1 unspent, bit 3 coinstake; code / 16 is
//           the number of non-zero mask bytes, less one when neither output 0 nor 1 is unspent
//   mask    bytes for outputs 2, 3, ..., eight to a byte, bit i of byte b for output 2 + 8b + i; zero bytes
//           before the last non-zero one are written but not counted in the code
//   outputs every unspent output in index order, compressed (compressor.h)
//   VARINT  nHeight
//   uint32  nTime, only when nVersion < 2
// Versions and heights are written through their unsigned 32-bit form, so a negative value reads back unchanged.
// A record with nothing unspent is never written.
// Outputs nobody can ever spend: a script that begins with OP_RETURN or is longer than the script size limit, and
// the empty output that opens a coinstake. They never become coins.
bool IsNeverSpendable(const CTxOut& out);

class CCoins
{
public:
    bool fIsCoinBase = false;
    bool fIsCoinStake = false;
    std::vector<CTxOut> vout;
    // Height of the block holding the transaction.
    int nHeight = 0;
    int nVersion = 0;
    // 0 when the transaction carries no time (version 2 and above).
    unsigned int nTime = 0;

    CCoins() = default;
    // Outputs that can never be spent are left out at once.
    CCoins(const CTransaction& tx, int nHeightIn);

    void Clear();
    // Drops the spent outputs at the end; an empty vector gives its storage back.
    void Cleanup();
    void swap(CCoins& other);

    // False when output nPos does not exist or is spent already.
    bool Spend(uint32_t nPos);
    bool IsAvailable(unsigned int nPos) const { return nPos < vout.size() && !vout[nPos].IsNull(); }
    bool IsPruned() const;
    bool IsCoinBase() const { return fIsCoinBase; }
    bool IsCoinStake() const { return fIsCoinStake; }

    // Adds the mask bytes the record needs and how many of them are non-zero to the two counters.
    void CalcMaskSize(unsigned int& nBytes, unsigned int& nNonzeroBytes) const;
    // Heap memory held by the outputs and their scripts.
    size_t DynamicMemoryUsage() const;

    // Equal when both are pruned, or when every member matches.
    friend bool operator==(const CCoins& a, const CCoins& b);
    friend bool operator!=(const CCoins& a, const CCoins& b) { return !(a == b); }

    template <typename Stream> void Serialize(Stream& s, int nType, int nSerVersion) const;
    template <typename Stream> void Unserialize(Stream& s, int nType, int nSerVersion);
};

template <typename Stream> void CCoins::Serialize(Stream& s, int nType, int nSerVersion) const
{
    unsigned int nMaskSize = 0;
    unsigned int nMaskCode = 0;
    CalcMaskSize(nMaskSize, nMaskCode);
    const bool fFirst = IsAvailable(0);
    const bool fSecond = IsAvailable(1);
    assert(fFirst || fSecond || nMaskCode);
    unsigned int nCode = 16 * (nMaskCode - (fFirst || fSecond ? 0 : 1)) + (fIsCoinBase ? 1 : 0) + (fFirst ? 2 : 0) +
                         (fSecond ? 4 : 0) + (fIsCoinStake ? 8 : 0);
    WriteVarInt(s, nVersion);
    WriteVarInt(s, nCode);
    for (unsigned int b = 0; b < nMaskSize; b++) {
        uint8_t chAvail = 0;
        for (unsigned int i = 0; i < 8; i++) {
            if (IsAvailable(2 + b * 8 + i)) chAvail |= static_cast<uint8_t>(1 << i);
        }
        ::Serialize(s, chAvail, nType, nSerVersion);
    }
    for (unsigned int i = 0; i < vout.size(); i++) {
        if (IsAvailable(i)) ::Serialize(s, CTxOutCompressor(const_cast<CTxOut&>(vout[i])), nType, nSerVersion);
    }
    WriteVarInt(s, nHeight);
    if (nVersion < 2) ::Serialize(s, static_cast<uint32_t>(nTime), nType, nSerVersion);
}

template <typename Stream> void CCoins::Unserialize(Stream& s, int nType, int nSerVersion)
{
    nVersion = ReadVarInt<int>(s);
    const unsigned int nCode = ReadVarInt<unsigned int>(s);
    fIsCoinBase = (nCode & 1) != 0;
    fIsCoinStake = (nCode & 8) != 0;
    std::vector<bool> vAvail{(nCode & 2) != 0, (nCode & 4) != 0};
    // Zero mask bytes do not count towards the number announced in the code.
    unsigned int nMaskCode = nCode / 16 + ((nCode & 6) != 0 ? 0 : 1);
    while (nMaskCode > 0) {
        uint8_t chAvail = 0;
        ::Unserialize(s, chAvail, nType, nSerVersion);
        for (unsigned int i = 0; i < 8; i++)
            vAvail.push_back((chAvail & (1 << i)) != 0);
        if (chAvail != 0) nMaskCode--;
    }
    vout.assign(vAvail.size(), CTxOut());
    for (unsigned int i = 0; i < vAvail.size(); i++) {
        if (vAvail[i]) {
            CTxOutCompressor txoutCompressed(vout[i]);
            ::Unserialize(s, txoutCompressed, nType, nSerVersion);
        }
    }
    nHeight = ReadVarInt<int>(s);
    uint32_t nTimeRead = 0;
    if (nVersion < 2) ::Unserialize(s, nTimeRead, nType, nSerVersion);
    nTime = nTimeRead;
    Cleanup();
}

// The txid hash of the cache's map: SipHash-2-4 under a secret key drawn once per process from the strong source,
// so that peers cannot choose transactions that pile up in one bucket. Copying or making one is cheap.
class SaltedTxidHasher
{
    uint64_t k0;
    uint64_t k1;

public:
    SaltedTxidHasher();
    size_t operator()(const uint256& txid) const;
};

struct CCoinsCacheEntry {
    CCoins coins;
    unsigned char flags = 0;

    enum Flags : unsigned char {
        // The entry may differ from the view below and must be written when flushing.
        COINS_ENTRY_MODIFIED = 1,
        // The view below holds no unspent output of this transaction, so a fully spent entry can be dropped
        // instead of written.
        COINS_ENTRY_NEW = 2,
    };
};

typedef std::unordered_map<uint256, CCoinsCacheEntry, SaltedTxidHasher> CCoinsMap;

// Walks the whole coin set of a view, as it stood under the best block the cursor was made at.
class CCoinsViewCursor
{
    uint256 hashBlock;

public:
    explicit CCoinsViewCursor(const uint256& hashBlockIn) : hashBlock(hashBlockIn) {}
    virtual ~CCoinsViewCursor() = default;

    virtual bool GetKey(uint256& txid) const = 0;
    virtual bool GetValue(CCoins& coins) const = 0;
    // Bytes of the stored record.
    virtual unsigned int GetValueSize() const = 0;
    virtual bool Valid() const = 0;
    virtual void Next() = 0;

    const uint256& GetBestBlock() const { return hashBlock; }
};

// A source of coins. The base class is the empty view.
class CCoinsView
{
public:
    // Also true for a fully spent entry, which then has no outputs.
    virtual bool GetCoins(const uint256& txid, CCoins& coins) const;
    virtual bool HaveCoins(const uint256& txid) const;
    // The block whose state the view holds; zero when unknown.
    virtual uint256 GetBestBlock() const;
    // Takes the modified entries of a child cache; entries may be taken out of the map.
    virtual bool BatchWrite(CCoinsMap& mapCoins, const uint256& hashBlock);
    // Null when the view cannot be walked.
    virtual std::unique_ptr<CCoinsViewCursor> Cursor() const;

    virtual ~CCoinsView() = default;
};

// Forwards everything to another view, which it borrows.
class CCoinsViewBacked : public CCoinsView
{
protected:
    CCoinsView* base;

public:
    explicit CCoinsViewBacked(CCoinsView* viewIn) : base(viewIn) {}
    bool GetCoins(const uint256& txid, CCoins& coins) const override;
    bool HaveCoins(const uint256& txid) const override;
    uint256 GetBestBlock() const override;
    bool BatchWrite(CCoinsMap& mapCoins, const uint256& hashBlock) override;
    std::unique_ptr<CCoinsViewCursor> Cursor() const override;

    void SetBackend(CCoinsView& viewIn) { base = &viewIn; }
};

class CCoinsViewCache;

// Direct access to one cache entry's coins while the caller changes them. When it goes, the entry is tidied, the
// cache's memory count is brought up to date, and an entry that was created and spent within this cache is
// dropped. Only one modifier may exist per cache at a time.
class CCoinsModifier
{
    CCoinsViewCache& cache;
    CCoinsMap::iterator it;
    // The entry's memory usage as counted before the modification began.
    size_t cachedCoinUsage;

    CCoinsModifier(CCoinsViewCache& cacheIn, CCoinsMap::iterator itIn, size_t nUsage);

public:
    CCoinsModifier(const CCoinsModifier&) = delete;
    CCoinsModifier& operator=(const CCoinsModifier&) = delete;
    ~CCoinsModifier();

    CCoins* operator->() { return &it->second.coins; }
    CCoins& operator*() { return it->second.coins; }

    friend class CCoinsViewCache;
};

// A write-back cache over another view. Lookups fill it, changes stay in it until Flush hands them down (or a
// parent cache takes them through BatchWrite), and destroying it discards them.
class CCoinsViewCache : public CCoinsViewBacked
{
protected:
    // A modifier is outstanding.
    bool hasModifier = false;
    // Filled in by lookups too, hence mutable.
    mutable uint256 hashBlock;
    mutable CCoinsMap cacheCoins;
    // Sum of DynamicMemoryUsage of the coins of all entries, as each was when last counted.
    mutable size_t cachedCoinsUsage = 0;
    // Entries changed through a modifier since they were last counted, with the usage they were counted at. A
    // transaction with many outputs is modified once per spend, and counting it anew each time would cost a walk
    // over all its outputs per spend: it is counted again once, when the cache's usage is asked for.
    // Entries of up to COUNT_NOW_MAX_OUTPUTS outputs, the usual case, are counted at once instead.
    mutable std::unordered_map<uint256, size_t, SaltedTxidHasher> mapUncounted;
    static constexpr size_t COUNT_NOW_MAX_OUTPUTS = 16;

    // The usage the entry is counted at in cachedCoinsUsage.
    size_t CountedUsage(CCoinsMap::const_iterator it) const;
    // Counts every changed entry anew.
    void CountChanged() const;

    // The entry AccessCoins found last: a transaction's checks ask for the same coins several times in a row. Entries
    // stay in place in memory until erased, and every erasure forgets it.
    mutable const CCoinsMap::value_type* pLastLookup = nullptr;
    void ForgetLastLookup() const { pLastLookup = nullptr; }

    // The entry for txid, fetched from the backing view when this cache has none; end() when neither has it.
    CCoinsMap::iterator FetchCoins(const uint256& txid) const;
    void TakeOver(CCoinsMap::iterator itUs, CCoinsCacheEntry& child);

public:
    explicit CCoinsViewCache(CCoinsView* baseIn);
    CCoinsViewCache(const CCoinsViewCache&) = delete;
    CCoinsViewCache& operator=(const CCoinsViewCache&) = delete;
    ~CCoinsViewCache() override;

    bool GetCoins(const uint256& txid, CCoins& coins) const override;
    bool HaveCoins(const uint256& txid) const override;
    uint256 GetBestBlock() const override;
    void SetBestBlock(const uint256& hashBlockIn) { hashBlock = hashBlockIn; }
    bool BatchWrite(CCoinsMap& mapCoins, const uint256& hashBlockIn) override;

    // Whether this cache itself holds an entry, in whatever state; never asks the backing view.
    bool HaveCoinsInCache(const uint256& txid) const { return cacheCoins.count(txid) != 0; }
    // Valid until the cache next changes.
    const CCoins* AccessCoins(const uint256& txid) const;

    // Opens the coins of txid for changes, fetching them first.
    CCoinsModifier ModifyCoins(const uint256& txid);
    // Opens fresh coins for a transaction whose outputs are being added, without asking the backing view. A
    // coinbase keeps the entry's earlier flags, as the same coinbase may have been added before.
    CCoinsModifier ModifyNewCoins(const uint256& txid, bool fCoinBase);

    // Writes the changes into the backing view and empties the cache. A false result means the changes are lost
    // to the backing view: the caller must treat it as a failed write.
    bool Flush();
    // Drops an unchanged entry, to free memory after a lookup whose result will not be needed again.
    void Uncache(const uint256& txid);
    // Fetches the coins of every txid this cache lacks from the backing view, as lookups would one by one, asking
    // it on nThreads threads at once: the backing view must answer GetCoins from several threads at once (the coin
    // database does), and nothing may use this cache meanwhile.
    void FetchAll(std::vector<uint256> vTxids, unsigned int nThreads);

    unsigned int GetCacheSize() const { return cacheCoins.size(); }
    // Room for n entries without growing the table on the way.
    void Reserve(size_t n) { cacheCoins.reserve(n); }
    size_t DynamicMemoryUsage() const;
    // The most DynamicMemoryUsage grows by when the table itself grows for nMore entries more.
    size_t TableGrowthFor(size_t nMore) const;

    // The output an input spends; it must be unspent in this view.
    const CTxOut& GetOutputFor(const CTxIn& input) const;
    // Whether every input spends an unspent output of this view; always true for a coinbase.
    bool HaveInputs(const CTransaction& tx) const;
    // Sum of the spent outputs' values (0 for a coinbase); every input must be available. The sum wraps like
    // two's complement instead of overflowing, so callers can tell an impossible total by its sign.
    CAmount GetValueIn(const CTransaction& tx) const;
    // Priority of tx at nHeight from the inputs confirmed at or below that height, whose value is returned in
    // inChainInputValue. Coinbase and coinstake have priority 0.
    double GetPriority(const CTransaction& tx, int nHeight, CAmount& inChainInputValue) const;

    friend class CCoinsModifier;
};

// The most that a cache's DynamicMemoryUsage grows by for an entry holding the new outputs of tx.
size_t NewCoinsUsage(const CTransaction& tx);

#endif // CORVANE_PRIMITIVES_COINS_H
