// Undo records: what disconnecting a block needs to restore the outputs its transactions spent. Built while the
// block is connected under cs_main; plain values afterwards.
//
// Byte form, the same for disk, size counting and hashing (VARINT is the variable-length integer of serialize.h,
// CompactSize the count form):
//   CBlockUndo  CompactSize count, then one CTxUndo per transaction after the coinbase, in block order
//   CTxUndo     CompactSize count, then one CTxInUndo per input, in input order
//   CTxInUndo   VARINT  code = nHeight * 4 + 2 if coinstake + 1 if coinbase (unsigned 32-bit arithmetic)
//               VARINT  nVersion, only when nHeight is not 0
//               uint32  nTime, when nVersion <= 1 or nHeight is 0 (the version then reads back as 0)
//               the spent output, compressed (compressor.h)
#ifndef CORVANE_NODE_UNDO_H
#define CORVANE_NODE_UNDO_H

#include "primitives/compressor.h"
#include "primitives/serialize.h"
#include "primitives/transaction.h"

#include <cstdint>
#include <vector>

// One spent output. The metadata of its transaction (flags, height, version, time) is filled in only when this
// spend removed the transaction's last unspent output; otherwise it keeps its zero values.
class CTxInUndo
{
public:
    CTxOut out;
    bool fIsCoinBase = false;
    bool fIsCoinStake = false;
    unsigned int nHeight = 0;
    int nVersion = 0;
    unsigned int nTime = 0;

    CTxInUndo() = default;
    explicit CTxInUndo(const CTxOut& outIn) : out(outIn) {}
    CTxInUndo(const CTxOut& outIn, bool fIsCoinBaseIn, bool fIsCoinStakeIn, unsigned int nHeightIn, int nVersionIn,
              unsigned int nTimeIn)
        : out(outIn), fIsCoinBase(fIsCoinBaseIn), fIsCoinStake(fIsCoinStakeIn), nHeight(nHeightIn),
          nVersion(nVersionIn), nTime(nTimeIn)
    {
    }

    template <typename Stream> void Serialize(Stream& s, int nType, int nSerVersion) const
    {
        const uint32_t nCode = nHeight * 4u + (fIsCoinStake ? 2u : 0u) + (fIsCoinBase ? 1u : 0u);
        WriteVarInt(s, nCode);
        if (nHeight != 0) WriteVarInt(s, nVersion);
        if (nHeight == 0 || nVersion <= 1) ::Serialize(s, static_cast<uint32_t>(nTime), nType, nSerVersion);
        ::Serialize(s, CTxOutCompressor(const_cast<CTxOut&>(out)), nType, nSerVersion);
    }

    template <typename Stream> void Unserialize(Stream& s, int nType, int nSerVersion)
    {
        const uint32_t nCode = ReadVarInt<uint32_t>(s);
        nHeight = nCode / 4;
        fIsCoinStake = (nCode & 2) != 0;
        fIsCoinBase = (nCode & 1) != 0;
        nVersion = nHeight != 0 ? ReadVarInt<int>(s) : 0;
        uint32_t nTimeRead = 0;
        if (nVersion <= 1) ::Unserialize(s, nTimeRead, nType, nSerVersion);
        nTime = nTimeRead;
        CTxOutCompressor txout(out);
        ::Unserialize(s, txout, nType, nSerVersion);
    }
};

// The spent outputs of one transaction's inputs.
class CTxUndo
{
public:
    std::vector<CTxInUndo> vSpent;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(vSpent);
    }
};

// The undo record of one block; the coinbase spends nothing and has no entry.
class CBlockUndo
{
public:
    std::vector<CTxUndo> vTxUndo;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(vTxUndo);
    }
};

#endif // CORVANE_NODE_UNDO_H
