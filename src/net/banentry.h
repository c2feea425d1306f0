// The records of the ban list: why a subnet was banned, when the ban was made and when it ends.
// Plain values; the list that holds them (CNode::setBanned, net/node.h) has its own lock.
//
// Byte form of one entry, integers little-endian (the value part of a ban-list file record):
//   int32 record version (1), int64 creation time, int64 end time, uint8 reason
#ifndef CORVANE_NET_BANENTRY_H
#define CORVANE_NET_BANENTRY_H

#include "net/netaddress.h"
#include "primitives/serialize.h"

#include <cstdint>
#include <map>

// Default of -bantime: a misbehaving peer stays banned this many seconds.
static const int64_t DEFAULT_MISBEHAVING_BANTIME = 60 * 60 * 24;

enum BanReason : uint8_t {
    BAN_UNKNOWN = 0,
    BAN_NODE_MISBEHAVING = 1,
    BAN_MANUALLY_ADDED = 2,
};

class CBanEntry
{
public:
    static const int CURRENT_VERSION = 1;

    int32_t nEntryVersion = CURRENT_VERSION;
    int64_t nBanCreated = 0;
    int64_t nBannedUntil = 0;
    uint8_t nBanReason = BAN_UNKNOWN;

    CBanEntry() = default;
    CBanEntry(int64_t nCreateTimeIn, BanReason reasonIn) : nBanCreated(nCreateTimeIn), nBanReason(reasonIn) {}

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(nEntryVersion, nBanCreated, nBannedUntil, nBanReason);
    }
};

// Ordered by the subnet's own ordering, which is also the order of the file's records.
typedef std::map<CSubNet, CBanEntry> banmap;

#endif // CORVANE_NET_BANENTRY_H
