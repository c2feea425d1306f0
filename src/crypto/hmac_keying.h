// The steps shared by the HMAC classes (RFC 2104) over any of our hashers. Values on the
// caller's stack only; nothing is shared between threads.
#ifndef CORVANE_CRYPTO_HMAC_KEYING_H
#define CORVANE_CRYPTO_HMAC_KEYING_H

#include "support/cleanse.h"

#include <cstddef>
#include <cstring>

// Feeds the outer hasher the key block XOR 0x5c and the inner one the key block XOR 0x36. The
// key block and any hasher that saw the raw key are wiped before returning, so no copy of the
// key outlives the call.
template <typename Hash, size_t BLOCK_SIZE>
void KeyHMACHashers(Hash& outer, Hash& inner, const unsigned char* key, size_t keylen)
{
    static_assert(Hash::OUTPUT_SIZE <= BLOCK_SIZE, "a hashed key must fit the key block");
    unsigned char block[BLOCK_SIZE] = {};
    if (keylen > BLOCK_SIZE) {
        Hash keyHasher;
        keyHasher.Write(key, keylen).Finalize(block);
        memory_cleanse(&keyHasher, sizeof(keyHasher));
    } else if (keylen > 0) {
        std::memcpy(block, key, keylen);
    }
    for (unsigned char& ch : block)
        ch ^= 0x5c;
    outer.Write(block, BLOCK_SIZE);
    for (unsigned char& ch : block)
        ch ^= 0x5c ^ 0x36;
    inner.Write(block, BLOCK_SIZE);
    memory_cleanse(block, sizeof(block));
}

// The outer hash of the inner digest; the inner digest is wiped afterwards.
template <typename Hash> void FinishHMAC(Hash& outer, Hash& inner, unsigned char* hash)
{
    unsigned char digest[Hash::OUTPUT_SIZE];
    inner.Finalize(digest);
    outer.Write(digest, sizeof(digest)).Finalize(hash);
    memory_cleanse(digest, sizeof(digest));
}

#endif // CORVANE_CRYPTO_HMAC_KEYING_H
