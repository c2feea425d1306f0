// HMAC (RFC 2104) over any of our block hashers: keyed once, fed, and finalised once; it keeps no
// copy of the key. A plain value: use each one from one thread at a time.
#ifndef CORVANE_CRYPTO_HMAC_H
#define CORVANE_CRYPTO_HMAC_H

#include "support/cleanse.h"

#include <cstddef>
#include <cstring>

// Hash is the hasher, BLOCK_SIZE its block in bytes, which is also the size of the key block.
template <typename Hash, size_t BLOCK_SIZE> class CHMAC
{
private:
    Hash outer; // fed the outer pad
    Hash inner; // fed the inner pad, then the message

public:
    static constexpr size_t OUTPUT_SIZE = Hash::OUTPUT_SIZE;
    static_assert(OUTPUT_SIZE <= BLOCK_SIZE, "a hashed key must fit the key block");

    // Any key length, 0 included. Feeds the outer hasher the key block XOR 0x5c and the inner one
    // the key block XOR 0x36. The key block and any hasher that saw the raw key are wiped before
    // returning, so no copy of the key outlives the call.
    CHMAC(const unsigned char* key, size_t keylen)
    {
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

    CHMAC& Write(const unsigned char* data, size_t len)
    {
        inner.Write(data, len);
        return *this;
    }

    // The outer hash of the inner digest; the inner digest is wiped afterwards.
    void Finalize(unsigned char hash[OUTPUT_SIZE])
    {
        unsigned char digest[OUTPUT_SIZE];
        inner.Finalize(digest);
        outer.Write(digest, sizeof(digest)).Finalize(hash);
        memory_cleanse(digest, sizeof(digest));
    }
};

#endif // CORVANE_CRYPTO_HMAC_H
