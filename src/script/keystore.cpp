/*
 * Holds private keys, redeem scripts and watched scripts in memory, looked up by key ID, script ID
 * or the script itself. The CBasicKeyStore methods guard these containers with one lock,
 * cs_KeyStore. Adding a watched script may also record a public key, which GetPubKey falls back on
 * when it finds no private key. Lookups copy results out, so callers hold no references into the
 * maps.
 */
#include "script/keystore.h"

#include "util/logging.h"

namespace {

// The public key of a script that is exactly a push of a valid key and OP_CHECKSIG. A remainder
// the operation reader cannot parse does not count as a further operation.
bool ExtractPubKey(const CScript& dest, CPubKey& pubKeyOut)
{
    CScript::const_iterator pc = dest.begin();
    opcodetype opcode;
    std::vector<unsigned char> vch;
    // The lower bound rejects OP_0, which pushes nothing; the upper one rejects every opcode that
    // is not a direct push or a PUSHDATA form.
    if (!dest.GetOp(pc, opcode, vch) || opcode < 1 || opcode > OP_PUSHDATA4) return false;
    if (vch.size() < CPubKey::COMPRESSED_PUBLIC_KEY_SIZE || vch.size() > CPubKey::PUBLIC_KEY_SIZE) return false;
    pubKeyOut.Set(vch.begin(), vch.end());
    if (!pubKeyOut.IsFullyValid()) return false;
    if (!dest.GetOp(pc, opcode, vch) || opcode != OP_CHECKSIG) return false;
    return !dest.GetOp(pc, opcode, vch);
}

// Copies the value that map holds for key to valueOut; false, with valueOut untouched, when it holds none.
template <typename Map, typename Key, typename Value> bool CopyEntry(const Map& map, const Key& key, Value& valueOut)
{
    const auto it = map.find(key);
    if (it == map.end()) return false;
    valueOut = it->second;
    return true;
}

} // namespace

bool CKeyStore::AddKey(const CKey& key) { return AddKeyPubKey(key, key.GetPubKey()); }

bool CBasicKeyStore::AddKeyPubKey(const CKey& key, const CPubKey& pubkey)
{
    LOCK(cs_KeyStore);
    // The pair is not checked for a match here, so the caller must pass the public key that
    // belongs to key. An entry under the same ID is replaced.
    mapKeys[pubkey.GetID()] = key;
    return true;
}

bool CBasicKeyStore::HaveKey(const CKeyID& address) const
{
    LOCK(cs_KeyStore);
    return mapKeys.count(address) > 0;
}

bool CBasicKeyStore::GetKey(const CKeyID& address, CKey& keyOut) const
{
    LOCK(cs_KeyStore);
    return CopyEntry(mapKeys, address, keyOut);
}

void CBasicKeyStore::GetKeys(std::set<CKeyID>& setAddress) const
{
    setAddress.clear();
    LOCK(cs_KeyStore);
    for (const auto& entry : mapKeys)
        setAddress.insert(entry.first);
}

bool CBasicKeyStore::GetPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const
{
    // GetKey takes and releases the lock itself, so the two lookups are separate steps, not one
    // atomic read.
    CKey key;
    if (GetKey(address, key)) {
        vchPubKeyOut = key.GetPubKey();
        return true;
    }
    LOCK(cs_KeyStore);
    return CopyEntry(mapWatchKeys, address, vchPubKeyOut);
}

bool CBasicKeyStore::AddCScript(const CScript& redeemScript)
{
    // Spending pushes the redeem script as a single stack element, so one above the element limit
    // could never be spent; exactly the limit is accepted.
    if (redeemScript.size() > MAX_SCRIPT_ELEMENT_SIZE) {
        return error("CBasicKeyStore::AddCScript(): redeemScripts > %i bytes are invalid", MAX_SCRIPT_ELEMENT_SIZE);
    }
    LOCK(cs_KeyStore);
    mapScripts[CScriptID(redeemScript)] = redeemScript;
    return true;
}

bool CBasicKeyStore::HaveCScript(const CScriptID& hash) const
{
    LOCK(cs_KeyStore);
    return mapScripts.count(hash) > 0;
}

bool CBasicKeyStore::GetCScript(const CScriptID& hash, CScript& redeemScriptOut) const
{
    LOCK(cs_KeyStore);
    return CopyEntry(mapScripts, hash, redeemScriptOut);
}

bool CBasicKeyStore::AddWatchOnly(const CScript& dest)
{
    LOCK(cs_KeyStore);
    setWatchOnly.insert(dest);
    CPubKey pubKey;
    // Only a pay-to-pubkey script reveals its key; a pay-to-pubkey-hash script, for example,
    // enters the set alone.
    if (ExtractPubKey(dest, pubKey)) mapWatchKeys[pubKey.GetID()] = pubKey;
    return true;
}

bool CBasicKeyStore::RemoveWatchOnly(const CScript& dest)
{
    LOCK(cs_KeyStore);
    setWatchOnly.erase(dest);
    CPubKey pubKey;
    // Derives the same ID as AddWatchOnly did, so no separate link from script to key is stored.
    if (ExtractPubKey(dest, pubKey)) mapWatchKeys.erase(pubKey.GetID());
    return true;
}

bool CBasicKeyStore::HaveWatchOnly(const CScript& dest) const
{
    LOCK(cs_KeyStore);
    return setWatchOnly.count(dest) > 0;
}

bool CBasicKeyStore::HaveWatchOnly() const
{
    LOCK(cs_KeyStore);
    return !setWatchOnly.empty();
}
