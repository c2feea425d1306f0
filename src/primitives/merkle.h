// Merkle trees over transaction ids: the root a block header commits to, with detection of the
// repeated-subtree trick that keeps a root while changing the transaction list, and the branch
// that proves one leaf. Pure functions, safe from any thread.
#ifndef CORVANE_PRIMITIVES_MERKLE_H
#define CORVANE_PRIMITIVES_MERKLE_H

#include "primitives/block.h"
#include "util/uint256.h"

#include <cstdint>
#include <vector>

// The root of the tree whose odd levels repeat their last node; zero for no leaves. *pfMutated
// (when given) tells whether two sibling subtrees of real leaves are equal, which a block that
// repeats transactions to keep its root shows.
uint256 ComputeMerkleRoot(const std::vector<uint256>& vLeaves, bool* pfMutated = nullptr);

// The sibling hashes of the leaf at nPosition, from the bottom level up.
std::vector<uint256> ComputeMerkleBranch(const std::vector<uint256>& vLeaves, uint32_t nPosition);

// The root implied by a leaf, its branch and its position.
uint256 ComputeMerkleRootFromBranch(const uint256& leaf, const std::vector<uint256>& vMerkleBranch, uint32_t nPosition);

// The same over the txids of a block's transactions, in block order.
uint256 BlockMerkleRoot(const CBlock& block, bool* pfMutated = nullptr);
std::vector<uint256> BlockMerkleBranch(const CBlock& block, uint32_t nPosition);

#endif // CORVANE_PRIMITIVES_MERKLE_H
