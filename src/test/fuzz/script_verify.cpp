// An input script against an output script, as block and pool validation run them: the two scripts come from the
// bytes, the spending transaction is fixed. Checked with the mandatory and the standard flags; the standard flags
// only add rules, so whatever passes them passes the mandatory ones too.
#include "test/fuzz/fuzz.h"
#include "test/fuzz/script_spend.h"

#include "primitives/pubkey.h"
#include "primitives/script.h"
#include "script/interpreter.h"
#include "script/script_error.h"
#include "util/version.h"

namespace {

bool Verify(const CScript& scriptSig, const CScript& scriptPubKey, unsigned int nFlags)
{
    const CTransaction tx = fuzz::SpendingTx(scriptSig);
    ScriptError serror = SCRIPT_ERROR_UNKNOWN;
    const bool fOk =
        VerifyScript(scriptSig, scriptPubKey, nFlags, TransactionSignatureChecker(&tx, 0, fuzz::SPEND_AMOUNT), &serror);
    // A verdict always comes with its reason, and only a pass with none.
    FUZZ_ASSERT(fOk == (serror == SCRIPT_ERROR_NONE));
    FUZZ_ASSERT(std::string(ScriptErrorString(serror)) != "");
    return fOk;
}

} // namespace

static void Initialize() { static const ECCVerifyHandle verifyHandle; }

FUZZ_TARGET_INIT(script_verify, Initialize)
{
    CDataStream ss(data, data + size, SERIALIZE_NETWORK, PROTOCOL_VERSION);
    CScript scriptSig, scriptPubKey;
    if (!fuzz::TryRead(ss, scriptSig) || !fuzz::TryRead(ss, scriptPubKey)) return;
    const bool fMandatory = Verify(scriptSig, scriptPubKey, SCRIPT_FLAGS_MANDATORY);
    const bool fStandard = Verify(scriptSig, scriptPubKey, SCRIPT_FLAGS_STANDARD);
    FUZZ_ASSERT(!fStandard || fMandatory);
    Verify(scriptSig, scriptPubKey, SCRIPT_VERIFY_NONE);
}
