// The header and block messages: the inventory-based and the headers-first chain requests, the peer's headers
// (with the direct fetch of announced blocks and the header-spam filter), "sendheaders" and whole blocks.
#include "net/msghandlers.h"

#include "consensus/chainparams.h"
#include "net/blockdecode.h"
#include "net/headerspam.h"
#include "net/nodestate.h"
#include "node/blockaccept.h"
#include "node/chainselect.h"
#include "node/chainstate.h"
#include "node/checkblockindex.h"
#include "node/prune.h"
#include "node/validation.h"
#include "util/logging.h"
#include "util/util.h"

namespace {

// Inventory entries of one "getblocks" answer, headers of one "headers" message (both ways).
const int MAX_BLOCKS_INV = 500;
const unsigned int MAX_HEADERS_RESULTS = 2000;
// A "headers" message shorter than an announcement may be (MAX_BLOCKS_TO_ANNOUNCE) whose first header does not
// connect may announce a block of a branch we do not know yet; every tenth of them in a row costs points.
const int MAX_UNCONNECTING_HEADERS = 10;
// Blocks collected for a direct fetch at most; more means a large reorganisation, left to the scheduler.
const unsigned int MAX_DIRECT_FETCH_CANDIDATES = 17;

} // namespace

bool ProcessGetBlocks(CNode* pfrom, CDataStream& vRecv, const Consensus::Params& consensusParams)
{
    CBlockLocator locator;
    uint256 hashStop;
    vRecv >> locator >> hashStop;

    LOCK(cs_main);
    const CBlockIndex* pindex = FindForkInGlobalIndex(chainActive, locator);
    if (pindex) pindex = chainActive.Next(pindex);

    LogPrint("net", "getblocks %d to %s limit %d from peer=%d\n", (pindex ? pindex->nHeight : -1),
             hashStop.IsNull() ? "end" : hashStop.ToString(), MAX_BLOCKS_INV, pfrom->GetId());
    int nLimit = MAX_BLOCKS_INV;
    for (; pindex; pindex = chainActive.Next(pindex)) {
        if (pindex->GetBlockHash() == hashStop) {
            LogPrint("net", "  getblocks stopping at %d %s\n", pindex->nHeight, pindex->GetBlockHash().ToString());
            break;
        }
        // A pruning node keeps a margin of an hour's blocks below its pruning window.
        const int nPrunedBelow =
            chainActive.Tip()->nHeight - (int(MIN_BLOCKS_TO_KEEP) - 3600 / int(consensusParams.nTargetSpacing));
        if (fPruneMode && (!(pindex->nStatus & BLOCK_HAVE_DATA) || pindex->nHeight <= nPrunedBelow)) {
            LogPrint("net", " getblocks stopping, pruned or too old block at %d %s\n", pindex->nHeight,
                     pindex->GetBlockHash().ToString());
            break;
        }
        pfrom->PushInventory(CInv(INV_BLOCK, pindex->GetBlockHash()));
        if (--nLimit <= 0) {
            // The peer asks for the rest when it fetches this block.
            LogPrint("net", "  getblocks stopping at limit %d %s\n", pindex->nHeight,
                     pindex->GetBlockHash().ToString());
            pfrom->hashInvContinue = pindex->GetBlockHash();
            break;
        }
    }
    return true;
}

bool ProcessGetHeaders(CNode* pfrom, CDataStream& vRecv)
{
    CBlockLocator locator;
    uint256 hashStop;
    vRecv >> locator >> hashStop;

    LOCK(cs_main);
    if (IsInitialBlockDownload() && !pfrom->fWhitelistedPeer) {
        LogPrint("net", "Ignoring getheaders from peer=%d because node is in initial block download\n", pfrom->GetId());
        return true;
    }

    CNodeState* nodestate = GetNodeState(pfrom->GetId());
    const CBlockIndex* pindex = nullptr;
    if (locator.vBlockHashes.empty()) {
        pindex = LookupBlockIndex(hashStop);
        if (pindex == nullptr) return true;
    } else {
        pindex = FindForkInGlobalIndex(chainActive, locator);
        if (pindex) pindex = chainActive.Next(pindex);
    }

    std::vector<CBlock> vHeaders;
    LogPrint("net", "getheaders %d to %s from peer=%d\n", (pindex ? pindex->nHeight : -1), hashStop.ToString(),
             pfrom->GetId());
    for (; pindex; pindex = chainActive.Next(pindex)) {
        vHeaders.push_back(CBlock(pindex->GetBlockHeader()));
        if (vHeaders.size() >= MAX_HEADERS_RESULTS || pindex->GetBlockHash() == hashStop) break;
    }
    // The peer now has our chain up to the last header sent, or all of it when the walk ran off the end.
    if (nodestate != nullptr) nodestate->pindexLastHeaderSent = pindex ? pindex : chainActive.Tip();
    pfrom->PushMessage(NetMsgType::HEADERS, vHeaders);
    return true;
}

namespace {

// A short "headers" message whose first header does not connect may announce a block of a branch we do not know
// yet: ask for the headers between our best one and the peer's, and count it against the peer.
void AskForUnconnectingHeaders(CNode* pfrom, CNodeState* nodestate, const std::vector<CBlockHeader>& headers)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    nodestate->nUnconnectingHeaders++;
    pfrom->PushMessage(NetMsgType::GETHEADERS, chainActive.GetLocator(pindexBestHeader), uint256());
    LogPrint("net",
             "received header %s: missing prev block %s, sending getheaders (%d) to end (peer=%d, "
             "nUnconnectingHeaders=%d)\n",
             headers[0].GetHash().ToString(), headers[0].hashPrevBlock.ToString(), pindexBestHeader->nHeight,
             pfrom->GetId(), nodestate->nUnconnectingHeaders);
    UpdateBlockAvailability(pfrom->GetId(), headers.back().GetHash());
    if (nodestate->nUnconnectingHeaders % MAX_UNCONNECTING_HEADERS == 0) Misbehaving(pfrom->GetId(), 20);
}

// Accepts the headers in order up to the first bad one; returns why it stopped (empty when all were accepted),
// leaves the last accepted header in pindexLast and the heights the accepted ones spanned.
std::string AcceptHeaders(CNode* pfrom, const std::vector<CBlockHeader>& headers, const CChainParams& chainparams,
                          CBlockIndex*& pindexLast, int& nFirstHeight, int& nLastHeight)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    for (const CBlockHeader& header : headers) {
        if (pindexLast != nullptr && header.hashPrevBlock != pindexLast->GetBlockHash()) {
            Misbehaving(pfrom->GetId(), 20);
            return "non-continuous headers sequence";
        }
        CValidationState state;
        if (!AcceptBlockHeader(header, state, chainparams, &pindexLast, true)) {
            int nDoS = 0;
            if (state.IsRejected(nDoS) && nDoS > 0) Misbehaving(pfrom->GetId(), nDoS);
            return "invalid header received";
        }
        if (pindexLast != nullptr) {
            nLastHeight = pindexLast->nHeight;
            if (nFirstHeight == 0) nFirstHeight = pindexLast->nHeight;
        }
    }
    return std::string();
}

// Headers of the same heights again and again are spam, whether they are new to us or not; adds the reason to
// strError when the peer is banned for it.
void FilterHeaderSpam(CNode* pfrom, CNodeState* nodestate, int nFirstHeight, int nLastHeight, std::string& strError)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (GetIntArg("-headerspamfilter") == 0 || IsInitialBlockDownload()) return;
    CHeaderSpamFilter& filter = nodestate->headerSpamFilter;
    filter.RecordHeightRange(nFirstHeight, nLastHeight);
    if (filter.HeightCounts().empty() || !filter.CheckForSpam()) return;
    CValidationState state;
    state.Reject(100, false, REJECT_CONSENSUS_INVALID, "header-spam", false, "ban node for sending spam");
    int nDoS = 0;
    state.IsRejected(nDoS);
    Misbehaving(pfrom->GetId(), nDoS);
    strError = strError.empty() ? "header spam protection" : strError + " / header spam protection";
}

// Nearly synchronised: fetch the blocks of the announced headers at once instead of waiting for the scheduler.
void DirectFetchBlocks(CNode* pfrom, CNodeState* nodestate, const CBlockIndex* pindexLast,
                       const Consensus::Params& consensus) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (!CanDirectFetch(consensus) || !pindexLast->IsValid(BLOCK_VALID_LINKED) ||
        chainActive.Tip()->nChainWork > pindexLast->nChainWork) {
        return;
    }
    std::vector<const CBlockIndex*> vToFetch;
    const CBlockIndex* pindexWalk = pindexLast;
    while (pindexWalk && !chainActive.Contains(pindexWalk) && vToFetch.size() < MAX_DIRECT_FETCH_CANDIDATES) {
        if (!(pindexWalk->nStatus & BLOCK_HAVE_DATA) && !mapBlocksInFlight.count(pindexWalk->GetBlockHash()))
            vToFetch.push_back(pindexWalk);
        pindexWalk = pindexWalk->pprev;
    }
    if (pindexWalk && !chainActive.Contains(pindexWalk)) {
        LogPrint("net", "Large reorg, won't direct fetch to %s (%d)\n", pindexLast->GetBlockHash().ToString(),
                 pindexLast->nHeight);
        return;
    }
    std::vector<CInv> vGetData;
    for (auto it = vToFetch.rbegin(); it != vToFetch.rend(); ++it) {
        if (nodestate->nBlocksInFlightCount >= MAX_BLOCKS_IN_TRANSIT_PER_PEER) break;
        const CBlockIndex* pindex = *it;
        vGetData.push_back(CInv(INV_BLOCK, pindex->GetBlockHash()));
        MarkBlockAsInFlight(pfrom->GetId(), pindex->GetBlockHash(), consensus, pindex);
        LogPrint("net", "Requesting block %s from  peer=%d\n", pindex->GetBlockHash().ToString(), pfrom->GetId());
    }
    if (vGetData.size() > 1) {
        LogPrint("net", "Downloading blocks toward %s (%d) via headers direct fetch\n",
                 pindexLast->GetBlockHash().ToString(), pindexLast->nHeight);
    }
    if (vGetData.empty()) return;
    // A single new block from a peer that serves compact blocks comes compact, and that peer is asked to push the
    // next ones straight away.
    if (nodestate->fSendsCmpct && vGetData.size() == 1 && mapBlocksInFlight.size() == 1 &&
        pindexLast->pprev->IsValid(BLOCK_VALID_SPENDS)) {
        MaybeSetPeerAsAnnouncingHeaderAndIDs(pfrom);
        vGetData[0].nInvType = INV_COMPACT_BLOCK;
    }
    pfrom->PushMessage(NetMsgType::GETDATA, vGetData);
}

// The headers of one message, the headers themselves without the block form's empty transaction count and
// signature.
bool ReadHeaders(CNode* pfrom, CDataStream& vRecv, std::vector<CBlockHeader>& headers) LOCKS_EXCLUDED(cs_main)
{
    const uint64_t nCount = ReadCompactSize(vRecv);
    if (nCount > MAX_HEADERS_RESULTS) {
        LOCK(cs_main);
        Misbehaving(pfrom->GetId(), 20);
        return error("headers message size = %u", nCount);
    }
    headers.resize(nCount);
    for (uint64_t n = 0; n < nCount; n++) {
        vRecv >> headers[n];
        ReadCompactSize(vRecv);
        ReadCompactSize(vRecv);
    }
    return true;
}

} // namespace

bool ProcessHeaders(CNode* pfrom, CDataStream& vRecv, const CChainParams& chainparams)
{
    std::vector<CBlockHeader> headers;
    if (!ReadHeaders(pfrom, vRecv, headers)) return false;
    const uint64_t nCount = headers.size();
    {
        LOCK(cs_main);
        if (nCount == 0) return true;

        CNodeState* nodestate = GetNodeState(pfrom->GetId());
        assert(nodestate != nullptr);

        if (LookupBlockIndex(headers[0].hashPrevBlock) == nullptr && nCount < MAX_BLOCKS_TO_ANNOUNCE) {
            AskForUnconnectingHeaders(pfrom, nodestate, headers);
            return true;
        }

        CBlockIndex* pindexLast = nullptr;
        int nFirstHeight = 0;
        int nLastHeight = 0;
        std::string strError = AcceptHeaders(pfrom, headers, chainparams, pindexLast, nFirstHeight, nLastHeight);
        FilterHeaderSpam(pfrom, nodestate, nFirstHeight, nLastHeight, strError);
        if (!strError.empty()) return error("%s", strError);

        if (nodestate->nUnconnectingHeaders > 0) {
            LogPrint("net", "peer=%d: resetting nUnconnectingHeaders (%d -> 0)\n", pfrom->GetId(),
                     nodestate->nUnconnectingHeaders);
        }
        nodestate->nUnconnectingHeaders = 0;

        assert(pindexLast != nullptr);
        UpdateBlockAvailability(pfrom->GetId(), pindexLast->GetBlockHash());

        if (nCount == MAX_HEADERS_RESULTS) {
            // More to come: ask from the last one on.
            LogPrint("net", "more getheaders (%d) to end to peer=%d (startheight:%d)\n", pindexLast->nHeight,
                     pfrom->GetId(), int(pfrom->nPeerStartHeight));
            pfrom->PushMessage(NetMsgType::GETHEADERS, chainActive.GetLocator(pindexLast), uint256());
        }
        DirectFetchBlocks(pfrom, nodestate, pindexLast, chainparams.GetConsensus());
    }
    CheckBlockIndex(chainparams.GetConsensus());
    NotifyHeaderTip();
    return true;
}

bool ProcessSendHeaders(CNode* pfrom)
{
    LOCK(cs_main);
    CNodeState* state = GetNodeState(pfrom->GetId());
    if (state != nullptr) state->fWantsHeaders = true;
    return true;
}

bool ProcessBlock(CNode* pfrom, CDataStream& vRecv, const CChainParams& chainparams, CBlockDecodeJob* pDecodeJob)
{
    // The pool's block is the payload decoded; whatever it could not decode fails here as it would have anyway.
    std::shared_ptr<const CDataStream> pssRecord;
    std::shared_ptr<const CBlock> pblock = pDecodeJob != nullptr ? pDecodeJob->Take(vRecv, &pssRecord) : nullptr;
    if (pblock == nullptr) {
        std::shared_ptr<CBlock> pblockRead = std::make_shared<CBlock>();
        vRecv >> *pblockRead;
        pblock = std::move(pblockRead);
    }
    const CBlock& block = *pblock;
    const uint256 hash = block.GetHash();
    LogPrint("net", "received block %s peer=%d\n", hash.ToString(), pfrom->GetId());

    // A whitelisted peer's block is processed even unasked, once we are synchronised.
    const bool fForceProcessing = pfrom->fWhitelistedPeer && !IsInitialBlockDownload();
    CValidationState state;
    const bool fDefer = pfrom->fDeferBlockActivation;
    ProcessBlockFromPeer(state, pfrom, chainparams, block, fForceProcessing, true, !fDefer, pssRecord.get(),
                         fDefer ? nullptr : &pfrom->mapBlocksAtHand);
    // Message processing moves the chain once the run of blocks ends. Only a block that passed the checks here is
    // known to be the one stored under its hash: any other copy (one already stored, a damaged one) is read back.
    if (fDefer) {
        pfrom->fBlockActivationPending = true;
        if (block.fChecked) pfrom->mapBlocksAtHand[hash] = pblock;
    } else {
        pfrom->mapBlocksAtHand.clear();
    }
    const int nDoS = PushBlockReject(pfrom, NetMsgType::BLOCK, state, hash);
    if (nDoS > 0) {
        LOCK(cs_main);
        Misbehaving(pfrom->GetId(), nDoS);
    }
    return true;
}

void ProcessBlockFromPeer(CValidationState& state, CNode* pfrom, const CChainParams& chainparams, const CBlock& block,
                          bool fForceProcessing, bool fMayBanPeerIfInvalid, bool fActivate,
                          const CDataStream* pssRecord, BlocksAtHand* pAtHand)
{
    const CBlockSender sender{pfrom->GetId(), &pfrom->nLastNewBlockTime};
    ProcessNewBlock(state, chainparams, &sender, &block, fForceProcessing, nullptr, fMayBanPeerIfInvalid, fActivate,
                    pssRecord, pAtHand);
}

int PushBlockReject(CNode* pfrom, const std::string& strCommand, const CValidationState& state, const uint256& hash)
{
    int nDoS = 0;
    if (!state.IsRejected(nDoS)) return 0;
    assert(state.GetRejectCode() < REJECT_INTERNAL);
    PushReject(pfrom, strCommand, static_cast<unsigned char>(state.GetRejectCode()), state.GetReason(), hash);
    return nDoS;
}
