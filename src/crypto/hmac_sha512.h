// HMAC-SHA512 (RFC 2104) over our own SHA-512. An object is keyed once, fed, and finalised once;
// it keeps no copy of the key. A plain value: use each one from one thread at a time.
#ifndef CORVANE_CRYPTO_HMAC_SHA512_H
#define CORVANE_CRYPTO_HMAC_SHA512_H

#include "crypto/sha512.h"

#include <cstddef>

class CHMAC_SHA512
{
private:
    CSHA512 outer; // fed the outer pad
    CSHA512 inner; // fed the inner pad, then the message

public:
    static constexpr size_t OUTPUT_SIZE = 64;

    // Any key length, 0 included.
    CHMAC_SHA512(const unsigned char* key, size_t keylen);
    CHMAC_SHA512& Write(const unsigned char* data, size_t len)
    {
        inner.Write(data, len);
        return *this;
    }
    void Finalize(unsigned char hash[OUTPUT_SIZE]);
};

#endif // CORVANE_CRYPTO_HMAC_SHA512_H
