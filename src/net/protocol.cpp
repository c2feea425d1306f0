/*
 * Defines the command names of the peer protocol and the basic behaviour of its message headers,
 * addresses and inventory entries. Both header constructors zero the command field before anything
 * is copied in, which gives the NUL padding that GetCommand and IsValid rely on. Inventory entries
 * translate their numeric type into one of the command names, and ToString tests IsKnownType first
 * because GetCommand throws on a type it can't translate.
 */
#include "net/protocol.h"

#include "util/logging.h"
#include "util/tinyformat.h"

#include <cstring>
#include <stdexcept>

namespace NetMsgType {
// Each name here has at most 11 characters, so it fits the 12-byte command field. These are plain
// pointers: compare them as strings, not with == between two of them.
const char* VERSION = "version";
const char* VERACK = "verack";
const char* ADDR = "addr";
const char* INV = "inv";
const char* GETDATA = "getdata";
const char* MERKLEBLOCK = "merkleblock";
const char* GETBLOCKS = "getblocks";
const char* GETHEADERS = "getheaders";
const char* TX = "tx";
const char* HEADERS = "headers";
const char* BLOCK = "block";
const char* GETADDR = "getaddr";
const char* MEMPOOL = "mempool";
const char* PING = "ping";
const char* PONG = "pong";
const char* NOTFOUND = "notfound";
const char* FILTERLOAD = "filterload";
const char* FILTERADD = "filteradd";
const char* FILTERCLEAR = "filterclear";
const char* REJECT = "reject";
const char* SENDHEADERS = "sendheaders";
const char* FEEFILTER = "feefilter";
const char* SENDCMPCT = "sendcmpct";
const char* CMPCTBLOCK = "cmpctblock";
const char* GETBLOCKTXN = "getblocktxn";
const char* BLOCKTXN = "blocktxn";
} // namespace NetMsgType

const char* NET_MESSAGE_COMMAND_OTHER = "*other*";

// The list is built on the first call and lives on, so callers may keep the reference. A command
// added above must also be entered here by hand.
const std::vector<std::string>& getAllNetMessageTypes()
{
    // The peer object makes one receive counter per entry, in this order.
    static const std::vector<std::string> vAllNetMessageTypes = {
        NetMsgType::VERSION,     NetMsgType::VERACK,      NetMsgType::ADDR,        NetMsgType::INV,
        NetMsgType::GETDATA,     NetMsgType::MERKLEBLOCK, NetMsgType::GETBLOCKS,   NetMsgType::GETHEADERS,
        NetMsgType::TX,          NetMsgType::HEADERS,     NetMsgType::BLOCK,       NetMsgType::GETADDR,
        NetMsgType::MEMPOOL,     NetMsgType::PING,        NetMsgType::PONG,        NetMsgType::NOTFOUND,
        NetMsgType::FILTERLOAD,  NetMsgType::FILTERADD,   NetMsgType::FILTERCLEAR, NetMsgType::REJECT,
        NetMsgType::SENDHEADERS, NetMsgType::FEEFILTER,   NetMsgType::SENDCMPCT,   NetMsgType::CMPCTBLOCK,
        NetMsgType::GETBLOCKTXN, NetMsgType::BLOCKTXN,
    };
    return vAllNetMessageTypes;
}

CMessageHeader::CMessageHeader(const MessageStartChars& pchMessageStartIn)
{
    memcpy(pchMessageStart, pchMessageStartIn, MESSAGE_START_SIZE);
    memset(pchCommandName, 0, sizeof(pchCommandName));
    // The largest 32-bit value marks a size not yet known, and IsValid refuses it as beyond
    // MAX_SIZE. The empty command would not be refused by itself, since all NULs pass the
    // character check.
    nMessageSize = 0xFFFFFFFF;
    nChecksum = 0;
}

// A command longer than COMMAND_SIZE is cut off silently. The checksum stays zero because the
// payload is not passed in.
CMessageHeader::CMessageHeader(const MessageStartChars& pchMessageStartIn, const char* pszCommand,
                               unsigned int nMessageSizeIn)
{
    memcpy(pchMessageStart, pchMessageStartIn, MESSAGE_START_SIZE);
    memset(pchCommandName, 0, sizeof(pchCommandName));
    // A 12-character command fills the field without a terminating NUL.
    memcpy(pchCommandName, pszCommand, strnlen(pszCommand, COMMAND_SIZE));
    nMessageSize = nMessageSizeIn;
    nChecksum = 0;
}

std::string CMessageHeader::GetCommand() const
{
    // The bounded length keeps a command that fills the whole field from being read past its end.
    return std::string(pchCommandName, pchCommandName + strnlen(pchCommandName, COMMAND_SIZE));
}

bool CMessageHeader::IsValid(const MessageStartChars& pchMessageStartIn) const
{
    if (memcmp(pchMessageStart, pchMessageStartIn, MESSAGE_START_SIZE) != 0) return false;

    // Printable characters, then only NULs.
    for (const char* p1 = pchCommandName; p1 < pchCommandName + COMMAND_SIZE; p1++) {
        // At the first NUL the rest must be NUL too: "ping" and eight NULs pass, while "pi", a NUL
        // and "ng" fail. The inner loop moves the same pointer, so the outer loop ends with it.
        if (*p1 == 0) {
            for (; p1 < pchCommandName + COMMAND_SIZE; p1++)
                if (*p1 != 0) return false;
        } else if (*p1 < ' ' || *p1 > 0x7E) {
            // Bytes from 0x80 up fail either way: where char is signed they are negative and so
            // below the space.
            return false;
        }
    }

    // Tested after the command, so the name written to the log is known to be printable. A size of
    // exactly MAX_SIZE passes.
    if (nMessageSize > MAX_SIZE) {
        LogPrintf("CMessageHeader::IsValid(): (%s, %u bytes) nMessageSize > MAX_SIZE\n", GetCommand(), nMessageSize);
        return false;
    }
    return true;
}

CAddress::CAddress() : CService() { Init(); }

CAddress::CAddress(const CService& service, ServiceFlags nServiceBitsIn) : CService(service)
{
    // Init must run before the assignment, as it sets the service bits to NODE_NONE.
    Init();
    nServiceBits = nServiceBitsIn;
}

void CAddress::Init()
{
    nServiceBits = NODE_NONE;
    nLastSeenTime = TIME_INIT;
}

CInv::CInv() : nInvType(0), hashItem() {}

CInv::CInv(int typeIn, const uint256& hashIn) : nInvType(typeIn), hashItem(hashIn) {}

// Orders by type, then by hash, as sorted containers need. The type is compared unmasked, so
// entries differing only in bits outside INV_TYPE_MASK are distinct.
bool operator<(const CInv& a, const CInv& b)
{
    return a.nInvType < b.nInvType || (a.nInvType == b.nInvType && a.hashItem < b.hashItem);
}

bool CInv::IsKnownType() const
{
    // Bits outside the mask are ignored, as in GetCommand. Each type within this range needs a
    // case there, or ToString would throw for it.
    const int nMasked = nInvType & INV_TYPE_MASK;
    return nMasked >= INV_TX && nMasked <= INV_COMPACT_BLOCK;
}

std::string CInv::GetCommand() const
{
    switch (nInvType & INV_TYPE_MASK) {
    case INV_TX:
        return NetMsgType::TX;
    case INV_BLOCK:
        return NetMsgType::BLOCK;
    case INV_FILTERED_BLOCK:
        return NetMsgType::MERKLEBLOCK;
    case INV_COMPACT_BLOCK:
        return NetMsgType::CMPCTBLOCK;
    default:
        // Reports the unmasked type, so the message shows the value as it was stored.
        throw std::out_of_range(strprintf("CInv::GetCommand(): type=%d unknown type", nInvType));
    }
}

std::string CInv::ToString() const
{
    // Entries come from peers and are logged as they arrive: an unknown type must not turn a log
    // line into an exception in the middle of message handling.
    if (!IsKnownType()) return strprintf("unknown type=%d %s", nInvType, hashItem.ToString());
    return strprintf("%s %s", GetCommand(), hashItem.ToString());
}
