#include "script/sign.h"

#include "primitives/key.h"
#include "script/keystore.h"
#include "script/standard.h"
#include "util/uint256.h"

#include <cassert>
#include <map>
#include <set>

namespace {

typedef std::vector<unsigned char> valtype;

// Accepts every signature: solving with placeholders asks only whether the shape would verify.
class DummySignatureChecker : public BaseSignatureChecker
{
public:
    bool CheckSig(const std::vector<unsigned char>& vchSig, const std::vector<unsigned char>& vchPubKey,
                  const CScript& scriptCode) const override
    {
        return true;
    }
};

const DummySignatureChecker dummyChecker;

// Strict DER with R = 01 00..00 (33 bytes) and S = 01 00..00 (32 bytes, low), then SIGHASH_ALL:
// as long as any real signature, and valid under every encoding rule.
valtype DummySignature()
{
    valtype vchSig(72, 0);
    vchSig[0] = 0x30;
    vchSig[1] = 0x45;
    vchSig[2] = 0x02;
    vchSig[3] = 0x21;
    vchSig[4] = 0x01;
    vchSig[37] = 0x02;
    vchSig[38] = 0x20;
    vchSig[39] = 0x01;
    vchSig[71] = SIGHASH_ALL;
    return vchSig;
}

bool Sign1(const CKeyID& address, const BaseSignatureCreator& creator, const CScript& scriptCode,
           std::vector<valtype>& ret)
{
    valtype vchSig;
    if (!creator.CreateSig(vchSig, address, scriptCode)) return false;
    ret.push_back(vchSig);
    return true;
}

// CHECKMULTISIG pops one element more than it uses, hence the leading empty element. Keys without a
// signature get no placeholder: the result is complete only with m signatures.
bool SignMultisig(const BaseSignatureCreator& creator, const std::vector<valtype>& vSolutions,
                  const CScript& scriptCode, std::vector<valtype>& ret)
{
    ret.push_back(valtype());
    const int nRequired = vSolutions.front()[0];
    int nSigned = 0;
    for (size_t i = 1; i + 1 < vSolutions.size() && nSigned < nRequired; i++) {
        const CKeyID keyID = CPubKey(vSolutions[i]).GetID();
        if (Sign1(keyID, creator, scriptCode, ret)) nSigned++;
    }
    return nSigned == nRequired;
}

// The stack elements that solve scriptPubKey, or for pay-to-script-hash the redeem script alone.
bool SignStep(const BaseSignatureCreator& creator, const CScript& scriptPubKey, std::vector<valtype>& ret,
              txnouttype& whichTypeRet)
{
    ret.clear();
    std::vector<valtype> vSolutions;
    if (!Solver(scriptPubKey, whichTypeRet, vSolutions)) return false;

    switch (whichTypeRet) {
    case TX_TYPE_PUBKEY:
        // A malformed key has the id of no key, so nothing is signed.
        return Sign1(CPubKey(vSolutions[0]).GetID(), creator, scriptPubKey, ret);
    case TX_TYPE_PUBKEYHASH: {
        const CKeyID keyID{uint160(vSolutions[0])};
        if (!Sign1(keyID, creator, scriptPubKey, ret)) return false;
        CPubKey vch;
        creator.KeyStore().GetPubKey(keyID, vch);
        ret.push_back(valtype(vch.begin(), vch.end()));
        return true;
    }
    case TX_TYPE_SCRIPTHASH: {
        CScript scriptRet;
        if (!creator.KeyStore().GetCScript(CScriptID(uint160(vSolutions[0])), scriptRet)) return false;
        ret.push_back(valtype(scriptRet.begin(), scriptRet.end()));
        return true;
    }
    case TX_TYPE_MULTISIG:
        return SignMultisig(creator, vSolutions, scriptPubKey, ret);
    default:
        return false;
    }
}

// Number opcodes for the small numbers the interpreter's minimal-push rule demands them for.
CScript PushAll(const std::vector<valtype>& values)
{
    CScript result;
    for (const valtype& v : values) {
        if (v.empty()) {
            result << OP_0;
        } else if (v.size() == 1 && v[0] >= 1 && v[0] <= 16) {
            result << CScript::EncodeOP_N(v[0]);
        } else {
            result << v;
        }
    }
    return result;
}

// What a scriptSig leaves on the stack. Signature checks all fail here, so the run only unpacks pushes.
struct Stacks {
    std::vector<valtype> script;

    explicit Stacks(const SignatureData& data)
    {
        EvalScript(script, data.scriptSig, SCRIPT_FLAGS_MANDATORY, BaseSignatureChecker());
    }
    explicit Stacks(const std::vector<valtype>& scriptSigStack) : script(scriptSigStack) {}

    SignatureData Output() const { return SignatureData(PushAll(script)); }
};

Stacks CombineMultisig(const CScript& scriptPubKey, const BaseSignatureChecker& checker,
                       const std::vector<valtype>& vSolutions, const std::vector<valtype>& sigs1,
                       const std::vector<valtype>& sigs2)
{
    std::set<valtype> allsigs;
    for (const valtype& v : sigs1)
        if (!v.empty()) allsigs.insert(v);
    for (const valtype& v : sigs2)
        if (!v.empty()) allsigs.insert(v);

    assert(vSolutions.size() > 1);
    const unsigned int nSigsRequired = vSolutions.front()[0];
    const size_t nPubKeys = vSolutions.size() - 2;

    // Each signature goes to the first key, in script order, that it is valid for and that has none yet.
    std::map<valtype, valtype> sigs;
    for (const valtype& sig : allsigs) {
        for (size_t i = 0; i < nPubKeys; i++) {
            const valtype& pubkey = vSolutions[i + 1];
            if (sigs.count(pubkey)) continue;
            if (checker.CheckSig(sig, pubkey, scriptPubKey)) {
                sigs[pubkey] = sig;
                break;
            }
        }
    }

    Stacks result(std::vector<valtype>(1, valtype()));
    unsigned int nSigsHave = 0;
    for (size_t i = 0; i < nPubKeys && nSigsHave < nSigsRequired; i++) {
        const auto it = sigs.find(vSolutions[i + 1]);
        if (it == sigs.end()) continue;
        result.script.push_back(it->second);
        nSigsHave++;
    }
    // Missing signatures become empty pushes, which fail their check but keep the count.
    for (; nSigsHave < nSigsRequired; nSigsHave++)
        result.script.push_back(valtype());
    return result;
}

Stacks CombineStacks(const CScript& scriptPubKey, const BaseSignatureChecker& checker, txnouttype txType,
                     const std::vector<valtype>& vSolutions, Stacks sigs1, Stacks sigs2)
{
    switch (txType) {
    case TX_TYPE_NONSTANDARD:
    case TX_TYPE_NULLDATA:
        return sigs1.script.size() >= sigs2.script.size() ? sigs1 : sigs2;
    case TX_TYPE_PUBKEY:
    case TX_TYPE_PUBKEYHASH:
        if (sigs1.script.empty() || sigs1.script[0].empty()) return sigs2;
        return sigs1;
    case TX_TYPE_SCRIPTHASH: {
        if (sigs1.script.empty() || sigs1.script.back().empty()) return sigs2;
        if (sigs2.script.empty() || sigs2.script.back().empty()) return sigs1;
        // Both carry a redeem script: combine what stands before it, as for that script.
        const valtype spk = sigs1.script.back();
        const CScript pubKey2(spk.begin(), spk.end());
        txnouttype txType2;
        std::vector<valtype> vSolutions2;
        Solver(pubKey2, txType2, vSolutions2);
        sigs1.script.pop_back();
        sigs2.script.pop_back();
        Stacks result = CombineStacks(pubKey2, checker, txType2, vSolutions2, sigs1, sigs2);
        result.script.push_back(spk);
        return result;
    }
    case TX_TYPE_MULTISIG:
        return CombineMultisig(scriptPubKey, checker, vSolutions, sigs1.script, sigs2.script);
    default:
        return Stacks(std::vector<valtype>());
    }
}

} // namespace

TransactionSignatureCreator::TransactionSignatureCreator(const CKeyStore* keystoreIn, const CTransaction* txToIn,
                                                         unsigned int nInIn, const CAmount& amountIn, int nHashTypeIn)
    : BaseSignatureCreator(keystoreIn), txTo(txToIn), nIn(nInIn), nHashType(nHashTypeIn), amount(amountIn),
      checker(txTo, nIn, amount)
{
}

bool TransactionSignatureCreator::CreateSig(std::vector<unsigned char>& vchSig, const CKeyID& address,
                                            const CScript& scriptCode) const
{
    // Where the signature hash degenerates to the constant one, a signature would commit to nothing
    // and could be replayed to spend any other output of the same key.
    const bool fSingle = (nHashType & 0x1f) == SIGHASH_SINGLE;
    if (nIn >= txTo->vin.size() || (fSingle && nIn >= txTo->vout.size())) return false;

    CKey key;
    if (!keystore->GetKey(address, key)) return false;
    const uint256 hash = SignatureHash(scriptCode, *txTo, nIn, nHashType, amount);
    if (!key.Sign(hash, vchSig)) return false;
    vchSig.push_back(static_cast<unsigned char>(nHashType));
    return true;
}

const BaseSignatureChecker& DummySignatureCreator::Checker() const { return dummyChecker; }

bool DummySignatureCreator::CreateSig(std::vector<unsigned char>& vchSig, const CKeyID& keyid,
                                      const CScript& scriptCode) const
{
    vchSig = DummySignature();
    return true;
}

bool ProduceSignature(const BaseSignatureCreator& creator, const CScript& fromPubKey, SignatureData& sigdata)
{
    std::vector<valtype> result;
    txnouttype whichType;
    bool solved = SignStep(creator, fromPubKey, result, whichType);

    if (solved && whichType == TX_TYPE_SCRIPTHASH) {
        // The one element is the redeem script: solve it, then push it last. A redeem script that is
        // itself pay-to-script-hash is never run as such, so it cannot be solved.
        const CScript subscript(result[0].begin(), result[0].end());
        solved = SignStep(creator, subscript, result, whichType) && whichType != TX_TYPE_SCRIPTHASH;
        result.push_back(valtype(subscript.begin(), subscript.end()));
    }

    sigdata.scriptSig = PushAll(result);
    return solved && VerifyScript(sigdata.scriptSig, fromPubKey, SCRIPT_FLAGS_STANDARD, creator.Checker());
}

SignatureData DataFromTransaction(const CMutableTransaction& tx, unsigned int nIn)
{
    assert(tx.vin.size() > nIn);
    return SignatureData(tx.vin[nIn].scriptSig);
}

void UpdateTransaction(CMutableTransaction& tx, unsigned int nIn, const SignatureData& data)
{
    assert(tx.vin.size() > nIn);
    tx.vin[nIn].scriptSig = data.scriptSig;
}

bool SignSignature(const CKeyStore& keystore, const CScript& fromPubKey, CMutableTransaction& txTo, unsigned int nIn,
                   const CAmount& amount, int nHashType)
{
    assert(nIn < txTo.vin.size());
    const CTransaction txToConst(txTo);
    const TransactionSignatureCreator creator(&keystore, &txToConst, nIn, amount, nHashType);
    SignatureData sigdata;
    const bool ret = ProduceSignature(creator, fromPubKey, sigdata);
    UpdateTransaction(txTo, nIn, sigdata);
    return ret;
}

bool SignSignature(const CKeyStore& keystore, const CTransaction& txFrom, CMutableTransaction& txTo, unsigned int nIn,
                   int nHashType)
{
    assert(nIn < txTo.vin.size());
    const CTxIn& txin = txTo.vin[nIn];
    assert(txin.prevout.n < txFrom.vout.size());
    const CTxOut& txout = txFrom.vout[txin.prevout.n];
    return SignSignature(keystore, txout.scriptPubKey, txTo, nIn, txout.nValue, nHashType);
}

SignatureData CombineSignatures(const CScript& scriptPubKey, const BaseSignatureChecker& checker,
                                const SignatureData& scriptSig1, const SignatureData& scriptSig2)
{
    txnouttype txType;
    std::vector<valtype> vSolutions;
    Solver(scriptPubKey, txType, vSolutions);
    return CombineStacks(scriptPubKey, checker, txType, vSolutions, Stacks(scriptSig1), Stacks(scriptSig2)).Output();
}
