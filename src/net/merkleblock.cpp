#include "net/merkleblock.h"

#include "net/bloom.h"
#include "primitives/hash.h"

#include <cassert>
#include <functional>

namespace {

uint256 HashPair(const uint256& left, const uint256& right)
{
    return Hash(left.begin(), left.end(), right.begin(), right.end());
}

// The partial tree of a block's transactions with those fMatch picks marked; fMatch is called once per
// transaction, in block order.
CPartialMerkleTree TreeOf(const CBlock& block, const std::function<bool(unsigned int, const uint256&)>& fMatch)
{
    std::vector<bool> vMatch;
    std::vector<uint256> vHashes;
    vMatch.reserve(block.vtx.size());
    vHashes.reserve(block.vtx.size());
    for (unsigned int i = 0; i < block.vtx.size(); i++) {
        const uint256& hash = block.vtx[i].GetHash();
        vMatch.push_back(fMatch(i, hash));
        vHashes.push_back(hash);
    }
    return CPartialMerkleTree(vHashes, vMatch);
}

} // namespace

int CPartialMerkleTree::CalcTreeHeight() const
{
    int nHeight = 0;
    while (CalcTreeWidth(nHeight) > 1)
        nHeight++;
    return nHeight;
}

uint256 CPartialMerkleTree::CalcHash(int height, unsigned int pos, const std::vector<uint256>& vTxid)
{
    if (height == 0) return vTxid[pos];
    const uint256 left = CalcHash(height - 1, pos * 2, vTxid);
    // Without a right child the left one is paired with itself, as in the block's Merkle root.
    const uint256 right = pos * 2 + 1 < CalcTreeWidth(height - 1) ? CalcHash(height - 1, pos * 2 + 1, vTxid) : left;
    return HashPair(left, right);
}

void CPartialMerkleTree::TraverseAndBuild(int height, unsigned int pos, const std::vector<uint256>& vTxid,
                                          const std::vector<bool>& vMatch)
{
    // Whether a leaf under this node matched.
    bool fParentOfMatch = false;
    for (uint64_t p = uint64_t(pos) << height; p < (uint64_t(pos) + 1) << height && p < nTotalTransactions; p++)
        fParentOfMatch |= vMatch[p];
    vFlagBits.push_back(fParentOfMatch);
    if (height == 0 || !fParentOfMatch) {
        vHashes.push_back(CalcHash(height, pos, vTxid));
    } else {
        TraverseAndBuild(height - 1, pos * 2, vTxid, vMatch);
        if (pos * 2 + 1 < CalcTreeWidth(height - 1)) TraverseAndBuild(height - 1, pos * 2 + 1, vTxid, vMatch);
    }
}

uint256 CPartialMerkleTree::TraverseAndExtract(int height, unsigned int pos, unsigned int& nBitsUsed,
                                               unsigned int& nHashUsed, std::vector<uint256>& vMatch,
                                               std::vector<unsigned int>& vnIndex)
{
    if (nBitsUsed >= vFlagBits.size()) {
        fInvalid = true;
        return uint256();
    }
    const bool fParentOfMatch = vFlagBits[nBitsUsed++];
    if (height == 0 || !fParentOfMatch) {
        if (nHashUsed >= vHashes.size()) {
            fInvalid = true;
            return uint256();
        }
        const uint256& hash = vHashes[nHashUsed++];
        if (height == 0 && fParentOfMatch) {
            vMatch.push_back(hash);
            vnIndex.push_back(pos);
        }
        return hash;
    }
    const uint256 left = TraverseAndExtract(height - 1, pos * 2, nBitsUsed, nHashUsed, vMatch, vnIndex);
    uint256 right;
    if (pos * 2 + 1 < CalcTreeWidth(height - 1)) {
        right = TraverseAndExtract(height - 1, pos * 2 + 1, nBitsUsed, nHashUsed, vMatch, vnIndex);
        // Two equal sibling subtrees never occur in a real block (the ids differ), but a forger
        // could duplicate a branch to make one transaction appear twice.
        if (right == left) fInvalid = true;
    } else {
        right = left;
    }
    return HashPair(left, right);
}

CPartialMerkleTree::CPartialMerkleTree() : nTotalTransactions(0), fInvalid(true) {}

CPartialMerkleTree::CPartialMerkleTree(const std::vector<uint256>& vTxid, const std::vector<bool>& vMatch)
    : nTotalTransactions(vTxid.size()), fInvalid(false)
{
    assert(vTxid.size() == vMatch.size());
    // A tree of no transactions has no root to walk from; it proves nothing.
    if (vTxid.empty()) return;
    TraverseAndBuild(CalcTreeHeight(), 0, vTxid, vMatch);
}

uint256 CPartialMerkleTree::ExtractMatches(std::vector<uint256>& vMatch, std::vector<unsigned int>& vnIndex)
{
    vMatch.clear();
    if (nTotalTransactions == 0) return uint256();
    if (nTotalTransactions > MAX_TRANSACTIONS) return uint256();
    // Every hash stands for at least one transaction, and every hash needs a flag bit.
    if (vHashes.size() > nTotalTransactions) return uint256();
    if (vFlagBits.size() < vHashes.size()) return uint256();

    unsigned int nBitsUsed = 0, nHashUsed = 0;
    const uint256 hashMerkleRoot = TraverseAndExtract(CalcTreeHeight(), 0, nBitsUsed, nHashUsed, vMatch, vnIndex);
    if (fInvalid) return uint256();
    // Padding bits in the last byte are allowed, a whole unused byte is not; neither is an unused hash.
    if ((nBitsUsed + 7) / 8 != (vFlagBits.size() + 7) / 8) return uint256();
    if (nHashUsed != vHashes.size()) return uint256();
    return hashMerkleRoot;
}

CMerkleBlock::CMerkleBlock(const CBlock& block, CBloomFilter& filter) : blockHeader(block.GetBlockHeader())
{
    tree = TreeOf(block, [&](unsigned int i, const uint256& hash) {
        // The filter is asked of every transaction in order: a match may add to it what later ones are matched by.
        if (!filter.IsRelevantAndUpdate(block.vtx[i])) return false;
        vMatchedTxs.push_back(std::make_pair(i, hash));
        return true;
    });
}

CMerkleBlock::CMerkleBlock(const CBlock& block, const std::set<uint256>& txids) : blockHeader(block.GetBlockHeader())
{
    tree = TreeOf(block, [&](unsigned int, const uint256& hash) { return txids.count(hash) > 0; });
}
