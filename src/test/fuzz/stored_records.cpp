// A block file and an undo file as a data directory holds them, damaged in any way, read through the in-place
// readers that serve and undo stored blocks. The input is
//   32 bytes  the index entry's block hash
//   uint32    the entry's block data position (little-endian, as every uint32 here)
//   32 bytes  the parent hash the undo record is checked against
//   uint32    the undo data position
//   uint32    n, the length of the block file
//   n bytes   blocks/corv00000.dat; the rest is blocks/rev00000.dat
// What must hold for any files: no reader throws; a block read for a peer is the entry's block, whole and as
// stored (its hash the entry's, its transactions the header's Merkle root, its signature the signing key's), and
// the same block the plain decoder gives there; an undo record that reads is the one its stored checksum covers.
#include "test/fuzz/fuzz.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "crypto/common.h"
#include "node/blockcheck.h"
#include "node/blockfile.h"
#include "node/blockstorage.h"
#include "node/undo.h"
#include "primitives/hash.h"
#include "primitives/merkle.h"
#include "primitives/pubkey.h"
#include "util/clientversion.h"
#include "util/datadir.h"
#include "util/util.h"
#include "util/version.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fs = boost::filesystem;

namespace {

const size_t FIELDS_SIZE = 32 + 4 + 32 + 4 + 4;

fs::path& ScratchDir()
{
    static fs::path path;
    return path;
}

void RemoveScratchDir()
{
    boost::system::error_code ec;
    fs::remove_all(ScratchDir(), ec);
}

void Initialize()
{
    static const ECCVerifyHandle verifyHandle;
    ScratchDir() = fs::temp_directory_path() / fs::unique_path("corvane-fuzz-stored-%%%%-%%%%-%%%%");
    fs::create_directories(ScratchDir());
    std::atexit(RemoveScratchDir);
    ForceSetArg("-datadir", ScratchDir().string());
    SelectParams("regtest");
    ClearDatadirCache();
    fs::create_directories(GetDataDir() / BLOCKS_DIRNAME);
}

void WriteWholeFile(const fs::path& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_ASSERT(file != nullptr);
    FUZZ_ASSERT(std::fwrite(data, 1, size, file) == size);
    FUZZ_ASSERT(std::fclose(file) == 0);
}

void CheckBlockRead(const CBlockIndex& index, const uint8_t* pchFile, size_t nFileSize)
{
    std::vector<char> vchBlock{'x'};
    CBlock block;
    const bool fRaw = ReadRawBlockFromDisk(vchBlock, block, &index, Params().MessageStart());
    const CDiskBlockPos pos(index.nFile, index.nBlockDataPos);
    CBlock decoded;
    const bool fDecoded = DecodeBlockFromDisk(decoded, pos);
    if (!fRaw) {
        FUZZ_ASSERT(vchBlock.empty() && block.vtx.empty() && block.vchBlockSig.empty());
        return;
    }
    // The bytes sent are the file's, and the block's own form with nothing more.
    FUZZ_ASSERT(static_cast<uint64_t>(index.nBlockDataPos) + vchBlock.size() <= nFileSize);
    FUZZ_ASSERT(std::memcmp(vchBlock.data(), pchFile + index.nBlockDataPos, vchBlock.size()) == 0);
    const fuzz::Bytes vchOwn = fuzz::Serialized(block, SERIALIZE_NETWORK, PROTOCOL_VERSION);
    FUZZ_ASSERT(vchOwn == fuzz::Bytes(vchBlock.begin(), vchBlock.end()));
    // The entry's block, transactions and signature included.
    FUZZ_ASSERT(block.GetHash() == index.GetBlockHash());
    bool fMutated = false;
    FUZZ_ASSERT(BlockMerkleRoot(block, &fMutated) == block.hashMerkleRoot && !fMutated);
    // A signature the consensus rules take; whether it is in the encoding peers take is the server's question, as a
    // block taken in by submitblock or an import may hold one that is not.
    FUZZ_ASSERT(CheckBlockSignature(block));
    // The decoder that the node's own readers use finds the same block there.
    FUZZ_ASSERT(fDecoded && decoded.GetHash() == block.GetHash() && decoded.vtx.size() == block.vtx.size());
    for (size_t i = 0; i < block.vtx.size(); i++)
        FUZZ_ASSERT(decoded.vtx[i].GetHash() == block.vtx[i].GetHash());
    FUZZ_ASSERT(decoded.vchBlockSig == block.vchBlockSig);
}

void CheckUndoRead(const CDiskBlockPos& pos, const uint256& hashParent, const uint8_t* pchFile, size_t nFileSize)
{
    CBlockUndo blockundo;
    if (!UndoReadFromDisk(blockundo, pos, hashParent)) return;
    // Where the record was stored in its own form, the stored checksum after it covers the parent and those bytes.
    const CDataStream ssUndo = SerializeUndo(blockundo);
    const uint64_t nEnd = static_cast<uint64_t>(pos.nPos) + ssUndo.size();
    if (nEnd > nFileSize || std::memcmp(ssUndo.data(), pchFile + pos.nPos, ssUndo.size()) != 0) return;
    FUZZ_ASSERT(nEnd + 32 <= nFileSize);
    CHashWriter hasher(SERIALIZE_HASH, PROTOCOL_VERSION);
    hasher << hashParent;
    hasher.write(ssUndo.data(), ssUndo.size());
    const uint256 hashChecksum = hasher.GetHash();
    FUZZ_ASSERT(std::memcmp(hashChecksum.begin(), pchFile + nEnd, 32) == 0);
}

} // namespace

FUZZ_TARGET_INIT(stored_records, Initialize)
{
    if (size < FIELDS_SIZE) return;
    uint256 hashBlock;
    std::memcpy(hashBlock.begin(), data, 32);
    const uint32_t nBlockDataPos = ReadLE32(data + 32);
    uint256 hashParent;
    std::memcpy(hashParent.begin(), data + 36, 32);
    const uint32_t nUndoDataPos = ReadLE32(data + 68);
    const size_t nBlockFileSize = std::min<size_t>(ReadLE32(data + 72), size - FIELDS_SIZE);
    const uint8_t* pchBlockFile = data + FIELDS_SIZE;
    const uint8_t* pchUndoFile = pchBlockFile + nBlockFileSize;
    const size_t nUndoFileSize = size - FIELDS_SIZE - nBlockFileSize;
    WriteWholeFile(GetBlockPosFilename(CDiskBlockPos(0, 0), BLOCK_FILE_PREFIX), pchBlockFile, nBlockFileSize);
    WriteWholeFile(GetBlockPosFilename(CDiskBlockPos(0, 0), UNDO_FILE_PREFIX), pchUndoFile, nUndoFileSize);

    CBlockIndex index;
    index.pBlockHash = &hashBlock;
    index.nFile = 0;
    index.nBlockDataPos = nBlockDataPos;
    index.nStatus = BLOCK_HAVE_DATA;
    CheckBlockRead(index, pchBlockFile, nBlockFileSize);
    CheckUndoRead(CDiskBlockPos(0, nUndoDataPos), hashParent, pchUndoFile, nUndoFileSize);
}
