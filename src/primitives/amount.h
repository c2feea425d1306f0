// Amounts of coin, counted in mirells, and the fee rate that turns a transaction size into a fee.
// Plain values, safe to share between threads.
#ifndef CORVANE_PRIMITIVES_AMOUNT_H
#define CORVANE_PRIMITIVES_AMOUNT_H

#include "primitives/serialize.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

// A signed count of mirells; negative values stand for debits and differences.
typedef int64_t CAmount;

// Mirells in one CORV.
static const CAmount ONE_COIN = 100000000;

// There is no money ceiling below the type's own: every non-negative value is a valid amount.
static const CAmount MAX_AMOUNT = std::numeric_limits<CAmount>::max();
inline bool AmountInRange(const CAmount& nValue) { return nValue >= 0; }

// The unit shown after amounts and fee rates.
extern const std::string CURRENCY_UNIT;

// A fee in mirells per 1,000 bytes of transaction.
class CFeeRate
{
private:
    CAmount nFeePerK = 0;

public:
    CFeeRate() = default;
    explicit CFeeRate(const CAmount& nFeePerKIn) : nFeePerK(nFeePerKIn) {}
    // The rate at which nFeePaid pays for nBytes_; no bytes give the rate 0.
    CFeeRate(const CAmount& nFeePaid, size_t nBytes_);

    // The fee for nBytes_, never rounded down to nothing for a non-empty size under a non-zero rate.
    CAmount GetFee(size_t nBytes_) const;
    CAmount GetFeePerK() const { return GetFee(1000); }
    // "0.00001000 CORV/kB"
    std::string ToString() const;

    friend bool operator<(const CFeeRate& a, const CFeeRate& b) { return a.nFeePerK < b.nFeePerK; }
    friend bool operator>(const CFeeRate& a, const CFeeRate& b) { return a.nFeePerK > b.nFeePerK; }
    friend bool operator==(const CFeeRate& a, const CFeeRate& b) { return a.nFeePerK == b.nFeePerK; }
    friend bool operator<=(const CFeeRate& a, const CFeeRate& b) { return a.nFeePerK <= b.nFeePerK; }
    friend bool operator>=(const CFeeRate& a, const CFeeRate& b) { return a.nFeePerK >= b.nFeePerK; }
    friend bool operator!=(const CFeeRate& a, const CFeeRate& b) { return a.nFeePerK != b.nFeePerK; }
    CFeeRate& operator+=(const CFeeRate& a)
    {
        nFeePerK += a.nFeePerK;
        return *this;
    }

    // Eight bytes: the signed rate per 1,000 bytes, little-endian.
    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(nFeePerK);
    }
};

#endif // CORVANE_PRIMITIVES_AMOUNT_H
