// The bytes as one script run by the interpreter without a transaction, under no rules, the mandatory and the
// standard rules.
#include "test/fuzz/fuzz.h"

#include "primitives/pubkey.h"
#include "primitives/script.h"
#include "script/interpreter.h"
#include "script/script_error.h"

static void Initialize()
{
    // The low-S rule parses signatures with the verification context.
    static const ECCVerifyHandle verifyHandle;
}

FUZZ_TARGET_INIT(script_eval, Initialize)
{
    const fuzz::Bytes vch = fuzz::ToBytes(data, size);
    const CScript script(vch.begin(), vch.end());
    for (const unsigned int nFlags : {unsigned(SCRIPT_VERIFY_NONE), SCRIPT_FLAGS_MANDATORY, SCRIPT_FLAGS_STANDARD}) {
        std::vector<std::vector<unsigned char>> stack;
        ScriptError serror = SCRIPT_ERROR_UNKNOWN;
        const bool fOk = EvalScript(stack, script, nFlags, BaseSignatureChecker(), &serror);
        FUZZ_ASSERT(fOk == (serror == SCRIPT_ERROR_NONE));
    }
    script.IsPushOnly();
    script.GetSigOpCount(true);
    script.IsPayToScriptHash();
    script.IsUnspendable();
}
