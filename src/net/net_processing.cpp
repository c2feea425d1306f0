#include "net/net_processing.h"

#include "consensus/chainparams.h"
#include "crypto/common.h"
#include "net/blockencodings.h"
#include "net/localaddress.h"
#include "net/msghandlers.h"
#include "net/net.h"
#include "net/nodesignals.h"
#include "net/nodestate.h"
#include "net/orphans.h"
#include "net/timedata.h"
#include "node/blockaccept.h"
#include "node/blockconnect.h"
#include "node/blockstorage.h"
#include "node/chainselect.h"
#include "node/chainstate.h"
#include "node/peerinterface.h"
#include "node/txmempool.h"
#include "node/validation.h"
#include "policy/fees.h"
#include "primitives/hash.h"
#include "primitives/random.h"
#include "util/logging.h"
#include "util/timedata.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"
#include "util/validationinterface.h"
#include "util/version.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// Protocol versions from which peers take part in these exchanges.
const int SENDHEADERS_VERSION = 70012;
const int FEEFILTER_VERSION = 70013;
const int SHORT_IDS_BLOCKS_VERSION = 70014;
const int NO_BLOOM_VERSION = 70011;
const int BIP0031_VERSION = 60000;
// The minimum version once the fourth protocol switch has passed.
const int MIN_PEER_PROTO_VERSION_V4 = PROTOCOL_VERSION;
// The longest user agent kept from a version message.
const unsigned int MAX_SUBVERSION_LENGTH = 256;

// Microseconds between pings; seconds between address sends and self-advertisements on average.
const int64_t PING_INTERVAL_MICROS = 120 * 1000000LL;
const int AVG_ADDRESS_BROADCAST_INTERVAL = 30;
const int AVG_LOCAL_ADDRESS_BROADCAST_INTERVAL = 24 * 24 * 60;
const int INVENTORY_BROADCAST_INTERVAL = 5;
const unsigned int INVENTORY_BROADCAST_MAX = 7 * INVENTORY_BROADCAST_INTERVAL;
// How long an announced transaction stays in the relay memory.
const int64_t RELAY_MEMORY_MICROS = 15 * 60 * 1000000LL;
const unsigned int MAX_ADDR_TO_SEND = 1000;
const unsigned int MAX_GETDATA_SZ = 1000;
const unsigned int MAX_BLOCKS_TO_ANNOUNCE_BY_HEADERS = 8;
const int BLOCK_DOWNLOAD_WINDOW = 1024;
const int64_t BLOCK_STALLING_TIMEOUT_MICROS = 2 * 1000000;
const int64_t BLOCK_DOWNLOAD_TIMEOUT_BASE = 1000000;
const int64_t BLOCK_DOWNLOAD_TIMEOUT_PER_PEER = 500000;
const int AVG_FEEFILTER_BROADCAST_INTERVAL = 10 * 60;
const int64_t MAX_FEEFILTER_CHANGE_DELAY = 5 * 60;
// A day: header sync starts with every peer once the best header is this young.
const int64_t HEADERS_SYNC_ALL_AGE = 24 * 60 * 60;
// Blocks of one peer, queued one behind the other, that are stored before the chain is moved for all of them at
// once: one pass connects them, each block's scripts checked while the next is applied. Few enough that other
// peers wait no longer than that many blocks take.
const int MAX_BLOCKS_PER_BATCH = 8;
// Blocks of one run at most, counting those that arrive while it is connected and join it. Only a peer sending
// blocks faster than they connect makes runs that long (a sync), and the other peers wait for the run: its end
// drains the script pipeline, so a longer run wastes less, a shorter one lets the others in sooner. While no other
// peer has a message waiting, the run may go on to the longer bound, which still leaves room now and then for the
// timed work of every peer (pings, stall checks, the requests of a peer whose send buffer was full).
const int MAX_BLOCKS_PER_RUN = 32;
const int MAX_BLOCKS_PER_LONE_RUN = 256;

// The minimum version in force at the adjusted time.
int MinPeerVersion(const Consensus::Params& consensus)
{
    return consensus.IsProtocolV4(GetAdjustedTime()) ? MIN_PEER_PROTO_VERSION_V4 : MIN_PEER_PROTO_VERSION;
}

int GetActiveHeight()
{
    LOCK(cs_main);
    return chainActive.Height();
}

// Everything but field 1 of a version message, in the order of the wire.
struct CVersionFields {
    uint64_t nServices = 0;
    int64_t nTime = 0;
    CAddress addrMe;
    CAddress addrFrom;
    uint64_t nNonce = 1;
    std::string strSubVer;
    int32_t nStartingHeight = -1;
    bool fRelay = true;
};

// One step sequence: the version message's fields are read and checked in the order the handshake defines, each
// check able to refuse the peer before the next field matters.
bool ProcessVersion(CNode* pfrom, CDataStream& vRecv, const CChainParams& chainparams)
    EXCLUSIVE_LOCKS_REQUIRED(pfrom->cs_recvQueue) LOCKS_EXCLUDED(cs_main)
{
    // A feeler is answered and recorded, then dropped.
    if (pfrom->fFeelerConn) pfrom->fDisconnectRequested = true;

    if (pfrom->nPeerVersion != 0) {
        PushReject(pfrom, NetMsgType::VERSION, REJECT_DUPLICATE, "Duplicate version message");
        LOCK(cs_main);
        Misbehaving(pfrom->GetId(), 1);
        return false;
    }

    CVersionFields v;
    int32_t nVersion = 0;
    try {
        vRecv >> nVersion;
        // Stored before anything else is read, so that the checks below and a second version see it...
        pfrom->nPeerVersion = nVersion;
        vRecv >> v.nServices >> v.nTime >> v.addrMe;
    } catch (const CStreamFailure&) {
        // ...but a version that breaks off is no version: the peer has not shaken hands and must not pass for
        // one that has.
        pfrom->nPeerVersion = 0;
        throw;
    }
    pfrom->nPeerServices = ServiceFlags(v.nServices);
    if (!pfrom->fInbound) addrman.UpdateServices(pfrom->addrPeer, ServiceFlags(v.nServices));

    const ServiceFlags nExpected = pfrom->nExpectedServices;
    if ((nExpected & ~v.nServices) != 0) {
        LogPrint("net", "peer=%d does not offer the expected services (%08x offered, %08x expected); disconnecting\n",
                 pfrom->GetId(), v.nServices, uint64_t(nExpected));
        PushReject(pfrom, NetMsgType::VERSION, REJECT_NONSTANDARD,
                   strprintf("Expected to offer services %08x", uint64_t(nExpected)));
        pfrom->fDisconnectRequested = true;
        return false;
    }

    const int nMinVersion = MinPeerVersion(chainparams.GetConsensus());
    if (nVersion < nMinVersion) {
        LogPrintf("peer=%d using obsolete version %i; disconnecting\n", pfrom->GetId(), nVersion);
        PushReject(pfrom, NetMsgType::VERSION, REJECT_OBSOLETE,
                   strprintf("Version must be %d or greater", nMinVersion));
        pfrom->fDisconnectRequested = true;
        return false;
    }

    try {
        if (!vRecv.empty()) vRecv >> v.addrFrom >> v.nNonce;
        if (!vRecv.empty()) vRecv >> LIMITED_STRING(v.strSubVer, MAX_SUBVERSION_LENGTH);
        if (!vRecv.empty()) vRecv >> v.nStartingHeight;
        if (!vRecv.empty()) vRecv >> v.fRelay;
    } catch (const CStreamFailure&) {
        pfrom->nPeerVersion = 0;
        pfrom->nPeerServices = NODE_NONE;
        throw;
    }
    pfrom->SetPeerSubVer(v.strSubVer, SanitizeString(v.strSubVer));
    pfrom->nPeerStartHeight = v.nStartingHeight;
    {
        LOCK(pfrom->cs_bloomFilter);
        pfrom->fPeerRelaysTxes = v.fRelay;
    }

    if (v.nNonce == nLocalHostNonce && v.nNonce > 1) {
        LogPrintf("connected to self at %s, disconnecting\n", pfrom->addrPeer.ToString());
        pfrom->fDisconnectRequested = true;
        return true;
    }

    pfrom->SetAddrLocalSeen(v.addrMe);
    if (pfrom->fInbound && v.addrMe.IsRoutable()) SeenLocal(v.addrMe);
    // An inbound peer hears our version only now.
    if (pfrom->fInbound) pfrom->PushVersion();

    pfrom->fLightClient = !(v.nServices & NODE_NETWORK);

    {
        LOCK(cs_main);
        CNodeState* state = GetNodeState(pfrom->GetId());
        if (state != nullptr) {
            nPreferredDownload -= state->fPreferredPeer;
            state->fPreferredPeer =
                (!pfrom->fInbound || pfrom->fWhitelistedPeer) && !pfrom->fOneShotConn && !pfrom->fLightClient;
            nPreferredDownload += state->fPreferredPeer;
        }
    }

    pfrom->PushMessage(NetMsgType::VERACK);
    {
        LOCK(pfrom->cs_sendQueue);
        pfrom->ssSend.SetVersion(std::min(nVersion, PROTOCOL_VERSION));
    }

    if (!pfrom->fInbound) {
        if (fListen && !IsInitialBlockDownload()) {
            CAddress addr = GetLocalAddress(&pfrom->addrPeer);
            if (addr.IsRoutable()) {
                LogPrintf("ProcessMessages: advertising address %s\n", addr.ToString());
                pfrom->PushAddress(addr);
            } else if (IsPeerAddrLocalGood(pfrom)) {
                addr.SetIP(pfrom->GetAddrLocalSeen());
                LogPrintf("ProcessMessages: advertising address %s\n", addr.ToString());
                pfrom->PushAddress(addr);
            }
        }
        pfrom->PushMessage(NetMsgType::GETADDR);
        pfrom->fGetAddrPending = true;
        addrman.MarkGood(pfrom->addrPeer, GetAdjustedTime());
    }

    pfrom->fHandshakeDone = true;

    LogPrintf("receive version message: %s: version %d, blocks=%d, us=%s, peer=%d%s\n", SanitizeString(v.strSubVer),
              nVersion, v.nStartingHeight, v.addrMe.ToString(), pfrom->GetId(),
              fLogIPs ? ", peeraddr=" + pfrom->addrPeer.ToString() : "");

    pfrom->nPeerTimeOffset = PeerTimeOffset(v.nTime, GetTime());
    if (GetBoolArg("-synctime")) AddTimeData(pfrom->addrPeer, pfrom->nPeerTimeOffset);
    return true;
}

bool ProcessVerack(CNode* pfrom) EXCLUSIVE_LOCKS_REQUIRED(pfrom->cs_recvQueue) LOCKS_EXCLUDED(cs_main)
{
    const int nStreamVersion = std::min<int>(pfrom->nPeerVersion, PROTOCOL_VERSION);
    pfrom->SetRecvStreamVersion(nStreamVersion);

    if (pfrom->fOutboundConn) {
        LOCK(cs_main);
        CNodeState* state = GetNodeState(pfrom->GetId());
        if (state != nullptr) state->fFullyConnected = true;
    }
    // New blocks come to us as headers; compact blocks we serve on request, and ask to be pushed only of the few
    // peers that bring us new blocks first.
    if (pfrom->nPeerVersion >= SENDHEADERS_VERSION) pfrom->PushMessage(NetMsgType::SENDHEADERS);
    if (pfrom->nPeerVersion >= SHORT_IDS_BLOCKS_VERSION) {
        const bool fAnnounceUsingCmpctblock = false;
        const uint64_t nCmpctBlockVersion = 1;
        pfrom->PushMessage(NetMsgType::SENDCMPCT, fAnnounceUsingCmpctblock, nCmpctBlockVersion);
    }
    return true;
}

bool IsFilterCommand(const std::string& strCommand)
{
    return strCommand == NetMsgType::FILTERLOAD || strCommand == NetMsgType::FILTERADD ||
           strCommand == NetMsgType::FILTERCLEAR;
}

// The reaction to an exception from a handler; true when it was a stream failure (the message was malformed).
void ReportHandlerException(CNode* pfrom, const std::string& strCommand, unsigned int nMessageSize,
                            const CStreamFailure& e)
{
    PushReject(pfrom, strCommand, REJECT_MALFORMED, "error parsing message");
    const std::string strWhat = e.what();
    if (strWhat.find("end of data") != std::string::npos) {
        LogPrintf("%s(%s, %u bytes): Exception '%s' caught, normally caused by a message being shorter than its "
                  "stated length\n",
                  "ProcessMessages", SanitizeString(strCommand), nMessageSize, strWhat);
    } else if (strWhat.find("size too large") != std::string::npos ||
               strWhat.find("non-canonical ReadCompactSize()") != std::string::npos) {
        LogPrintf("%s(%s, %u bytes): Exception '%s' caught\n", "ProcessMessages", SanitizeString(strCommand),
                  nMessageSize, strWhat);
    } else {
        PrintExceptionContinue(&e, "ProcessMessages()");
    }
}

// --- Block download scheduling ---

void FindNextBlocksToDownload(NodeId nodeid, unsigned int count, std::vector<const CBlockIndex*>& vBlocks,
                              NodeId& nodeStaller) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (count == 0) return;
    vBlocks.reserve(vBlocks.size() + count);
    CNodeState* state = GetNodeState(nodeid);
    assert(state != nullptr);
    ProcessBlockAvailability(nodeid);

    if (state->pindexBestAnnounced == nullptr || state->pindexBestAnnounced->nChainWork < chainActive.Tip()->nChainWork)
        return;

    if (state->pindexLastCommon == nullptr) {
        state->pindexLastCommon = chainActive[std::min(state->pindexBestAnnounced->nHeight, chainActive.Height())];
    }
    state->pindexLastCommon = LastCommonAncestor(state->pindexLastCommon, state->pindexBestAnnounced);
    if (state->pindexLastCommon == state->pindexBestAnnounced) return;

    std::vector<const CBlockIndex*> vToFetch;
    const CBlockIndex* pindexWalk = state->pindexLastCommon;
    // One block beyond the window, so that the walk sees when the window cannot move.
    const int nWindowEnd = state->pindexLastCommon->nHeight + BLOCK_DOWNLOAD_WINDOW;
    const int nMaxHeight = std::min<int>(state->pindexBestAnnounced->nHeight, nWindowEnd + 1);
    NodeId waitingfor = -1;
    while (pindexWalk->nHeight < nMaxHeight) {
        const int nToFetch =
            std::min(nMaxHeight - pindexWalk->nHeight, std::max<int>(int(count) - int(vBlocks.size()), 128));
        vToFetch.resize(nToFetch);
        pindexWalk = state->pindexBestAnnounced->GetAncestor(pindexWalk->nHeight + nToFetch);
        vToFetch[nToFetch - 1] = pindexWalk;
        for (int i = nToFetch - 1; i > 0; i--)
            vToFetch[i - 1] = vToFetch[i]->pprev;

        for (const CBlockIndex* pindex : vToFetch) {
            // The peer's chain is invalid: nothing more of it.
            if (!pindex->IsValid(BLOCK_VALID_LINKED)) return;
            if ((pindex->nStatus & BLOCK_HAVE_DATA) || chainActive.Contains(pindex)) {
                if (pindex->nChainTx) state->pindexLastCommon = pindex;
            } else if (mapBlocksInFlight.count(pindex->GetBlockHash()) == 0) {
                if (pindex->nHeight > nWindowEnd) {
                    if (vBlocks.empty() && waitingfor != nodeid) nodeStaller = waitingfor;
                    return;
                }
                vBlocks.push_back(pindex);
                if (vBlocks.size() == count) return;
            } else if (waitingfor == -1) {
                waitingfor = mapBlocksInFlight[pindex->GetBlockHash()].first;
            }
        }
    }
}

// The headers of the blocks as a "headers" payload wants them: no transactions, no signature.
std::vector<CBlock> HeadersOnly(const std::vector<const CBlockIndex*>& vIndex)
{
    std::vector<CBlock> vHeaders;
    vHeaders.reserve(vIndex.size());
    for (const CBlockIndex* pindex : vIndex)
        vHeaders.push_back(CBlock(pindex->GetBlockHeader()));
    return vHeaders;
}

// Step 12 of SendMessages: new tips go out as headers where the peer wants them and they connect, else as one
// inventory item of the newest block.
void AnnounceBlocks(CNode* pto, CNodeState& state) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    std::vector<uint256> vAnnounce;
    {
        LOCK(pto->cs_invQueues);
        vAnnounce.swap(pto->vBlockAnnounceQueue);
    }
    bool fRevertToInv = !((state.fWantsHeaders && vAnnounce.size() <= MAX_BLOCKS_TO_ANNOUNCE_BY_HEADERS) ||
                          (state.fWantsCmpctAnnounce && vAnnounce.size() <= 1));
    ProcessBlockAvailability(pto->GetId());
    std::vector<const CBlockIndex*> vHeaders;
    const CBlockIndex* pBestIndex = nullptr;
    if (!fRevertToInv) {
        bool fFoundStartingHeader = false;
        for (const uint256& hash : vAnnounce) {
            const CBlockIndex* pindex = LookupBlockIndex(hash);
            assert(pindex != nullptr);
            if (chainActive[pindex->nHeight] != pindex) {
                fRevertToInv = true;
                break;
            }
            if (pBestIndex != nullptr && pindex->pprev != pBestIndex) {
                fRevertToInv = true;
                break;
            }
            pBestIndex = pindex;
            if (fFoundStartingHeader) {
                vHeaders.push_back(pindex);
            } else if (PeerHasHeader(&state, pindex)) {
                continue;
            } else if (pindex->pprev == nullptr || PeerHasHeader(&state, pindex->pprev)) {
                fFoundStartingHeader = true;
                vHeaders.push_back(pindex);
            } else {
                fRevertToInv = true;
                break;
            }
        }
    }
    if (!fRevertToInv && !vHeaders.empty()) {
        if (vHeaders.size() == 1 && state.fWantsCmpctAnnounce) {
            // The peer asked to have new blocks pushed compact: it rebuilds them from its pool without a request.
            LogPrint("net", "%s sending header-and-ids %s to peer %d\n", "SendMessages",
                     vHeaders.front()->GetBlockHash().ToString(), pto->GetId());
            // A block that fails its reading is not announced: the node is stopping.
            std::vector<char> vchBlock;
            CBlock block;
            if (ReadBlockForPeer(vchBlock, block, pBestIndex)) {
                pto->PushMessage(NetMsgType::CMPCTBLOCK, CBlockHeaderAndShortTxIDs(block));
                state.pindexLastHeaderSent = pBestIndex;
            }
        } else if (state.fWantsHeaders) {
            if (vHeaders.size() > 1) {
                LogPrint("net", "%s: %u headers, range (%s, %s), to peer=%d\n", "SendMessages", vHeaders.size(),
                         vHeaders.front()->GetBlockHash().ToString(), vHeaders.back()->GetBlockHash().ToString(),
                         pto->GetId());
            } else {
                LogPrint("net", "%s: sending header %s to peer=%d\n", "SendMessages",
                         vHeaders.front()->GetBlockHash().ToString(), pto->GetId());
            }
            pto->PushMessage(NetMsgType::HEADERS, HeadersOnly(vHeaders));
            state.pindexLastHeaderSent = pBestIndex;
        } else {
            fRevertToInv = true;
        }
    }
    if (fRevertToInv && !vAnnounce.empty()) {
        const uint256& hashToAnnounce = vAnnounce.back();
        const CBlockIndex* pindex = LookupBlockIndex(hashToAnnounce);
        assert(pindex != nullptr);
        if (chainActive[pindex->nHeight] != pindex) {
            LogPrint("net", "Announcing block %s not on main chain (tip=%s)\n", hashToAnnounce.ToString(),
                     chainActive.Tip()->GetBlockHash().ToString());
        }
        if (!PeerHasHeader(&state, pindex)) {
            pto->PushInventory(CInv(INV_BLOCK, hashToAnnounce));
            LogPrint("net", "%s: sending inv peer=%d hash=%s\n", "SendMessages", pto->GetId(),
                     hashToAnnounce.ToString());
        }
    }
}

// Step 13: queued block items, then (at trickle time) the answer to a mempool request and the queued transactions,
// best first, at most INVENTORY_BROADCAST_MAX a time; what is announced is kept in the relay memory.
void SendInventory(CNode* pto, int64_t nNow) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    std::vector<CInv> vInv;
    auto pushFull = [&]() {
        if (vInv.size() >= MAX_INV_SZ) {
            pto->PushMessage(NetMsgType::INV, vInv);
            vInv.clear();
        }
    };
    {
        LOCK(pto->cs_invQueues);
        vInv.reserve(std::max<size_t>(pto->vBlockInvQueue.size(), INVENTORY_BROADCAST_MAX));
        for (const uint256& hash : pto->vBlockInvQueue) {
            vInv.push_back(CInv(INV_BLOCK, hash));
            pushFull();
        }
        pto->vBlockInvQueue.clear();

        bool fSendTrickle = pto->fWhitelistedPeer;
        if (pto->nNextInvSendTime < nNow) {
            fSendTrickle = true;
            pto->nNextInvSendTime = PoissonNextSend(nNow, INVENTORY_BROADCAST_INTERVAL >> !pto->fInbound);
        }
        if (fSendTrickle) {
            {
                LOCK(pto->cs_bloomFilter);
                if (!pto->fPeerRelaysTxes) pto->setTxInvQueue.clear();
            }
            CAmount nFeeFilter = 0;
            if (pto->fMempoolRequested) {
                const std::vector<TxMempoolInfo> vInfo = mempool.infoAll();
                pto->fMempoolRequested = false;
                {
                    LOCK(pto->cs_peerFeeFilter);
                    nFeeFilter = pto->nPeerFeeFilter;
                }
                LOCK(pto->cs_bloomFilter);
                for (const TxMempoolInfo& txinfo : vInfo) {
                    const uint256 hash = txinfo.tx->GetHash();
                    pto->setTxInvQueue.erase(hash);
                    if (nFeeFilter != 0 && txinfo.feeRate.GetFeePerK() < nFeeFilter) continue;
                    if (pto->pBloomFilter && !pto->pBloomFilter->IsRelevantAndUpdate(*txinfo.tx)) continue;
                    pto->filterInvKnown.insert(hash);
                    vInv.push_back(CInv(INV_TX, hash));
                    pushFull();
                }
                pto->nLastMempoolReqTime = GetTime();
            }

            std::vector<uint256> vTxQueued(pto->setTxInvQueue.begin(), pto->setTxInvQueue.end());
            {
                LOCK(pto->cs_peerFeeFilter);
                nFeeFilter = pto->nPeerFeeFilter;
            }
            // A heap whose top is the transaction the pool orders first: parents before their children.
            auto compareInvMempoolOrder = [](const uint256& a, const uint256& b) {
                return mempool.CompareDepthAndScore(b, a);
            };
            std::make_heap(vTxQueued.begin(), vTxQueued.end(), compareInvMempoolOrder);
            unsigned int nRelayedTransactions = 0;
            LOCK(pto->cs_bloomFilter);
            while (!vTxQueued.empty() && nRelayedTransactions < INVENTORY_BROADCAST_MAX) {
                std::pop_heap(vTxQueued.begin(), vTxQueued.end(), compareInvMempoolOrder);
                const uint256 hash = vTxQueued.back();
                vTxQueued.pop_back();
                pto->setTxInvQueue.erase(hash);
                if (pto->filterInvKnown.contains(hash)) continue;
                const TxMempoolInfo txinfo = mempool.info(hash);
                if (!txinfo.tx) continue;
                if (nFeeFilter != 0 && txinfo.feeRate.GetFeePerK() < nFeeFilter) continue;
                if (pto->pBloomFilter && !pto->pBloomFilter->IsRelevantAndUpdate(*txinfo.tx)) continue;
                vInv.push_back(CInv(INV_TX, hash));
                nRelayedTransactions++;
                // Expired entries go only when something new is remembered.
                while (!vRelayExpiration.empty() && vRelayExpiration.front().first < nNow) {
                    mapRelay.erase(vRelayExpiration.front().second);
                    vRelayExpiration.pop_front();
                }
                const auto ret = mapRelay.insert(std::make_pair(hash, txinfo.tx));
                if (ret.second) vRelayExpiration.push_back(std::make_pair(nNow + RELAY_MEMORY_MICROS, ret.first));
                pushFull();
                pto->filterInvKnown.insert(hash);
            }
        }
    }
    if (!vInv.empty()) pto->PushMessage(NetMsgType::INV, vInv);
}

// Peers that no longer announce what they were asked for, or stall the download window, are dropped.
void CheckDownloadTimeouts(CNode* pto, CNodeState& state, const Consensus::Params& consensus, int64_t nNow)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (!pto->fDisconnectRequested && state.nStallStartMicros &&
        state.nStallStartMicros < nNow - BLOCK_STALLING_TIMEOUT_MICROS) {
        LogPrintf("Peer=%d is stalling block download, disconnecting\n", pto->GetId());
        pto->fDisconnectRequested = true;
    } else if (!pto->fDisconnectRequested && !state.lBlocksInFlight.empty()) {
        const int nOtherPeersWithValidatedDownloads =
            nPeersWithValidatedDownloads - (state.nBlocksInFlightValidHeaders > 0);
        if (state.nDownloadStartMicros +
                consensus.nTargetSpacing * (BLOCK_DOWNLOAD_TIMEOUT_BASE +
                                            BLOCK_DOWNLOAD_TIMEOUT_PER_PEER * nOtherPeersWithValidatedDownloads) <
            nNow) {
            LogPrintf("Timeout downloading block %s from peer=%d, disconnecting\n",
                      state.lBlocksInFlight.front().hashBlock.ToString(), pto->GetId());
            pto->fDisconnectRequested = true;
        }
    }
}

// The peer's ban: carried out here, never for a whitelisted peer; a local peer is only disconnected.
void CarryOutBan(CNode* pto, CNodeState& state) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (!state.fBanPending) return;
    if (pto->fWhitelistedPeer) {
        LogPrintf("Warning: not punishing whitelisted peer %s!\n", pto->addrPeer.ToString());
    } else {
        pto->fDisconnectRequested = true;
        if (pto->addrPeer.IsLocal()) {
            LogPrintf("Warning: not banning local peer %s!\n", pto->addrPeer.ToString());
        } else {
            CNode::Ban(pto->addrPeer, BAN_NODE_MISBEHAVING);
        }
    }
    state.fBanPending = false;
}

void SendPing(CNode* pto)
{
    bool fPingSend = false;
    if (pto->fPingRequested) fPingSend = true;
    if (pto->nPingNonce == 0 && pto->nPingStartMicros + PING_INTERVAL_MICROS < GetTimeMicros()) fPingSend = true;
    if (!fPingSend || pto->fDisconnectRequested) return;
    uint64_t nonce = 0;
    while (nonce == 0)
        GetRandBytes(reinterpret_cast<unsigned char*>(&nonce), sizeof(nonce));
    pto->fPingRequested = false;
    pto->nPingStartMicros = GetTimeMicros();
    if (pto->nPeerVersion > BIP0031_VERSION) {
        pto->nPingNonce = nonce;
        pto->PushMessage(NetMsgType::PING, nonce);
    } else {
        // No pong will come.
        pto->nPingNonce = 0;
        pto->PushMessage(NetMsgType::PING);
    }
}

void SendAddresses(CNode* pto, int64_t nNow)
{
    if (pto->nNextAddrSendTime >= nNow) return;
    pto->nNextAddrSendTime = PoissonNextSend(nNow, AVG_ADDRESS_BROADCAST_INTERVAL);
    std::vector<CAddress> vAddr;
    vAddr.reserve(pto->vAddrQueue.size());
    for (const CAddress& addr : pto->vAddrQueue) {
        if (pto->filterAddrKnown.contains(addr.GetKey())) continue;
        pto->filterAddrKnown.insert(addr.GetKey());
        vAddr.push_back(addr);
        if (vAddr.size() >= MAX_ADDR_TO_SEND) {
            pto->PushMessage(NetMsgType::ADDR, vAddr);
            vAddr.clear();
        }
    }
    pto->vAddrQueue.clear();
    if (!vAddr.empty()) pto->PushMessage(NetMsgType::ADDR, vAddr);
    if (pto->vAddrQueue.capacity() > 40) pto->vAddrQueue.shrink_to_fit();
}

void SendFeeFilter(CNode* pto) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (pto->fDisconnectRequested || pto->nPeerVersion < FEEFILTER_VERSION || !GetBoolArg("-feefilter") ||
        (pto->fWhitelistedPeer && GetBoolArg("-whitelistforcerelay")))
        return;
    static FeeFilterRounder filterRounder{minRelayTxFee};
    const CAmount currentFilter = mempool.GetMinFee(GetIntArg("-maxmempool") * 1000000).GetFeePerK();
    const int64_t nNow = GetTimeMicros();
    if (pto->nNextFeeFilterTime < nNow) {
        const CAmount filterToSend = filterRounder.round(currentFilter);
        if (filterToSend != pto->nSentFeeFilter) {
            pto->PushMessage(NetMsgType::FEEFILTER, filterToSend);
            pto->nSentFeeFilter = filterToSend;
        }
        pto->nNextFeeFilterTime = PoissonNextSend(nNow, AVG_FEEFILTER_BROADCAST_INTERVAL);
    } else if (nNow + MAX_FEEFILTER_CHANGE_DELAY * 1000000 < pto->nNextFeeFilterTime &&
               (currentFilter < 3 * pto->nSentFeeFilter / 4 || currentFilter > 4 * pto->nSentFeeFilter / 3)) {
        // A large change goes out within five minutes.
        pto->nNextFeeFilterTime = nNow + (insecure_rand() % MAX_FEEFILTER_CHANGE_DELAY) * 1000000;
    }
}

// A new tip: every peer hears of the new blocks at its next SendMessages pass (which sends nothing before the
// handshake).
void QueueBlockAnnouncements(const std::vector<uint256>& vHashes, int nNewHeight)
{
    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes) {
        LOCK(pnode->cs_invQueues);
        pnode->vBlockAnnounceQueue.insert(pnode->vBlockAnnounceQueue.end(), vHashes.begin(), vHashes.end());
    }
}

// Validation's view of the peers: the requests and states of net/nodestate.h and the orphans of net/orphans.h.
class CPeerProcessing final : public CPeerInterface
{
public:
    bool BlockReceived(const uint256& hash) override EXCLUSIVE_LOCKS_REQUIRED(cs_main)
    {
        return MarkBlockAsReceived(hash);
    }
    void CollectOrphanSpenders(const COutPoint& prevout, std::vector<uint256>& vOrphanTxids) override
        EXCLUSIVE_LOCKS_REQUIRED(cs_main)
    {
        ::CollectOrphanSpenders(prevout, vOrphanTxids);
    }
    int EraseOrphanTx(const uint256& txid) override EXCLUSIVE_LOCKS_REQUIRED(cs_main) { return ::EraseOrphanTx(txid); }
    void BlockRejected(NodeId nodeid, const CPendingBlockReject& reject, int nMisbehavior) override
        EXCLUSIVE_LOCKS_REQUIRED(cs_main)
    {
        QueueBlockReject(nodeid, reject, nMisbehavior);
    }
    void AnnounceBlocks(const std::vector<uint256>& vHashes, int nNewHeight) override LOCKS_EXCLUDED(cs_main)
    {
        QueueBlockAnnouncements(vHashes, nNewHeight);
    }
};

// The checksum a message's header must carry for its payload: the first four bytes of the payload's SHA-256d.
uint32_t ExpectedChecksum(const CNetMessage& msg)
{
#ifdef CORVANE_FUZZING_BUILD_UNSAFE
    // Fuzzing only: a fuzzer that changes a payload cannot mend its SHA-256d, so nearly every mutated message would
    // stop here. The stand-in (the sum of the payload's bytes) is one the fuzzer can match, and a change to the
    // payload alone still breaks it, so both the rejection and the handlers stay reachable.
    return StandInChecksum(msg.vPayload.begin(), msg.vPayload.end());
#else
    return ReadLE32(msg.hashPayload.begin());
#endif
}

// What became of one queued message: handled (whatever the handler made of it), skipped for a bad header or
// checksum, or the sign of a peer of another network, which ends the connection.
enum class MessageOutcome { HANDLED, SKIPPED, FOREIGN };

MessageOutcome HandleMessage(CNode* pfrom, CNetMessage& msg, const CChainParams& chainparams)
    EXCLUSIVE_LOCKS_REQUIRED(pfrom->cs_recvQueue)
{
    const CMessageHeader& hdr = msg.header;
    if (memcmp(hdr.pchMessageStart, chainparams.MessageStart(), MESSAGE_START_SIZE) != 0) {
        LogPrintf("PROCESSMESSAGE: INVALID MESSAGESTART %s peer=%d\n", SanitizeString(hdr.GetCommand()),
                  pfrom->GetId());
        return MessageOutcome::FOREIGN;
    }
    // The command of a bad header is the peer's raw bytes: only its sanitized form reaches the log.
    if (!hdr.IsValid(chainparams.MessageStart())) {
        LogPrintf("PROCESSMESSAGE: ERRORS IN HEADER %s peer=%d\n", SanitizeString(hdr.GetCommand()), pfrom->GetId());
        return MessageOutcome::SKIPPED;
    }
    const std::string strCommand = hdr.GetCommand();
    const unsigned int nMessageSize = hdr.nMessageSize;

    const uint32_t nChecksum = ExpectedChecksum(msg);
    if (nChecksum != hdr.nChecksum) {
        LogPrintf("%s(%s, %u bytes): CHECKSUM ERROR nChecksum=%08x hdr.nChecksum=%08x\n", "ProcessMessages",
                  SanitizeString(strCommand), nMessageSize, nChecksum, hdr.nChecksum);
        return MessageOutcome::SKIPPED;
    }

    bool fRet = false;
    try {
        fRet = ProcessMessage(pfrom, strCommand, msg.vPayload, msg.nReceiveTime, chainparams, msg.pDecodeJob.get());
        boost::this_thread::interruption_point();
    } catch (const CStreamFailure& e) {
        ReportHandlerException(pfrom, strCommand, nMessageSize, e);
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (const std::exception& e) {
        PrintExceptionContinue(&e, "ProcessMessages()");
    } catch (...) {
        PrintExceptionContinue(nullptr, "ProcessMessages()");
    }
    if (!fRet) {
        LogPrintf("%s(%s, %u bytes) FAILED peer=%d\n", "ProcessMessages", SanitizeString(strCommand), nMessageSize,
                  pfrom->GetId());
    }
    return MessageOutcome::HANDLED;
}

bool IsBlockMessage(const CNetMessage& msg) { return msg.header.GetCommand() == NetMsgType::BLOCK; }

// Whether blocks are fetched from this peer: the preferred ones, or any full peer while none is preferred.
bool FetchesBlocks(const CNode* pto, const CNodeState& state) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    return state.fPreferredPeer || (nPreferredDownload == 0 && !pto->fLightClient && !pto->fOneShotConn);
}

// Adds the requests for the next blocks to fetch from pto, as far as its blocks in flight allow, to vGetData.
void AddBlockRequests(CNode* pto, CNodeState& state, const Consensus::Params& consensus, int64_t nNow,
                      std::vector<CInv>& vGetData) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (pto->fDisconnectRequested || pto->fLightClient || !(FetchesBlocks(pto, state) || !IsInitialBlockDownload()) ||
        state.nBlocksInFlightCount >= MAX_BLOCKS_IN_TRANSIT_PER_PEER)
        return;
    std::vector<const CBlockIndex*> vToDownload;
    NodeId staller = -1;
    FindNextBlocksToDownload(pto->GetId(), MAX_BLOCKS_IN_TRANSIT_PER_PEER - state.nBlocksInFlightCount, vToDownload,
                             staller);
    for (const CBlockIndex* pindex : vToDownload) {
        vGetData.push_back(CInv(INV_BLOCK, pindex->GetBlockHash()));
        MarkBlockAsInFlight(pto->GetId(), pindex->GetBlockHash(), consensus, pindex);
        LogPrint("net", "Requesting block %s (%d) peer=%d\n", pindex->GetBlockHash().ToString(), pindex->nHeight,
                 pto->GetId());
    }
    if (state.nBlocksInFlightCount == 0 && staller != -1) {
        CNodeState* pstaller = GetNodeState(staller);
        if (pstaller != nullptr && pstaller->nStallStartMicros == 0) {
            pstaller->nStallStartMicros = nNow;
            LogPrint("net", "Stall started peer=%d\n", staller);
        }
    }
}

} // namespace

void PushReject(CNode* pto, const std::string& strCommand, unsigned char nCode, const std::string& strReason,
                const uint256& hash)
{
    const std::string strCut = strReason.substr(0, MAX_REJECT_MESSAGE_LENGTH);
    if (hash.IsNull()) {
        pto->PushMessage(NetMsgType::REJECT, strCommand, nCode, strCut);
    } else {
        pto->PushMessage(NetMsgType::REJECT, strCommand, nCode, strCut, hash);
    }
}

bool ReadInvMessage(CNode* pfrom, CDataStream& vRecv, const char* pszCommand, std::vector<CInv>& vInv)
{
    vRecv >> vInv;
    if (vInv.size() <= MAX_INV_SZ) return true;
    LOCK(cs_main);
    Misbehaving(pfrom->GetId(), 20);
    return error("message %s size() = %u", pszCommand, vInv.size());
}

bool ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, int64_t nTimeReceived,
                    const CChainParams& chainparams, CBlockDecodeJob* pDecodeJob)
{
    LogPrint("net", "received: %s (%u bytes) peer=%d\n", SanitizeString(strCommand), vRecv.size(), pfrom->GetId());
    if (IsArgSet("-dropmessagestest") && GetRand(GetIntArg("-dropmessagestest")) == 0) {
        LogPrintf("dropmessagestest DROPPING RECV MESSAGE\n");
        return true;
    }

    if (!(nLocalServices & NODE_BLOOM) && IsFilterCommand(strCommand)) {
        if (pfrom->nPeerVersion >= NO_BLOOM_VERSION) {
            LOCK(cs_main);
            Misbehaving(pfrom->GetId(), 100);
        } else {
            pfrom->fDisconnectRequested = true;
        }
        return false;
    }

    if (strCommand == NetMsgType::VERSION) return ProcessVersion(pfrom, vRecv, chainparams);

    if (pfrom->nPeerVersion == 0) {
        // Nothing before the version message.
        LOCK(cs_main);
        Misbehaving(pfrom->GetId(), 1);
        return false;
    }

    const Consensus::Params& consensus = chainparams.GetConsensus();
    const bool fImportingNow = fImporting || fReindex;
    if (strCommand == NetMsgType::VERACK) return ProcessVerack(pfrom);
    if (strCommand == NetMsgType::ADDR) return ProcessAddr(pfrom, vRecv);
    if (strCommand == NetMsgType::SENDHEADERS) return ProcessSendHeaders(pfrom);
    if (strCommand == NetMsgType::SENDCMPCT) return ProcessSendCmpct(pfrom, vRecv);
    if (strCommand == NetMsgType::INV) return ProcessInv(pfrom, vRecv, consensus);
    if (strCommand == NetMsgType::GETDATA) return ProcessGetDataMessage(pfrom, vRecv, consensus);
    if (strCommand == NetMsgType::GETBLOCKS) return ProcessGetBlocks(pfrom, vRecv, consensus);
    if (strCommand == NetMsgType::GETBLOCKTXN) return ProcessGetBlockTxn(pfrom, vRecv, consensus);
    if (strCommand == NetMsgType::GETHEADERS) return ProcessGetHeaders(pfrom, vRecv);
    // While importing, blocks from peers wait: these end with the unknown commands.
    if (strCommand == NetMsgType::CMPCTBLOCK && !fImportingNow)
        return ProcessCmpctBlock(pfrom, vRecv, nTimeReceived, chainparams);
    if (strCommand == NetMsgType::BLOCKTXN && !fImportingNow) return ProcessBlockTxn(pfrom, vRecv, chainparams);
    if (strCommand == NetMsgType::HEADERS && !fImportingNow) return ProcessHeaders(pfrom, vRecv, chainparams);
    if (strCommand == NetMsgType::BLOCK && !fImportingNow) return ProcessBlock(pfrom, vRecv, chainparams, pDecodeJob);
    if (strCommand == NetMsgType::MEMPOOL) return ProcessMempool(pfrom);
    if (strCommand == NetMsgType::TX) return ProcessTx(pfrom, vRecv);
    if (strCommand == NetMsgType::GETADDR) return ProcessGetAddr(pfrom);
    if (strCommand == NetMsgType::PING) return ProcessPing(pfrom, vRecv);
    if (strCommand == NetMsgType::PONG) return ProcessPong(pfrom, vRecv, nTimeReceived);
    if (fBIP37 && strCommand == NetMsgType::FILTERLOAD) return ProcessFilterLoad(pfrom, vRecv);
    if (fBIP37 && strCommand == NetMsgType::FILTERADD) return ProcessFilterAdd(pfrom, vRecv);
    if (fBIP37 && strCommand == NetMsgType::FILTERCLEAR) return ProcessFilterClear(pfrom);
    if (strCommand == NetMsgType::REJECT) return ProcessRejectMessage(pfrom, vRecv);
    if (strCommand == NetMsgType::FEEFILTER) return ProcessFeeFilter(pfrom, vRecv);
    if (strCommand == NetMsgType::NOTFOUND) return true;

    LogPrint("net", "Unknown command \"%s\" from peer=%d\n", SanitizeString(strCommand), pfrom->GetId());
    return true;
}

bool ProcessMessages(CNode* pfrom)
{
    const CChainParams& chainparams = Params();

    if (!pfrom->vGetDataQueue.empty()) ProcessGetData(pfrom, chainparams.GetConsensus());
    // No new message before every queued request is answered.
    if (!pfrom->vGetDataQueue.empty()) return true;

    pfrom->TakeCompleteMessages();
    bool fOk = true;
    int nBatchedBlocks = 0;
    auto it = pfrom->vRecvQueue.begin();
    while (!pfrom->fDisconnectRequested && it != pfrom->vRecvQueue.end()) {
        if (pfrom->nSendSize >= CNode::SendBufferSize()) break;
        CNetMessage& msg = *it;
        if (!msg.complete()) break;
        // Consumed whatever happens to it.
        ++it;
        // A block is stored now and connected with the rest of its run once the run ends.
        const bool fBlock = IsBlockMessage(msg);
        pfrom->fDeferBlockActivation = fBlock;
        const MessageOutcome outcome = HandleMessage(pfrom, msg, chainparams);
        pfrom->fDeferBlockActivation = false;
        if (outcome == MessageOutcome::FOREIGN) {
            fOk = false;
            break;
        }
        if (outcome == MessageOutcome::SKIPPED) continue;
        if (!fBlock) break;
        // On to the next block of the run; the one handled goes now, so that the socket thread reads on.
        nBatchedBlocks++;
        if (pfrom->fDisconnectRequested) break;
        pfrom->PopReceived(std::distance(pfrom->vRecvQueue.begin(), it));
        it = pfrom->vRecvQueue.begin();
        if (nBatchedBlocks >= MAX_BLOCKS_PER_BATCH || it == pfrom->vRecvQueue.end() || !IsBlockMessage(*it)) break;
    }

    if (!pfrom->fDisconnectRequested) pfrom->PopReceived(std::distance(pfrom->vRecvQueue.begin(), it));
    // The run's blocks are connected in one go, also when it ended early (the last one refused, a full send
    // buffer, a disconnection). Blocks of the peer that arrive meanwhile join the run, up to MAX_BLOCKS_PER_RUN in
    // all, and each time the next ones are asked for, so the peer sends on while the chain moves.
    if (pfrom->fBlockActivationPending) {
        pfrom->fBlockActivationPending = false;
        const StoreArrivedBlocks fnStoreArrived = [&]() EXCLUSIVE_LOCKS_REQUIRED(pfrom->cs_recvQueue) {
            // The peer's own requests are answered first, as with any message.
            if (!fOk || !pfrom->vGetDataQueue.empty()) return false;
            bool fStored = false;
            pfrom->TakeCompleteMessages();
            while (nBatchedBlocks < (pfrom->OthersHaveMessages() ? MAX_BLOCKS_PER_RUN : MAX_BLOCKS_PER_LONE_RUN) &&
                   !pfrom->fDisconnectRequested && !pfrom->vRecvQueue.empty() &&
                   pfrom->nSendSize < CNode::SendBufferSize()) {
                CNetMessage& msg = pfrom->vRecvQueue.front();
                if (!msg.complete() || !IsBlockMessage(msg)) break;
                pfrom->fDeferBlockActivation = true;
                const MessageOutcome outcome = HandleMessage(pfrom, msg, chainparams);
                pfrom->fDeferBlockActivation = false;
                pfrom->PopReceived(1);
                if (outcome == MessageOutcome::FOREIGN) {
                    fOk = false;
                    break;
                }
                nBatchedBlocks++;
                fStored = true;
            }
            if (!fStored || !fOk) return false;
            std::vector<CInv> vGetData;
            {
                LOCK(cs_main);
                CNodeState* pstate = GetNodeState(pfrom->GetId());
                if (pstate != nullptr)
                    AddBlockRequests(pfrom, *pstate, chainparams.GetConsensus(), GetTimeMicros(), vGetData);
            }
            if (!vGetData.empty()) pfrom->PushMessage(NetMsgType::GETDATA, vGetData);
            return true;
        };
        CValidationState state;
        ActivateBestChain(state, chainparams, nullptr, &pfrom->mapBlocksAtHand, fnStoreArrived);
        pfrom->fBlockActivationPending = false;
    }
    pfrom->mapBlocksAtHand.clear();
    return fOk;
}

bool SendMessages(CNode* pto)
{
    const Consensus::Params& consensus = Params().GetConsensus();
    // Nothing before the version handshake.
    if (pto->nPeerVersion == 0) return true;

    // Pings do not wait for validation.
    SendPing(pto);

    TRY_LOCK(cs_main, lockMain);
    if (!lockMain) return true;

    const int64_t nNow = GetTimeMicros();
    if (!IsInitialBlockDownload() && pto->nNextLocalAddrTime < nNow) {
        AdvertiseLocal(pto);
        pto->nNextLocalAddrTime = PoissonNextSend(nNow, AVG_LOCAL_ADDRESS_BROADCAST_INTERVAL);
    }
    SendAddresses(pto, nNow);

    CNodeState* pstate = GetNodeState(pto->GetId());
    assert(pstate != nullptr);
    CNodeState& state = *pstate;
    CarryOutBan(pto, state);

    for (const CPendingBlockReject& reject : state.vPendingRejects)
        PushReject(pto, NetMsgType::BLOCK, reject.chRejectCode, reject.strRejectReason, reject.hashBlock);
    state.vPendingRejects.clear();

    if (pindexBestHeader == nullptr) pindexBestHeader = chainActive.Tip();
    const bool fFetch = FetchesBlocks(pto, state);

    if (!state.fHeadersSyncStarted && !pto->fLightClient && !pto->fDisconnectRequested && !fImporting && !fReindex) {
        // One peer syncs headers at a time until the best header is recent; then every peer does.
        if ((nSyncStarted == 0 && fFetch) ||
            pindexBestHeader->GetBlockTime() > GetAdjustedTime() - HEADERS_SYNC_ALL_AGE) {
            state.fHeadersSyncStarted = true;
            nSyncStarted++;
            // One below the best header, so that a peer that is up to date answers with at least that header.
            const CBlockIndex* pindexStart = pindexBestHeader->pprev ? pindexBestHeader->pprev : pindexBestHeader;
            LogPrint("net", "initial getheaders (%d) to peer=%d (startheight:%d)\n", pindexStart->nHeight, pto->GetId(),
                     int(pto->nPeerStartHeight));
            pto->PushMessage(NetMsgType::GETHEADERS, chainActive.GetLocator(pindexStart), uint256());
        }
    }

    if (!fReindex && !fImporting && !IsInitialBlockDownload())
        GetMainSignals().ResendWalletTransactions(nTimeBestReceived);

    AnnounceBlocks(pto, state);
    SendInventory(pto, nNow);

    const int64_t nNow2 = GetTimeMicros();
    CheckDownloadTimeouts(pto, state, consensus, nNow2);

    std::vector<CInv> vGetData;
    AddBlockRequests(pto, state, consensus, nNow2, vGetData);

    // Announced items whose request is due.
    while (!pto->fDisconnectRequested && !pto->mapAskForByTime.empty() &&
           pto->mapAskForByTime.begin()->first <= nNow2) {
        const CInv& inv = pto->mapAskForByTime.begin()->second;
        if (!AlreadyHave(inv)) {
            if (fDebug) LogPrint("net", "Requesting %s peer=%d\n", inv.ToString(), pto->GetId());
            vGetData.push_back(inv);
            if (vGetData.size() >= MAX_GETDATA_SZ) {
                pto->PushMessage(NetMsgType::GETDATA, vGetData);
                vGetData.clear();
            }
        } else {
            pto->setAskedFor.erase(inv.hashItem);
        }
        pto->mapAskForByTime.erase(pto->mapAskForByTime.begin());
    }
    if (!vGetData.empty()) pto->PushMessage(NetMsgType::GETDATA, vGetData);

    SendFeeFilter(pto);
    return true;
}

namespace {

// Calls apply(signal, handler) for each handler this file gives the connection manager: one list
// for connecting and disconnecting, so the two cannot drift apart.
template <typename Apply> void ForEachNodeHandler(CNodeSignals& nodeSignals, Apply apply)
{
    apply(nodeSignals.GetHeight, &GetActiveHeight);
    apply(nodeSignals.ProcessMessages, &ProcessMessages);
    apply(nodeSignals.SendMessages, &SendMessages);
    apply(nodeSignals.InitializeNode, &InitializeNode);
    apply(nodeSignals.FinalizeNode, &FinalizeNode);
}

} // namespace

void RegisterNodeSignals(CNodeSignals& nodeSignals)
{
    ForEachNodeHandler(nodeSignals, [](auto& signal, auto handler) { signal.connect(handler); });
}

void UnregisterNodeSignals(CNodeSignals& nodeSignals)
{
    ForEachNodeHandler(nodeSignals, [](auto& signal, auto handler) { signal.disconnect(handler); });
}

CPeerInterface& PeerProcessingInterface()
{
    static CPeerProcessing peerProcessing;
    return peerProcessing;
}

void InitPeerProcessing()
{
    LOCK(cs_main);
    InitRecentRejects();
}

void ClearPeerProcessingState()
{
    LOCK(cs_main);
    ClearNodeStates();
    ClearOrphans();
}
