/*
 * Runs the per-peer state kept under cs_main through misbehaviour scores, block requests in flight
 * and the flags set by a compact block message. The fixture registers two peers before each test
 * and finalizes whichever are left afterwards. Tests ask a peer for a block through AskFor, then
 * compare that peer's own counters with the process-wide mapBlocksInFlight and
 * nPeersWithValidatedDownloads, which must agree after every step. Since those globals outlive a
 * test, a peer left registered would carry its requests into the next one.
 */
#include "net/nodestate.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "net/msghandlers.h"
#include "net/node.h"
#include "primitives/streams.h"
#include "test/net_test_util.h"
#include "util/util.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class NodeStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 2; i++) {
            vNodes.emplace_back(new CNode(
                INVALID_SOCKET, CAddress(ParseService("10.0.0." + std::to_string(i + 1) + ":31242"), NODE_NETWORK), "",
                true));
            InitializeNode(vNodes.back()->GetId(), vNodes.back().get());
        }
    }
    void TearDown() override
    {
        // A test may have finalized a peer itself, so the state is looked up first. Finalizing
        // also takes the peer's requests out of the shared map.
        for (const auto& pnode : vNodes) {
            LOCK(cs_main);
            if (GetNodeState(pnode->GetId()) != nullptr) FinalizeNode(pnode->GetId());
        }
        // The threshold is a process-wide argument, so later tests would otherwise inherit
        // whatever a test set here.
        ForceSetArg("-banscore", "100");
    }
    NodeId Id(int n) const { return vNodes[n]->GetId(); }
    // The pointer is dereferenced unchecked, so peer n must still be registered: after
    // FinalizeNode(Id(1)), State(1) may not be called.
    CNodeState& State(int n) EXCLUSIVE_LOCKS_REQUIRED(cs_main) { return *GetNodeState(Id(n)); }
    // Asks peer n for the block, under regtest's rules; pindex is its header when known.
    bool AskFor(int n, const uint256& hash, const CBlockIndex* pindex = nullptr, QueuedBlockIter* pit = nullptr)
        EXCLUSIVE_LOCKS_REQUIRED(cs_main)
    {
        // True means a new request was recorded, false that this same peer already has the block
        // in flight. In both cases a non-null pit receives the request.
        return MarkBlockAsInFlight(Id(n), hash, Params("regtest").GetConsensus(), pindex, pit);
    }

    // Owns the nodes. The fixture is destroyed after TearDown, so each node outlives the state
    // registered for it.
    std::vector<std::unique_ptr<CNode>> vNodes;
};

} // namespace

TEST_F(NodeStateTest, BanIsPendingOnlyWhenTheThresholdIsCrossed)
{
    const struct {
        const char* pszBanScore;
        int nFirst, nSecond;
        bool fPendingAfterFirst, fPendingAfterSecond;
    } cases[] = {
        {"100", 90, 20, false, true},  // 90 -> 110 crosses
        {"100", 110, 10, true, false}, // already above: the second raise only logs
        {"50", 50, 0, true, false},    // the threshold itself counts; +0 changes nothing
        {"100", 99, 0, false, false},
    };
    for (const auto& c : cases) {
        LOCK(cs_main);
        ForceSetArg("-banscore", c.pszBanScore);
        CNodeState& state = State(0);
        // All cases use the same peer, so score and flag start from zero each time.
        state.nMisbehaviorScore = 0;
        state.fBanPending = false;
        Misbehaving(Id(0), c.nFirst);
        EXPECT_EQ(state.fBanPending, c.fPendingAfterFirst) << c.nFirst;
        // Clearing the flag between the raises shows what the second one does alone: from 110 to
        // 120 with a threshold of 100 nothing is crossed, and the flag stays false.
        state.fBanPending = false;
        Misbehaving(Id(0), c.nSecond);
        EXPECT_EQ(state.fBanPending, c.fPendingAfterSecond) << c.nFirst << " + " << c.nSecond;
        EXPECT_EQ(state.nMisbehaviorScore, c.nFirst + c.nSecond);
    }
    LOCK(cs_main);
    Misbehaving(-12345, 100); // an unknown peer is ignored
}

TEST_F(NodeStateTest, ABlockIsInFlightFromOnePeerAtATime)
{
    CBlockIndex index;
    // The height is what the peer's statistics should report for the block in flight.
    index.nHeight = 7;
    const uint256 hash = uint256S("1234");

    LOCK(cs_main);
    EXPECT_TRUE(AskFor(0, hash, &index));
    EXPECT_FALSE(AskFor(0, hash, &index)) << "already in flight from the same peer";
    EXPECT_EQ(State(0).nBlocksInFlightCount, 1);
    // This counts peers, not blocks, and only those with a request whose header is known. Moving
    // the block takes one peer off and adds the other, so it stays at 1.
    EXPECT_EQ(nPeersWithValidatedDownloads, 1);

    // Asking the second peer moves the request.
    EXPECT_TRUE(AskFor(1, hash, &index));
    EXPECT_EQ(State(0).nBlocksInFlightCount, 0);
    EXPECT_EQ(State(0).nBlocksInFlightValidHeaders, 0);
    EXPECT_EQ(State(1).nBlocksInFlightCount, 1);
    EXPECT_EQ(nPeersWithValidatedDownloads, 1);
    EXPECT_EQ(mapBlocksInFlight.at(hash).first, Id(1));

    CNodeStateStats stats;
    ASSERT_TRUE(GetNodeStateStats(Id(1), stats));
    EXPECT_EQ(stats.vInFlightHeights, std::vector<int>{7});
    // No headers came from this peer, so the field holds -1 instead of a height.
    EXPECT_EQ(stats.nSyncedHeaders, -1);

    // The peer leaves: nothing of its requests stays behind.
    FinalizeNode(Id(1));
    EXPECT_TRUE(mapBlocksInFlight.empty());
    EXPECT_EQ(nPeersWithValidatedDownloads, 0);
    EXPECT_FALSE(MarkBlockAsReceived(hash));
    CNodeStateStats none;
    EXPECT_FALSE(GetNodeStateStats(Id(1), none));
}

TEST_F(NodeStateTest, ReceivingTheFirstBlockRestartsTheDownloadClock)
{
    const uint256 hashA = uint256S("a1");
    const uint256 hashB = uint256S("b2");
    LOCK(cs_main);
    ASSERT_TRUE(AskFor(0, hashA));
    ASSERT_TRUE(AskFor(0, hashB));
    EXPECT_EQ(nPeersWithValidatedDownloads, 0) << "requests without a header are not validated downloads";
    // 1 and 5 are marker values, low enough that any clock reading is greater. Receiving hashB,
    // second in the queue, clears the stall time but leaves the 1; receiving hashA, at the front,
    // replaces it.
    State(0).nDownloadStartMicros = 1;
    State(0).nStallStartMicros = 5;
    ASSERT_TRUE(MarkBlockAsReceived(hashB));
    EXPECT_EQ(State(0).nDownloadStartMicros, 1) << "a later block leaves the clock";
    EXPECT_EQ(State(0).nStallStartMicros, 0);
    ASSERT_TRUE(MarkBlockAsReceived(hashA));
    EXPECT_GT(State(0).nDownloadStartMicros, 1) << "the first block moves it to now";
}

TEST_F(NodeStateTest, OnlyACompactRequestGetsAReconstructionState)
{
    const uint256 hashWhole = uint256S("c3");
    const uint256 hashCompact = uint256S("d4");
    LOCK(cs_main);
    ASSERT_TRUE(AskFor(0, hashWhole));
    EXPECT_FALSE(mapBlocksInFlight.at(hashWhole).second->pPartialBlock) << "a whole block needs none";

    // Passing an iterator is what makes the request a compact one.
    QueuedBlockIter it;
    ASSERT_TRUE(AskFor(0, hashCompact, nullptr, &it));
    EXPECT_EQ(it->hashBlock, hashCompact);
    ASSERT_TRUE(it->pPartialBlock);
    const PartiallyDownloadedBlock* pPartial = it->pPartialBlock.get();

    // Asked again of the same peer: the existing request comes back, its state untouched.
    QueuedBlockIter itAgain;
    EXPECT_FALSE(AskFor(0, hashCompact, nullptr, &itAgain));
    EXPECT_EQ(itAgain->pPartialBlock.get(), pPartial);
    EXPECT_EQ(State(0).nBlocksInFlightCount, 2);

    // Moved to another peer, the request starts afresh.
    QueuedBlockIter itOther;
    // After the move, it and itAgain refer to a request the first peer no longer has, so only
    // itOther is read from here on.
    ASSERT_TRUE(AskFor(1, hashCompact, nullptr, &itOther));
    EXPECT_EQ(State(0).nBlocksInFlightCount, 1);
    EXPECT_EQ(mapBlocksInFlight.at(hashCompact).second, itOther);
    EXPECT_TRUE(itOther->pPartialBlock);
}

TEST_F(NodeStateTest, SendCmpctSetsTheFlagsOnlyForVersionOne)
{
    const struct {
        bool fAnnounce;
        uint64_t nVersion;
        bool fSendsCmpct, fWantsCmpctAnnounce;
    } cases[] = {
        {true, 2, false, false}, // an unknown version changes nothing
        {true, 1, true, true},
        {false, 2, true, true},  // nor does it undo anything
        {false, 1, true, false}, // announcing off again; serving stays
    };
    // The rows run in order on one peer without a reset, so each expects the flags its
    // predecessors left: row three keeps the true values set by row two.
    for (const auto& c : cases) {
        CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
        // The message carries the announce flag first and the 64-bit version after it.
        ss << c.fAnnounce << c.nVersion;
        EXPECT_TRUE(ProcessSendCmpct(vNodes[0].get(), ss));
        LOCK(cs_main);
        EXPECT_EQ(State(0).fSendsCmpct, c.fSendsCmpct) << c.fAnnounce << " " << c.nVersion;
        EXPECT_EQ(State(0).fWantsCmpctAnnounce, c.fWantsCmpctAnnounce) << c.fAnnounce << " " << c.nVersion;
    }
}
