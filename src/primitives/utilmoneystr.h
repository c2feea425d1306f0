// The text form of amounts: a plain decimal number of coins with up to eight decimals, '.' as
// the separator and no grouping, whatever the locale. Pure functions, callable from any thread.
#ifndef CORVANE_PRIMITIVES_UTILMONEYSTR_H
#define CORVANE_PRIMITIVES_UTILMONEYSTR_H

#include "primitives/amount.h"

#include <string>

// At least two decimals, more only where they are not zero: 150000000 is "1.50".
std::string FormatMoney(const CAmount& n);

// A non-negative amount of coins with at most ten integer digits and eight decimals,
// surrounded by optional white space; empty text is 0. nRet is written only on success.
bool ParseMoney(const std::string& str, CAmount& nRet);
bool ParseMoney(const char* pszIn, CAmount& nRet);

#endif // CORVANE_PRIMITIVES_UTILMONEYSTR_H
