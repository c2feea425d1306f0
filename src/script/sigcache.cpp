#include "script/sigcache.h"

#include "crypto/common.h"
#include "crypto/sha256.h"
#include "primitives/pubkey.h"
#include "primitives/random.h"
#include "util/util.h"

#include <boost/thread/locks.hpp>
#include <boost/thread/shared_mutex.hpp>

#include <atomic>
#include <unordered_set>

namespace {

// Entries are already uniform SHA-256 output, so their first bytes serve as the bucket hash.
struct CSignatureCacheHasher {
    size_t operator()(const uint256& entry) const { return static_cast<size_t>(ReadLE64(entry.begin())); }
};

// What one entry costs against the limit: the value with the node and allocation overhead around it.
constexpr size_t ENTRY_USAGE = 64;

// The bucket array as an allocation of 8 bytes per bucket, rounded the way the allocator rounds it.
size_t BucketArrayUsage(size_t nBuckets)
{
    const size_t nBytes = 8 * nBuckets;
    if (nBytes == 0) return 0;
    return (nBytes + 31) & ~static_cast<size_t>(15);
}

// The limit of -maxsigcachesize in bytes, read at every insertion. A negative size stores nothing, as 0 does,
// rather than wrapping round to a cache without bound.
uint64_t MaxCacheBytes()
{
    const int64_t nMiB = GetIntArg("-maxsigcachesize");
    if (nMiB <= 0) return 0;
    return static_cast<uint64_t>(nMiB) * 1048576;
}

class CSignatureCache
{
private:
    // Drawn once; never written again, so it is read without the lock.
    uint256 nonce;
    // Guards setValid. A leaf: the limit is read before it is taken, and nothing of ours is locked inside it.
    mutable boost::shared_mutex cs_sigcache;
    std::unordered_set<uint256, CSignatureCacheHasher> setValid;
    // The set's size, written under the lock and read without it: while nothing is cached (a node that has not
    // yet relayed any transaction, as through the whole of a reindex) a check skips the entry's hash and the lock.
    std::atomic<size_t> nEntries{0};

    size_t UsageLocked() const { return setValid.size() * ENTRY_USAGE + BucketArrayUsage(setValid.bucket_count()); }

    // Random eviction keeps no order to maintain. It stops on an empty set: a bucket array grown under a larger
    // limit never shrinks, and may alone exceed a smaller one.
    void EvictLocked(uint64_t nMaxBytes)
    {
        while (UsageLocked() > nMaxBytes && !setValid.empty()) {
            const size_t nBucket = static_cast<size_t>(GetRand(setValid.bucket_count()));
            if (setValid.begin(nBucket) == setValid.end(nBucket)) continue;
            const uint256 victim = *setValid.begin(nBucket);
            setValid.erase(victim);
        }
        nEntries.store(setValid.size(), std::memory_order_relaxed);
    }

public:
    CSignatureCache() { GetRandBytes(nonce.begin(), nonce.size()); }

    uint256 ComputeEntry(const uint256& sighash, const CPubKey& pubkey, const std::vector<unsigned char>& vchSig) const
    {
        uint256 entry;
        CSHA256()
            .Write(nonce.begin(), nonce.size())
            .Write(sighash.begin(), sighash.size())
            .Write(pubkey.begin(), pubkey.size())
            .Write(vchSig.data(), vchSig.size())
            .Finalize(entry.begin());
        return entry;
    }

    bool Contains(const uint256& entry, bool fErase)
    {
        {
            boost::shared_lock<boost::shared_mutex> lock(cs_sigcache);
            if (setValid.count(entry) == 0) return false;
        }
        // Another thread may consume the entry in between; erasing what is gone does nothing.
        if (fErase) {
            boost::unique_lock<boost::shared_mutex> lock(cs_sigcache);
            setValid.erase(entry);
            nEntries.store(setValid.size(), std::memory_order_relaxed);
        }
        return true;
    }

    // A hint only: an entry inserted by another thread at this moment may be missed, which costs no more than a
    // lookup that comes just before its insertion.
    bool Empty() const { return nEntries.load(std::memory_order_relaxed) == 0; }

    void Insert(const uint256& entry)
    {
        const uint64_t nMaxBytes = MaxCacheBytes();
        if (nMaxBytes == 0) return;
        boost::unique_lock<boost::shared_mutex> lock(cs_sigcache);
        EvictLocked(nMaxBytes);
        setValid.insert(entry);
        nEntries.store(setValid.size(), std::memory_order_relaxed);
    }

    size_t MemoryUsage() const
    {
        boost::shared_lock<boost::shared_mutex> lock(cs_sigcache);
        return UsageLocked();
    }
};

// Built on first use, which the language makes safe when the first calls race; destroyed at exit.
CSignatureCache& Cache()
{
    static CSignatureCache cache;
    return cache;
}

} // namespace

namespace sigcache {

uint256 ComputeEntry(const uint256& sighash, const CPubKey& pubkey, const std::vector<unsigned char>& vchSig)
{
    return Cache().ComputeEntry(sighash, pubkey, vchSig);
}

bool Contains(const uint256& entry, bool fErase) { return Cache().Contains(entry, fErase); }

void Insert(const uint256& entry) { Cache().Insert(entry); }

bool Empty() { return Cache().Empty(); }

size_t MemoryUsage() { return Cache().MemoryUsage(); }

} // namespace sigcache

bool CachingTransactionSignatureChecker::VerifySignature(const std::vector<unsigned char>& vchSig,
                                                         const CPubKey& pubkey, const uint256& sighash) const
{
    return sigcache::CheckThroughCache(sighash, pubkey, vchSig, store, [&] {
        return TransactionSignatureChecker::VerifySignature(vchSig, pubkey, sighash);
    });
}
