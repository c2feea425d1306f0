// Learning the network time offset from the clocks of peers: each peer address gives one sample
// (its clock minus ours), and the offset becomes the median of the samples while that median is
// within -maxtimeadjustment; otherwise the node keeps its own clock and, when no peer is close to
// it either, warns the user once that the local clock may be wrong. The offset itself lives with
// the adjusted time in util/timedata.h.
//
// Lock order: cs_timeSamples, then the offset's lock. The user-interface hub and the log are
// called while cs_timeSamples is held.
#ifndef CORVANE_NET_TIMEDATA_H
#define CORVANE_NET_TIMEDATA_H

#include "net/netaddress.h"
#include "util/sync.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <set>
#include <vector>

static const int64_t DEFAULT_MAX_TIME_ADJUSTMENT = 70 * 60;

// The median of the last N values added. Not thread-safe; its owner locks it.
template <typename T> class CMedianFilter
{
private:
    std::vector<T> vValues; // in arrival order
    std::vector<T> vSorted;
    unsigned int nSize;

public:
    CMedianFilter(unsigned int size, T initial_value) : nSize(size)
    {
        vValues.reserve(size);
        vValues.push_back(initial_value);
        vSorted = vValues;
    }

    void input(T value)
    {
        if (vValues.size() == nSize) vValues.erase(vValues.begin());
        vValues.push_back(value);

        vSorted.resize(vValues.size());
        std::copy(vValues.begin(), vValues.end(), vSorted.begin());
        std::sort(vSorted.begin(), vSorted.end());
    }

    // For an even count the mean of the two middle values, truncated toward zero.
    T median() const
    {
        const size_t size = vSorted.size();
        assert(size > 0);
        if (size & 1) return vSorted[size / 2];
        return (vSorted[size / 2 - 1] + vSorted[size / 2]) / 2;
    }

    int size() const { return vValues.size(); }

    std::vector<T> sorted() const { return vSorted; }
};

// The samples of one run. The process keeps one (AddTimeData); tests make their own.
class CNetTimeData
{
public:
    // The window holds this many samples, and no more addresses than this ever give one.
    static const unsigned int MAX_SAMPLES = 200;

    CNetTimeData();
    CNetTimeData(const CNetTimeData&) = delete;
    CNetTimeData& operator=(const CNetTimeData&) = delete;

    // One sample per address (whatever the port) for the life of the object.
    void Add(const CNetAddr& ip, int64_t nOffsetSample);

private:
    CCriticalSection cs_timeSamples;
    std::set<CNetAddr> setKnown GUARDED_BY(cs_timeSamples);
    // Starts with our own clock's 0, which counts as one vote until it slides out of the window.
    CMedianFilter<int64_t> vTimeOffsets GUARDED_BY(cs_timeSamples);
    // The clock warning has been shown.
    bool fDone GUARDED_BY(cs_timeSamples);
};

// A peer's clock sample, in seconds, into the process's sampling.
void AddTimeData(const CNetAddr& ip, int64_t nOffsetSample);

// The sample of a peer that reports nPeerTime when our clock reads nNow: the difference, saturated to
// [-INT64_MAX, INT64_MAX]. The peer picks its time freely, and the sampling takes magnitudes of samples.
int64_t PeerTimeOffset(int64_t nPeerTime, int64_t nNow);

#endif // CORVANE_NET_TIMEDATA_H
