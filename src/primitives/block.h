// Blocks: the 80-byte header that chains a block to its predecessor and commits to its
// transactions, and the full block with its transactions and the staker's signature. A block is
// a plain value; one shared between threads is only read, except that the block checks set
// fChecked once it has passed them.
#ifndef CORVANE_PRIMITIVES_BLOCK_H
#define CORVANE_PRIMITIVES_BLOCK_H

#include "primitives/serialize.h"
#include "primitives/transaction.h"
#include "util/uint256.h"

#include <cstdint>
#include <string>
#include <vector>

// Header byte form, 80 bytes, integers little-endian:
//   0  nVersion        int32
//   4  hashPrevBlock   32 bytes, stored order
//   36 hashMerkleRoot  32 bytes, stored order
//   68 nTime           uint32
//   72 nBits           uint32, the target in compact form
//   76 nNonce          uint32
// Block byte form, whatever the serialization type and version (wire, block files, RPC hex):
//   the header, then the transactions (CompactSize count, each in the transaction form), then the
//   block signature (CompactSize length and the bytes; a single 00 when empty).
// Header lists ("headers" messages) are vectors of blocks without transactions or signature: each
// entry is the header followed by 00 00.

static const unsigned int BLOCK_HEADER_SIZE = 80;

class CBlockHeader
{
public:
    int32_t nVersion;
    uint256 hashPrevBlock;
    uint256 hashMerkleRoot;
    uint32_t nTime;
    uint32_t nBits;
    uint32_t nNonce;

    CBlockHeader() { SetNull(); }

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(nVersion, hashPrevBlock, hashMerkleRoot, nTime, nBits, nNonce);
    }

    void SetNull()
    {
        nVersion = 0;
        hashPrevBlock.SetNull();
        hashMerkleRoot.SetNull();
        nTime = 0;
        nBits = 0;
        nNonce = 0;
    }
    bool IsNull() const { return nBits == 0; }

    // The block's identity: SHA-256d of the header for versions above 6, else the scrypt hash.
    uint256 GetHash() const;
    // The hash that proof of work is measured on, whatever the version.
    uint256 GetPoWHash() const;
};

class CBlock : public CBlockHeader
{
public:
    std::vector<CTransaction> vtx;
    std::vector<unsigned char> vchBlockSig; // empty for proof-of-work blocks

    // Memory only: the block has passed the block checks, which need not run again.
    mutable bool fChecked;
    // Memory only: the block has passed every block check that needs no chain (all but the coinbase's drift).
    mutable bool fCheckedAlone;

    CBlock() { SetNull(); }
    CBlock(const CBlockHeader& header)
    {
        SetNull();
        *static_cast<CBlockHeader*>(this) = header;
    }

    template <typename Stream> void Serialize(Stream& s, int nType, int nVersion) const
    {
        ::Serialize(s, static_cast<const CBlockHeader&>(*this), nType, nVersion);
        ::Serialize(s, vtx, nType, nVersion);
        ::Serialize(s, vchBlockSig, nType, nVersion);
    }
    // The txids are hashed all together once the transactions are read, which is much faster than one by one.
    template <typename Stream> void Unserialize(Stream& s, int nType, int nVersion)
    {
        ::Unserialize(s, static_cast<CBlockHeader&>(*this), nType, nVersion);
        UnserializeTransactions(s, vtx, nType, nVersion);
        ::Unserialize(s, vchBlockSig, nType, nVersion);
    }

    void SetNull()
    {
        CBlockHeader::SetNull();
        vtx.clear();
        vchBlockSig.clear();
        fChecked = false;
        fCheckedAlone = false;
    }

    CBlockHeader GetBlockHeader() const { return *this; }

    // Staked: the second transaction is a coinstake.
    bool IsProofOfStake() const { return vtx.size() > 1 && vtx[1].IsCoinStake(); }
    bool IsProofOfWork() const { return !IsProofOfStake(); }

    std::string ToString() const;
};

#endif // CORVANE_PRIMITIVES_BLOCK_H
