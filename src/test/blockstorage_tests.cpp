#include "node/blockstorage.h"

#include "consensus/chainparams.h"
#include "node/blockcheck.h"
#include "node/flush.h"
#include "node/txverify.h"
#include "node/validation.h"
#include "primitives/merkle.h"
#include "primitives/streams.h"
#include "script/standard.h"
#include "test/ecc_suite.h"
#include "test/serialize_test_util.h"
#include "test/storage_test_util.h"
#include "util/clientversion.h"
#include "util/datadir.h"
#include "util/shutdown.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

namespace fs = boost::filesystem;

namespace {

std::vector<unsigned char> RecordHead(uint32_t nSize)
{
    const MessageStartChars& magic = Params().MessageStart();
    std::vector<unsigned char> vch(magic, magic + MESSAGE_START_SIZE);
    for (int i = 0; i < 4; i++)
        vch.push_back(static_cast<unsigned char>(nSize >> (8 * i)));
    return vch;
}

class BlockStorageTest : public ChainStateFixture
{
protected:
    fs::path BlockFile(int n) const { return m_pathData / "blocks" / strprintf("corv%05u.dat", n); }
    fs::path UndoFile(int n) const { return m_pathData / "blocks" / strprintf("rev%05u.dat", n); }

    // Appends a block the way block acceptance does and returns its data position.
    CDiskBlockPos StoreBlock(const CBlock& block, unsigned int nHeight)
    {
        CValidationState state;
        CDiskBlockPos pos;
        const unsigned int nSize = GetSerializeSize(block, SERIALIZE_DISK, CLIENT_VERSION);
        EXPECT_TRUE(FindBlockPos(state, pos, nSize + BLOCK_RECORD_OVERHEAD, nHeight, block.nTime));
        EXPECT_TRUE(WriteBlockToDisk(block, pos, Params().MessageStart()));
        return pos;
    }

    void SetFileSizes(int nFile, unsigned int nSize, unsigned int nUndoSize)
    {
        LOCK(cs_LastBlockFile);
        if (vinfoBlockFile.size() <= static_cast<size_t>(nFile)) vinfoBlockFile.resize(nFile + 1);
        vinfoBlockFile[nFile].nSize = nSize;
        vinfoBlockFile[nFile].nUndoSize = nUndoSize;
    }
};

TEST_F(BlockStorageTest, GenesisOpensTheFirstFilesInWholeChunks)
{
    const CBlock& genesis = Params().GenesisBlock();
    const CDiskBlockPos pos = StoreBlock(genesis, 0);
    EXPECT_EQ(pos, CDiskBlockPos(0, 8));
    EXPECT_EQ(FileSize(BlockFile(0)), BLOCKFILE_CHUNK_SIZE);

    const std::vector<unsigned char> vBlock = SerializedBytes(genesis, SERIALIZE_DISK, CLIENT_VERSION);
    std::vector<unsigned char> vWant = RecordHead(vBlock.size());
    vWant.insert(vWant.end(), vBlock.begin(), vBlock.end());
    EXPECT_EQ(ReadFileBytes(BlockFile(0), 0, vWant.size()), vWant);
    EXPECT_EQ(RunReader("blocks " + BlockFile(0).string()),
              std::vector<std::string>{strprintf("8 %s %u", HexStr(RecordHead(0)).substr(0, 8), vBlock.size())});

    CBlock read;
    ASSERT_TRUE(ReadBlockFromDisk(read, pos, Params().GetConsensus()));
    EXPECT_EQ(read.GetHash(), genesis.GetHash());
    {
        LOCK(cs_LastBlockFile);
        EXPECT_EQ(vinfoBlockFile[0].nSize, vBlock.size() + 8);
        EXPECT_EQ(vinfoBlockFile[0].nBlocks, 1u);
        EXPECT_EQ(setDirtyFileInfo, std::set<int>{0});
    }

    CValidationState state;
    CDiskBlockPos posUndo;
    ASSERT_TRUE(FindUndoPos(state, 0, posUndo, 1 + UNDO_RECORD_OVERHEAD));
    ASSERT_TRUE(UndoWriteToDisk(CBlockUndo(), posUndo, genesis.hashPrevBlock, Params().MessageStart()));
    EXPECT_EQ(posUndo, CDiskBlockPos(0, 8));
    EXPECT_EQ(FileSize(UndoFile(0)), UNDOFILE_CHUNK_SIZE);
}

// A record goes to the next file when it would bring the file to 128 MiB; the file left behind loses its
// pre-allocated tail.
TEST_F(BlockStorageTest, FilesSwitchBelowTheLimit)
{
    const CBlock block = MakeStakeBlock(uint256S("01"), 1600000000, COutPoint(uint256S("02"), 0));
    const unsigned int nRecord = GetSerializeSize(block, SERIALIZE_DISK, CLIENT_VERSION) + BLOCK_RECORD_OVERHEAD;
    StoreBlock(block, 1); // file 0 exists, pre-allocated to 16 MiB
    const struct {
        unsigned int nSizeBefore;
        CDiskBlockPos posWant;
    } cases[] = {
        {MAX_BLOCKFILE_SIZE - nRecord - 1, CDiskBlockPos(0, MAX_BLOCKFILE_SIZE - nRecord - 1 + 8)},
        {MAX_BLOCKFILE_SIZE - nRecord, CDiskBlockPos(1, 8)},
    };
    for (const auto& c : cases) {
        SetFileSizes(0, c.nSizeBefore, 0);
        {
            LOCK(cs_LastBlockFile);
            nLastBlockFile = 0;
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(StoreBlock(block, 2), c.posWant);
        const std::string strLog = testing::internal::GetCapturedStdout();
        const bool fSwitched = c.posWant.nFile == 1;
        EXPECT_EQ(strLog.find("Leaving block file 0: CBlockFileInfo(blocks=") != std::string::npos, fSwitched);
        if (fSwitched) {
            EXPECT_EQ(FileSize(BlockFile(0)), c.nSizeBefore);
            EXPECT_EQ(FileSize(BlockFile(1)), BLOCKFILE_CHUNK_SIZE);
            LOCK(cs_LastBlockFile);
            EXPECT_EQ(nLastBlockFile, 1);
        }
    }
}

// An import books blocks where they already lie: the file number may go back, and nothing is cut.
TEST_F(BlockStorageTest, KnownPositionsAreBookedAsTheyAre)
{
    SetFileSizes(0, 5000, 0);
    SetFileSizes(1, 300, 0);
    {
        LOCK(cs_LastBlockFile);
        nLastBlockFile = 1;
    }
    CValidationState state;
    CDiskBlockPos pos(0, 7000);
    ASSERT_TRUE(FindBlockPos(state, pos, 208, 5, 1600000000, true));
    EXPECT_EQ(pos, CDiskBlockPos(0, 7000));
    LOCK(cs_LastBlockFile);
    EXPECT_EQ(nLastBlockFile, 0);
    EXPECT_EQ(vinfoBlockFile[0].nSize, 7208u);
    EXPECT_FALSE(fs::exists(BlockFile(0))); // synced if present, never cut or pre-allocated
}

// Statistics that are missing (here, as after an unload that no load followed) may only be taken as empty for a
// file that is empty: otherwise a new record would go to the file's start, over what is stored there.
TEST_F(BlockStorageTest, NoNewRecordGoesToAFileWithoutStatistics)
{
    const CBlock& genesis = Params().GenesisBlock();
    StoreBlock(genesis, 0);
    const std::vector<unsigned char> vBlocksBefore = ReadFileBytes(BlockFile(0), 0, 300);
    {
        LOCK(cs_LastBlockFile);
        vinfoBlockFile.clear();
        nLastBlockFile = 0;
        setDirtyFileInfo.clear();
    }
    CValidationState state;
    CValidationState stateUndo;
    CDiskBlockPos pos;
    CDiskBlockPos posUndo;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(FindBlockPos(state, pos, 300, 1, genesis.nTime));
    EXPECT_FALSE(FindUndoPos(stateUndo, 0, posUndo, 100));
    const std::string strLog = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(state.IsErrorMode());
    EXPECT_EQ(state.GetReason(), "Block file statistics are missing");
    EXPECT_EQ(stateUndo.GetReason(), "Block file statistics are missing");
    for (const char* pszWhere : {"FindBlockPos", "FindUndoPos"})
        EXPECT_NE(strLog.find(std::string("ERROR: ") + pszWhere + ": no statistics for block file " +
                              BlockFile(0).string() + ", which holds data"),
                  std::string::npos)
            << strLog;
    EXPECT_TRUE(ShutdownRequested());
    EXPECT_EQ(ReadFileBytes(BlockFile(0), 0, 300), vBlocksBefore);
    LOCK(cs_LastBlockFile);
    EXPECT_TRUE(vinfoBlockFile.empty());
    EXPECT_TRUE(setDirtyFileInfo.empty());
}

// Undo data is found only through the blocks beside it: once the block file holds none (lost, or cut to nothing),
// nothing can read the undo data again, and a reindex must be able to store blocks there.
TEST_F(BlockStorageTest, AnUndoFileWithoutBlocksBesideItIsFreeSpace)
{
    for (const bool fBlockFileGone : {true, false}) {
        SCOPED_TRACE(fBlockFileGone ? "block file gone" : "block file of zeros");
        const CBlock& genesis = Params().GenesisBlock();
        StoreBlock(genesis, 0);
        CDiskBlockPos posUndo(0, 0);
        ASSERT_TRUE(UndoWriteToDisk(CBlockUndo(), posUndo, genesis.GetHash(), Params().MessageStart()));
        fs::remove(BlockFile(0));
        if (!fBlockFileGone) fs::ofstream(BlockFile(0)) << std::string(300, '\0');
        {
            LOCK(cs_LastBlockFile);
            vinfoBlockFile.clear();
            nLastBlockFile = 0;
            setDirtyFileInfo.clear();
        }
        CValidationState state;
        CDiskBlockPos pos;
        EXPECT_TRUE(FindBlockPos(state, pos, 300, 0, genesis.nTime));
        EXPECT_FALSE(ShutdownRequested());
        EXPECT_EQ(pos.ToString(), CDiskBlockPos(0, 0).ToString());
        fs::remove(BlockFile(0));
        fs::remove(UndoFile(0));
    }
}

// A reindex that finds no block in a file (say one of garbage) books the next file's blocks all the same; the file
// in between gets empty statistics that reach the database, so the next start does not take it for one whose
// statistics were lost.
TEST_F(BlockStorageTest, AFileSkippedByKnownPositionsGetsStoredStatistics)
{
    OpenDatabases();
    fs::create_directories(m_pathData / "blocks");
    fs::ofstream(BlockFile(0)) << std::string(500, '\xee');
    CValidationState state;
    CDiskBlockPos pos(1, 8);
    ASSERT_TRUE(FindBlockPos(state, pos, 300, 0, 1600000000, true));
    ASSERT_TRUE(FlushStateToDisk(state, FLUSH_ALWAYS));
    {
        LOCK(cs_main);
        CBlockFileInfo info;
        info.nSize = 1;
        ASSERT_TRUE(pblocktree->ReadBlockFileInfo(0, info));
        EXPECT_EQ(info.nSize, 0u);
    }
    ASSERT_TRUE(LoadBlockFileInfo(*pblocktree));
    LOCK(cs_LastBlockFile);
    EXPECT_EQ(nLastBlockFile, 1);
    EXPECT_EQ(vinfoBlockFile.size(), 2u);
    EXPECT_EQ(vinfoBlockFile[1].nSize, 308u);
}

TEST_F(BlockStorageTest, UndoDataOneByteOverAChunkReservesTheNextChunk)
{
    SetFileSizes(0, 0, UNDOFILE_CHUNK_SIZE - 10);
    CValidationState state;
    CDiskBlockPos pos;
    ASSERT_TRUE(FindUndoPos(state, 0, pos, 11));
    EXPECT_EQ(pos, CDiskBlockPos(0, UNDOFILE_CHUNK_SIZE - 10));
    EXPECT_EQ(FileSize(UndoFile(0)), 2 * UNDOFILE_CHUNK_SIZE);
}

TEST_F(BlockStorageTest, DamagedUndoDataFailsItsChecksum)
{
    CBlockUndo blockundo;
    blockundo.vTxUndo.resize(2);
    blockundo.vTxUndo[1].vSpent.emplace_back(CTxOut(12345, CScript(ParseHex("51"))), true, false, 7, 1, 99);
    const uint256 hashParent = uint256S("00ab");
    const unsigned int nUndo = GetSerializeSize(blockundo, SERIALIZE_DISK, CLIENT_VERSION);
    CValidationState state;
    CDiskBlockPos pos;
    ASSERT_TRUE(FindUndoPos(state, 0, pos, nUndo + UNDO_RECORD_OVERHEAD));
    ASSERT_TRUE(UndoWriteToDisk(blockundo, pos, hashParent, Params().MessageStart()));
    EXPECT_EQ(ReadFileBytes(UndoFile(0), 0, 8), RecordHead(nUndo));

    const struct {
        const char* pszCase;
        unsigned int nFlip; // offset after the undo data start; past nUndo lies the checksum
        uint256 hashGiven;
        bool fOk;
    } cases[] = {
        {"intact", 0, hashParent, true},
        {"other parent", 0, uint256S("00ac"), false},
        {"undo byte changed", nUndo - 1, hashParent, false},
        {"checksum byte changed", nUndo + 31, hashParent, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        const std::vector<unsigned char> vOld = ReadFileBytes(UndoFile(0), pos.nPos + c.nFlip, 1);
        if (!c.fOk && c.hashGiven == hashParent)
            WriteFileBytes(UndoFile(0), pos.nPos + c.nFlip, {uint8_t(vOld[0] ^ 1)});
        CBlockUndo read;
        testing::internal::CaptureStdout();
        EXPECT_EQ(UndoReadFromDisk(read, pos, c.hashGiven), c.fOk);
        const std::string strLog = testing::internal::GetCapturedStdout();
        EXPECT_EQ(strLog, c.fOk ? "" : "ERROR: UndoReadFromDisk: Checksum mismatch\n");
        EXPECT_EQ(RunReader(strprintf("undo %s %u %s", UndoFile(0).string(), pos.nPos, StoredHex(c.hashGiven))),
                  std::vector<std::string>{c.fOk ? "ok" : "mismatch"});
        if (c.fOk) {
            EXPECT_EQ(read.vTxUndo.size(), 2u);
            EXPECT_EQ(read.vTxUndo[1].vSpent[0].nTime, 99u);
        }
        WriteFileBytes(UndoFile(0), pos.nPos + c.nFlip, vOld);
    }
}

// Proof of work is checked only where there is any: not for staked blocks, not for genesis.
TEST_F(BlockStorageTest, ReadBackChecksTheProofOfWorkOfWorkBlocks)
{
    CBlock workBlock = MakeStakeBlock(uint256S("03"), 1600000000, COutPoint(uint256S("04"), 0));
    workBlock.vtx.pop_back();     // no coinstake: a proof-of-work block
    workBlock.nBits = 0x03000001; // a target of 1, which no hash meets
    CBlock stakeBlock = MakeStakeBlock(uint256S("03"), 1600000000, COutPoint(uint256S("04"), 0));
    stakeBlock.nBits = workBlock.nBits;
    const CDiskBlockPos posWork = StoreBlock(workBlock, 1);
    const CDiskBlockPos posStake = StoreBlock(stakeBlock, 1);
    const CDiskBlockPos posGenesis = StoreBlock(Params().GenesisBlock(), 0);
    const Consensus::Params& params = Params().GetConsensus();
    CBlock read;
    EXPECT_TRUE(ReadBlockFromDisk(read, posStake, params));
    EXPECT_TRUE(ReadBlockFromDisk(read, posGenesis, params));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ReadBlockFromDisk(read, posWork, params));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: ReadBlockFromDisk: Errors in block header at " + posWork.ToString() + "\n");

    LOCK(cs_main);
    CBlockIndex* pindex = InsertBlockIndex(stakeBlock.GetHash());
    pindex->nFile = posStake.nFile;
    pindex->nBlockDataPos = posStake.nPos;
    EXPECT_FALSE(ReadBlockFromDisk(read, pindex, params)); // no data bit: no position
    pindex->nStatus |= BLOCK_HAVE_DATA;
    EXPECT_TRUE(ReadBlockFromDisk(read, pindex, params));
    pindex->nBlockDataPos = posGenesis.nPos;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ReadBlockFromDisk(read, pindex, params));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("GetHash() doesn't match index for CBlockIndex("),
              std::string::npos);
}

// A block that leaves the node to a peer: a signed staked block whose Merkle root its transactions give.
class BlockStorageServeTest : public WithECC<BlockStorageTest>
{
protected:
    CKey key;

    void SetUp() override
    {
        BlockStorageTest::SetUp();
        key.MakeNewKey(true);
    }

    CBlock SignedStakeBlock(const uint256& hashPrev, uint32_t nSalt)
    {
        CBlock block = MakeStakeBlock(hashPrev, 1600000000, COutPoint(uint256S("04"), 0), 1, nSalt);
        CMutableTransaction coinstake(block.vtx[1]);
        coinstake.vout[1].scriptPubKey = GetScriptForRawPubKey(key.GetPubKey());
        block.vtx[1] = CTransaction(coinstake);
        block.hashMerkleRoot = BlockMerkleRoot(block);
        block.vchBlockSig.clear();
        EXPECT_TRUE(key.Sign(block.GetHash(), block.vchBlockSig));
        EXPECT_TRUE(CheckBlockSignature(block) && HasPeerBlockSignatureEncoding(block, true));
        return block;
    }
};

// A block served goes out in its stored bytes, which must be the indexed block's own, whole: the header's hash
// covers neither the transactions nor the block signature, so those are checked against the header's Merkle root
// and the signing key.
TEST_F(BlockStorageServeTest, RawReadGivesTheIndexedBlockOnlyAndWhole)
{
    const CBlock block = SignedStakeBlock(uint256S("03"), 1);
    const CBlock other = SignedStakeBlock(uint256S("05"), 2);
    const CDiskBlockPos pos = StoreBlock(block, 1);
    const CDiskBlockPos posOther = StoreBlock(other, 1);
    CDataStream ssBlock(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    ssBlock << block;
    const std::vector<char> vchWire(ssBlock.begin(), ssBlock.end());
    const uint32_t nSize = static_cast<uint32_t>(vchWire.size());
    // The last transaction starts here; the block signature, after its one-byte length, ends the block.
    const uint64_t nLastTx = BLOCK_HEADER_SIZE + 1 + GetSerializeSize(block.vtx[0], SERIALIZE_DISK, CLIENT_VERSION) +
                             GetSerializeSize(block.vtx[1], SERIALIZE_DISK, CLIENT_VERSION);
    const uint64_t nSig = nSize - block.vchBlockSig.size();
    const unsigned char nSigLen = static_cast<unsigned char>(block.vchBlockSig.size());
    // The stored byte at nOffset of the block, changed.
    auto flipped = [&](uint64_t nOffset) {
        return std::vector<unsigned char>{static_cast<unsigned char>(vchWire[nOffset] ^ 0x01)};
    };
    LOCK(cs_main);
    CBlockIndex* pindex = InsertBlockIndex(block.GetHash());
    const struct {
        const char* pszCase;
        unsigned int nDataPos;
        bool fHaveData;
        uint64_t nPatchPos; // where vchPatch goes into the file before the read, restored after
        std::vector<unsigned char> vchPatch;
        const char* pszError; // null: the read succeeds
    } cases[] = {
        {"intact", pos.nPos, true, 0, {}, nullptr},
        {"no data bit", pos.nPos, false, 0, {}, "no stored data"},
        {"another block's record", posOther.nPos, true, 0, {}, "header doesn't match index"},
        {"message start damaged", pos.nPos, true, pos.nPos - 8, {0x00}, "no block record"},
        {"size below a header", pos.nPos, true, pos.nPos - 8, RecordHead(BLOCK_HEADER_SIZE - 1), "out of range"},
        {"size above a block", pos.nPos, true, pos.nPos - 8, RecordHead(MAX_BLOCK_BYTES + 1), "out of range"},
        {"a byte past the block", pos.nPos, true, pos.nPos - 8, RecordHead(nSize + 1), "bytes past the block"},
        {"header byte changed", pos.nPos, true, pos.nPos + 5, {0xee}, "header doesn't match index"},
        {"transaction count damaged", pos.nPos, true, pos.nPos + BLOCK_HEADER_SIZE, {0xff}, "size too large"},
        {"transaction count zero", pos.nPos, true, pos.nPos + BLOCK_HEADER_SIZE, {0x00}, "bytes past the block"},
        {"one transaction fewer", pos.nPos, true, pos.nPos + BLOCK_HEADER_SIZE, {0x02}, "bytes past the block"},
        {"transaction byte changed", pos.nPos, true, pos.nPos + nLastTx + 10, flipped(nLastTx + 10), "Merkle root"},
        {"signature length one less",
         pos.nPos,
         true,
         pos.nPos + nSig - 1,
         {static_cast<unsigned char>(nSigLen - 1)},
         "bytes past the block"},
        {"signature byte changed", pos.nPos, true, pos.nPos + nSize - 1, flipped(nSize - 1), "bad block signature"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        pindex->nFile = pos.nFile;
        pindex->nBlockDataPos = c.nDataPos;
        pindex->nStatus = c.fHaveData ? static_cast<unsigned int>(BLOCK_HAVE_DATA) : 0u;
        const std::vector<unsigned char> vchOld = ReadFileBytes(BlockFile(0), c.nPatchPos, c.vchPatch.size());
        if (!c.vchPatch.empty()) WriteFileBytes(BlockFile(0), c.nPatchPos, c.vchPatch);
        std::vector<char> vchRead{'x'};
        CBlock read = other;
        testing::internal::CaptureStdout();
        const bool fRead = ReadRawBlockFromDisk(vchRead, read, pindex, Params().MessageStart());
        const std::string strLog = testing::internal::GetCapturedStdout();
        if (!c.vchPatch.empty()) WriteFileBytes(BlockFile(0), c.nPatchPos, vchOld);
        if (c.pszError == nullptr) {
            EXPECT_TRUE(fRead);
            EXPECT_EQ(strLog, "");
            EXPECT_TRUE(vchRead == vchWire);
            EXPECT_EQ(read.GetHash(), block.GetHash());
            EXPECT_EQ(read.vtx.size(), block.vtx.size());
            EXPECT_EQ(read.vchBlockSig, block.vchBlockSig);
        } else {
            EXPECT_FALSE(fRead);
            EXPECT_TRUE(vchRead.empty());
            EXPECT_TRUE(read.vtx.empty());
            EXPECT_NE(strLog.find(c.pszError), std::string::npos) << strLog;
            if (c.fHaveData) {
                // The operator learns which block and which file.
                EXPECT_NE(strLog.find(block.GetHash().ToString()), std::string::npos) << strLog;
                EXPECT_NE(strLog.find(BlockFile(0).string()), std::string::npos) << strLog;
            }
        }
    }

    // A file cut inside the record.
    pindex->nBlockDataPos = pos.nPos;
    pindex->nStatus = BLOCK_HAVE_DATA;
    fs::resize_file(BlockFile(0), pos.nPos + BLOCK_HEADER_SIZE);
    std::vector<char> vchRead;
    CBlock read;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ReadRawBlockFromDisk(vchRead, read, pindex, Params().MessageStart()));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("short read"), std::string::npos);
    EXPECT_TRUE(vchRead.empty());
}

// A mined block carries no signature: a copy that carries one has the same hash, but is not the block accepted.
TEST_F(BlockStorageServeTest, RawReadOfAMinedBlockWantsNoSignature)
{
    const CBlock& genesis = Params().GenesisBlock();
    CBlock signedCopy = genesis;
    signedCopy.vchBlockSig = {0x30};
    const CDiskBlockPos pos = StoreBlock(genesis, 0);
    const CDiskBlockPos posSigned = StoreBlock(signedCopy, 1);
    LOCK(cs_main);
    CBlockIndex* pindex = InsertBlockIndex(genesis.GetHash());
    pindex->nFile = pos.nFile;
    pindex->nStatus = BLOCK_HAVE_DATA;
    for (const auto& c : {std::make_pair(pos, true), std::make_pair(posSigned, false)}) {
        pindex->nBlockDataPos = c.first.nPos;
        std::vector<char> vchRead;
        CBlock read;
        testing::internal::CaptureStdout();
        EXPECT_EQ(ReadRawBlockFromDisk(vchRead, read, pindex, Params().MessageStart()), c.second);
        const std::string strLog = testing::internal::GetCapturedStdout();
        EXPECT_EQ(strLog.find("bad block signature") != std::string::npos, !c.second) << strLog;
    }
}

// A stored block that fails on its way to a peer stops the node once, naming the file and the recovery.
TEST_F(BlockStorageServeTest, AFailedReadForAPeerStopsTheNodeOnce)
{
    const CBlock block = SignedStakeBlock(uint256S("03"), 1);
    const CDiskBlockPos pos = StoreBlock(block, 1);
    LOCK(cs_main);
    CBlockIndex* pindex = InsertBlockIndex(block.GetHash());
    pindex->nFile = pos.nFile;
    pindex->nBlockDataPos = pos.nPos;
    pindex->nStatus = BLOCK_HAVE_DATA;
    std::vector<char> vchRead;
    CBlock read;
    EXPECT_TRUE(ReadBlockForPeer(vchRead, read, pindex));
    EXPECT_FALSE(ShutdownRequested());

    // The DER sequence length, which the consensus check's lax parse ignores: such a block is not sent, but a node
    // may hold it by submitblock or an import, so it is no reason to stop.
    const uint64_t nSigAt =
        pos.nPos + GetSerializeSize(block, SERIALIZE_DISK, CLIENT_VERSION) - block.vchBlockSig.size();
    const std::vector<unsigned char> vchSeq = ReadFileBytes(BlockFile(0), nSigAt + 1, 1);
    WriteFileBytes(BlockFile(0), nSigAt + 1, {static_cast<unsigned char>(vchSeq[0] ^ 0x01)});
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ReadRawBlockFromDisk(vchRead, read, pindex, Params().MessageStart())) << "the consensus rules pass it";
    EXPECT_FALSE(ReadBlockForPeer(vchRead, read, pindex));
    const std::string strLaxLog = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(vchRead.empty());
    EXPECT_FALSE(ShutdownRequested());
    EXPECT_NE(strLaxLog.find("Not serving block " + block.GetHash().ToString()), std::string::npos) << strLaxLog;
    WriteFileBytes(BlockFile(0), nSigAt + 1, vchSeq);

    WriteFileBytes(BlockFile(0), pos.nPos + GetSerializeSize(block, SERIALIZE_DISK, CLIENT_VERSION) - 1, {0x00});
    for (int nAttempt = 0; nAttempt < 2; nAttempt++) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ReadBlockForPeer(vchRead, read, pindex));
        const std::string strLog = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(vchRead.empty());
        EXPECT_TRUE(ShutdownRequested());
        EXPECT_EQ(strLog.find("*** Failed to read block " + block.GetHash().ToString() + " from " +
                              BlockFile(0).string()) != std::string::npos,
                  nAttempt == 0)
            << strLog;
    }
    EXPECT_EQ(m_vMessages, std::vector<std::string>{"Error: The block file " + BlockFile(0).string() +
                                                    " is damaged. Please restart with -reindex."});
}

// A block is read whole in one call as far as its record's size says; a size that does not give the block leaves
// the file to decode it, which gives the same block or the same error as ever.
TEST_F(BlockStorageTest, ABlockDecodesAlikeWhateverItsRecordSizeSays)
{
    const CBlock block = MakeStakeBlock(uint256S("03"), 1600000000, COutPoint(uint256S("04"), 0));
    const CDiskBlockPos pos = StoreBlock(block, 1);
    const uint32_t nSize = static_cast<uint32_t>(GetSerializeSize(block, SERIALIZE_DISK, CLIENT_VERSION));
    const struct {
        const char* pszCase;
        uint64_t nPatchPos;
        std::vector<unsigned char> vchPatch;
        bool fOk;
    } cases[] = {
        {"intact", 0, {}, true},
        {"size one short", pos.nPos - 8, RecordHead(nSize - 1), true},
        {"size below a header", pos.nPos - 8, RecordHead(10), true},
        {"size above a block", pos.nPos - 8, RecordHead(MAX_BLOCK_BYTES + 1), true},
        {"size past the block", pos.nPos - 8, RecordHead(nSize + 1000), true},
        {"transaction count damaged", pos.nPos + BLOCK_HEADER_SIZE, {0xff}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        const std::vector<unsigned char> vchOld = ReadFileBytes(BlockFile(0), c.nPatchPos, c.vchPatch.size());
        if (!c.vchPatch.empty()) WriteFileBytes(BlockFile(0), c.nPatchPos, c.vchPatch);
        CBlock read;
        testing::internal::CaptureStdout();
        EXPECT_EQ(DecodeBlockFromDisk(read, pos), c.fOk);
        const std::string strLog = testing::internal::GetCapturedStdout();
        if (!c.vchPatch.empty()) WriteFileBytes(BlockFile(0), c.nPatchPos, vchOld);
        if (c.fOk) {
            EXPECT_EQ(strLog, "");
            EXPECT_EQ(read.GetHash(), block.GetHash());
            ASSERT_EQ(read.vtx.size(), block.vtx.size());
            for (size_t i = 0; i < block.vtx.size(); i++)
                EXPECT_EQ(read.vtx[i].GetHash(), block.vtx[i].GetHash());
            EXPECT_EQ(read.vchBlockSig, block.vchBlockSig);
        } else {
            EXPECT_NE(strLog.find("ReadBlockFromDisk: Deserialize or I/O error"), std::string::npos) << strLog;
        }
    }
    CBlock read;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(DecodeBlockFromDisk(read, CDiskBlockPos(7, pos.nPos)));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ReadBlockFromDisk: OpenBlockFile failed"),
              std::string::npos);
}

uint64_t nFreeSpace = 0;
uint64_t FakeFreeSpace(const fs::path&) { return nFreeSpace; }

TEST_F(BlockStorageTest, TooLittleSpaceAbortsTheNode)
{
    SetFreeSpaceProbe(FakeFreeSpace);
    // The first block of a file asks for one whole chunk beyond the 50 MiB margin.
    const struct {
        uint64_t nFree;
        bool fOk;
    } cases[] = {{MIN_DISK_SPACE + BLOCKFILE_CHUNK_SIZE, true}, {MIN_DISK_SPACE + BLOCKFILE_CHUNK_SIZE - 1, false}};
    for (const auto& c : cases) {
        ResetChainState();
        SetFreeSpaceProbe(FakeFreeSpace);
        m_vMessages.clear();
        nFreeSpace = c.nFree;
        CValidationState state;
        CDiskBlockPos pos;
        testing::internal::CaptureStdout();
        EXPECT_EQ(FindBlockPos(state, pos, 1000, 0, 0), c.fOk);
        const std::string strLog = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ShutdownRequested(), !c.fOk);
        if (c.fOk) continue;
        EXPECT_TRUE(state.IsErrorMode());
        EXPECT_EQ(state.GetReason(), "out of disk space");
        EXPECT_NE(strLog.find("*** Disk space is low!\n"), std::string::npos);
        EXPECT_EQ(m_vMessages, std::vector<std::string>{"Error: Disk space is low!"});
    }
}

// Opening for writing must never empty a file that holds blocks, and reading must never create one.
TEST_F(BlockStorageTest, OpeningKeepsWhatIsStored)
{
    const CDiskBlockPos pos = StoreBlock(Params().GenesisBlock(), 0);
    const std::vector<unsigned char> vBefore = ReadFileBytes(BlockFile(0), 0, 300);
    FILE* file = OpenBlockFile(CDiskBlockPos(0, 0));
    ASSERT_NE(file, nullptr);
    fclose(file);
    EXPECT_EQ(ReadFileBytes(BlockFile(0), 0, 300), vBefore);
    EXPECT_EQ(OpenBlockFile(CDiskBlockPos(7, 0), true), nullptr);
    EXPECT_FALSE(fs::exists(BlockFile(7)));
    CBlock read;
    EXPECT_TRUE(ReadBlockFromDisk(read, pos, Params().GetConsensus()));
}

// A write that does not reach the disk (here a device that is always full) is a failure, not a success.
TEST_F(BlockStorageTest, WritesThatDoNotReachTheDiskFail)
{
    fs::create_directories(m_pathData / "blocks");
    fs::create_symlink("/dev/full", BlockFile(0));
    fs::create_symlink("/dev/full", UndoFile(0));
    CDiskBlockPos pos(0, 0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(WriteBlockToDisk(Params().GenesisBlock(), pos, Params().MessageStart()));
    pos = CDiskBlockPos(0, 0);
    EXPECT_FALSE(UndoWriteToDisk(CBlockUndo(), pos, uint256(), Params().MessageStart()));
    const std::string strLog = testing::internal::GetCapturedStdout();
    EXPECT_NE(strLog.find("ERROR: WriteBlockToDisk: write failed at CBlockDiskPos(nFile=0, nPos="), std::string::npos);
    EXPECT_NE(strLog.find("ERROR: UndoWriteToDisk: write failed at"), std::string::npos);
}

} // namespace
