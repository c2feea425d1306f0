// The outcome codes of script evaluation and their English texts, which reach users in reject reasons and command
// replies. Constants and a pure function: usable from any thread.
#ifndef CORVANE_SCRIPT_SCRIPT_ERROR_H
#define CORVANE_SCRIPT_SCRIPT_ERROR_H

// The values are stable: peers and users see the texts, and callers compare the codes. The fixed underlying type
// lets any int travel in the type, so a stray value reaches ScriptErrorString as itself.
typedef enum ScriptError_t : int {
    SCRIPT_ERROR_NONE = 0,
    SCRIPT_ERROR_UNKNOWN,
    SCRIPT_ERROR_FALSE_RESULT,
    SCRIPT_ERROR_RETURN_OPCODE,
    SCRIPT_ERROR_SCRIPT_TOO_LARGE,
    SCRIPT_ERROR_PUSH_TOO_LARGE,
    SCRIPT_ERROR_TOO_MANY_OPS,
    SCRIPT_ERROR_STACK_TOO_LARGE,
    SCRIPT_ERROR_SIG_COUNT_RANGE,
    SCRIPT_ERROR_KEY_COUNT_RANGE,
    SCRIPT_ERROR_VERIFY_FAILED,
    SCRIPT_ERROR_EQUALVERIFY_FAILED,
    SCRIPT_ERROR_CHECKMULTISIGVERIFY_FAILED,
    SCRIPT_ERROR_CHECKSIGVERIFY_FAILED,
    SCRIPT_ERROR_NUMEQUALVERIFY_FAILED,
    SCRIPT_ERROR_OPCODE_UNKNOWN,
    SCRIPT_ERROR_OPCODE_DISABLED,
    SCRIPT_ERROR_STACK_UNDERFLOW,
    SCRIPT_ERROR_ALTSTACK_UNDERFLOW,
    SCRIPT_ERROR_UNBALANCED_IF,
    SCRIPT_ERROR_LOCKTIME_NEGATIVE,
    SCRIPT_ERROR_LOCKTIME_UNMET,
    SCRIPT_ERROR_SIG_HASH_TYPE,
    SCRIPT_ERROR_SIG_NOT_DER,
    SCRIPT_ERROR_PUSH_NOT_MINIMAL,
    SCRIPT_ERROR_SIG_NOT_PUSH_ONLY,
    SCRIPT_ERROR_SIG_HIGH_S,
    SCRIPT_ERROR_DUMMY_NOT_EMPTY,
    SCRIPT_ERROR_PUBKEY_ENCODING,
    SCRIPT_ERROR_EXTRA_STACK_ITEMS,
    SCRIPT_ERROR_IF_ARG_NOT_MINIMAL,
    SCRIPT_ERROR_FAILED_SIG_NOT_EMPTY,
    SCRIPT_ERROR_RESERVED_NOP,

    SCRIPT_ERROR_ERROR_COUNT
} ScriptError;

// A constant, untranslated text; "unknown error" for codes without a text of their own and for values outside the
// enumeration.
const char* ScriptErrorString(ScriptError serror);

#endif // CORVANE_SCRIPT_SCRIPT_ERROR_H
