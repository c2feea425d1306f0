#include "script/ismine.h"

#include "script/keystore.h"
#include "script/sign.h"

namespace {

typedef std::vector<unsigned char> valtype;

// MINE_SPENDABLE when the keys are held, MINE_WATCH_UNSOLVABLE when the decision falls to the
// watch-only test, otherwise the class decided already.
ownershiptype IsMineByKeys(const CKeyStore& keystore, txnouttype whichType, const std::vector<valtype>& vSolutions)
{
    switch (whichType) {
    case TX_TYPE_PUBKEY:
        if (keystore.HaveKey(CPubKey(vSolutions[0]).GetID())) return MINE_SPENDABLE;
        break;
    case TX_TYPE_PUBKEYHASH:
        if (keystore.HaveKey(CKeyID(uint160(vSolutions[0])))) return MINE_SPENDABLE;
        break;
    case TX_TYPE_SCRIPTHASH: {
        CScript subscript;
        // A known redeem script decides alone, unless it is merely watched without a solution: a
        // watched outer script then cannot make a foreign redeem script the store's.
        if (keystore.GetCScript(CScriptID(uint160(vSolutions[0])), subscript)) {
            const ownershiptype ret = IsMine(keystore, subscript);
            if (ret != MINE_WATCH_UNSOLVABLE) return ret;
        }
        break;
    }
    case TX_TYPE_MULTISIG: {
        // Only all the keys make a multisig output spendable: holding some would let one party of a
        // shared output count it as its own.
        const std::vector<valtype> keys(vSolutions.begin() + 1, vSolutions.end() - 1);
        if (HaveKeys(keys, keystore) == keys.size()) return MINE_SPENDABLE;
        break;
    }
    default:
        break;
    }
    return MINE_WATCH_UNSOLVABLE;
}

} // namespace

unsigned int HaveKeys(const std::vector<valtype>& pubkeys, const CKeyStore& keystore)
{
    unsigned int nResult = 0;
    for (const valtype& pubkey : pubkeys) {
        if (keystore.HaveKey(CPubKey(pubkey).GetID())) nResult++;
    }
    return nResult;
}

ownershiptype IsMine(const CKeyStore& keystore, const CTxDestination& dest)
{
    return IsMine(keystore, GetScriptForDestination(dest));
}

ownershiptype IsMine(const CKeyStore& keystore, const CScript& scriptPubKey)
{
    std::vector<valtype> vSolutions;
    txnouttype whichType;
    if (!Solver(scriptPubKey, whichType, vSolutions)) {
        return keystore.HaveWatchOnly(scriptPubKey) ? MINE_WATCH_UNSOLVABLE : MINE_NONE;
    }

    const ownershiptype byKeys = IsMineByKeys(keystore, whichType, vSolutions);
    if (byKeys != MINE_WATCH_UNSOLVABLE) return byKeys;

    if (keystore.HaveWatchOnly(scriptPubKey)) {
        // Placeholder signatures show whether everything but the private keys is known.
        SignatureData sigs;
        return ProduceSignature(DummySignatureCreator(&keystore), scriptPubKey, sigs) ? MINE_WATCH_SOLVABLE
                                                                                      : MINE_WATCH_UNSOLVABLE;
    }
    return MINE_NONE;
}
