// Incremental SHA-1: write bytes in pieces of any size, then take the 20-byte digest.
// A hasher is a fixed-size value that never allocates; use each one from one thread at a time.
#ifndef CORVANE_CRYPTO_SHA1_H
#define CORVANE_CRYPTO_SHA1_H

#include <cstddef>
#include <cstdint>

class CSHA1
{
private:
    uint32_t state[5];
    unsigned char buffer[64];
    uint64_t nBytes; // everything written so far, padding included

public:
    static constexpr size_t OUTPUT_SIZE = 20;

    CSHA1();
    CSHA1& Write(const unsigned char* data, size_t len);
    // Leaves the hasher spent: it now holds the padded message. Hash again with a new hasher.
    void Finalize(unsigned char hash[OUTPUT_SIZE]);
};

#endif // CORVANE_CRYPTO_SHA1_H
