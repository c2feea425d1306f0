// Incremental RIPEMD-160: write bytes in pieces of any size, then take the 20-byte digest.
// A hasher is a fixed-size value that never allocates; use each one from one thread at a time.
#ifndef CORVANE_CRYPTO_RIPEMD160_H
#define CORVANE_CRYPTO_RIPEMD160_H

#include "crypto/blockhasher.h"

#include <cstddef>
#include <cstdint>

class CRIPEMD160 : public CBlockHasher<CRIPEMD160, uint32_t, 5, false>
{
};

extern template class CBlockHasher<CRIPEMD160, uint32_t, 5, false>;

#endif // CORVANE_CRYPTO_RIPEMD160_H
