/*
 * Checks signing from both ends: the exact scriptSig that is produced, and whether VerifyScript
 * accepts it under the standard flags. The fixture makes three keys and a small spending
 * transaction; SigOf computes the signature a key should give, SignWith signs with a chosen set of
 * keys, and Verifies runs the outcome. Because signatures are deterministic, expected scripts can
 * be compared byte for byte. Later tests merge partial scriptSigs with CombineSignatures, where
 * the order of the two sides should matter only if both are equally good.
 */
#include "script/sign.h"

#include "script/keystore.h"
#include "script/standard.h"
#include "test/key_test_util.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> valtype;

const CAmount nAmount = 5 * 100000000LL;

class ScriptSignTest : public ECCTest
{
protected:
    CKey keys[3];
    CPubKey pubkeys[3];

    void SetUp() override
    {
        for (int i = 0; i < 3; i++) {
            // Key 2 is uncompressed, so the tests that use it cover 65-byte public keys, also
            // mixed with compressed ones in the 2-of-3 script.
            keys[i].MakeNewKey(i != 2);
            pubkeys[i] = keys[i].GetPubKey();
        }
    }

    // A transaction whose only input spends output 0 of some earlier transaction.
    static CMutableTransaction Spending()
    {
        CMutableTransaction tx;
        tx.vin.resize(1);
        tx.vin[0].prevout = COutPoint(uint256S("7a"), 0);
        // One output only: the test of SIGHASH_SINGLE relies on there being no output 1.
        tx.vout.push_back(CTxOut(nAmount - 10000, CScript() << OP_1));
        return tx;
    }

    // The key order 0, 1, 2 fixes the order in which signatures must appear in a scriptSig.
    CScript Multisig2of3() const { return GetScriptForMultisig(2, {pubkeys[0], pubkeys[1], pubkeys[2]}); }

    // What key i signs over scriptCode: signing is deterministic, so the expected bytes are known.
    valtype SigOf(int i, const CMutableTransaction& tx, const CScript& scriptCode, int nHashType = SIGHASH_ALL) const
    {
        // For a script hash the caller passes the redeem script as scriptCode, since that is what
        // gets signed. The signature hash leaves out the scriptSigs, so the result is the same
        // before and after tx has been signed.
        CBasicKeyStore store;
        store.AddKey(keys[i]);
        const MutableTransactionSignatureCreator creator(&store, &tx, 0, nAmount, nHashType);
        valtype vchSig;
        EXPECT_TRUE(creator.CreateSig(vchSig, pubkeys[i].GetID(), scriptCode));
        return vchSig;
    }

    static bool Verifies(const CMutableTransaction& tx, const CScript& scriptPubKey, const CScript& scriptSig)
    {
        // The scriptSig is judged as passed in; the one inside tx plays no part in the result.
        const CTransaction txConst(tx);
        const TransactionSignatureChecker checker(&txConst, 0, nAmount);
        return VerifyScript(scriptSig, scriptPubKey, SCRIPT_FLAGS_STANDARD, checker);
    }

    // Signs input 0 of tx for scriptPubKey with the keys listed; the scriptSig made and the result.
    bool SignWith(const std::set<int>& setKeys, const CScript& scriptPubKey, CMutableTransaction& tx,
                  const CScript& redeemScript = CScript()) const
    {
        // The store holds just the listed keys, so leaving a key out gives a partial or failed
        // signing. SignSignature writes what it made into the input in either case, which lets
        // callers inspect tx after a false result.
        CBasicKeyStore store;
        for (int i : setKeys)
            store.AddKey(keys[i]);
        if (!redeemScript.empty()) store.AddCScript(redeemScript);
        return SignSignature(store, scriptPubKey, tx, 0, nAmount, SIGHASH_ALL);
    }

    // As a byte vector a key or script is written by the stream operator as one push, the form it
    // takes inside a scriptSig.
    static valtype Bytes(const CPubKey& key) { return valtype(key.begin(), key.end()); }
    static valtype Bytes(const CScript& script) { return valtype(script.begin(), script.end()); }
};

CScript ScriptFromHex(const std::string& strHex)
{
    const valtype vch = ParseHex(strHex);
    return CScript(vch.begin(), vch.end());
}

} // namespace

TEST_F(ScriptSignTest, SingleKeyOutputs)
{
    CMutableTransaction tx = Spending();
    // Key 2 is the uncompressed one, so the scriptSig ends in a 65-byte key.
    const CScript p2pkh = GetScriptForDestination(pubkeys[2].GetID());
    EXPECT_TRUE(SignWith({2}, p2pkh, tx));
    EXPECT_EQ(tx.vin[0].scriptSig, CScript() << SigOf(2, tx, p2pkh) << Bytes(pubkeys[2]));
    EXPECT_TRUE(Verifies(tx, p2pkh, tx.vin[0].scriptSig));

    const CScript p2pk = GetScriptForRawPubKey(pubkeys[0]);
    EXPECT_TRUE(SignWith({0}, p2pk, tx));
    EXPECT_EQ(tx.vin[0].scriptSig, CScript() << SigOf(0, tx, p2pk));
    EXPECT_TRUE(Verifies(tx, p2pk, tx.vin[0].scriptSig));

    // A signature for the wrong key does not solve either, and what was made is still stored.
    tx.vin[0].scriptSig = CScript() << OP_NOP;
    EXPECT_FALSE(SignWith({1}, p2pkh, tx));
    EXPECT_TRUE(tx.vin[0].scriptSig.empty());
}

TEST_F(ScriptSignTest, OtherHashTypesVerify)
{
    const CScript p2pkh = GetScriptForDestination(pubkeys[0].GetID());
    // The casts give the list a single type: combining two of the constants with | yields an int,
    // while a constant alone keeps its enum type.
    for (int nHashType : {int(SIGHASH_NONE), int(SIGHASH_SINGLE), SIGHASH_ALL | SIGHASH_ANYONECANPAY}) {
        CMutableTransaction tx = Spending();
        CBasicKeyStore store;
        store.AddKey(keys[0]);
        EXPECT_TRUE(SignSignature(store, p2pkh, tx, 0, nAmount, nHashType)) << nHashType;
        // The hash type is the last byte of the signature, so this comparison also catches signing
        // with another type.
        EXPECT_EQ(tx.vin[0].scriptSig, CScript() << SigOf(0, tx, p2pkh, nHashType) << Bytes(pubkeys[0]));
    }
}

TEST_F(ScriptSignTest, NoSignatureOverTheConstantHash)
{
    // Input 1 has no output 1: under SIGHASH_SINGLE the hash would be the same for every transaction.
    CMutableTransaction tx = Spending();
    tx.vin.push_back(tx.vin[0]);
    // Gives the copied input an outpoint of its own, as a transaction may not spend the same
    // output twice.
    tx.vin[1].prevout.n = 1;
    const CScript p2pkh = GetScriptForDestination(pubkeys[0].GetID());
    CBasicKeyStore store;
    store.AddKey(keys[0]);
    EXPECT_FALSE(SignSignature(store, p2pkh, tx, 1, nAmount, SIGHASH_SINGLE));
    EXPECT_TRUE(tx.vin[1].scriptSig.empty());
    EXPECT_FALSE(SignSignature(store, p2pkh, tx, 1, nAmount, SIGHASH_SINGLE | SIGHASH_ANYONECANPAY));
    // Input 0 does have output 0, and SIGHASH_ALL needs no paired output, so both of these succeed
    // with the same store.
    EXPECT_TRUE(SignSignature(store, p2pkh, tx, 0, nAmount, SIGHASH_SINGLE));
    EXPECT_TRUE(SignSignature(store, p2pkh, tx, 1, nAmount, SIGHASH_ALL));

    const CTransaction txConst(tx);
    // Index 2 lies past the two inputs. The signature hash would again be the constant one, so the
    // creator must refuse.
    const TransactionSignatureCreator creator(&store, &txConst, 2, nAmount, SIGHASH_ALL);
    valtype vchSig;
    EXPECT_FALSE(creator.CreateSig(vchSig, pubkeys[0].GetID(), p2pkh));
}

TEST_F(ScriptSignTest, UnsolvableOutputsGiveAnEmptyScriptSig)
{
    CBasicKeyStore store;
    store.AddKey(keys[0]);
    // This creator makes placeholders and needs no real signing, so a failure below comes from the
    // form of the script.
    const DummySignatureCreator creator(&store);
    // A data output, an empty script, a lone OP_NOP, and a 0-of-1 multisig: count 00, a 33-byte
    // push of key 0, key count 51 and ae. The key of the last one is held, yet it is still not
    // solved.
    const std::string scripts[] = {"6a0401020304", "", "61", "0021" + HexStr(Bytes(pubkeys[0])) + "51ae"};
    for (const std::string& strScript : scripts) {
        // Starts with something in it, so an empty result proves that the old scriptSig was
        // replaced.
        SignatureData sigdata(CScript() << OP_NOP);
        EXPECT_FALSE(ProduceSignature(creator, ScriptFromHex(strScript), sigdata)) << strScript;
        EXPECT_TRUE(sigdata.scriptSig.empty()) << strScript;
    }
}

TEST_F(ScriptSignTest, PlaceholdersNeedThePublicKey)
{
    // Strict DER: R = 01 00..00 (33 bytes), S = 01 00..00 (32 bytes), then SIGHASH_ALL.
    valtype vchDummy = ParseHex("3045022101");
    // Four header bytes and 33 bytes of R make 37. S adds its two header bytes and 32 bytes for
    // 71, which is 2 + 0x45, and the hash type makes 72.
    vchDummy.resize(37, 0);
    vchDummy.insert(vchDummy.end(), {0x02, 0x20, 0x01});
    vchDummy.resize(71, 0);
    vchDummy.push_back(SIGHASH_ALL);
    ASSERT_EQ(vchDummy.size(), 72u);
    const CScript p2pkh = GetScriptForDestination(pubkeys[0].GetID());

    CBasicKeyStore storeKey, storeWatch, storeNone;
    storeKey.AddKey(keys[0]);
    // Watching the pay-to-pubkey script makes the public key known without its private key, which
    // is enough for a placeholder.
    storeWatch.AddWatchOnly(GetScriptForRawPubKey(pubkeys[0]));
    for (const CBasicKeyStore* pstore : {&storeKey, &storeWatch}) {
        SignatureData sigdata;
        EXPECT_TRUE(ProduceSignature(DummySignatureCreator(pstore), p2pkh, sigdata));
        EXPECT_EQ(sigdata.scriptSig, CScript() << vchDummy << Bytes(pubkeys[0]));
    }
    SignatureData sigdata;
    EXPECT_FALSE(ProduceSignature(DummySignatureCreator(&storeNone), p2pkh, sigdata));
    // The placeholder signature is made regardless, and the unknown public key becomes an empty
    // push.
    EXPECT_EQ(sigdata.scriptSig, CScript() << vchDummy << OP_0);

    // The placeholder has the size of the largest real signature, so size estimates never fall short.
    CMutableTransaction tx = Spending();
    EXPECT_TRUE(SignWith({0}, p2pkh, tx));
    EXPECT_LE(tx.vin[0].scriptSig.size(), (CScript() << vchDummy << Bytes(pubkeys[0])).size());
}

TEST_F(ScriptSignTest, MultisigSignsWithTheFirstKeysHeld)
{
    const CScript script = Multisig2of3();
    const CMutableTransaction txBase = Spending();
    // Computed once on the unsigned transaction; each case below signs its own copy of it, so the
    // bytes agree.
    const valtype sig0 = SigOf(0, txBase, script), sig1 = SigOf(1, txBase, script), sig2 = SigOf(2, txBase, script);
    // Signing goes through the keys in script order and stops at two signatures, so holding all
    // three yields those of keys 0 and 1. With fewer keys the scriptSig is just shorter, without
    // filling, and does not verify. The leading OP_0 is the extra element that the multisig opcode
    // removes.
    struct Case {
        std::set<int> setKeys;
        bool fSolved;
        CScript scriptSig;
    } cases[] = {
        {{}, false, CScript() << OP_0},
        {{0}, false, CScript() << OP_0 << sig0},
        {{2}, false, CScript() << OP_0 << sig2},
        {{1, 2}, true, CScript() << OP_0 << sig1 << sig2},
        {{0, 2}, true, CScript() << OP_0 << sig0 << sig2},
        {{0, 1, 2}, true, CScript() << OP_0 << sig0 << sig1},
    };
    for (const Case& c : cases) {
        CMutableTransaction tx = txBase;
        EXPECT_EQ(SignWith(c.setKeys, script, tx), c.fSolved) << c.setKeys.size();
        EXPECT_EQ(tx.vin[0].scriptSig, c.scriptSig) << c.setKeys.size();
        EXPECT_EQ(Verifies(tx, script, tx.vin[0].scriptSig), c.fSolved) << c.setKeys.size();
    }
    // The element that CHECKMULTISIG drops must be empty under the standard flags.
    EXPECT_FALSE(Verifies(txBase, script, CScript() << OP_1 << sig0 << sig1));
    // Signatures out of key order do not verify.
    EXPECT_FALSE(Verifies(txBase, script, CScript() << OP_0 << sig1 << sig0));
}

TEST_F(ScriptSignTest, PayToScriptHash)
{
    const CScript redeem1of1 = GetScriptForMultisig(1, {pubkeys[0]});
    const CScript redeem2of3 = Multisig2of3();
    const CScript redeemP2SH = GetScriptForDestination(CScriptID(redeem1of1));
    const CMutableTransaction txBase = Spending();
    // Solved and verified are separate expectations because the nested case differs in them. The
    // signatures are made over the redeem script, which is then pushed last.
    struct Case {
        const char* pszName;
        CScript redeem;
        std::set<int> setKeys;
        bool fStored;
        bool fSolved;
        bool fVerifies;
        CScript scriptSig;
    } cases[] = {
        {"unknown redeem script", redeem1of1, {0}, false, false, false, CScript()},
        {"1-of-1",
         redeem1of1,
         {0},
         true,
         true,
         true,
         CScript() << OP_0 << SigOf(0, txBase, redeem1of1) << Bytes(redeem1of1)},
        {"1-of-1 without the key", redeem1of1, {}, true, false, false, CScript() << OP_0 << Bytes(redeem1of1)},
        {"2-of-3",
         redeem2of3,
         {1, 2},
         true,
         true,
         true,
         CScript() << OP_0 << SigOf(1, txBase, redeem2of3) << SigOf(2, txBase, redeem2of3) << Bytes(redeem2of3)},
        // The inner script hash is only compared, never run: the spend is valid, yet nothing was signed.
        {"nested script hash", redeemP2SH, {0}, true, false, true, CScript() << Bytes(redeem1of1) << Bytes(redeemP2SH)},
    };
    for (const Case& c : cases) {
        const CScript scriptPubKey = GetScriptForDestination(CScriptID(c.redeem));
        CBasicKeyStore store;
        for (int i : c.setKeys)
            store.AddKey(keys[i]);
        if (c.fStored) store.AddCScript(c.redeem);
        // The nested case needs the inner redeem script as well, because the expected scriptSig
        // pushes both.
        if (c.redeem == redeemP2SH) store.AddCScript(redeem1of1);
        CMutableTransaction tx = txBase;
        EXPECT_EQ(SignSignature(store, scriptPubKey, tx, 0, nAmount), c.fSolved) << c.pszName;
        EXPECT_EQ(tx.vin[0].scriptSig, c.scriptSig) << c.pszName;
        EXPECT_EQ(Verifies(tx, scriptPubKey, tx.vin[0].scriptSig), c.fVerifies) << c.pszName;
    }
}

TEST_F(ScriptSignTest, SignSignatureFindsTheSpentOutput)
{
    CMutableTransaction txFrom;
    // Stands in front of the output being spent, with another script and amount, so using the
    // wrong index would make the signature fail.
    txFrom.vout.push_back(CTxOut(1, CScript() << OP_1));
    txFrom.vout.push_back(CTxOut(nAmount, GetScriptForDestination(pubkeys[1].GetID())));
    const CTransaction txFromConst(txFrom);
    CMutableTransaction tx = Spending();
    tx.vin[0].prevout = COutPoint(txFromConst.GetHash(), 1);

    CBasicKeyStore store;
    store.AddKey(keys[1]);
    // This overload takes the script and amount from the output that the input's prevout names,
    // here output 1.
    EXPECT_TRUE(SignSignature(store, txFromConst, tx, 0));
    EXPECT_TRUE(Verifies(tx, txFromConst.vout[1].scriptPubKey, tx.vin[0].scriptSig));
    EXPECT_EQ(DataFromTransaction(tx, 0).scriptSig, tx.vin[0].scriptSig);
}

TEST_F(ScriptSignTest, CombineMultisigInEitherOrder)
{
    const CScript script = Multisig2of3();
    const CMutableTransaction tx = Spending();
    const CTransaction txConst(tx);
    const TransactionSignatureChecker checker(&txConst, 0, nAmount);
    const valtype sig0 = SigOf(0, tx, script), sig2 = SigOf(2, tx, script);
    // Key 1 belongs to the multisig, but this signature is over another script. It fails the check
    // for the script at hand, so it must be dropped when combining.
    const valtype sigOther = SigOf(1, tx, GetScriptForRawPubKey(pubkeys[1]));
    const SignatureData empty, partA(CScript() << OP_0 << sig0), partB(CScript() << OP_0 << sig2);
    // Each signature is matched to its key by verifying it, so the result follows key order
    // whichever side comes first, and a signature present on both sides is used once. Places still
    // missing are filled with OP_0 up to the two required: partB alone gives OP_0, sig2, OP_0.
    struct Case {
        const char* pszName;
        SignatureData data1, data2;
        CScript expected;
    } cases[] = {
        {"A then B", partA, partB, CScript() << OP_0 << sig0 << sig2},
        {"B then A", partB, partA, CScript() << OP_0 << sig0 << sig2},
        {"B alone", partB, empty, CScript() << OP_0 << sig2 << OP_0},
        {"same twice", partA, partA, CScript() << OP_0 << sig0 << OP_0},
        {"complete and partial", SignatureData(CScript() << OP_0 << sig0 << sig2), partB,
         CScript() << OP_0 << sig0 << sig2},
        {"signature over another script", partB, SignatureData(CScript() << OP_0 << sigOther),
         CScript() << OP_0 << sig2 << OP_0},
        {"nothing", empty, empty, CScript() << OP_0 << OP_0 << OP_0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CombineSignatures(script, checker, c.data1, c.data2).scriptSig, c.expected) << c.pszName;
    EXPECT_TRUE(Verifies(tx, script, CombineSignatures(script, checker, partB, partA).scriptSig));
}

TEST_F(ScriptSignTest, CombineUnderScriptHash)
{
    const CScript redeem = Multisig2of3();
    const CScript scriptPubKey = GetScriptForDestination(CScriptID(redeem));
    const CMutableTransaction tx = Spending();
    const CTransaction txConst(tx);
    const TransactionSignatureChecker checker(&txConst, 0, nAmount);
    CMutableTransaction tx1 = tx, tx2 = tx;
    // One key of two is not enough, hence false, but the partial scriptSig with its signature and
    // redeem script is stored and read back below.
    EXPECT_FALSE(SignWith({0}, scriptPubKey, tx1, redeem));
    EXPECT_FALSE(SignWith({1}, scriptPubKey, tx2, redeem));
    const SignatureData data1 = DataFromTransaction(tx1, 0), data2 = DataFromTransaction(tx2, 0);
    // The signatures are merged as for the bare multisig, and the redeem script is put back once
    // at the end.
    const CScript expected = CScript() << OP_0 << SigOf(0, tx, redeem) << SigOf(1, tx, redeem) << Bytes(redeem);
    EXPECT_EQ(CombineSignatures(scriptPubKey, checker, data1, data2).scriptSig, expected);
    EXPECT_EQ(CombineSignatures(scriptPubKey, checker, data2, data1).scriptSig, expected);
    EXPECT_TRUE(Verifies(tx, scriptPubKey, expected));
    // A side without its redeem script gives way to the other.
    EXPECT_EQ(CombineSignatures(scriptPubKey, checker, SignatureData(), data2).scriptSig, data2.scriptSig);
    EXPECT_EQ(CombineSignatures(scriptPubKey, checker, data1, SignatureData()).scriptSig, data1.scriptSig);
}

TEST_F(ScriptSignTest, CombineSingleKeyAndNonstandard)
{
    const CScript p2pkh = GetScriptForDestination(pubkeys[0].GetID());
    // The base checker accepts no signature, so the choices below cannot come from verification.
    const BaseSignatureChecker checker;
    // The two fillings differ in length and content, so the result shows which side was taken. Of
    // two filled sides the first wins; a side that is empty or begins with an empty signature
    // loses.
    const SignatureData filled1(CScript() << valtype(71, 1) << Bytes(pubkeys[0]));
    const SignatureData filled2(CScript() << valtype(70, 2) << Bytes(pubkeys[0]));
    EXPECT_EQ(CombineSignatures(p2pkh, checker, SignatureData(), filled2).scriptSig, filled2.scriptSig);
    EXPECT_EQ(CombineSignatures(p2pkh, checker, filled1, filled2).scriptSig, filled1.scriptSig);
    EXPECT_EQ(CombineSignatures(p2pkh, checker, SignatureData(CScript() << OP_0), filled2).scriptSig,
              filled2.scriptSig);

    // Whatever leaves more elements wins, pushed anew in the shortest forms.
    const CScript nonstandard = CScript() << OP_NOP;
    // The first script leaves four elements: empty, 05, 00 and 81. The second leaves two. Pushed
    // again they become 00, 55, 01 00 and 01 81, so 05 shrinks to its number opcode and 81 loses
    // the 4c header.
    const SignatureData longer(ScriptFromHex("00010501004c0181")), shorter(ScriptFromHex("5152"));
    const std::string strPushedAnew = "0055010001"
                                      "81";
    EXPECT_EQ(HexStr(CombineSignatures(nonstandard, checker, shorter, longer).scriptSig), strPushedAnew);
    EXPECT_EQ(HexStr(CombineSignatures(nonstandard, checker, longer, shorter).scriptSig), strPushedAnew);
    // With one element on each side the first argument is kept.
    EXPECT_EQ(HexStr(CombineSignatures(nonstandard, checker, SignatureData(ScriptFromHex("51")),
                                       SignatureData(ScriptFromHex("0152")))
                         .scriptSig),
              "51");
}
