/*
 * Converts fees to rates per 1,000 bytes and back in integer arithmetic, and formats rates as
 * text.
 */
#include "primitives/amount.h"

#include "util/tinyformat.h"

#include <cassert>

const std::string CURRENCY_UNIT = "CORV";

CFeeRate::CFeeRate(const CAmount& nFeePaid, size_t nBytes_)
{
    assert(nBytes_ <= uint64_t(std::numeric_limits<int64_t>::max()));
    const int64_t nSize = int64_t(nBytes_);
    // Multiplying before dividing keeps precision: 50 for 300 bytes gives 50000 / 300 = 166, not
    // 0.
    nFeePerK = nSize > 0 ? nFeePaid * 1000 / nSize : 0;
}

CAmount CFeeRate::GetFee(size_t nBytes_) const
{
    assert(nBytes_ <= uint64_t(std::numeric_limits<int64_t>::max()));
    const int64_t nSize = int64_t(nBytes_);
    CAmount nFee = nFeePerK * nSize / 1000;
    // Rate 3 over 250 bytes truncates 750 / 1000 to 0, so the fee becomes 1.
    if (nFee == 0 && nSize != 0) {
        if (nFeePerK > 0) nFee = 1;
        if (nFeePerK < 0) nFee = -1;
    }
    return nFee;
}

std::string CFeeRate::ToString() const
{
    return strprintf("%d.%08d %s/kB", nFeePerK / ONE_COIN, nFeePerK % ONE_COIN, CURRENCY_UNIT);
}
