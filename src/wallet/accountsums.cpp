/*
 * Adds settled transactions to two running totals, one for each summed filter. A transaction waits
 * in the live set until Settle accepts it, which adds its entries to both totals and takes it off
 * that set.
 */
#include "wallet/accountsums.h"

#include <algorithm>

namespace {

// A quarter of the range: two bounded magnitudes add without overflow, and so does any partial sum of amounts whose
// magnitudes add up to less.
const CAmount MAGNITUDE_LIMIT = static_cast<CAmount>(1) << 61;

// Does no range check of its own; Settle must check the magnitudes first.
void Add(CAccountSums::Sums& sums, const CTxAccountEntries& entries)
{
    sums.nMagnitude += entries.nMagnitude;
    sums.mapSent[entries.strSentAccount] += entries.nSentWithFee;
    sums.nSent += entries.nSentWithFee;
    for (const auto& received : entries.vReceived) {
        sums.mapReceived[received.first] += received.second;
        sums.nReceived += received.second;
    }
}

} // namespace

bool CAccountSums::IsBounded(CAmount nMagnitude) { return nMagnitude >= 0 && nMagnitude < MAGNITUDE_LIMIT; }

// Leaves the stale flag alone, so stale sums stay stale until the rebuild calls MarkFresh.
void CAccountSums::Clear()
{
    nTopHeight = -1;
    hashTop.SetNull();
    nMatureTipHeight = -1;
    sumsSpendable = Sums();
    sumsAny = Sums();
    setLive.clear();
    setPayeeIds.clear();
    setOwnDests.clear();
}

bool CAccountSums::Settle(const uint256& hash, const CTxAccountEntries& spendable, const CTxAccountEntries& any,
                          int nHeight, const uint256& hashBlock, int nMatureTip, const std::vector<uint160>& vPayeeIds,
                          const std::vector<CTxDestination>& vOwnDests)
{
    // The single magnitudes are tested first, which keeps the additions after them below 2^62. The
    // -1 that marks an unusable amount is refused here too.
    if (!IsBounded(spendable.nMagnitude) || !IsBounded(any.nMagnitude) ||
        !IsBounded(sumsSpendable.nMagnitude + spendable.nMagnitude) || !IsBounded(sumsAny.nMagnitude + any.nMagnitude))
        return false;
    Add(sumsSpendable, spendable);
    Add(sumsAny, any);
    setLive.erase(hash);
    // Settling heights 100, 120 and 110 leaves 120 and its block's hash.
    if (nHeight > nTopHeight) {
        nTopHeight = nHeight;
        hashTop = hashBlock;
    }
    nMatureTipHeight = std::max(nMatureTipHeight, nMatureTip);
    setPayeeIds.insert(vPayeeIds.begin(), vPayeeIds.end());
    setOwnDests.insert(vOwnDests.begin(), vOwnDests.end());
    return true;
}
