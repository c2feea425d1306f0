// Signature bytes as scripts and signed messages carry them: the DER checks of the script engine, the lax DER
// parser behind verification, and the recovery of a key from a compact signature. The input is a 32-byte hash
// followed by the signature.
#include "test/fuzz/fuzz.h"

#include "primitives/key.h"
#include "primitives/pubkey.h"
#include "script/interpreter.h"
#include "util/utilstrencodings.h"

namespace {

// The generator point: a valid full key to verify against.
const char* const GENERATOR_KEY = "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
                                  "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";

} // namespace

static void Initialize() { static const ECCVerifyHandle verifyHandle; }

FUZZ_TARGET_INIT(signature, Initialize)
{
    if (size < 32) return;
    uint256 hash;
    std::copy(data, data + 32, hash.begin());
    const fuzz::Bytes vchSig(data + 32, data + size);

    ScriptError serror;
    const bool fStrict = CheckSignatureEncoding(vchSig, SCRIPT_FLAGS_STANDARD, &serror);
    if (!vchSig.empty()) {
        // What the strict checks accept, the lax parser reads: low S is judged on the same parse.
        const fuzz::Bytes vchDER(vchSig.begin(), vchSig.end() - 1);
        if (fStrict) FUZZ_ASSERT(CPubKey::CheckLowS(vchDER));
        const CPubKey generator(ParseHex(GENERATOR_KEY));
        generator.Verify(hash, vchDER);
    }

    CPubKey pubkey;
    if (pubkey.RecoverCompact(hash, vchSig)) {
        FUZZ_ASSERT(pubkey.IsFullyValid());
        FUZZ_ASSERT(pubkey.IsCompressed() == (((vchSig[0] - 27) & 4) != 0));
    }
}
