/*
 * Keeps a count of headers per height and judges the peer by the total and the average of those
 * counts.
 */
#include "net/headerspam.h"

void CHeaderSpamFilter::RecordHeightRange(int nFirst, int nLast)
{
    if (nFirst <= 0 || nLast <= 0 || nMaxSize == 0 || nMaxAvg == 0) return;
    for (int nHeight = nFirst; nHeight <= nLast; nHeight++) {
        if (mapHeightCounts.size() == nMaxSize) mapHeightCounts.erase(mapHeightCounts.begin());
        mapHeightCounts[nHeight]++;
    }
}

bool CHeaderSpamFilter::CheckForSpam()
{
    if (mapHeightCounts.empty()) return false;
    const uint64_t nSize = mapHeightCounts.size();
    uint64_t nTotal = 0;
    for (const auto& entry : mapHeightCounts)
        nTotal += static_cast<uint64_t>(entry.second);
    const double dAverage = static_cast<double>(nTotal) / static_cast<double>(nSize);
    // With limits 500 and 10, any of these trips it: average 15 over at least 10 heights, average
    // 10 with 500 headers in total, or 1500 headers.
    const bool fSpam = (dAverage >= 1.5 * static_cast<double>(nMaxAvg) && nSize >= nMaxAvg) ||
                       (dAverage >= static_cast<double>(nMaxAvg) && nTotal >= nMaxSize) || nTotal >= 3 * nMaxSize;
    if (fSpam) mapHeightCounts.clear();
    return fSpam;
}
