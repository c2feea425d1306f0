// The control messages that carry no chain data: addresses ("addr", "getaddr"), liveness ("ping", "pong"), a light
// client's Bloom filter ("filterload", "filteradd", "filterclear"), a peer's report of a refused message ("reject")
// and its minimum fee rate for announcements ("feefilter").
#include "net/msghandlers.h"

#include "net/localaddress.h"
#include "net/net.h"
#include "net/nodestate.h"
#include "primitives/hash.h"
#include "primitives/random.h"
#include "primitives/script.h"
#include "util/logging.h"
#include "util/timedata.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <mutex>

namespace {

// Entries of one "addr" message at most; only small messages of fresh addresses are relayed.
const unsigned int MAX_ADDR_MESSAGE = 1000;
// ProcessAddr compares with <=, so a message of ten addresses is still passed on and one of eleven
// is only stored.
const unsigned int MAX_ADDR_RELAY_MESSAGE = 10;
// Addresses stamped in the future or before 1973 get this age (seconds).
const int64_t ADDR_DEFAULT_AGE = 5 * 24 * 60 * 60;
// Seconds of penalty for addresses learnt from a peer.
const int64_t ADDR_TIME_PENALTY = 2 * 60 * 60;
// ProcessPing answers only peers above this version; a peer at exactly 60000 gets no pong.
const int BIP0031_VERSION = 60000;
// As long as the command field of a message header, which is 12 bytes, so every real command name
// fits.
const unsigned int MAX_REJECT_COMMAND_LENGTH = 12;

// Relays a fresh address to one or two peers; the same address goes to the same peers for a day.
void RelayAddress(const CAddress& addr, bool fReachable)
{
    // Drawn once and kept while the process runs: fresh salts on each call would send the same
    // address to other peers every time. The once_flag keeps two threads from drawing them twice.
    static uint64_t nSalt0 = 0;
    static uint64_t nSalt1 = 0;
    static std::once_flag saltsDrawn;
    std::call_once(saltsDrawn, [] {
        nSalt0 = GetRand(std::numeric_limits<uint64_t>::max());
        nSalt1 = GetRand(std::numeric_limits<uint64_t>::max());
    });

    const unsigned int nRelayNodes = fReachable ? 2 : 1;
    const uint64_t hashAddr = addr.GetHash();
    // The day number is shifted by the address hash, so addresses change their peers at different
    // times of day. With a hashAddr of 3600 the quotient steps when GetTime() is 82800 seconds
    // into a UTC day, at 23:00, not at midnight.
    const CSipHasher hasher =
        CSipHasher(nSalt0, nSalt1).Write(hashAddr << 32).Write((uint64_t(GetTime()) + hashAddr) / 86400);

    // Held until the pushes below are done, since vBest keeps raw pointers taken from vNodes.
    LOCK(cs_vNodes);
    std::vector<std::pair<uint64_t, CNode*>> vBest;
    for (CNode* pnode : vNodes) {
        if (pnode->nPeerVersion < ADDR_TIME_VERSION) continue;
        // The hasher is copied for each peer, so each result depends on the salts, the address,
        // the day and that peer's id alone, not on the order of vNodes.
        vBest.emplace_back(CSipHasher(hasher).Write(uint64_t(pnode->GetId())).Finalize(), pnode);
    }
    std::stable_sort(
        vBest.begin(), vBest.end(),
        [](const std::pair<uint64_t, CNode*>& a, const std::pair<uint64_t, CNode*>& b) { return a.first < b.first; });
    // The lowest hashes win. When a peer connects or leaves, the ranking of the others stays as it
    // was, so the choice shifts by as little as possible.
    for (size_t i = 0; i < vBest.size() && i < nRelayNodes; i++)
        vBest[i].second->PushAddress(addr);
}

} // namespace

bool ProcessAddr(CNode* pfrom, CDataStream& vRecv)
{
    std::vector<CAddress> vAddr;
    vRecv >> vAddr;

    // Addresses without times from an old peer are only of use while we know few.
    if (pfrom->nPeerVersion < ADDR_TIME_VERSION && addrman.Count() > 1000) return true;
    // Exactly 1000 entries pass. Above that nothing is stored or relayed, as the check comes
    // before the loop.
    if (vAddr.size() > MAX_ADDR_MESSAGE) {
        LOCK(cs_main);
        Misbehaving(pfrom->GetId(), 20);
        return error("message addr size() = %u", vAddr.size());
    }

    std::vector<CAddress> vAddrOk;
    const int64_t nNow = GetAdjustedTime();
    const int64_t nSince = nNow - 10 * 60;
    for (CAddress& addr : vAddr) {
        boost::this_thread::interruption_point();
        if (!(addr.nServiceBits & NODE_NETWORK)) continue;
        // Stamps up to ten minutes ahead are kept to allow for clock differences. With nNow at
        // 1700000000, a stamp of 1700000600 stays, while 1700000601 becomes 1699568000, five days
        // back. An address restamped this way also fails the nSince test below and is not relayed.
        if (addr.nLastSeenTime <= 100000000 || addr.nLastSeenTime > nNow + 10 * 60)
            addr.nLastSeenTime = nNow - ADDR_DEFAULT_AGE;
        // Recorded ahead of the relay, because RelayAddress picks from all of vNodes and does not
        // leave out the sender.
        pfrom->filterAddrKnown.insert(addr.GetKey());
        const bool fReachable = IsReachable(addr);
        // Only fresh news is passed on: while the answer to our own getaddr is pending, addresses
        // are stored without being relayed.
        if (addr.nLastSeenTime > nSince && !pfrom->fGetAddrPending && vAddr.size() <= MAX_ADDR_RELAY_MESSAGE &&
            addr.IsRoutable())
            RelayAddress(addr, fReachable);
        // An address on a network we cannot reach may have been relayed to one peer above, but it
        // does not enter our own table.
        if (fReachable) vAddrOk.push_back(addr);
    }
    addrman.Add(vAddrOk, pfrom->addrPeer, ADDR_TIME_PENALTY);
    // A full message of 1000 may be followed by more of the same answer, so the flag stays set;
    // 999 or fewer ends it. It is cleared after the loop, so this last part of the answer is not
    // relayed either.
    if (vAddr.size() < MAX_ADDR_MESSAGE) pfrom->fGetAddrPending = false;
    if (pfrom->fOneShotConn) pfrom->fDisconnectRequested = true;
    return true;
}

bool ProcessGetAddr(CNode* pfrom)
{
    // Only inbound peers are answered, and once: a peer cannot map our address table by asking again.
    if (!pfrom->fInbound) {
        LogPrint("net", "Ignoring \"getaddr\" from outbound connection. peer=%d\n", pfrom->GetId());
        return true;
    }
    if (pfrom->fGetAddrAnswered) {
        LogPrint("net", "Ignoring repeated \"getaddr\". peer=%d\n", pfrom->GetId());
        return true;
    }
    pfrom->fGetAddrAnswered = true;
    // Whatever was queued for this peer is dropped first, so the sample starts from an empty
    // queue.
    pfrom->vAddrQueue.clear();
    for (const CAddress& addr : addrman.GetAddrSample())
        pfrom->PushAddress(addr);
    return true;
}

bool ProcessPing(CNode* pfrom, CDataStream& vRecv)
{
    // The nonce is echoed unchanged so that the sender can match the pong to its ping. For older
    // peers the payload is left unread.
    if (pfrom->nPeerVersion > BIP0031_VERSION) {
        uint64_t nonce = 0;
        vRecv >> nonce;
        pfrom->PushMessage(NetMsgType::PONG, nonce);
    }
    return true;
}

bool ProcessPong(CNode* pfrom, CDataStream& vRecv, int64_t nTimeReceived)
{
    const size_t nAvail = vRecv.size();
    uint64_t nonce = 0;
    bool fPingFinished = false;
    std::string strProblem;
    // Zero stands for no ping outstanding, which is why it is tested before the nonces are
    // compared: a pong of 0 can then never count as a match.
    const uint64_t nExpected = pfrom->nPingNonce;
    if (nAvail >= sizeof(nonce)) {
        vRecv >> nonce;
        if (nExpected != 0) {
            if (nonce == nExpected) {
                fPingFinished = true;
                // Measured up to nTimeReceived, which the caller supplies, so time spent before
                // this handler ran is not added when that is the arrival time. A result of zero or
                // less still ends the ping but leaves both statistics alone.
                const int64_t pingUsecTime = nTimeReceived - pfrom->nPingStartMicros;
                if (pingUsecTime > 0) {
                    pfrom->nLastPingMicros = pingUsecTime;
                    pfrom->nMinPingMicros = std::min<int64_t>(pfrom->nMinPingMicros, pingUsecTime);
                } else {
                    strProblem = "Timing mishap";
                }
            } else {
                // A wrong nonce other than 0 leaves fPingFinished false: it may belong to an
                // earlier ping, and the current one goes on waiting for its own answer.
                strProblem = "Nonce mismatch";
                if (nonce == 0) {
                    // A peer that gave up on our ping answers with nonce 0.
                    fPingFinished = true;
                    strProblem = "Nonce zero";
                }
            }
        } else {
            strProblem = "Unsolicited pong without ping";
        }
    } else {
        // A payload under eight bytes cannot hold a nonce, so no later match is to be expected
        // from it and the ping is given up without a time.
        fPingFinished = true;
        strProblem = "Short payload";
    }
    if (!strProblem.empty()) {
        LogPrint("net", "pong peer=%d: %s, %x expected, %x received, %u bytes\n", pfrom->GetId(), strProblem, nExpected,
                 nonce, nAvail);
    }
    if (fPingFinished) pfrom->nPingNonce = 0;
    return true;
}

bool ProcessFilterLoad(CNode* pfrom, CDataStream& vRecv)
{
    CBloomFilter filter;
    vRecv >> filter;
    // An oversized filter costs 100 points and leaves the present one in place. The result is
    // still true, since the message itself could be read.
    if (!filter.IsWithinSizeConstraints()) {
        LOCK(cs_main);
        Misbehaving(pfrom->GetId(), 100);
        return true;
    }
    LOCK(pfrom->cs_bloomFilter);
    pfrom->pBloomFilter.reset(new CBloomFilter(filter));
    // Works out the filter's empty and full shortcuts from the bits just received. It runs under
    // the same lock as the swap, so no other holder of the lock sees the filter before that.
    pfrom->pBloomFilter->UpdateEmptyFull();
    pfrom->fPeerRelaysTxes = true;
    return true;
}

bool ProcessFilterAdd(CNode* pfrom, CDataStream& vRecv)
{
    std::vector<unsigned char> vData;
    vRecv >> vData;
    // An element longer than a script can push could not match any script data, so an honest
    // client has no reason to send one.
    if (vData.size() > MAX_SCRIPT_ELEMENT_SIZE) {
        LOCK(cs_main);
        Misbehaving(pfrom->GetId(), 100);
        return true;
    }
    LOCK(pfrom->cs_bloomFilter);
    pfrom->pBloomFilter->insert(vData);
    return true;
}

bool ProcessFilterClear(CNode* pfrom)
{
    LOCK(pfrom->cs_bloomFilter);
    // A default filter is put in place of the old one rather than a null pointer, since
    // ProcessFilterAdd dereferences pBloomFilter.
    pfrom->pBloomFilter.reset(new CBloomFilter());
    pfrom->fPeerRelaysTxes = true;
    return true;
}

bool ProcessRejectMessage(CNode* pfrom, CDataStream& vRecv)
{
    // The message serves only the debug log, so without debugging it is not even parsed.
    if (!fDebug) return true;
    try {
        std::string strMsg;
        unsigned char ccode = 0;
        std::string strReason;
        vRecv >> LIMITED_STRING(strMsg, MAX_REJECT_COMMAND_LENGTH) >> ccode >>
            LIMITED_STRING(strReason, MAX_REJECT_MESSAGE_LENGTH);
        // std::to_string takes the code as an integer, so 0x10 is shown as 16 and not as a raw
        // character.
        std::string strText = strMsg + " code " + std::to_string(ccode) + ": " + strReason;
        // Only these two commands carry a hash after the reason. If it is missing, the read throws
        // and the whole message is logged as unparseable.
        if (strMsg == NetMsgType::BLOCK || strMsg == NetMsgType::TX) {
            uint256 hash;
            vRecv >> hash;
            strText += ": hash " + hash.ToString();
        }
        // The command and reason are the peer's own text, so they are sanitized before they reach
        // the log.
        LogPrint("net", "Reject %s\n", SanitizeString(strText));
    } catch (const CStreamFailure&) {
        // Never answered with a reject of our own.
        LogPrint("net", "Unparseable reject message received\n");
    }
    return true;
}

bool ProcessFeeFilter(CNode* pfrom, CDataStream& vRecv)
{
    CAmount newFeeFilter = 0;
    vRecv >> newFeeFilter;
    if (newFeeFilter >= 0) {
        {
            // The lock covers just the store; the log line below uses the local value and needs no
            // lock.
            LOCK(pfrom->cs_peerFeeFilter);
            pfrom->nPeerFeeFilter = newFeeFilter;
        }
        LogPrint("net", "received: feefilter of %s from peer=%d\n", CFeeRate(newFeeFilter).ToString(), pfrom->GetId());
    }
    return true;
}
