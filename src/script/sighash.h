// The signature hash: the digest of a transaction that a script signature commits to, shaped by the signature's
// hash type. A pure function of its arguments: callable from any thread.
#ifndef CORVANE_SCRIPT_SIGHASH_H
#define CORVANE_SCRIPT_SIGHASH_H

#include "primitives/amount.h"
#include "primitives/hash.h"
#include "primitives/script.h"
#include "primitives/transaction.h"
#include "util/uint256.h"

#include <mutex>
#include <vector>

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

// The part that the signature hashes of one transaction's inputs share, for the hash types that sign every input
// and output (ALL, and the base types that hash like it, without ANYONECANPAY). Input i's preimage is the
// transaction with every other input's script emptied, so the bytes before input i are the same for every input from
// i on: the hasher's state after them is kept per input, together with the bytes after each input's record. Each
// input then hashes its own record and what follows it, instead of the whole transaction, which halves the hashing
// of a transaction with many inputs. Built on first use from whichever thread asks first; answers from any thread.
// The transaction must outlive it and not change.
class CSignatureHashMidstates
{
public:
    explicit CSignatureHashMidstates(const CTransaction& txToIn) : txTo(txToIn) {}
    CSignatureHashMidstates(const CSignatureHashMidstates&) = delete;
    CSignatureHashMidstates& operator=(const CSignatureHashMidstates&) = delete;

    // Whether a signature of this hash type can be hashed from the shared part.
    static bool Covers(int nHashType);
    // SignatureHash(scriptCode, txTo, nIn, nHashType, amount) for an input of the transaction and a hash type that
    // Covers allows.
    uint256 SignatureHash(const CScript& scriptCode, unsigned int nIn, int nHashType) const;

private:
    const CTransaction& txTo;
    mutable std::once_flag onceBuilt;
    // vMidstates[i]: the hasher after the inputs before input i (with empty scripts).
    mutable std::vector<CHash256> vMidstates;
    // Every input's record with an empty script, then the outputs and the lock time; input i hashes from the end of
    // its own record on.
    mutable std::vector<unsigned char> vchTail;

    void Build() const;
};

#endif // CORVANE_SCRIPT_SIGHASH_H
