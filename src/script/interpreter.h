// The script interpreter: runs scripts on a stack of byte strings under verification flags, and decides whether an
// input may spend an output. Signature and lock-time questions go to a checker object. Keeps no shared mutable
// state, so evaluations of different inputs run in parallel on any threads.
#ifndef CORVANE_SCRIPT_INTERPRETER_H
#define CORVANE_SCRIPT_INTERPRETER_H

#include "primitives/amount.h"
#include "primitives/script.h"
#include "primitives/transaction.h"
#include "script/script_error.h"
#include "script/sighash.h"
#include "util/uint256.h"

#include <cstdint>
#include <vector>

// Verification flags, combined by OR. The values are consensus: block rules are built from the same bits.
enum : unsigned int {
    SCRIPT_VERIFY_NONE = 0,
    // Evaluate the redeem script of pay-to-script-hash outputs.
    SCRIPT_VERIFY_P2SH = (1U << 0),
    // Strict DER signatures with a defined hash type; public keys compressed or uncompressed.
    SCRIPT_VERIFY_STRICT_ENCODING = (1U << 1),
    SCRIPT_VERIFY_STRICT_DER = (1U << 2),
    // Strict DER with S in the lower half of the curve order.
    SCRIPT_VERIFY_LOW_S_VALUE = (1U << 3),
    // The extra element that OP_CHECKMULTISIG consumes must be empty.
    SCRIPT_VERIFY_EMPTY_DUMMY = (1U << 4),
    SCRIPT_VERIFY_PUSH_ONLY_SIG = (1U << 5),
    // Shortest pushes and minimally encoded number operands.
    SCRIPT_VERIFY_MINIMAL_PUSH = (1U << 6),
    // Executing a reserved no-op fails, so that it can be given a meaning later.
    SCRIPT_VERIFY_RESERVED_NOPS = (1U << 7),
    // Exactly one element left after verification; only valid together with SCRIPT_VERIFY_P2SH.
    SCRIPT_VERIFY_SINGLE_RESULT = (1U << 8),
    SCRIPT_VERIFY_LOCKTIME_OPCODE = (1U << 9),
    SCRIPT_VERIFY_PUBKEYTYPE = (1U << 10),
    SCRIPT_VERIFY_SEQUENCE_OPCODE = (1U << 11),
    // 1 << 12 is not assigned.
    SCRIPT_VERIFY_MINIMAL_IF_ARG = (1U << 13),
    // A signature check that fails must have had an empty signature.
    SCRIPT_VERIFY_EMPTY_FAILED_SIG = (1U << 14),
};

// What a transaction must pass to be invalid rather than merely non-standard.
static const unsigned int SCRIPT_FLAGS_MANDATORY = SCRIPT_VERIFY_P2SH | SCRIPT_VERIFY_STRICT_DER |
                                                   SCRIPT_VERIFY_LOW_S_VALUE | SCRIPT_VERIFY_EMPTY_DUMMY |
                                                   SCRIPT_VERIFY_LOCKTIME_OPCODE | SCRIPT_VERIFY_PUBKEYTYPE;
// Relay and signing policy: every assigned flag but SCRIPT_VERIFY_PUSH_ONLY_SIG.
static const unsigned int SCRIPT_FLAGS_STANDARD = SCRIPT_FLAGS_MANDATORY | SCRIPT_VERIFY_STRICT_ENCODING |
                                                  SCRIPT_VERIFY_MINIMAL_PUSH | SCRIPT_VERIFY_RESERVED_NOPS |
                                                  SCRIPT_VERIFY_SINGLE_RESULT | SCRIPT_VERIFY_SEQUENCE_OPCODE |
                                                  SCRIPT_VERIFY_MINIMAL_IF_ARG | SCRIPT_VERIFY_EMPTY_FAILED_SIG;

// False for the empty element and for elements of zero bytes, with or without a sign bit on the last one.
bool CastToBool(const std::vector<unsigned char>& vch);

// Removes the top element; throws std::runtime_error "popstack(): stack empty" on an empty stack.
void popstack(std::vector<std::vector<unsigned char>>& stack);

// A 33-byte compressed (02, 03) or 65-byte uncompressed (04) key encoding; hybrid keys fail.
bool IsCompressedOrUncompressedPubKey(const std::vector<unsigned char>& vchPubKey);

// Strict DER shape of a signature, with or without the trailing hash-type byte, which is not examined. On failure
// sets *serror (when given) to SCRIPT_ERROR_SIG_NOT_DER.
bool IsDERSignature(const std::vector<unsigned char>& vchSig, ScriptError* serror, bool haveHashType);
// Strict DER with S in the lower half; a high S sets SCRIPT_ERROR_SIG_HIGH_S.
bool IsLowDERSignature(const std::vector<unsigned char>& vchSig, ScriptError* serror, bool haveHashType);
// The signature rules that flags switch on, for a signature with its hash-type byte. The empty signature passes:
// it is the cheap way to give a signature check that fails on purpose.
bool CheckSignatureEncoding(const std::vector<unsigned char>& vchSig, unsigned int flags, ScriptError* serror);

class CPubKey;

// What the interpreter asks about the transaction it runs for. This base answers no to everything, which serves
// evaluations without a transaction.
class BaseSignatureChecker
{
public:
    // vchSig carries its hash-type byte; scriptCode is the script the signature commits to.
    virtual bool CheckSig(const std::vector<unsigned char>& vchSig, const std::vector<unsigned char>& vchPubKey,
                          const CScript& scriptCode) const
    {
        return false;
    }
    virtual bool CheckLockTime(const CScriptNum& nLockTime) const { return false; }
    virtual bool CheckSequence(const CScriptNum& nSequence) const { return false; }
    virtual ~BaseSignatureChecker() {}
};

// Answers for input nIn of a transaction that outlives the checker and does not change meanwhile. Separate checkers
// over the same transaction may run on separate threads.
class TransactionSignatureChecker : public BaseSignatureChecker
{
private:
    const CTransaction* txTo;
    unsigned int nIn;
    const CAmount amount;
    // The transaction's shared signature-hash part, when the caller keeps one for all its inputs.
    const CSignatureHashMidstates* pMidstates;

public:
    // amount is the value of the spent output; pMidstatesIn, when given, belongs to *txToIn and outlives the checker.
    TransactionSignatureChecker(const CTransaction* txToIn, unsigned int nInIn, const CAmount& amountIn,
                                const CSignatureHashMidstates* pMidstatesIn = nullptr)
        : txTo(txToIn), nIn(nInIn), amount(amountIn), pMidstates(pMidstatesIn)
    {
    }

    bool CheckSig(const std::vector<unsigned char>& vchSig, const std::vector<unsigned char>& vchPubKey,
                  const CScript& scriptCode) const override;
    // Whether the transaction's lock time has reached nLockTime, of the same kind (height or time).
    bool CheckLockTime(const CScriptNum& nLockTime) const override;
    // Whether the input's relative lock has reached nSequence, of the same kind (blocks or time).
    bool CheckSequence(const CScriptNum& nSequence) const override;

    // The ECDSA check of a signature without its hash-type byte; the one place a subclass may answer from a cache.
    virtual bool VerifySignature(const std::vector<unsigned char>& vchSig, const CPubKey& pubkey,
                                 const uint256& sighash) const;
};

// A checker that keeps its own frozen copy of a transaction still being built.
class MutableTransactionSignatureChecker : public TransactionSignatureChecker
{
private:
    const CTransaction txTo;

public:
    // The base keeps a pointer to the copy, which is built before any check can run.
    MutableTransactionSignatureChecker(const CMutableTransaction* txToIn, unsigned int nInIn, const CAmount& amountIn)
        : TransactionSignatureChecker(&txTo, nInIn, amountIn), txTo(*txToIn)
    {
    }
};

// Runs script on stack, which the caller owns and which keeps whatever the run left, also after a failure. On
// failure returns false and sets *serror (when given) to the reason, on success to SCRIPT_ERROR_NONE. Throws
// nothing.
bool EvalScript(std::vector<std::vector<unsigned char>>& stack, const CScript& script, unsigned int flags,
                const BaseSignatureChecker& checker, ScriptError* serror = nullptr);

// Whether scriptSig unlocks scriptPubKey: the two scripts, then for pay-to-script-hash outputs the redeem script,
// each in its own evaluation. Reports like EvalScript.
bool VerifyScript(const CScript& scriptSig, const CScript& scriptPubKey, unsigned int flags,
                  const BaseSignatureChecker& checker, ScriptError* serror = nullptr);

#endif // CORVANE_SCRIPT_INTERPRETER_H
