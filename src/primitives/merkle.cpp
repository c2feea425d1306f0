#include "primitives/merkle.h"

#include "primitives/hash.h"

namespace {

uint256 HashPair(const uint256& left, const uint256& right)
{
    return Hash(left.begin(), left.end(), right.begin(), right.end());
}

bool BitIsSet(uint32_t nValue, int nBit) { return (nValue >> nBit) & 1; }

// One pass over the leaves with one pending subtree per level, so no tree is ever built. Besides
// the root it can collect the branch of the leaf at nBranchPos: fMatch follows the subtree that
// holds that leaf, nMatchLevel remembers the level where that subtree waits to be joined.
class CMerkleComputation
{
public:
    CMerkleComputation(uint32_t nBranchPosIn, std::vector<uint256>* pvBranchIn)
        : nBranchPos(nBranchPosIn), pvBranch(pvBranchIn)
    {
    }

    void AddLeaf(const uint256& leaf)
    {
        uint256 h = leaf;
        bool fMatch = nCount == nBranchPos;
        nCount++;
        int nLevel = 0;
        for (; !BitIsSet(nCount, nLevel); nLevel++) {
            RecordSibling(nLevel, h, fMatch);
            // Equal siblings here are both made of real leaves: the list repeats itself.
            if (vInner[nLevel] == h) fMutated = true;
            h = HashPair(vInner[nLevel], h);
        }
        vInner[nLevel] = h;
        if (fMatch) nMatchLevel = nLevel;
    }

    // Joins the pending subtrees along the right edge, pairing each odd node with itself.
    uint256 Finish()
    {
        if (nCount == 0) return uint256();
        int nLevel = 0;
        while (!BitIsSet(nCount, nLevel))
            nLevel++;
        uint256 h = vInner[nLevel];
        bool fMatch = nMatchLevel == nLevel;
        while (nCount != (uint32_t{1} << nLevel)) {
            if (pvBranch && fMatch) pvBranch->push_back(h);
            h = HashPair(h, h);
            nCount += uint32_t{1} << nLevel;
            nLevel++;
            for (; !BitIsSet(nCount, nLevel); nLevel++) {
                RecordSibling(nLevel, h, fMatch);
                h = HashPair(vInner[nLevel], h);
            }
        }
        return h;
    }

    bool IsMutated() const { return fMutated; }

private:
    const uint32_t nBranchPos;
    std::vector<uint256>* const pvBranch;
    uint256 vInner[32];
    uint32_t nCount = 0;
    int nMatchLevel = -1;
    bool fMutated = false;

    // Before h joins the pending subtree at nLevel, one of the two is the sibling of the path.
    void RecordSibling(int nLevel, const uint256& h, bool& fMatch)
    {
        if (!pvBranch) return;
        if (fMatch) {
            pvBranch->push_back(vInner[nLevel]);
        } else if (nMatchLevel == nLevel) {
            pvBranch->push_back(h);
            fMatch = true;
        }
    }
};

std::vector<uint256> BlockLeaves(const CBlock& block)
{
    std::vector<uint256> vLeaves;
    vLeaves.reserve(block.vtx.size());
    for (const CTransaction& tx : block.vtx)
        vLeaves.push_back(tx.GetHash());
    return vLeaves;
}

} // namespace

uint256 ComputeMerkleRoot(const std::vector<uint256>& vLeaves, bool* pfMutated)
{
    CMerkleComputation computation(0, nullptr);
    for (const uint256& leaf : vLeaves)
        computation.AddLeaf(leaf);
    if (pfMutated) *pfMutated = computation.IsMutated();
    return computation.Finish();
}

std::vector<uint256> ComputeMerkleBranch(const std::vector<uint256>& vLeaves, uint32_t nPosition)
{
    std::vector<uint256> vBranch;
    CMerkleComputation computation(nPosition, &vBranch);
    for (const uint256& leaf : vLeaves)
        computation.AddLeaf(leaf);
    computation.Finish();
    return vBranch;
}

uint256 ComputeMerkleRootFromBranch(const uint256& leaf, const std::vector<uint256>& vMerkleBranch, uint32_t nPosition)
{
    uint256 hash = leaf;
    for (const uint256& sibling : vMerkleBranch) {
        hash = (nPosition & 1) ? HashPair(sibling, hash) : HashPair(hash, sibling);
        nPosition >>= 1;
    }
    return hash;
}

uint256 BlockMerkleRoot(const CBlock& block, bool* pfMutated)
{
    return ComputeMerkleRoot(BlockLeaves(block), pfMutated);
}

std::vector<uint256> BlockMerkleBranch(const CBlock& block, uint32_t nPosition)
{
    return ComputeMerkleBranch(BlockLeaves(block), nPosition);
}
