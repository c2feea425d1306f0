// Key encryption. A passphrase protects one random 32-byte master key: CMasterKey holds the master key
// encrypted under a key derived from the passphrase, and the master key encrypts every private key of the
// wallet. CCrypter derives keys from passphrases and runs AES-256-CBC; CCryptoKeyStore keeps the encrypted
// keys, knows whether it is locked, and hands out decrypted keys while it is not. Passphrases, master keys and
// decrypted secrets live only in secure memory (SecureString, CKeyingMaterial, CKey).
#ifndef CORVANE_WALLET_CRYPTER_H
#define CORVANE_WALLET_CRYPTER_H

#include "primitives/serialize.h"
#include "script/keystore.h"
#include "support/allocators/secure.h"
#include "util/uint256.h"

#include <boost/signals2/signal.hpp>

#include <map>
#include <set>
#include <utility>
#include <vector>

const unsigned int WALLET_CRYPTO_KEY_SIZE = 32;
const unsigned int WALLET_CRYPTO_SALT_SIZE = 8;
const unsigned int WALLET_CRYPTO_IV_SIZE = 16;

// One passphrase-protected copy of the master key. Byte form: the encrypted key and the salt (each a byte
// vector), uint32 derivation method, uint32 iteration count, the derivation parameters (a byte vector).
class CMasterKey
{
public:
    // The only derivation method: iterated SHA-512.
    static const unsigned int KDF_SHA512 = 0;
    static const unsigned int DEFAULT_DERIVE_ITERATIONS = 25000;

    std::vector<unsigned char> vchEncryptedKey; // 48 bytes for a 32-byte master key
    std::vector<unsigned char> vchKeySalt;      // 8 random bytes
    unsigned int nKdfMethod;
    unsigned int nDeriveIterations;
    std::vector<unsigned char> vchKdfParams; // always empty

    CMasterKey() { SetNull(); }

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        if (ser_action.ForRead()) SetNull();
        READWRITE(vchEncryptedKey, vchKeySalt, nKdfMethod, nDeriveIterations, vchKdfParams);
    }

    void SetNull()
    {
        vchEncryptedKey.clear();
        vchKeySalt.clear();
        nKdfMethod = KDF_SHA512;
        nDeriveIterations = DEFAULT_DERIVE_ITERATIONS;
        vchKdfParams.clear();
    }
};

// An AES-256-CBC key and IV, set from a passphrase or directly. Both stay locked in memory and are wiped when
// replaced or destroyed. One thread uses a crypter at a time.
class CCrypter
{
public:
    CCrypter();
    ~CCrypter();
    CCrypter(const CCrypter&) = delete;
    CCrypter& operator=(const CCrypter&) = delete;

    // Key and IV: the first 48 bytes of SHA-512(passphrase || salt) hashed again nRounds - 1 times. Needs an
    // 8-byte salt, at least one round and method 0; any failure leaves no key loaded.
    bool SetKeyFromPassphrase(const SecureString& strKeyData, const std::vector<unsigned char>& chSalt,
                              unsigned int nRounds, unsigned int nDerivationMethod);
    // A 32-byte key and a 16-byte IV.
    bool SetKey(const CKeyingMaterial& chNewKey, const std::vector<unsigned char>& chNewIV);
    // PKCS#7 padded: a 32-byte secret encrypts to 48 bytes.
    bool Encrypt(const CKeyingMaterial& vchPlaintext, std::vector<unsigned char>& vchCiphertext) const;
    // Fails on a bad padding, which a wrong key gives in most cases.
    bool Decrypt(const std::vector<unsigned char>& vchCiphertext, CKeyingMaterial& vchPlaintext) const;

    // The derivation of SetKeyFromPassphrase: WALLET_CRYPTO_KEY_SIZE on success, 0 for no rounds or a missing
    // output. The digests are wiped.
    static int BytesToKeySHA512AES(const std::vector<unsigned char>& chSalt, const SecureString& strKeyData,
                                   unsigned int count, unsigned char* key, unsigned char* iv);

private:
    void CleanKey();

    unsigned char chAesKey[WALLET_CRYPTO_KEY_SIZE];
    unsigned char chAesIV[WALLET_CRYPTO_IV_SIZE];
    bool fKeyLoaded;
};

// Encrypts a secret under the master key with the first 16 bytes of nIV as IV; for a private key nIV is the
// double SHA-256 of its public key's bytes.
bool EncryptSecret(const CKeyingMaterial& vMasterKey, const CKeyingMaterial& vchPlaintext, const uint256& nIV,
                   std::vector<unsigned char>& vchCiphertext);
// Decrypts a private key encrypted by EncryptSecret; true only when it is 32 bytes, a valid secret and the key
// of vchPubKey (in its compression).
bool DecryptKey(const CKeyingMaterial& vMasterKey, const std::vector<unsigned char>& vchCryptedSecret,
                const CPubKey& vchPubKey, CKey& key);

// Public key and encrypted secret by key id.
typedef std::map<CKeyID, std::pair<CPubKey, std::vector<unsigned char>>> CryptedKeyMap;

// A key store that can hold its private keys encrypted. A plain store behaves as CBasicKeyStore; once crypted
// it never becomes plain again, and it is locked (no master key held) or unlocked. Every operation takes the
// store's lock (cs_KeyStore, after the wallet's lock); NotifyLockStateChanged fires after it is released.
class CCryptoKeyStore : public CBasicKeyStore
{
public:
    CCryptoKeyStore() : fCryptedStore(false), fAllKeysChecked(false) {}

    bool IsCrypted() const;
    // False for a plain store.
    bool IsLocked() const;
    // Forgets the master key; a plain store without keys becomes crypted (and locked) by it.
    bool Lock();

    // Stores a key encrypted elsewhere under the master key; the wallet overrides it to write the record too.
    virtual bool AddCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret);
    // Encrypts the key while unlocked; refused while locked.
    bool AddKeyPubKey(const CKey& key, const CPubKey& pubkey) override;
    bool HaveKey(const CKeyID& address) const override;
    // Decrypts the key; fails while locked.
    bool GetKey(const CKeyID& address, CKey& keyOut) const override;
    // Answers while locked too, and for watch-only keys.
    bool GetPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const override;
    void GetKeys(std::set<CKeyID>& setAddress) const override;

    // Fired with the store after Lock, after a successful Unlock and when the wallet finishes encrypting.
    boost::signals2::signal<void(CCryptoKeyStore* store)> NotifyLockStateChanged;

protected:
    // Switches to crypted mode; false while any plain key is held.
    bool SetCrypted();
    // Encrypts every plain key under the master key and hands each to AddCryptedKey; refused for a store that
    // is crypted or holds crypted keys. Stops at the first failure, leaving the store half converted.
    bool EncryptKeys(const CKeyingMaterial& vMasterKeyIn);
    // Takes the master key if the crypted keys decrypt with it: all of them on the first unlock, then the first
    // only. A store whose keys decrypt only in part is damaged: logged, and it stays locked.
    bool Unlock(const CKeyingMaterial& vMasterKeyIn);

private:
    CryptedKeyMap mapEncryptedKeys GUARDED_BY(cs_KeyStore);
    // Empty while locked.
    CKeyingMaterial vchPlainMasterKey GUARDED_BY(cs_KeyStore);
    // When set, the plain key map is empty; when clear, so is the master key.
    bool fCryptedStore GUARDED_BY(cs_KeyStore);
    // An unlock has decrypted every crypted key once.
    bool fAllKeysChecked GUARDED_BY(cs_KeyStore);
};

#endif // CORVANE_WALLET_CRYPTER_H
