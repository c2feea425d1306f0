// The small records every peer message is built from: the message header, the table of message
// types, the inventory entry, the service bits and the address record. Plain values; the peer
// objects that hold them lock them.
//
// Message header, 24 bytes, integers little-endian:
//   offset  0   4 bytes  message start of the network
//   offset  4  12 bytes  command, ASCII padded with NULs (a 12-character command has no NUL)
//   offset 16   4 bytes  payload size (at most MAX_SIZE)
//   offset 20   4 bytes  checksum: the first 4 bytes of SHA-256d of the payload (the fuzz build's stand-in below)
//
// Inventory entry, 36 bytes: type (int32), then the 32 hash bytes.
//
// Address record, in this order:
//   int32  stream version   disk form only
//   uint32 last-seen time   disk form, or a network stream of version >= ADDR_TIME_VERSION
//   uint64 service bits
//   16 bytes address, 2 bytes port big-endian
// so 26 bytes in a version message or a hashing stream, 30 in an "addr" message, 34 on disk.
#ifndef CORVANE_NET_PROTOCOL_H
#define CORVANE_NET_PROTOCOL_H

#include "consensus/chainparams.h"
#include "net/netaddress.h"
#include "primitives/serialize.h"
#include "util/uint256.h"
#include "util/version.h"

#include <cstdint>
#include <string>
#include <vector>

class CMessageHeader
{
public:
    enum {
        MESSAGE_START_SIZE = 4,
        COMMAND_SIZE = 12,
        MESSAGE_SIZE_SIZE = 4,
        CHECKSUM_SIZE = 4,

        MESSAGE_SIZE_OFFSET = MESSAGE_START_SIZE + COMMAND_SIZE,
        CHECKSUM_OFFSET = MESSAGE_SIZE_OFFSET + MESSAGE_SIZE_SIZE,
        HEADER_SIZE = MESSAGE_START_SIZE + COMMAND_SIZE + MESSAGE_SIZE_SIZE + CHECKSUM_SIZE,
    };
    typedef unsigned char MessageStartChars[MESSAGE_START_SIZE];

    // A header still being received: size 0xFFFFFFFF until its bytes arrive.
    explicit CMessageHeader(const MessageStartChars& pchMessageStartIn);
    // The command is cut to 12 characters.
    CMessageHeader(const MessageStartChars& pchMessageStartIn, const char* pszCommand, unsigned int nMessageSizeIn);

    // The command up to its first NUL, at most 12 characters.
    std::string GetCommand() const;
    // Right network, printable command padded only with NULs, size at most MAX_SIZE.
    bool IsValid(const MessageStartChars& messageStart) const;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(FLATDATA(pchMessageStart), FLATDATA(pchCommandName), nMessageSize, nChecksum);
    }

    unsigned char pchMessageStart[MESSAGE_START_SIZE];
    char pchCommandName[COMMAND_SIZE];
    uint32_t nMessageSize;
    uint32_t nChecksum; // the checksum bytes read little-endian
};

#ifdef CORVANE_FUZZING_BUILD_UNSAFE
// The fuzz build's stand-in for the checksum, read little-endian (net_processing.cpp says why): the sum of the
// payload's bytes.
template <typename Iterator> uint32_t StandInChecksum(Iterator begin, Iterator end)
{
    uint32_t nSum = 0;
    for (; begin != end; ++begin)
        nSum += static_cast<unsigned char>(*begin);
    return nSum;
}
#endif

static_assert(static_cast<size_t>(CMessageHeader::MESSAGE_START_SIZE) == MESSAGE_START_SIZE,
              "the header's message start is the chain parameters'");

// The command of every message type.
namespace NetMsgType {
extern const char* VERSION;
extern const char* VERACK;
extern const char* ADDR;
extern const char* INV;
extern const char* GETDATA;
extern const char* MERKLEBLOCK;
extern const char* GETBLOCKS;
extern const char* GETHEADERS;
extern const char* TX;
extern const char* HEADERS;
extern const char* BLOCK;
extern const char* GETADDR;
extern const char* MEMPOOL;
extern const char* PING;
extern const char* PONG;
extern const char* NOTFOUND;
extern const char* FILTERLOAD;
extern const char* FILTERADD;
extern const char* FILTERCLEAR;
extern const char* REJECT;
extern const char* SENDHEADERS;
extern const char* FEEFILTER;
extern const char* SENDCMPCT;
extern const char* CMPCTBLOCK;
extern const char* GETBLOCKTXN;
extern const char* BLOCKTXN;
} // namespace NetMsgType

// The commands above in their fixed order; received messages of any other command are counted
// under NET_MESSAGE_COMMAND_OTHER.
const std::vector<std::string>& getAllNetMessageTypes();

extern const char* NET_MESSAGE_COMMAND_OTHER;

// The services a node announces; bits not named here are carried unchanged.
enum ServiceFlags : uint64_t {
    NODE_NONE = 0,
    // Serves the full block chain.
    NODE_NETWORK = (1 << 0),
    // Never set or tested by this node.
    NODE_GETUTXO = (1 << 1),
    // Accepts Bloom filters.
    NODE_BLOOM = (1 << 2),
};

class CAddress : public CService
{
public:
    // The last-seen time of an address that never carried one.
    static const uint32_t TIME_INIT = 100000000;

    CAddress();
    CAddress(const CService& service, ServiceFlags nServiceBitsIn);

    // Back to no services and the initial last-seen time.
    void Init();

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nSerVersion)
    {
        if (ser_action.ForRead()) Init();
        if (nType & SERIALIZE_DISK) {
            int32_t nStreamVersion = nSerVersion;
            READWRITE(nStreamVersion);
        }
        if ((nType & SERIALIZE_DISK) || (nSerVersion >= ADDR_TIME_VERSION && !(nType & SERIALIZE_HASH)))
            READWRITE(nLastSeenTime);
        uint64_t nBits = nServiceBits;
        READWRITE(nBits);
        nServiceBits = static_cast<ServiceFlags>(nBits);
        READWRITE(*static_cast<CService*>(this));
    }

    ServiceFlags nServiceBits;
    // Unix time the address was last seen; memory and disk, and "addr" messages.
    uint32_t nLastSeenTime;
};

// Inventory types. The top two bits of a type take no part in naming it.
enum InvType {
    INV_TX = 1,
    INV_BLOCK = 2,
    INV_FILTERED_BLOCK = 3,
    INV_COMPACT_BLOCK = 4,
};
static const int INV_TYPE_MASK = 0x3FFFFFFF;

class CInv
{
public:
    CInv();
    CInv(int typeIn, const uint256& hashIn);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(nInvType, hashItem);
    }

    friend bool operator<(const CInv& a, const CInv& b);

    // Whether the type, without its top two bits, is one of the four above.
    bool IsKnownType() const;
    // The command of the type; throws std::out_of_range for an unknown type.
    std::string GetCommand() const;
    // "<command> <hash>", or "unknown type=<n> <hash>": never throws, so log lines may use it.
    std::string ToString() const;

    int nInvType;
    uint256 hashItem;
};

#endif // CORVANE_NET_PROTOCOL_H
