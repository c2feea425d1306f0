// secp256k1 private keys, the process-wide signing context they use, and extended keys for hierarchical
// derivation. Keys are values owned by one thread at a time; after ECC_Start the context is only read, so
// different keys sign and derive at once without a lock.
#ifndef CORVANE_PRIMITIVES_KEY_H
#define CORVANE_PRIMITIVES_KEY_H

#include "primitives/pubkey.h"
#include "support/allocators/secure.h"
#include "support/lockedpool.h"
#include "util/uint256.h"

#include <cstdint>
#include <cstring>
#include <vector>

// A private key in the DER form that wallet key records hold.
typedef std::vector<unsigned char, secure_allocator<unsigned char>> CPrivKey;

// The 32-byte chain code of key derivation.
typedef uint256 ChainCode;

class CKey
{
public:
    static constexpr unsigned int SECRET_SIZE = 32;
    // Every key exports to this many DER bytes, whatever its compression.
    static constexpr unsigned int PRIVATE_KEY_SIZE = 214;

private:
    bool fValid;      // the secret is non-zero and below the group order
    bool fCompressed; // the public key is used in its 33-byte form
    // Locked in RAM for the key's whole life and wiped before release.
    unsigned char keydata[SECRET_SIZE];

public:
    CKey() : fValid(false), fCompressed(false) { LockObject(keydata); }
    CKey(const CKey& other) : fValid(other.fValid), fCompressed(other.fCompressed)
    {
        LockObject(keydata);
        std::memcpy(keydata, other.keydata, sizeof(keydata));
    }
    CKey& operator=(const CKey& other)
    {
        fValid = other.fValid;
        fCompressed = other.fCompressed;
        std::memcpy(keydata, other.keydata, sizeof(keydata));
        return *this;
    }
    ~CKey() { UnlockObject(keydata); }

    friend bool operator==(const CKey& a, const CKey& b)
    {
        return a.fCompressed == b.fCompressed && a.size() == b.size() &&
               std::memcmp(a.keydata, b.keydata, a.size()) == 0;
    }

    // Takes a 32-byte range that is a valid secret; anything else leaves the key invalid.
    template <typename T> void AssignSecret(const T pbegin, const T pend, bool fCompressedIn)
    {
        if (size_t(pend - pbegin) != sizeof(keydata) || !Check(&pbegin[0])) {
            fValid = false;
            return;
        }
        std::memcpy(keydata, &pbegin[0], sizeof(keydata));
        fValid = true;
        fCompressed = fCompressedIn;
    }

    unsigned int size() const { return fValid ? SECRET_SIZE : 0; }
    const unsigned char* begin() const { return keydata; }
    const unsigned char* end() const { return keydata + size(); }

    bool IsValid() const { return fValid; }
    bool IsCompressed() const { return fCompressed; }

    // Whether 32 big-endian bytes are a valid secret: non-zero and below the group order.
    static bool Check(const unsigned char* vch);

    // A fresh secret from the strong generator.
    void MakeNewKey(bool fCompressedIn);

    // The DER export; the key must be valid.
    CPrivKey GetPrivKey() const;
    // The public key in this key's compression; the key must be valid.
    CPubKey GetPubKey() const;

    // DER ECDSA signature of the hash with an RFC 6979 nonce, S always low. A non-zero nTest mixes extra
    // data into the nonce (tests only). False, with vchSig untouched, for an invalid key.
    bool Sign(const uint256& hash, std::vector<unsigned char>& vchSig, uint32_t nTest = 0) const;
    // 65-byte recoverable signature: header 27 + recovery id (+4 when compressed), then R and S.
    bool SignCompact(const uint256& hash, std::vector<unsigned char>& vchSig) const;

    // The child key and chain code of number nChild (hardened from bit 31 up); false when the child
    // would be an invalid secret. The key must be valid and compressed.
    bool Derive(CKey& keyChild, ChainCode& ccChild, unsigned int nChild, const ChainCode& cc) const;

    // Whether pubkey belongs to this key, in the same compression.
    bool VerifyPubKey(const CPubKey& pubkey) const;

    // Imports a DER private key stored beside its public key, whose compression the key takes. Unless
    // fSkipCheck, the public key must belong to the secret.
    bool Load(const CPrivKey& privkey, const CPubKey& vchPubKey, bool fSkipCheck = false);
};

// Size of the extended-key body: BIP32's serialization without its 4-byte version prefix.
static constexpr unsigned int BIP32_EXTKEY_SIZE = 74;

// An extended private key after BIP32: a compressed key, its chain code and its place in the tree.
struct CExtKey {
    unsigned char nDepth = 0;
    unsigned char vchFingerprint[4] = {}; // first 4 bytes of the parent's key identifier
    unsigned int nChild = 0;
    ChainCode chaincode;
    CKey key;

    friend bool operator==(const CExtKey& a, const CExtKey& b)
    {
        return a.nDepth == b.nDepth && std::memcmp(a.vchFingerprint, b.vchFingerprint, 4) == 0 &&
               a.nChild == b.nChild && a.chaincode == b.chaincode && a.key == b.key;
    }

    // The master key of a seed. A seed whose digest is no valid secret leaves the key invalid.
    void SetMaster(const unsigned char* seed, unsigned int nSeedLen);
    bool Derive(CExtKey& out, unsigned int nChild) const;
    // Writes the 74-byte body; the key must be valid.
    void Encode(unsigned char code[BIP32_EXTKEY_SIZE]) const;
};

// Creates the signing context and blinds it with fresh randomness; once, before any key is used.
void ECC_Start();
// Destroys the signing context; harmless when there is none.
void ECC_Stop();
// Signs with a new key and checks the signature: whether the elliptic-curve code works on this build.
bool ECC_InitSanityCheck();

#endif // CORVANE_PRIMITIVES_KEY_H
