// Positions in the numbered block and undo files, and the statistics the block-tree database keeps for each file
// number. Plain values; the shared statistics of the node live in vinfoBlockFile under cs_LastBlockFile.
#ifndef CORVANE_NODE_BLOCKFILE_H
#define CORVANE_NODE_BLOCKFILE_H

#include "primitives/serialize.h"

#include <cstdint>
#include <string>

// Where a record's data lies: block file (or undo file) nFile, nPos bytes from its start. As part of a database
// record it is VARINT nFile, VARINT nPos.
class CDiskBlockPos
{
public:
    int nFile = -1;
    unsigned int nPos = 0;

    CDiskBlockPos() = default;
    CDiskBlockPos(int nFileIn, unsigned int nPosIn) : nFile(nFileIn), nPos(nPosIn) {}

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(VARINT(nFile), VARINT(nPos));
    }

    void SetNull()
    {
        nFile = -1;
        nPos = 0;
    }
    bool IsNull() const { return nFile == -1; }

    friend bool operator==(const CDiskBlockPos& a, const CDiskBlockPos& b)
    {
        return a.nFile == b.nFile && a.nPos == b.nPos;
    }
    friend bool operator!=(const CDiskBlockPos& a, const CDiskBlockPos& b) { return !(a == b); }

    std::string ToString() const;
};

// A transaction inside a stored block: the block's data position and the transaction's offset counted from the
// end of the 80-byte header. Transaction-index value: VARINT nFile, VARINT nPos, VARINT nTxOffset.
class CDiskTxPos : public CDiskBlockPos
{
public:
    unsigned int nTxOffset = 0;

    CDiskTxPos() = default;
    CDiskTxPos(const CDiskBlockPos& blockIn, unsigned int nTxOffsetIn) : CDiskBlockPos(blockIn), nTxOffset(nTxOffsetIn)
    {
    }

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(*static_cast<CDiskBlockPos*>(this), VARINT(nTxOffset));
    }
};

// What is stored under one file number: the blocks of the block file and the used sizes of both files.
// Block-tree record, seven VARINTs: nBlocks, nSize, nUndoSize, nHeightLowest, nHeightHighest, nTimeEarliest,
// nTimeLatest.
class CBlockFileInfo
{
public:
    unsigned int nBlocks = 0;
    // Used bytes of the block file, where its next record goes.
    unsigned int nSize = 0;
    unsigned int nUndoSize = 0;
    unsigned int nHeightLowest = 0;
    unsigned int nHeightHighest = 0;
    uint64_t nTimeEarliest = 0;
    uint64_t nTimeLatest = 0;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(VARINT(nBlocks), VARINT(nSize), VARINT(nUndoSize), VARINT(nHeightLowest), VARINT(nHeightHighest),
                  VARINT(nTimeEarliest), VARINT(nTimeLatest));
    }

    void SetNull() { *this = CBlockFileInfo(); }

    // Widens the height and time ranges to take in one more block; the sizes are the caller's.
    void AddBlock(unsigned int nHeightIn, uint64_t nTimeIn);

    std::string ToString() const;
};

#endif // CORVANE_NODE_BLOCKFILE_H
