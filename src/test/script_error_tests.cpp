/*
 * Pins down the number and the text of each script error code. One table pairs every code with
 * both and is checked row by row through ScriptErrorString; a second test casts integers outside
 * the table's range to the enumeration and expects the general unknown text. Renumbering a code or
 * rewording its message therefore fails here.
 */
#include "script/script_error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Users and peers see these texts in reject reasons and command replies, so each code keeps its exact wording.
TEST(ScriptErrorTest, EveryCodeHasItsText)
{
    // Rows follow the numeric order from 0 to 32. Code 29 has a name of its own but gives the same
    // text as code 1, so the text alone cannot tell those two apart.
    const struct {
        ScriptError serror;
        int nValue;
        const char* pszText;
    } cases[] = {
        {SCRIPT_ERROR_NONE, 0, "No error"},
        {SCRIPT_ERROR_UNKNOWN, 1, "unknown error"},
        {SCRIPT_ERROR_FALSE_RESULT, 2,
         "Script evaluated without error but finished with a false/empty top stack element"},
        {SCRIPT_ERROR_RETURN_OPCODE, 3, "OP_RETURN was encountered"},
        {SCRIPT_ERROR_SCRIPT_TOO_LARGE, 4, "Script is too big"},
        {SCRIPT_ERROR_PUSH_TOO_LARGE, 5, "Push value size limit exceeded"},
        {SCRIPT_ERROR_TOO_MANY_OPS, 6, "Operation limit exceeded"},
        {SCRIPT_ERROR_STACK_TOO_LARGE, 7, "Stack size limit exceeded"},
        {SCRIPT_ERROR_SIG_COUNT_RANGE, 8, "Signature count negative or greater than pubkey count"},
        {SCRIPT_ERROR_KEY_COUNT_RANGE, 9, "Pubkey count negative or limit exceeded"},
        {SCRIPT_ERROR_VERIFY_FAILED, 10, "Script failed an OP_VERIFY operation"},
        {SCRIPT_ERROR_EQUALVERIFY_FAILED, 11, "Script failed an OP_EQUALVERIFY operation"},
        {SCRIPT_ERROR_CHECKMULTISIGVERIFY_FAILED, 12, "Script failed an OP_CHECKMULTISIGVERIFY operation"},
        {SCRIPT_ERROR_CHECKSIGVERIFY_FAILED, 13, "Script failed an OP_CHECKSIGVERIFY operation"},
        {SCRIPT_ERROR_NUMEQUALVERIFY_FAILED, 14, "Script failed an OP_NUMEQUALVERIFY operation"},
        {SCRIPT_ERROR_OPCODE_UNKNOWN, 15, "Opcode missing or not understood"},
        {SCRIPT_ERROR_OPCODE_DISABLED, 16, "Attempted to use a disabled opcode"},
        {SCRIPT_ERROR_STACK_UNDERFLOW, 17, "Operation not valid with the current stack size"},
        {SCRIPT_ERROR_ALTSTACK_UNDERFLOW, 18, "Operation not valid with the current altstack size"},
        {SCRIPT_ERROR_UNBALANCED_IF, 19, "Invalid OP_IF construction"},
        {SCRIPT_ERROR_LOCKTIME_NEGATIVE, 20, "Negative locktime"},
        {SCRIPT_ERROR_LOCKTIME_UNMET, 21, "Locktime requirement not satisfied"},
        {SCRIPT_ERROR_SIG_HASH_TYPE, 22, "Signature hash type missing or not understood"},
        {SCRIPT_ERROR_SIG_NOT_DER, 23, "Non-canonical DER signature"},
        {SCRIPT_ERROR_PUSH_NOT_MINIMAL, 24, "Data push larger than necessary"},
        {SCRIPT_ERROR_SIG_NOT_PUSH_ONLY, 25, "Only non-push operators allowed in signatures"},
        {SCRIPT_ERROR_SIG_HIGH_S, 26, "Non-canonical signature: S value is unnecessarily high"},
        {SCRIPT_ERROR_DUMMY_NOT_EMPTY, 27, "Dummy CHECKMULTISIG argument must be zero"},
        {SCRIPT_ERROR_PUBKEY_ENCODING, 28, "Public key is neither compressed or uncompressed"},
        {SCRIPT_ERROR_EXTRA_STACK_ITEMS, 29, "unknown error"},
        {SCRIPT_ERROR_IF_ARG_NOT_MINIMAL, 30, "OP_IF/NOTIF argument must be minimal"},
        {SCRIPT_ERROR_FAILED_SIG_NOT_EMPTY, 31, "Signature must be zero for failed CHECK(MULTI)SIG operation"},
        {SCRIPT_ERROR_RESERVED_NOP, 32, "NOPx reserved for soft-fork upgrades"},
    };
    // Catches a dropped or extra row, but does not look at the enumeration itself. A new code with
    // value 33 would need a row, a count of 34 here, and the removal of 33 from the list in the
    // next test.
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), 33u);
    for (const auto& c : cases) {
        // The number is checked apart from the name, so inserting a code in the middle, which
        // shifts all later ones, is noticed.
        EXPECT_EQ(static_cast<int>(c.serror), c.nValue);
        // Building a std::string makes this compare characters, not pointer values.
        EXPECT_EQ(std::string(ScriptErrorString(c.serror)), c.pszText) << c.nValue;
    }
}

TEST(ScriptErrorTest, ValuesOutsideTheEnumerationAreUnknown)
{
    // 33 is the first value past the last code in the table, and -1 lies just below the first.
    for (int nValue : {33, 34, 1000, -1}) {
        EXPECT_EQ(std::string(ScriptErrorString(static_cast<ScriptError>(nValue))), "unknown error") << nValue;
    }
}

} // namespace
