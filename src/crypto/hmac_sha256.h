// HMAC-SHA256 (RFC 2104) over our own SHA-256. An object is keyed once, fed, and finalised once;
// it keeps no copy of the key. A plain value: use each one from one thread at a time.
#ifndef CORVANE_CRYPTO_HMAC_SHA256_H
#define CORVANE_CRYPTO_HMAC_SHA256_H

#include "crypto/sha256.h"

#include <cstddef>

class CHMAC_SHA256
{
private:
    CSHA256 outer; // fed the outer pad
    CSHA256 inner; // fed the inner pad, then the message

public:
    static constexpr size_t OUTPUT_SIZE = 32;

    // Any key length, 0 included.
    CHMAC_SHA256(const unsigned char* key, size_t keylen);
    CHMAC_SHA256& Write(const unsigned char* data, size_t len)
    {
        inner.Write(data, len);
        return *this;
    }
    void Finalize(unsigned char hash[OUTPUT_SIZE]);
};

#endif // CORVANE_CRYPTO_HMAC_SHA256_H
