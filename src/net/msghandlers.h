// The message handlers that ProcessMessage (net/net_processing.cpp) dispatches to, one per command, grouped by
// file: headers and blocks (msgblocks.cpp), data requests (getdata.cpp), compact blocks (msgcmpct.cpp), and addresses,
// ping, Bloom filters, reject and fee filter (msgcontrol.cpp). Each reads its payload from vRecv and returns true for a
// message that was handled or ignored and false for a bad or refused one. All run on the message-handler thread with
// the sender's receive lock held.
#ifndef CORVANE_NET_MSGHANDLERS_H
#define CORVANE_NET_MSGHANDLERS_H

#include "net/node.h"
#include "node/chainselect.h"
#include "node/validationstate.h"
#include "util/sync.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>

class CBlock;
class CChainParams;
namespace Consensus {
struct Params;
}

extern CCriticalSection cs_main;

// Reject reasons are cut to this length.
static const size_t MAX_REJECT_MESSAGE_LENGTH = 111;
// Entries of one "inv" or "getdata" message at the most, both ways.
static const unsigned int MAX_INV_SZ = 50000;

// Sends "reject" for the command, with the reason cut to MAX_REJECT_MESSAGE_LENGTH; the hash follows when it is
// not null (a refused block or transaction).
void PushReject(CNode* pto, const std::string& strCommand, unsigned char nCode, const std::string& strReason,
                const uint256& hash = uint256());

// Reads the inventory that is the payload of an "inv" or "getdata" message (pszCommand). False, with the sender
// scored 20 points, when it holds more than MAX_INV_SZ entries.
bool ReadInvMessage(CNode* pfrom, CDataStream& vRecv, const char* pszCommand, std::vector<CInv>& vInv)
    LOCKS_EXCLUDED(cs_main);

// Headers and blocks.
bool ProcessGetBlocks(CNode* pfrom, CDataStream& vRecv, const Consensus::Params& consensusParams)
    LOCKS_EXCLUDED(cs_main);
bool ProcessGetHeaders(CNode* pfrom, CDataStream& vRecv) LOCKS_EXCLUDED(cs_main);
bool ProcessHeaders(CNode* pfrom, CDataStream& vRecv, const CChainParams& chainparams) LOCKS_EXCLUDED(cs_main);
bool ProcessSendHeaders(CNode* pfrom) LOCKS_EXCLUDED(cs_main);
// The block is pDecodeJob's when it decoded one for vRecv, else decoded from vRecv here.
bool ProcessBlock(CNode* pfrom, CDataStream& vRecv, const CChainParams& chainparams,
                  CBlockDecodeJob* pDecodeJob = nullptr) LOCKS_EXCLUDED(cs_main);
// Hands a block the peer sent (whole, or rebuilt from a compact block) to validation as from that peer; the state
// says whether it was refused. Without fActivate the block is stored and the caller moves the chain later.
// pssRecord: the block's record serialized ahead, if any (AcceptBlock); pAtHand: the blocks stored before it that
// chain selection may connect from memory (ProcessNewBlock).
void ProcessBlockFromPeer(CValidationState& state, CNode* pfrom, const CChainParams& chainparams, const CBlock& block,
                          bool fForceProcessing, bool fMayBanPeerIfInvalid, bool fActivate = true,
                          const CDataStream* pssRecord = nullptr, BlocksAtHand* pAtHand = nullptr)
    LOCKS_EXCLUDED(cs_main);
// Answers a block the state refused with a "reject" for strCommand; returns the refusal's score, 0 when the state
// did not refuse the block.
int PushBlockReject(CNode* pfrom, const std::string& strCommand, const CValidationState& state, const uint256& hash);

// Data requests: "getdata" queues the items, ProcessGetData answers as many as the send buffer allows.
bool ProcessGetDataMessage(CNode* pfrom, CDataStream& vRecv, const Consensus::Params& consensusParams)
    EXCLUSIVE_LOCKS_REQUIRED(pfrom->cs_recvQueue) LOCKS_EXCLUDED(cs_main);
void ProcessGetData(CNode* pfrom, const Consensus::Params& consensusParams)
    EXCLUSIVE_LOCKS_REQUIRED(pfrom->cs_recvQueue) LOCKS_EXCLUDED(cs_main);

// Compact blocks. A block rebuilt from a compact block, or a compact block too far ahead to rebuild, is handed on
// as the "blocktxn" or "headers" message it amounts to.
bool ProcessSendCmpct(CNode* pfrom, CDataStream& vRecv) LOCKS_EXCLUDED(cs_main);
bool ProcessCmpctBlock(CNode* pfrom, CDataStream& vRecv, int64_t nTimeReceived, const CChainParams& chainparams)
    EXCLUSIVE_LOCKS_REQUIRED(pfrom->cs_recvQueue) LOCKS_EXCLUDED(cs_main);
bool ProcessGetBlockTxn(CNode* pfrom, CDataStream& vRecv, const Consensus::Params& consensusParams)
    EXCLUSIVE_LOCKS_REQUIRED(pfrom->cs_recvQueue) LOCKS_EXCLUDED(cs_main);
bool ProcessBlockTxn(CNode* pfrom, CDataStream& vRecv, const CChainParams& chainparams) LOCKS_EXCLUDED(cs_main);
// Asks the peer, which serves compact blocks, to push new blocks to us as compact blocks; the oldest of three such
// peers is told to stop. A peer already asked only moves to the back.
void MaybeSetPeerAsAnnouncingHeaderAndIDs(CNode* pfrom) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Announcements, the pool's inventory and transactions.
bool ProcessInv(CNode* pfrom, CDataStream& vRecv, const Consensus::Params& consensusParams) LOCKS_EXCLUDED(cs_main);
bool ProcessMempool(CNode* pfrom);
bool ProcessTx(CNode* pfrom, CDataStream& vRecv) LOCKS_EXCLUDED(cs_main);

// Transactions announced to some peer in the last 15 minutes, so that a getdata is answered even after they left
// the pool; filled by SendMessages, read by ProcessGetData. vRelayExpiration holds one (expiry in microseconds,
// position) per entry, oldest first.
typedef std::map<uint256, std::shared_ptr<const CTransaction>> MapRelay;
extern MapRelay mapRelay GUARDED_BY(cs_main);
extern std::deque<std::pair<int64_t, MapRelay::iterator>> vRelayExpiration GUARDED_BY(cs_main);

// Addresses, ping, Bloom filters, reject and fee filter.
bool ProcessAddr(CNode* pfrom, CDataStream& vRecv) LOCKS_EXCLUDED(cs_main);
bool ProcessGetAddr(CNode* pfrom);
bool ProcessPing(CNode* pfrom, CDataStream& vRecv);
bool ProcessPong(CNode* pfrom, CDataStream& vRecv, int64_t nTimeReceived);
bool ProcessFilterLoad(CNode* pfrom, CDataStream& vRecv) LOCKS_EXCLUDED(cs_main);
bool ProcessFilterAdd(CNode* pfrom, CDataStream& vRecv) LOCKS_EXCLUDED(cs_main);
bool ProcessFilterClear(CNode* pfrom);
bool ProcessRejectMessage(CNode* pfrom, CDataStream& vRecv);
bool ProcessFeeFilter(CNode* pfrom, CDataStream& vRecv);

#endif // CORVANE_NET_MSGHANDLERS_H
