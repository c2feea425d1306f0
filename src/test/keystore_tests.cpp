/*
 * Checks what CBasicKeyStore keeps and how it answers: redeem scripts by script identifier,
 * private keys by the identifier of their public key, and watch-only scripts along with the public
 * keys they reveal. Stores are local to a test or a case, so entries do not carry over; the
 * signing contexts are shared through the fixture. CTestKeyStore derives from the store to reach
 * its watch-only set and to replace the key lookup.
 */
#include "script/keystore.h"

#include "test/key_test_util.h"
#include "util/logging.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

class KeyStoreTest : public ECCTest
{
protected:
    static CKey NewKey(bool fCompressed)
    {
        CKey key;
        key.MakeNewKey(fCompressed);
        return key;
    }

    // The push is 33 or 65 bytes long, following the form of the key, so the two forms of one
    // secret give different scripts.
    static CScript PayToPubKey(const CPubKey& pubkey)
    {
        return CScript() << Bytes(pubkey.begin(), pubkey.end()) << OP_CHECKSIG;
    }
};

// Shows the watch-only set, and can serve a key the way an encrypting store would: from outside
// the private-key map.
class CTestKeyStore : public CBasicKeyStore
{
public:
    // Invalid until a test sets it, and while invalid every lookup goes to the base class.
    CKey keyOutside;

    // The outside key is tried first and keyOut is written only on a match; any other identifier
    // falls through to the private-key map.
    bool GetKey(const CKeyID& address, CKey& keyOut) const override
    {
        if (keyOutside.IsValid() && keyOutside.GetPubKey().GetID() == address) {
            keyOut = keyOutside;
            return true;
        }
        return CBasicKeyStore::GetKey(address, keyOut);
    }

    std::vector<CScript> WatchOnlyInOrder() const
    {
        // The lock covers the copying, and the caller gets its own vector to read without it.
        LOCK(cs_KeyStore);
        return std::vector<CScript>(setWatchOnly.begin(), setWatchOnly.end());
    }
};

} // namespace

TEST_F(KeyStoreTest, RedeemScriptsUpToTheElementLimit)
{
    CBasicKeyStore store;
    // One script exactly at the limit of 520 bytes and one a single byte over it.
    const CScript script520(Bytes(MAX_SCRIPT_ELEMENT_SIZE, OP_NOP)),
        script521(Bytes(MAX_SCRIPT_ELEMENT_SIZE + 1, OP_NOP));
    EXPECT_TRUE(store.AddCScript(script520));
    CScript scriptOut;
    EXPECT_TRUE(store.GetCScript(CScriptID(script520), scriptOut));
    EXPECT_EQ(scriptOut, script520);

    // The error text is only visible on standard output with console printing on, and can be
    // matched up to its line end without timestamps around it. Both flags are global, so they are
    // put back right after the capture for the tests that follow.
    fPrintToConsole = true;
    fLogTimestamps = false;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(store.AddCScript(script521));
    const std::string strLog = testing::internal::GetCapturedStdout();
    fPrintToConsole = false;
    fLogTimestamps = true;
    EXPECT_NE(strLog.find("ERROR: CBasicKeyStore::AddCScript(): redeemScripts > 520 bytes are invalid\n"),
              std::string::npos)
        << strLog;
    EXPECT_FALSE(store.HaveCScript(CScriptID(script521)));
    EXPECT_FALSE(store.GetCScript(CScriptID(script521), scriptOut));
    // The failed lookup must leave the output alone, so it still holds the script found earlier.
    EXPECT_EQ(scriptOut, script520);
}

TEST_F(KeyStoreTest, KeysByPublicKeyIdentifier)
{
    CBasicKeyStore store;
    const CKey keys[] = {NewKey(true), NewKey(false), NewKey(true)};
    std::set<CKeyID> setWant;
    for (const CKey& key : keys) {
        EXPECT_TRUE(store.AddKey(key));
        setWant.insert(key.GetPubKey().GetID());
    }
    // Starts with an identifier that is not in the store, to show that GetKeys replaces the
    // contents of the set instead of adding to them.
    std::set<CKeyID> setIds{CKeyID()};
    store.GetKeys(setIds);
    EXPECT_EQ(setIds, setWant);

    for (const CKey& key : keys) {
        CKey keyOut;
        ASSERT_TRUE(store.GetKey(key.GetPubKey().GetID(), keyOut));
        EXPECT_TRUE(keyOut == key);
        CPubKey pubkey;
        ASSERT_TRUE(store.GetPubKey(key.GetPubKey().GetID(), pubkey));
        EXPECT_EQ(pubkey, key.GetPubKey());
    }

    // A second key under the same public-key identifier replaces the first.
    const CKeyID id = keys[0].GetPubKey().GetID();
    // The store takes the pair as given, without checking that the two belong together: keys[1] is
    // filed under the identifier of keys[0]. Its own entry stays as well, so the count below is
    // still three.
    EXPECT_TRUE(store.AddKeyPubKey(keys[1], keys[0].GetPubKey()));
    CKey keyOut;
    ASSERT_TRUE(store.GetKey(id, keyOut));
    EXPECT_TRUE(keyOut == keys[1]);
    store.GetKeys(setIds);
    EXPECT_EQ(setIds.size(), 3u);

    const CKeyID idAbsent = NewKey(true).GetPubKey().GetID();
    EXPECT_FALSE(store.HaveKey(idAbsent));
    EXPECT_FALSE(store.GetKey(idAbsent, keyOut));
    // keyOut keeps the key of the last successful lookup when the identifier is unknown.
    EXPECT_TRUE(keyOut == keys[1]);
}

// Which scripts make their key known: only a valid key push followed by OP_CHECKSIG, where a
// remainder that cannot be read as an operation does not count.
TEST_F(KeyStoreTest, WatchOnlyScriptsAndTheirKeys)
{
    const CKey key = NewKey(true), keyFull = NewKey(false);
    const CPubKey pubkey = key.GetPubKey(), pubkeyFull = keyFull.GetPubKey();
    const Bytes vchKey(pubkey.begin(), pubkey.end()), vchFull(pubkeyFull.begin(), pubkeyFull.end());
    // A header of 0x02 announces a 33-byte key, so 65 bytes under it contradict their own length.
    Bytes vchWrongHeader(vchFull);
    vchWrongHeader[0] = 0x02;
    // Header and length agree here, so only a check of the point itself can refuse this key.
    Bytes vchOffCurve(65, 0x01);
    vchOffCurve[0] = 0x04;
    // Built byte by byte because the stream operator would choose the direct push for 33 bytes.
    // The key is the same, but the push carries its length in a separate byte.
    CScript scriptPushData1;
    scriptPushData1.push_back(OP_PUSHDATA1);
    scriptPushData1.push_back(33);
    scriptPushData1.insert(scriptPushData1.end(), vchKey.begin(), vchKey.end());
    scriptPushData1 << OP_CHECKSIG;
    CScript scriptTruncatedPush = PayToPubKey(pubkey);
    // The byte 0x05 announces a push of five bytes and only one follows, so reading the next
    // operation fails.
    scriptTruncatedPush.push_back(0x05);
    scriptTruncatedPush.push_back(0x01);

    // A null pWatchKey means that the script is watched but reveals no public key.
    const struct {
        const char* pszName;
        CScript script;
        const CPubKey* pWatchKey;
    } cases[] = {
        {"compressed key", PayToPubKey(pubkey), &pubkey},
        {"uncompressed key", PayToPubKey(pubkeyFull), &pubkeyFull},
        {"key by OP_PUSHDATA1", scriptPushData1, &pubkey},
        {"unreadable remainder", scriptTruncatedPush, &pubkey},
        {"trailing OP_NOP", PayToPubKey(pubkey) << OP_NOP, nullptr},
        {"key hash", CScript() << OP_DUP << OP_HASH160 << Bytes(20, 7) << OP_EQUALVERIFY << OP_CHECKSIG, nullptr},
        {"multisig", CScript() << OP_1 << vchKey << OP_1 << OP_CHECKMULTISIG, nullptr},
        {"65 bytes under header 02", CScript() << vchWrongHeader << OP_CHECKSIG, nullptr},
        {"point off the curve", CScript() << vchOffCurve << OP_CHECKSIG, nullptr},
        {"no OP_CHECKSIG", CScript() << vchKey, nullptr},
    };
    for (const auto& c : cases) {
        CBasicKeyStore store;
        EXPECT_FALSE(store.HaveWatchOnly()) << c.pszName;
        EXPECT_TRUE(store.AddWatchOnly(c.script)) << c.pszName;
        EXPECT_TRUE(store.HaveWatchOnly()) << c.pszName;
        EXPECT_TRUE(store.HaveWatchOnly(c.script)) << c.pszName;
        EXPECT_FALSE(store.HaveKey(pubkey.GetID())) << c.pszName;

        CPubKey pubkeyOut;
        // Cases that reveal nothing ask for the compressed key. Several of those scripts do
        // contain it, such as the multisig one, so a miss shows that it was deliberately not
        // picked up.
        const CKeyID id = c.pWatchKey ? c.pWatchKey->GetID() : pubkey.GetID();
        EXPECT_EQ(store.GetPubKey(id, pubkeyOut), c.pWatchKey != nullptr) << c.pszName;
        if (c.pWatchKey) {
            EXPECT_EQ(pubkeyOut, *c.pWatchKey) << c.pszName;
        }

        EXPECT_TRUE(store.RemoveWatchOnly(c.script)) << c.pszName;
        EXPECT_FALSE(store.HaveWatchOnly(c.script)) << c.pszName;
        EXPECT_FALSE(store.HaveWatchOnly()) << c.pszName;
        // Removing the script must also drop the public key learned from it.
        EXPECT_FALSE(store.GetPubKey(id, pubkeyOut)) << c.pszName;
    }
}

// The private key wins over a watch key, and is found through the store's own key lookup.
TEST_F(KeyStoreTest, PublicKeyComesFromTheStoresKeyLookup)
{
    CTestKeyStore store;
    // This key is never added to the map, so GetPubKey can only succeed by going through the
    // overridden GetKey.
    store.keyOutside = NewKey(true);
    const CPubKey pubkey = store.keyOutside.GetPubKey();
    CPubKey pubkeyOut;
    ASSERT_TRUE(store.GetPubKey(pubkey.GetID(), pubkeyOut));
    EXPECT_EQ(pubkeyOut, pubkey);

    // Watching and unwatching its script leaves the private key's answer standing.
    store.AddWatchOnly(PayToPubKey(pubkey));
    store.RemoveWatchOnly(PayToPubKey(pubkey));
    // Cleared so that the second lookup has to fill it again and cannot pass on the earlier
    // result.
    pubkeyOut = CPubKey();
    ASSERT_TRUE(store.GetPubKey(pubkey.GetID(), pubkeyOut));
    EXPECT_EQ(pubkeyOut, pubkey);
}

TEST_F(KeyStoreTest, WatchOnlyScriptsListShortestFirst)
{
    CTestKeyStore store;
    // Lengths of three, one and two bytes. Plain byte order would give exactly the reverse of the
    // expected list, because OP_0 is 0x00, OP_1 is 0x51 and OP_16 is 0x60; only sorting by length
    // first puts OP_16 in front.
    const CScript scripts[] = {CScript() << OP_0 << OP_0 << OP_0, CScript() << OP_16, CScript() << OP_1 << OP_2};
    for (const CScript& script : scripts)
        store.AddWatchOnly(script);
    // Adding a script again must not list it twice.
    store.AddWatchOnly(scripts[1]);
    const std::vector<CScript> want{scripts[1], scripts[2], scripts[0]};
    EXPECT_EQ(store.WatchOnlyInOrder(), want);
}
