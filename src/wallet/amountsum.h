// Running totals of wallet amounts, which throw rather than leave the range of amounts.
#ifndef CORVANE_WALLET_AMOUNTSUM_H
#define CORVANE_WALLET_AMOUNTSUM_H

#include "primitives/amount.h"

#include <cstdint>
#include <stdexcept>

// Amounts have no upper bound on this chain: a negative value or running total is an overflow, reported with
// pszError.
inline CAmount CheckedAdd(CAmount nTotal, CAmount nValue, const char* pszError)
{
    if (nValue < 0) throw std::runtime_error(pszError);
    // Computed unsigned, so that an overflow wraps into a negative total instead of being undefined.
    const CAmount nSum = static_cast<CAmount>(static_cast<uint64_t>(nTotal) + static_cast<uint64_t>(nValue));
    if (nSum < 0) throw std::runtime_error(pszError);
    return nSum;
}

#endif // CORVANE_WALLET_AMOUNTSUM_H
