// Signature checks that remember which signatures verified, so that a signature checked when its transaction
// entered the memory pool is not verified again when its block is connected. The cache is one per process and
// any number of threads may use it at once; its lock is a leaf, held only around the set itself.
#ifndef CORVANE_SCRIPT_SIGCACHE_H
#define CORVANE_SCRIPT_SIGCACHE_H

#include "script/interpreter.h"
#include "util/uint256.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CPubKey;

// The process-wide cache. An entry stands for "this signature over this hash verified under this key"; entries
// are salted with a secret drawn at start-up, so a peer cannot predict them to crowd out others.
namespace sigcache {

// The entry of (signature hash, public key, signature without its hash-type byte).
uint256 ComputeEntry(const uint256& sighash, const CPubKey& pubkey, const std::vector<unsigned char>& vchSig);
// Whether the entry is cached; on a hit with fErase the entry is consumed.
bool Contains(const uint256& entry, bool fErase);
// Caches the entry, first evicting random entries until the memory estimate is within -maxsigcachesize. Under a
// limit of 0 nothing is stored.
void Insert(const uint256& entry);
// The memory estimate that the limit is compared with, in bytes.
size_t MemoryUsage();
// Whether nothing is cached, as far as a reader without the lock can tell.
bool Empty();

// A signature check through the cache: a hit answers true without calling fnVerify (the real check) and is
// consumed unless fStore is set; a miss calls fnVerify, and a success is remembered when fStore is set.
template <typename Verify>
bool CheckThroughCache(const uint256& sighash, const CPubKey& pubkey, const std::vector<unsigned char>& vchSig,
                       bool fStore, Verify fnVerify)
{
    // A check that would not store its result has nothing to look for in an empty cache.
    if (!fStore && Empty()) return fnVerify();
    const uint256 entry = ComputeEntry(sighash, pubkey, vchSig);
    if (Contains(entry, !fStore)) return true;
    if (!fnVerify()) return false;
    if (fStore) Insert(entry);
    return true;
}

} // namespace sigcache

// The transaction checker of input validation, answering signature checks from the cache. Memory-pool admission
// checks with store set, so the pool's signatures are remembered; a check without store consumes what it hits,
// since a signature in a connected block will not be asked about again.
class CachingTransactionSignatureChecker : public TransactionSignatureChecker
{
private:
    bool store;

public:
    CachingTransactionSignatureChecker(const CTransaction* txToIn, unsigned int nInIn, const CAmount& amountIn,
                                       bool storeIn, const CSignatureHashMidstates* pMidstatesIn = nullptr)
        : TransactionSignatureChecker(txToIn, nInIn, amountIn, pMidstatesIn), store(storeIn)
    {
    }

    bool VerifySignature(const std::vector<unsigned char>& vchSig, const CPubKey& pubkey,
                         const uint256& sighash) const override;
};

#endif // CORVANE_SCRIPT_SIGCACHE_H
