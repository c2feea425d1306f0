// The signature hash: the digest of a transaction that a script signature commits to, shaped by the signature's
// hash type. A pure function of its arguments: callable from any thread.
#ifndef CORVANE_SCRIPT_SIGHASH_H
#define CORVANE_SCRIPT_SIGHASH_H

#include "primitives/amount.h"
#include "primitives/script.h"
#include "primitives/transaction.h"
#include "util/uint256.h"

// Hash types: the last byte of a script signature says what of the transaction it commits to. Base types other
// than NONE and SINGLE hash like ALL; the full value is hashed either way.
enum {
    SIGHASH_ALL = 1,
    SIGHASH_NONE = 2,
    SIGHASH_SINGLE = 3,
    SIGHASH_ANYONECANPAY = 0x80,
};

// The digest that a signature with hash type nHashType over input nIn of txTo commits to. Returns the value 1 (the
// byte 01, then 31 zero bytes) when nIn names no input, or, for SIGHASH_SINGLE, no output: old signatures commit to
// that value, so it is consensus rather than an error. The amount is carried for callers and not hashed.
uint256 SignatureHash(const CScript& scriptCode, const CTransaction& txTo, unsigned int nIn, int nHashType,
                      const CAmount& amount);

#endif // CORVANE_SCRIPT_SIGHASH_H
