// Key stores: where signing and ownership tests find private keys, public keys, redeem scripts
// and watch-only scripts. CBasicKeyStore keeps them in memory under one recursive lock, which
// derived stores may hold across several calls; every operation is safe from any thread.
#ifndef CORVANE_SCRIPT_KEYSTORE_H
#define CORVANE_SCRIPT_KEYSTORE_H

#include "primitives/key.h"
#include "primitives/pubkey.h"
#include "primitives/script.h"
#include "script/standard.h"
#include "util/sync.h"

#include <map>
#include <set>

class CKeyStore
{
protected:
    mutable CCriticalSection cs_KeyStore;

public:
    virtual ~CKeyStore() {}

    // Files the key under pubkey's identifier; the caller passes a matching pair.
    virtual bool AddKeyPubKey(const CKey& key, const CPubKey& pubkey) = 0;
    virtual bool AddKey(const CKey& key);

    virtual bool HaveKey(const CKeyID& address) const = 0;
    virtual bool GetKey(const CKeyID& address, CKey& keyOut) const = 0;
    virtual void GetKeys(std::set<CKeyID>& setAddress) const = 0;
    virtual bool GetPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const = 0;

    virtual bool AddCScript(const CScript& redeemScript) = 0;
    virtual bool HaveCScript(const CScriptID& hash) const = 0;
    virtual bool GetCScript(const CScriptID& hash, CScript& redeemScriptOut) const = 0;

    virtual bool AddWatchOnly(const CScript& dest) = 0;
    virtual bool RemoveWatchOnly(const CScript& dest) = 0;
    virtual bool HaveWatchOnly(const CScript& dest) const = 0;
    virtual bool HaveWatchOnly() const = 0;
};

// Shorter scripts first, then bytewise: the order in which watch-only scripts are listed.
struct CScriptLengthFirstLess {
    bool operator()(const CScript& a, const CScript& b) const
    {
        if (a.size() != b.size()) return a.size() < b.size();
        return a < b;
    }
};

typedef std::map<CKeyID, CKey> KeyMap;
typedef std::map<CKeyID, CPubKey> WatchKeyMap;
typedef std::map<CScriptID, CScript> ScriptMap;
typedef std::set<CScript, CScriptLengthFirstLess> WatchOnlySet;

class CBasicKeyStore : public CKeyStore
{
protected:
    KeyMap mapKeys GUARDED_BY(cs_KeyStore);
    // Public keys of watch-only pay-to-public-key scripts.
    WatchKeyMap mapWatchKeys GUARDED_BY(cs_KeyStore);
    ScriptMap mapScripts GUARDED_BY(cs_KeyStore);
    WatchOnlySet setWatchOnly GUARDED_BY(cs_KeyStore);

public:
    ~CBasicKeyStore() override {}

    bool AddKeyPubKey(const CKey& key, const CPubKey& pubkey) override;
    bool HaveKey(const CKeyID& address) const override;
    bool GetKey(const CKeyID& address, CKey& keyOut) const override;
    void GetKeys(std::set<CKeyID>& setAddress) const override;
    // A private key's own public key first, else a watch-only one.
    bool GetPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const override;

    // Refuses scripts longer than MAX_SCRIPT_ELEMENT_SIZE, which could never be pushed to be run.
    bool AddCScript(const CScript& redeemScript) override;
    bool HaveCScript(const CScriptID& hash) const override;
    bool GetCScript(const CScriptID& hash, CScript& redeemScriptOut) const override;

    // A pay-to-public-key script also makes its key known, so that its identifier resolves.
    bool AddWatchOnly(const CScript& dest) override;
    bool RemoveWatchOnly(const CScript& dest) override;
    bool HaveWatchOnly(const CScript& dest) const override;
    bool HaveWatchOnly() const override;
};

#endif // CORVANE_SCRIPT_KEYSTORE_H
