// Incremental SHA-256: write bytes in pieces of any size, then take the 32-byte digest.
// A hasher is a fixed-size value that never allocates; use each one from one thread at a time.
#ifndef CORVANE_CRYPTO_SHA256_H
#define CORVANE_CRYPTO_SHA256_H

#include "crypto/blockhasher.h"

#include <cstddef>
#include <cstdint>

class CSHA256 : public CBlockHasher<CSHA256, uint32_t, 8, true>
{
};

extern template class CBlockHasher<CSHA256, uint32_t, 8, true>;

// SHA-256 of the SHA-256 of each of nCount messages, 32 bytes per message into pDigests in message order: the
// digests that hashing each message alone gives, computed several messages at a time, which is much faster for
// many short messages such as the transactions of a block.
void SHA256DMany(const unsigned char* const pMessages[], const size_t pLengths[], size_t nCount,
                 unsigned char* pDigests);

#endif // CORVANE_CRYPTO_SHA256_H
