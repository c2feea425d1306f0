// The transaction the script targets run their scripts for: one input, spending an output of SPEND_AMOUNT, whose
// input script is the one under test. The corpus generator signs the same transaction.
#ifndef CORVANE_TEST_FUZZ_SCRIPT_SPEND_H
#define CORVANE_TEST_FUZZ_SCRIPT_SPEND_H

#include "primitives/script.h"
#include "primitives/transaction.h"

namespace fuzz {

static const CAmount SPEND_AMOUNT = 1000;

inline CTransaction SpendingTx(const CScript& scriptSig)
{
    CMutableTransaction txSpend;
    txSpend.nVersion = 1;
    txSpend.nTime = 1700000000;
    txSpend.vin.emplace_back(COutPoint(uint256S("01"), 0), scriptSig, TXIN_SEQUENCE_FINAL - 1);
    txSpend.vout.emplace_back(1, CScript() << OP_1);
    txSpend.nLockTime = 100;
    return CTransaction(txSpend);
}

} // namespace fuzz

#endif // CORVANE_TEST_FUZZ_SCRIPT_SPEND_H
