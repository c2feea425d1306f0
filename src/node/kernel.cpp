#include "node/kernel.h"

#include "consensus/chain.h"
#include "crypto/common.h"
#include "crypto/sha256.h"
#include "node/validationstate.h"
#include "primitives/hash.h"
#include "script/interpreter.h"
#include "util/arith_uint256.h"
#include "util/logging.h"

#include <cassert>
#include <cstring>

namespace {

// Height of the block that would follow pindexPrev.
int NextHeight(const CBlockIndex* pindexPrev) { return pindexPrev ? pindexPrev->nHeight + 1 : 0; }

// The time a staked output enters the kernel with: transactions of version 2 and above carry none, so theirs is
// the block's.
uint32_t StakedOutputTime(const CTransaction& txPrev, const CBlockIndex& blockFrom)
{
    return txPrev.nTime != 0 ? txPrev.nTime : blockFrom.nTime;
}

// The staked output's transaction and the block holding it, for the staking probe; logs what is missing under
// the caller's name.
const CBlockIndex* FindStakedOutput(const char* pszCaller, const COutPoint& prevout, const CStakeInputLookup& lookup,
                                    CTransaction& txPrev)
{
    uint256 hashBlock;
    if (!lookup.findTransaction(prevout.hash, txPrev, hashBlock)) {
        LogPrintf("%s() : could not find previous transaction %s\n", pszCaller, prevout.hash.ToString());
        return nullptr;
    }
    const CBlockIndex* pindexFrom = lookup.findBlockIndex(hashBlock);
    if (pindexFrom == nullptr) {
        LogPrintf("%s() : could not find block of previous transaction %s\n", pszCaller, hashBlock.ToString());
    }
    return pindexFrom;
}

// Maturity as the staking probe sees it; logs an immature stake.
bool IsMatureForProbe(const CBlockIndex* pindexPrev, const CBlockIndex& blockFrom, const Consensus::Params& params)
{
    if (NextHeight(pindexPrev) - blockFrom.nHeight >= params.nCoinMaturity) return true;
    LogPrintf("CheckKernel() : stake prevout is not mature in block %s\n", blockFrom.GetBlockHash().ToString());
    return false;
}

// bnTarget * nValue modulo 2^256: the low 256 bits of the full product, formed from two 32-bit partial products
// (cheaper than a full 256-bit multiplication on the staking probe's hot path).
arith_uint256 WeightedTarget(const arith_uint256& bnTarget, uint64_t nValue)
{
    const arith_uint256 bnLow = bnTarget * static_cast<uint32_t>(nValue);
    const arith_uint256 bnHigh = bnTarget * static_cast<uint32_t>(nValue >> 32);
    return bnLow + (bnHigh << 32);
}

// Byte layout of the stake kernel that is hashed, integers little-endian:
//   0   32  nStakeModifier of the block the stake builds on
//   32   4  time of the staked output
//   36  32  txid of the staked output
//   68   4  index of the staked output
//   72   4  time of the coinstake
// The head is SHA-256's first 64-byte block, fixed for one coin on one modifier; the tail is all that changes
// from probe to probe.
const size_t KERNEL_HEAD_SIZE = 64;
const size_t KERNEL_TAIL_SIZE = STAKE_KERNEL_SIZE - KERNEL_HEAD_SIZE;
const size_t TXID_IN_HEAD = KERNEL_HEAD_SIZE - 36;

void WriteKernelHead(unsigned char* head, const uint256& nStakeModifier, uint32_t nTxPrevTime, const uint256& txid)
{
    memcpy(head, nStakeModifier.begin(), 32);
    WriteLE32(head + 32, nTxPrevTime);
    memcpy(head + 36, txid.begin(), TXID_IN_HEAD);
}

void WriteKernelTail(unsigned char* tail, const COutPoint& prevout, uint32_t nTimeTx)
{
    memcpy(tail, prevout.hash.begin() + TXID_IN_HEAD, 32 - TXID_IN_HEAD);
    WriteLE32(tail + 4, prevout.n);
    WriteLE32(tail + 8, nTimeTx);
}

// The double SHA-256 of the kernel, continued from the hash state after its head.
uint256 KernelHashAfterHead(const CSHA256& midstate, const COutPoint& prevout, uint32_t nTimeTx)
{
    unsigned char tail[KERNEL_TAIL_SIZE];
    WriteKernelTail(tail, prevout, nTimeTx);
    unsigned char inner[CSHA256::OUTPUT_SIZE];
    CSHA256(midstate).Write(tail, sizeof(tail)).Finalize(inner);
    uint256 hash;
    CSHA256().Write(inner, sizeof(inner)).Finalize(hash.begin());
    return hash;
}

// Whether the entry's hash state is the head of its kernels on pindexPrev.
bool MidstateFits(const CStakeCache& entry, const CBlockIndex* pindexPrev)
{
    return entry.fMidstate && pindexPrev != nullptr && entry.nMidstateTxPrevTime == entry.nTxPrevTime &&
           entry.nMidstateModifier == pindexPrev->nStakeModifier;
}

// Brings a cache entry's hash state to pindexPrev's modifier (the entry's time and value stay as they are).
void UpdateMidstate(CStakeCache& entry, const COutPoint& prevout, const CBlockIndex* pindexPrev)
{
    if (pindexPrev == nullptr) {
        entry.fMidstate = false;
        return;
    }
    if (MidstateFits(entry, pindexPrev)) return;
    unsigned char head[KERNEL_HEAD_SIZE];
    WriteKernelHead(head, pindexPrev->nStakeModifier, entry.nTxPrevTime, prevout.hash);
    entry.midstate = CSHA256();
    entry.midstate.Write(head, sizeof(head));
    entry.nMidstateTxPrevTime = entry.nTxPrevTime;
    entry.nMidstateModifier = pindexPrev->nStakeModifier;
    entry.fMidstate = true;
}

// The kernel rule; the hash starts from pMidstate (the state after the head on pindexPrev's modifier) when given.
bool CheckKernelHashFrom(const CBlockIndex* pindexPrev, unsigned int nBits, uint32_t nTxPrevTime, CAmount nValueIn,
                         const COutPoint& prevout, uint32_t nTimeTx, bool fLogKernel, const CSHA256* pMidstate)
{
    if (nTimeTx < nTxPrevTime) return error("CheckStakeKernelHash() : nTime violation");

    arith_uint256 bnTarget;
    bnTarget.SetCompact(nBits);
    if (nValueIn == 0) return error("CheckStakeKernelHash() : nValueIn = 0");

    // The product keeps only its low 256 bits: a weighted target past 2^256 wraps, as consensus has it.
    const arith_uint256 bnWeighted = WeightedTarget(bnTarget, static_cast<uint64_t>(nValueIn));

    // A stake never builds on nothing; a missing predecessor hashes as the zero modifier rather than crash.
    const uint256 nStakeModifier = pindexPrev ? pindexPrev->nStakeModifier : uint256();
    const uint256 hashProof = pMidstate ? KernelHashAfterHead(*pMidstate, prevout, nTimeTx)
                                        : StakeKernelHash(nStakeModifier, nTxPrevTime, prevout, nTimeTx);
    const bool fPass = UintToArith256(hashProof) <= bnWeighted;

    if (fLogKernel || (fPass && fDebug)) {
        LogPrintf("CheckStakeKernelHash() : nStakeModifier=%s, txPrev.nTime=%u, txPrev.vout.hash=%s, txPrev.vout.n=%u, "
                  "nTimeTx=%u, hashProof=%s\n",
                  nStakeModifier.ToString(), nTxPrevTime, prevout.hash.ToString(), prevout.n, nTimeTx,
                  hashProof.ToString());
    }
    return fPass;
}

} // namespace

uint256 StakeKernelHash(const uint256& nStakeModifier, uint32_t nTxPrevTime, const COutPoint& prevout, uint32_t nTimeTx)
{
    unsigned char kernel[STAKE_KERNEL_SIZE];
    WriteKernelHead(kernel, nStakeModifier, nTxPrevTime, prevout.hash);
    WriteKernelTail(kernel + KERNEL_HEAD_SIZE, prevout, nTimeTx);
    return Hash(kernel, kernel + sizeof(kernel));
}

uint256 ComputeStakeModifier(const CBlockIndex* pindexPrev, const uint256& kernel)
{
    if (pindexPrev == nullptr) return uint256();
    return Hash(kernel.begin(), kernel.end(), pindexPrev->nStakeModifier.begin(), pindexPrev->nStakeModifier.end());
}

bool CheckCoinStakeTimestamp(int64_t nTimeBlock, int64_t nTimeTx, const Consensus::Params& params)
{
    if (params.IsProtocolV2(nTimeBlock)) return nTimeBlock == nTimeTx && (nTimeBlock & params.nStakeTimeMask) == 0;
    return nTimeBlock == nTimeTx;
}

bool CheckStakeBlockTimestamp(int64_t nTimeBlock, const Consensus::Params& params)
{
    return CheckCoinStakeTimestamp(nTimeBlock, nTimeBlock, params);
}

bool CheckStakeKernelHash(const CBlockIndex* pindexPrev, unsigned int nBits, uint32_t nTxPrevTime, CAmount nValueIn,
                          const COutPoint& prevout, uint32_t nTimeTx, bool fLogKernel)
{
    return CheckKernelHashFrom(pindexPrev, nBits, nTxPrevTime, nValueIn, prevout, nTimeTx, fLogKernel, nullptr);
}

bool VerifySignature(const CTransaction& txFrom, const CTransaction& txTo, unsigned int nIn, unsigned int flags, int)
{
    assert(nIn < txTo.vin.size());
    const CTxIn& txin = txTo.vin[nIn];
    if (txin.prevout.n >= txFrom.vout.size() || txin.prevout.hash != txFrom.GetHash()) return false;
    return VerifyScript(txin.scriptSig, txFrom.vout[txin.prevout.n].scriptPubKey, flags,
                        TransactionSignatureChecker(&txTo, nIn, 0));
}

bool CheckProofOfStake(const CBlockIndex* pindexPrev, const CTransaction& tx, unsigned int nBits,
                       CValidationState& state, uint32_t nTimeTx, const Consensus::Params& params,
                       const CStakeInputLookup& lookup)
{
    if (!tx.IsCoinStake()) return error("CheckProofOfStake() : called on non-coinstake %s", tx.GetHash().ToString());

    const COutPoint& prevout = tx.vin[0].prevout;
    CTransaction txPrev;
    uint256 hashBlock;
    if (!lookup.findTransaction(prevout.hash, txPrev, hashBlock)) {
        return state.Reject(100, error("CheckProofOfStake() : INFO: read txPrev failed"), 0, "");
    }
    const CBlockIndex* pindexFrom = lookup.findBlockIndex(hashBlock);
    if (pindexFrom == nullptr) {
        // Unconfirmed outputs land here; only under debug logging is the peer blamed.
        if (fDebug) return state.Reject(100, error("CheckProofOfStake() : read block failed"), 0, "");
        return false;
    }
    if (prevout.hash != txPrev.GetHash()) {
        return state.Reject(
            100,
            error("CheckProofOfStake() : coinstake input does not match previous output %s", prevout.hash.ToString()),
            0, "");
    }
    // Also proves the output index valid before its value is read below.
    if (!VerifySignature(txPrev, tx, 0, 0, 0)) {
        return state.Reject(
            100, error("CheckProofOfStake() : VerifySignature failed on coinstake %s", tx.GetHash().ToString()), 0, "");
    }
    const int nDepth = NextHeight(pindexPrev) - pindexFrom->nHeight;
    if (nDepth < params.nCoinMaturity) {
        return state.Reject(
            100,
            error("CheckProofOfStake() : stake prevout is not mature, expecting %i and only matured to %i",
                  params.nCoinMaturity, nDepth),
            0, "");
    }
    if (!CheckStakeKernelHash(pindexPrev, nBits, StakedOutputTime(txPrev, *pindexFrom), txPrev.vout[prevout.n].nValue,
                              prevout, nTimeTx, fDebug)) {
        return state.Reject(
            1, error("CheckProofOfStake() : INFO: check kernel failed on coinstake %s", tx.GetHash().ToString()), 0,
            "");
    }
    return true;
}

bool CheckKernel(const CBlockIndex* pindexPrev, unsigned int nBits, uint32_t nTime, const COutPoint& prevout,
                 const StakeCacheMap& cache, const Consensus::Params& params, const CStakeInputLookup& lookup)
{
    const auto it = cache.find(prevout);
    if (it != cache.end()) {
        const CStakeCache& entry = it->second;
        return CheckKernelHashFrom(pindexPrev, nBits, entry.nTxPrevTime, entry.nTxPrevValue, prevout, nTime, false,
                                   MidstateFits(entry, pindexPrev) ? &entry.midstate : nullptr);
    }

    CTransaction txPrev;
    const CBlockIndex* pindexFrom = FindStakedOutput("CheckKernel", prevout, lookup, txPrev);
    if (pindexFrom == nullptr || !IsMatureForProbe(pindexPrev, *pindexFrom, params)) return false;
    if (prevout.n >= txPrev.vout.size()) return false;
    return CheckStakeKernelHash(pindexPrev, nBits, StakedOutputTime(txPrev, *pindexFrom), txPrev.vout[prevout.n].nValue,
                                prevout, nTime, false);
}

bool CheckKernel(const CBlockIndex* pindexPrev, unsigned int nBits, uint32_t nTime, const COutPoint& prevout,
                 const Consensus::Params& params, const CStakeInputLookup& lookup)
{
    return CheckKernel(pindexPrev, nBits, nTime, prevout, StakeCacheMap(), params, lookup);
}

void CacheKernel(StakeCacheMap& cache, const COutPoint& prevout, const CBlockIndex* pindexPrev,
                 const Consensus::Params& params, const CStakeInputLookup& lookup)
{
    const auto it = cache.find(prevout);
    if (it != cache.end()) {
        UpdateMidstate(it->second, prevout, pindexPrev);
        return;
    }

    CTransaction txPrev;
    const CBlockIndex* pindexFrom = FindStakedOutput("CacheKernel", prevout, lookup, txPrev);
    if (pindexFrom == nullptr || !IsMatureForProbe(pindexPrev, *pindexFrom, params)) return;
    if (prevout.n >= txPrev.vout.size()) return;
    CStakeCache entry;
    entry.nTxPrevTime = StakedOutputTime(txPrev, *pindexFrom);
    entry.nTxPrevValue = txPrev.vout[prevout.n].nValue;
    UpdateMidstate(entry, prevout, pindexPrev);
    cache.emplace(prevout, entry);
}
