#include "node/pow.h"

#include "consensus/chain.h"
#include "primitives/block.h"
#include "primitives/hash.h"
#include "util/arith_uint256.h"
#include "util/version.h"

namespace {

// The easiest target of a kind; the proof-of-stake limit tightens with protocol V2, tested on nTime.
arith_uint256 TargetLimit(const Consensus::Params& params, bool fProofOfStake, int64_t nTime)
{
    if (!fProofOfStake) return UintToArith256(params.powTargetLimit);
    return UintToArith256(params.IsProtocolV2(nTime) ? params.posTargetLimitV2 : params.posTargetLimit);
}

// The target nBits stands for; false for bits that are negative, zero, overflowing or easier than the limit.
bool DecodePowTarget(unsigned int nBits, const Consensus::Params& params, arith_uint256& bnTarget)
{
    bool fNegative = false;
    bool fOverflow = false;
    bnTarget.SetCompact(nBits, &fNegative, &fOverflow);
    return !fNegative && !fOverflow && bnTarget != 0 && bnTarget <= UintToArith256(params.powTargetLimit);
}

} // namespace

unsigned int GetNextTargetRequired(const CBlockIndex* pindexLast, const CBlockHeader*, const Consensus::Params& params,
                                   bool fProofOfStake)
{
    if (pindexLast == nullptr) return UintToArith256(params.powTargetLimit).GetCompact();

    const unsigned int nLimitBits = TargetLimit(params, fProofOfStake, pindexLast->GetBlockTime()).GetCompact();
    const CBlockIndex* pindexPrev = GetLastBlockIndex(pindexLast, fProofOfStake);
    if (pindexPrev->pprev == nullptr) return nLimitBits;
    const CBlockIndex* pindexPrevPrev = GetLastBlockIndex(pindexPrev->pprev, fProofOfStake);
    if (pindexPrevPrev->pprev == nullptr) return nLimitBits;

    return CalculateNextTargetRequired(pindexPrev, pindexPrevPrev->GetBlockTime(), params, fProofOfStake);
}

unsigned int CalculateNextTargetRequired(const CBlockIndex* pindexLast, int64_t nFirstBlockTime,
                                         const Consensus::Params& params, bool fProofOfStake)
{
    if (fProofOfStake ? params.fPosFixedTarget : params.fPowFixedTarget) return pindexLast->nBits;

    const int64_t nTime = pindexLast->GetBlockTime();
    const int64_t nSpacing = params.IsProtocolV2(nTime) ? params.nTargetSpacing : params.nTargetSpacingV1;
    int64_t nActualSpacing = nTime - nFirstBlockTime;
    if (params.IsProtocolV1RetargetFixed(nTime) && nActualSpacing < 0) nActualSpacing = nSpacing;
    if (params.IsProtocolV3(nTime) && nActualSpacing > 10 * nSpacing) nActualSpacing = 10 * nSpacing;

    const arith_uint256 bnLimit = TargetLimit(params, fProofOfStake, nTime);
    arith_uint256 bnNew;
    bnNew.SetCompact(pindexLast->nBits);

    const int64_t nInterval = params.nTargetTimespan / nSpacing;
    // Consensus takes this factor modulo 2^32 (so a negative spacing before the retarget fix turns huge), and the
    // product keeps its low 256 bits. Unsigned arithmetic gives the same low 32 bits without signed overflow.
    const uint64_t nFactor = static_cast<uint64_t>(nInterval - 1) * static_cast<uint64_t>(nSpacing) +
                             2 * static_cast<uint64_t>(nActualSpacing);
    bnNew *= static_cast<uint32_t>(nFactor);
    bnNew /= arith_uint256(static_cast<uint64_t>((nInterval + 1) * nSpacing));

    if (bnNew == 0 || bnNew > bnLimit) bnNew = bnLimit;
    return bnNew.GetCompact();
}

bool CheckProofOfWork(const uint256& hash, unsigned int nBits, const Consensus::Params& params)
{
    arith_uint256 bnTarget;
    return DecodePowTarget(nBits, params, bnTarget) && UintToArith256(hash) <= bnTarget;
}

bool CheckBlockProofOfWork(const CBlockHeader& header, const Consensus::Params& params)
{
#ifdef CORVANE_FUZZING_BUILD_UNSAFE
    // Fuzzing only. Under the sanitizers one scrypt hash costs more than everything else a header meets, and a
    // mutated header would meet the regression-test target once in about 65,536 tries, so what lies past this test
    // would never see fuzzed data. The stand-in keeps the checks of the bits and passes a header when the first
    // byte of its SHA-256d is below 0x80: about half of all headers pass and half fail, so the fuzzer reaches both
    // the rejection and what follows acceptance.
    arith_uint256 bnTarget;
    if (!DecodePowTarget(header.nBits, params, bnTarget)) return false;
    return *SerializeHash(header, SERIALIZE_HASH, PROTOCOL_VERSION).begin() < 0x80;
#else
    return CheckProofOfWork(header.GetPoWHash(), header.nBits, params);
#endif
}

int64_t FutureDrift(int64_t nTime, int nActiveHeight, const Consensus::Params& params)
{
    if (params.fPowFixedTarget && params.nLastPowHeight >= nActiveHeight) return nTime + 86400;
    return params.IsProtocolV2(nTime) ? nTime + 15 : nTime + 600;
}
