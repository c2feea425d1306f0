/*
 * Checks the script interpreter against tables of scripts written as raw hex bytes. RunEvalCases
 * gives each row an empty stack, runs EvalScript with CMatchingChecker in place of real signature
 * checks, and compares the result, the error code and, after success, the stack as rendered by
 * StackHex. Later tests call EvalScript directly where they need the script code the checker
 * recorded or a stack that outlives one call, and VerifyScript where a scriptSig has to meet an
 * output. A seeded random run then feeds generated scripts to both functions under varying flags.
 */
#include "script/interpreter.h"

#include "primitives/hash.h"
#include "primitives/pubkey.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> valtype;

// The bytes become the script as they stand, with no push opcode added, so the tables can hold
// truncated pushes and undefined opcodes. Spaces in the string only group the bytes for the
// reader.
CScript ScriptFromHex(const std::string& strHex)
{
    const valtype vch = ParseHex(strHex);
    return CScript(vch.begin(), vch.end());
}

// Renders the stack bottom to top, so the last element printed is the top. An empty element has to
// print as "-": it keeps the string non-empty, which the separator test relies on, and tells a
// stack of one empty element ("-") from an empty stack (""). For example, an empty element below
// 01 gives "- 01".
std::string StackHex(const std::vector<valtype>& stack)
{
    std::string str;
    for (const valtype& vch : stack)
        str += (str.empty() ? "" : " ") + (vch.empty() ? std::string("-") : HexStr(vch));
    return str;
}

// The repeated unit may be several bytes long, and a count of zero gives an empty script.
CScript Repeated(const std::string& strHex, size_t nTimes)
{
    CScript script;
    const CScript one = ScriptFromHex(strHex);
    for (size_t i = 0; i < nTimes; i++)
        script += one;
    return script;
}

// The stream operator picks the push opcode from the size: 75 bytes still fit a direct push, while
// 520 and 521 need a longer header. So the script is a few bytes longer than nSize.
CScript PushOf(size_t nSize)
{
    CScript script;
    script << valtype(nSize, 0x42);
    return script;
}

// A checker that accepts a signature exactly when its first byte equals the key's, and records the script code of
// the last check.
class CMatchingChecker : public BaseSignatureChecker
{
public:
    // Mutable because EvalScript takes the checker as const, and so CheckSig is const too. Each
    // check overwrites it, so a multisig leaves the code of its final comparison.
    mutable CScript scriptCodeSeen;
    bool CheckSig(const valtype& vchSig, const valtype& vchPubKey, const CScript& scriptCode) const override
    {
        // Recorded before the comparison, so a failed check leaves its script code behind as well.
        scriptCodeSeen = scriptCode;
        // The empty tests must come first, since an empty signature or key has no first byte to
        // read. An empty signature therefore never matches.
        return !vchSig.empty() && !vchPubKey.empty() && vchSig[0] == vchPubKey[0];
    }
};

struct EvalCase {
    CScript script;
    unsigned int flags;
    // Also fixes the expected return value: true exactly when this is SCRIPT_ERROR_NONE.
    ScriptError serror;
    std::string strStack; // after success: elements bottom to top, "-" for the empty one
};

// Runs each row on its own stack, so rows do not depend on each other and can be reordered. The
// index in a failure message counts rows from zero. The stack is compared only after success, so
// strStack is not looked at in rows that expect an error.
void RunEvalCases(const std::vector<EvalCase>& cases)
{
    const CMatchingChecker checker;
    for (size_t i = 0; i < cases.size(); i++) {
        const EvalCase& c = cases[i];
        std::vector<valtype> stack;
        // Starts as an error so that a successful run has to write SCRIPT_ERROR_NONE itself. In
        // rows that expect SCRIPT_ERROR_UNKNOWN this comparison would pass even if nothing were
        // written, and there the return value carries the test.
        ScriptError serror = SCRIPT_ERROR_UNKNOWN;
        const bool fResult = EvalScript(stack, c.script, c.flags, checker, &serror);
        EXPECT_EQ(fResult, c.serror == SCRIPT_ERROR_NONE) << "case " << i;
        EXPECT_EQ(serror, c.serror) << "case " << i << ": " << ScriptErrorString(serror);
        if (fResult) {
            EXPECT_EQ(StackHex(stack), c.strStack) << "case " << i;
        }
    }
}

const ScriptError OK = SCRIPT_ERROR_NONE;

// Most skipped-branch rows have the shape 00 63 .. 68: an empty push, OP_IF, the bytes under test
// and OP_ENDIF. Reserved and undefined opcodes (50, ba) pass while skipped, whereas 65 and the
// disabled 7e fail even there. In 51 63 00 63 52 67 53 68 68 the outer branch runs, the inner
// condition is false, so 52 is skipped and the inner else pushes 03.
TEST(ScriptInterpreterTest, FlowControlAndUnexecutedBranches)
{
    // With SCRIPT_VERIFY_MINIMAL_IF_ARG the argument 02 is refused, although without the flag it
    // counts as true and the branch pushes 01. SCRIPT_VERIFY_RESERVED_NOPS refuses b9 only when it
    // is executed and leaves the plain 61 alone.
    RunEvalCases({
        {CScript(), 0, OK, ""},
        {ScriptFromHex("00 63 65 68"), 0, SCRIPT_ERROR_OPCODE_UNKNOWN, ""}, // OP_VERIF even unexecuted
        {ScriptFromHex("00 63 62 68"), 0, OK, ""},                          // OP_VER only when executed
        {ScriptFromHex("62"), 0, SCRIPT_ERROR_OPCODE_UNKNOWN, ""},
        {ScriptFromHex("00 63 ba 50 89 68"), 0, OK, ""},
        {ScriptFromHex("50"), 0, SCRIPT_ERROR_OPCODE_UNKNOWN, ""},
        {ScriptFromHex("ff"), 0, SCRIPT_ERROR_OPCODE_UNKNOWN, ""},
        {ScriptFromHex("00 63 7e 68"), 0, SCRIPT_ERROR_OPCODE_DISABLED, ""},
        {ScriptFromHex("51 63"), 0, SCRIPT_ERROR_UNBALANCED_IF, ""},
        {ScriptFromHex("67"), 0, SCRIPT_ERROR_UNBALANCED_IF, ""},
        {ScriptFromHex("68"), 0, SCRIPT_ERROR_UNBALANCED_IF, ""},
        {ScriptFromHex("63 68"), 0, SCRIPT_ERROR_UNBALANCED_IF, ""}, // no argument
        {ScriptFromHex("52 63 51 68"), SCRIPT_VERIFY_MINIMAL_IF_ARG, SCRIPT_ERROR_IF_ARG_NOT_MINIMAL, ""},
        {ScriptFromHex("52 63 51 68"), 0, OK, "01"},
        {ScriptFromHex("51 64 52 67 53 68"), 0, OK, "03"},          // OP_NOTIF of true takes the else branch
        {ScriptFromHex("51 63 00 63 52 67 53 68 68"), 0, OK, "03"}, // nested
        {ScriptFromHex("00 63 00 63 52 67 53 68 68"), 0, OK, ""},   // else of an unexecuted branch stays off
        {ScriptFromHex("00 63 6a 68"), 0, OK, ""},
        {ScriptFromHex("6a"), 0, SCRIPT_ERROR_RETURN_OPCODE, ""},
        {ScriptFromHex("01 80 69"), 0, SCRIPT_ERROR_VERIFY_FAILED, ""}, // negative zero is false
        {ScriptFromHex("69"), 0, SCRIPT_ERROR_STACK_UNDERFLOW, ""},
        {ScriptFromHex("02 aa"), 0, SCRIPT_ERROR_OPCODE_UNKNOWN, ""}, // truncated push
        {ScriptFromHex("b0 b3 b9"), 0, OK, ""},
        {ScriptFromHex("b9"), SCRIPT_VERIFY_RESERVED_NOPS, SCRIPT_ERROR_RESERVED_NOP, ""},
        {ScriptFromHex("00 63 b9 68"), SCRIPT_VERIFY_RESERVED_NOPS, OK, ""},
        {ScriptFromHex("61"), SCRIPT_VERIFY_RESERVED_NOPS, OK, ""},
    });
}

// A push is minimal when no shorter opcode leaves the same bytes on the stack. The rule applies to
// pushes that are executed, which is the opposite of the size limits in the next test.
TEST(ScriptInterpreterTest, MinimalPushes)
{
    // Each entry has a shorter form: 01 05 is 55, 01 81 is 4f, 4c 01 aa is 01 aa, 4c 00 is 00, 4d
    // 0100 aa (length 1, low byte first) is again 01 aa, and 01 10 pushes sixteen, which is 60.
    const std::vector<std::string> nonMinimal = {"01 05", "01 81", "4c 01 aa", "4c 00", "4d 0100 aa", "01 10"};
    std::vector<EvalCase> cases;
    for (const std::string& str : nonMinimal) {
        cases.push_back({ScriptFromHex(str), SCRIPT_VERIFY_MINIMAL_PUSH, SCRIPT_ERROR_PUSH_NOT_MINIMAL, ""});
        // The same push between 00 63 and 68 is skipped, so it passes under the same flag and
        // leaves nothing on the stack.
        cases.push_back({ScriptFromHex("00 63 " + str + " 68"), SCRIPT_VERIFY_MINIMAL_PUSH, OK, ""});
    }
    cases.push_back({ScriptFromHex("01 05"), 0, OK, "05"});
    // One zero byte is not the empty element that 00 pushes, so 01 00 has no shorter form as a
    // push.
    cases.push_back({ScriptFromHex("01 00"), SCRIPT_VERIFY_MINIMAL_PUSH, OK, "00"});
    // 0x11 is seventeen, one past the largest number that has its own opcode.
    cases.push_back({ScriptFromHex("01 11"), SCRIPT_VERIFY_MINIMAL_PUSH, OK, "11"});
    // 75 bytes is the longest direct push. At 76 the length no longer fits the opcode itself, so
    // the next row needs 4c followed by the length byte 4c.
    cases.push_back({PushOf(75), SCRIPT_VERIFY_MINIMAL_PUSH, OK, HexStr(valtype(75, 0x42))});
    cases.push_back({ScriptFromHex("4c 4c") + CScript(valtype(76, 0x42)), SCRIPT_VERIFY_MINIMAL_PUSH, OK,
                     HexStr(valtype(76, 0x42))});
    // Number operands follow the same rule: 01 00 is a non-minimal zero.
    cases.push_back({ScriptFromHex("01 00 8b"), SCRIPT_VERIFY_MINIMAL_PUSH, SCRIPT_ERROR_UNKNOWN, ""});
    // Without the flag 01 00 reads as zero, and 8b adds one to it.
    cases.push_back({ScriptFromHex("01 00 8b"), 0, OK, "01"});
    RunEvalCases(cases);
}

// The limits hold whether or not a branch runs, so that no script is valid only while a branch is skipped.
TEST(ScriptInterpreterTest, LimitsHoldInUnexecutedBranches)
{
    // What stands between these two is parsed but not run, so a limit that still fails there is
    // shown to be checked ahead of execution.
    const CScript skip = ScriptFromHex("00 63"), endif = ScriptFromHex("68");
    // Rows come in pairs on either side of a limit. With 800 elements, 200 moved to the alternate
    // stack and 200 more pushed, the main stack holds 600 + 200 = 800 and both together exactly
    // 1000; one more push makes 1001 and fails. The 10001-byte script also has far too many
    // opcodes, so its error shows that the size is checked first.
    RunEvalCases({
        {Repeated("61", 201), 0, OK, ""},
        {Repeated("61", 202), 0, SCRIPT_ERROR_TOO_MANY_OPS, ""},
        // OP_IF and OP_ENDIF count too: 2 + 199 is the limit.
        {skip + Repeated("61", 199) + endif, 0, OK, ""},
        {skip + Repeated("61", 202) + endif, 0, SCRIPT_ERROR_TOO_MANY_OPS, ""},
        // Pushes and number opcodes are free.
        {Repeated("61", 201) + Repeated("00", 500), 0, OK, StackHex(std::vector<valtype>(500))},
        {PushOf(520) + ScriptFromHex("75"), 0, OK, ""},
        {PushOf(521), 0, SCRIPT_ERROR_PUSH_TOO_LARGE, ""},
        {skip + PushOf(521) + endif, 0, SCRIPT_ERROR_PUSH_TOO_LARGE, ""},
        {Repeated("00", 1000), 0, OK, StackHex(std::vector<valtype>(1000))},
        {Repeated("00", 1001), 0, SCRIPT_ERROR_STACK_TOO_LARGE, ""},
        // The alternate stack counts with the main one.
        {Repeated("00", 800) + Repeated("6b", 200) + Repeated("00", 200), 0, OK, StackHex(std::vector<valtype>(800))},
        {Repeated("00", 800) + Repeated("6b", 200) + Repeated("00", 201), 0, SCRIPT_ERROR_STACK_TOO_LARGE, ""},
        {Repeated("61", 10001), 0, SCRIPT_ERROR_SCRIPT_TOO_LARGE, ""},
        // The key count of a multisig check adds to the opcode count: 180 + 1 + 20 fits, 181 + 1 + 20 does not.
        {Repeated("61", 180) + ScriptFromHex("00 00") + Repeated("00", 20) + ScriptFromHex("01 14 ae"), 0, OK, "01"},
        {Repeated("61", 181) + ScriptFromHex("00 00") + Repeated("00", 20) + ScriptFromHex("01 14 ae"), 0,
         SCRIPT_ERROR_TOO_MANY_OPS, ""},
    });
}

// Each row pushes small numbers, applies one opcode and reads the stack. For 79 and 7a the top
// element is an index that is popped first: in 51 52 53 52 79 the index 2 counts down from 03 to
// 01, which is copied, while 7a moves it instead. An index equal to the remaining depth, or a
// negative one, is a stack underflow.
TEST(ScriptInterpreterTest, StackOperations)
{
    RunEvalCases({
        {ScriptFromHex("51 6b 52 6c"), 0, OK, "02 01"},
        {ScriptFromHex("6c"), 0, SCRIPT_ERROR_ALTSTACK_UNDERFLOW, ""},
        {ScriptFromHex("51 52 6d"), 0, OK, ""},
        {ScriptFromHex("51 52 6e"), 0, OK, "01 02 01 02"},
        {ScriptFromHex("51 52 53 6f"), 0, OK, "01 02 03 01 02 03"},
        {ScriptFromHex("51 52 53 54 70"), 0, OK, "01 02 03 04 01 02"},
        {ScriptFromHex("51 52 53 70"), 0, SCRIPT_ERROR_STACK_UNDERFLOW, ""},
        {ScriptFromHex("51 52 53 54 55 56 71"), 0, OK, "03 04 05 06 01 02"},
        {ScriptFromHex("51 52 53 54 72"), 0, OK, "03 04 01 02"},
        {ScriptFromHex("00 73"), 0, OK, "-"},
        {ScriptFromHex("51 73"), 0, OK, "01 01"},
        {ScriptFromHex("51 52 53 74"), 0, OK, "01 02 03 03"},
        {ScriptFromHex("74"), 0, OK, "-"},
        {ScriptFromHex("51 52 77"), 0, OK, "02"},
        {ScriptFromHex("51 52 78"), 0, OK, "01 02 01"},
        {ScriptFromHex("51 52 53 52 79"), 0, OK, "01 02 03 01"},
        {ScriptFromHex("51 52 53 52 7a"), 0, OK, "02 03 01"},
        {ScriptFromHex("51 52 53 53 79"), 0, SCRIPT_ERROR_STACK_UNDERFLOW, ""},
        {ScriptFromHex("51 4f 79"), 0, SCRIPT_ERROR_STACK_UNDERFLOW, ""},
        {ScriptFromHex("51 52 53 7b"), 0, OK, "02 03 01"},
        {ScriptFromHex("51 52 7c"), 0, OK, "02 01"},
        {ScriptFromHex("51 52 7d"), 0, OK, "02 01 02"},
        {ScriptFromHex("02 aabb 82"), 0, OK, "aabb 02"},
        {ScriptFromHex("51 7d"), 0, SCRIPT_ERROR_STACK_UNDERFLOW, ""},
        {ScriptFromHex("51 52 87"), 0, OK, "-"},
        {ScriptFromHex("02 0100 51 87"), 0, OK, "-"}, // bytes, not numbers, are compared
        {ScriptFromHex("51 52 88"), 0, SCRIPT_ERROR_EQUALVERIFY_FAILED, ""},
        {ScriptFromHex("51 51 88"), 0, OK, ""},
    });
}

// Numbers are stored low byte first with the sign in the top bit of the last byte, so 85 is -5, 82
// is -2 and zero is the empty element. Operands are limited to four bytes but results are not:
// ffffff7f plus one is 0x80000000, whose top bit would read as a sign, so a fifth byte 00 follows.
// That result cannot be an operand again.
TEST(ScriptInterpreterTest, Arithmetic)
{
    // Operands that are too long are reported as SCRIPT_ERROR_UNKNOWN. The comparisons and a3, a4
    // take the lower element as the left operand, and a5 takes the value, the lower bound and the
    // upper bound in the order they were pushed.
    RunEvalCases({
        {ScriptFromHex("04 ffffff7f 8b"), 0, OK, "0000008000"},
        {ScriptFromHex("04 ffffff7f 8b 8b"), 0, SCRIPT_ERROR_UNKNOWN, ""}, // a 5-byte operand
        {ScriptFromHex("4f 91"), 0, OK, "-"},
        {ScriptFromHex("00 91"), 0, OK, "01"},
        {ScriptFromHex("01 80 91"), 0, OK, "01"}, // negative zero reads as zero
        {ScriptFromHex("51 8c"), 0, OK, "-"},
        {ScriptFromHex("55 8f"), 0, OK, "85"},
        {ScriptFromHex("4f 90"), 0, OK, "01"},
        {ScriptFromHex("55 92"), 0, OK, "01"},
        {ScriptFromHex("55 53 93"), 0, OK, "08"},
        {ScriptFromHex("53 55 94"), 0, OK, "82"},
        {ScriptFromHex("51 00 9a"), 0, OK, "-"},
        {ScriptFromHex("51 00 9b"), 0, OK, "01"},
        {ScriptFromHex("53 53 9c"), 0, OK, "01"},
        {ScriptFromHex("53 52 9d"), 0, SCRIPT_ERROR_NUMEQUALVERIFY_FAILED, ""},
        {ScriptFromHex("53 53 9d"), 0, OK, ""},
        {ScriptFromHex("53 52 9e"), 0, OK, "01"},
        {ScriptFromHex("52 53 9f"), 0, OK, "01"},
        {ScriptFromHex("52 53 a0"), 0, OK, "-"},
        {ScriptFromHex("53 53 a1"), 0, OK, "01"},
        {ScriptFromHex("52 53 a2"), 0, OK, "-"},
        {ScriptFromHex("55 4f a3"), 0, OK, "81"},
        {ScriptFromHex("55 4f a4"), 0, OK, "05"},
        {ScriptFromHex("52 51 53 a5"), 0, OK, "01"}, // 1 <= 2 < 3
        {ScriptFromHex("53 51 53 a5"), 0, OK, "-"},  // the upper bound is excluded
        {ScriptFromHex("51 53 a5"), 0, SCRIPT_ERROR_STACK_UNDERFLOW, ""},
        {ScriptFromHex("05 0000000080 51 93"), 0, SCRIPT_ERROR_UNKNOWN, ""},
    });
}

// The operand is replaced by its digest: 20 bytes for a6, a7 and a9, 32 bytes for a8 and aa. The
// last row keeps apart an empty element, which can be hashed, and an empty stack, which is an
// underflow.
TEST(ScriptInterpreterTest, HashesOfTheEmptyElement)
{
    RunEvalCases({
        {ScriptFromHex("00 a6"), 0, OK, "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
        {ScriptFromHex("00 a7"), 0, OK, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {ScriptFromHex("00 a8"), 0, OK, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {ScriptFromHex("00 a9"), 0, OK, "b472a266d0bd89c13706a4132ccfb16f7c3b9fcb"},
        {ScriptFromHex("00 aa"), 0, OK, "5df6e0e2761359d30a8275058e299fcc0381534545f55cf43e41983f5d4c9456"},
        {ScriptFromHex("a8"), 0, SCRIPT_ERROR_STACK_UNDERFLOW, ""},
    });
}

// Both opcodes read their operand without popping it, and act as reserved no-ops while their own
// flag is off. So b1 on an empty stack passes with no flags, underflows with CLTV and is refused
// under SCRIPT_VERIFY_RESERVED_NOPS alone.
TEST(ScriptInterpreterTest, LockTimeAndSequenceOpcodes)
{
    const unsigned int CLTV = SCRIPT_VERIFY_LOCKTIME_OPCODE, CSV = SCRIPT_VERIFY_SEQUENCE_OPCODE;
    // These operands may have five bytes, one more than in arithmetic. 0000008000 is 0x80000000:
    // bit 31 is set, so b2 skips the check and the row succeeds with the operand still on the
    // stack. 0000000001 is 2^32 with bit 31 clear, so the checker is asked, and it refuses.
    RunEvalCases({
        {ScriptFromHex("4f b1"), CLTV, SCRIPT_ERROR_LOCKTIME_NEGATIVE, ""},
        {ScriptFromHex("b1"), CLTV, SCRIPT_ERROR_STACK_UNDERFLOW, ""},
        {ScriptFromHex("51 b1"), CLTV, SCRIPT_ERROR_LOCKTIME_UNMET, ""}, // the base checker says no
        {ScriptFromHex("b1"), 0, OK, ""},
        {ScriptFromHex("b1"), SCRIPT_VERIFY_RESERVED_NOPS, SCRIPT_ERROR_RESERVED_NOP, ""},
        {ScriptFromHex("06 000000000001 b1"), CLTV, SCRIPT_ERROR_UNKNOWN, ""}, // 6 bytes is too long
        {ScriptFromHex("05 0000008000 b2"), CSV, OK, "0000008000"},            // disabled: no question asked
        {ScriptFromHex("05 0000000001 b2"), CSV, SCRIPT_ERROR_LOCKTIME_UNMET, ""},
        {ScriptFromHex("4f b2"), CSV, SCRIPT_ERROR_LOCKTIME_NEGATIVE, ""},
        {ScriptFromHex("b2"), CSV, SCRIPT_ERROR_STACK_UNDERFLOW, ""},
        {ScriptFromHex("b2"), SCRIPT_VERIFY_RESERVED_NOPS, SCRIPT_ERROR_RESERVED_NOP, ""},
    });
}

// In 01 07 01 08 ac the signature is 07 and the key 08. CMatchingChecker finds them different, so
// ac pushes false, while ad fails the script.
TEST(ScriptInterpreterTest, SignatureChecks)
{
    // A push of 33 bytes: the prefix 02 and 32 bytes of 0x11. It has the form of a compressed key,
    // which is what the encoding rule looks at.
    const std::string strKey33 = "21 02" + std::string(64, '1');
    const unsigned int STRICT = SCRIPT_VERIFY_STRICT_DER | SCRIPT_VERIFY_PUBKEYTYPE;
    // An empty signature is let through by the encoding rules, which is how the rows with 00 in
    // the signature's place get as far as the key's encoding. With a well-formed key the check
    // then simply yields false. SCRIPT_VERIFY_EMPTY_FAILED_SIG likewise accepts a failed check
    // only if the signature was empty.
    RunEvalCases({
        {ScriptFromHex("01 07 01 07 ac"), 0, OK, "01"},
        {ScriptFromHex("01 07 01 08 ac"), 0, OK, "-"},
        {ScriptFromHex("01 07 01 08 ad"), 0, SCRIPT_ERROR_CHECKSIGVERIFY_FAILED, ""},
        {ScriptFromHex("01 07 01 07 ad"), 0, OK, ""},
        {ScriptFromHex("01 07 01 08 ac"), SCRIPT_VERIFY_EMPTY_FAILED_SIG, SCRIPT_ERROR_FAILED_SIG_NOT_EMPTY, ""},
        {ScriptFromHex("00 01 08 ac"), SCRIPT_VERIFY_EMPTY_FAILED_SIG, OK, "-"},
        {ScriptFromHex("51 ac"), 0, SCRIPT_ERROR_STACK_UNDERFLOW, ""},
        // The signature is judged before the key.
        {ScriptFromHex("01 07 01 08 ac"), STRICT, SCRIPT_ERROR_SIG_NOT_DER, ""},
        {ScriptFromHex("00 01 08 ac"), STRICT, SCRIPT_ERROR_PUBKEY_ENCODING, ""},
        {ScriptFromHex("00 01 08 ac"), SCRIPT_VERIFY_STRICT_ENCODING, SCRIPT_ERROR_PUBKEY_ENCODING, ""},
        {ScriptFromHex("00 " + strKey33 + " ac"), STRICT, OK, "-"},
    });
}

// The operands are pushed as a dummy element, the signatures, their count, the keys and the key
// count; strKeys starts with the signature count 3 and ends with the key count 3. Signatures 0a 0c
// fit keys 0a 0b 0c by passing over 0b, but 0c 0a fails because a key once passed is not tried
// again.
TEST(ScriptInterpreterTest, MultisigMatchesSignaturesToKeysInOrder)
{
    // Keys 0a 0b 0c; a signature matches the key with its first byte.
    const std::string strKeys = "53 01 0a 01 0b 01 0c 53";
    const unsigned int NULLFAIL = SCRIPT_VERIFY_EMPTY_FAILED_SIG;
    // Counts are checked before the elements they announce: 0x15 is 21 keys, one over the limit of
    // 20, and fails on range although the stack is empty. In 00 52 51 51 ae two signatures are
    // claimed for one key. Even with zero keys and zero signatures the dummy must be there.
    RunEvalCases({
        {ScriptFromHex("00 00 00 ae"), 0, OK, "01"},
        {ScriptFromHex("00 01 0a 01 0c 52 01 0a 01 0b 01 0c 53 ae"), 0, OK, "01"},
        {ScriptFromHex("00 01 0c 01 0a 52 01 0a 01 0b 01 0c 53 ae"), 0, OK, "-"}, // out of order
        {ScriptFromHex("00 01 0a 01 0b 01 0c " + strKeys + " ae"), 0, OK, "01"},
        {ScriptFromHex("00 01 0a 01 0b 01 0d " + strKeys + " af"), 0, SCRIPT_ERROR_CHECKMULTISIGVERIFY_FAILED, ""},
        {ScriptFromHex("00 01 0a 01 0b 01 0c " + strKeys + " af"), 0, OK, ""},
        {ScriptFromHex("00 01 0a 01 0b 01 0d " + strKeys + " ae"), NULLFAIL, SCRIPT_ERROR_FAILED_SIG_NOT_EMPTY, ""},
        {ScriptFromHex("00 00 00 00 " + strKeys + " ae"), NULLFAIL, OK, "-"},
        {ScriptFromHex("51 00 00 ae"), SCRIPT_VERIFY_EMPTY_DUMMY, SCRIPT_ERROR_DUMMY_NOT_EMPTY, ""},
        {ScriptFromHex("51 00 00 ae"), 0, OK, "01"},
        {ScriptFromHex("00 00 ae"), 0, SCRIPT_ERROR_STACK_UNDERFLOW, ""}, // no dummy
        {ScriptFromHex("01 15 ae"), 0, SCRIPT_ERROR_KEY_COUNT_RANGE, ""},
        {ScriptFromHex("4f ae"), 0, SCRIPT_ERROR_KEY_COUNT_RANGE, ""},
        {ScriptFromHex("00 52 51 51 ae"), 0, SCRIPT_ERROR_SIG_COUNT_RANGE, ""},
        {ScriptFromHex("51 51 ae"), 0, SCRIPT_ERROR_STACK_UNDERFLOW, ""},
        {ScriptFromHex("ae"), 0, SCRIPT_ERROR_STACK_UNDERFLOW, ""},
    });
}

// The code a signature commits to starts after the last executed OP_CODESEPARATOR and leaves the signature out.
TEST(ScriptInterpreterTest, ScriptCodeStartsAfterTheSeparatorWithoutTheSignature)
{
    const CMatchingChecker checker;
    std::vector<valtype> stack;
    // After the second ab come 02 07aa 01 07 ac 75 02 07aa 75. Both pushes of the signature 07aa
    // are taken out, including the one behind the check, which leaves 01 07 ac 75 75.
    const CScript script = ScriptFromHex("ab 61 ab 02 07aa 01 07 ac 75 02 07aa 75");
    ASSERT_TRUE(EvalScript(stack, script, 0, checker));
    EXPECT_EQ(HexStr(checker.scriptCodeSeen.begin(), checker.scriptCodeSeen.end()), "0107ac7575");

    // A separator in an unexecuted branch does not move the start.
    const CScript scriptSkipped = ScriptFromHex("61 00 63 ab 68 02 07aa 01 07 ac");
    stack.clear();
    ASSERT_TRUE(EvalScript(stack, scriptSkipped, 0, checker));
    // The code runs from the start of the script, and the skipped ab stays in it as an ordinary
    // byte; only the push of 07aa is gone.
    EXPECT_EQ(HexStr(checker.scriptCodeSeen.begin(), checker.scriptCodeSeen.end()), "610063ab680107ac");
}

// EvalScript works on the caller's stack in place, so elements pushed before a failure remain and
// a later call continues from them: after 01 02 the single opcode 93 finds both operands and
// leaves 03.
TEST(ScriptInterpreterTest, FailureKeepsTheStackAndNullErrorPointerIsFine)
{
    std::vector<valtype> stack;
    EXPECT_FALSE(EvalScript(stack, ScriptFromHex("51 52 6a"), 0, BaseSignatureChecker()));
    EXPECT_EQ(StackHex(stack), "01 02");
    EXPECT_TRUE(EvalScript(stack, ScriptFromHex("93"), 0, BaseSignatureChecker()));
    EXPECT_EQ(StackHex(stack), "03");
}

// A value is false when all its bytes are zero, except that the last byte may be 80, the negative
// zero. Position matters: 0080 is false, while 8000 and 008000 are true because their 80 is not
// last.
TEST(ScriptInterpreterTest, CastToBool)
{
    const struct {
        std::string strHex;
        bool fTrue;
    } cases[] = {{"", false},  {"00", false},  {"0000", false}, {"80", false}, {"0080", false},
                 {"01", true}, {"8000", true}, {"0001", true},  {"81", true},  {"008000", true}};
    for (const auto& c : cases)
        EXPECT_EQ(CastToBool(ParseHex(c.strHex)), c.fTrue) << c.strHex;
}

// Pins the numeric value of both sets, so a flag that is added, moved or renumbered shows up here.
// The last check requires each mandatory flag to be standard too.
TEST(ScriptInterpreterTest, FlagSets)
{
    EXPECT_EQ(SCRIPT_FLAGS_MANDATORY, 0x61du);
    EXPECT_EQ(SCRIPT_FLAGS_STANDARD, 0x6fdfu);
    EXPECT_EQ(SCRIPT_FLAGS_STANDARD & SCRIPT_VERIFY_PUSH_ONLY_SIG, 0u);
    EXPECT_EQ(SCRIPT_FLAGS_STANDARD & SCRIPT_FLAGS_MANDATORY, SCRIPT_FLAGS_MANDATORY);
}

/*
 * Verification of an input against an output
 */

CScript PayToScriptHash(const CScript& scriptRedeem)
{
    const uint160 hash = Hash160(scriptRedeem.begin(), scriptRedeem.end());
    CScript script;
    // The hash is turned into a byte vector so that it is written as a single 20-byte push.
    // Verification recognises a pay-to-script-hash output by exactly this layout.
    script << OP_HASH160 << valtype(hash.begin(), hash.end()) << OP_EQUAL;
    return script;
}

// The scriptSig runs first and the output's script continues on its stack; the top element must
// then be true. With P2SH the last push of the scriptSig is also run as a script: for 52 02 5287
// the hash matches, then 52 87 compares its own 2 with the 2 left below and succeeds. None of
// these scripts checks a signature, so the base checker is enough.
TEST(ScriptInterpreterTest, VerifyScriptCases)
{
    const unsigned int P2SH = SCRIPT_VERIFY_P2SH;
    // The output that commits to the one-byte script 51, so its spending scriptSig is 01 51: a
    // push of that byte.
    const CScript p2shOne = PayToScriptHash(ScriptFromHex("51"));
    const struct {
        CScript scriptSig;
        CScript scriptPubKey;
        unsigned int flags;
        ScriptError serror;
    } cases[] = {
        {ScriptFromHex("51"), CScript(), 0, OK},
        {CScript(), CScript(), 0, SCRIPT_ERROR_FALSE_RESULT},
        {ScriptFromHex("00"), CScript(), 0, SCRIPT_ERROR_FALSE_RESULT},
        {ScriptFromHex("51 51"), CScript(), P2SH | SCRIPT_VERIFY_SINGLE_RESULT, SCRIPT_ERROR_EXTRA_STACK_ITEMS},
        {ScriptFromHex("51 51"), CScript(), P2SH, OK},
        {ScriptFromHex("61 01 51"), p2shOne, P2SH, SCRIPT_ERROR_SIG_NOT_PUSH_ONLY},
        {ScriptFromHex("61 01 51"), p2shOne, 0, OK},
        {ScriptFromHex("61 51"), CScript(), SCRIPT_VERIFY_PUSH_ONLY_SIG, SCRIPT_ERROR_SIG_NOT_PUSH_ONLY},
        {ScriptFromHex("01 51"), p2shOne, P2SH, OK},
        {ScriptFromHex("01 52"), p2shOne, P2SH, SCRIPT_ERROR_FALSE_RESULT}, // hash mismatch
        {ScriptFromHex("01 00"), PayToScriptHash(ScriptFromHex("00")), P2SH, SCRIPT_ERROR_FALSE_RESULT},
        {ScriptFromHex("01 00"), PayToScriptHash(ScriptFromHex("00")), 0, OK}, // only the hash is checked
        // The redeem script runs on what the scriptSig left below it.
        {ScriptFromHex("52 02 5287"), PayToScriptHash(ScriptFromHex("52 87")), P2SH, OK},
        {ScriptFromHex("53 02 5287"), PayToScriptHash(ScriptFromHex("52 87")), P2SH, SCRIPT_ERROR_FALSE_RESULT},
        {ScriptFromHex("51 52 02 5287"), PayToScriptHash(ScriptFromHex("52 87")), P2SH | SCRIPT_VERIFY_SINGLE_RESULT,
         SCRIPT_ERROR_EXTRA_STACK_ITEMS},
        {ScriptFromHex("01 6a"), PayToScriptHash(ScriptFromHex("6a")), P2SH, SCRIPT_ERROR_RETURN_OPCODE},
        // Each script is its own evaluation: a branch cannot span two of them.
        {ScriptFromHex("63"), ScriptFromHex("51"), 0, SCRIPT_ERROR_UNBALANCED_IF},
        {ScriptFromHex("51 51 63"), ScriptFromHex("68"), 0, SCRIPT_ERROR_UNBALANCED_IF},
        {ScriptFromHex("51 6b"), ScriptFromHex("6c"), 0, SCRIPT_ERROR_ALTSTACK_UNDERFLOW},
        {ScriptFromHex("51"), ScriptFromHex("6a"), 0, SCRIPT_ERROR_RETURN_OPCODE},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const auto& c = cases[i];
        ScriptError serror = SCRIPT_ERROR_UNKNOWN;
        EXPECT_EQ(VerifyScript(c.scriptSig, c.scriptPubKey, c.flags, BaseSignatureChecker(), &serror), c.serror == OK)
            << "case " << i;
        EXPECT_EQ(serror, c.serror) << "case " << i << ": " << ScriptErrorString(serror);
    }
}

/*
 * Random scripts
 */

// Opcodes worth drawing often: every branch of the interpreter, the limits, and the signature checks.
CScript RandomScript(std::mt19937& rng)
{
    std::uniform_int_distribution<int> byteDist(0, 255);
    CScript script;
    // One script in four is raw bytes; the others are built from whole pushes and opcodes, so they
    // tend to run further before failing.
    const int nMode = rng() % 4;
    const size_t nOps = rng() % 60;
    for (size_t i = 0; i < nOps; i++) {
        if (nMode == 0) { // raw bytes, truncated pushes and undefined opcodes included
            script.push_back(static_cast<unsigned char>(byteDist(rng)));
            continue;
        }
        const int nKind = rng() % 10;
        if (nKind < 3) {
            // Sizes at the edges of rules: 4 and 5 bytes around the operand limit, 33 and 65 for
            // the two public key encodings, 520 and 521 around the push limit.
            const size_t nSizes[] = {0, 1, 2, 4, 5, 20, 33, 65, 72, 520, 521};
            valtype vch(nSizes[rng() % (sizeof(nSizes) / sizeof(nSizes[0]))]);
            // A quarter of the bytes are forced to 0x80, so that sign bits and negative zeros turn
            // up often.
            for (auto& c : vch)
                c = static_cast<unsigned char>(rng() % 4 == 0 ? 0x80 : byteDist(rng));
            script << vch;
        } else if (nKind < 5) {
            // The range 4f to 60 also contains the reserved opcode 50.
            script.push_back(static_cast<unsigned char>(OP_1NEGATE + rng() % 18)); // OP_1NEGATE .. OP_16
        } else {
            // Reaches two past OP_NOP10, so the undefined opcodes ba and bb are drawn as well.
            script.push_back(static_cast<unsigned char>(OP_NOP + rng() % (OP_NOP10 - OP_NOP + 3)));
        }
    }
    return script;
}

// Any input at all: the interpreter answers with a result and a matching code, and never throws.
TEST(ScriptInterpreterTest, RandomScriptsNeverThrow)
{
    // The fixed seed makes a failure repeatable with the same standard library. All draws share
    // this generator, so adding or moving one changes every script after it.
    std::mt19937 rng(20240611);
    const ECCVerifyHandle handle;
    CMutableTransaction mtx;
    mtx.nVersion = 2;
    // A lock time above 500000000 is a time and not a block height. Together with version 2 and an
    // input sequence of 0, it lets the lock time and sequence checks of txChecker succeed for some
    // operands.
    mtx.nLockTime = 600000000;
    mtx.vin.push_back(CTxIn(uint256(), 0, CScript(), 0));
    mtx.vout.push_back(CTxOut(1, CScript()));
    const CTransaction tx(mtx);
    // The checker keeps a pointer to tx, which therefore has to be complete here and outlive the
    // loop.
    const TransactionSignatureChecker txChecker(&tx, 0, 0);
    const CMatchingChecker matchingChecker;
    std::set<ScriptError> setReached;
    for (int i = 0; i < 4000; i++) {
        // Half the runs reach the real signature hash and key parsing with whatever the script supplies.
        const BaseSignatureChecker& checker =
            i % 2 ? static_cast<const BaseSignatureChecker&>(txChecker) : matchingChecker;
        unsigned int flags = rng() & 0x7fff;
        // VerifyScript aborts the process when SCRIPT_VERIFY_SINGLE_RESULT comes without
        // SCRIPT_VERIFY_P2SH, so random flags must be repaired first.
        if ((flags & SCRIPT_VERIFY_SINGLE_RESULT) != 0) flags |= SCRIPT_VERIFY_P2SH;
        const CScript script = RandomScript(rng);
        std::vector<valtype> stack;
        for (size_t j = rng() % 4; j > 0; j--)
            stack.push_back(valtype(rng() % 3, 0x01));
        ScriptError serror = SCRIPT_ERROR_UNKNOWN;
        bool fResult = false;
        ASSERT_NO_THROW(fResult = EvalScript(stack, script, flags, checker, &serror)) << HexStr(script);
        ASSERT_EQ(fResult, serror == SCRIPT_ERROR_NONE) << HexStr(script);
        ASSERT_LT(serror, SCRIPT_ERROR_ERROR_COUNT);
        // A failed run keeps its stack, and 6f adds three elements in one step. A run that was at
        // the limit can therefore end up to three above it.
        ASSERT_LE(stack.size(), SCRIPT_MAX_STACK_ITEMS + 3);
        // Only the outcomes of EvalScript are collected; the two VerifyScript calls below do not
        // count towards the number required at the end.
        setReached.insert(serror);

        // The same script as an output, and as a redeem script behind a pay-to-script-hash output.
        const CScript scriptSig = RandomScript(rng);
        // Pushing the script last makes it the redeem script. A random scriptSig seldom holds
        // pushes alone, so under SCRIPT_VERIFY_P2SH many of these runs stop at that rule.
        CScript scriptSigP2SH = scriptSig;
        scriptSigP2SH << valtype(script.begin(), script.end());
        ASSERT_NO_THROW(fResult = VerifyScript(scriptSig, script, flags, checker, &serror));
        ASSERT_EQ(fResult, serror == SCRIPT_ERROR_NONE);
        ASSERT_NO_THROW(fResult = VerifyScript(scriptSigP2SH, PayToScriptHash(script), flags, checker, &serror));
        ASSERT_EQ(fResult, serror == SCRIPT_ERROR_NONE);
    }
    // The generator must reach deep enough into scripts to meet most outcomes.
    EXPECT_GE(setReached.size(), 20u);
}

// The call is run in a child process that must die with a message containing fP2SH, so this test
// needs a build with assertions enabled.
TEST(ScriptInterpreterDeathTest, SingleResultWithoutPayToScriptHashIsAProgrammingError)
{
    EXPECT_DEATH(VerifyScript(ScriptFromHex("51"), CScript(), SCRIPT_VERIFY_SINGLE_RESULT, BaseSignatureChecker()),
                 "fP2SH");
}

} // namespace
