// The harness of the targets that need a running node: a regtest node with its chain state in memory (the genesis
// block connected, block files in a scratch directory), the message-processing hooks installed and no network. For
// the P2P targets each input is a fresh inbound peer that has shaken hands (or not, for "version") and sends one
// message; the node then runs its send step for the peer, as the message-handler thread would.
#ifndef CORVANE_TEST_FUZZ_NODE_HARNESS_H
#define CORVANE_TEST_FUZZ_NODE_HARNESS_H

#include "test/fuzz/fuzz.h"

#include "consensus/chainparams.h"
#include "key/key.h"
#include "key/pubkey.h"
#include "net/msghandlers.h"
#include "net/net.h"
#include "net/net_processing.h"
#include "net/netbase.h"
#include "net/node.h"
#include "net/nodesignals.h"
#include "node/blockindexload.h"
#include "node/chainselect.h"
#include "node/txdb.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "util/datadir.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "util/version.h"

#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <memory>

namespace fuzz {

// The scratch data directory of the process.
inline boost::filesystem::path& HarnessDataDir()
{
    static boost::filesystem::path path;
    return path;
}

// The coin database under the coin cache; owned here, torn down with the rest at exit.
inline std::unique_ptr<CCoinsViewDB>& HarnessCoinsDB()
{
    static std::unique_ptr<CCoinsViewDB> pcoinsdb;
    return pcoinsdb;
}

// Frees the chain state in the order a node's shutdown does, before the static objects it points into go away.
inline void ShutdownNodeHarness()
{
    UnregisterNodeSignals(GetNodeSignals());
    UnloadBlockIndex();
    {
        LOCK(cs_main);
        pcoinsTip.reset();
        HarnessCoinsDB().reset();
        pblocktree.reset();
    }
    boost::filesystem::remove_all(HarnessDataDir());
}

inline void InitNodeHarness()
{
    namespace fs = boost::filesystem;
    HarnessDataDir() = fs::temp_directory_path() / fs::unique_path("corvane-fuzz-node-%%%%-%%%%-%%%%");
    fs::create_directories(HarnessDataDir());
    ForceSetArg("-datadir", HarnessDataDir().string());
    SelectParams("regtest");
    ClearDatadirCache();
    ECC_Start();
    static const ECCVerifyHandle verifyHandle;
    // A fixed clock, a day after the committed test chains (test/functional/data) begin, so that their blocks in the
    // seed corpus are valid and reach block acceptance and connection.
    SetMockTime(1704153600);
    fBIP37 = true;
    nLocalServices = ServiceFlags(nLocalServices | NODE_BLOOM);
    {
        LOCK(cs_main);
        pblocktree = std::make_unique<CBlockTreeDB>(1 << 20, true);
        HarnessCoinsDB() = std::make_unique<CCoinsViewDB>(1 << 20, true);
        pcoinsTip = std::make_unique<CCoinsViewCache>(HarnessCoinsDB().get());
    }
    RegisterValidationHooks();
    RegisterNodeSignals(GetNodeSignals());
    FUZZ_ASSERT(InitBlockIndex(Params()));
    CValidationState state;
    FUZZ_ASSERT(ActivateBestChain(state, Params()));
    std::atexit(ShutdownNodeHarness);
}

// A peer that has no socket: what the node sends it stays queued.
inline std::unique_ptr<CNode> NewPeer(bool fHandshakeDone)
{
    CAddress addr(LookupNumeric("10.1.2.3", 18444), NODE_NETWORK);
    std::unique_ptr<CNode> pnode = std::make_unique<CNode>(INVALID_SOCKET, addr, "", true);
    if (fHandshakeDone) {
        pnode->nPeerVersion = PROTOCOL_VERSION;
        pnode->nRecvStreamVersion = PROTOCOL_VERSION;
        pnode->fHandshakeDone = true;
        LOCK(pnode->cs_sendQueue);
        pnode->ssSend.SetVersion(PROTOCOL_VERSION);
    }
    return pnode;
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

// One message from a fresh peer. The handlers may fail only with the stream's failure, which ProcessMessages reports
// as a malformed message; any other exception is a finding.
inline int ProcessPayload(const char* pszCommand, const uint8_t* data, size_t size)
{
    std::unique_ptr<CNode> pnode = NewPeer(std::string(pszCommand) != NetMsgType::VERSION);
    CDataStream vRecv(data, data + size, SERIALIZE_NETWORK, pnode->nRecvStreamVersion);
    {
        LOCK(pnode->cs_recvQueue);
        try {
            ProcessMessage(pnode.get(), pszCommand, vRecv, GetTimeMicros(), Params());
        } catch (const CStreamFailure&) {
        }
    }
    RunSendStep(pnode.get());
    return 0;
}

} // namespace fuzz

#endif // CORVANE_TEST_FUZZ_NODE_HARNESS_H
