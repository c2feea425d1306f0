// Incremental RIPEMD-160: write bytes in pieces of any size, then take the 20-byte digest.
// A hasher is a fixed-size value that never allocates; use each one from one thread at a time.
#ifndef CORVANE_CRYPTO_RIPEMD160_H
#define CORVANE_CRYPTO_RIPEMD160_H

#include <cstddef>
#include <cstdint>

class CRIPEMD160
{
private:
    uint32_t state[5];
    unsigned char buffer[64];
    uint64_t nBytes; // everything written so far, padding included

public:
    static constexpr size_t OUTPUT_SIZE = 20;

    CRIPEMD160();
    CRIPEMD160& Write(const unsigned char* data, size_t len);
    // Leaves the hasher spent: it now holds the padded message. Hash again with a new hasher.
    void Finalize(unsigned char hash[OUTPUT_SIZE]);
};

#endif // CORVANE_CRYPTO_RIPEMD160_H
