#include "primitives/coins.h"

#include "primitives/hash.h"
#include "primitives/random.h"
#include "primitives/script.h"
#include "support/cleanse.h"
#include "util/memusage.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

bool IsNeverSpendable(const CTxOut& out)
{
    // A script over the size limit fails before it runs, and its stored form keeps only an OP_RETURN, so it must
    // leave the coin set on every path for connection and disconnection to agree.
    return out.scriptPubKey.IsUnspendable() || out.IsEmpty();
}

CCoins::CCoins(const CTransaction& tx, int nHeightIn)
    : fIsCoinBase(tx.IsCoinBase()), fIsCoinStake(tx.IsCoinStake()), vout(tx.vout), nHeight(nHeightIn),
      nVersion(tx.nVersion), nTime(tx.nTime)
{
    for (CTxOut& out : vout) {
        if (IsNeverSpendable(out)) out.SetNull();
    }
    Cleanup();
}

void CCoins::Clear()
{
    fIsCoinBase = false;
    fIsCoinStake = false;
    std::vector<CTxOut>().swap(vout);
    nHeight = 0;
    nVersion = 0;
    nTime = 0;
}

void CCoins::Cleanup()
{
    while (!vout.empty() && vout.back().IsNull())
        vout.pop_back();
    if (vout.empty()) std::vector<CTxOut>().swap(vout);
}

void CCoins::swap(CCoins& other)
{
    std::swap(fIsCoinBase, other.fIsCoinBase);
    std::swap(fIsCoinStake, other.fIsCoinStake);
    vout.swap(other.vout);
    std::swap(nHeight, other.nHeight);
    std::swap(nVersion, other.nVersion);
    std::swap(nTime, other.nTime);
}

bool CCoins::Spend(uint32_t nPos)
{
    if (!IsAvailable(nPos)) return false;
    vout[nPos].SetNull();
    Cleanup();
    return true;
}

bool CCoins::IsPruned() const
{
    // From the back: a tidied vector ends with an unspent output, so this answers at once, where a walk from the
    // front would pass every spent output first and make spending a large transaction's outputs in order quadratic.
    // Vectors in the middle of a change may hold unspent outputs anywhere, so every one is still looked at.
    for (auto it = vout.rbegin(); it != vout.rend(); ++it) {
        if (!it->IsNull()) return false;
    }
    return true;
}

void CCoins::CalcMaskSize(unsigned int& nBytes, unsigned int& nNonzeroBytes) const
{
    unsigned int nLastUsedByte = 0;
    for (unsigned int b = 0; 2 + b * 8 < vout.size(); b++) {
        bool fZero = true;
        for (unsigned int i = 0; i < 8 && 2 + b * 8 + i < vout.size(); i++) {
            if (!vout[2 + b * 8 + i].IsNull()) {
                fZero = false;
                break;
            }
        }
        if (!fZero) {
            nLastUsedByte = b + 1;
            nNonzeroBytes++;
        }
    }
    nBytes += nLastUsedByte;
}

size_t CCoins::DynamicMemoryUsage() const
{
    size_t nUsage = memusage::DynamicUsage(vout);
    for (const CTxOut& out : vout)
        nUsage += memusage::DynamicUsage(out.scriptPubKey);
    return nUsage;
}

bool operator==(const CCoins& a, const CCoins& b)
{
    if (a.IsPruned() && b.IsPruned()) return true;
    return a.fIsCoinBase == b.fIsCoinBase && a.fIsCoinStake == b.fIsCoinStake && a.nHeight == b.nHeight &&
           a.nVersion == b.nVersion && a.nTime == b.nTime && a.vout == b.vout;
}

namespace {

// The key every txid map of this process shares. It is drawn once from the strong source: the salt only has to be
// unknown outside the process, and drawing one per map cost a trip through OpenSSL's locked generator for every
// temporary cache, which the pool's acceptance makes for each transaction.
struct CProcessTxidSalt {
    uint64_t k0;
    uint64_t k1;

    CProcessTxidSalt()
    {
        unsigned char buf[16];
        GetStrongRandBytes(buf, sizeof(buf));
        std::memcpy(&k0, buf, 8);
        std::memcpy(&k1, buf + 8, 8);
        memory_cleanse(buf, sizeof(buf));
    }
};

const CProcessTxidSalt& ProcessTxidSalt()
{
    static const CProcessTxidSalt salt;
    return salt;
}

} // namespace

SaltedTxidHasher::SaltedTxidHasher() : k0(ProcessTxidSalt().k0), k1(ProcessTxidSalt().k1) {}

size_t SaltedTxidHasher::operator()(const uint256& txid) const { return SipHashUint256(k0, k1, txid); }

bool CCoinsView::GetCoins(const uint256&, CCoins&) const { return false; }
bool CCoinsView::HaveCoins(const uint256&) const { return false; }
uint256 CCoinsView::GetBestBlock() const { return uint256(); }
bool CCoinsView::BatchWrite(CCoinsMap&, const uint256&) { return false; }
std::unique_ptr<CCoinsViewCursor> CCoinsView::Cursor() const { return nullptr; }

bool CCoinsViewBacked::GetCoins(const uint256& txid, CCoins& coins) const { return base->GetCoins(txid, coins); }
bool CCoinsViewBacked::HaveCoins(const uint256& txid) const { return base->HaveCoins(txid); }
uint256 CCoinsViewBacked::GetBestBlock() const { return base->GetBestBlock(); }
bool CCoinsViewBacked::BatchWrite(CCoinsMap& mapCoins, const uint256& hashBlock)
{
    return base->BatchWrite(mapCoins, hashBlock);
}
std::unique_ptr<CCoinsViewCursor> CCoinsViewBacked::Cursor() const { return base->Cursor(); }

CCoinsModifier::CCoinsModifier(CCoinsViewCache& cacheIn, CCoinsMap::iterator itIn, size_t nUsage)
    : cache(cacheIn), it(itIn), cachedCoinUsage(nUsage)
{
    assert(!cache.hasModifier);
    cache.hasModifier = true;
}

CCoinsModifier::~CCoinsModifier()
{
    assert(cache.hasModifier);
    cache.hasModifier = false;
    it->second.coins.Cleanup();
    if ((it->second.flags & CCoinsCacheEntry::COINS_ENTRY_NEW) && it->second.coins.IsPruned()) {
        cache.cachedCoinsUsage -= cachedCoinUsage;
        cache.mapUncounted.erase(it->first);
        cache.ForgetLastLookup();
        cache.cacheCoins.erase(it);
    } else if (it->second.coins.vout.size() <= CCoinsViewCache::COUNT_NOW_MAX_OUTPUTS) {
        // Cheaper counted now than remembered: no map entry to make, and lookups of its usage stay direct.
        cache.cachedCoinsUsage -= cachedCoinUsage;
        cache.cachedCoinsUsage += it->second.coins.DynamicMemoryUsage();
        if (!cache.mapUncounted.empty()) cache.mapUncounted.erase(it->first);
    } else {
        // Still counted at its usage from before: counted anew later, once for any number of changes.
        cache.mapUncounted.emplace(it->first, cachedCoinUsage);
    }
}

CCoinsViewCache::CCoinsViewCache(CCoinsView* baseIn) : CCoinsViewBacked(baseIn) {}

CCoinsViewCache::~CCoinsViewCache() { assert(!hasModifier); }

CCoinsMap::iterator CCoinsViewCache::FetchCoins(const uint256& txid) const
{
    CCoinsMap::iterator it = cacheCoins.find(txid);
    if (it != cacheCoins.end()) return it;
    CCoins coins;
    if (!base->GetCoins(txid, coins)) return cacheCoins.end();
    it = cacheCoins.try_emplace(txid).first;
    CCoinsCacheEntry& entry = it->second;
    entry.coins.swap(coins);
    // Spent out below already: nothing there would need overwriting if this entry were spent out here too.
    if (entry.coins.IsPruned()) entry.flags = CCoinsCacheEntry::COINS_ENTRY_NEW;
    cachedCoinsUsage += entry.coins.DynamicMemoryUsage();
    return it;
}

bool CCoinsViewCache::GetCoins(const uint256& txid, CCoins& coins) const
{
    CCoinsMap::const_iterator it = FetchCoins(txid);
    if (it == cacheCoins.end()) return false;
    coins = it->second.coins;
    return true;
}

bool CCoinsViewCache::HaveCoins(const uint256& txid) const
{
    CCoinsMap::const_iterator it = FetchCoins(txid);
    return it != cacheCoins.end() && !it->second.coins.vout.empty();
}

const CCoins* CCoinsViewCache::AccessCoins(const uint256& txid) const
{
    if (pLastLookup != nullptr && pLastLookup->first == txid) return &pLastLookup->second.coins;
    CCoinsMap::const_iterator it = FetchCoins(txid);
    if (it == cacheCoins.end()) return nullptr;
    pLastLookup = &*it;
    return &it->second.coins;
}

uint256 CCoinsViewCache::GetBestBlock() const
{
    if (hashBlock.IsNull()) hashBlock = base->GetBestBlock();
    return hashBlock;
}

// try_emplace rather than emplace: emplace makes the entry before it looks, and an entry already here (the usual case,
// an input looked up before it is spent) would cost an allocation and its release for nothing.
CCoinsModifier CCoinsViewCache::ModifyCoins(const uint256& txid)
{
    assert(!hasModifier);
    std::pair<CCoinsMap::iterator, bool> ret = cacheCoins.try_emplace(txid);
    CCoinsCacheEntry& entry = ret.first->second;
    size_t nUsage = 0;
    if (ret.second) {
        if (!base->GetCoins(txid, entry.coins)) {
            entry.coins.Clear();
            entry.flags = CCoinsCacheEntry::COINS_ENTRY_NEW;
        } else if (entry.coins.IsPruned()) {
            entry.flags = CCoinsCacheEntry::COINS_ENTRY_NEW;
        }
    } else {
        nUsage = CountedUsage(ret.first);
    }
    // Marked whether or not the caller then changes anything: it may.
    entry.flags |= CCoinsCacheEntry::COINS_ENTRY_MODIFIED;
    return CCoinsModifier(*this, ret.first, nUsage);
}

CCoinsModifier CCoinsViewCache::ModifyNewCoins(const uint256& txid, bool fCoinBase)
{
    assert(!hasModifier);
    std::pair<CCoinsMap::iterator, bool> ret = cacheCoins.try_emplace(txid);
    CCoinsCacheEntry& entry = ret.first->second;
    const size_t nUsage = ret.second ? 0 : CountedUsage(ret.first);
    entry.coins.Clear();
    if (!fCoinBase) entry.flags = CCoinsCacheEntry::COINS_ENTRY_NEW;
    entry.flags |= CCoinsCacheEntry::COINS_ENTRY_MODIFIED;
    return CCoinsModifier(*this, ret.first, nUsage);
}

bool CCoinsViewCache::BatchWrite(CCoinsMap& mapCoins, const uint256& hashBlockIn)
{
    assert(!hasModifier);
    for (CCoinsMap::iterator it = mapCoins.begin(); it != mapCoins.end();) {
        CCoinsCacheEntry& child = it->second;
        if (!(child.flags & CCoinsCacheEntry::COINS_ENTRY_MODIFIED)) {
            it = mapCoins.erase(it);
            continue;
        }
        const bool fChildNew = (child.flags & CCoinsCacheEntry::COINS_ENTRY_NEW) != 0;
        if (fChildNew && !child.coins.IsPruned()) {
            // New outputs, which this level seldom has an entry for: the child's entry moves over whole, outputs and
            // all, without a lookup of its own, a copy or an allocation.
            const CCoinsMap::iterator itNext = std::next(it);
            CCoinsMap::node_type node = mapCoins.extract(it);
            node.mapped().flags = CCoinsCacheEntry::COINS_ENTRY_MODIFIED | CCoinsCacheEntry::COINS_ENTRY_NEW;
            const size_t nUsage = node.mapped().coins.DynamicMemoryUsage();
            CCoinsMap::insert_return_type inserted = cacheCoins.insert(std::move(node));
            if (inserted.inserted) {
                cachedCoinsUsage += nUsage;
            } else {
                TakeOver(inserted.position, inserted.node.mapped());
            }
            it = itNext;
            continue;
        }
        CCoinsMap::iterator itUs = cacheCoins.find(it->first);
        if (itUs == cacheCoins.end()) {
            // Created and spent above this level: nothing below ever saw it.
            if (fChildNew) {
                it = mapCoins.erase(it);
                continue;
            }
            const CCoinsMap::iterator itNext = std::next(it);
            CCoinsMap::node_type node = mapCoins.extract(it);
            node.mapped().flags = CCoinsCacheEntry::COINS_ENTRY_MODIFIED;
            cachedCoinsUsage += node.mapped().coins.DynamicMemoryUsage();
            cacheCoins.insert(std::move(node));
            it = itNext;
            continue;
        }
        TakeOver(itUs, child);
        it = mapCoins.erase(it);
    }
    hashBlock = hashBlockIn;
    return true;
}

// This cache's own entry at itUs takes the state of a modified child entry (whose coins it may swap for its own).
void CCoinsViewCache::TakeOver(CCoinsMap::iterator itUs, CCoinsCacheEntry& child)
{
    CCoinsCacheEntry& entry = itUs->second;
    cachedCoinsUsage -= CountedUsage(itUs);
    mapUncounted.erase(itUs->first);
    if ((entry.flags & CCoinsCacheEntry::COINS_ENTRY_NEW) && child.coins.IsPruned()) {
        ForgetLastLookup();
        cacheCoins.erase(itUs);
    } else {
        entry.coins.swap(child.coins);
        cachedCoinsUsage += entry.coins.DynamicMemoryUsage();
        entry.flags |= CCoinsCacheEntry::COINS_ENTRY_MODIFIED;
    }
}

bool CCoinsViewCache::Flush()
{
    const bool fOk = base->BatchWrite(cacheCoins, hashBlock);
    ForgetLastLookup();
    cacheCoins.clear();
    cachedCoinsUsage = 0;
    mapUncounted.clear();
    return fOk;
}

void CCoinsViewCache::FetchAll(std::vector<uint256> vTxids, unsigned int nThreads)
{
    std::sort(vTxids.begin(), vTxids.end());
    vTxids.erase(std::unique(vTxids.begin(), vTxids.end()), vTxids.end());
    vTxids.erase(std::remove_if(vTxids.begin(), vTxids.end(),
                                [this](const uint256& txid) { return cacheCoins.count(txid) != 0; }),
                 vTxids.end());
    std::vector<CCoins> vCoins(vTxids.size());
    std::vector<char> vFound(vTxids.size(), 0);
    std::atomic<size_t> nNext{0};
    std::exception_ptr pFailure;
    std::mutex mutexFailure;
    // Lookups in small runs, so the threads share out the work whatever each lookup costs.
    const size_t nRun = 16;
    auto fetchRuns = [&]() {
        try {
            for (size_t i = nNext.fetch_add(nRun); i < vTxids.size(); i = nNext.fetch_add(nRun)) {
                for (size_t j = i; j < std::min(i + nRun, vTxids.size()); j++)
                    vFound[j] = base->GetCoins(vTxids[j], vCoins[j]);
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutexFailure);
            if (!pFailure) pFailure = std::current_exception();
            nNext = vTxids.size();
        }
    };
    std::vector<std::thread> vThreads;
    for (unsigned int i = 1; i < nThreads && i * nRun < vTxids.size(); i++)
        vThreads.emplace_back(fetchRuns);
    fetchRuns();
    for (std::thread& thread : vThreads)
        thread.join();
    if (pFailure) std::rethrow_exception(pFailure);
    for (size_t i = 0; i < vTxids.size(); i++) {
        if (!vFound[i]) continue;
        CCoinsCacheEntry& entry = cacheCoins.try_emplace(vTxids[i]).first->second;
        // Copied rather than taken over: the outputs read lie in the allocator's arenas of the threads that read
        // them, where the cache's release of them would leave them for those arenas alone to reuse.
        entry.coins = vCoins[i];
        // As a lookup leaves it (FetchCoins).
        if (entry.coins.IsPruned()) entry.flags = CCoinsCacheEntry::COINS_ENTRY_NEW;
        cachedCoinsUsage += entry.coins.DynamicMemoryUsage();
    }
}

void CCoinsViewCache::Uncache(const uint256& txid)
{
    CCoinsMap::iterator it = cacheCoins.find(txid);
    if (it != cacheCoins.end() && it->second.flags == 0) {
        cachedCoinsUsage -= CountedUsage(it);
        mapUncounted.erase(txid);
        ForgetLastLookup();
        cacheCoins.erase(it);
    }
}

size_t CCoinsViewCache::DynamicMemoryUsage() const
{
    CountChanged();
    return memusage::DynamicUsage(cacheCoins) + cachedCoinsUsage;
}

size_t CCoinsViewCache::TableGrowthFor(size_t nMore) const
{
    const size_t nBuckets = cacheCoins.bucket_count();
    const double dNeeded = static_cast<double>(cacheCoins.size() + nMore) / cacheCoins.max_load_factor();
    if (nMore == 0 || dNeeded < static_cast<double>(nBuckets)) return 0;
    // A table grows to a prime a little above twice its bucket count (13 from its first, single bucket), several
    // times over for many entries at once: it ends below 2.25 times what it had or what it needs.
    const size_t nGrown = std::max<size_t>(16, std::max(nBuckets, static_cast<size_t>(dNeeded) + 1) * 9 / 4);
    return memusage::MallocUsage(sizeof(void*) * nGrown) - memusage::MallocUsage(sizeof(void*) * nBuckets);
}

size_t CCoinsViewCache::CountedUsage(CCoinsMap::const_iterator it) const
{
    if (mapUncounted.empty()) return it->second.coins.DynamicMemoryUsage();
    const auto itUncounted = mapUncounted.find(it->first);
    return itUncounted != mapUncounted.end() ? itUncounted->second : it->second.coins.DynamicMemoryUsage();
}

void CCoinsViewCache::CountChanged() const
{
    for (const auto& uncounted : mapUncounted) {
        const CCoinsMap::const_iterator it = cacheCoins.find(uncounted.first);
        cachedCoinsUsage -= uncounted.second;
        if (it != cacheCoins.end()) cachedCoinsUsage += it->second.coins.DynamicMemoryUsage();
    }
    mapUncounted.clear();
}

const CTxOut& CCoinsViewCache::GetOutputFor(const CTxIn& input) const
{
    const CCoins* coins = AccessCoins(input.prevout.hash);
    assert(coins && coins->IsAvailable(input.prevout.n));
    return coins->vout[input.prevout.n];
}

bool CCoinsViewCache::HaveInputs(const CTransaction& tx) const
{
    if (tx.IsCoinBase()) return true;
    for (const CTxIn& input : tx.vin) {
        const CCoins* coins = AccessCoins(input.prevout.hash);
        if (!coins || !coins->IsAvailable(input.prevout.n)) return false;
    }
    return true;
}

CAmount CCoinsViewCache::GetValueIn(const CTransaction& tx) const
{
    if (tx.IsCoinBase()) return 0;
    uint64_t nSum = 0;
    for (const CTxIn& input : tx.vin)
        nSum += static_cast<uint64_t>(GetOutputFor(input).nValue);
    return static_cast<CAmount>(nSum);
}

double CCoinsViewCache::GetPriority(const CTransaction& tx, int nHeight, CAmount& inChainInputValue) const
{
    inChainInputValue = 0;
    if (tx.IsCoinBase() || tx.IsCoinStake()) return 0.0;
    double dResult = 0.0;
    for (const CTxIn& input : tx.vin) {
        const CCoins* coins = AccessCoins(input.prevout.hash);
        assert(coins);
        if (!coins->IsAvailable(input.prevout.n)) continue;
        if (coins->nHeight <= nHeight) {
            const CAmount nValue = coins->vout[input.prevout.n].nValue;
            // In floating point: value times age can pass the int64 range.
            dResult += static_cast<double>(nValue) * static_cast<double>(nHeight - coins->nHeight);
            inChainInputValue = static_cast<CAmount>(static_cast<uint64_t>(inChainInputValue) + nValue);
        }
    }
    return tx.ComputePriority(dResult);
}

size_t NewCoinsUsage(const CTransaction& tx)
{
    size_t nUsage = memusage::MallocUsage(sizeof(memusage::HashMapNode<uint256, CCoinsCacheEntry>)) +
                    memusage::MallocUsage(sizeof(CTxOut) * tx.vout.size());
    for (const CTxOut& out : tx.vout)
        nUsage += memusage::DynamicUsage(out.scriptPubKey);
    return nUsage;
}
