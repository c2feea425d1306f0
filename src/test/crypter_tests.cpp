/*
 * Tests wallet encryption from the bottom up: deriving a key and IV from a passphrase, encrypting
 * bytes with CCrypter, encrypting private keys under a master key, locking a key store, and the
 * records that end up in wallet.dat. The layers form one chain: the passphrase yields the key that
 * encrypts the master key, and the master key encrypts each private key with an IV taken from the
 * hash of its public key. Derivation and file records are compared with a Python script, so a
 * mistake made alike in encrypting and decrypting would still show. The unlock tests depend on
 * keys sorted by id, because a later unlock looks at the first key alone.
 */
#include "wallet/crypter.h"

#include "crypto/sha512.h"
#include "ecc_suite.h"
#include "primitives/hash.h"
#include "script/standard.h"
#include "util/tinyformat.h"
#include "util/utilstrencodings.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"
#include "wallet_test_util.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Eight bytes, the one salt length SetKeyFromPassphrase takes: the parameter test below has 7 and
// 9 bytes refused.
const std::vector<unsigned char> SALT = ParseHex("0011223344556677");

// Builds the passphrase in memory from the secure allocator. Common standard libraries keep a
// short string such as "x" inside the string object itself, where the allocator plays no part;
// reserving 64 characters first forces an allocated buffer, which the assignment then fills.
SecureString Passphrase(const std::string& str)
{
    SecureString strPassphrase;
    strPassphrase.reserve(64);
    strPassphrase.assign(str.begin(), str.end());
    return strPassphrase;
}

// Despite the name the bytes are fixed by the seed, so failures repeat. Byte i is nSeed * 31 + i *
// 7 + 1 modulo 256: seed 1 gives 32, 39, 46 and so on. As 31 is odd, two different seeds differ in
// every byte, which lets the tests use another seed as a wrong master key.
CKeyingMaterial RandomMaterial(unsigned char nSeed)
{
    CKeyingMaterial vch(32);
    for (size_t i = 0; i < vch.size(); i++)
        vch[i] = static_cast<unsigned char>(nSeed * 31 + i * 7 + 1);
    return vch;
}

// The derivation checked against python's hashlib: with one round, key and IV are the first 48 bytes of
// SHA-512(passphrase || salt).
TEST(CrypterTest, PassphraseDerivationMatchesHashlib)
{
    const SecureString strPassphrase = Passphrase("correct horse battery staple");
    // One round is a single hash, two is the least that feeds a digest back in, and 25000 is the
    // count the wallet file test below uses.
    for (unsigned int nRounds : {1u, 2u, 25000u}) {
        unsigned char key[WALLET_CRYPTO_KEY_SIZE];
        unsigned char iv[WALLET_CRYPTO_IV_SIZE];
        ASSERT_EQ(CCrypter::BytesToKeySHA512AES(SALT, strPassphrase, nRounds, key, iv),
                  static_cast<int>(WALLET_CRYPTO_KEY_SIZE));
        // The passphrase contains spaces, so it travels as hex and stays a single command-line
        // argument without quoting.
        std::string strOutput;
        ASSERT_EQ(RunCommand(strprintf("%s %s/src/test/data/wallet_reader.py derive %s %s %u", CORVANE_TEST_PYTHON,
                                       CORVANE_SOURCE_DIR, HexStr(strPassphrase), HexStr(SALT), nRounds),
                             &strOutput),
                  0);
        // The script must print the key in hex, a space, the IV in hex and a newline; the
        // comparison is on the whole text, so stray output fails it too.
        EXPECT_EQ(strOutput, HexStr(key, key + sizeof(key)) + " " + HexStr(iv, iv + sizeof(iv)) + "\n") << nRounds;
    }
    unsigned char key[WALLET_CRYPTO_KEY_SIZE];
    unsigned char iv[WALLET_CRYPTO_IV_SIZE];
    // Success is reported as the key size, so 0 is the failure value, here for zero rounds and
    // then for a missing key buffer.
    EXPECT_EQ(CCrypter::BytesToKeySHA512AES(SALT, strPassphrase, 0, key, iv), 0);
    EXPECT_EQ(CCrypter::BytesToKeySHA512AES(SALT, strPassphrase, 1, nullptr, iv), 0);
}

// Each case spoils one parameter and leaves the others valid, so a refusal can only come from the
// parameter named in pszCase.
TEST(CrypterTest, BadPassphraseParametersLoadNoKey)
{
    const struct {
        const char* pszCase;
        std::vector<unsigned char> vchSalt;
        unsigned int nRounds;
        unsigned int nMethod;
    } cases[] = {
        {"7-byte salt", ParseHex("00112233445566"), 1, 0},
        {"9-byte salt", ParseHex("001122334455667788"), 1, 0},
        {"no rounds", SALT, 0, 0},
        {"unknown method", SALT, 1, 1},
    };
    for (const auto& c : cases) {
        CCrypter crypter;
        // A key loaded before does not survive a failed set.
        ASSERT_TRUE(crypter.SetKeyFromPassphrase(Passphrase("x"), SALT, 1, 0));
        EXPECT_FALSE(crypter.SetKeyFromPassphrase(Passphrase("x"), c.vchSalt, c.nRounds, c.nMethod)) << c.pszCase;
        std::vector<unsigned char> vchCiphertext;
        // Encrypt serves as the probe for a loaded key. Had the failed call left the earlier key
        // usable, this would succeed and the caller could encrypt under a passphrase it did not
        // mean.
        EXPECT_FALSE(crypter.Encrypt(RandomMaterial(1), vchCiphertext)) << c.pszCase;
    }
}

TEST(CrypterTest, EncryptAndDecrypt)
{
    CCrypter crypter;
    std::vector<unsigned char> vchCiphertext;
    EXPECT_FALSE(crypter.Encrypt(RandomMaterial(1), vchCiphertext)) << "no key loaded";
    // Both lengths are checked separately: the IV must have 16 bytes and the key 32, and each of
    // these calls gets just one of them wrong.
    EXPECT_FALSE(crypter.SetKey(RandomMaterial(2), std::vector<unsigned char>(15))) << "IV of 15 bytes";
    EXPECT_FALSE(crypter.SetKey(CKeyingMaterial(31), std::vector<unsigned char>(16))) << "key of 31 bytes";
    ASSERT_TRUE(crypter.SetKey(RandomMaterial(2), std::vector<unsigned char>(16, 9)));

    // Padding adds between 1 and 16 bytes, so the ciphertext is the next multiple of 16 strictly
    // above the plain length: 15 becomes 16, but 16 becomes 32 because a full block of padding
    // follows. A 32-byte secret therefore always takes 48 bytes.
    const struct {
        size_t nPlain;
        size_t nCipher;
    } sizes[] = {{1, 16}, {15, 16}, {16, 32}, {32, 48}, {33, 48}};
    for (const auto& size : sizes) {
        CKeyingMaterial vchPlain(size.nPlain, 0x42);
        // The same output vector serves all sizes, so Encrypt has to set its length itself rather
        // than rely on what the caller passes.
        ASSERT_TRUE(crypter.Encrypt(vchPlain, vchCiphertext));
        EXPECT_EQ(vchCiphertext.size(), size.nCipher);
        CKeyingMaterial vchDecrypted;
        ASSERT_TRUE(crypter.Decrypt(vchCiphertext, vchDecrypted));
        EXPECT_EQ(vchDecrypted, vchPlain);
    }
    // By the padding rule alone an empty input would give one 16-byte block; it is refused
    // instead, so a caller cannot store a ciphertext of nothing.
    EXPECT_FALSE(crypter.Encrypt(CKeyingMaterial(), vchCiphertext)) << "an empty secret has no ciphertext";
    CKeyingMaterial vchDecrypted;
    EXPECT_FALSE(crypter.Decrypt(std::vector<unsigned char>(), vchDecrypted));
    // 17 is not a multiple of the 16-byte block, so no padding could make this a ciphertext.
    EXPECT_FALSE(crypter.Decrypt(std::vector<unsigned char>(17), vchDecrypted));
}

// The key and IV of a crypter are wiped when it dies.
TEST(CrypterTest, CrypterWipesItsKey)
{
    // The crypter is built inside a byte buffer owned by the test, so the bytes it occupied can
    // still be examined after its destructor has run. The buffer needs the alignment of CCrypter
    // for the placement new.
    alignas(CCrypter) unsigned char buf[sizeof(CCrypter)];
    CCrypter* pcrypter = new (buf) CCrypter;
    const CKeyingMaterial vchKey(32, 0xa7);
    ASSERT_TRUE(pcrypter->SetKey(vchKey, std::vector<unsigned char>(16, 0xb8)));
    // Guards the test itself: the key must be found inside the object while it lives. If CCrypter
    // kept it elsewhere, the counts below would be zero without anything having been wiped.
    ASSERT_NE(std::search(buf, buf + sizeof(buf), vchKey.begin(), vchKey.end()), buf + sizeof(buf));
    // An object made by placement new is ended by calling its destructor directly; delete would
    // try to free the stack buffer.
    pcrypter->~CCrypter();
    // Counting single bytes is stricter than searching for the whole key: one leftover byte is
    // enough to fail.
    EXPECT_EQ(std::count(buf, buf + sizeof(buf), 0xa7), 0);
    EXPECT_EQ(std::count(buf, buf + sizeof(buf), 0xb8), 0);
}

// The checks run at compile time, so changing one of these types to an ordinary allocator stops
// the build rather than failing a test run.
TEST(CrypterTest, SecretsUseSecureMemory)
{
    static_assert(std::is_same<CKeyingMaterial::allocator_type, secure_allocator<unsigned char>>::value, "");
    static_assert(std::is_same<SecureString::allocator_type, secure_allocator<char>>::value, "");
    static_assert(std::is_same<CPrivKey::allocator_type, secure_allocator<unsigned char>>::value, "");
}

// A key store whose encrypted-key hook can be watched and made to fail, with the protected steps open.
class CTestKeyStore : public CCryptoKeyStore
{
public:
    using CCryptoKeyStore::EncryptKeys;
    using CCryptoKeyStore::SetCrypted;
    using CCryptoKeyStore::Unlock;

    // Counts the call before deciding whether to refuse it, so refused keys are counted as well.
    // The hook is virtual, which is how EncryptKeys and AddKey of the base class arrive here.
    bool AddCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret) override
    {
        ++nCryptedAdds;
        if (fFailAdd) return false;
        return CCryptoKeyStore::AddCryptedKey(vchPubKey, vchCryptedSecret);
    }

    int nCryptedAdds = 0;
    // When set, the hook refuses a key without passing it to the base store.
    bool fFailAdd = false;
};

// Unlocking logs its corruption message, and one test below finds that message in captured stdout,
// so it relies on the log going to the console.
class CryptoKeyStoreTest : public WithECC<ConsoleLogFixture>
{
protected:
    // Keys in the order of their ids, as the store walks them.
    static std::vector<CKey> KeysByID(int nCount)
    {
        std::vector<CKey> vKeys(nCount);
        // Even positions get compressed public keys and odd ones uncompressed, so both forms pass
        // through the store. The sort below then mixes them.
        for (int i = 0; i < nCount; i++)
            vKeys[i].MakeNewKey(i % 2 == 0);
        // The order carries meaning for the unlock tests: vKeys[0] has the lowest id, so it is the
        // key the store reaches first.
        std::sort(vKeys.begin(), vKeys.end(),
                  [](const CKey& a, const CKey& b) { return a.GetPubKey().GetID() < b.GetPubKey().GetID(); });
        return vKeys;
    }

    // Encrypts a private key the way the store expects to find it. The IV comes from the hash of
    // the public key, so it needs no storage of its own and two keys under one master key do not
    // share it. The check is an EXPECT because the fatal ASSERT forms cannot be used in a function
    // that returns a value.
    static std::vector<unsigned char> Crypted(const CKeyingMaterial& vMasterKey, const CKey& key)
    {
        const CPubKey pubkey = key.GetPubKey();
        std::vector<unsigned char> vchCrypted;
        EXPECT_TRUE(EncryptSecret(vMasterKey, CKeyingMaterial(key.begin(), key.end()),
                                  Hash(pubkey.begin(), pubkey.end()), vchCrypted));
        return vchCrypted;
    }
};

TEST_F(CryptoKeyStoreTest, SecretEncryptionAndKeyDecryption)
{
    const CKeyingMaterial vMasterKey = RandomMaterial(3);
    for (bool fCompressed : {true, false}) {
        CKey key;
        key.MakeNewKey(fCompressed);
        const std::vector<unsigned char> vchCrypted = Crypted(vMasterKey, key);
        // The secret is 32 bytes whether or not the public key is compressed, and a full block of
        // padding makes it 48.
        EXPECT_EQ(vchCrypted.size(), 48u);
        CKey keyOut;
        ASSERT_TRUE(DecryptKey(vMasterKey, vchCrypted, key.GetPubKey(), keyOut));
        EXPECT_TRUE(keyOut == key);
        CKey keyOther;
        keyOther.MakeNewKey(fCompressed);
        // In CBC mode a wrong IV garbles the first 16 bytes alone, while the padding sits in the
        // last block and still passes. What refuses the result is the comparison of the decrypted
        // secret with the public key.
        EXPECT_FALSE(DecryptKey(vMasterKey, vchCrypted, keyOther.GetPubKey(), keyOut)) << "another key's IV and check";
    }
    CKey keyOut;
    EXPECT_FALSE(DecryptKey(CKeyingMaterial(), std::vector<unsigned char>(48), KeysByID(1)[0].GetPubKey(), keyOut))
        << "no master key";
}

// A wrong master key mostly fails on the padding; when the padding happens to pass, the public-key check must
// still refuse the result.
TEST_F(CryptoKeyStoreTest, WrongMasterKeyWithGoodPaddingIsRefused)
{
    const CKey key = KeysByID(1)[0];
    const CPubKey pubkey = key.GetPubKey();
    const std::vector<unsigned char> vchCrypted = Crypted(RandomMaterial(4), key);
    const uint256 hashPubKey = Hash(pubkey.begin(), pubkey.end());
    // Rebuilds the IV by hand from the first 16 bytes of the public key's hash, so the loop can
    // call Decrypt directly and see the padding result apart from the public-key check.
    const std::vector<unsigned char> chIV(hashPubKey.begin(), hashPubKey.begin() + WALLET_CRYPTO_IV_SIZE);
    int nPaddingPassed = 0;
    // With about one pass in 256 tries, three passes take some 770 tries on average, and 20000 is
    // far more than enough to see one.
    for (unsigned int nTry = 0; nTry < 20000 && nPaddingPassed < 3; nTry++) {
        CKeyingMaterial vWrongKey(32);
        // Spreads the try number over the first four bytes, lowest first: try 258 gives 2, 1, 0,
        // 0. The rest stays zero, while byte 4 of the real master key is 153, so no try can hit
        // the real key.
        for (int i = 0; i < 4; i++)
            vWrongKey[i] = static_cast<unsigned char>(nTry >> (8 * i));
        CCrypter crypter;
        ASSERT_TRUE(crypter.SetKey(vWrongKey, chIV));
        CKeyingMaterial vchPlain;
        if (!crypter.Decrypt(vchCrypted, vchPlain)) continue;
        nPaddingPassed++;
        CKey keyOut;
        EXPECT_FALSE(DecryptKey(vWrongKey, vchCrypted, pubkey, keyOut)) << nTry;
    }
    // Without a single pass the EXPECT_FALSE in the loop would never have run and the test would
    // prove nothing.
    EXPECT_GT(nPaddingPassed, 0) << "about one wrong key in 256 passes the padding";
}

TEST_F(CryptoKeyStoreTest, EncryptLockAndUnlock)
{
    CTestKeyStore store;
    int nNotified = 0;
    // Counts announcements of a changed lock state. The expected totals below depend on the order
    // of the steps, so a new step that locks or unlocks shifts them.
    store.NotifyLockStateChanged.connect([&nNotified](CCryptoKeyStore*) { nNotified++; });
    const std::vector<CKey> vKeys = KeysByID(3);
    for (const CKey& key : vKeys)
        ASSERT_TRUE(store.AddKey(key));
    EXPECT_FALSE(store.IsCrypted());
    EXPECT_FALSE(store.IsLocked());
    EXPECT_FALSE(store.Lock()) << "a store holding plain keys cannot lock";

    const CKeyingMaterial vMasterKey = RandomMaterial(5);
    ASSERT_TRUE(store.EncryptKeys(vMasterKey));
    // One call for each of the three keys: encryption hands its results to the virtual hook, where
    // a derived store can record them.
    EXPECT_EQ(store.nCryptedAdds, 3);
    EXPECT_TRUE(store.IsCrypted());
    EXPECT_FALSE(store.EncryptKeys(vMasterKey)) << "already crypted";
    ASSERT_TRUE(store.Lock());
    // A single announcement for EncryptKeys and Lock together.
    EXPECT_EQ(nNotified, 1);
    EXPECT_TRUE(store.IsLocked());

    std::set<CKeyID> setIDs;
    store.GetKeys(setIDs);
    EXPECT_EQ(setIDs.size(), 3u);
    // Locking hides private keys only. Ids and public keys stay readable, so the owner can still
    // be recognised without the passphrase.
    for (const CKey& key : vKeys) {
        const CKeyID id = key.GetPubKey().GetID();
        CKey keyOut;
        CPubKey pubkeyOut;
        EXPECT_TRUE(store.HaveKey(id));
        EXPECT_FALSE(store.GetKey(id, keyOut)) << "locked";
        ASSERT_TRUE(store.GetPubKey(id, pubkeyOut));
        EXPECT_EQ(pubkeyOut, key.GetPubKey());
    }
    EXPECT_FALSE(store.AddKey(KeysByID(1)[0])) << "no new keys while locked";

    EXPECT_FALSE(store.Unlock(RandomMaterial(6)));
    EXPECT_TRUE(store.IsLocked());
    EXPECT_EQ(nNotified, 1) << "a failed unlock is not announced";
    ASSERT_TRUE(store.Unlock(vMasterKey));
    EXPECT_EQ(nNotified, 2);
    for (const CKey& key : vKeys) {
        CKey keyOut;
        ASSERT_TRUE(store.GetKey(key.GetPubKey().GetID(), keyOut));
        EXPECT_TRUE(keyOut == key);
    }
    const CKey keyNew = KeysByID(1)[0];
    const int nAddsBefore = store.nCryptedAdds;
    ASSERT_TRUE(store.AddKey(keyNew)) << "unlocked: a new key is encrypted";
    // The hook is called for the new key too, so a store that writes encrypted keys from it also
    // saves keys added after encryption.
    EXPECT_EQ(store.nCryptedAdds, nAddsBefore + 1);
    CKey keyOut;
    ASSERT_TRUE(store.GetKey(keyNew.GetPubKey().GetID(), keyOut));
    EXPECT_TRUE(keyOut == keyNew);
}

TEST_F(CryptoKeyStoreTest, EncryptKeysRefusals)
{
    {
        CTestKeyStore store;
        const CKey key = KeysByID(1)[0];
        // The 48 zero bytes are no real ciphertext, yet the store takes them: encrypted secrets
        // are not checked when added, only on unlocking.
        ASSERT_TRUE(store.AddCryptedKey(key.GetPubKey(), std::vector<unsigned char>(48)));
        EXPECT_FALSE(store.EncryptKeys(RandomMaterial(1))) << "already holds crypted keys";
    }
    {
        CTestKeyStore store;
        ASSERT_TRUE(store.AddKey(KeysByID(1)[0]));
        // The hook starts refusing only now, so the plain key is in place and the failure comes
        // from EncryptKeys passing on the hook's answer.
        store.fFailAdd = true;
        EXPECT_FALSE(store.EncryptKeys(RandomMaterial(1))) << "the hook refused a key";
    }
    {
        CTestKeyStore store;
        EXPECT_TRUE(store.Lock()) << "an empty plain store becomes crypted";
        EXPECT_TRUE(store.IsCrypted());
        EXPECT_TRUE(store.IsLocked());
        // Unlocking proves a master key by decrypting a stored key with it. With no keys any
        // master key would look right, so it is refused and the store stays locked.
        EXPECT_FALSE(store.Unlock(RandomMaterial(1))) << "nothing to check the master key against";
        EXPECT_TRUE(store.IsLocked());
    }
}

// Every key is checked on the first unlock, only the first key on later ones; keys that decrypt only in part
// mean a damaged file.
TEST_F(CryptoKeyStoreTest, UnlockChecksAllKeysOnlyOnce)
{
    const std::vector<CKey> vKeys = KeysByID(3);
    const CKeyingMaterial vMasterKey = RandomMaterial(7);
    {
        CTestKeyStore store;
        ASSERT_TRUE(store.AddCryptedKey(vKeys[0].GetPubKey(), Crypted(vMasterKey, vKeys[0])));
        // The second key is encrypted under a different master key, so the unlock sees one success
        // and one failure. That mixture, unlike a failure of all keys, cannot be explained by a
        // mistyped passphrase.
        ASSERT_TRUE(store.AddCryptedKey(vKeys[1].GetPubKey(), Crypted(RandomMaterial(8), vKeys[1])));
        testing::internal::CaptureStdout();
        EXPECT_FALSE(store.Unlock(vMasterKey));
        EXPECT_NE(testing::internal::GetCapturedStdout().find(
                      "The wallet is probably corrupted: Some keys decrypt but not all."),
                  std::string::npos);
        EXPECT_TRUE(store.IsLocked());
    }
    CTestKeyStore store;
    ASSERT_TRUE(store.AddCryptedKey(vKeys[0].GetPubKey(), Crypted(vMasterKey, vKeys[0])));
    ASSERT_TRUE(store.AddCryptedKey(vKeys[1].GetPubKey(), Crypted(vMasterKey, vKeys[1])));
    // The first successful unlock goes through both keys. Locking again afterwards does not bring
    // the full check back.
    ASSERT_TRUE(store.Unlock(vMasterKey));
    ASSERT_TRUE(store.Lock());
    // This secret does not decrypt under vMasterKey. As vKeys[2] has the highest id it is not the
    // first key, so the unlock below does not notice it; placed at vKeys[0] it would make the
    // unlock fail.
    ASSERT_TRUE(store.AddCryptedKey(vKeys[2].GetPubKey(), Crypted(RandomMaterial(9), vKeys[2])));
    EXPECT_TRUE(store.Unlock(vMasterKey)) << "a later unlock checks only the first key";
}

TEST_F(CryptoKeyStoreTest, WatchOnlyKeysStayVisible)
{
    CTestKeyStore store;
    // Locking the empty store turns it into an encrypted one, so the lookups below go through the
    // encrypted store's code.
    ASSERT_TRUE(store.Lock());
    const CPubKey pubkey = KeysByID(1)[0].GetPubKey();
    ASSERT_TRUE(
        store.AddWatchOnly(CScript() << std::vector<unsigned char>(pubkey.begin(), pubkey.end()) << OP_CHECKSIG));
    CPubKey pubkeyOut;
    ASSERT_TRUE(store.GetPubKey(pubkey.GetID(), pubkeyOut));
    EXPECT_EQ(pubkeyOut, pubkey);
    // The public key is known from the watched script, but no private key stands behind it, so
    // HaveKey has to say no.
    EXPECT_FALSE(store.HaveKey(pubkey.GetID()));
}

class CryptedWalletFileTest : public WithECC<WalletDbFixture>
{
};

// A wallet file as encryption leaves it, read without the node: the master key comes out of the "mkey" record
// with the passphrase through hashlib and openssl, each "ckey" record then decrypts with it through openssl,
// and each secret is the private key of its record's public key (python3-ecdsa).
TEST_F(CryptedWalletFileTest, RecordsDecryptWithOpenssl)
{
    const SecureString strPassphrase = Passphrase("a passphrase for the test");
    const CKeyingMaterial vMasterKey = RandomMaterial(11);
    CMasterKey masterKey;
    masterKey.vchKeySalt = SALT;
    masterKey.nDeriveIterations = 25000;
    {
        CCrypter crypter;
        // The passphrase encrypts only the random-looking master key, not the private keys.
        // Changing a passphrase then needs just this record rewritten.
        ASSERT_TRUE(crypter.SetKeyFromPassphrase(strPassphrase, masterKey.vchKeySalt, masterKey.nDeriveIterations,
                                                 masterKey.nKdfMethod));
        ASSERT_TRUE(crypter.Encrypt(vMasterKey, masterKey.vchEncryptedKey));
        EXPECT_EQ(masterKey.vchEncryptedKey.size(), 48u);
    }
    std::vector<CKey> vKeys(3);
    {
        CWalletDB db("wallet.dat", "cr+");
        ASSERT_TRUE(db.BeginDbTxn());
        ASSERT_TRUE(db.WriteMasterKey(1, masterKey));
        for (size_t i = 0; i < vKeys.size(); i++) {
            vKeys[i].MakeNewKey(i != 1);
            const CPubKey pubkey = vKeys[i].GetPubKey();
            // The plain record is written first and WriteCryptedKey then replaces it, as happens
            // when an existing wallet is encrypted. One transaction covers all of it, together
            // with the master key.
            ASSERT_TRUE(db.WriteKey(pubkey, vKeys[i].GetPrivKey(), CKeyMetadata(1)));
            std::vector<unsigned char> vchCrypted;
            ASSERT_TRUE(EncryptSecret(vMasterKey, CKeyingMaterial(vKeys[i].begin(), vKeys[i].end()),
                                      Hash(pubkey.begin(), pubkey.end()), vchCrypted));
            ASSERT_TRUE(db.WriteCryptedKey(pubkey, vchCrypted, CKeyMetadata(1)));
        }
        ASSERT_TRUE(db.CommitDbTxn());
    }
    // The database object has gone out of scope by now; flushing puts its contents in the file
    // itself, where the tools that open wallet.dat on their own can read them.
    FlushFiles();
    ASSERT_TRUE(VerifiedByTool(m_pathData / "wallet.dat"));
    const std::vector<UniValue> vResults =
        RunWalletReader(strprintf("decrypt %s %s", (m_pathData / "wallet.dat").string(), HexStr(strPassphrase)));
    // One "mkey" record, expected first, and three "ckey" records.
    ASSERT_EQ(vResults.size(), 4u);
    EXPECT_EQ(vResults[0]["type"].get_str(), "mkey");
    EXPECT_EQ(vResults[0]["master"].get_str(), HexStr(vMasterKey));
    int nKeysFound = 0;
    for (size_t i = 1; i < vResults.size(); i++) {
        EXPECT_TRUE(vResults[i]["derives"].get_bool()) << vResults[i].write();
        // Records come in the file's order, not the order of creation, so each is matched by its
        // public key. The count below catches a record that matched none.
        for (const CKey& key : vKeys) {
            if (vResults[i]["pubkey"].get_str() != HexStr(key.GetPubKey())) continue;
            EXPECT_EQ(vResults[i]["secret"].get_str(), HexStr(key.begin(), key.end()));
            nKeysFound++;
        }
    }
    EXPECT_EQ(nKeysFound, 3);
}

// After the plain keys of a wallet have been replaced by encrypted ones and the file rewritten, no byte of a
// plain key is left in the wallet file, its logs or any other file of the environment.
TEST_F(CryptedWalletFileTest, NoPlainKeyRemainsAfterEncryptionAndRewrite)
{
    for (const char* pszPrivdb : {"1", "0"}) {
        SCOPED_TRACE(pszPrivdb);
        // The environment must be shut down before its directory is deleted, because it holds
        // files there open. The new -privdb value is set before the next database is opened, so it
        // takes effect for this round.
        ShutdownEnvironment();
        boost::filesystem::remove_all(m_pathData);
        boost::filesystem::create_directories(m_pathData);
        ForceSetArg("-privdb", pszPrivdb);
        std::vector<CKey> vKeys(20);
        {
            CWalletDB db("wallet.dat", "cr+");
            for (size_t i = 0; i < vKeys.size(); i++) {
                vKeys[i].MakeNewKey(i % 2 == 0);
                ASSERT_TRUE(db.WriteKey(vKeys[i].GetPubKey(), vKeys[i].GetPrivKey(), CKeyMetadata(1)));
                ASSERT_TRUE(db.WritePool(i + 1, CKeyPool(vKeys[i].GetPubKey())));
            }
        }
        const CKeyingMaterial vMasterKey = RandomMaterial(12);
        {
            CWalletDB db("wallet.dat");
            ASSERT_TRUE(db.BeginDbTxn());
            for (const CKey& key : vKeys) {
                const CPubKey pubkey = key.GetPubKey();
                std::vector<unsigned char> vchCrypted;
                ASSERT_TRUE(EncryptSecret(vMasterKey, CKeyingMaterial(key.begin(), key.end()),
                                          Hash(pubkey.begin(), pubkey.end()), vchCrypted));
                ASSERT_TRUE(db.WriteCryptedKey(pubkey, vchCrypted, CKeyMetadata(2)));
            }
            ASSERT_TRUE(db.CommitDbTxn());
        }
        const auto AnyPlainKeyIn = [&vKeys](const boost::filesystem::path& path) {
            for (const CKey& key : vKeys)
                if (FileContainsBytes(path, std::vector<unsigned char>(key.begin(), key.end()))) return true;
            return false;
        };
        // Guards against an empty success: replacing records does not erase the old bytes from the
        // files, so the keys must still be found here for the search after the rewrite to mean
        // anything.
        ASSERT_TRUE(AnyPlainKeyIn(m_pathData)) << "the test must start with plain keys on disk";
        // Both database objects above are closed by their scopes before the file is rewritten.
        ASSERT_TRUE(CDB::Rewrite("wallet.dat"));
        // Searched before FlushFiles, so the absence of plain keys is the work of Rewrite alone.
        EXPECT_FALSE(AnyPlainKeyIn(m_pathData));
        FlushFiles();
        EXPECT_TRUE(VerifiedByTool(m_pathData / "wallet.dat"));
        const std::vector<UniValue> vRecords = ReadWalletRecords(m_pathData / "wallet.dat");
        EXPECT_EQ(RecordsOfType(vRecords, "ckey").size(), vKeys.size());
        EXPECT_TRUE(RecordsOfType(vRecords, "key").empty());
    }
}

} // namespace
