/*
 * Encrypts wallet keys with AES-256 in CBC mode and keeps them in a key store that can be locked.
 * CCrypter holds one key and IV, derived from a passphrase or set directly; EncryptSecret and
 * DecryptKey run it with the master key and an IV that comes from the public key. CCryptoKeyStore
 * uses these to hold public keys in clear beside encrypted secrets, with the master key in memory
 * only while unlocked. fCryptedStore selects between the base class's plain keys and
 * mapEncryptedKeys, and no method here sets it back. Methods holding cs_KeyStore call others that
 * take it again, so the lock must be recursive.
 */
#include "wallet/crypter.h"

#include "crypto/aes.h"
#include "crypto/sha512.h"
#include "primitives/hash.h"
#include "support/cleanse.h"
#include "support/lockedpool.h"
#include "util/logging.h"

#include <cstring>

namespace {

// The IV of a private key's encryption: its public key's double SHA-256.
uint256 KeyIV(const CPubKey& vchPubKey) { return Hash(vchPubKey.begin(), vchPubKey.end()); }

bool DecryptSecret(const CKeyingMaterial& vMasterKey, const std::vector<unsigned char>& vchCiphertext,
                   const uint256& nIV, CKeyingMaterial& vchPlaintext)
{
    CCrypter cKeyCrypter;
    // Only the leading bytes of the 32-byte hash serve as IV; EncryptSecret makes the same cut,
    // and the two must agree.
    std::vector<unsigned char> chIV(nIV.begin(), nIV.begin() + WALLET_CRYPTO_IV_SIZE);
    if (!cKeyCrypter.SetKey(vMasterKey, chIV)) return false;
    return cKeyCrypter.Decrypt(vchCiphertext, vchPlaintext);
}

} // namespace

//
// CCrypter
//

CCrypter::CCrypter() : fKeyLoaded(false)
{
    LockObject(chAesKey);
    LockObject(chAesIV);
}

CCrypter::~CCrypter()
{
    fKeyLoaded = false;
    UnlockObject(chAesKey);
    UnlockObject(chAesIV);
}

// Encrypt and Decrypt refuse after this until a key is set again.
void CCrypter::CleanKey()
{
    memory_cleanse(chAesKey, sizeof(chAesKey));
    memory_cleanse(chAesIV, sizeof(chAesIV));
    fKeyLoaded = false;
}

// Hashes the passphrase followed by the salt, then keeps rehashing the digest. The key is the
// start of the last 64-byte digest and the IV the bytes right after it, so both must fit in those
// 64. Any change to the order or the count derives a different key from the same passphrase.
// Returns the key length, or 0 for unusable arguments.
int CCrypter::BytesToKeySHA512AES(const std::vector<unsigned char>& chSalt, const SecureString& strKeyData,
                                  unsigned int count, unsigned char* key, unsigned char* iv)
{
    if (count == 0 || key == nullptr || iv == nullptr) return 0;
    // Digests in locked memory; the hasher, which has held the passphrase, is wiped as well.
    CKeyingMaterial vchBuf(CSHA512::OUTPUT_SIZE);
    CSHA512 di;
    di.Write(reinterpret_cast<const unsigned char*>(strKeyData.data()), strKeyData.size());
    if (!chSalt.empty()) di.Write(chSalt.data(), chSalt.size());
    di.Finalize(vchBuf.data());
    // Starts at 1 because the digest above is the first round: a count of 3 loops twice.
    for (unsigned int i = 1; i < count; i++)
        di.Reset().Write(vchBuf.data(), vchBuf.size()).Finalize(vchBuf.data());
    memcpy(key, vchBuf.data(), WALLET_CRYPTO_KEY_SIZE);
    memcpy(iv, vchBuf.data() + WALLET_CRYPTO_KEY_SIZE, WALLET_CRYPTO_IV_SIZE);
    memory_cleanse(&di, sizeof(di));
    return WALLET_CRYPTO_KEY_SIZE;
}

// Drops the previous key first, so a failure leaves no key loaded. True does not mean the
// passphrase is right: a wrong one just derives another key.
bool CCrypter::SetKeyFromPassphrase(const SecureString& strKeyData, const std::vector<unsigned char>& chSalt,
                                    unsigned int nRounds, unsigned int nDerivationMethod)
{
    CleanKey();
    if (nRounds < 1 || chSalt.size() != WALLET_CRYPTO_SALT_SIZE) return false;
    int nResult = 0;
    // An unknown method leaves nResult at 0 and is refused below.
    if (nDerivationMethod == CMasterKey::KDF_SHA512)
        nResult = BytesToKeySHA512AES(chSalt, strKeyData, nRounds, chAesKey, chAesIV);
    if (nResult != static_cast<int>(WALLET_CRYPTO_KEY_SIZE)) {
        CleanKey();
        return false;
    }
    fKeyLoaded = true;
    return true;
}

bool CCrypter::SetKey(const CKeyingMaterial& chNewKey, const std::vector<unsigned char>& chNewIV)
{
    // Unlike SetKeyFromPassphrase, a refusal here keeps a key loaded earlier.
    if (chNewKey.size() != WALLET_CRYPTO_KEY_SIZE || chNewIV.size() != WALLET_CRYPTO_IV_SIZE) return false;
    memcpy(chAesKey, chNewKey.data(), sizeof(chAesKey));
    memcpy(chAesIV, chNewIV.data(), sizeof(chAesIV));
    fKeyLoaded = true;
    return true;
}

bool CCrypter::Encrypt(const CKeyingMaterial& vchPlaintext, std::vector<unsigned char>& vchCiphertext) const
{
    if (!fKeyLoaded) return false;
    // Padding adds from one byte to a whole block, so one extra block is enough: a 32-byte secret
    // gets a 48-byte buffer.
    vchCiphertext.resize(vchPlaintext.size() + AES_BLOCKSIZE);
    const AES256CBCEncrypt enc(chAesKey, chAesIV, true);
    const int nLen = enc.Encrypt(vchPlaintext.data(), static_cast<int>(vchPlaintext.size()), vchCiphertext.data());
    // Nothing written means the cipher refused: an empty secret has no ciphertext to stand for it.
    if (nLen <= 0 || static_cast<size_t>(nLen) < vchPlaintext.size()) return false;
    vchCiphertext.resize(nLen);
    return true;
}

bool CCrypter::Decrypt(const std::vector<unsigned char>& vchCiphertext, CKeyingMaterial& vchPlaintext) const
{
    if (!fKeyLoaded) return false;
    vchPlaintext.resize(vchCiphertext.size());
    const AES256CBCDecrypt dec(chAesKey, chAesIV, true);
    const int nLen = dec.Decrypt(vchCiphertext.data(), static_cast<int>(vchCiphertext.size()), vchPlaintext.data());
    // A wrong key usually shows up here as bad padding but can pass by chance, so DecryptKey also
    // checks the result against the public key.
    if (nLen == 0) return false;
    vchPlaintext.resize(nLen);
    return true;
}

// The IV is not stored in the ciphertext; whoever decrypts must supply the same one.
bool EncryptSecret(const CKeyingMaterial& vMasterKey, const CKeyingMaterial& vchPlaintext, const uint256& nIV,
                   std::vector<unsigned char>& vchCiphertext)
{
    CCrypter cKeyCrypter;
    std::vector<unsigned char> chIV(nIV.begin(), nIV.begin() + WALLET_CRYPTO_IV_SIZE);
    if (!cKeyCrypter.SetKey(vMasterKey, chIV)) return false;
    return cKeyCrypter.Encrypt(vchPlaintext, vchCiphertext);
}

bool DecryptKey(const CKeyingMaterial& vMasterKey, const std::vector<unsigned char>& vchCryptedSecret,
                const CPubKey& vchPubKey, CKey& key)
{
    CKeyingMaterial vchSecret;
    if (!DecryptSecret(vMasterKey, vchCryptedSecret, KeyIV(vchPubKey), vchSecret)) return false;
    if (vchSecret.size() != CKey::SECRET_SIZE) return false;
    // The secret does not record whether its public key is compressed, so that comes from
    // vchPubKey. The key is assigned before the final check, so callers must ignore it when the
    // result is false.
    key.AssignSecret(vchSecret.begin(), vchSecret.end(), vchPubKey.IsCompressed());
    return key.IsValid() && key.VerifyPubKey(vchPubKey);
}

//
// CCryptoKeyStore
//

bool CCryptoKeyStore::SetCrypted()
{
    LOCK(cs_KeyStore);
    if (fCryptedStore) return true;
    // Switching with plain keys present would hide them, since lookups would then go to
    // mapEncryptedKeys; EncryptKeys is the way to convert such a store.
    if (!mapKeys.empty()) return false;
    fCryptedStore = true;
    return true;
}

bool CCryptoKeyStore::IsCrypted() const
{
    LOCK(cs_KeyStore);
    return fCryptedStore;
}

bool CCryptoKeyStore::IsLocked() const
{
    LOCK(cs_KeyStore);
    // A plain store is never locked, and one just switched to crypted is locked until Unlock
    // supplies the master key.
    return fCryptedStore && vchPlainMasterKey.empty();
}

bool CCryptoKeyStore::Lock()
{
    if (!SetCrypted()) return false;
    {
        LOCK(cs_KeyStore);
        // Swapped out rather than cleared, so that its storage is wiped and released now.
        CKeyingMaterial().swap(vchPlainMasterKey);
    }
    // Sent after the block above has released its lock, so handlers do not run under it.
    NotifyLockStateChanged(this);
    return true;
}

// Tests the master key by decrypting stored keys. Until one Unlock has succeeded, every key must
// decrypt; after that the first is enough. With three keys, the first success decrypts three and
// later ones decrypt one.
bool CCryptoKeyStore::Unlock(const CKeyingMaterial& vMasterKeyIn)
{
    {
        LOCK(cs_KeyStore);
        if (!SetCrypted()) return false;
        bool fKeyPass = false;
        bool fKeyFail = false;
        for (const auto& entry : mapEncryptedKeys) {
            CKey key;
            if (!DecryptKey(vMasterKeyIn, entry.second.second, entry.second.first, key)) {
                fKeyFail = true;
                break;
            }
            fKeyPass = true;
            if (fAllKeysChecked) break;
        }
        if (fKeyPass && fKeyFail) {
            LogPrintf("The wallet is probably corrupted: Some keys decrypt but not all.\n");
            return false;
        }
        // A store without encrypted keys ends here too, as nothing could confirm the master key.
        if (fKeyFail || !fKeyPass) return false;
        vchPlainMasterKey = vMasterKeyIn;
        fAllKeysChecked = true;
    }
    NotifyLockStateChanged(this);
    return true;
}

bool CCryptoKeyStore::EncryptKeys(const CKeyingMaterial& vMasterKeyIn)
{
    LOCK(cs_KeyStore);
    if (!mapEncryptedKeys.empty() || fCryptedStore) return false;
    // Set directly, because SetCrypted refuses while mapKeys still holds keys; AddCryptedKey below
    // relies on the flag being set already.
    fCryptedStore = true;
    for (const auto& entry : mapKeys) {
        const CKey& key = entry.second;
        const CPubKey vchPubKey = key.GetPubKey();
        const CKeyingMaterial vchSecret(key.begin(), key.end());
        std::vector<unsigned char> vchCryptedSecret;
        if (!EncryptSecret(vMasterKeyIn, vchSecret, KeyIV(vchPubKey), vchCryptedSecret)) return false;
        if (!AddCryptedKey(vchPubKey, vchCryptedSecret)) return false;
    }
    // The plain keys go only once each has an encrypted entry. The master key is not kept, so the
    // store is now locked.
    mapKeys.clear();
    return true;
}

// Needs no master key, so it works while locked. The ciphertext is not tested here, and an entry
// with the same id is replaced.
bool CCryptoKeyStore::AddCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret)
{
    LOCK(cs_KeyStore);
    if (!SetCrypted()) return false;
    mapEncryptedKeys[vchPubKey.GetID()] = std::make_pair(vchPubKey, vchCryptedSecret);
    return true;
}

bool CCryptoKeyStore::AddKeyPubKey(const CKey& key, const CPubKey& pubkey)
{
    LOCK(cs_KeyStore);
    if (!fCryptedStore) return CBasicKeyStore::AddKeyPubKey(key, pubkey);
    // A locked store has nothing to encrypt the new key with, so it refuses.
    if (vchPlainMasterKey.empty()) return false;
    const CKeyingMaterial vchSecret(key.begin(), key.end());
    std::vector<unsigned char> vchCryptedSecret;
    if (!EncryptSecret(vchPlainMasterKey, vchSecret, KeyIV(pubkey), vchCryptedSecret)) return false;
    return AddCryptedKey(pubkey, vchCryptedSecret);
}

bool CCryptoKeyStore::HaveKey(const CKeyID& address) const
{
    LOCK(cs_KeyStore);
    if (!fCryptedStore) return CBasicKeyStore::HaveKey(address);
    return mapEncryptedKeys.count(address) > 0;
}

bool CCryptoKeyStore::GetKey(const CKeyID& address, CKey& keyOut) const
{
    LOCK(cs_KeyStore);
    if (!fCryptedStore) return CBasicKeyStore::GetKey(address, keyOut);
    const auto it = mapEncryptedKeys.find(address);
    if (it == mapEncryptedKeys.end()) return false;
    // While locked the master key is empty, which SetKey rejects by its size, so this returns
    // false.
    return DecryptKey(vchPlainMasterKey, it->second.second, it->second.first, keyOut);
}

bool CCryptoKeyStore::GetPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const
{
    LOCK(cs_KeyStore);
    // Public keys are kept in clear, so this works while locked.
    if (fCryptedStore) {
        const auto it = mapEncryptedKeys.find(address);
        if (it != mapEncryptedKeys.end()) {
            vchPubKeyOut = it->second.first;
            return true;
        }
    }
    // Plain keys, and watch-only keys, which a crypted store keeps showing.
    return CBasicKeyStore::GetPubKey(address, vchPubKeyOut);
}

void CCryptoKeyStore::GetKeys(std::set<CKeyID>& setAddress) const
{
    LOCK(cs_KeyStore);
    if (!fCryptedStore) {
        CBasicKeyStore::GetKeys(setAddress);
        return;
    }
    // Whatever the caller had in the set is discarded.
    setAddress.clear();
    for (const auto& entry : mapEncryptedKeys)
        setAddress.insert(entry.first);
}
