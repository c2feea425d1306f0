// Blocks and their undo data in numbered flat files of the blocks directory: block file n (corv0000n.dat) holds
// serialized blocks, undo file n (rev0000n.dat) the undo records of those blocks. Allocation of positions and the
// file statistics take cs_LastBlockFile (after cs_main when both are held); every read or write opens its own
// handle, so any thread may read.
//
// Block record: 4 bytes network message start, uint32 little-endian size of the block, the block in its disk
// form. A block's stored position is that of the block itself, 8 bytes after the record's start.
// Undo record: 4 bytes message start, uint32 little-endian size of the undo data, the CBlockUndo (undo.h), then
// 32 bytes checksum: double SHA-256 of the parent block's hash (its 32 stored bytes) followed by the undo data.
// Its stored position is that of the undo data. Nothing marks the end of a file's records.
#ifndef CORVANE_NODE_BLOCKSTORAGE_H
#define CORVANE_NODE_BLOCKSTORAGE_H

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "consensus/params.h"
#include "node/blockfile.h"
#include "node/txdb.h"
#include "node/undo.h"
#include "node/validationstate.h"
#include "primitives/block.h"
#include "primitives/streams.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <cstdio>

// A record is appended to a block file only while the file stays below this size.
static const unsigned int MAX_BLOCKFILE_SIZE = 0x8000000; // 128 MiB
// Files grow by whole pre-allocated chunks.
static const unsigned int BLOCKFILE_CHUNK_SIZE = 0x1000000; // 16 MiB
static const unsigned int UNDOFILE_CHUNK_SIZE = 0x100000;   // 1 MiB
// Space that must stay free beyond any write.
static const uint64_t MIN_DISK_SPACE = 52428800; // 50 MiB
// Message start and size in front of a block; message start, size and checksum around undo data.
static const unsigned int BLOCK_RECORD_OVERHEAD = 8;
static const unsigned int UNDO_RECORD_OVERHEAD = 40;

// The path of the position's block or undo file (prefix BLOCK_FILE_PREFIX or UNDO_FILE_PREFIX).
boost::filesystem::path GetBlockPosFilename(const CDiskBlockPos& pos, const char* prefix);
// The file opened at the position, or null (logged) for a null position or a file that cannot be opened or
// positioned. A read-only open never creates a file; a writable one creates a missing file but never empties an
// existing one. The caller closes the handle.
FILE* OpenDiskFile(const CDiskBlockPos& pos, const char* prefix, bool fReadOnly);
FILE* OpenBlockFile(const CDiskBlockPos& pos, bool fReadOnly = false);
FILE* OpenUndoFile(const CDiskBlockPos& pos, bool fReadOnly = false);

// Chooses where a block record of nAddSize bytes goes (file nLastBlockFile, or the next one when it would reach
// MAX_BLOCKFILE_SIZE) and books it in the file's statistics, reserving disk space ahead. With fKnown the record
// already lies at pos (import, reindex) and is only booked. False, with the state marked, when space runs out, and
// with the node aborted when file nLastBlockFile has no statistics yet holds data.
bool FindBlockPos(CValidationState& state, CDiskBlockPos& pos, unsigned int nAddSize, unsigned int nHeight,
                  uint64_t nTime, bool fKnown = false);
// Books nAddSize bytes at the end of undo file nFile, which never switches, and returns their position. False, with
// the node aborted, when the file has no statistics yet holds data.
bool FindUndoPos(CValidationState& state, int nFile, CDiskBlockPos& pos, unsigned int nAddSize);
// Forces the block and undo file being appended to onto the disk, and the blocks directory too when a block or undo
// file was created since it was last synced, so that an index written afterwards never points into a file whose
// name a power cut can lose. fFinalize first cuts the pre-allocated tail off a file that is left for good. False
// when a file or the directory could not be opened, cut or synced, or when a file is to be cut but has no
// statistics.
bool FlushBlockFile(bool fFinalize = false);
// False, after aborting the node, when less than MIN_DISK_SPACE plus nAdditionalBytes is free.
bool CheckDiskSpace(uint64_t nAdditionalBytes = 0);

// Writes the record at pos (from FindBlockPos) and moves pos to the block data. False, logged, when the file
// does not open or the bytes do not reach the file.
bool WriteBlockToDisk(const CBlock& block, CDiskBlockPos& pos, const MessageStartChars& messageStart);
// The whole block record (message start, size, block) in one buffer, from one walk of the block: a writer that
// needs the size to place the record (FindBlockPos) takes it from these bytes and hands them to the overload below,
// which writes them in one call.
CDataStream SerializeBlockRecord(const CBlock& block, const MessageStartChars& messageStart);
bool WriteBlockToDisk(const CDataStream& ssRecord, CDiskBlockPos& pos);
// Whether the size in a block record's head may be a block's: at least a header, at most the largest block.
bool IsPlausibleBlockRecordSize(uint32_t nSize);
// Reads and decodes the block whose data starts at pos and tests nothing. False, logged, when it cannot be read.
// Never throws.
bool DecodeBlockFromDisk(CBlock& block, const CDiskBlockPos& pos);
// Reads the block whose data starts at pos. False, logged, when it cannot be read or, unless it is the genesis
// block or staked, its proof of work fails. Never throws.
bool ReadBlockFromDisk(CBlock& block, const CDiskBlockPos& pos, const Consensus::Params& consensusParams);
// The same at the entry's data position, which must also give the entry's hash.
bool ReadBlockFromDisk(CBlock& block, const CBlockIndex* pindex, const Consensus::Params& consensusParams);
// The stored bytes of the entry's block, which are also its network form, and the block they decode to: the record
// must carry the message start and a plausible size, its bytes must decode in place to a block with nothing left
// over, and that block must hash to the entry's hash, give the header's Merkle root from its transactions and carry
// a block signature that the consensus rules accept. False, logged naming the block and its file,
// otherwise. Never throws. A peer asking for a block gets these bytes as they are: encoding the decoded block again
// costs its sender milliseconds that give the peer nothing.
bool ReadRawBlockFromDisk(std::vector<char>& vchBlock, CBlock& block, const CBlockIndex* pindex,
                          const MessageStartChars& messageStart);
// The one reading of a stored block that leaves the node to a peer, whole, filtered, compact or announced. A block
// that fails is not to be sent. One that fails its raw reading lies in a file damaged under a node that had stored
// it whole: the node stops (once, through AbortNode, which flushes on the way out) with a message naming the file
// and -reindex. One whose block signature is valid but not in the strict encoding peers demand is only logged.
bool ReadBlockForPeer(std::vector<char>& vchBlock, CBlock& block, const CBlockIndex* pindex);
// Writes the undo record at pos (from FindUndoPos) and moves pos to the undo data.
bool UndoWriteToDisk(const CBlockUndo& blockundo, CDiskBlockPos& pos, const uint256& hashBlock,
                     const MessageStartChars& messageStart);
// The undo data in its disk form. A block of many spends has a record of some hundred kilobytes that takes about a
// millisecond to walk: a writer that needs the size to place the record serializes it once, here, and hands these
// bytes to the overload below rather than the record.
CDataStream SerializeUndo(const CBlockUndo& blockundo);
bool UndoWriteToDisk(const CDataStream& ssUndo, CDiskBlockPos& pos, const uint256& hashBlock,
                     const MessageStartChars& messageStart);
// Reads the undo data at pos and checks it against the checksum over hashBlock (the parent's hash); false,
// logged, on a damaged record. Never throws.
bool UndoReadFromDisk(CBlockUndo& blockundo, const CDiskBlockPos& pos, const uint256& hashBlock);

// Reads the last block file number and the statistics of every file recorded in the database into
// nLastBlockFile and vinfoBlockFile. False, logged, when the statistics of a file up to the last one are missing
// while the file holds data (a byte other than zero): writing on from empty statistics would overwrite its records.
bool LoadBlockFileInfo(CBlockTreeDB& blocktree);

// Where the free-space check asks how many bytes this user may still write on the file system of a directory;
// tests replace it. Null restores the file system's own answer.
typedef uint64_t (*FreeSpaceProbe)(const boost::filesystem::path& dir);
void SetFreeSpaceProbe(FreeSpaceProbe probe);

// Whether corv00000.dat holds any stored record (pre-allocated zeros hold none). Start-up asks it when the
// block index is empty: such files must be reindexed, never written over.
bool FirstBlockFileHoldsData();

#endif // CORVANE_NODE_BLOCKSTORAGE_H
