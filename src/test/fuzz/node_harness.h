// The harness of the targets that need a running node: a regtest node with its chain state in memory (the genesis
// block connected, block files in a scratch directory), the message-processing hooks installed and no network. For
// the P2P targets each input is a fresh inbound peer that has shaken hands (or not, for "version") and sends one
// message; the node then runs its send step for the peer, as the message-handler thread would.
//
// The chain state is set up once per process. Each input must still run as if it were the first (libFuzzer replays
// a crashing input alone), so whatever an input leaves in the node's shared state is put back afterwards: the cheap
// parts (pool, orphans, peer states, addresses, bans, requests) after every input, the chain state only when the
// input changed it (a new header or block), by building it again.
#ifndef CORVANE_TEST_FUZZ_NODE_HARNESS_H
#define CORVANE_TEST_FUZZ_NODE_HARNESS_H

#include "test/fuzz/fixture_chain.h"
#include "test/fuzz/fuzz.h"

#include "consensus/chainparams.h"
#include "net/addrman.h"
#include "net/msghandlers.h"
#include "net/net.h"
#include "net/net_processing.h"
#include "net/netbase.h"
#include "net/node.h"
#include "net/nodesignals.h"
#include "net/nodestate.h"
#include "net/orphans.h"
#include "node/blockaccept.h"
#include "node/blockindexload.h"
#include "node/chainselect.h"
#include "node/chaintip.h"
#include "node/flush.h"
#include "node/peerinterface.h"
#include "node/txdb.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/key.h"
#include "primitives/pubkey.h"
#include "util/datadir.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "util/version.h"

#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <memory>
#include <vector>

namespace fuzz {

// A day after the committed test chain begins, so that its blocks are valid and reach acceptance and connection.
static const int64_t HARNESS_TIME = 1704153600;
// With fixture blocks connected the clock stands this long after the tip, recent enough to fetch blocks directly.
static const int64_t TIME_AFTER_TIP = 10 * 60;

// The process's node: where its files live, its coin database, and what its chain looked like once set up.
struct CNodeHarness {
    boost::filesystem::path pathDataDir;
    std::unique_ptr<CCoinsViewDB> pcoinsdb;
    // The blocks of the committed test chain; the first nFixtureConnected are connected on top of genesis.
    std::vector<CBlock> vFixture;
    size_t nFixtureConnected = 0;
    // The headers of this many blocks after them are known too, without their blocks.
    size_t nFixtureHeaders = 0;
    // The peer of every input (see NewPeer); between inputs it has no node state.
    std::unique_ptr<CNode> ppeer;
    bool fPeerConnected = false;
    // The mock clock of every input.
    int64_t nTime = HARNESS_TIME;

    // What an input may change in the chain state; any difference to the state set up means a rebuild.
    struct CFingerprint {
        size_t nIndexEntries = 0;
        const CBlockIndex* pTip = nullptr;
        const CBlockIndex* pBestHeader = nullptr;
        const CBlockIndex* pBestInvalid = nullptr;
        uint32_t nSequenceId = 0;
        int nLastFile = 0;
        unsigned int nLastFileSize = 0;
        bool operator==(const CFingerprint& o) const
        {
            return nIndexEntries == o.nIndexEntries && pTip == o.pTip && pBestHeader == o.pBestHeader &&
                   pBestInvalid == o.pBestInvalid && nSequenceId == o.nSequenceId && nLastFile == o.nLastFile &&
                   nLastFileSize == o.nLastFileSize;
        }
    } fingerprint;
};

inline CNodeHarness& Harness()
{
    static CNodeHarness harness;
    return harness;
}

inline CNodeHarness::CFingerprint ChainFingerprint()
{
    CNodeHarness::CFingerprint fp;
    {
        LOCK(cs_main);
        fp.nIndexEntries = mapBlockIndex.size();
        fp.pTip = chainActive.Tip();
        fp.pBestHeader = pindexBestHeader;
        fp.pBestInvalid = pindexBestInvalid;
    }
    {
        LOCK(cs_nBlockSequenceId);
        fp.nSequenceId = nBlockSequenceId;
    }
    LOCK(cs_LastBlockFile);
    fp.nLastFile = nLastBlockFile;
    fp.nLastFileSize = vinfoBlockFile.empty() ? 0 : vinfoBlockFile[nLastBlockFile].nSize;
    return fp;
}

// Frees the chain state in the order a node's shutdown does.
inline void UnloadChainState()
{
    UnloadBlockIndex();
    LOCK(cs_main);
    pindexBestForkTip = nullptr;
    pindexBestForkBase = nullptr;
    fLargeWorkForkFound = false;
    fLargeWorkInvalidChainFound = false;
    pcoinsTip.reset();
    Harness().pcoinsdb.reset();
    pblocktree.reset();
}

// A fresh data directory, in-memory databases, genesis and the fixture blocks connected.
inline void LoadChainState()
{
    namespace fs = boost::filesystem;
    CNodeHarness& harness = Harness();
    fs::remove_all(harness.pathDataDir);
    fs::create_directories(harness.pathDataDir);
    ClearDatadirCache();
    {
        LOCK(cs_main);
        pblocktree = std::make_unique<CBlockTreeDB>(1 << 20, true);
        harness.pcoinsdb = std::make_unique<CCoinsViewDB>(1 << 20, true);
        pcoinsTip = std::make_unique<CCoinsViewCache>(harness.pcoinsdb.get());
    }
    FUZZ_ASSERT(InitBlockIndex(Params()));
    CValidationState state;
    FUZZ_ASSERT(ActivateBestChain(state, Params()));
    for (size_t i = 0; i < harness.nFixtureConnected; i++)
        FUZZ_ASSERT(ProcessNewBlock(state, Params(), nullptr, &harness.vFixture[i], true, nullptr, false));
    {
        LOCK(cs_main);
        FUZZ_ASSERT(chainActive.Height() == static_cast<int>(harness.nFixtureConnected));
        for (size_t i = harness.nFixtureConnected; i < harness.nFixtureConnected + harness.nFixtureHeaders; i++) {
            CBlockIndex* pindex = nullptr;
            FUZZ_ASSERT(AcceptBlockHeader(harness.vFixture[i], state, Params(), &pindex, false));
        }
    }
    // The coin cache starts empty, so that a coin an input had looked up cannot show in the next.
    FUZZ_ASSERT(FlushStateToDisk(state, FLUSH_ALWAYS));
    harness.fingerprint = ChainFingerprint();
}

inline void ShutdownNodeHarness()
{
    CNode& peer = *Harness().ppeer;
    GetNodeSignals().InitializeNode(peer.GetId(), &peer);
    Harness().ppeer.reset();
    UnregisterNodeSignals(GetNodeSignals());
    ClearPeerProcessingState();
    UnloadChainState();
    boost::filesystem::remove_all(Harness().pathDataDir);
}

// nFixtureBlocks of the committed test chain are connected on top of genesis, and the headers of nFixtureHeaders
// more are known (again after every rebuild).
inline void InitNodeHarnessWithBlocks(size_t nFixtureBlocks, size_t nFixtureHeaders = 0)
{
    namespace fs = boost::filesystem;
    CNodeHarness& harness = Harness();
    harness.pathDataDir = fs::temp_directory_path() / fs::unique_path("corvane-fuzz-node-%%%%-%%%%-%%%%");
    fs::create_directories(harness.pathDataDir);
    ForceSetArg("-datadir", harness.pathDataDir.string());
    SelectParams("regtest");
    ECC_Start();
    static const ECCVerifyHandle verifyHandle;
    fBIP37 = true;
    nLocalServices = ServiceFlags(nLocalServices | NODE_BLOOM);
    if (nFixtureBlocks > 0) {
        harness.vFixture = ReadFixtureChain();
        FUZZ_ASSERT(harness.vFixture.size() > nFixtureBlocks + nFixtureHeaders);
        harness.nTime = static_cast<int64_t>(harness.vFixture[nFixtureBlocks - 1].nTime) + TIME_AFTER_TIP;
    }
    SetMockTime(harness.nTime);
    // The periodic flushes follow the mock clock, which stands still between inputs: on the real clock a replay of
    // the same inputs would write the chain state after different ones, and reach different code each time.
    SetFlushClock([] { return GetTime() * 1000000; });
    harness.nFixtureConnected = nFixtureBlocks;
    harness.nFixtureHeaders = nFixtureHeaders;
    SetPeerInterface(&PeerProcessingInterface());
    InitPeerProcessing();
    RegisterNodeSignals(GetNodeSignals());
    LoadChainState();
    harness.ppeer =
        std::make_unique<CNode>(INVALID_SOCKET, CAddress(LookupNumeric("10.1.2.3", 18444), NODE_NETWORK), "", true);
    GetNodeSignals().FinalizeNode(harness.ppeer->GetId());
    std::atexit(ShutdownNodeHarness);
}

inline void InitNodeHarness() { InitNodeHarnessWithBlocks(0); }

// Puts back what an input changed in the node's shared state; the peer goes as if it had disconnected.
inline void ResetAfterInput()
{
    SetMockTime(Harness().nTime);
    // As when the peer disconnects: its orphans and requests go.
    if (Harness().fPeerConnected) GetNodeSignals().FinalizeNode(Harness().ppeer->GetId());
    Harness().fPeerConnected = false;
    {
        LOCK(cs_main);
        ClearNodeStates();
        // The peer's orphans left with it; the orphan sweep's schedule goes back only with a full clear.
        if (!mapOrphanTransactions.empty()) {
            ClearOrphans();
            InitRecentRejects();
        }
        mempool.clear();
        mapRelay.clear();
        vRelayExpiration.clear();
        mapBlockSource.clear();
        // Emptied the next time it is asked, which spares the targets that never ask it the cost of a large reset.
        hashRecentRejectsChainTip.SetNull();
        while (!mapAlreadyAskedFor.empty())
            mapAlreadyAskedFor.erase(mapAlreadyAskedFor.begin()->first);
        // Coins looked up for the input's transactions; none is changed unless a block connected, which rebuilds.
        if (pcoinsTip->GetCacheSize() != 0) pcoinsTip->Flush();
    }
    if (addrman.Count() != 0) addrman.Reset();
    if (CNode::BannedSetIsDirty()) {
        CNode::SetBanned(banmap());
        CNode::SetBannedSetDirty(false);
    }
    if (!(ChainFingerprint() == Harness().fingerprint)) {
        UnloadChainState();
        LoadChainState();
    }
}

// The peer of the inputs. Making a peer costs more than most messages (its known-inventory filter alone is a
// megabyte to allocate and clear), so the process keeps one and puts every member a message or the send step can
// change back to what a new connection has; its node state is made anew as for a new connection.
inline CNode& HarnessPeer() { return *Harness().ppeer; }

// A peer that has no socket, fresh for the input: what the node sends it stays queued.
inline CNode* NewPeer(bool fHandshakeDone)
{
    CNode& node = HarnessPeer();
    node.nPeerServices = NODE_NONE;
    node.nExpectedServices = NODE_NONE;
    {
        LOCK(node.cs_sendQueue);
        node.ssSend.clear();
        node.ssSend.SetVersion(INITIAL_STREAM_VERSION);
        node.nSendOffset = 0;
        node.vSendQueue.clear();
    }
    node.nSendSize = 0;
    node.nBytesSent = 0;
    {
        LOCK(node.cs_recvQueue);
        node.vGetDataQueue.clear();
        node.vRecvQueue.clear();
        LOCK(node.cs_recvWire);
        node.vRecvWire.clear();
    }
    node.nRecvBacklog = 0;
    node.fRecvPaused = false;
    node.nBytesRecv = 0;
    node.nRecvStreamVersion = INITIAL_STREAM_VERSION;
    node.nLastSendTime = 0;
    node.nLastRecvTime = 0;
    node.nConnectTime = GetTime();
    node.nPeerTimeOffset = 0;
    node.nPeerVersion = 0;
    node.fWhitelistedPeer = false;
    node.fFeelerConn = false;
    node.fOneShotConn = false;
    node.fLightClient = false;
    node.fOutboundConn = false;
    node.fHandshakeDone = false;
    node.fDisconnectRequested = false;
    node.fGetAddrAnswered = false;
    {
        LOCK(node.cs_bloomFilter);
        node.fPeerRelaysTxes = false;
        node.pBloomFilter.reset(new CBloomFilter());
    }
    node.nRefCount = 0;
    {
        LOCK(node.cs_msgStats);
        node.mapBytesSentPerCommand.clear();
        for (auto& entry : node.mapRecvBytesPerMsgCmd)
            entry.second = 0;
    }
    node.hashInvContinue.SetNull();
    node.nPeerStartHeight = -1;
    node.vAddrQueue.clear();
    node.filterAddrKnown.reset();
    node.fGetAddrPending = false;
    node.nNextAddrSendTime = 0;
    node.nNextLocalAddrTime = 0;
    {
        LOCK(node.cs_invQueues);
        node.filterInvKnown.reset();
        node.setTxInvQueue.clear();
        node.vBlockInvQueue.clear();
        node.vBlockAnnounceQueue.clear();
        node.fMempoolRequested = false;
    }
    node.setAskedFor.clear();
    node.mapAskForByTime.clear();
    node.nNextInvSendTime = 0;
    node.nLastMempoolReqTime = 0;
    node.nLastNewBlockTime = 0;
    node.nLastNewTxTime = 0;
    node.nPingNonce = 0;
    node.nPingStartMicros = 0;
    node.nLastPingMicros = 0;
    node.nMinPingMicros = INT64_MAX;
    node.fPingRequested = false;
    {
        LOCK(node.cs_peerFeeFilter);
        node.nPeerFeeFilter = 0;
    }
    node.nSentFeeFilter = 0;
    node.nNextFeeFilterTime = 0;
    node.SetAddrLocalSeen(CService());
    node.SetPeerSubVer("", "");
    // A new connection's node state; the input before left none (ResetAfterInput).
    GetNodeSignals().InitializeNode(node.GetId(), &node);
    Harness().fPeerConnected = true;

    if (fHandshakeDone) {
        node.nPeerVersion = PROTOCOL_VERSION;
        node.nRecvStreamVersion = PROTOCOL_VERSION;
        node.fHandshakeDone = true;
        LOCK(node.cs_sendQueue);
        node.ssSend.SetVersion(PROTOCOL_VERSION);
    }
    return &node;
}

// Runs the send step and any data requests still queued, as the message-handler thread does after a message.
inline void RunSendStep(CNode* pnode)
{
    {
        LOCK(pnode->cs_recvQueue);
        if (!pnode->vGetDataQueue.empty()) ProcessGetData(pnode, Params().GetConsensus());
    }
    LOCK(pnode->cs_sendQueue);
    SendMessages(pnode);
}

// One message from the peer. The handlers may fail only with the stream's failure, which ProcessMessages reports as
// a malformed message; any other exception is a finding.
inline void ProcessOne(CNode* pnode, const char* pszCommand, const uint8_t* data, size_t size)
{
    CDataStream vRecv(data, data + size, SERIALIZE_NETWORK, pnode->nRecvStreamVersion);
    LOCK(pnode->cs_recvQueue);
    try {
        ProcessMessage(pnode, pszCommand, vRecv, GetTimeMicros(), Params());
    } catch (const CStreamFailure&) {
    }
}

// One message from a fresh peer.
inline int ProcessPayload(const char* pszCommand, const uint8_t* data, size_t size)
{
    CNode* pnode = NewPeer(std::string(pszCommand) != NetMsgType::VERSION);
    ProcessOne(pnode, pszCommand, data, size);
    RunSendStep(pnode);
    ResetAfterInput();
    return 0;
}

} // namespace fuzz

#endif // CORVANE_TEST_FUZZ_NODE_HARNESS_H
