// Incremental SHA-256: write bytes in pieces of any size, then take the 32-byte digest.
// A hasher is a fixed-size value that never allocates; use each one from one thread at a time.
#ifndef CORVANE_CRYPTO_SHA256_H
#define CORVANE_CRYPTO_SHA256_H

#include <cstddef>
#include <cstdint>

class CSHA256
{
private:
    uint32_t state[8];
    unsigned char buffer[64];
    uint64_t nBytes; // everything written since the last reset, padding included

public:
    static constexpr size_t OUTPUT_SIZE = 32;

    CSHA256();
    CSHA256& Write(const unsigned char* data, size_t len);
    // Leaves the hasher spent: it now holds the padded message, so Reset before hashing again.
    void Finalize(unsigned char hash[OUTPUT_SIZE]);
    CSHA256& Reset();
};

// SHA-256 of the SHA-256 of each of nCount messages, 32 bytes per message into pDigests in message order: the
// digests that hashing each message alone gives, computed several messages at a time, which is much faster for
// many short messages such as the transactions of a block.
void SHA256DMany(const unsigned char* const pMessages[], const size_t pLengths[], size_t nCount,
                 unsigned char* pDigests);

#endif // CORVANE_CRYPTO_SHA256_H
