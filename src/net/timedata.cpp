#include "net/timedata.h"

#include "util/logging.h"
#include "util/timedata.h"
#include "util/translation.h"
#include "util/ui_interface.h"
#include "util/util.h"

#include <cstdlib>
#include <limits>

CNetTimeData::CNetTimeData() : vTimeOffsets(MAX_SAMPLES, 0), fDone(false) {}

void CNetTimeData::Add(const CNetAddr& ip, int64_t nOffsetSample)
{
    LOCK(cs_timeSamples);
    // Ignore duplicates, and stop for good once the set is full: later peers could otherwise
    // push out the honest samples one by one.
    if (setKnown.size() == MAX_SAMPLES) return;
    if (!setKnown.insert(ip).second) return;

    vTimeOffsets.input(nOffsetSample);
    LogPrint("net", "added time data, samples %d, offset %+d (%+d minutes)\n", vTimeOffsets.size(), nOffsetSample,
             nOffsetSample / 60);

    // An even count would average two samples, which an attacker with one peer could steer.
    if (vTimeOffsets.size() < 5 || vTimeOffsets.size() % 2 != 1) return;

    const int64_t nMedian = vTimeOffsets.median();
    const std::vector<int64_t> vSorted = vTimeOffsets.sorted();
    const int64_t nMaxAdjustment = std::max<int64_t>(0, GetIntArg("-maxtimeadjustment"));
    int64_t nTimeOffset;
    if (std::llabs(nMedian) <= nMaxAdjustment) {
        nTimeOffset = nMedian;
    } else {
        nTimeOffset = 0;
        if (!fDone) {
            // The peers agree among themselves but not with us: if none of them is within five
            // minutes of our clock, it is probably ours that is wrong.
            bool fMatch = false;
            for (const int64_t nOffset : vSorted)
                if (nOffset != 0 && std::llabs(nOffset) < 5 * 60) fMatch = true;
            if (!fMatch) {
                fDone = true;
                const std::string strMessage = strprintf(_("Please check that your computer's date and time are "
                                                           "correct! If your clock is wrong, %s will not work "
                                                           "properly."),
                                                         _("Corvane"));
                SetMiscWarning(strMessage);
                uiInterface.ThreadSafeMessageBox(strMessage, "", CClientUIInterface::MSG_WARNING);
            }
        }
    }
    SetTimeOffset(nTimeOffset);

    std::string strSamples;
    for (const int64_t n : vSorted)
        strSamples += strprintf("%+d  ", n);
    LogPrint("net", "%s|  nTimeOffset = %+d  (%+d minutes)\n", strSamples, nTimeOffset, nTimeOffset / 60);
}

void AddTimeData(const CNetAddr& ip, int64_t nOffsetSample)
{
    // Made on the first sample and kept for the life of the process.
    static CNetTimeData timeData;
    timeData.Add(ip, nOffsetSample);
}

int64_t PeerTimeOffset(int64_t nPeerTime, int64_t nNow)
{
    const int64_t nMax = std::numeric_limits<int64_t>::max();
    if (nNow >= 0 && nPeerTime < -nMax + nNow) return -nMax;
    if (nNow < 0 && nPeerTime > nMax + nNow) return nMax;
    return nPeerTime - nNow;
}
