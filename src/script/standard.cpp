#include "script/standard.h"

#include "primitives/hash.h"
#include "util/util.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <map>

bool fAcceptDatacarrier = DEFAULT_ACCEPT_DATACARRIER;
unsigned nMaxDatacarrierBytes = MAX_OP_RETURN_RELAY;

void ReadDatacarrierArgs()
{
    fAcceptDatacarrier = GetBoolArg("-datacarrier");
    // Clamped rather than wrapped: -1 must not turn into the largest limit.
    const int64_t nSize = GetIntArg("-datacarriersize");
    nMaxDatacarrierBytes = static_cast<unsigned>(std::clamp<int64_t>(nSize, 0, std::numeric_limits<unsigned>::max()));
}

CScriptID::CScriptID(const CScript& script) : uint160(Hash160(script.begin(), script.end())) {}

namespace {

typedef std::vector<unsigned char> valtype;

// Byte values above the last real opcode that stand, inside templates only, for a class of script
// elements. A real script containing one of them simply fails to match.
const opcodetype OP_TPL_SMALLINT = static_cast<opcodetype>(0xfa); // OP_0 or OP_1..OP_16
const opcodetype OP_TPL_KEYLIST = static_cast<opcodetype>(0xfb);  // zero or more key pushes
const opcodetype OP_TPL_KEYHASH = static_cast<opcodetype>(0xfd);  // a 20-byte push
const opcodetype OP_TPL_KEY = static_cast<opcodetype>(0xfe);      // a push of 33..65 bytes

// Scanned in ascending type order. A function-local static is built exactly once even when the
// first callers race.
const std::multimap<txnouttype, CScript>& Templates()
{
    static const std::multimap<txnouttype, CScript> mTemplates = {
        {TX_TYPE_PUBKEY, CScript() << OP_TPL_KEY << OP_CHECKSIG},
        {TX_TYPE_PUBKEYHASH, CScript() << OP_DUP << OP_HASH160 << OP_TPL_KEYHASH << OP_EQUALVERIFY << OP_CHECKSIG},
        {TX_TYPE_MULTISIG, CScript() << OP_TPL_SMALLINT << OP_TPL_KEYLIST << OP_TPL_SMALLINT << OP_CHECKMULTISIG},
    };
    return mTemplates;
}

bool IsKeySize(const valtype& vch)
{
    return vch.size() >= CPubKey::COMPRESSED_PUBLIC_KEY_SIZE && vch.size() <= CPubKey::PUBLIC_KEY_SIZE;
}

// One template element against one script operation; a match may append to the solutions.
bool MatchElement(opcodetype opTemplate, const valtype& vchTemplate, opcodetype opScript, const valtype& vchScript,
                  std::vector<valtype>& vSolutions)
{
    if (opTemplate == OP_TPL_KEY) {
        if (!IsKeySize(vchScript)) return false;
    } else if (opTemplate == OP_TPL_KEYHASH) {
        if (vchScript.size() != sizeof(uint160)) return false;
    } else if (opTemplate == OP_TPL_SMALLINT) {
        if (opScript != OP_0 && (opScript < OP_1 || opScript > OP_16)) return false;
        vSolutions.push_back(valtype(1, static_cast<unsigned char>(CScript::DecodeOP_N(opScript))));
        return true;
    } else {
        return opScript == opTemplate && vchScript == vchTemplate;
    }
    vSolutions.push_back(vchScript);
    return true;
}

// m and n must be 1..16 with m <= n, and n must count the keys between them.
bool CheckMultisigCounts(const std::vector<valtype>& vSolutions)
{
    const unsigned char m = vSolutions.front()[0];
    const unsigned char n = vSolutions.back()[0];
    if (m < 1 || n < 1 || m > n) return false;
    return vSolutions.size() - 2 == n;
}

// Walks script and template in step, one operation of each at a time; true when both end together.
bool MatchTemplate(const CScript& script, const CScript& tpl, std::vector<valtype>& vSolutions)
{
    vSolutions.clear();
    CScript::const_iterator pc1 = script.begin(), pc2 = tpl.begin();
    opcodetype opcode1, opcode2;
    valtype vch1, vch2;
    while (true) {
        if (pc1 == script.end() && pc2 == tpl.end()) return true;
        if (!script.GetOp(pc1, opcode1, vch1)) return false;
        if (!tpl.GetOp(pc2, opcode2, vch2)) return false;
        if (opcode2 == OP_TPL_KEYLIST) {
            while (IsKeySize(vch1)) {
                vSolutions.push_back(vch1);
                // A failed read leaves OP_INVALIDOPCODE in hand, which the next element refuses.
                script.GetOp(pc1, opcode1, vch1);
            }
            if (!tpl.GetOp(pc2, opcode2, vch2)) return false;
        }
        if (!MatchElement(opcode2, vch2, opcode1, vch1, vSolutions)) return false;
    }
}

} // namespace

const char* GetTxnOutputType(txnouttype t)
{
    static const char* const names[] = {"nonstandard", "pubkey", "pubkeyhash", "scripthash", "multisig", "nulldata"};
    if (t < TX_TYPE_NONSTANDARD || t > TX_TYPE_NULLDATA) return nullptr;
    return names[t];
}

bool Solver(const CScript& scriptPubKey, txnouttype& typeRet, std::vector<valtype>& vSolutionsRet)
{
    vSolutionsRet.clear();

    // Shortcuts for the two shapes that have no template.
    if (scriptPubKey.IsPayToScriptHash()) {
        typeRet = TX_TYPE_SCRIPTHASH;
        vSolutionsRet.push_back(valtype(scriptPubKey.begin() + 2, scriptPubKey.begin() + 22));
        return true;
    }
    // Any size: the relay limit on data carriers is policy, not a matter of shape.
    if (!scriptPubKey.empty() && scriptPubKey[0] == OP_RETURN && scriptPubKey.IsPushOnly(scriptPubKey.begin() + 1)) {
        typeRet = TX_TYPE_NULLDATA;
        return true;
    }

    // The shapes nearly every output has, in their shortest encoding, without walking the templates: every output
    // of every block goes through here when a wallet looks for its own. Other encodings still go the long way.
    const size_t nSize = scriptPubKey.size();
    if (scriptPubKey.IsPayToPublicKeyHash()) {
        typeRet = TX_TYPE_PUBKEYHASH;
        vSolutionsRet.emplace_back(scriptPubKey.begin() + 3, scriptPubKey.begin() + 23);
        return true;
    }
    if ((nSize == CPubKey::COMPRESSED_PUBLIC_KEY_SIZE + 2 || nSize == CPubKey::PUBLIC_KEY_SIZE + 2) &&
        scriptPubKey[0] == nSize - 2 && scriptPubKey[nSize - 1] == OP_CHECKSIG) {
        typeRet = TX_TYPE_PUBKEY;
        vSolutionsRet.emplace_back(scriptPubKey.begin() + 1, scriptPubKey.begin() + nSize - 1);
        return true;
    }

    for (const auto& entry : Templates()) {
        if (!MatchTemplate(scriptPubKey, entry.second, vSolutionsRet)) continue;
        typeRet = entry.first;
        if (typeRet == TX_TYPE_MULTISIG) return CheckMultisigCounts(vSolutionsRet);
        return true;
    }

    vSolutionsRet.clear();
    typeRet = TX_TYPE_NONSTANDARD;
    return false;
}

bool IsValidDestination(const CTxDestination& dest) { return dest.which() != 0; }

bool ExtractDestination(const CScript& scriptPubKey, CTxDestination& addressRet)
{
    txnouttype whichType;
    std::vector<valtype> vSolutions;
    if (!Solver(scriptPubKey, whichType, vSolutions)) return false;

    switch (whichType) {
    case TX_TYPE_PUBKEY: {
        const CPubKey pubKey(vSolutions[0]);
        if (!pubKey.IsValid()) return false;
        addressRet = pubKey.GetID();
        return true;
    }
    case TX_TYPE_PUBKEYHASH:
        addressRet = CKeyID(uint160(vSolutions[0]));
        return true;
    case TX_TYPE_SCRIPTHASH:
        addressRet = CScriptID(uint160(vSolutions[0]));
        return true;
    default:
        return false;
    }
}

bool ExtractDestinations(const CScript& scriptPubKey, txnouttype& typeRet, std::vector<CTxDestination>& addressRet,
                         int& nRequiredRet)
{
    addressRet.clear();
    typeRet = TX_TYPE_NONSTANDARD;
    std::vector<valtype> vSolutions;
    if (!Solver(scriptPubKey, typeRet, vSolutions)) return false;
    if (typeRet == TX_TYPE_NULLDATA) return false;

    if (typeRet == TX_TYPE_MULTISIG) {
        nRequiredRet = vSolutions.front()[0];
        for (size_t i = 1; i + 1 < vSolutions.size(); i++) {
            const CPubKey pubKey(vSolutions[i]);
            if (pubKey.IsValid()) addressRet.push_back(pubKey.GetID());
        }
        return !addressRet.empty();
    }

    nRequiredRet = 1;
    CTxDestination address;
    if (!ExtractDestination(scriptPubKey, address)) return false;
    addressRet.push_back(address);
    return true;
}

namespace {

class CScriptVisitor : public boost::static_visitor<CScript>
{
public:
    CScript operator()(const CNoDestination&) const { return CScript(); }
    CScript operator()(const CKeyID& keyID) const
    {
        return CScript() << OP_DUP << OP_HASH160 << valtype(keyID.begin(), keyID.end()) << OP_EQUALVERIFY
                         << OP_CHECKSIG;
    }
    CScript operator()(const CScriptID& scriptID) const
    {
        return CScript() << OP_HASH160 << valtype(scriptID.begin(), scriptID.end()) << OP_EQUAL;
    }
};

} // namespace

CScript GetScriptForDestination(const CTxDestination& dest) { return boost::apply_visitor(CScriptVisitor(), dest); }

CScript GetScriptForRawPubKey(const CPubKey& pubKey)
{
    return CScript() << valtype(pubKey.begin(), pubKey.end()) << OP_CHECKSIG;
}

CScript GetScriptForMultisig(int nRequired, const std::vector<CPubKey>& keys)
{
    assert(nRequired >= 0 && nRequired <= 16);
    assert(keys.size() <= 16);
    CScript script;
    script << CScript::EncodeOP_N(nRequired);
    for (const CPubKey& key : keys)
        script << valtype(key.begin(), key.end());
    script << CScript::EncodeOP_N(static_cast<int>(keys.size())) << OP_CHECKMULTISIG;
    return script;
}
