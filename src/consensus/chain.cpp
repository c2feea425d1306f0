/*
 * Maintains block index entries as a tree linked by parent pointers, with skip pointers for fast
 * descent, and computes validity, work and time from them. BuildSkip needs the parent and height
 * in place; GetAncestor then relies on the same height formula to know where a skip lands. CChain
 * holds one branch as an array by height, which SetTip rewrites and GetLocator and FindFork
 * consult.
 */
#include "consensus/chain.h"

#include "consensus/chainparams.h"
#include "util/tinyformat.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace {

// n with its lowest set bit cleared.
int ClearLowestBit(int n) { return n & (n - 1); }

// The height a node at nHeight skips to. Odd and even heights jump differently so that a walk down mixes long and
// short jumps and reaches any height in logarithmic steps.
int GetSkipHeight(int nHeight)
{
    if (nHeight < 2) return 0;
    // Even 12 (binary 1100) skips to 8. Odd 13 starts from 12, clears two bits to reach 0, and
    // adds 1, so it skips to 1.
    return (nHeight & 1) ? ClearLowestBit(ClearLowestBit(nHeight - 1)) + 1 : ClearLowestBit(nHeight);
}

} // namespace

// The header's hashPrevBlock is not stored; GetBlockHeader rebuilds it from pprev, so the entry
// must be linked to its parent for the header to come back whole.
CBlockIndex::CBlockIndex(const CBlockHeader& header)
    : nVersion(header.nVersion), hashMerkleRoot(header.hashMerkleRoot), nTime(header.nTime), nBits(header.nBits),
      nNonce(header.nNonce)
{
}

CBlockHeader CBlockIndex::GetBlockHeader() const
{
    CBlockHeader header;
    header.nVersion = nVersion;
    if (pprev) header.hashPrevBlock = pprev->GetBlockHash();
    header.hashMerkleRoot = hashMerkleRoot;
    header.nTime = nTime;
    header.nBits = nBits;
    header.nNonce = nNonce;
    return header;
}

int64_t CBlockIndex::GetMedianTimePast() const
{
    static const int nMedianTimeSpan = 11;
    std::vector<int64_t> vTimes;
    vTimes.reserve(nMedianTimeSpan);
    for (const CBlockIndex* pindex = this; pindex && vTimes.size() < nMedianTimeSpan; pindex = pindex->pprev)
        vTimes.push_back(pindex->GetBlockTime());
    std::sort(vTimes.begin(), vTimes.end());
    // Eleven times give the sixth smallest. Near the start of the chain there are fewer; four
    // times give index 2, the upper of the two middle values.
    return vTimes[vTimes.size() / 2];
}

int64_t CBlockIndex::GetPastTimeLimit() const { return GetPastTimeLimit(Params().GetConsensus()); }

bool CBlockIndex::IsValid(enum BlockStatus nUpTo) const
{
    assert(!(nUpTo & ~BLOCK_VALID_MASK));
    if (nStatus & BLOCK_FAILED_MASK) return false;
    return (nStatus & BLOCK_VALID_MASK) >= static_cast<unsigned int>(nUpTo);
}

bool CBlockIndex::RaiseValidity(enum BlockStatus nUpTo)
{
    assert(!(nUpTo & ~BLOCK_VALID_MASK));
    if (nStatus & BLOCK_FAILED_MASK) return false;
    if ((nStatus & BLOCK_VALID_MASK) >= static_cast<unsigned int>(nUpTo)) return false;
    // Only the validity level is replaced; the other status bits are kept.
    nStatus = (nStatus & ~static_cast<unsigned int>(BLOCK_VALID_MASK)) | nUpTo;
    return true;
}

void CBlockIndex::BuildSkip()
{
    if (pprev) pskip = pprev->GetAncestor(GetSkipHeight(nHeight));
}

const CBlockIndex* CBlockIndex::GetAncestor(int nAncestorHeight) const
{
    if (nAncestorHeight > nHeight || nAncestorHeight < 0) return nullptr;

    const CBlockIndex* pindexWalk = this;
    int nHeightWalk = nHeight;
    while (nHeightWalk > nAncestorHeight) {
        const int nHeightSkip = GetSkipHeight(nHeightWalk);
        // Going from 14 to 1, the skip of 14 reaches only 12 while that of 13 reaches 1, so the
        // walk steps to 13 first and arrives in two moves.
        const int nHeightSkipPrev = GetSkipHeight(nHeightWalk - 1);
        // Jump only when the predecessor's skip would not land closer to the target.
        if (pindexWalk->pskip && (nHeightSkip == nAncestorHeight ||
                                  (nHeightSkip > nAncestorHeight &&
                                   !(nHeightSkipPrev < nHeightSkip - 2 && nHeightSkipPrev >= nAncestorHeight)))) {
            pindexWalk = pindexWalk->pskip;
            nHeightWalk = nHeightSkip;
        } else {
            assert(pindexWalk->pprev);
            pindexWalk = pindexWalk->pprev;
            nHeightWalk--;
        }
    }
    return pindexWalk;
}

CBlockIndex* CBlockIndex::GetAncestor(int nAncestorHeight)
{
    return const_cast<CBlockIndex*>(static_cast<const CBlockIndex*>(this)->GetAncestor(nAncestorHeight));
}

std::string CBlockIndex::ToString() const
{
    return strprintf("CBlockIndex(pprev=%p, nHeight=%d, merkle=%s, hashBlock=%s)", static_cast<const void*>(pprev),
                     nHeight, hashMerkleRoot.GetHex(), GetBlockHash().GetHex());
}

arith_uint256 GetBlockProof(const CBlockIndex& block)
{
    arith_uint256 bnTarget;
    bool fNegative;
    bool fOverflow;
    bnTarget.SetCompact(block.nBits, &fNegative, &fOverflow);
    // An unusable target counts as no work. The formula below uses ~t = 2^256 - t - 1; scaled down
    // to 8 bits, t = 63 gives 192 / 64 + 1 = 4, which is 256 / 64.
    if (fNegative || fOverflow || bnTarget == 0) return 0;
    // 2^256 / (target + 1), computed without a 257-bit numerator.
    return (~bnTarget / (bnTarget + 1)) + 1;
}

int64_t GetBlockProofEquivalentTime(const CBlockIndex& to, const CBlockIndex& from, const CBlockIndex& tip,
                                    int64_t nTargetSpacing)
{
    arith_uint256 r;
    int64_t nSign = 1;
    // The work type is unsigned, so the smaller value is subtracted from the larger and the sign
    // is kept apart.
    if (to.nChainWork > from.nChainWork) {
        r = to.nChainWork - from.nChainWork;
    } else {
        r = from.nChainWork - to.nChainWork;
        nSign = -1;
    }
    // Multiplying before dividing keeps the fraction: a work difference of 25, a spacing of 60 and
    // a tip proof of 10 give 150 seconds. The tip's proof must not be zero.
    r = r * arith_uint256(static_cast<uint64_t>(nTargetSpacing)) / GetBlockProof(tip);
    if (r.bits() > 63) return nSign * std::numeric_limits<int64_t>::max();
    return nSign * static_cast<int64_t>(r.GetLow64());
}

int64_t GetBlockProofEquivalentTime(const CBlockIndex& to, const CBlockIndex& from, const CBlockIndex& tip,
                                    const Consensus::Params& params)
{
    return GetBlockProofEquivalentTime(to, from, tip, params.nTargetSpacing);
}

const CBlockIndex* GetLastBlockIndex(const CBlockIndex* pindex, bool fProofOfStake)
{
    // The walk also stops at an entry without a parent, so the result may be of the other kind and
    // callers must check it.
    while (pindex && pindex->pprev && pindex->IsProofOfStake() != fProofOfStake)
        pindex = pindex->pprev;
    return pindex;
}

const CBlockIndex* LastCommonAncestor(const CBlockIndex* pa, const CBlockIndex* pb)
{
    if (pa->nHeight > pb->nHeight) {
        pa = pa->GetAncestor(pb->nHeight);
    } else if (pb->nHeight > pa->nHeight) {
        pb = pb->GetAncestor(pa->nHeight);
    }
    // At equal heights the skip pointers lead to equal heights too; differing ancestors there mean the common
    // one lies deeper still.
    while (pa != pb && pa && pb) {
        // Equal skip pointers mean the common ancestor is there or higher up, so jumping could
        // overshoot it; the walk then goes one parent at a time.
        if (pa->pskip && pb->pskip && pa->pskip != pb->pskip) {
            pa = pa->pskip;
            pb = pb->pskip;
        } else {
            pa = pa->pprev;
            pb = pb->pprev;
        }
    }
    // Both sides stand at the same height throughout, so branches with no shared root run out
    // together and yield null.
    assert(pa == pb);
    return pa;
}

void CChain::SetTip(CBlockIndex* pindex)
{
    if (!pindex) {
        vIndexByHeight.clear();
        nPublishedHeight.store(-1, std::memory_order_release);
        return;
    }
    vIndexByHeight.resize(pindex->nHeight + 1);
    nPublishedHeight.store(pindex->nHeight, std::memory_order_release);
    // The first entry that already matches ends the loop, as everything below it is shared. Moving
    // from height 100 to a branch of height 102 that forks at 98 rewrites 102 down to 99.
    while (pindex && vIndexByHeight[pindex->nHeight] != pindex) {
        vIndexByHeight[pindex->nHeight] = pindex;
        pindex = pindex->pprev;
    }
}

CBlockLocator CChain::GetLocator(const CBlockIndex* pindex) const
{
    std::vector<uint256> vHashes;
    vHashes.reserve(32);
    if (!pindex) pindex = Tip();
    int nStep = 1;
    while (pindex) {
        vHashes.push_back(pindex->GetBlockHash());
        if (pindex->nHeight == 0) break;
        const int nHeight = std::max(pindex->nHeight - nStep, 0);
        pindex = Contains(pindex) ? (*this)[nHeight] : pindex->GetAncestor(nHeight);
        // The step takes effect one entry later. From height 100 the list runs 100 down to 89,
        // then 87, 83, 75, 59, 27 and 0.
        if (vHashes.size() > 10) nStep *= 2;
    }
    return CBlockLocator(std::move(vHashes));
}

const CBlockIndex* CChain::FindFork(const CBlockIndex* pindex) const
{
    if (!pindex) return nullptr;
    // Nothing above the chain's height can be on it, so the walk starts no higher than the tip.
    if (pindex->nHeight > Height()) pindex = pindex->GetAncestor(Height());
    while (pindex && !Contains(pindex))
        pindex = pindex->pprev;
    return pindex;
}

CDiskBlockIndex::CDiskBlockIndex(const CBlockIndex* pindex) : CBlockIndex(*pindex)
{
    // Hashes stand in for the parent pointer, which has no meaning outside this process.
    if (pprev) hashParent = pprev->GetBlockHash();
    hashBlock = pindex->GetBlockHash();
}
