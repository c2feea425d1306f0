#include "node/validation.h"

#include "util/arith_uint256.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

uint256 Hash(uint64_t n) { return ArithToUint256(arith_uint256(n)); }

class BlockIndexStoreTest : public testing::Test
{
protected:
    void TearDown() override
    {
        LOCK(cs_main);
        FreeBlockIndex();
    }
};

// Entries are handed out as long-lived pointers (parents, candidate sets, the active chain), so neither they nor
// the hashes they point at may move while the index grows through many rehashes.
TEST_F(BlockIndexStoreTest, EntriesAndTheirHashesStayPutAsTheIndexGrows)
{
    LOCK(cs_main);
    const int nEntries = 5000;
    std::vector<CBlockIndex*> vEntries;
    std::vector<const uint256*> vHashPointers;
    for (int i = 1; i <= nEntries; i++) {
        CBlockIndex* pindex = InsertBlockIndex(Hash(i));
        ASSERT_NE(pindex, nullptr);
        pindex->nHeight = i;
        vEntries.push_back(pindex);
        vHashPointers.push_back(pindex->pBlockHash);
    }
    ASSERT_EQ(mapBlockIndex.size(), static_cast<size_t>(nEntries));
    for (int i = 1; i <= nEntries; i++) {
        CBlockIndex* pindex = LookupBlockIndex(Hash(i));
        ASSERT_EQ(pindex, vEntries[i - 1]);
        EXPECT_EQ(pindex->pBlockHash, vHashPointers[i - 1]);
        EXPECT_EQ(pindex->GetBlockHash(), Hash(i));
        EXPECT_EQ(pindex->nHeight, i);
        // Inserting a known hash returns the entry it has, untouched.
        EXPECT_EQ(InsertBlockIndex(Hash(i)), pindex);
    }
    EXPECT_EQ(mapBlockIndex.size(), static_cast<size_t>(nEntries));
}

TEST_F(BlockIndexStoreTest, LookupIsNullForUnknownHashesAndFreeForgetsEverything)
{
    LOCK(cs_main);
    EXPECT_EQ(LookupBlockIndex(Hash(7)), nullptr);
    // The zero hash stands for "no parent" and is never an entry.
    EXPECT_EQ(InsertBlockIndex(uint256()), nullptr);
    EXPECT_EQ(LookupBlockIndex(uint256()), nullptr);
    EXPECT_TRUE(mapBlockIndex.empty());

    InsertBlockIndex(Hash(7))->nHeight = 5;
    EXPECT_NE(LookupBlockIndex(Hash(7)), nullptr);
    EXPECT_EQ(LookupBlockIndex(Hash(8)), nullptr);
    FreeBlockIndex();
    EXPECT_TRUE(mapBlockIndex.empty());
    EXPECT_EQ(LookupBlockIndex(Hash(7)), nullptr);
    // A hash inserted again after the index was freed gets a fresh, zeroed entry.
    CBlockIndex* pindex = InsertBlockIndex(Hash(7));
    ASSERT_NE(pindex, nullptr);
    EXPECT_EQ(pindex->nHeight, 0);
    EXPECT_EQ(pindex->GetBlockHash(), Hash(7));
}

} // namespace
