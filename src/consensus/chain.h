// The block tree in memory: one CBlockIndex per accepted header, linked to its predecessor and to a far ancestor,
// the active chain CChain as a vector by height, and block locators that summarise a chain for peers. Nothing
// here locks: every node, chain and locator built from them is used under cs_main.
#ifndef CORVANE_CONSENSUS_CHAIN_H
#define CORVANE_CONSENSUS_CHAIN_H

#include "consensus/params.h"
#include "primitives/block.h"
#include "primitives/serialize.h"
#include "util/arith_uint256.h"
#include "util/clientversion.h"
#include "util/uint256.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Validity levels (the low three bits of nStatus, each implying those below) and flags of a block.
enum BlockStatus : uint32_t {
    BLOCK_VALID_UNKNOWN = 0,
    // Header parsed; its proof and time are valid.
    BLOCK_VALID_HEADERS = 1,
    // All predecessors known; nChainWork set.
    BLOCK_VALID_LINKED = 2,
    // Transactions valid without chain context, data stored; nTx set.
    BLOCK_VALID_TRANSACTIONS = 3,
    // Outputs and spends valid against the chain; scripts not yet run.
    BLOCK_VALID_SPENDS = 4,
    // Scripts and signatures valid.
    BLOCK_VALID_SIGNATURES = 5,
    BLOCK_VALID_MASK = 7,

    BLOCK_HAVE_DATA = 8,
    BLOCK_HAVE_UNDO_DATA = 16,

    BLOCK_FAILED_SELF = 32,
    BLOCK_FAILED_ANCESTOR = 64,
    BLOCK_FAILED_MASK = BLOCK_FAILED_SELF | BLOCK_FAILED_ANCESTOR,

    BLOCK_IS_PROOF_OF_STAKE = 128,
};

// One node of the block tree. Nodes are owned by the global block map and never move, so pointers to them stay
// valid until the whole index is unloaded.
class CBlockIndex
{
public:
    // The block's hash: the key of this node in the block map. Null only while the node is being built.
    const uint256* pBlockHash = nullptr;
    CBlockIndex* pprev = nullptr;
    // A far ancestor (see BuildSkip), so that GetAncestor takes logarithmic steps.
    CBlockIndex* pskip = nullptr;
    int nHeight = 0;

    // Block file and undo file number, and the offsets just after the record headers in each.
    int nFile = 0;
    unsigned int nBlockDataPos = 0;
    unsigned int nUndoDataPos = 0;

    // Work of the chain up to and including this block.
    arith_uint256 nChainWork;
    // Transactions in the block; 0 until its data arrives.
    unsigned int nTx = 0;
    // Transactions in the chain up to this block; 0 while this block's or an ancestor's data is missing.
    unsigned int nChainTx = 0;
    unsigned int nStatus = 0;
    // Zero until the block is connected.
    uint256 nStakeModifier;

    int32_t nVersion = 0;
    uint256 hashMerkleRoot;
    uint32_t nTime = 0;
    uint32_t nBits = 0;
    uint32_t nNonce = 0;

    // Memory only: the order in which blocks became complete candidates; breaks ties in chain selection.
    int32_t nSequenceId = 0;

    CBlockIndex() = default;
    // Copies the header fields; the creator links the node into the tree.
    explicit CBlockIndex(const CBlockHeader& header);

    uint256 GetBlockHash() const { return *pBlockHash; }
    int64_t GetBlockTime() const { return nTime; }
    CBlockHeader GetBlockHeader() const;

    // Median of the times of this block and up to ten predecessors; the upper middle value for an even count.
    int64_t GetMedianTimePast() const;
    // The time a successor's time must exceed: the block's own time once protocol V2 is active at it (the caller
    // asks the consensus parameters whether it is), else the median time past.
    int64_t GetPastTimeLimit(bool fProtocolV2) const { return fProtocolV2 ? GetBlockTime() : GetMedianTimePast(); }
    int64_t GetPastTimeLimit(const Consensus::Params& params) const
    {
        return GetPastTimeLimit(params.IsProtocolV2(GetBlockTime()));
    }
    // Under the selected network's parameters.
    int64_t GetPastTimeLimit() const;

    bool IsValid(enum BlockStatus nUpTo = BLOCK_VALID_TRANSACTIONS) const;
    // Returns whether the level rose; a failed block keeps its level.
    bool RaiseValidity(enum BlockStatus nUpTo);

    bool IsProofOfStake() const { return (nStatus & BLOCK_IS_PROOF_OF_STAKE) != 0; }

    // Sets pskip from pprev; pprev and nHeight must be set first.
    void BuildSkip();
    // The ancestor at nAncestorHeight, this node for its own height, null outside [0, nHeight].
    CBlockIndex* GetAncestor(int nAncestorHeight);
    const CBlockIndex* GetAncestor(int nAncestorHeight) const;

    std::string ToString() const;
};

// The work of one block: 2^256 / (target + 1); zero for an undecodable or zero target.
arith_uint256 GetBlockProof(const CBlockIndex& block);
// How many seconds of blocks at tip's target and the given spacing the work between from and to represents;
// negative when to has less work than from, clamped to the int64 range.
int64_t GetBlockProofEquivalentTime(const CBlockIndex& to, const CBlockIndex& from, const CBlockIndex& tip,
                                    int64_t nTargetSpacing);
// At the network's spacing from protocol V2 on.
int64_t GetBlockProofEquivalentTime(const CBlockIndex& to, const CBlockIndex& from, const CBlockIndex& tip,
                                    const Consensus::Params& params);
// The nearest block at or below pindex whose kind (stake or work) is fProofOfStake; genesis when there is none.
const CBlockIndex* GetLastBlockIndex(const CBlockIndex* pindex, bool fProofOfStake);
// The deepest block both chains share; both must be in the same tree.
const CBlockIndex* LastCommonAncestor(const CBlockIndex* pa, const CBlockIndex* pb);

// Block hashes from a block back to genesis, newest first, one by one for the last eleven and then with gaps
// doubling each step. Byte form: the stream's version as int32 (left out of hashes), then the hash vector.
struct CBlockLocator {
    std::vector<uint256> vBlockHashes;

    CBlockLocator() = default;
    explicit CBlockLocator(std::vector<uint256> vBlockHashesIn) : vBlockHashes(std::move(vBlockHashesIn)) {}

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nSerVersion)
    {
        // The version field is read and ignored.
        int32_t nVersion = nSerVersion;
        if (!(nType & SERIALIZE_HASH)) READWRITE(nVersion);
        READWRITE(vBlockHashes);
    }

    void SetNull() { vBlockHashes.clear(); }
    bool IsNull() const { return vBlockHashes.empty(); }
};

// The active chain from genesis to its tip, indexed by height. Borrows the nodes.
class CChain
{
    std::vector<CBlockIndex*> vIndexByHeight;
    // The height as of the last SetTip, for readers that may not take the chain's lock.
    std::atomic<int> nPublishedHeight{-1};

public:
    CBlockIndex* Genesis() const { return vIndexByHeight.empty() ? nullptr : vIndexByHeight[0]; }
    CBlockIndex* Tip() const { return vIndexByHeight.empty() ? nullptr : vIndexByHeight.back(); }
    // -1 for an empty chain.
    int Height() const { return static_cast<int>(vIndexByHeight.size()) - 1; }
    // Height() as SetTip last left it; safe to read without the lock that guards the chain, and then possibly one
    // tip change behind.
    int PublishedHeight() const { return nPublishedHeight.load(std::memory_order_acquire); }

    CBlockIndex* operator[](int nHeight) const
    {
        if (nHeight < 0 || nHeight > Height()) return nullptr;
        return vIndexByHeight[nHeight];
    }
    bool Contains(const CBlockIndex* pindex) const { return pindex && (*this)[pindex->nHeight] == pindex; }
    // The successor of pindex in this chain; null for the tip and for blocks outside the chain.
    CBlockIndex* Next(const CBlockIndex* pindex) const
    {
        return Contains(pindex) ? (*this)[pindex->nHeight + 1] : nullptr;
    }

    // Makes pindex the tip, rewriting only the entries that change; null empties the chain.
    void SetTip(CBlockIndex* pindex);
    // The locator of pindex, or of the tip when pindex is null.
    CBlockLocator GetLocator(const CBlockIndex* pindex = nullptr) const;
    // The last block of this chain that is also an ancestor of pindex (or pindex itself), or null.
    const CBlockIndex* FindFork(const CBlockIndex* pindex) const;
};

// A node as the block-tree database stores it, with its parent's hash and its own in place of the pointers.
// Chain work, cumulative transaction count, skip pointer and sequence id are recomputed after loading.
//
// Byte form (VARINT is the variable-length integer of serialize.h):
//   VARINT  client version of the writer (read and ignored)
//   VARINT  nHeight, VARINT nStatus, 32 bytes nStakeModifier, 32 bytes hashBlock, VARINT nTx
//   VARINT  nFile             when BLOCK_HAVE_DATA or BLOCK_HAVE_UNDO_DATA is set
//   VARINT  nBlockDataPos     when BLOCK_HAVE_DATA is set
//   VARINT  nUndoDataPos      when BLOCK_HAVE_UNDO_DATA is set
//   int32 nVersion, 32 bytes hashParent, 32 bytes hashMerkleRoot, uint32 nTime, uint32 nBits, uint32 nNonce
class CDiskBlockIndex : public CBlockIndex
{
public:
    uint256 hashParent;
    uint256 hashBlock;

    CDiskBlockIndex() = default;
    explicit CDiskBlockIndex(const CBlockIndex* pindex);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        int nClientVersion = CLIENT_VERSION;
        READWRITE(VARINT(nClientVersion));
        READWRITE(VARINT(nHeight), VARINT(nStatus), nStakeModifier, hashBlock, VARINT(nTx));
        if (nStatus & (BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA)) READWRITE(VARINT(nFile));
        if (nStatus & BLOCK_HAVE_DATA) READWRITE(VARINT(nBlockDataPos));
        if (nStatus & BLOCK_HAVE_UNDO_DATA) READWRITE(VARINT(nUndoDataPos));
        READWRITE(nVersion, hashParent, hashMerkleRoot, nTime, nBits, nNonce);
    }
};

#endif // CORVANE_CONSENSUS_CHAIN_H
