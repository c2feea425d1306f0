/*
 * Drives the version handshake from a peer's receive queue. ProcessHandshakeMessages checks the
 * framing of the message at the front and passes a good one to HandleMessage, which picks the step
 * by command. The state lives in the peer: a nonzero nPeerVersion means its version was accepted,
 * and verack and ping do nothing before that. Verack then switches the receive side to the common
 * version and sets fHandshakeDone.
 */
#include "net/handshake.h"

#include "consensus/chainparams.h"
#include "crypto/common.h"
#include "net/net.h"
#include "net/node.h"
#include "net/nodesignals.h"
#include "node/validation.h"
#include "primitives/hash.h"
#include "util/logging.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"
#include "util/version.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// The longest user agent kept from a version message.
const unsigned int MAX_SUBVERSION_LENGTH = 256;

int GetActiveHeight()
{
    LOCK(cs_main);
    return chainActive.Height();
}

// Everything is read into locals first, so a payload that ends early throws before the peer is
// changed, and the caller logs it. Both rejections also leave nPeerVersion at 0.
void ProcessVersion(CNode* pfrom, CDataStream& vRecv) EXCLUSIVE_LOCKS_REQUIRED(pfrom->cs_recvQueue)
{
    if (pfrom->nPeerVersion != 0) return; // only the first one counts

    int32_t nVersion = 0;
    uint64_t nServices = 0;
    int64_t nTime = 0;
    CAddress addrMe;
    CAddress addrFrom;
    uint64_t nNonce = 1;
    std::string strSubVer;
    int32_t nStartingHeight = -1;
    bool fRelay = true;
    vRecv >> nVersion >> nServices >> nTime >> addrMe;
    // The fields from here on are optional, and a message may end after any of these reads; what
    // is absent keeps its default, such as relaying on and height -1.
    if (!vRecv.empty()) vRecv >> addrFrom >> nNonce;
    if (!vRecv.empty()) vRecv >> LIMITED_STRING(strSubVer, MAX_SUBVERSION_LENGTH);
    if (!vRecv.empty()) vRecv >> nStartingHeight;
    if (!vRecv.empty()) vRecv >> fRelay;

    if (nVersion < MIN_PEER_PROTO_VERSION) {
        LogPrintf("peer=%d using obsolete version %i; disconnecting\n", pfrom->GetId(), nVersion);
        pfrom->fDisconnectRequested = true;
        return;
    }
    // A nonce equal to our own means that we dialled ourselves. The default of 1 marks a missing
    // nonce and is excluded by the last test.
    if (pfrom->fInbound && nNonce == nLocalHostNonce && nNonce > 1) {
        LogPrintf("connected to self at %s, disconnecting\n", pfrom->addrPeer.ToString());
        pfrom->fDisconnectRequested = true;
        return;
    }

    // From here a second version message is ignored and a verack is accepted.
    pfrom->nPeerVersion = nVersion;
    pfrom->nPeerServices = ServiceFlags(nServices);
    pfrom->fLightClient = !(nServices & NODE_NETWORK);
    pfrom->nPeerStartHeight = nStartingHeight;
    // Positive when the peer's clock is ahead: 1010 received at our 1000 gives 10.
    pfrom->nPeerTimeOffset = nTime - GetTime();
    pfrom->SetPeerSubVer(strSubVer, SanitizeString(strSubVer));
    pfrom->SetAddrLocalSeen(addrMe);
    {
        LOCK(pfrom->cs_bloomFilter);
        pfrom->fPeerRelaysTxes = fRelay;
    }

    // An inbound peer hears our version only now.
    if (pfrom->fInbound) pfrom->PushVersion();
    {
        // Replies are serialized for the lower of the two versions, so this comes before the
        // verack is pushed.
        LOCK(pfrom->cs_sendQueue);
        pfrom->ssSend.SetVersion(std::min<int>(nVersion, PROTOCOL_VERSION));
    }
    pfrom->PushMessage(NetMsgType::VERACK);
    LogPrint("net", "receive version message: %s: version %d, blocks=%d, peer=%d\n", SanitizeString(strSubVer),
             nVersion, nStartingHeight, pfrom->GetId());
}

// Messages that arrived behind the verack are already queued with the old stream version, so they
// are switched too; nRecvStreamVersion alone would not reach them.
void ProcessVerack(CNode* pfrom) EXCLUSIVE_LOCKS_REQUIRED(pfrom->cs_recvQueue)
{
    if (pfrom->nPeerVersion == 0) return;
    const int nStreamVersion = std::min<int>(pfrom->nPeerVersion, PROTOCOL_VERSION);
    pfrom->nRecvStreamVersion = nStreamVersion;
    for (CNetMessage& msg : pfrom->vRecvQueue)
        msg.SetVersion(nStreamVersion);
    pfrom->fHandshakeDone = true;
}

void HandleMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv)
    EXCLUSIVE_LOCKS_REQUIRED(pfrom->cs_recvQueue)
{
    if (strCommand == NetMsgType::VERSION) {
        ProcessVersion(pfrom, vRecv);
    } else if (strCommand == NetMsgType::VERACK) {
        ProcessVerack(pfrom);
    } else if (strCommand == NetMsgType::PING && pfrom->nPeerVersion != 0) {
        uint64_t nNonce = 0;
        vRecv >> nNonce;
        pfrom->PushMessage(NetMsgType::PONG, nNonce);
    }
}

} // namespace

bool ProcessHandshakeMessages(CNode* pfrom)
{
    const CChainParams& chainparams = Params();
    bool fOk = true;
    auto it = pfrom->vRecvQueue.begin();
    // The iterator moves past a message before it is checked, so rejected messages are erased
    // below as well. A full send buffer or an incomplete message ends the loop earlier and leaves
    // that message queued.
    while (!pfrom->fDisconnectRequested && it != pfrom->vRecvQueue.end()) {
        if (pfrom->nSendSize >= CNode::SendBufferSize()) break;
        CNetMessage& msg = *it;
        if (!msg.complete()) break;
        ++it;

        const CMessageHeader& hdr = msg.header;
        if (memcmp(hdr.pchMessageStart, chainparams.MessageStart(), MESSAGE_START_SIZE) != 0) {
            LogPrintf("PROCESSMESSAGE: INVALID MESSAGESTART %s peer=%d\n", SanitizeString(hdr.GetCommand()),
                      pfrom->GetId());
            fOk = false;
            break;
        }
        if (!hdr.IsValid(chainparams.MessageStart())) {
            LogPrintf("PROCESSMESSAGE: ERRORS IN HEADER %s peer=%d\n", SanitizeString(hdr.GetCommand()),
                      pfrom->GetId());
            // A bad header or checksum costs the peer only this message, and the loop tries the
            // next one; a wrong message start ends the call with false.
            continue;
        }
        const std::string strCommand = hdr.GetCommand();
        const uint256 hash = Hash(msg.vPayload.begin(), msg.vPayload.begin() + hdr.nMessageSize);
        // The checksum is the first four hash bytes read as little-endian: 01 02 03 04 gives
        // 0x04030201.
        const uint32_t nChecksum = ReadLE32(hash.begin());
        if (nChecksum != hdr.nChecksum) {
            LogPrintf("%s(%s, %u bytes): CHECKSUM ERROR nChecksum=%08x hdr.nChecksum=%08x\n", "ProcessMessages",
                      SanitizeString(strCommand), hdr.nMessageSize, nChecksum, hdr.nChecksum);
            continue;
        }
        try {
            HandleMessage(pfrom, strCommand, msg.vPayload);
        } catch (const std::exception& e) {
            LogPrintf("%s(%s, %u bytes): Exception '%s' caught\n", "ProcessMessages", SanitizeString(strCommand),
                      hdr.nMessageSize, e.what());
        }
        // Reached after an exception too, so a message that failed to parse is consumed and not
        // tried again.
        break;
    }
    if (!pfrom->fDisconnectRequested) pfrom->vRecvQueue.erase(pfrom->vRecvQueue.begin(), it);
    return fOk;
}

void RegisterHandshakeHandlers(CNodeSignals& nodeSignals)
{
    nodeSignals.GetHeight.connect(&GetActiveHeight);
    nodeSignals.ProcessMessages.connect(&ProcessHandshakeMessages);
}

void UnregisterHandshakeHandlers(CNodeSignals& nodeSignals)
{
    // Disconnecting names the same functions that were connected, so the two lists must stay in
    // step.
    nodeSignals.GetHeight.disconnect(&GetActiveHeight);
    nodeSignals.ProcessMessages.disconnect(&ProcessHandshakeMessages);
}
