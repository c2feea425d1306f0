/*
 * Runs the stack scripts that decide whether a transaction input may spend an output. VerifyScript
 * evaluates the scriptSig, then the scriptPubKey on the stack it left, then for pay-to-script-hash
 * the redeem script. Each evaluation is a CScriptRun of its own, so only the main stack carries
 * over, while the alternate stack, open branches and operation count start afresh. Step reads one
 * operation and applies the limits, Execute routes it by opcode, and signature and lock opcodes
 * ask the checker, here TransactionSignatureChecker. Failure travels as false plus a ScriptError,
 * and EvalScript turns exceptions into SCRIPT_ERROR_UNKNOWN.
 */
#include "script/interpreter.h"

#include "crypto/ripemd160.h"
#include "crypto/sha1.h"
#include "crypto/sha256.h"
#include "primitives/hash.h"
#include "primitives/pubkey.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <utility>

namespace {

// Stack elements are plain byte strings; whether one is a number, a boolean or a key depends on
// the opcode that reads it.
typedef std::vector<unsigned char> valtype;
typedef std::vector<valtype> stacktype;

// The empty string and the single byte 1 are also the encodings of the numbers 0 and 1, so a
// boolean result can feed an arithmetic opcode.
const valtype vchFalse;
const valtype vchTrue(1, 1);

// Returns false in every case, so that callers can store a code and fail in one statement; ret may
// be null when the caller wants no code.
bool set_error(ScriptError* ret, ScriptError serror)
{
    if (ret != nullptr) *ret = serror;
    return false;
}

bool set_success(ScriptError* ret)
{
    if (ret != nullptr) *ret = SCRIPT_ERROR_NONE;
    return true;
}

// CScriptNum offers comparisons and arithmetic only; the bit tests of sequence numbers need the value itself, which
// its byte form gives back.
int64_t ScriptNumValue(const CScriptNum& num)
{
    // The bytes are little-endian with the sign in the top bit of the last one. So -5 is {0x85}:
    // the magnitude first reads 0x85, losing the sign bit leaves 5, and the result is negated. 255
    // is {0xff, 0x00}, where the extra byte keeps the top bit clear.
    const valtype vch = num.getvch();
    uint64_t nMagnitude = 0;
    for (size_t i = 0; i < vch.size() && i < sizeof(nMagnitude); i++)
        nMagnitude |= uint64_t(vch[i]) << (8 * i);
    if (vch.empty() || (vch.back() & 0x80) == 0) return int64_t(nMagnitude);
    // A ninth byte is not read by the loop; the sign bit then sits there and the magnitude has
    // nothing to clear.
    if (vch.size() <= sizeof(nMagnitude)) nMagnitude &= ~(uint64_t(0x80) << (8 * (vch.size() - 1)));
    return -int64_t(nMagnitude);
}

/*
 * Encoding rules
 */

// data pushed with opcode in the one form the minimal-push rule allows.
bool IsMinimalPush(const valtype& data, opcodetype opcode)
{
    const size_t nSize = data.size();
    if (nSize == 0) return opcode == OP_0;
    // OP_1NEGATE and OP_1 .. OP_16 push these in one byte.
    if (nSize == 1 && ((data[0] >= 1 && data[0] <= 16) || data[0] == 0x81)) return false;
    // Up to 75 bytes the opcode is the length itself: 75 bytes are pushed by opcode 75, 76 bytes
    // need OP_PUSHDATA1.
    if (nSize < OP_PUSHDATA1) return opcode == static_cast<opcodetype>(nSize);
    if (nSize <= 0xff) return opcode == OP_PUSHDATA1;
    // OP_PUSHDATA4 is never accepted as minimal. Step has refused elements above
    // MAX_SCRIPT_ELEMENT_SIZE before it asks here.
    return opcode == OP_PUSHDATA2;
}

// vchSig must not be empty, since its last byte is read; CheckSignatureEncoding returns early for
// an empty signature.
bool IsDefinedHashType(const valtype& vchSig)
{
    // ANYONECANPAY may accompany each of the base types, so it is masked out before the range
    // test.
    const unsigned char nBaseType = vchSig.back() & ~SIGHASH_ANYONECANPAY;
    return nBaseType >= SIGHASH_ALL && nBaseType <= SIGHASH_SINGLE;
}

// Either flag turns the test on. With neither, a malformed key does not end the script here;
// TransactionSignatureChecker finds it invalid and the signature check just yields false.
bool CheckPubKeyEncoding(const valtype& vchPubKey, unsigned int flags, ScriptError* serror)
{
    if ((flags & (SCRIPT_VERIFY_STRICT_ENCODING | SCRIPT_VERIFY_PUBKEYTYPE)) != 0 &&
        !IsCompressedOrUncompressedPubKey(vchPubKey)) {
        return set_error(serror, SCRIPT_ERROR_PUBKEY_ENCODING);
    }
    return true;
}

// Step fails the script on these opcodes before it looks at the branch state, so Execute does not
// see them.
bool IsDisabled(opcodetype opcode)
{
    switch (opcode) {
    case OP_CAT:
    case OP_SUBSTR:
    case OP_LEFT:
    case OP_RIGHT:
    case OP_INVERT:
    case OP_AND:
    case OP_OR:
    case OP_XOR:
    case OP_2MUL:
    case OP_2DIV:
    case OP_MUL:
    case OP_DIV:
    case OP_MOD:
    case OP_LSHIFT:
    case OP_RSHIFT:
        return true;
    default:
        return false;
    }
}

/*
 * Evaluation
 */

// The open OP_IF/OP_NOTIF branches. Counting the false entries keeps the "executing?" question constant-time
// however deep the nesting.
class CConditionStack
{
public:
    bool empty() const { return vfValues.empty(); }
    bool AllTrue() const { return nFalse == 0; }
    void Push(bool fValue)
    {
        // nFalse must equal the number of false entries in vfValues; a change to one without the
        // other would run skipped code or skip live code.
        vfValues.push_back(fValue);
        if (!fValue) ++nFalse;
    }
    void Pop()
    {
        // Pop and ToggleTop read the last entry, so the caller must have checked empty() first, as
        // FlowOp does.
        if (!vfValues.back()) --nFalse;
        vfValues.pop_back();
    }
    void ToggleTop()
    {
        // Adding -1 to the unsigned counter wraps around to one less. Only the innermost branch
        // flips: with two false entries an OP_ELSE leaves nFalse at 1, so the code stays skipped
        // because of the outer branch.
        nFalse += vfValues.back() ? 1 : -1;
        vfValues.back() = !vfValues.back();
    }

private:
    std::vector<bool> vfValues;
    size_t nFalse = 0;
};

// The state of one evaluation. Operations report failure by returning Fail(code).
class CScriptRun
{
public:
    // Holds references to the stack, script and checker, which must outlive the run. Code for
    // signatures starts at the beginning of the script until a separator moves it.
    CScriptRun(stacktype& stackIn, const CScript& scriptIn, unsigned int flagsIn, const BaseSignatureChecker& checkerIn)
        : stack(stackIn), script(scriptIn), pbegincodehash(scriptIn.begin()), flags(flagsIn),
          fRequireMinimal((flagsIn & SCRIPT_VERIFY_MINIMAL_PUSH) != 0), checker(checkerIn)
    {
    }

    // Runs the whole script; an exception from a number or a stack access propagates to the caller.
    bool Run();
    ScriptError Error() const { return serror; }

private:
    // The caller's own stack, changed in place; after a failure it keeps whatever the operations
    // so far have left.
    stacktype& stack;
    stacktype altstack;
    CConditionStack vfExec;
    const CScript& script;
    // Where the code that signatures commit to begins; OP_CODESEPARATOR moves it forward.
    CScript::const_iterator pbegincodehash;
    const unsigned int flags;
    const bool fRequireMinimal;
    const BaseSignatureChecker& checker;
    // Counts operations above OP_16, executed or not, plus the keys of each executed multisig
    // check.
    int nOpCount = 0;
    ScriptError serror = SCRIPT_ERROR_UNKNOWN;

    bool Fail(ScriptError serrorIn)
    {
        serror = serrorIn;
        return false;
    }
    // Handlers ask this before Top or popstack, so that a short stack gets an underflow code;
    // otherwise the exception would end as SCRIPT_ERROR_UNKNOWN.
    bool Has(size_t nDepth) const { return stack.size() >= nDepth; }
    // Element nDepth places from the top (1 is the top); out of range throws.
    valtype& Top(size_t nDepth) { return stack.at(stack.size() - nDepth); }
    // Throws when the element is longer than nMaxSize or, under the minimal-push flag, not in its
    // shortest form.
    CScriptNum Number(size_t nDepth, size_t nMaxSize = CScriptNum::nDefaultMaxNumSize)
    {
        return CScriptNum(Top(nDepth), fRequireMinimal, nMaxSize);
    }
    void Push(bool fValue) { stack.push_back(fValue ? vchTrue : vchFalse); }
    // Pops a true top left by a *VERIFY operation, or fails with serrorIn.
    bool Verify(ScriptError serrorIn);
    // Returns a copy, so signatures can be deleted from it without changing the script being run.
    CScript CodeAfterSeparator() const { return CScript(pbegincodehash, script.end()); }

    bool Step(CScript::const_iterator& pc);
    bool Execute(opcodetype opcode, CScript::const_iterator pc);
    bool FlowOp(opcodetype opcode);
    bool ReservedNop();
    bool LockTimeOp();
    bool SequenceOp();
    bool PairStackOp(opcodetype opcode);
    bool StackOp(opcodetype opcode);
    bool UnaryNumberOp(opcodetype opcode);
    bool BinaryNumberOp(opcodetype opcode);
    bool WithinOp();
    bool HashOp(opcodetype opcode);
    bool CheckSigOp(opcodetype opcode);
    bool CheckMultiSigOp(opcodetype opcode);
};

bool CScriptRun::Verify(ScriptError serrorIn)
{
    // The false value stays on the stack when this fails. Callers have made sure that there is a
    // top element.
    if (!CastToBool(Top(1))) return Fail(serrorIn);
    popstack(stack);
    return true;
}

bool CScriptRun::Run()
{
    if (script.size() > SCRIPT_MAX_BYTES) return Fail(SCRIPT_ERROR_SCRIPT_TOO_LARGE);
    CScript::const_iterator pc = script.begin();
    while (pc < script.end()) {
        if (!Step(pc)) return false;
    }
    // Branches cannot span scripts: an OP_IF opened in the scriptSig must be closed there.
    if (!vfExec.empty()) return Fail(SCRIPT_ERROR_UNBALANCED_IF);
    serror = SCRIPT_ERROR_NONE;
    return true;
}

// One operation. The size, count and disabled-opcode limits hold in unexecuted branches too, so that a script's
// validity never depends on which branch is taken.
bool CScriptRun::Step(CScript::const_iterator& pc)
{
    // Taken before the operation, so an OP_ENDIF that closes a skipped branch is itself still
    // handled as skipped.
    const bool fExec = vfExec.AllTrue();
    opcodetype opcode;
    valtype vchPushValue;
    // GetOp moves pc past the operation and its data, and fails when a push claims more bytes than
    // the script has left.
    if (!script.GetOp(pc, opcode, vchPushValue)) return Fail(SCRIPT_ERROR_OPCODE_UNKNOWN);
    if (vchPushValue.size() > MAX_SCRIPT_ELEMENT_SIZE) return Fail(SCRIPT_ERROR_PUSH_TOO_LARGE);
    // Constants and pushes are free. Exactly SCRIPT_MAX_OPCODE_COUNT counted operations pass, and
    // the next one fails.
    if (opcode > OP_16 && ++nOpCount > SCRIPT_MAX_OPCODE_COUNT) return Fail(SCRIPT_ERROR_TOO_MANY_OPS);
    if (IsDisabled(opcode)) return Fail(SCRIPT_ERROR_OPCODE_DISABLED);

    if (fExec && opcode <= OP_PUSHDATA4) {
        // Unlike the limits above, the minimal form is demanded only of pushes that are executed.
        if (fRequireMinimal && !IsMinimalPush(vchPushValue, opcode)) return Fail(SCRIPT_ERROR_PUSH_NOT_MINIMAL);
        stack.push_back(std::move(vchPushValue));
    } else if (fExec || (opcode >= OP_IF && opcode <= OP_ENDIF)) {
        // Conditionals are followed in skipped branches too, or an inner OP_ENDIF would close the
        // outer OP_IF. The range also takes in OP_VERIF and OP_VERNOTIF, which therefore fail even
        // when skipped.
        if (!Execute(opcode, pc)) return false;
    }

    // Both stacks count together, so moving elements to the alternate stack frees no room. The
    // test follows the operation, which may pass the limit for a moment while it works.
    if (stack.size() + altstack.size() > SCRIPT_MAX_STACK_ITEMS) return Fail(SCRIPT_ERROR_STACK_TOO_LARGE);
    return true;
}

// pc is the position just after the operation.
bool CScriptRun::Execute(opcodetype opcode, CScript::const_iterator pc)
{
    if (opcode == OP_1NEGATE || (opcode >= OP_1 && opcode <= OP_16)) {
        // OP_1 - 1 is the zero point: OP_1 gives 1, OP_16 gives 16, and OP_1NEGATE, one below that
        // point, gives -1.
        stack.push_back(CScriptNum(int(opcode) - int(OP_1 - 1)).getvch());
        return true;
    }
    // The dispatch relies on the numeric order of the opcodes; a new opcode inside one of these
    // ranges goes to that range's handler and needs a case there.
    if (opcode >= OP_NOP && opcode <= OP_RETURN) return FlowOp(opcode);
    if (opcode >= OP_TOALTSTACK && opcode <= OP_2SWAP) return PairStackOp(opcode);
    if ((opcode >= OP_IFDUP && opcode <= OP_TUCK) || opcode == OP_SIZE) return StackOp(opcode);
    if (opcode == OP_EQUAL || opcode == OP_EQUALVERIFY) {
        if (!Has(2)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
        // Compares bytes, not numbers: the empty string and {0x00} differ although both are false.
        // The result is taken before the pops destroy the elements.
        const bool fEqual = Top(2) == Top(1);
        popstack(stack);
        popstack(stack);
        Push(fEqual);
        // A *VERIFY form pushes its result like the plain form and then lets Verify consume it, so
        // success leaves nothing behind.
        return opcode == OP_EQUAL || Verify(SCRIPT_ERROR_EQUALVERIFY_FAILED);
    }
    if (opcode >= OP_1ADD && opcode <= OP_0NOTEQUAL) return UnaryNumberOp(opcode);
    if (opcode >= OP_ADD && opcode <= OP_MAX) return BinaryNumberOp(opcode);
    if (opcode == OP_WITHIN) return WithinOp();
    if (opcode >= OP_RIPEMD160 && opcode <= OP_HASH256) return HashOp(opcode);
    if (opcode == OP_CODESEPARATOR) {
        // pc already points past the separator, so the separator itself is not part of the code
        // that later signatures cover.
        pbegincodehash = pc;
        return true;
    }
    if (opcode == OP_CHECKSIG || opcode == OP_CHECKSIGVERIFY) return CheckSigOp(opcode);
    if (opcode == OP_CHECKMULTISIG || opcode == OP_CHECKMULTISIGVERIFY) return CheckMultiSigOp(opcode);
    if (opcode == OP_CHECKLOCKTIMEVERIFY) return LockTimeOp();
    if (opcode == OP_CHECKSEQUENCEVERIFY) return SequenceOp();
    // The numbers between OP_NOP1 and OP_NOP4 belong to the two lock opcodes handled just above.
    if (opcode == OP_NOP1 || (opcode >= OP_NOP4 && opcode <= OP_NOP10)) return ReservedNop();
    // An undefined opcode in a skipped branch does not get this far and does no harm to the
    // script.
    return Fail(SCRIPT_ERROR_OPCODE_UNKNOWN);
}

bool CScriptRun::FlowOp(opcodetype opcode)
{
    switch (opcode) {
    case OP_NOP:
        return true;
    case OP_IF:
    case OP_NOTIF: {
        // In a skipped branch no condition is read or popped. The false entry is pushed only so
        // that the matching OP_ENDIF has something to remove.
        bool fValue = false;
        if (vfExec.AllTrue()) {
            if (!Has(1)) return Fail(SCRIPT_ERROR_UNBALANCED_IF);
            const valtype& vch = Top(1);
            // Under this flag only the empty string and the single byte 1 are accepted, so {0x02}
            // or {0x00} fails although CastToBool could read it.
            if ((flags & SCRIPT_VERIFY_MINIMAL_IF_ARG) != 0 && (vch.size() > 1 || (vch.size() == 1 && vch[0] != 1))) {
                return Fail(SCRIPT_ERROR_IF_ARG_NOT_MINIMAL);
            }
            // Comparing with the opcode inverts the test for OP_NOTIF: a true value gives true for
            // OP_IF and false for OP_NOTIF. vch refers into the stack, so the pop has to wait
            // until here.
            fValue = CastToBool(vch) == (opcode == OP_IF);
            popstack(stack);
        }
        vfExec.Push(fValue);
        return true;
    }
    case OP_ELSE:
        if (vfExec.empty()) return Fail(SCRIPT_ERROR_UNBALANCED_IF);
        // Nothing limits a branch to one OP_ELSE; each flips it again, so with a true condition IF
        // a ELSE b ELSE c ENDIF runs a and c.
        vfExec.ToggleTop();
        return true;
    case OP_ENDIF:
        if (vfExec.empty()) return Fail(SCRIPT_ERROR_UNBALANCED_IF);
        vfExec.Pop();
        return true;
    case OP_VERIFY:
        if (!Has(1)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
        return Verify(SCRIPT_ERROR_VERIFY_FAILED);
    case OP_RETURN:
        return Fail(SCRIPT_ERROR_RETURN_OPCODE);
    default: // OP_VER, OP_VERIF, OP_VERNOTIF
        return Fail(SCRIPT_ERROR_OPCODE_UNKNOWN);
    }
}

bool CScriptRun::ReservedNop()
{
    // The lock opcodes come here as well while their own flags are off, so this flag then refuses
    // them like other reserved no-ops.
    if ((flags & SCRIPT_VERIFY_RESERVED_NOPS) != 0) return Fail(SCRIPT_ERROR_RESERVED_NOP);
    return true;
}

// The operand stays on the stack, so the opcode can replace a no-op in old scripts.
bool CScriptRun::LockTimeOp()
{
    if ((flags & SCRIPT_VERIFY_LOCKTIME_OPCODE) == 0) return ReservedNop();
    if (!Has(1)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
    // Five bytes: times reach past 2^31 while 4-byte numbers stop there.
    const CScriptNum nLockTime = Number(1, 5);
    if (nLockTime < 0) return Fail(SCRIPT_ERROR_LOCKTIME_NEGATIVE);
    if (!checker.CheckLockTime(nLockTime)) return Fail(SCRIPT_ERROR_LOCKTIME_UNMET);
    return true;
}

bool CScriptRun::SequenceOp()
{
    if ((flags & SCRIPT_VERIFY_SEQUENCE_OPCODE) == 0) return ReservedNop();
    if (!Has(1)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
    // Five bytes, because the disable flag is bit 31 and a positive 4-byte number ends at bit 30.
    const CScriptNum nSequence = Number(1, 5);
    // Must come before the flag test below, so that the bits of a negative operand are not read as
    // a sequence number.
    if (nSequence < 0) return Fail(SCRIPT_ERROR_LOCKTIME_NEGATIVE);
    // With the disable flag the operand carries no lock; it is left for later rules to define.
    if ((ScriptNumValue(nSequence) & TXIN_SEQUENCE_DISABLE_FLAG) != 0) return true;
    if (!checker.CheckSequence(nSequence)) return Fail(SCRIPT_ERROR_LOCKTIME_UNMET);
    return true;
}

// Stack shuffles, in two groups: the moves to and from the alternate stack with the operations on pairs, and the
// operations on single elements. Elements are copied before a push, which may move the ones referred to.
bool CScriptRun::PairStackOp(opcodetype opcode)
{
    switch (opcode) {
    case OP_TOALTSTACK:
        if (!Has(1)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
        altstack.push_back(Top(1));
        popstack(stack);
        return true;
    case OP_FROMALTSTACK:
        if (altstack.empty()) return Fail(SCRIPT_ERROR_ALTSTACK_UNDERFLOW);
        stack.push_back(altstack.back());
        popstack(altstack);
        return true;
    case OP_2DROP:
        if (!Has(2)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
        popstack(stack);
        popstack(stack);
        return true;
    case OP_2DUP:
    case OP_3DUP:
    case OP_2OVER: {
        // Copies nCount elements that start nFrom places from the top.
        const size_t nCount = opcode == OP_3DUP ? 3 : 2;
        // OP_2DUP starts 2 places down, OP_3DUP 3 and OP_2OVER 4.
        const size_t nFrom = opcode == OP_2OVER ? 4 : nCount;
        if (!Has(nFrom)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
        // Each push moves the next source element to the same depth, so nFrom stays fixed.
        // OP_2OVER on a b c d copies a, after which b is fourth from the top, giving a b c d a b.
        for (size_t i = 0; i < nCount; i++) {
            valtype vch = Top(nFrom);
            stack.push_back(std::move(vch));
        }
        return true;
    }
    case OP_2ROT: {
        if (!Has(6)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
        valtype vch1 = Top(6);
        valtype vch2 = Top(5);
        // Removes the two deepest of six: a b c d e f becomes c d e f, and the pushes below add a
        // b.
        stack.erase(stack.end() - 6, stack.end() - 4);
        stack.push_back(std::move(vch1));
        stack.push_back(std::move(vch2));
        return true;
    }
    case OP_2SWAP:
        if (!Has(4)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
        // Two swaps exchange the pairs in place: a b c d becomes c b a d, then c d a b.
        std::swap(Top(4), Top(2));
        std::swap(Top(3), Top(1));
        return true;
    default:
        return Fail(SCRIPT_ERROR_OPCODE_UNKNOWN);
    }
}

bool CScriptRun::StackOp(opcodetype opcode)
{
    switch (opcode) {
    case OP_IFDUP:
        if (!Has(1)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
        if (CastToBool(Top(1))) {
            valtype vch = Top(1);
            stack.push_back(std::move(vch));
        }
        return true;
    case OP_DEPTH:
        // The size is taken before the push, so the new element does not count itself.
        stack.push_back(CScriptNum(int64_t(stack.size())).getvch());
        return true;
    case OP_DROP:
        if (!Has(1)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
        popstack(stack);
        return true;
    case OP_DUP:
    case OP_OVER: {
        const size_t nFrom = opcode == OP_DUP ? 1 : 2;
        if (!Has(nFrom)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
        valtype vch = Top(nFrom);
        stack.push_back(std::move(vch));
        return true;
    }
    case OP_NIP:
        if (!Has(2)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
        stack.erase(stack.end() - 2);
        return true;
    case OP_PICK:
    case OP_ROLL: {
        if (!Has(2)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
        const int n = Number(1).getint();
        popstack(stack);
        // After the pop, n counts from 0 at the top, so it must be below the remaining size.
        if (n < 0 || static_cast<size_t>(n) >= stack.size()) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
        // With a b c and n = 2 this is a. OP_PICK leaves a b c a; OP_ROLL erases the original
        // first and leaves b c a.
        valtype vch = Top(n + 1);
        if (opcode == OP_ROLL) stack.erase(stack.end() - n - 1);
        stack.push_back(std::move(vch));
        return true;
    }
    case OP_ROT:
        if (!Has(3)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
        // a b c becomes b a c and then b c a, which brings the third element to the top.
        std::swap(Top(3), Top(2));
        std::swap(Top(2), Top(1));
        return true;
    case OP_SWAP:
        if (!Has(2)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
        std::swap(Top(2), Top(1));
        return true;
    case OP_TUCK: {
        if (!Has(2)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
        valtype vch = Top(1);
        // Inserted below the second element: a b becomes b a b.
        stack.insert(stack.end() - 2, std::move(vch));
        return true;
    }
    case OP_SIZE:
        if (!Has(1)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
        // Pushes the length in bytes and keeps the element measured.
        stack.push_back(CScriptNum(int64_t(Top(1).size())).getvch());
        return true;
    default:
        return Fail(SCRIPT_ERROR_OPCODE_UNKNOWN);
    }
}

bool CScriptRun::UnaryNumberOp(opcodetype opcode)
{
    if (!Has(1)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
    CScriptNum bn = Number(1);
    switch (opcode) {
    case OP_1ADD:
        // A result may outgrow the operand limit: 2147483647 + 1 needs five bytes. It can be
        // pushed and compared as bytes, but reading it again with the default size throws.
        bn += 1;
        break;
    case OP_1SUB:
        bn -= 1;
        break;
    case OP_NEGATE:
        bn = -bn;
        break;
    case OP_ABS:
        if (bn < 0) bn = -bn;
        break;
    case OP_NOT:
        bn = CScriptNum(bn == 0);
        break;
    case OP_0NOTEQUAL:
        bn = CScriptNum(bn != 0);
        break;
    default:
        return Fail(SCRIPT_ERROR_OPCODE_UNKNOWN);
    }
    popstack(stack);
    stack.push_back(bn.getvch());
    return true;
}

bool CScriptRun::BinaryNumberOp(opcodetype opcode)
{
    if (!Has(2)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
    // a is the deeper operand, so 5 3 OP_SUB gives 2. Both are read as numbers before anything is
    // popped.
    const CScriptNum a = Number(2);
    const CScriptNum b = Number(1);
    CScriptNum bn(0);
    switch (opcode) {
    case OP_ADD:
        bn = a + b;
        break;
    case OP_SUB:
        bn = a - b;
        break;
    case OP_BOOLAND:
        bn = CScriptNum(a != 0 && b != 0);
        break;
    case OP_BOOLOR:
        bn = CScriptNum(a != 0 || b != 0);
        break;
    case OP_NUMEQUAL:
    case OP_NUMEQUALVERIFY:
        bn = CScriptNum(a == b);
        break;
    case OP_NUMNOTEQUAL:
        bn = CScriptNum(a != b);
        break;
    case OP_LESSTHAN:
        bn = CScriptNum(a < b);
        break;
    case OP_GREATERTHAN:
        bn = CScriptNum(a > b);
        break;
    case OP_LESSTHANOREQUAL:
        bn = CScriptNum(a <= b);
        break;
    case OP_GREATERTHANOREQUAL:
        bn = CScriptNum(a >= b);
        break;
    case OP_MIN:
        bn = a < b ? a : b;
        break;
    case OP_MAX:
        bn = a > b ? a : b;
        break;
    default:
        return Fail(SCRIPT_ERROR_OPCODE_UNKNOWN);
    }
    popstack(stack);
    popstack(stack);
    stack.push_back(bn.getvch());
    return opcode != OP_NUMEQUALVERIFY || Verify(SCRIPT_ERROR_NUMEQUALVERIFY_FAILED);
}

bool CScriptRun::WithinOp()
{
    if (!Has(3)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
    const CScriptNum x = Number(3);
    const CScriptNum lo = Number(2);
    const CScriptNum hi = Number(1);
    popstack(stack);
    popstack(stack);
    popstack(stack);
    // The lower bound is included and the upper one is not: with bounds 1 and 5, 1 is within and 5
    // is not.
    Push(lo <= x && x < hi);
    return true;
}

bool CScriptRun::HashOp(opcodetype opcode)
{
    if (!Has(1)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
    // Refers into the stack, so the element is popped only after the hash is complete.
    const valtype& vch = Top(1);
    const bool fShort = opcode == OP_RIPEMD160 || opcode == OP_SHA1 || opcode == OP_HASH160;
    valtype vchHash(fShort ? 20 : 32);
    switch (opcode) {
    case OP_RIPEMD160:
        CRIPEMD160().Write(vch.data(), vch.size()).Finalize(vchHash.data());
        break;
    case OP_SHA1:
        CSHA1().Write(vch.data(), vch.size()).Finalize(vchHash.data());
        break;
    case OP_SHA256:
        CSHA256().Write(vch.data(), vch.size()).Finalize(vchHash.data());
        break;
    case OP_HASH160: {
        const uint160 hash = Hash160(vch.begin(), vch.end());
        std::copy(hash.begin(), hash.end(), vchHash.begin());
        break;
    }
    case OP_HASH256: {
        const uint256 hash = Hash(vch.begin(), vch.end());
        std::copy(hash.begin(), hash.end(), vchHash.begin());
        break;
    }
    default:
        return Fail(SCRIPT_ERROR_OPCODE_UNKNOWN);
    }
    popstack(stack);
    stack.push_back(std::move(vchHash));
    return true;
}

bool CScriptRun::CheckSigOp(opcodetype opcode)
{
    if (!Has(2)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
    const valtype& vchSig = Top(2);
    const valtype& vchPubKey = Top(1);

    // A signature cannot sign itself, so it is taken out of the code it commits to.
    CScript scriptCode = CodeAfterSeparator();
    scriptCode.FindAndDelete(CScript() << vchSig);

    // A badly encoded signature or key ends the script with its own error, whereas a well-formed
    // signature that does not match only yields false.
    if (!CheckSignatureEncoding(vchSig, flags, &serror) || !CheckPubKeyEncoding(vchPubKey, flags, &serror)) {
        return false;
    }
    const bool fSuccess = checker.CheckSig(vchSig, vchPubKey, scriptCode);
    // Under this flag a script that expects a check to fail must supply an empty signature. The
    // test has to precede the pops, since vchSig refers into the stack.
    if (!fSuccess && (flags & SCRIPT_VERIFY_EMPTY_FAILED_SIG) != 0 && !vchSig.empty()) {
        return Fail(SCRIPT_ERROR_FAILED_SIG_NOT_EMPTY);
    }
    popstack(stack);
    popstack(stack);
    Push(fSuccess);
    return opcode == OP_CHECKSIG || Verify(SCRIPT_ERROR_CHECKSIGVERIFY_FAILED);
}

// From the top: the key count n, n keys, the signature count m, m signatures, and one extra element that an old
// fault makes the opcode consume.
bool CScriptRun::CheckMultiSigOp(opcodetype opcode)
{
    if (!Has(1)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
    const int nKeys = Number(1).getint();
    if (nKeys < 0 || nKeys > SCRIPT_MAX_MULTISIG_KEYS) return Fail(SCRIPT_ERROR_KEY_COUNT_RANGE);
    // Each key is charged as one operation, whether or not it is tried. The range test above keeps
    // the addition small.
    nOpCount += nKeys;
    if (nOpCount > SCRIPT_MAX_OPCODE_COUNT) return Fail(SCRIPT_ERROR_TOO_MANY_OPS);
    const size_t nKeysDepth = 2; // of the first key
    // For 2 of 3 the keys lie at depths 2 to 4, the signature count at 5, the signatures at 6 and
    // 7, and the extra element at 8.
    const size_t nSigCountDepth = nKeysDepth + nKeys;
    if (!Has(nSigCountDepth)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
    const int nSigs = Number(nSigCountDepth).getint();
    if (nSigs < 0 || nSigs > nKeys) return Fail(SCRIPT_ERROR_SIG_COUNT_RANGE);
    const size_t nSigsDepth = nSigCountDepth + 1; // of the first signature
    // nSigsDepth + nSigs is the depth of the extra element, so this covers everything that the
    // opcode consumes.
    if (!Has(nSigsDepth + nSigs)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);

    // All signatures are removed before the first check, so that every one is tested against the
    // same code.
    CScript scriptCode = CodeAfterSeparator();
    for (int k = 0; k < nSigs; k++)
        scriptCode.FindAndDelete(CScript() << Top(nSigsDepth + k));

    // Signatures must come in the order of their keys: each key is tried once, against the next unmatched
    // signature.
    bool fSuccess = true;
    size_t nSig = nSigsDepth, nKey = nKeysDepth;
    int nSigsLeft = nSigs, nKeysLeft = nKeys;
    // Runs from the top, thus from the key and signature pushed last. In a 2 of 3 signed by the
    // first and third key, the third matches at once, the second is passed over and the first
    // matches. With no signatures required the loop is skipped and the check succeeds.
    while (fSuccess && nSigsLeft > 0) {
        const valtype& vchSig = Top(nSig);
        const valtype& vchPubKey = Top(nKey);
        // Only the pairs that are tried have their encoding tested; keys left over after the last
        // match are not looked at.
        if (!CheckSignatureEncoding(vchSig, flags, &serror) || !CheckPubKeyEncoding(vchPubKey, flags, &serror)) {
            return false;
        }
        if (checker.CheckSig(vchSig, vchPubKey, scriptCode)) {
            nSig++;
            nSigsLeft--;
        }
        nKey++;
        nKeysLeft--;
        // More signatures than keys left means that the rest can no longer all match, so the
        // search stops early.
        if (nSigsLeft > nKeysLeft) fSuccess = false;
    }

    // The counts and keys go first, then the signatures, which under EMPTY_FAILED_SIG must all be empty when the
    // check failed.
    for (size_t nPopped = 0; nPopped < nSigsDepth - 1 + nSigs; nPopped++) {
        // In a 2 of 3 the first five pops take the key count, three keys and the signature count;
        // from the sixth on, the top is a signature.
        if (!fSuccess && (flags & SCRIPT_VERIFY_EMPTY_FAILED_SIG) != 0 && nPopped >= nSigCountDepth &&
            !Top(1).empty()) {
            return Fail(SCRIPT_ERROR_FAILED_SIG_NOT_EMPTY);
        }
        popstack(stack);
    }
    if (!Has(1)) return Fail(SCRIPT_ERROR_STACK_UNDERFLOW);
    // Under this flag the extra element must be the empty string, even when the signatures
    // matched.
    if ((flags & SCRIPT_VERIFY_EMPTY_DUMMY) != 0 && !Top(1).empty()) return Fail(SCRIPT_ERROR_DUMMY_NOT_EMPTY);
    popstack(stack);
    Push(fSuccess);
    return opcode == OP_CHECKMULTISIG || Verify(SCRIPT_ERROR_CHECKMULTISIGVERIFY_FAILED);
}

} // namespace

bool CastToBool(const std::vector<unsigned char>& vch)
{
    // Zero of whatever length is false, and so is negative zero: {0x00, 0x80} is false, while
    // {0x80, 0x00} is true because 0x80 is not in the last byte.
    for (size_t i = 0; i < vch.size(); i++) {
        if (vch[i] != 0) {
            // Negative zero.
            return !(i == vch.size() - 1 && vch[i] == 0x80);
        }
    }
    return false;
}

void popstack(std::vector<std::vector<unsigned char>>& stack)
{
    // Inside an evaluation the exception reaches EvalScript and fails the script.
    if (stack.empty()) throw std::runtime_error("popstack(): stack empty");
    stack.pop_back();
}

bool IsCompressedOrUncompressedPubKey(const std::vector<unsigned char>& vchPubKey)
{
    // The length test comes first so that the header byte exists. Only header and length are
    // judged, not whether the key is a point on the curve.
    if (vchPubKey.size() < CPubKey::COMPRESSED_PUBLIC_KEY_SIZE) return false;
    if (vchPubKey[0] == 0x04) return vchPubKey.size() == CPubKey::PUBLIC_KEY_SIZE;
    if (vchPubKey[0] == 0x02 || vchPubKey[0] == 0x03) return vchPubKey.size() == CPubKey::COMPRESSED_PUBLIC_KEY_SIZE;
    return false;
}

// 0x30 [total length] 0x02 [R length] [R] 0x02 [S length] [S], then the hash type when present. R and S are
// positive, with no padding byte that their top bit does not need.
bool IsDERSignature(const std::vector<unsigned char>& vchSig, ScriptError* serror, bool haveHashType)
{
    const size_t h = haveHashType ? 1 : 0;
    const size_t nSize = vchSig.size();
    const auto fail = [serror] { return set_error(serror, SCRIPT_ERROR_SIG_NOT_DER); };
    // With a hash type, 9 is six framing bytes, one byte each for R and S, and the type; 73 has 33
    // bytes for each.
    if (nSize < 9 || nSize > 73) return fail();
    // The stored length leaves out the first two bytes and the hash type: a 72-byte signature with
    // a hash type states 69.
    if (vchSig[0] != 0x30 || vchSig[1] != nSize - 2 - h) return fail();
    const size_t nLenR = vchSig[3];
    // Guards the read of the S length just below, since nLenR comes from the signature itself.
    if (5 + nLenR >= nSize) return fail();
    const size_t nLenS = vchSig[5 + nLenR];
    // The parts must fill the signature exactly: R of 33 and S of 32 bytes with a hash type make
    // 72.
    if (nLenR + nLenS + 6 + h != nSize) return fail();

    if (vchSig[2] != 0x02 || nLenR == 0 || (vchSig[4] & 0x80) != 0) return fail();
    // A leading zero is allowed only where the next byte would otherwise make R negative: 00 8f
    // passes, 00 7f is refused.
    if (nLenR > 1 && vchSig[4] == 0x00 && (vchSig[5] & 0x80) == 0) return fail();

    const size_t nS = nLenR + 6; // first byte of S
    if (vchSig[nS - 2] != 0x02 || nLenS == 0 || (vchSig[nS] & 0x80) != 0) return fail();
    if (nLenS > 1 && vchSig[nS] == 0x00 && (vchSig[nS + 1] & 0x80) == 0) return fail();
    return true;
}

bool IsLowDERSignature(const std::vector<unsigned char>& vchSig, ScriptError* serror, bool haveHashType)
{
    if (!IsDERSignature(vchSig, serror, haveHashType)) return false;
    // CheckLowS gets the signature without the hash type, which is not part of the DER encoding.
    const std::vector<unsigned char> vchBare(vchSig.begin(), vchSig.end() - (haveHashType ? 1 : 0));
    // If S satisfies the curve equation, the group order minus S does too; accepting just the low
    // one leaves a single form.
    if (!CPubKey::CheckLowS(vchBare)) return set_error(serror, SCRIPT_ERROR_SIG_HIGH_S);
    return true;
}

bool CheckSignatureEncoding(const std::vector<unsigned char>& vchSig, unsigned int flags, ScriptError* serror)
{
    // Empty is a valid way to supply no signature; the check then yields false and does not raise
    // an encoding error.
    if (vchSig.empty()) return true;
    // The low-S and hash-type rules assume a well-formed signature, so their flags bring in the
    // DER test as well.
    const unsigned int fDerFlags = SCRIPT_VERIFY_STRICT_ENCODING | SCRIPT_VERIFY_STRICT_DER | SCRIPT_VERIFY_LOW_S_VALUE;
    if ((flags & fDerFlags) != 0 && !IsDERSignature(vchSig, serror, true)) return false;
    if ((flags & SCRIPT_VERIFY_LOW_S_VALUE) != 0 && !IsLowDERSignature(vchSig, serror, true)) return false;
    if ((flags & SCRIPT_VERIFY_STRICT_ENCODING) != 0 && !IsDefinedHashType(vchSig)) {
        return set_error(serror, SCRIPT_ERROR_SIG_HASH_TYPE);
    }
    return true;
}

bool EvalScript(std::vector<std::vector<unsigned char>>& stack, const CScript& script, unsigned int flags,
                const BaseSignatureChecker& checker, ScriptError* serror)
{
    set_error(serror, SCRIPT_ERROR_UNKNOWN);
    try {
        CScriptRun run(stack, script, flags, checker);
        const bool fSuccess = run.Run();
        // set_error serves here just to store the code, which is SCRIPT_ERROR_NONE after a
        // successful run.
        set_error(serror, run.Error());
        return fSuccess;
    } catch (...) {
        // Bad numbers, stack accesses out of range and exhausted memory end the evaluation alike.
        return set_error(serror, SCRIPT_ERROR_UNKNOWN);
    }
}

namespace {

bool VerifyScriptSteps(const CScript& scriptSig, const CScript& scriptPubKey, unsigned int flags,
                       const BaseSignatureChecker& checker, ScriptError* serror)
{
    if ((flags & SCRIPT_VERIFY_PUSH_ONLY_SIG) != 0 && !scriptSig.IsPushOnly()) {
        return set_error(serror, SCRIPT_ERROR_SIG_NOT_PUSH_ONLY);
    }

    stacktype stack;
    if (!EvalScript(stack, scriptSig, flags, checker, serror)) return false;
    const bool fP2SH = (flags & SCRIPT_VERIFY_P2SH) != 0;
    stacktype stackCopy;
    // Copied between the two runs, because the output script pops the redeem script in order to
    // hash it.
    if (fP2SH) stackCopy = stack;
    if (!EvalScript(stack, scriptPubKey, flags, checker, serror)) return false;
    // Success needs a true top element, not just a run without errors; elements below it matter
    // only under SINGLE_RESULT.
    if (stack.empty() || !CastToBool(stack.back())) return set_error(serror, SCRIPT_ERROR_FALSE_RESULT);

    // The output script only checked the hash of the redeem script; the redeem script itself must succeed too, on
    // the stack the scriptSig left.
    if (fP2SH && scriptPubKey.IsPayToScriptHash()) {
        // Pay-to-script-hash requires a scriptSig of pushes alone even when the PUSH_ONLY_SIG flag
        // is off.
        if (!scriptSig.IsPushOnly()) return set_error(serror, SCRIPT_ERROR_SIG_NOT_PUSH_ONLY);
        std::swap(stack, stackCopy);
        assert(!stack.empty()); // the output script consumed one of these elements
        const valtype& vchRedeem = stack.back();
        // The script is a copy of the bytes, so it survives the pop that destroys vchRedeem. The
        // remaining elements are the redeem script's inputs.
        const CScript scriptRedeem(vchRedeem.begin(), vchRedeem.end());
        popstack(stack);
        if (!EvalScript(stack, scriptRedeem, flags, checker, serror)) return false;
        if (stack.empty() || !CastToBool(stack.back())) return set_error(serror, SCRIPT_ERROR_FALSE_RESULT);
    }

    if ((flags & SCRIPT_VERIFY_SINGLE_RESULT) != 0) {
        // Without pay-to-script-hash the redeem script would be left on the stack.
        assert(fP2SH);
        // For pay-to-script-hash this looks at the stack left by the redeem script, since that
        // replaced the earlier one.
        if (stack.size() != 1) return set_error(serror, SCRIPT_ERROR_EXTRA_STACK_ITEMS);
    }
    return set_success(serror);
}

} // namespace

bool VerifyScript(const CScript& scriptSig, const CScript& scriptPubKey, unsigned int flags,
                  const BaseSignatureChecker& checker, ScriptError* serror)
{
    set_error(serror, SCRIPT_ERROR_UNKNOWN);
    try {
        return VerifyScriptSteps(scriptSig, scriptPubKey, flags, checker, serror);
    } catch (...) {
        // Evaluation catches its own exceptions; what is left is running out of memory while copying a stack.
        return set_error(serror, SCRIPT_ERROR_UNKNOWN);
    }
}

/*
 * Transaction checker
 */

bool TransactionSignatureChecker::VerifySignature(const std::vector<unsigned char>& vchSig, const CPubKey& pubkey,
                                                  const uint256& sighash) const
{
    return pubkey.Verify(sighash, vchSig);
}

bool TransactionSignatureChecker::CheckSig(const std::vector<unsigned char>& vchSigIn,
                                           const std::vector<unsigned char>& vchPubKey, const CScript& scriptCode) const
{
    // A key whose length does not match its header byte is invalid.
    const CPubKey pubkey(vchPubKey);
    // An empty signature has to leave here, as the hash type is read from its last byte.
    if (!pubkey.IsValid() || vchSigIn.empty()) return false;
    const int nHashType = vchSigIn.back();
    const std::vector<unsigned char> vchSig(vchSigIn.begin(), vchSigIn.end() - 1);
    // The precomputed midstates serve only the hash types they cover and an existing input;
    // everything else is hashed in full. Both ways must give the same hash for a given signature.
    const uint256 sighash =
        pMidstates != nullptr && nIn < txTo->vin.size() && CSignatureHashMidstates::Covers(nHashType)
            ? pMidstates->SignatureHash(scriptCode, nIn, nHashType)
            : SignatureHash(scriptCode, *txTo, nIn, nHashType, amount);
    return VerifySignature(vchSig, pubkey, sighash);
}

bool TransactionSignatureChecker::CheckLockTime(const CScriptNum& nLockTime) const
{
    if (nIn >= txTo->vin.size()) return false;
    // A height cannot be compared with a time.
    const int64_t nTxLockTime = txTo->nLockTime;
    // Values below the threshold are heights and the others times; operand and transaction must
    // fall on the same side.
    const int64_t nThreshold = LOCKTIME_THRESHOLD;
    if ((nTxLockTime < nThreshold) != (nLockTime < nThreshold)) return false;
    // The transaction's lock must be at least as late as the operand: an operand of 100 is met by
    // a lock time of 120 but not by 99.
    if (nLockTime > nTxLockTime) return false;
    // A final input would let the transaction into a block whatever its lock time says.
    return txTo->vin[nIn].nSequence != TXIN_SEQUENCE_FINAL;
}

bool TransactionSignatureChecker::CheckSequence(const CScriptNum& nSequence) const
{
    if (nIn >= txTo->vin.size()) return false;
    // Relative locks apply from version 2 on; older transactions give their sequence numbers no such meaning.
    if (static_cast<uint32_t>(txTo->nVersion) < 2) return false;
    const uint32_t nTxSequence = txTo->vin[nIn].nSequence;
    // An input whose own disable flag is set has no relative lock, so it cannot satisfy one that
    // the script demands.
    if ((nTxSequence & TXIN_SEQUENCE_DISABLE_FLAG) != 0) return false;

    // Keeps the unit flag and the lock value; other bits of either number must not affect the
    // comparison.
    const int64_t nMask = TXIN_SEQUENCE_TYPE_FLAG | TXIN_SEQUENCE_MASK;
    const int64_t nTxMasked = nTxSequence & nMask;
    const int64_t nMasked = ScriptNumValue(nSequence) & nMask;
    // Blocks cannot be compared with time.
    if ((nTxMasked < TXIN_SEQUENCE_TYPE_FLAG) != (nMasked < TXIN_SEQUENCE_TYPE_FLAG)) return false;
    // The units agree by now, so this compares the lock values: an operand of 10 is met by a
    // sequence of 12 but not by 9.
    return nMasked <= nTxMasked;
}
