/*
 * Tests how the node picks and switches its best chain, with two fixtures. ChainSelectTest swaps
 * the connect and disconnect steps for fakes that just move chainActive, so bare index entries are
 * enough to drive selection. The fakes, the peer recorder and the signal handlers all write to the
 * last record in vPasses, and the signal that ends a pass opens the next record.
 * ChainSelectFixtureChainTest instead feeds mined blocks from files through full block processing
 * and compares tip, failure marks and coins.
 */
#include "node/chainselect.h"

#include "blockindex_test_util.h"
#include "primitives/key.h"
#include "primitives/pubkey.h"
#include "primitives/streams.h"
#include "util/clientversion.h"
#include "util/ui_interface.h"
#include "util/validationinterface.h"

#include "test/ecc_suite.h"
#include "test/peers_test_util.h"
#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>

#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <set>

namespace {

// Tip steps that only move chainActive; a block in setBad breaks a rule when connected, and is marked failed as
// a real connection would mark it.
std::set<CBlockIndex*> setBad;
// Blocks connected and disconnected in each pass of selection, and what each pass announced to peers.
struct CPassRecord {
    int nConnected = 0;
    int nDisconnected = 0;
    std::vector<uint256> vAnnounced;
    // Stays -1 when a pass announces nothing.
    int nAnnouncedHeight = -1;
    bool fLockFree = false;
};
// The last element is the pass in progress. The fake steps and the recorder write to it without a
// check, so it must exist before selection runs.
std::vector<CPassRecord> vPasses;
// The block in memory each connected entry was handed with (null: none, the steps would read it).
std::map<const CBlockIndex*, const CBlock*> mapConnectedWith;

bool TestConnectTip(CValidationState& state, const CChainParams&, CBlockIndex* pindexNew, const CBlock* pblock)
{
    // Blocks have to arrive in chain order, each on the current tip; a skipped or repeated block
    // shows up here.
    EXPECT_EQ(pindexNew->pprev, chainActive.Tip());
    if (setBad.count(pindexNew)) {
        pindexNew->nStatus |= BLOCK_FAILED_SELF;
        setDirtyBlockIndex.insert(pindexNew);
        // A failed block has to leave the candidates, or selection could choose it again.
        setBlockIndexCandidates.erase(pindexNew);
        return state.Reject(100, false, REJECT_CONSENSUS_INVALID, "bad-test-block");
    }
    chainActive.SetTip(pindexNew);
    vPasses.back().nConnected++;
    mapConnectedWith[pindexNew] = pblock;
    return true;
}

bool TestDisconnectTip(CValidationState&, const CChainParams&, bool)
{
    chainActive.SetTip(chainActive.Tip()->pprev);
    vPasses.back().nDisconnected++;
    return true;
}

const CTipSteps testTipSteps = {TestConnectTip, TestDisconnectTip};

// Records what the peers would be told of the pass's new tip.
class CAnnouncementRecorder : public CTestPeers
{
public:
    // Has to run before the pass's UpdatedBlockTip signal, or the hashes would land in the record
    // of the following pass.
    void AnnounceBlocks(const std::vector<uint256>& vHashes, int nNewHeight) override LOCKS_EXCLUDED(cs_main)
    {
        vPasses.back().vAnnounced = vHashes;
        vPasses.back().nAnnouncedHeight = nNewHeight;
    }
};
CAnnouncementRecorder announcementRecorder;

class ChainSelectTest : public BlockIndexFixture
{
protected:
    void SetUp() override
    {
        BlockIndexFixture::SetUp();
        OpenDatabases();
        // The fixture's blocks are from 2014; the node must not take itself for catching up, or it tells no peer.
        nMaxTipAge = 100 * 365 * 24 * 60 * 60LL;
        SetTipSteps(&testTipSteps);
        SetPeerInterface(&announcementRecorder);
        setBad.clear();
        vPasses.assign(1, CPassRecord());
        m_connTip = uiInterface.NotifyBlockTip.connect(
            [this](bool, const CBlockIndex* pindex) { m_vNotifiedTips.push_back(pindex); });
        // The last notification of a pass closes it; it must come with cs_main free for other threads.
        m_connUpdatedTip = GetMainSignals().UpdatedBlockTip.connect([](const CBlockIndex*) {
            // The lock is tried from another thread because the thread that already holds cs_main
            // might be granted it a second time, which would hide a lock still held.
            vPasses.back().fLockFree = std::async(std::launch::async, [] {
                                           TRY_LOCK(cs_main, lockMain);
                                           return static_cast<bool>(lockMain);
                                       }).get();
            // Opens the record for a pass that may follow, so one unused record is left at the end
            // of a run.
            vPasses.emplace_back();
        });
    }
    void TearDown() override
    {
        m_connTip.disconnect();
        m_connUpdatedTip.disconnect();
        SetPeerInterface(nullptr);
        SetTipSteps(nullptr);
        nMaxTipAge = 24 * 60 * 60;
        BlockIndexFixture::TearDown();
    }

    // Selection over the whole tree; the passes of this call alone are recorded.
    void Activate()
    {
        vPasses.assign(1, CPassRecord());
        m_vNotifiedTips.clear();
        CValidationState state;
        ASSERT_TRUE(ActivateBestChain(state, Params()));
        ASSERT_TRUE(state.IsValid());
        // Drops the unused record opened after the final pass. If no pass took place, this removes
        // the starting record and leaves vPasses empty.
        vPasses.pop_back();
    }

    std::vector<const CBlockIndex*> m_vNotifiedTips;
    boost::signals2::scoped_connection m_connTip;
    boost::signals2::scoped_connection m_connUpdatedTip;
};

TEST_F(ChainSelectTest, ReorganisationConnectsInPassesOfBoundedSize)
{
    struct Case {
        const char* strName;
        int nOld;
        int nNew;
        // Compact target of the new branch: a third of the old one gives blocks of three times the work.
        uint32_t nNewBits;
        std::vector<int> vConnectedPerPass;
    };
    // A pass ends once the new tip has more work than the old one, or after 32 blocks. In the
    // second row 32, 64 and 96 blocks do not beat 99, so the last 4 come in a fourth pass. In the
    // third row three blocks are worth 9 old ones against 10, and the fourth makes it 12; from
    // then on every block is an improvement and gets its own pass.
    const Case cases[] = {
        {"plain extension: a pass per block, each better than the last", 0, 3, 0x1f00ffff, {1, 1, 1}},
        {"100 blocks over 99: passes of 32 until better", 99, 100, 0x1f00ffff, {32, 32, 32, 4}},
        {"heavier branch: better after 4 blocks", 10, 6, 0x1f005555, {4, 1, 1}},
    };
    uint32_t nSalt = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strName);
        CBlockIndex* pindexOldTip;
        CBlockIndex* pindexNewTip;
        {
            LOCK(cs_main);
            // The cases build on each other: the old branch starts at the tip the previous case
            // left. With nOld at 0 that tip is itself the fork point.
            pindexOldTip = c.nOld ? AddChain(Tip(), c.nOld, ++nSalt).back() : Tip();
        }
        Activate();
        ASSERT_EQ(Tip(), pindexOldTip);
        std::vector<CBlockIndex*> vNew;
        {
            LOCK(cs_main);
            CBlockIndex* pindexFork = pindexOldTip->GetAncestor(pindexOldTip->nHeight - c.nOld);
            CBlockHeader header = MakeHeader(pindexFork, ++nSalt);
            // The target is set by hand on the first block alone. The pass counts in the table
            // hold only if the blocks added after it carry the same target.
            header.nBits = c.nNewBits;
            CBlockIndex* pindexFirst = AddToBlockIndex(header);
            ReceiveData(pindexFirst);
            vNew = AddChain(pindexFirst, c.nNew - 1, nSalt);
            vNew.insert(vNew.begin(), pindexFirst);
            pindexNewTip = vNew.back();
        }
        Activate();
        EXPECT_EQ(Tip(), pindexNewTip);

        std::vector<int> vConnected;
        int nTotal = 0;
        for (size_t i = 0; i < vPasses.size(); i++) {
            const CPassRecord& pass = vPasses[i];
            vConnected.push_back(pass.nConnected);
            nTotal += pass.nConnected;
            // The whole old branch comes off in the first pass, before any new block goes on;
            // later passes just add.
            EXPECT_EQ(pass.nDisconnected, i == 0 ? c.nOld : 0);
            EXPECT_TRUE(pass.fLockFree);
            // The newest blocks of the pass, at most eight, oldest first.
            std::vector<uint256> vExpected;
            // For the pass ending at 64 blocks this starts at max(32, 56) = 56 and expects blocks
            // 56 to 63. For the last one, ending at 100 with 4 connected, it starts at max(96, 92)
            // = 96, so blocks of an earlier pass are not announced again.
            for (int n = std::max(nTotal - pass.nConnected, nTotal - 8); n < nTotal; n++)
                vExpected.push_back(vNew[n]->GetBlockHash());
            EXPECT_EQ(pass.vAnnounced, vExpected);
            EXPECT_EQ(pass.nAnnouncedHeight, vNew[nTotal - 1]->nHeight);
        }
        EXPECT_EQ(vConnected, c.vConnectedPerPass);
    }
}

TEST_F(ChainSelectTest, OnEqualWorkTheBlockReceivedFirstWins)
{
    // Both orders are tried, so that neither the order of the headers nor a chance order of hashes
    // or addresses can pass for the rule.
    for (const bool fSecondFirst : {false, true}) {
        SCOPED_TRACE(fSecondFirst);
        CBlockIndex* pindexA;
        CBlockIndex* pindexB;
        {
            LOCK(cs_main);
            CBlockIndex* pindexBase = Tip();
            pindexA = AddHeader(pindexBase, fSecondFirst ? 10 : 20);
            pindexB = AddHeader(pindexBase, fSecondFirst ? 11 : 21);
            // A's header comes first in both rounds; what changes is whose data arrives first, and
            // that decides.
            ReceiveData(fSecondFirst ? pindexB : pindexA);
            ReceiveData(fSecondFirst ? pindexA : pindexB);
            ASSERT_EQ(pindexA->nChainWork, pindexB->nChainWork);
        }
        Activate();
        EXPECT_EQ(Tip(), fSecondFirst ? pindexB : pindexA);
    }
}

TEST_F(ChainSelectTest, InvalidBlockLeavesTheTipAtItsParentAndFailsItsDescendants)
{
    std::vector<CBlockIndex*> vChain;
    {
        LOCK(cs_main);
        // Indexes 0 to 39, with the bad block at 19: 19 good blocks come before it and 20
        // descendants after it.
        vChain = AddChain(Tip(), 40);
        setBad.insert(vChain[19]);
    }
    Activate();
    LOCK(cs_main);
    EXPECT_EQ(chainActive.Tip(), vChain[18]);
    EXPECT_TRUE(vChain[19]->nStatus & BLOCK_FAILED_SELF);
    // The descendants were not tried themselves, so they carry the ancestor mark and not the mark
    // of a block that broke a rule.
    for (size_t i = 20; i < vChain.size(); i++)
        EXPECT_TRUE(vChain[i]->nStatus & BLOCK_FAILED_ANCESTOR) << i;
    // This is the failed entry with the most work, the end of the branch, and not the block that
    // caused the failure.
    EXPECT_EQ(pindexBestInvalid, vChain.back());
    // The tip remains a candidate itself. Entries with less work than it and failed ones must be
    // gone, so exactly one is left.
    EXPECT_EQ(setBlockIndexCandidates, (std::set<CBlockIndex*, CBlockIndexWorkComparator>{vChain[18]}));
}

TEST_F(ChainSelectTest, CandidateWithAnAncestorLackingDataWaitsForIt)
{
    std::vector<CBlockIndex*> vChain;
    {
        LOCK(cs_main);
        vChain = AddChain(Tip(), 5);
        // The data of the second block was pruned after it arrived.
        vChain[1]->nStatus &= ~BLOCK_HAVE_DATA;
        fHavePruned = true;
    }
    Activate();
    {
        LOCK(cs_main);
        // The complete blocks above the gap do not help: the chain stops at the last block
        // reachable without it.
        EXPECT_EQ(chainActive.Tip(), vChain[0]);
        // The map is keyed by parent: blocks 2, 3 and 4 wait under blocks 1, 2 and 3.
        for (int i = 2; i < 5; i++)
            EXPECT_EQ(mapBlocksUnlinked.count(vChain[i - 1]), 1u) << i;
        vChain[1]->nStatus |= BLOCK_HAVE_DATA;
        // One arrival frees the whole run, grandchildren included, and not just the direct child
        // of the block that was lacking.
        ReceiveData(vChain[1]);
        EXPECT_TRUE(mapBlocksUnlinked.empty());
    }
    Activate();
    EXPECT_EQ(Tip(), vChain.back());
}

TEST_F(ChainSelectTest, InvalidateAndReconsider)
{
    std::vector<CBlockIndex*> vMain;
    std::vector<CBlockIndex*> vSide;
    {
        LOCK(cs_main);
        vMain = AddChain(Tip(), 5);
        // The side branch forks after the first main block, so from that common block it has 2
        // blocks against main's 4.
        vSide = AddChain(vMain[0], 2, 1);
    }
    Activate();
    ASSERT_EQ(Tip(), vMain[4]);

    const auto invalidate = [this](CBlockIndex* pindex) {
        m_vNotifiedTips.clear();
        // The disconnect step counts in vPasses.back(), and an earlier Activate may have left the
        // list empty.
        vPasses.assign(1, CPassRecord());
        CValidationState state;
        LOCK(cs_main);
        EXPECT_TRUE(InvalidateBlock(state, Params(), pindex));
        // Exactly one notification is expected, naming the parent of the invalidated block, even
        // when that block is off the active chain and the tip has not moved.
        EXPECT_EQ(m_vNotifiedTips, std::vector<const CBlockIndex*>{pindex->pprev});
    };
    // A block off the active chain: marked, nothing disconnected.
    invalidate(vSide[0]);
    EXPECT_EQ(Tip(), vMain[4]);
    EXPECT_TRUE(vSide[0]->nStatus & BLOCK_FAILED_SELF);

    invalidate(vMain[2]);
    EXPECT_EQ(Tip(), vMain[1]);
    // Main is cut back to two blocks and the side branch is still marked failed, so selection
    // finds nothing better.
    Activate();
    EXPECT_EQ(Tip(), vMain[1]);
    for (int i = 3; i < 5; i++)
        EXPECT_TRUE(vMain[i]->nStatus & BLOCK_FAILED_ANCESTOR) << i;

    {
        LOCK(cs_main);
        // Clearing a block also clears its failed ancestors: the reset names the second side
        // block, and the first loses its mark too. The side branch then wins with three blocks in
        // all against two.
        EXPECT_TRUE(ResetBlockFailureFlags(vSide[1]));
        EXPECT_EQ(vSide[0]->nStatus & BLOCK_FAILED_MASK, 0u);
    }
    Activate();
    EXPECT_EQ(Tip(), vSide[1]);

    {
        LOCK(cs_main);
        // Here the reset works upwards, to the descendants of the block named. With no failed
        // entry left the best invalid pointer is null, and five blocks beat three again.
        ResetBlockFailureFlags(vMain[2]);
        EXPECT_EQ(pindexBestInvalid, nullptr);
    }
    Activate();
    EXPECT_EQ(Tip(), vMain[4]);
}

TEST_F(ChainSelectTest, HeaderTipIsNotifiedOncePerChange)
{
    std::vector<const CBlockIndex*> vHeaders;
    boost::signals2::scoped_connection conn = uiInterface.NotifyHeaderTip.connect(
        [&vHeaders](bool, const CBlockIndex* pindex) { vHeaders.push_back(pindex); });
    // The first call uses up any change left over from the setup, so the next one must stay
    // silent.
    NotifyHeaderTip();
    vHeaders.clear();
    NotifyHeaderTip();
    EXPECT_TRUE(vHeaders.empty());
    CBlockIndex* pindexHeader;
    {
        LOCK(cs_main);
        // A header without block data is enough to move the header tip.
        pindexHeader = AddHeader(Tip());
    }
    NotifyHeaderTip();
    NotifyHeaderTip();
    EXPECT_EQ(vHeaders, std::vector<const CBlockIndex*>{pindexHeader});
}

// The committed regtest chains (test/functional/data), mined for real, go through block processing with the real
// tip steps: blocks are checked, stored, connected, found invalid and reorganised.
class ChainSelectFixtureChainTest : public WithECC<ChainStateFixture>
{
protected:
    void SetUp() override
    {
        ChainStateFixture::SetUp();
        OpenDatabases();
        fCheckBlockIndex = true;
        mempool.SetChainRules(&m_poolRules);
    }
    void TearDown() override
    {
        // The pool holds a pointer to a member of this fixture, so it must be cleared before the
        // fixture is destroyed.
        mempool.SetChainRules(nullptr);
        fCheckBlockIndex = false;
        ChainStateFixture::TearDown();
    }

    static std::vector<CBlock> ReadChain(const std::string& strName)
    {
        const std::string strPath = std::string(CORVANE_SOURCE_DIR) + "/test/functional/data/" + strName;
        std::ifstream file(strPath, std::ios::binary);
        CDataStream ss(std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {}), SERIALIZE_DISK,
                       CLIENT_VERSION);
        std::vector<CBlock> vBlocks;
        while (!ss.empty()) {
            unsigned char magic[MESSAGE_START_SIZE];
            uint32_t nSize;
            ss.read(reinterpret_cast<char*>(magic), sizeof(magic));
            // Each record is the network's magic bytes, a 32-bit size and the block. The size is
            // read just to move past it; the block's own encoding tells where it ends.
            ss >> nSize;
            EXPECT_EQ(memcmp(magic, Params().MessageStart(), sizeof(magic)), 0) << strPath;
            vBlocks.emplace_back();
            ss >> vBlocks.back();
        }
        // A file that cannot be opened reads as an empty stream, so the loop does not run and this
        // check reports the path.
        EXPECT_FALSE(vBlocks.empty()) << strPath;
        return vBlocks;
    }

    // True means the block was taken in, not that it became part of the chain: a block that fails
    // while being connected still gives true, so callers must look at the tip or the status as
    // well.
    static bool Process(const CBlock& block, CValidationState& state)
    {
        return ProcessNewBlock(state, Params(), nullptr, &block, true, nullptr, true);
    }

    static const CBlockIndex* Tip()
    {
        LOCK(cs_main);
        return chainActive.Tip();
    }

    static unsigned int Status(const CBlock& block)
    {
        LOCK(cs_main);
        // Throws if the block's header never reached the index. The check on the block with the
        // wrong root relies on this: its header is known although the block was refused.
        return mapBlockIndex.at(block.GetHash())->nStatus;
    }

    EmptyPoolChainRules m_poolRules;
};

TEST_F(ChainSelectFixtureChainTest, MainChainInvalidBlocksSideBranchInvalidatedAndReconsidered)
{
    CValidationState state;
    // The genesis block goes in first because the chain files build on it.
    ASSERT_TRUE(Process(Params().GenesisBlock(), state));
    const std::vector<CBlock> vMain = ReadChain("chain-main.dat");
    for (const CBlock& block : vMain)
        ASSERT_TRUE(Process(block, state)) << FormatStateMessage(state);
    ASSERT_EQ(Tip()->GetBlockHash(), vMain.back().GetHash());
    ASSERT_EQ(Tip()->nHeight, 120);

    // Breaks a rule only when connected: marked failed, the tip stays.
    const CBlock blockBadAmount = ReadChain("chain-bad-cb-amount.dat").at(0);
    EXPECT_TRUE(Process(blockBadAmount, state));
    EXPECT_TRUE(Status(blockBadAmount) & BLOCK_FAILED_SELF);
    EXPECT_EQ(Tip()->GetBlockHash(), vMain.back().GetHash());

    // Perhaps damaged in transit: refused, not marked.
    const CBlock blockBadRoot = ReadChain("chain-bad-txnmrklroot.dat").at(0);
    CValidationState stateRoot;
    EXPECT_FALSE(Process(blockBadRoot, stateRoot));
    EXPECT_EQ(stateRoot.GetReason(), "bad-txnmrklroot");
    EXPECT_EQ(Status(blockBadRoot) & BLOCK_FAILED_MASK, 0u);

    // Six blocks against five since the fork: the node reorganises to the side branch.
    const std::vector<CBlock> vSide = ReadChain("chain-side.dat");
    // The fork is at height 115: main covers 116 to 120 and the side branch 116 to 121, so just
    // its sixth block gives it more work.
    for (const CBlock& block : vSide)
        ASSERT_TRUE(Process(block, state)) << FormatStateMessage(state);
    EXPECT_EQ(Tip()->GetBlockHash(), vSide.back().GetHash());
    EXPECT_EQ(Tip()->nHeight, 121);

    // Invalidating the branch's first block takes it all off again; reconsidering it brings it back.
    CBlockIndex* pindexSideFirst;
    {
        LOCK(cs_main);
        pindexSideFirst = mapBlockIndex.at(vSide.front().GetHash());
        ASSERT_TRUE(InvalidateBlock(state, Params(), pindexSideFirst));
        // Invalidating stops at the fork. Main's five blocks are not put back until
        // ActivateBestChain runs below, which returns the tip to height 120.
        EXPECT_EQ(chainActive.Height(), 115);
    }
    ASSERT_TRUE(ActivateBestChain(state, Params()));
    EXPECT_EQ(Tip()->GetBlockHash(), vMain.back().GetHash());
    {
        LOCK(cs_main);
        ResetBlockFailureFlags(pindexSideFirst);
    }
    ASSERT_TRUE(ActivateBestChain(state, Params()));
    EXPECT_EQ(Tip()->GetBlockHash(), vSide.back().GetHash());
    LOCK(cs_main);
    // The coin view must have followed every disconnect and connect, ending at the same block as
    // the active chain.
    EXPECT_EQ(pcoinsTip->GetBestBlock(), vSide.back().GetHash());
}

TEST_F(ChainSelectTest, BlocksAtHandAreConnectedFromMemory)
{
    std::vector<CBlockIndex*> vChain;
    {
        LOCK(cs_main);
        vChain = AddChain(Tip(), 3, 7);
    }
    // The first two were just stored and are still in memory; the last is the one just received.
    BlocksAtHand atHand;
    // Plain pointers are kept because the map lets go of its blocks as they are connected.
    // Afterwards they serve just for comparing addresses and must not be followed.
    std::vector<const CBlock*> vpStored;
    for (int i = 0; i < 2; i++) {
        atHand[vChain[i]->GetBlockHash()] = std::make_shared<const CBlock>(vChain[i]->GetBlockHeader());
        vpStored.push_back(atHand[vChain[i]->GetBlockHash()].get());
    }
    const CBlock blockLast(vChain[2]->GetBlockHeader());
    // The map is shared by the tests, and entries of an earlier one could otherwise be mistaken
    // for this run's.
    mapConnectedWith.clear();
    CValidationState state;
    ASSERT_TRUE(ActivateBestChain(state, Params(), &blockLast, &atHand));
    EXPECT_EQ(Tip(), vChain[2]);
    // The address must be that of the very object handed in; a null pointer here would mean the
    // block was left to be read back from storage.
    EXPECT_EQ(mapConnectedWith[vChain[0]], vpStored[0]);
    EXPECT_EQ(mapConnectedWith[vChain[1]], vpStored[1]);
    EXPECT_EQ(mapConnectedWith[vChain[2]], &blockLast);
    // Connected blocks are let go of: a long run holds only the blocks still to come.
    EXPECT_TRUE(atHand.empty());
}

} // namespace
