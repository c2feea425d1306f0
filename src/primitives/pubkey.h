// A secp256k1 public key in its serialized form, its identifier, and the signature checks made with it.
// A CPubKey is a plain value; Verify, CheckLowS, RecoverCompact, IsFullyValid and Decompress only read the
// process-wide verification context and may run on any thread while an ECCVerifyHandle lives.
#ifndef CORVANE_PRIMITIVES_PUBKEY_H
#define CORVANE_PRIMITIVES_PUBKEY_H

#include "primitives/hash.h"
#include "primitives/serialize.h"
#include "util/uint256.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Record form of a public key: CompactSize n, then n key bytes, n being the length the header byte implies
// (0x02/0x03: 33; 0x04/0x06/0x07: 65; anything else: 0, an invalid key written as the single byte 0x00).

// The identifier of a public key: RIPEMD-160 of SHA-256 of its bytes. A type of its own so that maps and
// destinations never mistake a key hash for a script hash.
class CKeyID : public uint160
{
public:
    CKeyID() : uint160() {}
    explicit CKeyID(const uint160& in) : uint160(in) {}
};

class CPubKey
{
public:
    static constexpr unsigned int PUBLIC_KEY_SIZE = 65;
    static constexpr unsigned int COMPRESSED_PUBLIC_KEY_SIZE = 33;
    static constexpr unsigned int COMPACT_SIGNATURE_SIZE = 65;

private:
    // The header byte alone fixes the length; bytes past it have no meaning.
    unsigned char vch[PUBLIC_KEY_SIZE];

    static unsigned int GetLen(unsigned char chHeader)
    {
        if (chHeader == 2 || chHeader == 3) return COMPRESSED_PUBLIC_KEY_SIZE;
        if (chHeader == 4 || chHeader == 6 || chHeader == 7) return PUBLIC_KEY_SIZE;
        return 0;
    }

    void Invalidate() { vch[0] = 0xFF; }

public:
    CPubKey() { Invalidate(); }

    template <typename T> CPubKey(const T pbegin, const T pend) { Set(pbegin, pend); }
    explicit CPubKey(const std::vector<unsigned char>& vchIn) { Set(vchIn.begin(), vchIn.end()); }

    // Takes the range only when its length is the one its first byte implies.
    template <typename T> void Set(const T pbegin, const T pend)
    {
        const size_t nLen = pend - pbegin;
        if (nLen == 0 || nLen != GetLen(static_cast<unsigned char>(pbegin[0]))) {
            Invalidate();
            return;
        }
        for (size_t i = 0; i < nLen; ++i)
            vch[i] = static_cast<unsigned char>(pbegin[i]);
    }

    unsigned int size() const { return GetLen(vch[0]); }
    const unsigned char* begin() const { return vch; }
    const unsigned char* end() const { return vch + size(); }
    const unsigned char& operator[](unsigned int pos) const { return vch[pos]; }

    friend bool operator==(const CPubKey& a, const CPubKey& b)
    {
        return a.vch[0] == b.vch[0] && std::memcmp(a.vch, b.vch, a.size()) == 0;
    }
    friend bool operator!=(const CPubKey& a, const CPubKey& b) { return !(a == b); }
    friend bool operator<(const CPubKey& a, const CPubKey& b)
    {
        return a.vch[0] < b.vch[0] || (a.vch[0] == b.vch[0] && std::memcmp(a.vch, b.vch, a.size()) < 0);
    }

    template <typename Stream> void Serialize(Stream& s, int, int) const
    {
        const unsigned int nLen = size();
        WriteCompactSize(s, nLen);
        s.write(reinterpret_cast<const char*>(vch), nLen);
    }

    // A record shorter than its header byte implies leaves the key invalid rather than completed with
    // whatever the key held before; an oversized record is consumed and leaves it invalid too.
    template <typename Stream> void Unserialize(Stream& s, int, int)
    {
        Invalidate();
        uint64_t nLen = ReadCompactSize(s);
        if (nLen > PUBLIC_KEY_SIZE) {
            char chDiscard;
            while (nLen-- > 0)
                s.read(&chDiscard, 1);
            return;
        }
        unsigned char buf[PUBLIC_KEY_SIZE];
        s.read(reinterpret_cast<char*>(buf), nLen);
        if (nLen == 0 || nLen < GetLen(buf[0])) return;
        std::memcpy(vch, buf, nLen);
    }

    CKeyID GetID() const { return CKeyID(Hash160(begin(), end())); }

    bool IsValid() const { return size() > 0; }
    bool IsCompressed() const { return size() == COMPRESSED_PUBLIC_KEY_SIZE; }
    // Whether the bytes are a point on the curve, not only a well-formed header and length.
    bool IsFullyValid() const;

    // Checks a DER signature (no hash-type byte) over the hash. Tolerant of the encodings that the
    // consensus rules have always accepted, and of a high S.
    bool Verify(const uint256& hash, const std::vector<unsigned char>& vchSig) const;
    // Whether S lies in the lower half of the group order, under the same tolerant parse.
    static bool CheckLowS(const std::vector<unsigned char>& vchSig);
    // Becomes the key that made the 65-byte compact signature of the hash.
    bool RecoverCompact(const uint256& hash, const std::vector<unsigned char>& vchSig);
    // Rewrites a valid key in its 65-byte uncompressed form.
    bool Decompress();
};

// Owns a reference to the verification context, which lives while any handle does. Start-up holds one
// for the life of the node; handles are made and released on one thread while no check runs.
class ECCVerifyHandle
{
    static int refcount;

public:
    ECCVerifyHandle();
    ~ECCVerifyHandle();
    ECCVerifyHandle(const ECCVerifyHandle&) = delete;
    ECCVerifyHandle& operator=(const ECCVerifyHandle&) = delete;
};

#endif // CORVANE_PRIMITIVES_PUBKEY_H
