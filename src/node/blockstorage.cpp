#include "node/blockstorage.h"

#include "crypto/common.h"
#include "node/abort.h"
#include "node/blockcheck.h"
#include "node/pow.h"
#include "node/txverify.h"
#include "node/validation.h"
#include "primitives/hash.h"
#include "primitives/merkle.h"
#include "primitives/streams.h"
#include "util/atomicfile.h"
#include "util/clientversion.h"
#include "util/datadir.h"
#include "util/logging.h"
#include "util/shutdown.h"
#include "util/tinyformat.h"
#include "util/translation.h"
#include "util/version.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace {

uint64_t FileSystemFreeSpace(const fs::path& dir)
{
    boost::system::error_code ec;
    const fs::space_info info = fs::space(dir, ec);
    if (ec) {
        // Not knowing is no reason to stop the node; the writes themselves will fail if space runs out.
        LogPrintf("Unable to read the free space of %s: %s\n", dir.string(), ec.message());
        return std::numeric_limits<uint64_t>::max();
    }
    return info.available;
}

FreeSpaceProbe pfnFreeSpace = FileSystemFreeSpace;

// Set when a block or undo file was created since the blocks directory was last synced. A new file's data may be on
// disk while its name is not, so the directory is synced before the index points into the file; the flag spares
// that sync to every flush that created nothing.
std::atomic<bool> fBlocksDirectoryUnsynced{false};

// Opens for reading and writing, creating the file only when it is missing: a file that exists keeps its bytes.
FILE* OpenReadWrite(const fs::path& path)
{
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd == -1 && errno == ENOENT) {
        // Created by exactly one opener, so that no creation goes unnoticed; one who lost the race opens again.
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd != -1) {
            fBlocksDirectoryUnsynced = true;
        } else if (errno == EEXIST) {
            fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        }
    }
    if (fd == -1) return nullptr;
    FILE* file = fdopen(fd, "rb+");
    if (file == nullptr) close(fd);
    return file;
}

// Closes a file that was written through stdio and tells whether every byte reached the file: a full disk
// often shows only when the buffer is flushed.
bool CloseWritten(CAutoFile& fileout)
{
    FILE* file = fileout.release();
    const bool fFlushed = fflush(file) == 0 && !ferror(file);
    return fclose(file) == 0 && fFlushed;
}

// Reserves the chunks that a file growing from nPos to nNewSize enters, or fails when the disk is too full.
bool AllocateChunks(CValidationState& state, const CDiskBlockPos& pos, unsigned int nNewSize, unsigned int nChunk,
                    const char* prefix) EXCLUSIVE_LOCKS_REQUIRED(cs_LastBlockFile)
{
    const unsigned int nOldChunks = (pos.nPos + nChunk - 1) / nChunk;
    const unsigned int nNewChunks = (nNewSize + nChunk - 1) / nChunk;
    if (nNewChunks <= nOldChunks) return true;
    if (fPruneMode) fCheckForPruning = true;
    if (!CheckDiskSpace(nNewChunks * nChunk - pos.nPos)) return state.MarkError("out of disk space");
    FILE* file = OpenDiskFile(pos, prefix, false);
    if (file != nullptr) {
        LogPrintf("Pre-allocating up to position 0x%x in %s\n", nNewChunks * nChunk,
                  strprintf(BLOCK_FILE_NAME_FORMAT, prefix, pos.nFile));
        AllocateFileRange(file, pos.nPos, nNewChunks * nChunk - pos.nPos);
        fclose(file);
    }
    return true;
}

// Makes empty statistics for files up to nFile that have none. They are marked dirty, so that the database holds a
// record for every file below the last one and a missing record always means a lost one.
void EnsureFileInfo(unsigned int nFile) EXCLUSIVE_LOCKS_REQUIRED(cs_LastBlockFile)
{
    for (unsigned int n = vinfoBlockFile.size(); n <= nFile; n++)
        setDirtyFileInfo.insert(n);
    if (vinfoBlockFile.size() <= nFile) vinfoBlockFile.resize(nFile + 1);
}

// Whether the block or undo file nFile holds a byte other than zero. Pre-allocated space reads as zeros, so a file
// of zeros holds no record; a missing file holds nothing, and one that cannot be read is taken to hold records.
bool FileHoldsData(int nFile, const char* prefix)
{
    FILE* file = fopen(GetBlockPosFilename(CDiskBlockPos(nFile, 0), prefix).c_str(), "rb");
    if (file == nullptr) return errno != ENOENT;
    std::vector<char> vBuf(1 << 16);
    bool fData = false;
    size_t nRead = 0;
    while (!fData && (nRead = fread(vBuf.data(), 1, vBuf.size(), file)) > 0)
        fData = std::any_of(vBuf.begin(), vBuf.begin() + nRead, [](char c) { return c != 0; });
    fData = fData || ferror(file);
    fclose(file);
    return fData;
}

// Statistics that are missing may be taken as empty only for a file that holds nothing: for one that holds
// records, empty statistics would place the next record at its start, over what is stored there. Only the block
// file counts: undo records are reached only through the blocks beside them, so without those (a block file lost
// or cut to nothing, which a reindex then finds empty) they can never be read again, and the undo file is written
// over from its start like the block file. This runs only when statistics are missing, so reading the whole file is
// affordable.
bool FileInfoMayBeEmpty(int nFile, const char* pszWhere)
{
    if (!FileHoldsData(nFile, BLOCK_FILE_PREFIX)) return true;
    return error("%s: no statistics for block file %s, which holds data; refusing to write over it, restart with "
                 "-reindex to rebuild them",
                 pszWhere, GetBlockPosFilename(CDiskBlockPos(nFile, 0), BLOCK_FILE_PREFIX).string());
}

// Cuts a file to nSize when finalizing and forces it to the disk. A file that does not open has not been made
// durable, which is a failed write like any other.
// Forces a file to disk that may not exist: a file number's undo file is made only once a block of that file is
// connected.
bool CommitExistingFile(const CDiskBlockPos& pos, const char* prefix)
{
    const fs::path path = GetBlockPosFilename(pos, prefix);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1) return errno == ENOENT || error("Unable to open %s to flush it: %s", path.string(), strerror(errno));
    const bool fOk = fdatasync(fd) == 0;
    const int nErr = errno;
    close(fd);
    if (!fOk) return error("Unable to flush %s: %s", path.string(), strerror(nErr));
    return true;
}

bool CommitFile(const CDiskBlockPos& pos, const char* prefix, bool fFinalize, unsigned int nSize)
{
    FILE* file = OpenDiskFile(pos, prefix, false);
    if (file == nullptr) {
        LogPrintf("Unable to open %s to flush it\n", GetBlockPosFilename(pos, prefix).string());
        return false;
    }
    bool fOk = !fFinalize || TruncateFile(file, nSize);
    fOk = FileCommit(file) && fOk;
    fclose(file);
    if (!fOk) LogPrintf("Unable to flush %s\n", GetBlockPosFilename(pos, prefix).string());
    return fOk;
}

// Makes the names of the files created since the last call durable. A file created while the directory is being
// synced sets the flag again, for the next call.
bool SyncBlocksDirectoryIfNeeded()
{
    if (!fBlocksDirectoryUnsynced.exchange(false)) return true;
    std::string strError;
    if (SyncDirectory(GetDataDir() / BLOCKS_DIRNAME, &strError)) return true;
    fBlocksDirectoryUnsynced = true;
    LogPrintf("Unable to make new block files durable: %s\n", strError);
    return false;
}

} // namespace

void SetFreeSpaceProbe(FreeSpaceProbe probe) { pfnFreeSpace = probe ? probe : FileSystemFreeSpace; }

fs::path GetBlockPosFilename(const CDiskBlockPos& pos, const char* prefix)
{
    return GetDataDir() / BLOCKS_DIRNAME / strprintf(BLOCK_FILE_NAME_FORMAT, prefix, pos.nFile);
}

FILE* OpenDiskFile(const CDiskBlockPos& pos, const char* prefix, bool fReadOnly)
{
    if (pos.IsNull()) return nullptr;
    const fs::path path = GetBlockPosFilename(pos, prefix);
    std::string strError;
    if (!CreateDirectoriesDurably(path.parent_path(), &strError)) {
        LogPrintf("Unable to create the directory of %s: %s\n", path.string(), strError);
        // A reader may still find the file; a writer must not put data where its name may not last.
        if (!fReadOnly) return nullptr;
    }
    FILE* file = fReadOnly ? fopen(path.c_str(), "rb") : OpenReadWrite(path);
    if (file == nullptr) {
        LogPrintf("Unable to open file %s\n", path.string());
        return nullptr;
    }
    if (pos.nPos != 0 && fseek(file, pos.nPos, SEEK_SET) != 0) {
        LogPrintf("Unable to seek to position %u of %s\n", pos.nPos, path.string());
        fclose(file);
        return nullptr;
    }
    return file;
}

FILE* OpenBlockFile(const CDiskBlockPos& pos, bool fReadOnly)
{
    return OpenDiskFile(pos, BLOCK_FILE_PREFIX, fReadOnly);
}

FILE* OpenUndoFile(const CDiskBlockPos& pos, bool fReadOnly) { return OpenDiskFile(pos, UNDO_FILE_PREFIX, fReadOnly); }

bool CheckDiskSpace(uint64_t nAdditionalBytes)
{
    if (pfnFreeSpace(GetDataDir()) < MIN_DISK_SPACE + nAdditionalBytes)
        return AbortNode("Disk space is low!", _("Error: Disk space is low!"));
    return true;
}

bool FlushBlockFile(bool fFinalize)
{
    LOCK(cs_LastBlockFile);
    const CDiskBlockPos pos(nLastBlockFile, 0);
    unsigned int nSize = 0;
    unsigned int nUndoSize = 0;
    if (fFinalize) {
        // Without statistics the end of the file's records is unknown, and cutting it could lose some.
        if (vinfoBlockFile.size() <= static_cast<size_t>(nLastBlockFile))
            return error("FlushBlockFile: no statistics for block file %d, not cutting it", nLastBlockFile);
        nSize = vinfoBlockFile[nLastBlockFile].nSize;
        nUndoSize = vinfoBlockFile[nLastBlockFile].nUndoSize;
    }
    const bool fBlockOk = CommitFile(pos, BLOCK_FILE_PREFIX, fFinalize, nSize);
    bool fUndoOk = CommitFile(pos, UNDO_FILE_PREFIX, fFinalize, nUndoSize);
    // Undo data goes to the undo file of the block's own file, which need not be the last one: a reindex connects
    // the blocks of files it has moved on from, a reorganisation those of older files. What the index is about to
    // say is there must be on disk too.
    for (int nFile : setDirtyFileInfo)
        if (nFile != nLastBlockFile) fUndoOk = CommitExistingFile(CDiskBlockPos(nFile, 0), UNDO_FILE_PREFIX) && fUndoOk;
    return SyncBlocksDirectoryIfNeeded() && fBlockOk && fUndoOk;
}

bool FindBlockPos(CValidationState& state, CDiskBlockPos& pos, unsigned int nAddSize, unsigned int nHeight,
                  uint64_t nTime, bool fKnown)
{
    LOCK(cs_LastBlockFile);
    unsigned int nFile = fKnown ? pos.nFile : nLastBlockFile;
    // Known records are booked as they lie, which builds the statistics of a reindex from nothing; a new record goes
    // after the records of the last file, which must therefore be known.
    if (!fKnown && vinfoBlockFile.size() <= nFile && !FileInfoMayBeEmpty(nFile, "FindBlockPos"))
        return AbortNode(state, "Block file statistics are missing");
    EnsureFileInfo(nFile);
    if (!fKnown) {
        // Such a record would never fit: moving on to ever newer files could not end.
        if (nAddSize >= MAX_BLOCKFILE_SIZE)
            return error("FindBlockPos: a record of %u bytes fits in no file", nAddSize);
        while (vinfoBlockFile[nFile].nSize + nAddSize >= MAX_BLOCKFILE_SIZE) {
            nFile++;
            EnsureFileInfo(nFile);
        }
        pos.nFile = nFile;
        pos.nPos = vinfoBlockFile[nFile].nSize;
    }
    if (static_cast<int>(nFile) != nLastBlockFile) {
        if (!fKnown) {
            EnsureFileInfo(nLastBlockFile);
            LogPrintf("Leaving block file %i: %s\n", nLastBlockFile, vinfoBlockFile[nLastBlockFile].ToString());
        }
        // A file left because it is full is final: cut its pre-allocated tail and make it durable.
        if (!FlushBlockFile(!fKnown)) return AbortNode(state, "Failed to write block files");
        nLastBlockFile = nFile;
    }
    CBlockFileInfo& info = vinfoBlockFile[nFile];
    info.AddBlock(nHeight, nTime);
    if (fKnown) {
        info.nSize = std::max(info.nSize, pos.nPos + nAddSize);
    } else {
        info.nSize += nAddSize;
        if (!AllocateChunks(state, pos, info.nSize, BLOCKFILE_CHUNK_SIZE, BLOCK_FILE_PREFIX)) return false;
    }
    setDirtyFileInfo.insert(nFile);
    return true;
}

bool FindUndoPos(CValidationState& state, int nFile, CDiskBlockPos& pos, unsigned int nAddSize)
{
    pos.nFile = nFile;
    LOCK(cs_LastBlockFile);
    if (vinfoBlockFile.size() <= static_cast<size_t>(nFile) && !FileInfoMayBeEmpty(nFile, "FindUndoPos"))
        return AbortNode(state, "Block file statistics are missing");
    EnsureFileInfo(nFile);
    CBlockFileInfo& info = vinfoBlockFile[nFile];
    pos.nPos = info.nUndoSize;
    info.nUndoSize += nAddSize;
    setDirtyFileInfo.insert(nFile);
    return AllocateChunks(state, pos, info.nUndoSize, UNDOFILE_CHUNK_SIZE, UNDO_FILE_PREFIX);
}

CDataStream SerializeBlockRecord(const CBlock& block, const MessageStartChars& messageStart)
{
    CDataStream ssRecord(SERIALIZE_DISK, CLIENT_VERSION);
    ssRecord.write(reinterpret_cast<const char*>(messageStart), MESSAGE_START_SIZE);
    // The size goes in front of the block, known once the block is written behind it.
    ssRecord << uint32_t{0};
    ssRecord << block;
    WriteLE32(reinterpret_cast<unsigned char*>(&ssRecord[MESSAGE_START_SIZE]),
              static_cast<uint32_t>(ssRecord.size() - BLOCK_RECORD_OVERHEAD));
    return ssRecord;
}

bool WriteBlockToDisk(const CDataStream& ssRecord, CDiskBlockPos& pos)
{
    FILE* file = OpenBlockFile(pos);
    if (file == nullptr) return error("WriteBlockToDisk: OpenBlockFile failed");
    CAutoFile fileout(file, SERIALIZE_DISK, CLIENT_VERSION);
    const bool fWritten = fwrite(ssRecord.data(), 1, ssRecord.size(), file) == ssRecord.size();
    pos.nPos += BLOCK_RECORD_OVERHEAD;
    if (!CloseWritten(fileout) || !fWritten) return error("WriteBlockToDisk: write failed at %s", pos.ToString());
    return true;
}

bool WriteBlockToDisk(const CBlock& block, CDiskBlockPos& pos, const MessageStartChars& messageStart)
{
    return WriteBlockToDisk(SerializeBlockRecord(block, messageStart), pos);
}

bool IsPlausibleBlockRecordSize(uint32_t nSize) { return nSize >= BLOCK_HEADER_SIZE && nSize <= MAX_BLOCK_BYTES; }

namespace {

enum class RecordRead { DECODED, NO_FILE, FAILED };

// Reads the record of the block whose data starts at posData whole, in one call, and decodes its bytes where they
// lie: decoding from the file instead reads field by field through the file's buffer and copies each transaction's
// bytes aside to hash them. fExact tells that the block ends where the record's size says. On FAILED, strError says
// why; nothing is logged here.
RecordRead ReadRecordInPlace(const CDiskBlockPos& posData, const MessageStartChars& messageStart,
                             std::vector<char>& vchBlock, CBlock& block, bool& fExact, std::string& strError)
{
    vchBlock.clear();
    fExact = false;
    if (posData.nPos < BLOCK_RECORD_OVERHEAD) {
        strError = "no block record before " + posData.ToString();
        return RecordRead::FAILED;
    }
    const CDiskBlockPos posRecord(posData.nFile, posData.nPos - BLOCK_RECORD_OVERHEAD);
    CAutoFile filein(OpenBlockFile(posRecord, true), SERIALIZE_DISK, CLIENT_VERSION);
    if (filein.IsNull()) return RecordRead::NO_FILE;
    unsigned char head[BLOCK_RECORD_OVERHEAD];
    if (fread(head, 1, sizeof(head), filein.Get()) != sizeof(head) ||
        memcmp(head, messageStart, MESSAGE_START_SIZE) != 0) {
        strError = "no block record at " + posRecord.ToString();
        return RecordRead::FAILED;
    }
    const uint32_t nSize = ReadLE32(head + MESSAGE_START_SIZE);
    if (!IsPlausibleBlockRecordSize(nSize)) {
        strError = strprintf("record size %u out of range at %s", nSize, posRecord.ToString());
        return RecordRead::FAILED;
    }
    vchBlock.resize(nSize);
    if (fread(vchBlock.data(), 1, nSize, filein.Get()) != nSize) {
        vchBlock.clear();
        strError = strprintf("short read of %u bytes at %s", nSize, posRecord.ToString());
        return RecordRead::FAILED;
    }
    try {
        CSpanReader reader(vchBlock.data(), vchBlock.data() + nSize, SERIALIZE_DISK, CLIENT_VERSION);
        reader >> block;
        fExact = reader.empty();
    } catch (const std::exception& e) {
        block.SetNull();
        vchBlock.clear();
        strError = strprintf("%s at %s", e.what(), posRecord.ToString());
        return RecordRead::FAILED;
    }
    return RecordRead::DECODED;
}

} // namespace

bool DecodeBlockFromDisk(CBlock& block, const CDiskBlockPos& pos)
{
    block.SetNull();
    // The record's size lets the block be read whole. Decoding depends only on the bytes from pos on, so a block
    // decoded so is the one the file gives; a record that does not give one leaves the file to tell what is wrong.
    std::vector<char> vchBlock;
    bool fExact = false;
    std::string strError;
    const RecordRead result = ReadRecordInPlace(pos, Params().MessageStart(), vchBlock, block, fExact, strError);
    if (result == RecordRead::DECODED) return true;
    if (result == RecordRead::NO_FILE) return error("ReadBlockFromDisk: OpenBlockFile failed for %s", pos.ToString());
    CAutoFile filein(OpenBlockFile(pos, true), SERIALIZE_DISK, CLIENT_VERSION);
    if (filein.IsNull()) return error("ReadBlockFromDisk: OpenBlockFile failed for %s", pos.ToString());
    try {
        filein >> block;
    } catch (const std::exception& e) {
        return error("%s: Deserialize or I/O error - %s at %s", "ReadBlockFromDisk", e.what(), pos.ToString());
    }
    return true;
}

bool ReadBlockFromDisk(CBlock& block, const CDiskBlockPos& pos, const Consensus::Params& consensusParams)
{
    if (!DecodeBlockFromDisk(block, pos)) return false;
    // The cheap test first: a staked block carries no proof of work, and hashing old headers takes scrypt.
    if (block.IsProofOfStake() || block.GetHash() == consensusParams.hashGenesisBlock) return true;
    if (!CheckBlockProofOfWork(block, consensusParams))
        return error("ReadBlockFromDisk: Errors in block header at %s", pos.ToString());
    return true;
}

bool ReadBlockFromDisk(CBlock& block, const CBlockIndex* pindex, const Consensus::Params& consensusParams)
{
    CDiskBlockPos pos;
    if (pindex->nStatus & BLOCK_HAVE_DATA) pos = CDiskBlockPos(pindex->nFile, pindex->nBlockDataPos);
    if (!ReadBlockFromDisk(block, pos, consensusParams)) return false;
    if (block.GetHash() != pindex->GetBlockHash())
        return error("ReadBlockFromDisk(CBlock&, CBlockIndex*): GetHash() doesn't match index for %s at %s",
                     pindex->ToString(), pos.ToString());
    return true;
}

bool ReadRawBlockFromDisk(std::vector<char>& vchBlock, CBlock& block, const CBlockIndex* pindex,
                          const MessageStartChars& messageStart)
{
    vchBlock.clear();
    block.SetNull();
    if (!(pindex->nStatus & BLOCK_HAVE_DATA))
        return error("ReadRawBlockFromDisk: no stored data for %s", pindex->ToString());
    const CDiskBlockPos pos(pindex->nFile, pindex->nBlockDataPos);
    bool fExact = false;
    std::string strError;
    const RecordRead result = ReadRecordInPlace(pos, messageStart, vchBlock, block, fExact, strError);
    if (result == RecordRead::NO_FILE) strError = "cannot open the file";
    if (result == RecordRead::DECODED) {
        // Decoded where they lie, the bytes must be a block and nothing more, and the block the entry's. The
        // header's hash covers neither the transactions nor the block signature: the Merkle root ties the
        // transactions (their count and every byte, hashed as they were decoded) to the header, and the signature
        // must be one the consensus rules accept.
        bool fMutated = false;
        if (!fExact) {
            strError = "bytes past the block";
        } else if (block.GetHash() != pindex->GetBlockHash()) {
            strError = "header doesn't match index";
        } else if (BlockMerkleRoot(block, &fMutated) != block.hashMerkleRoot || fMutated) {
            strError = "transactions don't match the header's Merkle root";
        } else if (!CheckBlockSignature(block)) {
            strError = "bad block signature";
        } else {
            return true;
        }
    }
    vchBlock.clear();
    block.SetNull();
    return error("ReadRawBlockFromDisk: %s: block %s at %s in %s", strError, pindex->GetBlockHash().ToString(),
                 pos.ToString(), GetBlockPosFilename(pos, BLOCK_FILE_PREFIX).string());
}

bool ReadBlockForPeer(std::vector<char>& vchBlock, CBlock& block, const CBlockIndex* pindex)
{
    if (ReadRawBlockFromDisk(vchBlock, block, pindex, Params().MessageStart())) {
        // The consensus check parses signatures laxly, so a damaged sequence length still verifies; every peer
        // refuses such a block. Not sent, but no reason to stop: a block taken in by submitblock or an import,
        // which do not ask for this encoding, would otherwise stop the node at every request, reindex or not.
        if (HasPeerBlockSignatureEncoding(block, true)) return true;
        LogPrintf("Not serving block %s from %s: its block signature is not in the encoding peers take\n",
                  pindex->GetBlockHash().ToString(),
                  GetBlockPosFilename(CDiskBlockPos(pindex->nFile, 0), BLOCK_FILE_PREFIX).string());
        vchBlock.clear();
        block.SetNull();
        return false;
    }
    // One stop is enough: a peer may go on asking for the block, and others for more of the file, while the node
    // shuts down.
    if (ShutdownRequested()) return false;
    const std::string strFile = GetBlockPosFilename(CDiskBlockPos(pindex->nFile, 0), BLOCK_FILE_PREFIX).string();
    AbortNode(strprintf("Failed to read block %s from %s", pindex->GetBlockHash().ToString(), strFile),
              strprintf(_("Error: The block file %s is damaged. Please restart with -reindex."), strFile));
    return false;
}

namespace {

uint256 UndoChecksum(const CBlockUndo& blockundo, const uint256& hashBlock)
{
    CHashWriter hasher(SERIALIZE_HASH, PROTOCOL_VERSION);
    hasher << hashBlock << blockundo;
    return hasher.GetHash();
}

} // namespace

CDataStream SerializeUndo(const CBlockUndo& blockundo)
{
    CDataStream ssUndo(SERIALIZE_DISK, CLIENT_VERSION);
    ssUndo << blockundo;
    return ssUndo;
}

bool UndoWriteToDisk(const CDataStream& ssUndo, CDiskBlockPos& pos, const uint256& hashBlock,
                     const MessageStartChars& messageStart)
{
    // The hash and the disk forms of an undo record are the same bytes, so this is the checksum UndoChecksum gives
    // without walking the record again.
    CHashWriter hasher(SERIALIZE_HASH, PROTOCOL_VERSION);
    hasher << hashBlock;
    hasher.write(ssUndo.data(), ssUndo.size());
    const uint256 hashChecksum = hasher.GetHash();

    CAutoFile fileout(OpenUndoFile(pos), SERIALIZE_DISK, CLIENT_VERSION);
    if (fileout.IsNull()) return error("%s: OpenUndoFile failed", __func__);
    const uint32_t nSize = static_cast<uint32_t>(ssUndo.size());
    fileout.write(reinterpret_cast<const char*>(messageStart), MESSAGE_START_SIZE);
    fileout << nSize;
    const long fileOutPos = ftell(fileout.Get());
    if (fileOutPos < 0) return error("%s: ftell failed", __func__);
    pos.nPos = static_cast<unsigned int>(fileOutPos);
    fileout.write(ssUndo.data(), ssUndo.size());
    fileout << hashChecksum;
    if (!CloseWritten(fileout)) return error("%s: write failed at %s", __func__, pos.ToString());
    return true;
}

bool UndoWriteToDisk(const CBlockUndo& blockundo, CDiskBlockPos& pos, const uint256& hashBlock,
                     const MessageStartChars& messageStart)
{
    return UndoWriteToDisk(SerializeUndo(blockundo), pos, hashBlock, messageStart);
}

bool UndoReadFromDisk(CBlockUndo& blockundo, const CDiskBlockPos& pos, const uint256& hashBlock)
{
    CAutoFile filein(OpenUndoFile(pos, true), SERIALIZE_DISK, CLIENT_VERSION);
    if (filein.IsNull()) return error("%s: OpenUndoFile failed", __func__);
    uint256 hashChecksum;
    try {
        filein >> blockundo >> hashChecksum;
    } catch (const std::exception& e) {
        return error("%s: Deserialize or I/O error - %s", __func__, e.what());
    }
    if (hashChecksum != UndoChecksum(blockundo, hashBlock)) return error("%s: Checksum mismatch", __func__);
    return true;
}

bool LoadBlockFileInfo(CBlockTreeDB& blocktree)
{
    LOCK(cs_LastBlockFile);
    nLastBlockFile = 0;
    if (!blocktree.ReadLastBlockFile(nLastBlockFile) || nLastBlockFile < 0) nLastBlockFile = 0;
    vinfoBlockFile.assign(nLastBlockFile + 1, CBlockFileInfo());
    LogPrintf("%s: last block file = %i\n", "LoadBlockIndexDB", nLastBlockFile);
    for (int nFile = 0; nFile <= nLastBlockFile; nFile++) {
        if (!blocktree.ReadBlockFileInfo(nFile, vinfoBlockFile[nFile]) &&
            !FileInfoMayBeEmpty(nFile, "LoadBlockIndexDB"))
            return false;
    }
    LogPrintf("%s: last block file info: %s\n", "LoadBlockIndexDB", vinfoBlockFile[nLastBlockFile].ToString());
    // An import can move nLastBlockFile back to an older file, so higher numbers may have statistics too.
    for (int nFile = nLastBlockFile + 1; true; nFile++) {
        CBlockFileInfo info;
        if (!blocktree.ReadBlockFileInfo(nFile, info)) break;
        vinfoBlockFile.push_back(info);
    }
    return true;
}

bool FirstBlockFileHoldsData() { return FileHoldsData(0, BLOCK_FILE_PREFIX); }
