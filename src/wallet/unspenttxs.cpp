#include "wallet/unspenttxs.h"

#include "primitives/pubkey.h"
#include "script/standard.h"

namespace {

// Redeem scripts inside redeem scripts are followed this far.
const int MAX_PAYEE_NESTING = 4;

bool CollectPayeeIdsAt(const CKeyStore& keystore, const CScript& scriptPubKey, int nNesting,
                       std::vector<uint160>& vIdsRet)
{
    if (nNesting > MAX_PAYEE_NESTING) return false;
    txnouttype whichType;
    std::vector<std::vector<unsigned char>> vSolutions;
    // What the solver does not know only a watched script makes the keystore's.
    if (!Solver(scriptPubKey, whichType, vSolutions)) return true;
    switch (whichType) {
    case TX_TYPE_PUBKEY:
        vIdsRet.push_back(CPubKey(vSolutions[0]).GetID());
        return true;
    case TX_TYPE_PUBKEYHASH:
        vIdsRet.push_back(uint160(vSolutions[0]));
        return true;
    case TX_TYPE_MULTISIG:
        for (size_t i = 1; i + 1 < vSolutions.size(); i++)
            vIdsRet.push_back(CPubKey(vSolutions[i]).GetID());
        return true;
    case TX_TYPE_SCRIPTHASH: {
        const CScriptID scriptID{uint160(vSolutions[0])};
        vIdsRet.push_back(scriptID);
        CScript subscript;
        if (!keystore.GetCScript(scriptID, subscript)) return true;
        return CollectPayeeIdsAt(keystore, subscript, nNesting + 1, vIdsRet);
    }
    default:
        return true;
    }
}

} // namespace

void CUnspentTxSet::Clear()
{
    mapTxs.clear();
    setPayees.clear();
}

void CUnspentTxSet::Settle(const uint256& hash, const std::vector<uint160>& vPayeeIds)
{
    mapTxs.erase(hash);
    for (const uint160& id : vPayeeIds)
        setPayees.insert(std::make_pair(id, hash));
}

std::vector<uint256> CUnspentTxSet::TakePayees(const uint160& id)
{
    std::vector<uint256> vHashes;
    auto it = setPayees.lower_bound(std::make_pair(id, uint256()));
    while (it != setPayees.end() && it->first == id) {
        vHashes.push_back(it->second);
        it = setPayees.erase(it);
    }
    return vHashes;
}

bool CollectPayeeIds(const CKeyStore& keystore, const CScript& scriptPubKey, std::vector<uint160>& vIdsRet)
{
    return CollectPayeeIdsAt(keystore, scriptPubKey, 0, vIdsRet);
}
