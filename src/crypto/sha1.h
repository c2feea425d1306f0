// Incremental SHA-1: write bytes in pieces of any size, then take the 20-byte digest.
// A hasher is a fixed-size value that never allocates; use each one from one thread at a time.
#ifndef CORVANE_CRYPTO_SHA1_H
#define CORVANE_CRYPTO_SHA1_H

#include "crypto/blockhasher.h"

#include <cstddef>
#include <cstdint>

class CSHA1 : public CBlockHasher<CSHA1, uint32_t, 5, true>
{
};

extern template class CBlockHasher<CSHA1, uint32_t, 5, true>;

#endif // CORVANE_CRYPTO_SHA1_H
