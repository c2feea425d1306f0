#include "script/script_error.h"

namespace {

const char* const UNKNOWN_ERROR_TEXT = "unknown error";

// Indexed by code. Extra stack items have no text of their own; users have always seen the generic one for them.
const char* const ERROR_TEXTS[] = {
    "No error",
    UNKNOWN_ERROR_TEXT,
    "Script evaluated without error but finished with a false/empty top stack element",
    "OP_RETURN was encountered",
    "Script is too big",
    "Push value size limit exceeded",
    "Operation limit exceeded",
    "Stack size limit exceeded",
    "Signature count negative or greater than pubkey count",
    "Pubkey count negative or limit exceeded",
    "Script failed an OP_VERIFY operation",
    "Script failed an OP_EQUALVERIFY operation",
    "Script failed an OP_CHECKMULTISIGVERIFY operation",
    "Script failed an OP_CHECKSIGVERIFY operation",
    "Script failed an OP_NUMEQUALVERIFY operation",
    "Opcode missing or not understood",
    "Attempted to use a disabled opcode",
    "Operation not valid with the current stack size",
    "Operation not valid with the current altstack size",
    "Invalid OP_IF construction",
    "Negative locktime",
    "Locktime requirement not satisfied",
    "Signature hash type missing or not understood",
    "Non-canonical DER signature",
    "Data push larger than necessary",
    "Only non-push operators allowed in signatures",
    "Non-canonical signature: S value is unnecessarily high",
    "Dummy CHECKMULTISIG argument must be zero",
    "Public key is neither compressed or uncompressed",
    UNKNOWN_ERROR_TEXT, // SCRIPT_ERROR_EXTRA_STACK_ITEMS
    "OP_IF/NOTIF argument must be minimal",
    "Signature must be zero for failed CHECK(MULTI)SIG operation",
    "NOPx reserved for soft-fork upgrades",
};
static_assert(sizeof(ERROR_TEXTS) / sizeof(ERROR_TEXTS[0]) == SCRIPT_ERROR_ERROR_COUNT, "one text per error code");

} // namespace

const char* ScriptErrorString(ScriptError serror)
{
    // Compared as unsigned so that a negative value cast into the enumeration is out of range too.
    const unsigned int nIndex = static_cast<unsigned int>(serror);
    if (nIndex >= static_cast<unsigned int>(SCRIPT_ERROR_ERROR_COUNT)) return UNKNOWN_ERROR_TEXT;
    return ERROR_TEXTS[nIndex];
}
