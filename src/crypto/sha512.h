// Incremental SHA-512: write bytes in pieces of any size, then take the 64-byte digest.
// A hasher is a fixed-size value that never allocates; use each one from one thread at a time.
#ifndef CORVANE_CRYPTO_SHA512_H
#define CORVANE_CRYPTO_SHA512_H

#include "crypto/blockhasher.h"

#include <cstddef>
#include <cstdint>

class CSHA512 : public CBlockHasher<CSHA512, uint64_t, 8, true>
{
};

extern template class CBlockHasher<CSHA512, uint64_t, 8, true>;

#endif // CORVANE_CRYPTO_SHA512_H
