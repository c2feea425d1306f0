// Transactions for the data-model tests: a small one whose every field has distinct bytes, so that a field
// written in the wrong place or order shows in the hex, and the network serialization of any record as hex.
#ifndef CORVANE_TEST_TX_TEST_UTIL_H
#define CORVANE_TEST_TX_TEST_UTIL_H

#include "primitives/script.h"
#include "primitives/streams.h"
#include "primitives/transaction.h"
#include "test/serialize_test_util.h"
#include "util/uint256.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <string>

inline const uint256 HASH_A = uint256S("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// One input (output 1 of HASH_A) and one output; the time field is written only below version 2.
inline CMutableTransaction SmallTx(int32_t nVersion)
{
    CMutableTransaction tx;
    tx.nVersion = nVersion;
    tx.nTime = 0x5d5c5b5a;
    tx.vin.emplace_back(HASH_A, 1, CScript(ParseHex("5152")), 0xfffffffe);
    tx.vout.emplace_back(150000000, CScript(ParseHex("76a9")));
    tx.nLockTime = 0x01020304;
    return tx;
}

#endif // CORVANE_TEST_TX_TEST_UTIL_H
