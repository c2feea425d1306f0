// Shared by the address manager and peers-file tests: a manager whose draws repeat on every run, addresses from
// text, and a search for two entries that fall into one table slot.
#ifndef CORVANE_TEST_ADDRMAN_TEST_UTIL_H
#define CORVANE_TEST_ADDRMAN_TEST_UTIL_H

#include "net/addrman.h"
#include "primitives/random.h"
#include "test/net_test_util.h"
#include "util/timedata.h"
#include "util/tinyformat.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// Draws come from the fast generator restarted at a fixed state, so every run makes the same choices.
class CAddrManDeterministic : public CAddrMan
{
public:
    CAddrManDeterministic() { seed_insecure_rand(true); }
    // With fZeroDraws every draw is 0: a second new-table slot is always granted.
    bool fZeroDraws = false;

protected:
    int RandomInt(int nMax) override { return fZeroDraws ? 0 : static_cast<int>(insecure_rand() % nMax); }
};

inline CAddress Addr(const std::string& strService, int64_t nSeen = GetAdjustedTime(),
                     ServiceFlags nServices = NODE_NETWORK)
{
    CAddress addr(ParseService(strService, 35714), nServices);
    addr.nLastSeenTime = nSeen;
    return addr;
}

// A routable address whose first two bytes (its group) come from n, so that every n below 20,480 is its own group.
inline std::string NthAddress(int n) { return strprintf("%d.%d.%d.1", 20 + n % 80, (n / 80) % 256, (n / 20480) % 256); }

// The candidates makeInfo(0), makeInfo(1), ... made until two of them fall into one slot of the tried table, or of
// the new table (fNew, where the bucket depends on the entry's source), under the key; nFirst and nSecond index
// the two in vCandidates, -1 when none did within nLimit candidates.
struct CSlotCollision {
    std::vector<CAddrInfo> vCandidates;
    int nFirst = -1;
    int nSecond = -1;
};

template <typename MakeInfo>
CSlotCollision FindSlotCollision(const uint256& key, bool fNew, int nLimit, MakeInfo makeInfo)
{
    CSlotCollision result;
    std::map<std::pair<int, int>, int> mapSlots;
    for (int n = 0; n < nLimit && result.nFirst < 0; n++) {
        const CAddrInfo info = makeInfo(n);
        const int nBucket = fNew ? info.GetNewBucket(key) : info.GetTriedBucket(key);
        const std::pair<int, int> slot(nBucket, info.GetBucketPosition(key, fNew, nBucket));
        result.vCandidates.push_back(info);
        const auto it = mapSlots.find(slot);
        if (it != mapSlots.end()) {
            result.nFirst = it->second;
            result.nSecond = n;
        }
        mapSlots[slot] = n;
    }
    return result;
}

#endif // CORVANE_TEST_ADDRMAN_TEST_UTIL_H
