// Filtered blocks (BIP37): a block header with a partial Merkle tree, just enough hashes and
// traversal flags to recompute the header's Merkle root and to locate the matched transactions.
// The node builds one to answer a light client's request for a filtered block; proofs made by
// gettxoutproof use the same form. Plain values; the caller locks the filter a block is built with.
//
// Wire form of a CMerkleBlock (the "merkleblock" payload):
//   80-byte block header
//   uint32       total transactions in the block
//   CompactSize  count, then that many 32-byte hashes, in depth-first order
//   CompactSize  byte count, then the flag bits: flag i is bit i & 7 of byte i >> 3, the unused
//                high bits of the last byte zero
//
// The tree: leaves are the transaction ids in block order; the width at height h is
// (total + 2^h - 1) >> h; an inner node hashes its left child with its right one, or with itself
// where there is no right child. A depth-first walk writes one flag per node visited (1 when its
// subtree holds a match) and the hash of each node it does not descend into.
#ifndef CORVANE_NET_MERKLEBLOCK_H
#define CORVANE_NET_MERKLEBLOCK_H

#include "primitives/block.h"
#include "primitives/serialize.h"
#include "util/uint256.h"

#include <set>
#include <utility>
#include <vector>

class CBloomFilter;

class CPartialMerkleTree
{
protected:
    unsigned int nTotalTransactions;
    std::vector<bool> vFlagBits;
    std::vector<uint256> vHashes;
    // Set when a traversal of a received tree meets an inconsistency; it then stays set.
    bool fInvalid;

    unsigned int CalcTreeWidth(int height) const
    {
        return static_cast<unsigned int>((uint64_t(nTotalTransactions) + (uint64_t(1) << height) - 1) >> height);
    }
    // The smallest height whose width is at most 1.
    int CalcTreeHeight() const;
    uint256 CalcHash(int height, unsigned int pos, const std::vector<uint256>& vTxid);
    void TraverseAndBuild(int height, unsigned int pos, const std::vector<uint256>& vTxid,
                          const std::vector<bool>& vMatch);
    uint256 TraverseAndExtract(int height, unsigned int pos, unsigned int& nBitsUsed, unsigned int& nHashUsed,
                               std::vector<uint256>& vMatch, std::vector<unsigned int>& vnIndex);

public:
    // A proof of at most this many transactions is checked; the bound limits the work a received
    // proof can demand.
    static const unsigned int MAX_TRANSACTIONS = 16666;

    // No transactions, and invalid.
    CPartialMerkleTree();
    // From all the ids of a block and whether each matched; the two lists are of equal length.
    CPartialMerkleTree(const std::vector<uint256>& vTxid, const std::vector<bool>& vMatch);

    template <typename Stream> void Serialize(Stream& s, int nType, int nVersion) const
    {
        ::Serialize(s, nTotalTransactions, nType, nVersion);
        ::Serialize(s, vHashes, nType, nVersion);
        std::vector<unsigned char> vBytes((vFlagBits.size() + 7) / 8);
        for (unsigned int p = 0; p < vFlagBits.size(); p++)
            vBytes[p / 8] |= vFlagBits[p] << (p % 8);
        ::Serialize(s, vBytes, nType, nVersion);
    }
    template <typename Stream> void Unserialize(Stream& s, int nType, int nVersion)
    {
        ::Unserialize(s, nTotalTransactions, nType, nVersion);
        ::Unserialize(s, vHashes, nType, nVersion);
        std::vector<unsigned char> vBytes;
        ::Unserialize(s, vBytes, nType, nVersion);
        vFlagBits.resize(vBytes.size() * 8);
        for (unsigned int p = 0; p < vFlagBits.size(); p++)
            vFlagBits[p] = (vBytes[p / 8] & (1 << (p % 8))) != 0;
        fInvalid = false;
    }

    // The Merkle root the tree proves, and the matched ids (cleared first) and their positions
    // (appended) in block order; the zero hash for a malformed or forged tree. Never throws.
    uint256 ExtractMatches(std::vector<uint256>& vMatch, std::vector<unsigned int>& vnIndex);

    unsigned int GetNumTransactions() const { return nTotalTransactions; }
    const std::vector<bool>& GetFlagBits() const { return vFlagBits; }
    const std::vector<uint256>& GetHashes() const { return vHashes; }
};

class CMerkleBlock
{
public:
    CBlockHeader blockHeader;
    CPartialMerkleTree tree;
    // Position and id of each transaction the filter matched, in block order; not serialized,
    // and empty for a block built from a set of ids.
    std::vector<std::pair<unsigned int, uint256>> vMatchedTxs;

    // Matches with the filter, which is updated as it goes, so that a spend of an earlier match in
    // the same block matches too. The caller holds the filter's lock throughout.
    CMerkleBlock(const CBlock& block, CBloomFilter& filter);
    // Matches the transactions whose ids are in the set.
    CMerkleBlock(const CBlock& block, const std::set<uint256>& txids);
    CMerkleBlock() {}

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(blockHeader, tree);
    }
};

#endif // CORVANE_NET_MERKLEBLOCK_H
