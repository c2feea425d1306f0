/*
 * Checks how IsMine classifies a script against what a key store holds, from not ours through
 * watched to spendable. The matrix test describes each store as a Holdings value, fills a fresh
 * CBasicKeyStore from it and compares one answer per row. A second test covers the overload for
 * destinations and the counting of held keys by HaveKeys. Keys are generated anew for each test,
 * so the expectations rest on which keys are held and not on their bytes.
 */
#include "script/ismine.h"

#include "script/keystore.h"
#include "test/key_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> valtype;

class ScriptIsMineTest : public ECCTest
{
protected:
    CKey keys[2];
    CPubKey pubkeys[2];

    void SetUp() override
    {
        for (int i = 0; i < 2; i++) {
            // The argument asks for compressed keys, so their public keys have 33 bytes.
            keys[i].MakeNewKey(true);
            pubkeys[i] = keys[i].GetPubKey();
        }
    }
};

// What the store holds: private keys, public keys known through watched pay-to-pubkey scripts,
// redeem scripts and watched scripts.
struct Holdings {
    // The empty initialisers let a row name only the leading members: {{key0}} is a store with one
    // private key, and {{}, {}, {}, {p2pkh}} one with a single watched script.
    std::vector<CKey> vKeys{};
    std::vector<CPubKey> vWatchedKeys{};
    std::vector<CScript> vRedeemScripts{};
    std::vector<CScript> vWatched{};

    void Fill(CBasicKeyStore& store) const
    {
        for (const CKey& key : vKeys)
            store.AddKey(key);
        // This makes the public key known but watches only the pay-to-pubkey script. A row about
        // the key's hash script has to list that script in vWatched as well.
        for (const CPubKey& pubkey : vWatchedKeys)
            store.AddWatchOnly(GetScriptForRawPubKey(pubkey));
        for (const CScript& script : vRedeemScripts)
            store.AddCScript(script);
        for (const CScript& script : vWatched)
            store.AddWatchOnly(script);
    }
};

} // namespace

TEST_F(ScriptIsMineTest, Matrix)
{
    const CKey& key0 = keys[0];
    const CScript empty;
    const CScript p2pkh = GetScriptForDestination(pubkeys[0].GetID());
    const CScript p2pk = GetScriptForRawPubKey(pubkeys[0]);
    const CScript multi1of2 = GetScriptForMultisig(1, {pubkeys[0], pubkeys[1]});
    // Needs no signature at all. Holding the key does not make it ours, and watching it gives the
    // unsolvable answer, as for a script of no known form.
    const CScript multi0of1 = GetScriptForMultisig(0, {pubkeys[0]});
    const CScript nulldata = CScript() << OP_RETURN << valtype(4, 1);
    const CScript redeem = GetScriptForMultisig(1, {pubkeys[0]});
    const CScript p2sh = GetScriptForDestination(CScriptID(redeem));
    // A redeem script that fits no standard form, so it cannot be solved even when it is held.
    const CScript redeemOdd = CScript() << OP_NOP;
    const CScript p2shOdd = GetScriptForDestination(CScriptID(redeemOdd));
    // Multisig is spendable only with all of its keys, so one key of a 1-of-2 gives MINE_NONE. For
    // a script hash whose redeem script is held, the answer for the redeem script decides:
    // MINE_NONE stands even if the hash script is watched, and a solvable watch is passed on. An
    // unsolvable watch inside is not passed on; the result then depends on whether the hash script
    // itself is watched.
    struct Case {
        const char* pszName;
        CScript script;
        Holdings holdings;
        ownershiptype expected;
    } cases[] = {
        {"empty script", empty, {}, MINE_NONE},
        {"empty script watched", empty, {{}, {}, {}, {empty}}, MINE_WATCH_UNSOLVABLE},
        {"key hash with the key", p2pkh, {{key0}}, MINE_SPENDABLE},
        {"key hash watched, public key known", p2pkh, {{}, {pubkeys[0]}, {}, {p2pkh}}, MINE_WATCH_SOLVABLE},
        {"key hash watched, public key unknown", p2pkh, {{}, {}, {}, {p2pkh}}, MINE_WATCH_UNSOLVABLE},
        {"key hash of another key", p2pkh, {{keys[1]}}, MINE_NONE},
        {"pubkey with the key", p2pk, {{key0}}, MINE_SPENDABLE},
        {"pubkey watched", p2pk, {{}, {}, {}, {p2pk}}, MINE_WATCH_SOLVABLE},
        {"pubkey unknown", p2pk, {}, MINE_NONE},
        {"1-of-2 with one key", multi1of2, {{key0}}, MINE_NONE},
        {"1-of-2 with both keys", multi1of2, {{key0, keys[1]}}, MINE_SPENDABLE},
        {"1-of-2 watched", multi1of2, {{}, {}, {}, {multi1of2}}, MINE_WATCH_SOLVABLE},
        {"0-of-1 with the key", multi0of1, {{key0}}, MINE_NONE},
        {"0-of-1 watched with the key", multi0of1, {{key0}, {}, {}, {multi0of1}}, MINE_WATCH_UNSOLVABLE},
        {"null data", nulldata, {{key0}}, MINE_NONE},
        {"null data watched", nulldata, {{}, {}, {}, {nulldata}}, MINE_WATCH_UNSOLVABLE},
        {"script hash of a held 1-of-1", p2sh, {{key0}, {}, {redeem}}, MINE_SPENDABLE},
        {"script hash, key absent", p2sh, {{}, {}, {redeem}}, MINE_NONE},
        {"script hash watched, key absent", p2sh, {{}, {}, {redeem}, {p2sh}}, MINE_NONE},
        {"script hash watched, redeem script absent", p2sh, {{key0}, {}, {}, {p2sh}}, MINE_WATCH_UNSOLVABLE},
        {"script hash, redeem script watched", p2sh, {{}, {}, {redeem}, {redeem}}, MINE_WATCH_SOLVABLE},
        {"script hash of a watched odd script", p2shOdd, {{}, {}, {redeemOdd}, {redeemOdd}}, MINE_NONE},
        {"script hash of a watched odd script, watched",
         p2shOdd,
         {{}, {}, {redeemOdd}, {redeemOdd, p2shOdd}},
         MINE_WATCH_UNSOLVABLE},
    };
    for (const Case& c : cases) {
        CBasicKeyStore store;
        c.holdings.Fill(store);
        EXPECT_EQ(IsMine(store, c.script), c.expected) << c.pszName;
    }
}

TEST_F(ScriptIsMineTest, DestinationsAndKeyCounts)
{
    CBasicKeyStore store;
    store.AddKey(keys[0]);
    EXPECT_EQ(IsMine(store, CTxDestination(pubkeys[0].GetID())), MINE_SPENDABLE);
    EXPECT_EQ(IsMine(store, CTxDestination(pubkeys[1].GetID())), MINE_NONE);
    EXPECT_EQ(IsMine(store, CTxDestination(CNoDestination())), MINE_NONE);
    // CNoDestination corresponds to the empty script, so watching that script changes the answer
    // for it.
    store.AddWatchOnly(CScript());
    EXPECT_EQ(IsMine(store, CTxDestination(CNoDestination())), MINE_WATCH_UNSOLVABLE);

    const valtype held(pubkeys[0].begin(), pubkeys[0].end()), other(pubkeys[1].begin(), pubkeys[1].end());
    // Entries are counted one by one, so a key listed twice counts twice. Bytes that are no held
    // key, even an empty vector, add nothing.
    EXPECT_EQ(HaveKeys({held, held}, store), 2u);
    EXPECT_EQ(HaveKeys({held, other, valtype(33, 0x02), valtype()}, store), 1u);
    EXPECT_EQ(HaveKeys({}, store), 0u);
}
