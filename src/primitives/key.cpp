#include "primitives/key.h"

#include "crypto/common.h"
#include "crypto/hmac_sha512.h"
#include "primitives/hash.h"
#include "primitives/random.h"
#include "support/cleanse.h"

#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <algorithm>
#include <cassert>
#include <iterator>

// DER private key (214 bytes), the SEC 1 ECPrivateKey with the explicit curve parameters of secp256k1:
//   offset len  bytes
//     0     3   30 81 D3          SEQUENCE of 211 bytes
//     3     3   02 01 01          version 1
//     6     2   04 20             OCTET STRING: the 32-byte secret, big-endian, at offset 8
//    40   141   A0 81 85 ...      [0] curve parameters: prime field p, a = 0, b = 7, compressed generator,
//                                 order n, cofactor 1 (kCurveParameters below)
//   176     2   A1 24             [1]
//   178     3   03 22 00          BIT STRING of 34 bytes: the 33-byte compressed public key at offset 181
// The public key is always the compressed one; a key's compression is kept by the public key that the
// wallet stores beside this form.
//
// Extended-key body (74 bytes): depth (1), parent fingerprint (4), child number big-endian (4),
// chain code (32), 0x00, secret (32).

namespace {

secp256k1_context* secp256k1_context_sign = NULL;

const unsigned char kPrivKeyPrefix[8] = {0x30, 0x81, 0xD3, 0x02, 0x01, 0x01, 0x04, 0x20};

const unsigned char kCurveParameters[141] = {
    0xA0, 0x81, 0x85, 0x30, 0x81, 0x82, 0x02, 0x01, 0x01, 0x30, 0x2C, 0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D,
    0x01, 0x01, 0x02, 0x21, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFC,
    0x2F, 0x30, 0x06, 0x04, 0x01, 0x00, 0x04, 0x01, 0x07, 0x04, 0x21, 0x02, 0x79, 0xBE, 0x66, 0x7E, 0xF9, 0xDC,
    0xBB, 0xAC, 0x55, 0xA0, 0x62, 0x95, 0xCE, 0x87, 0x0B, 0x07, 0x02, 0x9B, 0xFC, 0xDB, 0x2D, 0xCE, 0x28, 0xD9,
    0x59, 0xF2, 0x81, 0x5B, 0x16, 0xF8, 0x17, 0x98, 0x02, 0x21, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xBA, 0xAE, 0xDC, 0xE6, 0xAF, 0x48, 0xA0, 0x3B, 0xBF,
    0xD2, 0x5E, 0x8C, 0xD0, 0x36, 0x41, 0x41, 0x02, 0x01, 0x01, 0xA1, 0x24, 0x03, 0x22, 0x00};

static_assert(sizeof(kPrivKeyPrefix) + CKey::SECRET_SIZE + sizeof(kCurveParameters) +
                      CPubKey::COMPRESSED_PUBLIC_KEY_SIZE ==
                  CKey::PRIVATE_KEY_SIZE,
              "the DER export has a fixed size");

// The key BIP32 fixes for making a master key from a seed.
const unsigned char kMasterKeyHmacKey[] = {'B', 'i', 't', 'c', 'o', 'i', 'n', ' ', 's', 'e', 'e', 'd'};

// A stack buffer for secret material, locked in RAM while it lives and wiped before release.
template <size_t N> class CLockedBuffer
{
public:
    unsigned char data[N];
    CLockedBuffer() { LockObject(data); }
    ~CLockedBuffer() { UnlockObject(data); }
    CLockedBuffer(const CLockedBuffer&) = delete;
    CLockedBuffer& operator=(const CLockedBuffer&) = delete;
};

// Reads the secret of a DER private key into out, which is zero on failure. Only the prefix is read:
// the curve parameters and the public key that follow it are ignored, so both the short form written
// here and longer forms with an uncompressed public key import alike. Bytes past the sequence are allowed.
bool ParsePrivKeyDER(unsigned char out[32], const unsigned char* p, size_t nLen)
{
    std::memset(out, 0, 32);
    const unsigned char* const pend = p + nLen;
    if (pend - p < 2 || p[0] != 0x30 || (p[1] & 0x80) == 0) return false;
    const size_t nLenBytes = p[1] & 0x7F;
    p += 2;
    if (nLenBytes < 1 || nLenBytes > 2 || size_t(pend - p) < nLenBytes) return false;
    size_t nSeqLen = 0;
    for (size_t i = 0; i < nLenBytes; ++i)
        nSeqLen = (nSeqLen << 8) | *p++;
    if (size_t(pend - p) < nSeqLen) return false;
    if (pend - p < 5 || p[0] != 0x02 || p[1] != 0x01 || p[2] != 0x01 || p[3] != 0x04) return false;
    const size_t nSecretLen = p[4];
    p += 5;
    if (nSecretLen > 32 || size_t(pend - p) < nSecretLen) return false;
    std::memcpy(out + 32 - nSecretLen, p, nSecretLen);
    if (!secp256k1_ec_seckey_verify(secp256k1_context_sign, out)) {
        memory_cleanse(out, 32);
        return false;
    }
    return true;
}

// Writes a public key's serialization into a CPubKey.
CPubKey SerializePubKey(const secp256k1_pubkey& pubkey, bool fCompressed)
{
    unsigned char pub[CPubKey::PUBLIC_KEY_SIZE];
    size_t clen = sizeof(pub);
    secp256k1_ec_pubkey_serialize(secp256k1_context_sign, pub, &clen, &pubkey,
                                  fCompressed ? SECP256K1_EC_COMPRESSED : SECP256K1_EC_UNCOMPRESSED);
    CPubKey result(pub, pub + clen);
    assert(result.size() == clen);
    assert(result.IsValid());
    return result;
}

} // namespace

bool CKey::Check(const unsigned char* vch) { return secp256k1_ec_seckey_verify(secp256k1_context_sign, vch); }

void CKey::MakeNewKey(bool fCompressedIn)
{
    do {
        GetStrongRandBytes(keydata, sizeof(keydata));
    } while (!Check(keydata));
    fValid = true;
    fCompressed = fCompressedIn;
}

CPrivKey CKey::GetPrivKey() const
{
    assert(fValid);
    secp256k1_pubkey pubkey;
    int ret = secp256k1_ec_pubkey_create(secp256k1_context_sign, &pubkey, begin());
    assert(ret);
    CPrivKey privkey(PRIVATE_KEY_SIZE);
    unsigned char* p = privkey.data();
    p = std::copy(std::begin(kPrivKeyPrefix), std::end(kPrivKeyPrefix), p);
    p = std::copy(keydata, keydata + SECRET_SIZE, p);
    p = std::copy(std::begin(kCurveParameters), std::end(kCurveParameters), p);
    size_t clen = CPubKey::COMPRESSED_PUBLIC_KEY_SIZE;
    secp256k1_ec_pubkey_serialize(secp256k1_context_sign, p, &clen, &pubkey, SECP256K1_EC_COMPRESSED);
    assert(p + clen == privkey.data() + privkey.size());
    return privkey;
}

CPubKey CKey::GetPubKey() const
{
    assert(fValid);
    secp256k1_pubkey pubkey;
    int ret = secp256k1_ec_pubkey_create(secp256k1_context_sign, &pubkey, begin());
    assert(ret);
    return SerializePubKey(pubkey, fCompressed);
}

bool CKey::Sign(const uint256& hash, std::vector<unsigned char>& vchSig, uint32_t nTest) const
{
    if (!fValid) return false;
    unsigned char extra_entropy[32] = {};
    WriteLE32(extra_entropy, nTest);
    secp256k1_ecdsa_signature sig;
    int ret = secp256k1_ecdsa_sign(secp256k1_context_sign, &sig, hash.begin(), begin(),
                                   secp256k1_nonce_function_rfc6979, nTest != 0 ? extra_entropy : NULL);
    assert(ret);
    vchSig.resize(72);
    size_t nSigLen = vchSig.size();
    secp256k1_ecdsa_signature_serialize_der(secp256k1_context_sign, vchSig.data(), &nSigLen, &sig);
    vchSig.resize(nSigLen);
    return true;
}

bool CKey::SignCompact(const uint256& hash, std::vector<unsigned char>& vchSig) const
{
    if (!fValid) return false;
    secp256k1_ecdsa_recoverable_signature sig;
    int ret = secp256k1_ecdsa_sign_recoverable(secp256k1_context_sign, &sig, hash.begin(), begin(),
                                               secp256k1_nonce_function_rfc6979, NULL);
    assert(ret);
    vchSig.resize(CPubKey::COMPACT_SIGNATURE_SIZE);
    int rec = -1;
    secp256k1_ecdsa_recoverable_signature_serialize_compact(secp256k1_context_sign, &vchSig[1], &rec, &sig);
    assert(rec != -1);
    vchSig[0] = static_cast<unsigned char>(27 + rec + (fCompressed ? 4 : 0));
    return true;
}

bool CKey::VerifyPubKey(const CPubKey& pubkey) const
{
    if (pubkey.IsCompressed() != fCompressed) return false;
    // A fresh hash each time, so that a stored key pair cannot be vouched for by a replayed signature.
    static const char strText[] = "Corvane key pair check\n";
    unsigned char rnd[8];
    GetRandBytes(rnd, sizeof(rnd));
    uint256 hash;
    CHash256()
        .Write(reinterpret_cast<const unsigned char*>(strText), sizeof(strText) - 1)
        .Write(rnd, sizeof(rnd))
        .Finalize(hash.begin());
    std::vector<unsigned char> vchSig;
    Sign(hash, vchSig);
    return pubkey.Verify(hash, vchSig);
}

bool CKey::Load(const CPrivKey& privkey, const CPubKey& vchPubKey, bool fSkipCheck)
{
    if (!ParsePrivKeyDER(keydata, privkey.data(), privkey.size())) {
        fValid = false;
        return false;
    }
    fCompressed = vchPubKey.IsCompressed();
    fValid = true;
    if (fSkipCheck) return true;
    return VerifyPubKey(vchPubKey);
}

bool CKey::Derive(CKey& keyChild, ChainCode& ccChild, unsigned int nChild, const ChainCode& cc) const
{
    assert(IsValid());
    assert(IsCompressed());
    CLockedBuffer<64> out;
    if ((nChild >> 31) == 0) {
        CPubKey pubkey = GetPubKey();
        assert(pubkey.begin() + 33 == pubkey.end());
        BIP32Hash(cc, nChild, *pubkey.begin(), pubkey.begin() + 1, out.data);
    } else {
        assert(begin() + 32 == end());
        BIP32Hash(cc, nChild, 0, begin(), out.data);
    }
    std::memcpy(ccChild.begin(), out.data + 32, 32);
    std::memcpy(keyChild.keydata, keydata, sizeof(keydata));
    keyChild.fCompressed = true;
    keyChild.fValid = secp256k1_ec_seckey_tweak_add(secp256k1_context_sign, keyChild.keydata, out.data);
    if (!keyChild.fValid) memory_cleanse(keyChild.keydata, sizeof(keyChild.keydata));
    return keyChild.fValid;
}

void CExtKey::SetMaster(const unsigned char* seed, unsigned int nSeedLen)
{
    CLockedBuffer<64> out;
    CHMAC_SHA512(kMasterKeyHmacKey, sizeof(kMasterKeyHmacKey)).Write(seed, nSeedLen).Finalize(out.data);
    key.AssignSecret(out.data, out.data + 32, true);
    std::memcpy(chaincode.begin(), out.data + 32, 32);
    nDepth = 0;
    nChild = 0;
    std::memset(vchFingerprint, 0, sizeof(vchFingerprint));
}

bool CExtKey::Derive(CExtKey& out, unsigned int nChildIn) const
{
    out.nDepth = nDepth + 1;
    CKeyID id = key.GetPubKey().GetID();
    std::memcpy(out.vchFingerprint, id.begin(), 4);
    out.nChild = nChildIn;
    return key.Derive(out.key, out.chaincode, nChildIn, chaincode);
}

void CExtKey::Encode(unsigned char code[BIP32_EXTKEY_SIZE]) const
{
    assert(key.size() == 32);
    code[0] = nDepth;
    std::memcpy(code + 1, vchFingerprint, 4);
    WriteBE32(code + 5, nChild);
    std::memcpy(code + 9, chaincode.begin(), 32);
    code[41] = 0;
    std::memcpy(code + 42, key.begin(), 32);
}

void ECC_Start()
{
    assert(secp256k1_context_sign == NULL);
    secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_SIGN);
    assert(ctx != NULL);
    {
        // Blinding makes the timing and power of signing independent of the secret.
        CLockedBuffer<32> seed;
        GetRandBytes(seed.data, sizeof(seed.data));
        bool ret = secp256k1_context_randomize(ctx, seed.data);
        assert(ret);
    }
    secp256k1_context_sign = ctx;
}

void ECC_Stop()
{
    secp256k1_context* ctx = secp256k1_context_sign;
    secp256k1_context_sign = NULL;
    if (ctx) secp256k1_context_destroy(ctx);
}

bool ECC_InitSanityCheck()
{
    CKey key;
    key.MakeNewKey(true);
    CPubKey pubkey = key.GetPubKey();
    return key.VerifyPubKey(pubkey);
}
