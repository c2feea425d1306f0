// Compact blocks (version 1, no witness data): a new block relayed as its header, its signature and a 6-byte short
// id per transaction, so that the receiver rebuilds it from its own memory pool and asks only for what it lacks.
//
// Wire forms (integers little-endian):
//   "cmpctblock"   80-byte header; uint64 salt nonce; CompactSize length + block signature; CompactSize n, then n
//                  short ids of 6 bytes (low 32 bits, then the next 16); CompactSize m, then m prefilled
//                  transactions, each a CompactSize index difference and the transaction.
//   "getblocktxn"  32-byte block hash; CompactSize count; the indexes as differences (the first absolute, each
//                  later one minus the previous index plus one).
//   "blocktxn"     32-byte block hash; CompactSize count; the transactions.
// The short-id keys come from one SHA-256 of the header and the nonce; the block signature is not hashed into them,
// so a receiver derives them from the header and nonce alone.
//
// The records are plain values. PartiallyDownloadedBlock is the receiver's reconstruction state, owned by the block
// request it belongs to; its callers hold cs_main.
#ifndef CORVANE_NET_BLOCKENCODINGS_H
#define CORVANE_NET_BLOCKENCODINGS_H

#include "node/validation.h"
#include "primitives/block.h"
#include "primitives/serialize.h"
#include "primitives/transaction.h"
#include "util/uint256.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

class CTxMemPool;

// Reads nCount entries into v, each with readEntry(entry) into a new default entry at the end. v grows nStep entries
// at a time as they arrive, so that a false count allocates little.
template <typename T, typename ReadEntry>
void ReadGrowing(std::vector<T>& v, uint64_t nCount, size_t nStep, ReadEntry readEntry)
{
    v.clear();
    while (v.size() < nCount) {
        const size_t nEnd = std::min<uint64_t>(nCount, v.size() + nStep);
        v.reserve(nEnd);
        while (v.size() < nEnd) {
            v.emplace_back();
            readEntry(v.back());
        }
    }
}

// A getblocktxn index, or a prefilled transaction's position, fits in 16 bits on the wire.
static const uint64_t MAX_COMPACT_INDEX = 0xffff;
// No block holds more transactions than fit its largest size at 14 bytes each, the size of the smallest
// transaction (version 1 with its time field, no inputs or outputs).
static const uint64_t MAX_COMPACT_BLOCK_TXN = 1000000 / 14;

// Transactions a compact block carries whole; nIndex is the difference to the previous one's index minus one.
struct PrefilledTransaction {
    uint16_t nIndex = 0;
    CTransaction txPrefilled;

    template <typename Stream> void Serialize(Stream& s, int nType, int nVersion) const
    {
        WriteCompactSize(s, nIndex);
        ::Serialize(s, txPrefilled, nType, nVersion);
    }
    template <typename Stream> void Unserialize(Stream& s, int nType, int nVersion)
    {
        const uint64_t nRaw = ReadCompactSize(s);
        if (nRaw > MAX_COMPACT_INDEX) throw CStreamFailure("index overflowed 16-bits");
        nIndex = static_cast<uint16_t>(nRaw);
        ::Unserialize(s, txPrefilled, nType, nVersion);
    }
};

// The transactions of a block that a peer asks for by absolute index, in ascending order.
class BlockTransactionsRequest
{
public:
    uint256 hashBlock;
    std::vector<uint16_t> vIndexes;

    template <typename Stream> void Serialize(Stream& s, int nType, int nVersion) const
    {
        ::Serialize(s, hashBlock, nType, nVersion);
        WriteCompactSize(s, vIndexes.size());
        for (size_t i = 0; i < vIndexes.size(); i++)
            WriteCompactSize(s, vIndexes[i] - (i == 0 ? 0 : vIndexes[i - 1] + 1));
    }
    template <typename Stream> void Unserialize(Stream& s, int nType, int nVersion)
    {
        ::Unserialize(s, hashBlock, nType, nVersion);
        ReadGrowing(vIndexes, ReadCompactSize(s), 1000, [&s](uint16_t& nIndex) {
            const uint64_t nRaw = ReadCompactSize(s);
            if (nRaw > MAX_COMPACT_INDEX) throw CStreamFailure("index overflowed 16 bits");
            nIndex = static_cast<uint16_t>(nRaw);
        });
        // Differences to absolute indexes, with the running offset wider than 16 bits.
        uint64_t nOffset = 0;
        for (uint16_t& nIndex : vIndexes) {
            if (nIndex + nOffset > MAX_COMPACT_INDEX) throw CStreamFailure("indexes overflowed 16 bits");
            nIndex = static_cast<uint16_t>(nIndex + nOffset);
            nOffset = uint64_t(nIndex) + 1;
        }
    }
};

// The answer to a BlockTransactionsRequest: the transactions asked for, in the order asked.
class BlockTransactions
{
public:
    uint256 hashBlock;
    std::vector<CTransaction> vTxn;

    BlockTransactions() {}
    explicit BlockTransactions(const BlockTransactionsRequest& req)
        : hashBlock(req.hashBlock), vTxn(req.vIndexes.size())
    {
    }

    template <typename Stream> void Serialize(Stream& s, int nType, int nVersion) const
    {
        ::Serialize(s, hashBlock, nType, nVersion);
        ::Serialize(s, vTxn, nType, nVersion);
    }
    template <typename Stream> void Unserialize(Stream& s, int nType, int nVersion)
    {
        ::Unserialize(s, hashBlock, nType, nVersion);
        ::Unserialize(s, vTxn, nType, nVersion);
    }
};

class CBlockHeaderAndShortTxIDs
{
private:
    mutable uint64_t nShortIdK0 = 0, nShortIdK1 = 0;
    uint64_t nSaltNonce = 0;

    friend class PartiallyDownloadedBlock;

protected:
    std::vector<uint64_t> vShortTxIds;
    std::vector<PrefilledTransaction> vPrefilledTxn;

public:
    static const int SHORTTXIDS_LENGTH = 6;
    // Prefilled records are reserved this many at a time (about 5,000,000 bytes) as they arrive.
    static const size_t PREFILLED_STEP = 48076;

    CBlockHeader header;
    std::vector<unsigned char> vchBlockSig;

    // Filled by deserialization.
    CBlockHeaderAndShortTxIDs() {}
    // The compact form of a block under a fresh random nonce: the coinbase prefilled, every other transaction (a
    // coinstake too) as a short id.
    explicit CBlockHeaderAndShortTxIDs(const CBlock& block);

    void FillShortTxIDSelector() const;
    uint64_t GetShortID(const uint256& txhash) const;

    size_t BlockTxCount() const { return vShortTxIds.size() + vPrefilledTxn.size(); }

    template <typename Stream> void Serialize(Stream& s, int nType, int nVersion) const
    {
        ::Serialize(s, header, nType, nVersion);
        ser_writedata64(s, nSaltNonce);
        ::Serialize(s, vchBlockSig, nType, nVersion);
        WriteCompactSize(s, vShortTxIds.size());
        for (uint64_t nId : vShortTxIds) {
            ser_writedata32(s, static_cast<uint32_t>(nId & 0xffffffff));
            ser_writedata16(s, static_cast<uint16_t>((nId >> 32) & 0xffff));
        }
        ::Serialize(s, vPrefilledTxn, nType, nVersion);
    }
    template <typename Stream> void Unserialize(Stream& s, int nType, int nVersion)
    {
        ::Unserialize(s, header, nType, nVersion);
        nSaltNonce = ser_readdata64(s);
        ::Unserialize(s, vchBlockSig, nType, nVersion);
        ReadGrowing(vShortTxIds, ReadCompactSize(s), 1000, [&s](uint64_t& nId) {
            const uint64_t nLow = ser_readdata32(s);
            const uint64_t nHigh = ser_readdata16(s);
            nId = nLow | (nHigh << 32);
        });
        ReadGrowing(vPrefilledTxn, ReadCompactSize(s), PREFILLED_STEP,
                    [&](PrefilledTransaction& prefilled) { ::Unserialize(s, prefilled, nType, nVersion); });
        FillShortTxIDSelector();
    }
};

enum ReadStatus {
    READ_OK = 0,
    READ_INVALID = 1,           // the peer sent something invalid
    READ_FAILED = 2,            // no fault of the peer (a short-id collision, say): fetch the whole block
    READ_CHECKBLOCK_FAILED = 3, // the rebuilt block failed the block checks, which did not suspect corruption
};

class PartiallyDownloadedBlock
{
protected:
    std::vector<std::shared_ptr<const CTransaction>> txn_available;
    size_t nPrefilledCount = 0, nMempoolCount = 0;
    CTxMemPool* pPool;

public:
    CBlockHeader header;
    std::vector<unsigned char> vchBlockSig;

    explicit PartiallyDownloadedBlock(CTxMemPool* poolIn) : pPool(poolIn) {}

    // Takes the compact block's header and prefilled transactions and fills what it can from the pool.
    ReadStatus InitData(const CBlockHeaderAndShortTxIDs& cmpctblock);
    bool IsTxAvailable(size_t index) const;
    // Rebuilds the block with vtx_missing in the empty slots and runs the block checks. Leaves this state as it was,
    // so it can be tried again with another set of missing transactions.
    ReadStatus FillBlock(CBlock& block, const std::vector<CTransaction>& vtx_missing) const
        EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    size_t PrefilledCount() const { return nPrefilledCount; }
    size_t MempoolCount() const { return nMempoolCount; }
};

#endif // CORVANE_NET_BLOCKENCODINGS_H
