/*
 * Reports on peers, traffic, networks and bans, and lets a caller add, drop or ban nodes. The
 * handlers work on state shared with the network threads: vNodes under cs_vNodes, vAddedNodes
 * under cs_vAddedNodes, mapLocalHost under cs_mapLocalHost, and the ban list through CNode's
 * static functions. Several commands only set a flag or edit a list and return before the effect
 * is visible. Where cs_main and cs_vNodes are held together, cs_main is taken first. NetCommands
 * ties handlers to their help, and RegisterNetRPCCommands passes the table to the server.
 */
#include "rpc/net.h"

#include "net/localaddress.h"
#include "net/net.h"
#include "net/netbase.h"
#include "net/node.h"
#include "net/nodestate.h"
#include "net/outbound.h"
#include "net/traffic.h"
#include "node/validation.h"
#include "node/warnings.h"
#include "rpc/protocol.h"
#include "rpc/server.h"
#include "rpc/util.h"
#include "util/clientversion.h"
#include "util/timedata.h"
#include "util/tinyformat.h"
#include "util/utiltime.h"
#include "util/version.h"

#include <univalue.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// Declared ahead because of a circle: the table points to the handlers, addnode and setban call
// ThrowHelp, and ThrowHelp searches the table for the help text.
const std::vector<CRPCCommand>& NetCommands();

// A command word the command does not know answers with the command's help, as a wrong parameter count does.
[[noreturn]] void ThrowHelp(const std::string& strName)
{
    // Looks the row up by name, so the text is the same one the help gives and has no second copy
    // to maintain.
    for (const CRPCCommand& cmd : NetCommands())
        if (cmd.name == strName) throw JSONRPCError(RPCERR_MISC, cmd.helpText());
    // Reached only when strName matches no row, for example after a command was renamed in the
    // table but not in its handler. The function is declared noreturn, so the loop must not simply
    // run out.
    throw JSONRPCError(RPCERR_INTERNAL, "no help for " + strName);
}

UniValue getconnectioncount(const UniValue&)
{
    // The two locks are taken in the order the rest of the code uses. The count covers inbound and
    // outbound connections alike, as vNodes holds both.
    LOCK2(cs_main, cs_vNodes);
    return int64_t(vNodes.size());
}

UniValue ping(const UniValue&)
{
    // Message processing sends the ping at its next pass over the peer.
    LOCK2(cs_main, cs_vNodes);
    // Only marks the peers and returns at once; no ping has been sent when the caller gets its
    // null. The measured times show up later in getpeerinfo, as "pingtime" and "pingwait".
    for (CNode* pnode : vNodes)
        pnode->fPingRequested = true;
    return NullUniValue;
}

// The per-command byte counts with a count, in the maps' key order.
UniValue BytesPerCommand(const std::map<std::string, uint64_t>& mapBytes)
{
    // With counts of 0 for "addr" and 32 for "ping" the object holds "ping" alone. A command
    // missing from the reply therefore means no bytes, not an unknown command.
    UniValue obj(UniValue::VOBJ);
    for (const auto& entry : mapBytes)
        if (entry.second > 0) obj.pushKV(entry.first, entry.second);
    return obj;
}

// The state statistics are absent for a peer whose state is not yet made or already gone.
UniValue PeerToJSON(const CNodeStats& stats, const CNodeStateStats* pStateStats)
{
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("id", stats.nNodeId);
    obj.pushKV("addr", stats.strPeerName);
    // Left out while no local address is known, so a caller must not expect the key for each peer.
    if (!stats.strLocalAddr.empty()) obj.pushKV("addrlocal", stats.strLocalAddr);
    // Sixteen hexadecimal digits with leading zeros, the full width of a 64-bit mask: service bits
    // of 5 print as 0000000000000005. A string also spares callers whose JSON numbers cannot hold
    // 64 bits exactly.
    obj.pushKV("services", strprintf("%016x", stats.nPeerServices));
    obj.pushKV("relaytxes", stats.fPeerRelaysTxes);
    obj.pushKV("lastsend", stats.nLastSendTime);
    obj.pushKV("lastrecv", stats.nLastRecvTime);
    obj.pushKV("bytessent", stats.nBytesSent);
    obj.pushKV("bytesrecv", stats.nBytesRecv);
    obj.pushKV("conntime", stats.nConnectTime);
    obj.pushKV("timeoffset", stats.nPeerTimeOffset);
    // The minimum starts at the largest time that can be stored, which no answered ping reaches.
    const double dNoMinPing = static_cast<double>(std::numeric_limits<int64_t>::max()) / 1e6;
    // Zero means that no ping has been measured yet. The key is left out so that it is not
    // mistaken for an instant answer.
    if (stats.dPingSeconds > 0) obj.pushKV("pingtime", stats.dPingSeconds);
    if (stats.dMinPingSeconds < dNoMinPing) obj.pushKV("minping", stats.dMinPingSeconds);
    // Present only while a ping is under way, so a growing "pingwait" points to a peer that has
    // stopped answering.
    if (stats.dPingWaitSeconds > 0) obj.pushKV("pingwait", stats.dPingWaitSeconds);
    obj.pushKV("version", stats.nPeerVersion);
    obj.pushKV("subver", stats.strPeerSubVerClean);
    obj.pushKV("inbound", stats.fInbound);
    obj.pushKV("startingheight", stats.nPeerStartHeight);
    // These four keys come from the validation side and not from the connection, so they are
    // present or absent together. Callers tell the cases apart by the missing keys, not by zeros.
    if (pStateStats != nullptr) {
        obj.pushKV("banscore", pStateStats->nBanScore);
        obj.pushKV("synced_headers", pStateStats->nSyncedHeaders);
        obj.pushKV("synced_blocks", pStateStats->nSyncedBlocks);
        // With no block requested from the peer this is an empty array, which differs from the
        // missing key of a peer without state.
        UniValue heights(UniValue::VARR);
        for (int nHeight : pStateStats->vInFlightHeights)
            heights.push_back(nHeight);
        obj.pushKV("inflight", heights);
    }
    obj.pushKV("whitelisted", stats.fWhitelistedPeer);
    obj.pushKV("bytessent_per_msg", BytesPerCommand(stats.mapBytesSentPerCommand));
    obj.pushKV("bytesrecv_per_msg", BytesPerCommand(stats.mapRecvBytesPerMsgCmd));
    return obj;
}

// Works in two steps: copy the figures of all peers under the locks, then build the JSON from the
// copies. The slow formatting thus does not hold up the network threads.
UniValue getpeerinfo(const UniValue&)
{
    std::vector<CNodeStats> vStats;
    {
        // The locks end with this block. No CNode pointer may leave it, since a node can be
        // deleted once cs_vNodes is free; that is why the statistics are copied by value.
        LOCK2(cs_main, cs_vNodes);
        vStats.reserve(vNodes.size());
        for (CNode* pnode : vNodes) {
            CNodeStats stats;
            pnode->copyStats(stats);
            vStats.push_back(stats);
        }
    }
    // Each peer's state is read under cs_main, which GetNodeStateStats takes itself.
    UniValue ret(UniValue::VARR);
    for (const CNodeStats& stats : vStats) {
        CNodeStateStats stateStats;
        // The peer may have disconnected since its figures were copied. The lookup goes by id and
        // then fails, and the peer is still listed, only without the state keys.
        const bool fStateStats = GetNodeStateStats(stats.nNodeId, stateStats);
        ret.push_back(PeerToJSON(stats, fStateStats ? &stateStats : nullptr));
    }
    return ret;
}

UniValue addnode(const UniValue& params)
{
    const std::string strCommand = params[1].get_str();
    // The word is checked before the node is read or any list is touched, so a mistyped command
    // changes nothing and the caller sees the full help text.
    if (strCommand != "onetry" && strCommand != "add" && strCommand != "remove") ThrowHelp("addnode");

    const std::string strNode = params[0].get_str();
    if (strCommand == "onetry") {
        // Left empty on purpose: the target is passed as text in the last argument, so names as
        // well as numeric addresses can be given.
        CAddress addr;
        // The outcome is not reported: the caller gets null whether or not the connection came
        // about and has to look in getpeerinfo. The attempt is made before cs_vAddedNodes is
        // taken, so that lock is not held while connecting, and the node is not put on the list.
        OpenNetworkConnection(addr, false, nullptr, strNode.c_str());
        return NullUniValue;
    }

    LOCK(cs_vAddedNodes);
    auto it = std::find(vAddedNodes.begin(), vAddedNodes.end(), strNode);
    if (strCommand == "add") {
        // Refusing duplicates keeps each text in the list at most once, which is why a removal
        // needs to erase only one entry.
        if (it != vAddedNodes.end()) throw JSONRPCError(RPCERR_NODE_ALREADY_ADDED, "Error: Node already added");
        vAddedNodes.push_back(strNode);
    } else {
        if (it == vAddedNodes.end()) throw JSONRPCError(RPCERR_NODE_NOT_ADDED, "Error: Node has not been added.");
        // Takes the name off the list and nothing more; an existing connection to the node is not
        // closed here. disconnectnode does that.
        vAddedNodes.erase(it);
    }
    return NullUniValue;
}

UniValue disconnectnode(const UniValue& params)
{
    const std::string strNode = params[0].get_str();
    // The flag is set before cs_vNodes is released, so the node cannot be deleted in between.
    LOCK(cs_vNodes);
    CNode* pnode = FindNode(strNode);
    // Separates a peer that is not connected from a successful request; the pointer is used only
    // after this test.
    if (pnode == nullptr) throw JSONRPCError(RPCERR_NODE_NOT_CONNECTED, "Node not found in connected nodes");
    // Asks for the disconnection but does not carry it out: the socket is closed later by the code
    // that watches the flag. The peer can therefore still appear in a getpeerinfo sent right
    // afterwards.
    pnode->fDisconnectRequested = true;
    return NullUniValue;
}

UniValue getaddednodeinfo(const UniValue& params)
{
    // Works on a list returned by value, so no lock is needed here while the reply is built.
    std::vector<AddedNodeInfo> vInfo = GetAddedNodeInfo();
    if (params.size() == 2) {
        bool fFound = false;
        for (const AddedNodeInfo& info : vInfo) {
            if (info.strAddedNodeName == params[1].get_str()) {
                vInfo.assign(1, info);
                fFound = true;
                break;
            }
        }
        // A name that is not on the added list is an error. Without a name, an empty list gives an
        // empty array instead.
        if (!fFound) throw JSONRPCError(RPCERR_NODE_NOT_ADDED, "Error: Node has not been added.");
    }

    UniValue ret(UniValue::VARR);
    for (const AddedNodeInfo& info : vInfo) {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("addednode", info.strAddedNodeName);
        obj.pushKV("connected", info.fConnectedNow);
        // Stays empty for a node that is not connected; the key is present in both cases. With a
        // connection it holds one entry, the address the name resolved to.
        UniValue addresses(UniValue::VARR);
        if (info.fConnectedNow) {
            UniValue address(UniValue::VOBJ);
            address.pushKV("address", info.addrResolved.ToStringIPPort());
            // An added node can also have connected to us by itself, so the direction is told and
            // not assumed to be outbound.
            address.pushKV("connected", info.fConnectedInbound ? "inbound" : "outbound");
            addresses.push_back(address);
        }
        obj.pushKV("addresses", addresses);
        ret.push_back(obj);
    }
    return ret;
}

// Each figure comes from its own call and no lock spans them, so on a busy node the numbers may be
// a moment apart. "timemillis" lets a caller work out rates from two replies: 5000 bytes more
// after 2000 milliseconds is 2500 bytes per second.
UniValue getnettotals(const UniValue&)
{
    CNetTraffic& traffic = NetTraffic();
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("totalbytesrecv", traffic.GetTotalBytesRecv());
    obj.pushKV("totalbytessent", traffic.GetTotalBytesSent());
    obj.pushKV("timemillis", GetTimeMillis());

    UniValue outboundLimit(UniValue::VOBJ);
    outboundLimit.pushKV("timeframe", traffic.GetMaxOutboundTimeframe());
    outboundLimit.pushKV("target", traffic.GetMaxOutboundTarget());
    outboundLimit.pushKV("target_reached", traffic.OutboundTargetReached(false));
    // Passing true asks the question for historical blocks, where the line above asks it for the
    // target as a whole. The result is negated because the key tells whether such blocks are still
    // served, not whether the limit is reached.
    outboundLimit.pushKV("serve_historical_blocks", !traffic.OutboundTargetReached(true));
    outboundLimit.pushKV("bytes_left_in_cycle", traffic.GetOutboundTargetBytesLeft());
    outboundLimit.pushKV("time_left_in_cycle", traffic.GetMaxOutboundTimeLeftInCycle());
    obj.pushKV("uploadtarget", outboundLimit);
    return obj;
}

UniValue NetworksToJSON()
{
    UniValue networks(UniValue::VARR);
    // Network numbers run from 0 up to, but not including, NET_MAX, so a network added to the
    // enumeration before NET_MAX shows up here by itself.
    for (int n = 0; n < NET_MAX; ++n) {
        const enum Network network = static_cast<enum Network>(n);
        // Unroutable addresses form a class of their own in the enumeration but are no network one
        // could connect through, so no row is made for them.
        if (network == NET_NONROUTABLE) continue;
        // Declared inside the loop so that each network starts with a blank proxy. One shared
        // variable could show the proxy of the previous network under a network that has none.
        proxyType proxy;
        UniValue obj(UniValue::VOBJ);
        // The result of the call is not needed, as IsValid below tells whether a proxy was filled
        // in.
        GetProxy(network, proxy);
        obj.pushKV("name", GetNetworkName(network));
        obj.pushKV("limited", IsLimited(network));
        obj.pushKV("reachable", IsReachable(network));
        obj.pushKV("proxy", proxy.IsValid() ? proxy.addrProxy.ToStringIPPort() : std::string());
        obj.pushKV("proxy_randomize_credentials", proxy.randomize_credentials);
        networks.push_back(obj);
    }
    return networks;
}

UniValue getnetworkinfo(const UniValue&)
{
    // Held for the whole reply. The locks for the peers and the local addresses are taken inside
    // it one after the other, each in its own scope, so those two are never held together here.
    LOCK(cs_main);
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("version", CLIENT_VERSION);
    obj.pushKV("subversion", strSubVersion);
    obj.pushKV("protocolversion", PROTOCOL_VERSION);
    // The cast gives the formatter a plain 64-bit number; the text has the same sixteen digits as
    // "services" in getpeerinfo, so the two can be compared directly.
    obj.pushKV("localservices", strprintf("%016x", static_cast<uint64_t>(nLocalServices)));
    obj.pushKV("localrelay", fRelayTxes);
    obj.pushKV("timeoffset", GetTimeOffset());
    {
        // Closed before NetworksToJSON runs, so the peer list is not blocked while the network
        // rows are built.
        LOCK(cs_vNodes);
        obj.pushKV("connections", int64_t(vNodes.size()));
    }
    obj.pushKV("networks", NetworksToJSON());
    obj.pushKV("relayfee", ValueFromAmount(minRelayTxFee.GetFeePerK()));
    UniValue localAddresses(UniValue::VARR);
    {
        // The map may be changed by other threads as local addresses are learned, so the loop over
        // it stays under its lock.
        LOCK(cs_mapLocalHost);
        for (const auto& item : mapLocalHost) {
            UniValue rec(UniValue::VOBJ);
            rec.pushKV("address", item.first.ToString());
            rec.pushKV("port", item.second.nPort);
            rec.pushKV("score", item.second.nScore);
            localAddresses.push_back(rec);
        }
    }
    obj.pushKV("localaddresses", localAddresses);
    obj.pushKV("warnings", GetWarnings("statusbar"));
    return obj;
}

UniValue setban(const UniValue& params)
{
    const std::string strCommand = params[1].get_str();
    // Only two words get past this line, which lets the else branch further down stand for
    // "remove" without testing it again.
    if (strCommand != "add" && strCommand != "remove") ThrowHelp("setban");

    // Numeric only: a ban never waits on name resolution. A single address is banned as its own subnet.
    const std::string strTarget = params[0].get_str();
    const bool fSubNet = strTarget.find('/') != std::string::npos;
    CSubNet subNet;
    CNetAddr addr;
    if (fSubNet)
        LookupSubNet(strTarget.c_str(), subNet);
    else
        LookupHost(strTarget.c_str(), addr, false);
    // Looks only at the variable that was meant to be filled; the other still has its blank value
    // and would always fail. The lookups' own results are not used, because text that cannot be
    // parsed leaves an invalid object behind.
    if (fSubNet ? !subNet.IsValid() : !addr.IsValid())
        throw JSONRPCError(RPCERR_NODE_ALREADY_ADDED, "Error: Invalid IP/Subnet");
    if (!fSubNet) subNet = CSubNet(addr);

    if (strCommand == "add") {
        // An address is refused when any ban covers it; a subnet only when it has an entry of its own.
        if (fSubNet ? CNode::IsBanned(subNet) : CNode::IsBanned(addr))
            throw JSONRPCError(RPCERR_NODE_ALREADY_ADDED, "Error: IP/Subnet already banned");
        // Stays 0 when no time is given, which Ban takes as the default length set by -bantime.
        int64_t nBanTime = 0;
        // Null counts as not given, so a caller can skip the time and still pass the fourth
        // parameter.
        if (params.size() >= 3 && !params[2].isNull()) nBanTime = params[2].get_int64();
        // Only a JSON true counts; false, null or a missing value leave the time relative. A time
        // of 86400 alone bans for a day from now, while 1700000000 with true bans until that
        // moment.
        const bool fAbsolute = params.size() == 4 && params[3].isTrue();
        CNode::Ban(subNet, BAN_MANUALLY_ADDED, nBanTime, fAbsolute);
    } else {
        // Removing something that is not banned is reported as an error, so a caller notices a
        // mistyped subnet. The bans already in place are not changed by that.
        if (!CNode::Unban(subNet)) throw JSONRPCError(RPCERR_MISC, "Error: Unban failed");
    }
    return NullUniValue;
}

// The reason is kept as a bare number, so a value other than the two named here can turn up; it
// gets a text of its own and the listing goes on. The returned strings are literals and need no
// freeing.
const char* BanReasonText(uint8_t nReason)
{
    switch (nReason) {
    case BAN_NODE_MISBEHAVING:
        return "node misbehaving";
    case BAN_MANUALLY_ADDED:
        return "manually added";
    default:
        return "unknown";
    }
}

UniValue listbanned(const UniValue&)
{
    banmap banMap;
    // Fills a local copy, so the rows are made without holding up code that checks or changes bans
    // meanwhile.
    CNode::GetBanned(banMap);
    UniValue bannedAddresses(UniValue::VARR);
    for (const auto& entry : banMap) {
        UniValue rec(UniValue::VOBJ);
        rec.pushKV("address", entry.first.ToString());
        // Both times are points in time, not lengths: a ban for 86400 seconds set at 1700000000
        // shows 1700000000 as created and 1700086400 as its end.
        rec.pushKV("banned_until", entry.second.nBannedUntil);
        rec.pushKV("ban_created", entry.second.nBanCreated);
        rec.pushKV("ban_reason", BanReasonText(entry.second.nBanReason));
        bannedAddresses.push_back(rec);
    }
    return bannedAddresses;
}

UniValue clearbanned(const UniValue&)
{
    // Drops the whole list, bans set by hand as well as those for misbehaviour. An empty list is
    // no error, unlike an Unban that finds nothing.
    CNode::ClearBanned();
    return NullUniValue;
}

// The peer that addnode and disconnectnode act on.
const CRPCArg ARG_NODE{"node", UniValue::VNULL, true, "",
                       "1. \"node\"     (string, required) The node (see getpeerinfo for nodes)\n"};

const std::vector<CRPCCommand>& NetCommands()
{
    // Built once, on the first call, and shared by the registration and ThrowHelp. It copies
    // ARG_NODE, so that first call must come after static initialisation. A handler that passes
    // its own name to ThrowHelp relies on the name in its row being spelled the same.
    static const std::vector<CRPCCommand> vCommands = {
        {"network",
         "getconnectioncount",
         true,
         &getconnectioncount,
         "",
         "\nReturns the number of connections to other nodes.\n",
         {},
         "\nResult:\n"
         "n          (numeric) The connection count\n",
         HelpExamples("getconnectioncount", "")},
        {"network",
         "ping",
         true,
         &ping,
         "",
         "\nRequests that a ping be sent to all other nodes, to measure ping time.\n"
         "Results provided in getpeerinfo, pingtime and pingwait fields are decimal seconds.\n"
         "Ping command is handled in queue with all other commands, so it measures processing "
         "backlog, not just network ping.\n",
         {},
         "",
         HelpExamples("ping", "")},
        {"network",
         "getpeerinfo",
         true,
         &getpeerinfo,
         "",
         "\nReturns data about each connected network node as a json array of objects.\n",
         {},
         "\nResult:\n"
         "[\n"
         "  {\n"
         "    \"id\": n,                   (numeric) Peer index\n"
         "    \"addr\":\"host:port\",      (string) The ip address and port of the peer\n"
         "    \"addrlocal\":\"ip:port\",   (string) local address\n"
         "    \"services\":\"xxxxxxxxxxxxxxxx\",   (string) The services offered\n"
         "    \"relaytxes\":true|false,    (boolean) Whether peer has asked us to relay transactions to it\n"
         "    \"lastsend\": ttt,           (numeric) The time in seconds since epoch of the last send\n"
         "    \"lastrecv\": ttt,           (numeric) The time in seconds since epoch of the last receive\n"
         "    \"bytessent\": n,            (numeric) The total bytes sent\n"
         "    \"bytesrecv\": n,            (numeric) The total bytes received\n"
         "    \"conntime\": ttt,           (numeric) The connection time in seconds since epoch\n"
         "    \"timeoffset\": ttt,         (numeric) The time offset in seconds\n"
         "    \"pingtime\": n,             (numeric) ping time (if available)\n"
         "    \"minping\": n,              (numeric) minimum observed ping time (if any at all)\n"
         "    \"pingwait\": n,             (numeric) ping wait (if non-zero)\n"
         "    \"version\": v,              (numeric) The peer version, such as 70015\n"
         "    \"subver\": \"/Corvane:13.2.0/\",  (string) The string version\n"
         "    \"inbound\": true|false,     (boolean) Inbound (true) or Outbound (false)\n"
         "    \"startingheight\": n,       (numeric) The starting height (block) of the peer\n"
         "    \"banscore\": n,             (numeric) The ban score\n"
         "    \"synced_headers\": n,       (numeric) The last header we have in common with this peer\n"
         "    \"synced_blocks\": n,        (numeric) The last block we have in common with this peer\n"
         "    \"inflight\": [\n"
         "       n,                        (numeric) The heights of blocks we're currently asking from this peer\n"
         "       ...\n"
         "    ],\n"
         "    \"bytessent_per_msg\": {\n"
         "       \"addr\": n,              (numeric) The total bytes sent aggregated by message type\n"
         "       ...\n"
         "    },\n"
         "    \"bytesrecv_per_msg\": {\n"
         "       \"addr\": n,              (numeric) The total bytes received aggregated by message type\n"
         "       ...\n"
         "    }\n"
         "  }\n"
         "  ,...\n"
         "]\n",
         HelpExamples("getpeerinfo", "")},
        {"network",
         "addnode",
         true,
         &addnode,
         " \"node\" \"add|remove|onetry\"",
         "\nAttempts add or remove a node from the addnode list.\n"
         "Or try a connection to a node once.\n",
         {ARG_NODE,
          {"command", UniValue::VNULL, true, "",
           "2. \"command\"  (string, required) 'add' to add a node to the list, 'remove' to remove a node from the "
           "list, 'onetry' to try a connection to the node once\n"}},
         "",
         "\nExamples:\n" + HelpExampleCli("addnode", "\"192.168.0.6:31242\" \"onetry\"") +
             HelpExampleRpc("addnode", "\"192.168.0.6:31242\", \"onetry\"")},
        {"network",
         "disconnectnode",
         true,
         &disconnectnode,
         " \"node\" ",
         "\nImmediately disconnects from the specified node.\n",
         {ARG_NODE},
         "",
         HelpExamples("disconnectnode", "\"192.168.0.6:31242\"")},
        // Without a name the reply lists every added node, so the second argument has no default.
        {"network",
         "getaddednodeinfo",
         true,
         &getaddednodeinfo,
         " dummy ( \"node\" )",
         "\nReturns information about the given added node, or all added nodes\n"
         "(note that onetry addnodes are not listed here)\n",
         {{"dummy", UniValue::VNULL, true, "",
           "1. dummy      (boolean, required) Kept for historical purposes but ignored\n"},
          {"node", UniValue::VNULL, false, "",
           "2. \"node\"   (string, optional) If provided, return information about this specific node, otherwise "
           "all nodes are returned.\n"}},
         "\nResult:\n"
         "[\n"
         "  {\n"
         "    \"addednode\" : \"192.168.0.201\",   (string) The node ip address or name (as provided to addnode)\n"
         "    \"connected\" : true|false,          (boolean) If connected\n"
         "    \"addresses\" : [                    (list of objects) Only when connected = true\n"
         "       {\n"
         "         \"address\" : \"192.168.0.201:31242\",  (string) The corvane server IP and port we're "
         "connected to\n"
         "         \"connected\" : \"outbound\"           (string) connection, inbound or outbound\n"
         "       }\n"
         "     ]\n"
         "  }\n"
         "  ,...\n"
         "]\n",
         "\nExamples:\n" + HelpExampleCli("getaddednodeinfo", "true") +
             HelpExampleCli("getaddednodeinfo", "true \"192.168.0.201\"") +
             HelpExampleRpc("getaddednodeinfo", "true, \"192.168.0.201\"")},
        {"network",
         "getnettotals",
         true,
         &getnettotals,
         "",
         "\nReturns information about network traffic, including bytes in, bytes out,\n"
         "and current time.\n",
         {},
         "\nResult:\n"
         "{\n"
         "  \"totalbytesrecv\": n,   (numeric) Total bytes received\n"
         "  \"totalbytessent\": n,   (numeric) Total bytes sent\n"
         "  \"timemillis\": t,       (numeric) Current UNIX time in milliseconds\n"
         "  \"uploadtarget\":\n"
         "  {\n"
         "    \"timeframe\": n,                         (numeric) Length of the measuring timeframe in seconds\n"
         "    \"target\": n,                            (numeric) Target in bytes\n"
         "    \"target_reached\": true|false,           (boolean) True if target is reached\n"
         "    \"serve_historical_blocks\": true|false,  (boolean) True if serving historical blocks\n"
         "    \"bytes_left_in_cycle\": t,               (numeric) Bytes left in current time cycle\n"
         "    \"time_left_in_cycle\": t                 (numeric) Seconds left in current time cycle\n"
         "  }\n"
         "}\n",
         HelpExamples("getnettotals", "")},
        {"network",
         "getnetworkinfo",
         true,
         &getnetworkinfo,
         "",
         "Returns an object containing various state info regarding P2P networking.\n",
         {},
         "\nResult:\n"
         "{\n"
         "  \"version\": xxxxx,                      (numeric) the server version\n"
         "  \"subversion\": \"/Corvane:x.x.x/\",     (string) the server subversion string\n"
         "  \"protocolversion\": xxxxx,              (numeric) the protocol version\n"
         "  \"localservices\": \"xxxxxxxxxxxxxxxx\", (string) the services we offer to the network\n"
         "  \"localrelay\": true|false,              (bool) true if transaction relay is requested from peers\n"
         "  \"timeoffset\": xxxxx,                   (numeric) the time offset\n"
         "  \"connections\": xxxxx,                  (numeric) the number of connections\n"
         "  \"networks\": [                          (array) information per network\n"
         "  {\n"
         "    \"name\": \"xxx\",                     (string) network (ipv4, ipv6 or onion)\n"
         "    \"limited\": true|false,               (boolean) is the network limited using -onlynet?\n"
         "    \"reachable\": true|false,             (boolean) is the network reachable?\n"
         "    \"proxy\": \"host:port\"               (string) the proxy that is used for this network, or empty "
         "if none\n"
         "    \"proxy_randomize_credentials\": true|false,  (string) Whether randomized credentials are used\n"
         "  }\n"
         "  ,...\n"
         "  ],\n"
         "  \"relayfee\": x.xxxxxxxx,                (numeric) minimum relay fee for non-free transactions in "
         "CORV/kB\n"
         "  \"localaddresses\": [                    (array) list of local addresses\n"
         "  {\n"
         "    \"address\": \"xxxx\",                 (string) network address\n"
         "    \"port\": xxx,                         (numeric) network port\n"
         "    \"score\": xxx                         (numeric) relative score\n"
         "  }\n"
         "  ,...\n"
         "  ]\n"
         "  \"warnings\": \"...\"                    (string) any network warnings\n"
         "}\n",
         HelpExamples("getnetworkinfo", "")},
        // Any number of parameters from two on is taken: those past the fourth make it ignore "absolute".
        {"network",
         "setban",
         true,
         &setban,
         " \"ip(/netmask)\" \"add|remove\" (bantime) (absolute)",
         "\nAttempts add or remove a IP/Subnet from the banned list.\n",
         {{"ip(/netmask)", UniValue::VNULL, true, "",
           "1. \"ip(/netmask)\" (string, required) The IP/Subnet (see getpeerinfo for nodes ip) with a optional "
           "netmask (default is /32 = single ip)\n"},
          {"command", UniValue::VNULL, true, "",
           "2. \"command\"      (string, required) 'add' to add a IP/Subnet to the list, 'remove' to remove a "
           "IP/Subnet from the list\n"},
          {"bantime", UniValue::VNULL, false, "",
           "3. \"bantime\"      (numeric, optional) time in seconds how long (or until when if [absolute] is set) "
           "the ip is banned (0 or empty means using the default time of 24h which can also be overwritten by the "
           "-bantime startup argument)\n"},
          {"absolute", UniValue::VNULL, false, "",
           "4. \"absolute\"     (boolean, optional) If set, the bantime must be a absolute timestamp in seconds "
           "since epoch (Jan 1 1970 GMT)\n"}},
         "",
         "\nExamples:\n" + HelpExampleCli("setban", "\"192.168.0.6\" \"add\" 86400") +
             HelpExampleCli("setban", "\"192.168.0.0/24\" \"add\"") +
             HelpExampleRpc("setban", "\"192.168.0.6\", \"add\", 86400"),
         nullptr,
         nullptr,
         nullptr,
         true},
        {"network",
         "listbanned",
         true,
         &listbanned,
         "",
         "\nList all banned IPs/Subnets.\n",
         {},
         "",
         HelpExamples("listbanned", "")},
        {"network",
         "clearbanned",
         true,
         &clearbanned,
         "",
         "\nClear all banned IPs.\n",
         {},
         "",
         HelpExamples("clearbanned", "")},
    };
    return vCommands;
}

} // namespace

// Hands over the same table that ThrowHelp searches, so a command added to NetCommands is both
// callable and able to answer with its help.
void RegisterNetRPCCommands(CRPCTable& t) { t.appendCommands(NetCommands()); }
