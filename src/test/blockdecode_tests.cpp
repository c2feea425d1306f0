/*
 * Drives serialized blocks through decode jobs, run by hand or by pool threads, and checks that
 * the result equals what plain deserialization gives, or what ProcessBlock does without a job. The
 * fixture builds sibling blocks on genesis and gives each run a peer of its own, whose rejects,
 * score and block index entry are condensed into one comparable value. A job gets its payload
 * first, is run, and is then taken with a stream equal to that payload; some tests leave out the
 * run or stop the pool in between. The last test goes through a node's receive path instead, where
 * the job hangs on the network message.
 */
#include "net/blockdecode.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "net/msghandlers.h"
#include "net/node.h"
#include "net/nodestate.h"
#include "net/protocol.h"
#include "node/blockstorage.h"
#include "node/validation.h"
#include "primitives/hash.h"
#include "test/connect_fixture.h"
#include "test/net_test_util.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Jobs hand their block only to a stream equal to the one they copied, version included, so every
// payload is written with the same type and version here.
CDataStream Payload(const CBlock& block)
{
    CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    ss << block;
    return ss;
}

// What ProcessBlock did for one payload: what it threw, the reject it sent, the score it gave, what was stored.
struct COutcome {
    std::string strThrown;
    std::string strReject;
    int nScore = 0;
    // Stays 0 when the block has no index entry; fKnown tells that apart from an entry whose
    // status is 0.
    uint32_t nStatus = 0;
    bool fKnown = false;
    // The stored block reads back as the one sent.
    bool fReadsBack = false;
    // Compares every field. One added to the struct has to be added here too, or two runs that
    // differ in it would still count as alike.
    bool operator==(const COutcome& o) const
    {
        return strThrown == o.strThrown && strReject == o.strReject && nScore == o.nScore && nStatus == o.nStatus &&
               fKnown == o.fKnown && fReadsBack == o.fReadsBack;
    }
};

// Lets gtest print both outcomes when a comparison fails, instead of their raw bytes.
std::ostream& operator<<(std::ostream& os, const COutcome& o)
{
    return os << "thrown '" << o.strThrown << "' reject '" << o.strReject << "' score " << o.nScore << " status "
              << o.nStatus << " known " << o.fKnown << " reads back " << o.fReadsBack;
}

// Staked blocks after genesis, each on coins of its own so that siblings differ; a peer of its own per run.
class BlockDecodeTest : public ConnectFixture
{
protected:
    void TearDown() override
    {
        // An ASSERT that ends a test early skips the test's own Stop, so the shared pool is
        // stopped here, before the peers it may hold jobs for are destroyed.
        BlockDecodePool().Stop();
        for (const auto& pnode : m_vNodes) {
            // The lock covers the lookup alone and is released before FinalizeNode is called. A
            // peer whose state is already gone is skipped.
            bool fState;
            {
                LOCK(cs_main);
                fState = GetNodeState(pnode->GetId()) != nullptr;
            }
            if (fState) FinalizeNode(pnode->GetId());
        }
        m_vNodes.clear();
        ConnectFixture::TearDown();
    }

    // Every call seeds new coins, so two calls with the same argument give blocks that differ in
    // hash but share parent and time. Each extra transaction spends 2 coins and pays out 1,
    // leaving 1 as fee.
    CBlock Block(int nExtraTxs = 0)
    {
        LOCK(cs_main);
        const CTransaction stake = m_builder->SeedCoins({20 * ONE_COIN}, m_builder->scriptKeyHash, 1);
        std::vector<CTransaction> vtx;
        for (int i = 0; i < nExtraTxs; i++) {
            const CTransaction coins = m_builder->SeedCoins({2 * ONE_COIN}, m_builder->scriptKeyHash, 1);
            vtx.emplace_back(m_builder->Spend({{coins, 0}}, {CTxOut(ONE_COIN, m_builder->scriptKeyHash)}));
        }
        return m_builder->StakeBlock(m_pindexGenesis, TEST_CHAIN_TIME + TEST_BLOCK_SPACING, stake, 0, ONE_COIN, vtx);
    }

    // The fixture owns the node, so the pointer returned is good until TearDown. InitializeNode
    // registers the state that GetNodeState later finds under the same id.
    CNode* NewPeer()
    {
        m_vNodes.emplace_back(
            new CNode(INVALID_SOCKET, CAddress(ParseService("10.0.0.1:31242"), NODE_NETWORK), "", true));
        CNode* pnode = m_vNodes.back().get();
        InitializeNode(pnode->GetId(), pnode);
        return pnode;
    }

    // Runs the payload through ProcessBlock for a fresh peer, with the job given, as a block of a run that is stored
    // and connected later: the tip stays genesis, so that every sibling is worth storing and is checked.
    COutcome Process(CDataStream payload, CBlockDecodeJob* pjob, const uint256& hash)
    {
        CNode* pnode = NewPeer();
        pnode->fDeferBlockActivation = true;
        COutcome outcome;
        // An exception is kept as part of the outcome, so that the rejects, score and index entry
        // are still collected for a payload that does not decode.
        try {
            ProcessBlock(pnode, payload, Params(), pjob);
        } catch (const std::exception& e) {
            outcome.strThrown = e.what();
        }
        {
            LOCK(pnode->cs_sendQueue);
            for (const CSerializedMessage& msg : pnode->vSendQueue) {
                // Takes every queued message for a reject: the header is skipped, then command,
                // one raw code byte and reason are read. Code 16 for a "block" message comes out
                // as "block/16/reason;", with the byte written as digits. Any other kind of
                // message in the queue would be misread here.
                CDataStream ss(msg.begin() + CMessageHeader::HEADER_SIZE, msg.end(), SERIALIZE_NETWORK,
                               PROTOCOL_VERSION);
                std::string strCommand, strReason;
                unsigned char nCode = 0;
                ss >> strCommand >> nCode >> strReason;
                outcome.strReject += strCommand + "/" + std::to_string(nCode) + "/" + strReason + ";";
            }
        }
        LOCK(cs_main);
        // The state is used without a null check, which relies on NewPeer having registered it.
        // The lock is held to the end because the index entry is read under it as well.
        outcome.nScore = GetNodeState(pnode->GetId())->nMisbehaviorScore;
        const CBlockIndex* pindex = LookupBlockIndex(hash);
        outcome.fKnown = pindex != nullptr;
        if (pindex != nullptr) outcome.nStatus = pindex->nStatus;
        CBlock blockRead;
        // The disk is read only when an entry exists and claims to have data, so an unknown or
        // rejected block simply gives false.
        outcome.fReadsBack = pindex != nullptr && (pindex->nStatus & BLOCK_HAVE_DATA) &&
                             ReadBlockFromDisk(blockRead, pindex, Params().GetConsensus()) &&
                             blockRead.GetHash() == hash;
        return outcome;
    }

    // Held by pointer, so that nodes stay where they are when the vector grows.
    std::vector<std::unique_ptr<CNode>> m_vNodes;
};

} // namespace

TEST_F(BlockDecodeTest, ThePoolHandsOverTheBlockTheMessageWouldDecodeTo)
{
    const CBlock valid = Block(3);
    CBlock badRoot = Block();
    badRoot.hashMerkleRoot = uint256();
    CBlock badSig = Block();
    // Flipping one bit keeps the signature's length, so the block still decodes and only the
    // signature check can fail.
    badSig.vchBlockSig.back() ^= 1;
    CDataStream truncated = Payload(valid);
    // Cutting the last byte makes decoding run out of data at the very end, after all the
    // transactions have been read.
    truncated.resize(truncated.size() - 1);
    CDataStream trailing = Payload(valid);
    trailing << uint8_t{0x42};

    const struct {
        const char* pszName;
        CDataStream payload;
        // Whether Take hands over a block at all.
        bool fDecoded;
        // Whether that block is marked as checked and comes with its disk record. A bad root or
        // signature decodes but gets neither, which leaves the verdict to the caller.
        bool fCheckedAlone;
    } cases[] = {
        {"valid", Payload(valid), true, true},           {"bad Merkle root", Payload(badRoot), true, false},
        {"bad signature", Payload(badSig), true, false}, {"truncated", truncated, false, false},
        {"a byte past the block", trailing, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const size_t nSize = c.payload.size();
        // Run here as a pool thread would, so that the job is done before it is taken.
        CBlockDecodeJob job(c.payload);
        CBlockDecodeJob* pjob = &job;
        pjob->Run(Params());
        // Another stream than the one the job copied gets nothing.
        CDataStream other(c.payload.begin(), c.payload.end(), SERIALIZE_NETWORK, PROTOCOL_VERSION + 1);
        // The bytes are equal and only the version differs by one. The refusal must not use the
        // job up, since the Take with the right stream still has to succeed.
        EXPECT_EQ(pjob->Take(other), nullptr);
        std::shared_ptr<const CDataStream> pssRecord;
        const std::shared_ptr<const CBlock> pblock = pjob->Take(c.payload, &pssRecord);
        ASSERT_EQ(pblock != nullptr, c.fDecoded);
        // Only a block that may be stored comes with its record, byte for byte the one storing would make.
        ASSERT_EQ(pssRecord != nullptr, c.fCheckedAlone);
        // The stream is left unread for the caller.
        EXPECT_EQ(c.payload.size(), nSize);
        if (!pblock) continue;
        CBlock expected;
        // Decodes a temporary copy, so the payload in the table keeps its read position and can be
        // taken again below.
        CDataStream(c.payload) >> expected;
        EXPECT_EQ(pblock->GetHash(), expected.GetHash());
        EXPECT_EQ(pblock->vtx.size(), expected.vtx.size());
        EXPECT_EQ(pblock->vchBlockSig, expected.vchBlockSig);
        EXPECT_EQ(pblock->fCheckedAlone, c.fCheckedAlone);
        // The job sets only the mark for the checks it made on the block alone; the mark for the
        // full check must stay unset.
        EXPECT_FALSE(pblock->fChecked);
        if (pssRecord) {
            EXPECT_EQ(pssRecord->str(), SerializeBlockRecord(expected, Params().MessageStart()).str());
        }
        // Taken once.
        EXPECT_EQ(pjob->Take(c.payload), nullptr);
    }
}

// The first run passes a null job, the second one that has already been run. Whole outcomes can be
// compared across two different blocks because no hash goes into them.
TEST_F(BlockDecodeTest, ProcessBlockEndsAlikeWithAndWithoutThePool)
{
    // Each case twice, on blocks alike but distinct, so that neither run sees the other's block.
    enum Kind { VALID, BAD_ROOT, BAD_SIG, TRUNCATED };
    const struct {
        const char* pszName;
        Kind kind;
    } cases[] = {{"valid", VALID}, {"bad Merkle root", BAD_ROOT}, {"bad signature", BAD_SIG}, {"truncated", TRUNCATED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        COutcome outcomes[2];
        for (int nRun = 0; nRun < 2; nRun++) {
            CBlock block = Block(2);
            if (c.kind == BAD_ROOT) block.hashMerkleRoot = uint256();
            if (c.kind == BAD_SIG) block.vchBlockSig.back() ^= 1;
            CDataStream payload = Payload(block);
            if (c.kind == TRUNCATED) payload.resize(payload.size() - 1);
            std::unique_ptr<CBlockDecodeJob> pjob;
            if (nRun == 1) {
                pjob.reset(new CBlockDecodeJob(payload));
                pjob->Run(Params());
            }
            outcomes[nRun] = Process(payload, pjob.get(), block.GetHash());
            // Equal outcomes alone would also pass if both runs went wrong in the same way, so
            // each run is held to its kind: a valid block is stored, a bad root or signature is
            // rejected, a truncated payload throws.
            EXPECT_EQ(outcomes[nRun].fReadsBack, c.kind == VALID) << nRun;
            EXPECT_EQ(!outcomes[nRun].strReject.empty(), c.kind == BAD_ROOT || c.kind == BAD_SIG) << nRun;
            EXPECT_EQ(!outcomes[nRun].strThrown.empty(), c.kind == TRUNCATED) << nRun;
        }
        EXPECT_EQ(outcomes[0], outcomes[1]);
    }
}

TEST_F(BlockDecodeTest, AJobNotStartedIsCancelledAndTheCallerDecodes)
{
    const CBlock block = Block();
    CBlockDecodePool pool;
    // With no threads nothing ever starts the job, so the cancellation does not depend on timing.
    pool.Start(Params(), 0);
    std::shared_ptr<CBlockDecodeJob> pjob = pool.Submit(Payload(block));
    ASSERT_TRUE(pjob != nullptr);
    // Taking a job that has not begun returns null at once instead of waiting, and cancels it.
    EXPECT_EQ(pjob->Take(Payload(block)), nullptr);
    // A thread reaching it later finds nothing to do.
    pjob->Run(Params());
    EXPECT_EQ(pjob->Take(Payload(block)), nullptr);

    // ProcessBlock decodes a cancelled job's payload itself.
    pjob = pool.Submit(Payload(block));
    const COutcome outcome = Process(Payload(block), pjob.get(), block.GetHash());
    EXPECT_TRUE(outcome.strThrown.empty()) << outcome;
    EXPECT_TRUE(outcome.fKnown) << outcome;
}

TEST_F(BlockDecodeTest, StopWithJobsQueuedLeavesEveryJobTakeableAndFreesThemWithTheirMessages)
{
    // Twenty extra transactions make each decode longer, and so make it likelier that Stop finds
    // jobs still queued. The checks hold however many were finished.
    const CDataStream payload = Payload(Block(20));
    CBlockDecodePool pool;
    pool.Start(Params());
    std::vector<std::shared_ptr<CBlockDecodeJob>> vJobs;
    for (int i = 0; i < 50; i++)
        vJobs.push_back(pool.Submit(payload));
    pool.Stop();
    // Weak pointers watch the jobs without keeping them alive.
    std::vector<std::weak_ptr<CBlockDecodeJob>> vWeak(vJobs.begin(), vJobs.end());
    // Some were decoded, the rest are cancelled; none is waited for forever.
    for (size_t i = 0; i < vJobs.size(); i += 2) {
        const std::shared_ptr<const CBlock> pblock = vJobs[i]->Take(payload);
        EXPECT_TRUE(pblock == nullptr || pblock->fCheckedAlone);
    }
    // These were the test's own references. A job that survives this is still held by the pool or
    // one of its threads.
    vJobs.clear();
    for (const auto& weak : vWeak)
        EXPECT_TRUE(weak.expired());
    EXPECT_EQ(pool.Submit(payload), nullptr) << "a stopped pool takes no job";
}

TEST_F(BlockDecodeTest, OnlyBlocksOfPeersPastTheHandshakeGoToThePoolAndADisconnectionFreesThem)
{
    const CDataStream payload = Payload(Block());
    // Builds a whole network message: a header with command, size and checksum, the checksum being
    // the first bytes of the payload's hash, then the payload as it is.
    const auto Frame = [&payload](const char* pszCommand) {
        CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
        CMessageHeader header(Params().MessageStart(), pszCommand, payload.size());
        const uint256 hash = Hash(payload.begin(), payload.end());
        memcpy(&header.nChecksum, hash.begin(), sizeof(header.nChecksum));
        ss << header;
        ss.write(payload.data(), payload.size());
        return ss;
    };
    // A job is expected only when all three conditions hold. The "tx" case carries a block's bytes
    // all the same, since the message is only received here and never parsed.
    const struct {
        const char* pszName;
        bool fHandshakeDone;
        bool fVersionFixed;
        const char* pszCommand;
        bool fJob;
    } cases[] = {
        {"block after the handshake", true, true, NetMsgType::BLOCK, true},
        {"block before the version is fixed", true, false, NetMsgType::BLOCK, false},
        {"block before the handshake", false, false, NetMsgType::BLOCK, false},
        {"another command", true, true, NetMsgType::TX, false},
    };
    BlockDecodePool().Start(Params());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        CNode* pnode = NewPeer();
        pnode->fHandshakeDone = c.fHandshakeDone;
        if (c.fVersionFixed) {
            LOCK(pnode->cs_recvQueue);
            pnode->SetRecvStreamVersion(PROTOCOL_VERSION);
        }
        const CDataStream ssWire = Frame(c.pszCommand);
        std::weak_ptr<CBlockDecodeJob> weak;
        {
            LOCK(pnode->cs_recvWire);
            ASSERT_TRUE(pnode->ReceiveMsgBytes(ssWire.data(), ssWire.size()));
            ASSERT_TRUE(pnode->vRecvWire.back().complete());
            // A weak pointer, so that the message stays the owner. For a message without a job it
            // is empty and counts as expired.
            weak = pnode->vRecvWire.back().pDecodeJob;
        }
        EXPECT_EQ(!weak.expired(), c.fJob);
        if (!c.fJob) continue;
        // The job moves with its message, and goes with it when the peer is dropped.
        {
            LOCK(pnode->cs_recvQueue);
            pnode->TakeCompleteMessages();
            ASSERT_EQ(pnode->vRecvQueue.size(), 1u);
            EXPECT_EQ(pnode->vRecvQueue.front().pDecodeJob, weak.lock());
        }
        pnode->CloseSocketDisconnect();
        // A thread still decoding it lets it go when done.
        BlockDecodePool().Stop();
        EXPECT_TRUE(weak.expired());
        // A stopped pool takes no job, so without this restart the cases that expect none would
        // pass for the wrong reason.
        BlockDecodePool().Start(Params());
    }
}
