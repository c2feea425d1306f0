// The header-spam filter of one peer: how often headers of each height arrived from it. A peer that keeps sending
// headers of the same heights (known or not) trips the filter and is punished. Part of the peer's state, guarded
// like it by cs_main.
#ifndef CORVANE_NET_HEADERSPAM_H
#define CORVANE_NET_HEADERSPAM_H

#include <cstdint>
#include <map>

// Defaults of -headerspamfilter, -headerspamfiltermaxsize and -headerspamfiltermaxavg.
static const bool DEFAULT_HEADER_SPAM_FILTER = true;
static const unsigned int DEFAULT_HEADER_SPAM_FILTER_MAX_SIZE = 500;
static const unsigned int DEFAULT_HEADER_SPAM_FILTER_MAX_AVG = 10;

class CHeaderSpamFilter
{
public:
    // Either limit 0 turns the filter off for this peer: nothing is recorded.
    CHeaderSpamFilter(uint64_t nMaxSizeIn, uint64_t nMaxAvgIn) : nMaxSize(nMaxSizeIn), nMaxAvg(nMaxAvgIn) {}

    // Counts one header at every height from nFirst to nLast; only when both are above 0. At most nMaxSize heights
    // are kept, the lowest going first.
    void RecordHeightRange(int nFirst, int nLast);

    // True when the counts look like spam (the counts are then cleared): a high average over enough heights, a
    // high average with a large total, or a very large total.
    bool CheckForSpam();

    const std::map<int, int>& HeightCounts() const { return mapHeightCounts; }

private:
    std::map<int, int> mapHeightCounts;
    uint64_t nMaxSize;
    uint64_t nMaxAvg;
};

#endif // CORVANE_NET_HEADERSPAM_H
