// The node's clock for consensus and networking: the system (or mock) time plus the network
// time offset learnt from peers (net/timedata.h samples their clocks and sets it). Any thread may
// read it; the offset is kept under its own lock, a leaf.
#ifndef CORVANE_UTIL_TIMEDATA_H
#define CORVANE_UTIL_TIMEDATA_H

#include <cstdint>

// The network time offset in seconds; 0 until peers' clocks move it.
int64_t GetTimeOffset();

// GetTime() plus GetTimeOffset(), in seconds. Safe during static initialisation, where the
// genesis transactions already take it as their default time.
int64_t GetAdjustedTime();

// Replaces the offset. Only the peer clock sampling sets it.
void SetTimeOffset(int64_t nOffset);

#endif // CORVANE_UTIL_TIMEDATA_H
