#include "primitives/utilmoneystr.h"

#include "util/tinyformat.h"
#include "util/utilstrencodings.h"

#include <cstdint>
#include <cstring>

namespace {

const int MONEY_MAX_INTEGER_DIGITS = 10;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Parses [p, end): white space, integer digits, an optional '.' with up to eight decimals,
// white space. Nothing else may appear, not even a sign.
bool ParseMoneyRange(const char* p, const char* end, CAmount& nRet)
{
    while (p != end && IsSpace(*p))
        ++p;
    CAmount nWhole = 0;
    for (int nDigits = 0; p != end && IsDigit(*p); ++p) {
        if (++nDigits > MONEY_MAX_INTEGER_DIGITS) return false;
        nWhole = nWhole * 10 + (*p - '0');
    }
    CAmount nFraction = 0;
    if (p != end && *p == '.') {
        ++p;
        for (CAmount nUnit = ONE_COIN / 10; p != end && IsDigit(*p) && nUnit > 0; ++p, nUnit /= 10) {
            nFraction += (*p - '0') * nUnit;
        }
    }
    while (p != end && IsSpace(*p))
        ++p;
    if (p != end) return false;
    nRet = nWhole * ONE_COIN + nFraction;
    return true;
}

} // namespace

std::string FormatMoney(const CAmount& n)
{
    // Work on the magnitude in unsigned arithmetic: the most negative amount has no positive
    // counterpart in a CAmount.
    const uint64_t nAbs = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    const uint64_t nCoin = static_cast<uint64_t>(ONE_COIN);
    std::string str = strprintf("%d.%08d", nAbs / nCoin, nAbs % nCoin);
    // Trailing zeros go, but two decimals always stay.
    size_t nKeep = str.size();
    while (str[nKeep - 1] == '0' && IsDigit(str[nKeep - 3]))
        --nKeep;
    str.resize(nKeep);
    if (n < 0) str.insert(0, 1, '-');
    return str;
}

bool ParseMoney(const std::string& str, CAmount& nRet)
{
    // The whole string counts: an embedded NUL is a character like any other, not an end.
    return ParseMoneyRange(str.data(), str.data() + str.size(), nRet);
}

bool ParseMoney(const char* pszIn, CAmount& nRet) { return ParseMoneyRange(pszIn, pszIn + strlen(pszIn), nRet); }
