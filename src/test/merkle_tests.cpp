/*
 * Compares the Merkle root and branch functions with trees computed separately by plain pairwise
 * hashing. Small hand-written trees pin down the root and the mutation flag, then sizes 1 to 33
 * are checked against NaiveLevels, whose stored levels yield both the expected root and the
 * expected branch of a leaf. The last test checks that the block functions agree with the
 * hash-list functions when those are given the transaction ids.
 */
#include "primitives/merkle.h"

#include "primitives/hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

uint256 H(const uint256& left, const uint256& right)
{
    return Hash(left.begin(), left.end(), right.begin(), right.end());
}

// The low 16 bits of n keep the leaves distinct, and the fixed last byte keeps Leaf(0) from being
// the null hash.
uint256 Leaf(unsigned int n)
{
    uint256 leaf;
    leaf.begin()[0] = static_cast<unsigned char>(n);
    leaf.begin()[1] = static_cast<unsigned char>(n >> 8);
    leaf.begin()[31] = 0x5a;
    return leaf;
}

// The tree built level by level, each odd level repeating its last node.
std::vector<std::vector<uint256>> NaiveLevels(std::vector<uint256> vLevel)
{
    // An empty list gives one empty level, so a caller that takes back()[0] must pass at least one
    // leaf.
    std::vector<std::vector<uint256>> vLevels{vLevel};
    while (vLevel.size() > 1) {
        std::vector<uint256> vNext;
        for (size_t i = 0; i < vLevel.size(); i += 2)
            vNext.push_back(H(vLevel[i], vLevel[i + 1 < vLevel.size() ? i + 1 : i]));
        vLevels.push_back(vNext);
        vLevel = vNext;
    }
    return vLevels;
}

TEST(MerkleTest, RootsAndMutation)
{
    const uint256 A = Leaf(1), B = Leaf(2), C = Leaf(3), D = Leaf(4), E = Leaf(5), F = Leaf(6);
    const uint256 ABCD = H(H(A, B), H(C, D));
    // Joining a lone last node with itself must not set the flag, but two equal nodes really
    // present side by side must, because {A, B, C, C} has the same root as {A, B, C}. Five leaves
    // give AB, CD and EE, and then EE is joined with itself in turn.
    const struct {
        std::string strName;
        std::vector<uint256> vLeaves;
        uint256 root;
        bool fMutated;
    } cases[] = {
        {"none", {}, uint256(), false},
        {"one", {A}, A, false},
        {"two", {A, B}, H(A, B), false},
        {"two equal", {A, A}, H(A, A), true},
        {"three", {A, B, C}, H(H(A, B), H(C, C)), false},
        {"three with the last repeated", {A, B, C, C}, H(H(A, B), H(C, C)), true},
        {"equal subtrees", {A, B, A, B}, H(H(A, B), H(A, B)), true},
        {"five: joins of the last leaf with itself", {A, B, C, D, E}, H(ABCD, H(H(E, E), H(E, E))), false},
        {"six", {A, B, C, D, E, F}, H(ABCD, H(H(E, F), H(E, F))), false},
        {"six with the last two repeated", {A, B, C, D, E, F, E, F}, H(ABCD, H(H(E, F), H(E, F))), true},
    };
    for (const auto& c : cases) {
        // Starting from the wrong answer makes the case fail if the flag is never written.
        bool fMutated = !c.fMutated;
        EXPECT_EQ(ComputeMerkleRoot(c.vLeaves, &fMutated), c.root) << c.strName;
        EXPECT_EQ(fMutated, c.fMutated) << c.strName;
    }
}

TEST(MerkleTest, RootsAndBranchesMatchTheTreeBuiltLevelByLevel)
{
    for (unsigned int nLeaves = 1; nLeaves <= 33; nLeaves++) {
        std::vector<uint256> vLeaves;
        for (unsigned int i = 0; i < nLeaves; i++)
            vLeaves.push_back(Leaf(i));
        const auto vLevels = NaiveLevels(vLeaves);
        const uint256 root = vLevels.back()[0];
        bool fMutated = true;
        ASSERT_EQ(ComputeMerkleRoot(vLeaves, &fMutated), root) << nLeaves << " leaves";
        EXPECT_FALSE(fMutated) << nLeaves << " leaves";

        for (uint32_t nPos = 0; nPos < nLeaves; nPos++) {
            std::vector<uint256> vExpected;
            uint32_t nIndex = nPos;
            // The root level is left out, as it has no sibling. With 5 leaves and position 4,
            // index 4 lacks a sibling and gives itself, index 2 of the 3 nodes above does the
            // same, and index 1 then takes node 0.
            for (size_t nLevel = 0; nLevel + 1 < vLevels.size(); nLevel++, nIndex >>= 1) {
                const std::vector<uint256>& vLevel = vLevels[nLevel];
                vExpected.push_back(vLevel[(nIndex ^ 1) < vLevel.size() ? nIndex ^ 1 : nIndex]);
            }
            const std::vector<uint256> vBranch = ComputeMerkleBranch(vLeaves, nPos);
            EXPECT_EQ(vBranch, vExpected) << nLeaves << " leaves, position " << nPos;
            EXPECT_EQ(ComputeMerkleRootFromBranch(vLeaves[nPos], vBranch, nPos), root)
                << nLeaves << " leaves, position " << nPos;
        }
    }
    EXPECT_TRUE(ComputeMerkleBranch({}, 0).empty());
}

TEST(MerkleTest, BlockRootIsOverTheTxids)
{
    CBlock block;
    for (uint32_t nLockTime = 0; nLockTime < 3; nLockTime++) {
        CMutableTransaction tx;
        tx.nTime = 1566333786;
        tx.vin.emplace_back(COutPoint(), CScript());
        tx.nLockTime = nLockTime;
        block.vtx.emplace_back(tx);
        if (nLockTime == 0) {
            EXPECT_EQ(BlockMerkleRoot(block), block.vtx[0].GetHash()) << "a lone coinbase is the root";
        }
    }
    const std::vector<uint256> vTxids{block.vtx[0].GetHash(), block.vtx[1].GetHash(), block.vtx[2].GetHash()};
    bool fMutated = true;
    EXPECT_EQ(BlockMerkleRoot(block, &fMutated), ComputeMerkleRoot(vTxids));
    EXPECT_FALSE(fMutated);
    EXPECT_EQ(BlockMerkleBranch(block, 2), ComputeMerkleBranch(vTxids, 2));

    // With three transactions the last id is already paired with itself, so a real fourth copy
    // hashes to the same root and the flag alone tells the two blocks apart.
    block.vtx.push_back(block.vtx[2]);
    EXPECT_EQ(BlockMerkleRoot(block, &fMutated), ComputeMerkleRoot(vTxids));
    EXPECT_TRUE(fMutated) << "a repeated last transaction keeps the root";
}

} // namespace
