#include "node/mempoollimits.h"

#include "util/tinyformat.h"
#include "util/translation.h"
#include "util/util.h"

#include <algorithm>
#include <limits>

namespace {

// An option whose value the pool uses multiplied by a unit.
struct CScaledOption {
    const char* pszName;
    int64_t nUnit;
};

enum ScaledOptionIndex { MAX_MEMPOOL, MEMPOOL_EXPIRY, ANCESTOR_SIZE, DESCENDANT_SIZE, FREE_RELAY };

const CScaledOption SCALED_OPTIONS[] = {
    {"-maxmempool", 1000000},       {"-mempoolexpiry", 3600},   {"-limitancestorsize", 1000},
    {"-limitdescendantsize", 1000}, {"-limitfreerelay", 10000},
};

// The pool must hold at least 40 full descendant packages: 25 kilobytes of -limitdescendantsize need one
// megabyte of -maxmempool.
const int64_t DESCENDANT_KB_PER_MEGABYTE = 1000000 / (1000 * 40);

int64_t LargestValue(const CScaledOption& option) { return std::numeric_limits<int64_t>::max() / option.nUnit; }

int64_t OptionValue(ScaledOptionIndex index)
{
    const CScaledOption& option = SCALED_OPTIONS[index];
    return GetIntArg(option.pszName);
}

int64_t Scaled(ScaledOptionIndex index)
{
    const CScaledOption& option = SCALED_OPTIONS[index];
    return std::min(std::max<int64_t>(OptionValue(index), 0), LargestValue(option)) * option.nUnit;
}

} // namespace

int64_t GetMempoolSizeLimit() { return Scaled(MAX_MEMPOOL); }

int64_t GetMempoolExpiry() { return Scaled(MEMPOOL_EXPIRY); }

int64_t GetFreeRelayLimit() { return Scaled(FREE_RELAY); }

CPackageLimits GetPackageLimits()
{
    CPackageLimits limits;
    // Counts as given: a negative count reads as no limit, as it always has.
    limits.nAncestorCount = static_cast<uint64_t>(GetIntArg("-limitancestorcount"));
    limits.nAncestorSize = static_cast<uint64_t>(Scaled(ANCESTOR_SIZE));
    limits.nDescendantCount = static_cast<uint64_t>(GetIntArg("-limitdescendantcount"));
    limits.nDescendantSize = static_cast<uint64_t>(Scaled(DESCENDANT_SIZE));
    return limits;
}

bool CheckMempoolLimitOptions(std::string& strError)
{
    for (const CScaledOption& option : SCALED_OPTIONS) {
        const int64_t nValue = GetIntArg(option.pszName);
        // A negative -maxmempool gets the message of its lower bound, below.
        const bool fBelow = nValue < 0 && &option != &SCALED_OPTIONS[MAX_MEMPOOL];
        if (fBelow || nValue > LargestValue(option)) {
            strError = strprintf(_("Invalid %s=%s: the value must be between 0 and %d"), option.pszName,
                                 GetArg(option.pszName), LargestValue(option));
            return false;
        }
    }
    // -maxmempool x 1,000,000 bytes must reach 40 x -limitdescendantsize x 1,000 bytes: in megabytes, the
    // descendant size over 25, rounded up. Both options are in range here, so nothing overflows.
    const int64_t nMinMegabytes =
        (OptionValue(DESCENDANT_SIZE) + DESCENDANT_KB_PER_MEGABYTE - 1) / DESCENDANT_KB_PER_MEGABYTE;
    if (OptionValue(MAX_MEMPOOL) < nMinMegabytes) {
        strError = strprintf(_("-maxmempool must be at least %d MB"), nMinMegabytes);
        return false;
    }
    return true;
}
