// Helpers for the hash and keyed-hash tests: hex text, messages from text, and the digests of
// OpenSSL to compare ours with.
#ifndef CORVANE_TEST_CRYPTO_TEST_UTIL_H
#define CORVANE_TEST_CRYPTO_TEST_UTIL_H

#include "util/utilstrencodings.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

inline Bytes TextBytes(const std::string& str, size_t nRepeat = 1)
{
    Bytes v;
    for (size_t i = 0; i < nRepeat; ++i)
        v.insert(v.end(), str.begin(), str.end());
    return v;
}

inline std::string ToHex(const unsigned char* p, size_t n) { return HexStr(p, p + n); }

inline std::string ToHex(const Bytes& v) { return ToHex(v.data(), v.size()); }

// The digest of a hasher (or a keyed one, an HMAC) fed msg in pieces: the sizes in vPieces in turn, then the rest
// in one piece.
template <typename Hasher>
std::string HexDigestInPieces(Hasher hasher, const Bytes& msg, const std::vector<size_t>& vPieces)
{
    size_t nPos = 0;
    for (size_t nPiece : vPieces) {
        if (nPiece > msg.size() - nPos) nPiece = msg.size() - nPos;
        hasher.Write(msg.data() + nPos, nPiece);
        nPos += nPiece;
    }
    hasher.Write(msg.data() + nPos, msg.size() - nPos);
    unsigned char digest[Hasher::OUTPUT_SIZE];
    hasher.Finalize(digest);
    return ToHex(digest, sizeof(digest));
}

template <typename Hasher> std::string HexDigest(const Bytes& msg) { return HexDigestInPieces(Hasher(), msg, {}); }

// RIPEMD-160 came to OpenSSL 3's default provider only in 3.0.7; before that it is in the
// legacy provider, which is loaded when the default one lacks it. Null if neither has it.
inline const EVP_MD* OpenSSLRipemd160()
{
    static const EVP_MD* md = [] {
        EVP_MD* p = EVP_MD_fetch(nullptr, "RIPEMD160", nullptr);
        if (p == nullptr && OSSL_PROVIDER_load(nullptr, "legacy") != nullptr) {
            p = EVP_MD_fetch(nullptr, "RIPEMD160", nullptr);
        }
        return p;
    }();
    return md;
}

inline std::string OpenSSLHexDigest(const EVP_MD* md, const Bytes& msg)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int nLen = 0;
    if (EVP_Digest(msg.data(), msg.size(), digest, &nLen, md, nullptr) != 1) return "OpenSSL failed";
    return ToHex(digest, nLen);
}

#endif // CORVANE_TEST_CRYPTO_TEST_UTIL_H
