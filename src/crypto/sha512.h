// Incremental SHA-512: write bytes in pieces of any size, then take the 64-byte digest.
// A hasher is a fixed-size value that never allocates; use each one from one thread at a time.
#ifndef CORVANE_CRYPTO_SHA512_H
#define CORVANE_CRYPTO_SHA512_H

#include <cstddef>
#include <cstdint>

class CSHA512
{
private:
    uint64_t state[8];
    unsigned char buffer[128];
    uint64_t nBytes; // everything written since the last reset, padding included

public:
    static constexpr size_t OUTPUT_SIZE = 64;

    CSHA512();
    CSHA512& Write(const unsigned char* data, size_t len);
    // Leaves the hasher spent: it now holds the padded message, so Reset before hashing again.
    void Finalize(unsigned char hash[OUTPUT_SIZE]);
    CSHA512& Reset();
};

#endif // CORVANE_CRYPTO_SHA512_H
