#include "primitives/pubkey.h"

#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <cassert>
#include <cstring>

namespace {

// Exists while any ECCVerifyHandle lives; only read in between, so checks need no lock.
secp256k1_context* secp256k1_context_verify = NULL;

// Reads the tag and length of one INTEGER of a signature at pos and leaves pos at its content. Lengths
// in long form may carry leading zero bytes and need not be minimal, as the consensus rules have always
// allowed.
bool ReadLaxIntegerHeader(const unsigned char* input, size_t nInputLen, size_t& pos, size_t& nContentLen)
{
    if (pos == nInputLen || input[pos] != 0x02) return false;
    ++pos;
    if (pos == nInputLen) return false;
    const unsigned char chLen = input[pos++];
    if (chLen < 0x80) {
        nContentLen = chLen;
    } else {
        size_t nLenBytes = chLen - 0x80;
        if (nLenBytes > nInputLen - pos) return false;
        while (nLenBytes > 0 && input[pos] == 0) {
            ++pos;
            --nLenBytes;
        }
        if (nLenBytes >= sizeof(uint64_t)) return false;
        nContentLen = 0;
        for (; nLenBytes > 0; --nLenBytes)
            nContentLen = (nContentLen << 8) | input[pos++];
    }
    return nContentLen <= nInputLen - pos;
}

// Copies an integer's content right-aligned into 32 bytes, dropping leading zeros and reading the
// first byte as unsigned whatever its top bit. False when more than 32 significant bytes remain.
bool CopyScalar(const unsigned char* p, size_t nLen, unsigned char out[32])
{
    while (nLen > 0 && *p == 0) {
        ++p;
        --nLen;
    }
    if (nLen > 32) return false;
    std::memcpy(out + 32 - nLen, p, nLen);
    return true;
}

// The signature parser of the consensus rules: it accepts what old signers wrote (any sequence length,
// long-form and padded integer lengths, negative-looking integers, trailing bytes) and turns R or S out
// of range into the zero signature, which parses but never verifies. Allocates nothing.
bool ParseLaxDERSignature(secp256k1_ecdsa_signature& sig, const unsigned char* input, size_t nInputLen)
{
    unsigned char compact[64] = {};
    secp256k1_ecdsa_signature_parse_compact(secp256k1_context_verify, &sig, compact);

    if (nInputLen < 2 || input[0] != 0x30) return false;
    size_t pos = 1;
    const unsigned char chSeqLen = input[pos++];
    if (chSeqLen >= 0x80) {
        // The sequence length is skipped, never compared with anything.
        const size_t nLenBytes = chSeqLen - 0x80;
        if (nLenBytes > nInputLen - pos) return false;
        pos += nLenBytes;
    }

    size_t nRLen, nSLen;
    if (!ReadLaxIntegerHeader(input, nInputLen, pos, nRLen)) return false;
    const size_t nRPos = pos;
    pos += nRLen;
    if (!ReadLaxIntegerHeader(input, nInputLen, pos, nSLen)) return false;
    const size_t nSPos = pos;

    bool fOverflow = !CopyScalar(input + nRPos, nRLen, compact) || !CopyScalar(input + nSPos, nSLen, compact + 32);
    if (!fOverflow) fOverflow = !secp256k1_ecdsa_signature_parse_compact(secp256k1_context_verify, &sig, compact);
    if (fOverflow) {
        std::memset(compact, 0, sizeof(compact));
        secp256k1_ecdsa_signature_parse_compact(secp256k1_context_verify, &sig, compact);
    }
    return true;
}

// The points of the keys this thread verified with last. Turning a compressed key into a point takes a square root,
// about a sixth of a verification, and blocks spend to the same keys again and again (stakers, change, busy
// addresses). A slot holds a key's whole encoding, so a hit is the very key; slots are picked by key bytes that
// are uniform for real keys, and a crowded slot only costs the parse it would have cost anyway.
class CParsedKeyCache
{
public:
    bool Parse(secp256k1_pubkey& point, const unsigned char* pch, unsigned int nSize)
    {
        CSlot& slot = vSlots[Slot(pch, nSize)];
        if (slot.nSize == nSize && std::memcmp(slot.vch, pch, nSize) == 0) {
            point = slot.point;
            return true;
        }
        if (!secp256k1_ec_pubkey_parse(secp256k1_context_verify, &point, pch, nSize)) return false;
        std::memcpy(slot.vch, pch, nSize);
        slot.nSize = nSize;
        slot.point = point;
        return true;
    }

private:
    static const size_t SLOTS = 256;
    struct CSlot {
        unsigned int nSize = 0; // 0: empty
        unsigned char vch[CPubKey::PUBLIC_KEY_SIZE];
        secp256k1_pubkey point;
    };

    // The second byte starts the x coordinate of every valid encoding; mixed with the size so that a key's
    // compressed and uncompressed forms take different slots.
    static size_t Slot(const unsigned char* pch, unsigned int nSize) { return (pch[1] ^ pch[2] ^ nSize) % SLOTS; }

    CSlot vSlots[SLOTS];
};

// Per thread, so that a lookup takes no lock: about 34 KiB each, cleared with the thread.
thread_local CParsedKeyCache parsedKeys;

} // namespace

bool CPubKey::IsFullyValid() const
{
    if (!IsValid()) return false;
    secp256k1_pubkey pubkey;
    return secp256k1_ec_pubkey_parse(secp256k1_context_verify, &pubkey, vch, size());
}

bool CPubKey::Verify(const uint256& hash, const std::vector<unsigned char>& vchSig) const
{
    if (!IsValid()) return false;
    secp256k1_pubkey pubkey;
    if (!parsedKeys.Parse(pubkey, vch, size())) return false;
    if (vchSig.empty()) return false;
    secp256k1_ecdsa_signature sig;
    if (!ParseLaxDERSignature(sig, vchSig.data(), vchSig.size())) return false;
    // libsecp256k1 verifies only low-S signatures; the low-S rule is the script engine's, not ours.
    secp256k1_ecdsa_signature_normalize(secp256k1_context_verify, &sig, &sig);
    return secp256k1_ecdsa_verify(secp256k1_context_verify, &sig, hash.begin(), &pubkey);
}

bool CPubKey::CheckLowS(const std::vector<unsigned char>& vchSig)
{
    secp256k1_ecdsa_signature sig;
    if (!ParseLaxDERSignature(sig, vchSig.data(), vchSig.size())) return false;
    return !secp256k1_ecdsa_signature_normalize(secp256k1_context_verify, NULL, &sig);
}

bool CPubKey::RecoverCompact(const uint256& hash, const std::vector<unsigned char>& vchSig)
{
    if (vchSig.size() != COMPACT_SIGNATURE_SIZE) return false;
    // Header 27 + recovery id, plus 4 for a compressed key. Other header values are read by the same
    // arithmetic, not refused: messages signed so far are checked this way.
    const int nHeader = vchSig[0] - 27;
    const int nRecId = nHeader & 3;
    const bool fComp = (nHeader & 4) != 0;
    secp256k1_ecdsa_recoverable_signature sig;
    if (!secp256k1_ecdsa_recoverable_signature_parse_compact(secp256k1_context_verify, &sig, &vchSig[1], nRecId))
        return false;
    secp256k1_pubkey pubkey;
    if (!secp256k1_ecdsa_recover(secp256k1_context_verify, &pubkey, &sig, hash.begin())) return false;
    unsigned char pub[PUBLIC_KEY_SIZE];
    size_t nPubLen = sizeof(pub);
    secp256k1_ec_pubkey_serialize(secp256k1_context_verify, pub, &nPubLen, &pubkey,
                                  fComp ? SECP256K1_EC_COMPRESSED : SECP256K1_EC_UNCOMPRESSED);
    Set(pub, pub + nPubLen);
    return true;
}

bool CPubKey::Decompress()
{
    if (!IsValid()) return false;
    secp256k1_pubkey pubkey;
    if (!secp256k1_ec_pubkey_parse(secp256k1_context_verify, &pubkey, vch, size())) return false;
    unsigned char pub[PUBLIC_KEY_SIZE];
    size_t nPubLen = sizeof(pub);
    secp256k1_ec_pubkey_serialize(secp256k1_context_verify, pub, &nPubLen, &pubkey, SECP256K1_EC_UNCOMPRESSED);
    Set(pub, pub + nPubLen);
    return true;
}

int ECCVerifyHandle::refcount = 0;

ECCVerifyHandle::ECCVerifyHandle()
{
    if (refcount == 0) {
        assert(secp256k1_context_verify == NULL);
        secp256k1_context_verify = secp256k1_context_create(SECP256K1_CONTEXT_VERIFY);
        assert(secp256k1_context_verify != NULL);
    }
    refcount++;
}

ECCVerifyHandle::~ECCVerifyHandle()
{
    refcount--;
    if (refcount == 0) {
        assert(secp256k1_context_verify != NULL);
        secp256k1_context_destroy(secp256k1_context_verify);
        secp256k1_context_verify = NULL;
    }
}
