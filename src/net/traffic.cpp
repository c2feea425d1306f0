/*
 * Adds up received and sent bytes under two separate locks. RecordBytesSent also drives the upload
 * cycle: it alone moves the cycle's start and restarts its count. The queries only compare that
 * state with the limit and the clock.
 */
#include "net/traffic.h"

#include "util/utiltime.h"

void CNetTraffic::RecordBytesRecv(uint64_t bytes)
{
    LOCK(cs_totalBytesRecv);
    nTotalBytesRecv += bytes;
}

void CNetTraffic::RecordBytesSent(uint64_t bytes)
{
    LOCK(cs_totalBytesSent);
    nTotalBytesSent += bytes;

    const uint64_t now = GetTime();
    // A start of 0 lies so far back that the first send opens a cycle. A send in the very second a
    // cycle ends still counts towards it.
    if (nMaxOutboundCycleStartTime + nMaxOutboundTimeframe < now) {
        nMaxOutboundCycleStartTime = now;
        nMaxOutboundTotalBytesSentInCycle = bytes;
    } else {
        nMaxOutboundTotalBytesSentInCycle += bytes;
    }
}

void CNetTraffic::SetMaxOutboundTarget(uint64_t limit)
{
    LOCK(cs_totalBytesSent);
    nMaxOutboundLimit = limit;
}

uint64_t CNetTraffic::GetMaxOutboundTarget()
{
    LOCK(cs_totalBytesSent);
    return nMaxOutboundLimit;
}

uint64_t CNetTraffic::GetMaxOutboundTimeframe()
{
    LOCK(cs_totalBytesSent);
    return nMaxOutboundTimeframe;
}

uint64_t CNetTraffic::TimeLeftInCycleLocked()
{
    if (nMaxOutboundLimit == 0) return 0;
    if (nMaxOutboundCycleStartTime == 0) return nMaxOutboundTimeframe;

    const uint64_t cycleEndTime = nMaxOutboundCycleStartTime + nMaxOutboundTimeframe;
    const uint64_t now = GetTime();
    // An expired cycle stays in place until the next send, so its end may lie in the past.
    return (cycleEndTime < now) ? 0 : cycleEndTime - now;
}

uint64_t CNetTraffic::GetMaxOutboundTimeLeftInCycle()
{
    LOCK(cs_totalBytesSent);
    return TimeLeftInCycleLocked();
}

bool CNetTraffic::OutboundTargetReached(bool fHistoricalBlockServingLimit)
{
    LOCK(cs_totalBytesSent);
    if (nMaxOutboundLimit == 0) return false;

    if (fHistoricalBlockServingLimit) {
        // Keep room for the new blocks of the rest of the cycle: 1 MB per 10 minutes left.
        const uint64_t timeLeftInCycle = TimeLeftInCycleLocked();
        // Dividing first counts whole 600-second steps only: 86400 s left reserve 144,000,000
        // bytes, 599 s reserve none.
        const uint64_t buffer = timeLeftInCycle / 600 * 1000000;
        // The first test keeps the unsigned subtraction from wrapping when the reserve exceeds the
        // limit.
        if (buffer >= nMaxOutboundLimit || nMaxOutboundTotalBytesSentInCycle >= nMaxOutboundLimit - buffer) return true;
    } else if (nMaxOutboundTotalBytesSentInCycle >= nMaxOutboundLimit) {
        return true;
    }
    return false;
}

uint64_t CNetTraffic::GetOutboundTargetBytesLeft()
{
    LOCK(cs_totalBytesSent);
    if (nMaxOutboundLimit == 0) return 0;
    // The count can pass the limit, and the unsigned difference would then wrap.
    return (nMaxOutboundTotalBytesSentInCycle >= nMaxOutboundLimit)
               ? 0
               : nMaxOutboundLimit - nMaxOutboundTotalBytesSentInCycle;
}

uint64_t CNetTraffic::GetTotalBytesRecv()
{
    LOCK(cs_totalBytesRecv);
    return nTotalBytesRecv;
}

uint64_t CNetTraffic::GetTotalBytesSent()
{
    LOCK(cs_totalBytesSent);
    return nTotalBytesSent;
}

CNetTraffic& NetTraffic()
{
    static CNetTraffic traffic;
    return traffic;
}
