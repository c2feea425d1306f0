#include "node/blockimport.h"

#include "node/blockstorage.h"
#include "node/flush.h"
#include "util/datadir.h"
#include "util/util.h"

#include "test/import_fixture.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

class BlockImportTest : public ImportFixture
{
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        m_vMain = ReadBlockRecords(FixturePath("chain-main.dat"));
        ASSERT_EQ(m_vMain.size(), 120u);
    }

    // Writes a file of records: each block, preceded by its message start and size, or raw bytes.
    struct Piece {
        const CBlock* pblock;
        std::vector<unsigned char> vchRaw;
    };
    static void WriteFile(const fs::path& path, const std::vector<Piece>& vPieces)
    {
        CAutoFile fileout(fopen(path.string().c_str(), "wb"), SERIALIZE_DISK, CLIENT_VERSION);
        for (const Piece& piece : vPieces) {
            if (piece.pblock == nullptr) {
                fileout.write(reinterpret_cast<const char*>(piece.vchRaw.data()), piece.vchRaw.size());
                continue;
            }
            fileout.write(reinterpret_cast<const char*>(Params().MessageStart()), MESSAGE_START_SIZE);
            fileout << static_cast<uint32_t>(::GetSerializeSize(*piece.pblock, SERIALIZE_DISK, CLIENT_VERSION));
            fileout << *piece.pblock;
        }
    }

    // A record head claiming nSize bytes.
    static Piece Head(uint32_t nSize)
    {
        std::vector<unsigned char> vch(Params().MessageStart(), Params().MessageStart() + MESSAGE_START_SIZE);
        for (int i = 0; i < 4; i++)
            vch.push_back(static_cast<unsigned char>(nSize >> (8 * i)));
        return Piece{nullptr, vch};
    }

    // Imports the file with its log.
    static bool ImportLogged(const std::string& strPath, CDiskBlockPos* dbp, std::string& strLog)
    {
        testing::internal::CaptureStdout();
        const bool fLoaded = Import(strPath, dbp);
        strLog = testing::internal::GetCapturedStdout();
        return fLoaded;
    }

    uint256 MainHash(int nHeight) const { return m_vMain[nHeight - 1].GetHash(); }

    std::vector<CBlock> m_vMain;
};

TEST_F(BlockImportTest, DamagedFileOnImportAndOnReindex)
{
    const std::string strDamaged = FixturePath("chain-main-damaged.dat");
    std::string strLog;
    // Without positions the child stored before its parent is skipped, and with it every later block.
    EXPECT_TRUE(ImportLogged(strDamaged, nullptr, strLog));
    ActivateBest();
    EXPECT_EQ(TipHeight(), 100);
    EXPECT_NE(strLog.find("Loaded 100 blocks from external file in"), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("LoadExternalBlockFile: Deserialize or I/O error - "), std::string::npos);

    // Among the node's own block files the child is kept by its position and accepted after its parent; the cut
    // last block is lost.
    const fs::path pathCopy = GetBlockPosFilename(CDiskBlockPos(1, 0), BLOCK_FILE_PREFIX);
    fs::copy_file(strDamaged, pathCopy);
    CDiskBlockPos pos(1, 0);
    EXPECT_TRUE(ImportLogged(pathCopy.string(), &pos, strLog));
    ActivateBest();
    EXPECT_EQ(TipHeight(), 119);
    EXPECT_EQ(TipHash(), MainHash(119));
    EXPECT_NE(strLog.find("Loaded 19 blocks from external file in"), std::string::npos) << strLog;
}

TEST_F(BlockImportTest, RecordsOfImpossibleSizesAndUndecodableRecordsAreSkipped)
{
    const fs::path path = m_pathRoot / "sizes.dat";
    const std::vector<unsigned char> vchGarbage{0x00, 0x11, 0x22};
    // The head of size 90 claims the start of block 3's record, which does not decode as a block; scanning
    // resumes one byte after that head and finds block 3's own.
    WriteFile(path, {Head(79),
                     {&m_vMain[0], {}},
                     {nullptr, vchGarbage},
                     Head(1000001),
                     {&m_vMain[1], {}},
                     Head(90),
                     {&m_vMain[2], {}}});
    std::string strLog;
    EXPECT_TRUE(ImportLogged(path.string(), nullptr, strLog));
    EXPECT_NE(strLog.find("Loaded 3 blocks from external file in"), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("LoadExternalBlockFile: Deserialize or I/O error - "), std::string::npos) << strLog;
    // Import leaves the chain to the caller, except for the genesis block.
    EXPECT_EQ(TipHeight(), 0);
    ActivateBest();
    EXPECT_EQ(TipHash(), MainHash(3));
}

TEST_F(BlockImportTest, ReindexAcceptsAChildWhenItsParentComesInALaterFile)
{
    const fs::path path1 = GetBlockPosFilename(CDiskBlockPos(1, 0), BLOCK_FILE_PREFIX);
    const fs::path path2 = GetBlockPosFilename(CDiskBlockPos(2, 0), BLOCK_FILE_PREFIX);
    WriteFile(path1, {{&m_vMain[2], {}}, {&m_vMain[1], {}}});
    WriteFile(path2, {{&m_vMain[0], {}}});

    std::string strLog;
    CDiskBlockPos pos1(1, 0);
    EXPECT_FALSE(ImportLogged(path1.string(), &pos1, strLog));
    CDiskBlockPos pos2(2, 0);
    EXPECT_TRUE(ImportLogged(path2.string(), &pos2, strLog));
    EXPECT_NE(strLog.find("Loaded 3 blocks from external file in"), std::string::npos) << strLog;
    ActivateBest();
    EXPECT_EQ(TipHash(), MainHash(3));
    // The blocks are indexed where they lie, not copied.
    LOCK(cs_main);
    ASSERT_NE(LookupBlockIndex(MainHash(3)), nullptr);
    ASSERT_NE(LookupBlockIndex(MainHash(1)), nullptr);
    EXPECT_EQ(LookupBlockIndex(MainHash(3))->nFile, 1);
    EXPECT_EQ(LookupBlockIndex(MainHash(1))->nFile, 2);
}

TEST_F(BlockImportTest, FileOfKnownBlocksLoadsNothing)
{
    std::string strLog;
    const fs::path path = m_pathRoot / "genesis-and-one.dat";
    WriteFile(path, {{&Params().GenesisBlock(), {}}, {&m_vMain[0], {}}});
    EXPECT_TRUE(ImportLogged(path.string(), nullptr, strLog));
    EXPECT_EQ(TipHeight(), 0);
    EXPECT_FALSE(ImportLogged(path.string(), nullptr, strLog));
    EXPECT_EQ(strLog.find("Loaded"), std::string::npos) << strLog;
    // Meeting the genesis block connects the best chain, which by then holds block 1.
    EXPECT_EQ(TipHeight(), 1);
}

} // namespace
