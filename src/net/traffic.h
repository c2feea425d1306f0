// The byte counters of all peer traffic and the upload target: the node tries to send no more
// than a given number of bytes per timeframe (24 hours) and, as the target nears, stops serving
// historical blocks first. One process-wide instance (NetTraffic()); every operation may be called
// from any thread and takes one of the two counter locks for its whole body.
//
// Lock order: a peer's send lock, then cs_totalBytesSent (the send path records bytes while it
// holds the peer's send lock). Nothing else is taken under either counter lock.
#ifndef CORVANE_NET_TRAFFIC_H
#define CORVANE_NET_TRAFFIC_H

#include "util/sync.h"

#include <cstdint>

// -maxuploadtarget, in MiB per timeframe; 0 means no target.
static const uint64_t DEFAULT_MAX_UPLOAD_TARGET = 0;
// The length of one upload cycle in seconds.
static const uint64_t MAX_UPLOAD_TIMEFRAME = 60 * 60 * 24;

class CNetTraffic
{
public:
    CNetTraffic() = default;
    CNetTraffic(const CNetTraffic&) = delete;
    CNetTraffic& operator=(const CNetTraffic&) = delete;

    void RecordBytesRecv(uint64_t bytes);
    // Called after every successful socket write. A cycle begins with the first byte sent and is
    // renewed only by traffic: a send after the cycle has run out starts the next one.
    void RecordBytesSent(uint64_t bytes);

    // In bytes per timeframe; 0 means no target.
    void SetMaxOutboundTarget(uint64_t limit);
    uint64_t GetMaxOutboundTarget();
    uint64_t GetMaxOutboundTimeframe();

    // With fHistoricalBlockServingLimit, whether serving one more historical block would eat into
    // the reserve kept for new blocks (1 MB for every 10 minutes left in the cycle).
    bool OutboundTargetReached(bool fHistoricalBlockServingLimit);
    // 0 when there is no target.
    uint64_t GetOutboundTargetBytesLeft();
    // 0 when there is no target; the whole timeframe before the first byte is sent.
    uint64_t GetMaxOutboundTimeLeftInCycle();

    uint64_t GetTotalBytesRecv();
    uint64_t GetTotalBytesSent();

private:
    CCriticalSection cs_totalBytesRecv;
    CCriticalSection cs_totalBytesSent;
    uint64_t nTotalBytesRecv GUARDED_BY(cs_totalBytesRecv) = 0;
    uint64_t nTotalBytesSent GUARDED_BY(cs_totalBytesSent) = 0;

    uint64_t nMaxOutboundLimit GUARDED_BY(cs_totalBytesSent) = DEFAULT_MAX_UPLOAD_TARGET;
    uint64_t nMaxOutboundTimeframe GUARDED_BY(cs_totalBytesSent) = MAX_UPLOAD_TIMEFRAME;
    // Unix time the current cycle began; 0 before the first byte is sent.
    uint64_t nMaxOutboundCycleStartTime GUARDED_BY(cs_totalBytesSent) = 0;
    uint64_t nMaxOutboundTotalBytesSentInCycle GUARDED_BY(cs_totalBytesSent) = 0;

    uint64_t TimeLeftInCycleLocked() EXCLUSIVE_LOCKS_REQUIRED(cs_totalBytesSent);
};

// The counters of this process.
CNetTraffic& NetTraffic();

#endif // CORVANE_NET_TRAFFIC_H
