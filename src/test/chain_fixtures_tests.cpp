// The committed regression-test chains under test/functional/data, replayed with the node's own hashing, proof of
// work, Merkle roots and script checks, so that the tests importing them start from blocks known to be valid: the
// main chain and its side branch break no rule, each invalid block breaks exactly its one, the index files match
// the blocks, the Python reader sees the same hashes, and the damaged copy is what its script makes.
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "crypto/common.h"
#include "node/pow.h"
#include "node/txverify.h"
#include "primitives/block.h"
#include "primitives/merkle.h"
#include "primitives/streams.h"
#include "script/interpreter.h"
#include "util/clientversion.h"
#include "util/tinyformat.h"
#include "util/version.h"

#include "test/key_test_util.h"

#include <gtest/gtest.h>
#include <univalue.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string DATA_DIR = std::string(CORVANE_SOURCE_DIR) + "/test/functional/data/";

const CChainParams& Regtest() { return Params("regtest"); }

// A file that cannot be opened gives an empty vector and no error here. ReadFixture then fails on
// finding no blocks, and ReadIndex on text that is not JSON.
std::vector<unsigned char> ReadBytes(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The blocks of a file of back-to-back records; a fault fails the calling test.
std::vector<CBlock> ReadFixture(const std::string& strName)
{
    const std::vector<unsigned char> vch = ReadBytes(DATA_DIR + strName);
    // The disk serialization flags matter beyond parsing: the size check below and the offsets in
    // the Python reader test count bytes in this same form.
    CDataStream ss(vch, SERIALIZE_DISK, CLIENT_VERSION);
    std::vector<CBlock> vBlocks;
    while (!ss.empty()) {
        unsigned char magic[MESSAGE_START_SIZE];
        uint32_t nSize = 0;
        ss.read(reinterpret_cast<char*>(magic), sizeof(magic));
        ss >> nSize;
        EXPECT_EQ(0, memcmp(magic, Regtest().MessageStart(), sizeof(magic))) << strName;
        const size_t nBefore = ss.size();
        CBlock block;
        ss >> block;
        // The block is parsed without being limited to nSize, so the stated length is compared
        // with the bytes really consumed. EXPECT is used because ASSERT cannot return from a
        // function that yields a value.
        EXPECT_EQ(nSize, nBefore - ss.size()) << strName << " record " << vBlocks.size();
        vBlocks.push_back(block);
    }
    EXPECT_FALSE(vBlocks.empty()) << strName;
    return vBlocks;
}

UniValue ReadIndex(const std::string& strName)
{
    const std::vector<unsigned char> vch = ReadBytes(DATA_DIR + strName);
    UniValue index;
    EXPECT_TRUE(index.read(std::string(vch.begin(), vch.end()))) << strName;
    return index;
}

// An unspent output with what the spend rules need from the transaction that made it: height and
// coinbase flag for maturity, nTime for the order of times.
struct CFixtureCoin {
    CTxOut out;
    int nHeight;
    bool fCoinBase;
    uint32_t nTime;
};

// Replays blocks from genesis with the rules a fixture could break, naming the first fault of each block by the
// node's reject reason ("" for none). Coins stay in a plain map: the fixtures are small.
class CFixtureReplay
{
    const Consensus::Params& consensus = Regtest().GetConsensus();
    std::map<COutPoint, CFixtureCoin> mapCoins;
    // The chain so far as block-index entries, so the node's own target and time rules can judge the next block.
    std::deque<uint256> vHashes;
    // Entries point at each other and into vHashes. Appending to a deque leaves its existing
    // elements in place, so these pointers stay valid; a vector could move them when it grows.
    std::deque<CBlockIndex> vIndex;
    // Height of the block being connected. Connect raises it before the checks and adds the index
    // entry after them, so during the checks it is one ahead of the tip.
    int nHeight = 0;

    void AddIndex(const CBlockHeader& header)
    {
        vHashes.push_back(header.GetHash());
        vIndex.emplace_back(header);
        CBlockIndex& entry = vIndex.back();
        // The entry keeps a pointer to the hash, not the hash itself, so vHashes must be appended
        // first and must live as long as vIndex.
        entry.pBlockHash = &vHashes.back();
        entry.nHeight = int(vIndex.size()) - 1;
        entry.pprev = entry.nHeight > 0 ? &vIndex[entry.nHeight - 1] : nullptr;
    }

    // Checks one transaction that is not a coinbase against the coins unspent at this point. nFees
    // grows only once all inputs have passed and cover the outputs, so a fault leaves it
    // unchanged.
    std::string SpendFault(const CTransaction& tx, CAmount& nFees) const
    {
        CAmount nValueIn = 0;
        for (unsigned int i = 0; i < tx.vin.size(); i++) {
            const auto it = mapCoins.find(tx.vin[i].prevout);
            if (it == mapCoins.end()) return "bad-txns-inputs-missingorspent";
            const CFixtureCoin& coin = it->second;
            // With a maturity of M, a coinbase from height 1 can first be spent at height 1 + M.
            // One made in the block being connected has depth 0.
            if (coin.fCoinBase && nHeight - coin.nHeight < consensus.nCoinMaturity)
                return "bad-txns-premature-spend-of-coinbase";
            if (coin.nTime > tx.nTime) return "bad-txns-time-earlier-than-input";
            if (!VerifyScript(tx.vin[i].scriptSig, coin.out.scriptPubKey, SCRIPT_FLAGS_MANDATORY,
                              TransactionSignatureChecker(&tx, i, coin.out.nValue)))
                return "mandatory-script-verify-flag-failed";
            nValueIn += coin.out.nValue;
        }
        if (nValueIn < tx.GetValueOut()) return "bad-txns-in-belowout";
        nFees += nValueIn - tx.GetValueOut();
        return "";
    }

    // Judges the header against the last index entry, so it has to run before AddIndex appends
    // this block. The first failing rule is returned, which makes the order of the checks part of
    // what the tests expect.
    std::string HeaderFault(const CBlock& block) const
    {
        const CBlockIndex& tip = vIndex.back();
        if (block.hashPrevBlock != tip.GetBlockHash()) return "bad-prevcorv";
        if (block.nVersion <= 6 && consensus.IsProtocolV2(block.nTime)) return "bad-version";
        // Work is checked ahead of the Merkle root, so a block reported as bad-txnmrklroot is
        // known to carry valid work over its wrong root.
        if (!CheckProofOfWork(block.GetPoWHash(), block.nBits, consensus)) return "high-hash";
        bool fMutated = false;
        if (BlockMerkleRoot(block, &fMutated) != block.hashMerkleRoot) return "bad-txnmrklroot";
        // Repeating transactions at the end of the list can produce the same Merkle root, so a
        // matching root does not rule out duplicates.
        if (fMutated) return "bad-txns-duplicate";
        if (block.nTime <= tip.GetPastTimeLimit(consensus)) return "time-too-old";
        if (block.nBits != GetNextTargetRequired(&tip, &block, consensus, false)) return "bad-diffbits";
        return "";
    }

    // Also guards Connect, which reads vtx[0] for the amount check: a block with no transactions
    // has already got a fault here.
    std::string CoinbaseFault(const CBlock& block) const
    {
        if (block.vtx.empty() || !block.vtx[0].IsCoinBase()) return "bad-cb-missing";
        const CScript& scriptSig = block.vtx[0].vin[0].scriptSig;
        if (scriptSig.size() < 2 || scriptSig.size() > 100) return "bad-cb-length";
        // The height is encoded as a script number push, for example 101 as the bytes 01 65, while
        // 1 to 16 become a single opcode. The comparison covers just these leading bytes, so other
        // data may follow the height.
        const CScript scriptHeight = CScript() << int64_t(nHeight);
        if (!std::equal(scriptHeight.begin(), scriptHeight.end(), scriptSig.begin())) return "bad-cb-height";
        if (!block.vchBlockSig.empty()) return "bad-block-signature";
        return "";
    }

    // Spends the inputs, then adds the outputs as coins of the current height. A coinbase input
    // refers to no real output, so erasing it changes nothing.
    void Apply(const CTransaction& tx)
    {
        for (const CTxIn& txin : tx.vin)
            mapCoins.erase(txin.prevout);
        for (uint32_t n = 0; n < tx.vout.size(); n++)
            mapCoins[COutPoint(tx.GetHash(), n)] = {tx.vout[n], nHeight, tx.IsCoinBase(), tx.nTime};
    }

public:
    // Genesis enters the index as height 0, but its outputs are not added to mapCoins, so a spend
    // of them is reported as missing.
    CFixtureReplay() { AddIndex(Regtest().GenesisBlock()); }

    // Runs the checks in a fixed order and stops at the first fault. Nothing is rolled back:
    // transactions applied before the fault stay applied, and the block still becomes the tip, so
    // a following block is judged as its child.
    std::string Connect(const CBlock& block)
    {
        nHeight++;
        std::string strFault = HeaderFault(block);
        if (strFault.empty()) strFault = CoinbaseFault(block);
        CAmount nFees = 0;
        for (size_t i = 0; i < block.vtx.size() && strFault.empty(); i++) {
            const CTransaction& tx = block.vtx[i];
            if (tx.nTime > block.nTime)
                strFault = "bad-tx-time";
            else if (i > 0)
                strFault = tx.IsCoinBase() ? "bad-cb-multiple" : SpendFault(tx, nFees);
            // Applied before the next transaction is checked, so that one can spend outputs made
            // earlier in the same block but not coins already used there.
            if (strFault.empty()) Apply(tx);
        }
        // Comes after the loop because the fees are complete only then. A coinbase may claim less
        // than subsidy plus fees, not more.
        if (strFault.empty() && block.vtx[0].GetValueOut() > GetProofOfWorkSubsidy() + nFees)
            strFault = "bad-cb-amount";
        AddIndex(block);
        return strFault;
    }
};

// The fault of every block after the first `nPrefix` of `vBase`, which must have none.
std::vector<std::string> ReplayFaults(const std::vector<CBlock>& vBase, size_t nPrefix,
                                      const std::vector<CBlock>& vBlocks)
{
    CFixtureReplay replay;
    // The files start after genesis, so vBase[i] is the block at height i + 1, and a prefix of
    // nPrefix blocks ends at height nPrefix.
    for (size_t i = 0; i < nPrefix; i++)
        EXPECT_EQ("", replay.Connect(vBase[i])) << "base height " << i + 1;
    std::vector<std::string> vFaults;
    for (const CBlock& block : vBlocks)
        vFaults.push_back(replay.Connect(block));
    return vFaults;
}

void ExpectIndexMatches(const UniValue& index, const std::vector<CBlock>& vBlocks, int nFirstHeight)
{
    // The loop indexes both lists together, so their lengths must agree first. A failed ASSERT
    // leaves this helper but not the calling test.
    ASSERT_EQ(vBlocks.size(), index["blocks"].size());
    EXPECT_EQ("regtest", index["network"].get_str());
    EXPECT_EQ(nFirstHeight - 1, index["fork_height"].get_int());
    for (size_t i = 0; i < vBlocks.size(); i++) {
        const UniValue& entry = index["blocks"][i];
        EXPECT_EQ(nFirstHeight + int(i), entry["height"].get_int());
        EXPECT_EQ(vBlocks[i].GetHash().GetHex(), entry["hash"].get_str());
        EXPECT_EQ(vBlocks[i].hashPrevBlock.GetHex(), entry["prev"].get_str());
        EXPECT_EQ(int64_t(vBlocks[i].nTime), entry["time"].get_int64());
        ASSERT_EQ(vBlocks[i].vtx.size(), entry["txids"].size());
        for (size_t j = 0; j < vBlocks[i].vtx.size(); j++)
            EXPECT_EQ(vBlocks[i].vtx[j].GetHash().GetHex(), entry["txids"][j].get_str());
    }
}

const char* const MAIN_CHAIN = "chain-main.dat";
const char* const SIDE_BRANCH = "chain-side.dat";
const char* const DAMAGED_COPY = "chain-main-damaged.dat";

class ChainFixturesTest : public ECCTest
{
};

TEST_F(ChainFixturesTest, MainChainBreaksNoRuleAndMatchesItsIndex)
{
    const std::vector<CBlock> vMain = ReadFixture(MAIN_CHAIN);
    const std::vector<std::string> vFaults = ReplayFaults({}, 0, vMain);
    for (size_t i = 0; i < vFaults.size(); i++)
        EXPECT_EQ("", vFaults[i]) << "height " << i + 1;
    ExpectIndexMatches(ReadIndex("chain-main.json"), vMain, 1);

    const int nSpendBlocks =
        std::count_if(vMain.begin(), vMain.end(), [](const CBlock& b) { return b.vtx.size() > 1; });
    EXPECT_GE(nSpendBlocks, 3) << "later tests need transactions that are not coinbases";
}

TEST_F(ChainFixturesTest, SideBranchForksBelowTheTipAndOutgrowsTheMainChain)
{
    const std::vector<CBlock> vMain = ReadFixture(MAIN_CHAIN);
    const std::vector<CBlock> vSide = ReadFixture(SIDE_BRANCH);
    const UniValue index = ReadIndex("chain-side.json");
    const int nFork = index["fork_height"].get_int();
    // These bounds protect the indexing below. With a fork at height 3, vMain[2] is the shared
    // parent and vMain[3], at height 4, is the rival of vSide[0].
    ASSERT_GT(nFork, 0);
    ASSERT_LT(nFork, int(vMain.size()));
    EXPECT_EQ(vMain[nFork - 1].GetHash(), vSide[0].hashPrevBlock);
    EXPECT_NE(vMain[nFork].GetHash(), vSide[0].GetHash());
    // Every block carries the same target, so more blocks past the fork means more work.
    EXPECT_GT(nFork + vSide.size(), vMain.size());

    // A reorganisation must also undo a spend: both branches spend one coinbase in different transactions.
    std::map<COutPoint, uint256> mapMainSpends;
    // Index nFork is the first main-chain block above the fork, so spends shared by both branches
    // are left out.
    for (size_t i = nFork; i < vMain.size(); i++)
        for (const CTransaction& tx : vMain[i].vtx)
            for (const CTxIn& txin : tx.vin)
                mapMainSpends[txin.prevout] = tx.GetHash();
    int nConflicts = 0;
    for (const CBlock& block : vSide)
        for (size_t j = 1; j < block.vtx.size(); j++) {
            const auto it = mapMainSpends.find(block.vtx[j].vin[0].prevout);
            // The same transaction in both branches is no conflict; it counts only when the coin
            // is spent under a different transaction hash. Coinbases are skipped by starting at 1.
            nConflicts += it != mapMainSpends.end() && it->second != block.vtx[j].GetHash();
        }
    EXPECT_GT(nConflicts, 0);

    const std::vector<std::string> vFaults = ReplayFaults(vMain, nFork, vSide);
    for (size_t i = 0; i < vFaults.size(); i++)
        EXPECT_EQ("", vFaults[i]) << "side height " << nFork + 1 + i;
    ExpectIndexMatches(index, vSide, nFork + 1);
}

TEST_F(ChainFixturesTest, EachInvalidBlockBreaksExactlyItsOneRule)
{
    const std::vector<CBlock> vMain = ReadFixture(MAIN_CHAIN);
    for (const char* pszReason : {"bad-cb-amount", "bad-txnmrklroot"}) {
        const std::string strName = strprintf("chain-%s", pszReason);
        const std::vector<CBlock> vInvalid = ReadFixture(strName + ".dat");
        ASSERT_EQ(1u, vInvalid.size()) << strName;
        // Connect reports one fault per block, and the amount rule is its last check, so
        // "bad-cb-amount" also shows that the earlier checks passed.
        EXPECT_EQ(std::vector<std::string>{pszReason}, ReplayFaults(vMain, vMain.size(), vInvalid)) << strName;
        ExpectIndexMatches(ReadIndex(strName + ".json"), vInvalid, vMain.size() + 1);
    }
}

TEST_F(ChainFixturesTest, PythonReaderSeesTheSameRecords)
{
    for (const char* pszName : {MAIN_CHAIN, SIDE_BRANCH, "chain-bad-cb-amount.dat", "chain-bad-txnmrklroot.dat"}) {
        std::vector<std::string> vExpected;
        size_t nOffset = 0;
        for (const CBlock& block : ReadFixture(pszName)) {
            const bool fPow = CheckProofOfWork(block.GetPoWHash(), block.nBits, Regtest().GetConsensus());
            vExpected.push_back(strprintf("%u %s %s %s %u", nOffset, block.GetHash().GetHex(),
                                          block.hashPrevBlock.GetHex(), fPow ? "pow-ok" : "pow-bad", block.vtx.size()));
            // Each record has 8 bytes ahead of its block, the message start and the size. A first
            // block of 200 bytes therefore puts the second record at offset 208.
            nOffset += 8 + GetSerializeSize(block, SERIALIZE_DISK, CLIENT_VERSION);
        }
        const std::string strCommand = strprintf("%s %s/test/functional/test_framework/blockfile.py %s%s",
                                                 CORVANE_TEST_PYTHON, CORVANE_SOURCE_DIR, DATA_DIR, pszName);
        EXPECT_EQ(vExpected, CommandOutputLines(strCommand)) << pszName;
    }
}

// The import of a damaged file finds records by their message start, as this scan does: every block of the main
// chain but the cut-off last one must still be found whole, with height 101 ahead of height 100.
std::vector<uint256> ScanForBlocks(const std::vector<unsigned char>& vch)
{
    std::vector<uint256> vHashes;
    size_t nPos = 0;
    while (nPos + 8 <= vch.size()) {
        const uint32_t nSize = ReadLE32(&vch[nPos + 4]);
        // A candidate needs the message start, a size from 80 to 1000000 and enough bytes left in
        // the file. The last test drops a record that was cut off at the end.
        if (memcmp(&vch[nPos], Regtest().MessageStart(), MESSAGE_START_SIZE) != 0 || nSize < 80 || nSize > 1000000 ||
            nPos + 8 + nSize > vch.size()) {
            // Moves on by one byte, since the size field of a rejected candidate cannot tell where
            // the next record begins.
            nPos++;
            continue;
        }
        try {
            CDataStream ss(vch.begin() + nPos + 8, vch.begin() + nPos + 8 + nSize, SERIALIZE_DISK, CLIENT_VERSION);
            CBlock block;
            ss >> block;
            vHashes.push_back(block.GetHash());
            nPos += 8 + nSize;
        } catch (const std::ios_base::failure&) {
            // The size looked plausible but the bytes did not parse as a block. Skipping nSize
            // bytes here could jump over an intact record inside that span.
            nPos++;
        }
    }
    return vHashes;
}

TEST_F(ChainFixturesTest, DamagedCopyIsWhatItsScriptMakesAndKeepsItsRecords)
{
    CScratchDir dir;
    ASSERT_TRUE(dir.IsValid());
    const std::string strRebuilt = dir.Write("rebuilt.dat", "", 0);
    CommandOutputLines(
        strprintf("%s %smake_damaged.py %s%s %s", CORVANE_TEST_PYTHON, DATA_DIR, DATA_DIR, MAIN_CHAIN, strRebuilt));
    const std::vector<unsigned char> vchDamaged = ReadBytes(DATA_DIR + DAMAGED_COPY);
    EXPECT_EQ(vchDamaged, ReadBytes(strRebuilt));

    const std::vector<CBlock> vMain = ReadFixture(MAIN_CHAIN);
    const std::vector<uint256> vFound = ScanForBlocks(vchDamaged);
    // Gives the place of a main-chain block among the hashes found, or vFound.size() if it is
    // absent. Below that size therefore means found, and equal to it means missing.
    auto Position = [&](size_t nHeight) {
        return std::find(vFound.begin(), vFound.end(), vMain[nHeight - 1].GetHash()) - vFound.begin();
    };
    for (size_t nHeight = 1; nHeight < vMain.size(); nHeight++)
        EXPECT_LT(Position(nHeight), vFound.size()) << "height " << nHeight;
    EXPECT_EQ(vFound.size(), Position(vMain.size())) << "the last record is cut off";
    EXPECT_LT(Position(101), Position(100));
}

} // namespace
