// Amounts of coin, counted in mirells. Plain values, safe to share between threads.
#ifndef CORVANE_AMOUNT_H
#define CORVANE_AMOUNT_H

#include <cstdint>

// A signed count of mirells; negative values stand for debits and differences.
typedef int64_t CAmount;

// Mirells in one CORV.
static const CAmount ONE_COIN = 100000000;

#endif // CORVANE_AMOUNT_H
