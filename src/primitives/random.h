// The one source of random numbers: cryptographic bytes from OpenSSL's generator, strong
// bytes for long-lived secrets (OpenSSL and the operating system hashed together), and a fast
// non-cryptographic generator for sampling decisions. Failure to get randomness ends the
// process. Every function may be called from any thread.
#ifndef CORVANE_PRIMITIVES_RANDOM_H
#define CORVANE_PRIMITIVES_RANDOM_H

#include "util/uint256.h"

#include <cstdint>

// Fills the buffer from OpenSSL's generator.
void GetRandBytes(unsigned char* buf, int num);
// Up to 32 bytes of SHA-512(OpenSSL bytes || /dev/urandom bytes), for keys and master keys.
void GetStrongRandBytes(unsigned char* buf, int num);
// Uniform in [0, nMax); 0 when nMax is 0.
uint64_t GetRand(uint64_t nMax);
int GetRandInt(int nMax);
uint256 GetRandHash();
// Draws of GetRand's kind from one buffer of OpenSSL's bytes, filled a block at a time, for a caller that needs many
// at once (a shuffle of a wallet's coins): a draw then costs no call into the generator of its own, whose locking
// and bookkeeping cost far more than the eight bytes. For one thread at a time; the buffer is wiped with the batch.
class CRandomBatch
{
public:
    CRandomBatch() = default;
    ~CRandomBatch();
    CRandomBatch(const CRandomBatch&) = delete;
    CRandomBatch& operator=(const CRandomBatch&) = delete;
    // Uniform in [0, nMax); 0 when nMax is 0.
    uint64_t Rand(uint64_t nMax);

private:
    uint64_t Next();

    unsigned char vch[4096];
    size_t nPos = sizeof(vch);
};
// Mixes the current time into OpenSSL's generator.
void RandAddSeed();
// Logs and aborts.
[[noreturn]] void RandFailure();

// The fast generator keeps its state per thread, seeded from the cryptographic generator the
// first time a thread uses it. Reseeding makes the calling thread's sequence fresh again;
// fDeterministic restarts it from the fixed state (11, 11) instead.
void seed_insecure_rand(bool fDeterministic = false);

namespace random_detail {
struct InsecureRandState {
    uint32_t nRz = 0;
    uint32_t nRw = 0;
};
// Defined here so every user reaches its thread's copy directly, without a cross-module wrapper.
inline thread_local InsecureRandState insecureRandState;
void SeedInsecureRand(InsecureRandState& state);
} // namespace random_detail

// Multiply-with-carry: two multiplications, no lock, no system call once seeded.
inline uint32_t insecure_rand()
{
    random_detail::InsecureRandState& state = random_detail::insecureRandState;
    if (state.nRz == 0) random_detail::SeedInsecureRand(state);
    state.nRz = 36969 * (state.nRz & 65535) + (state.nRz >> 16);
    state.nRw = 18000 * (state.nRw & 65535) + (state.nRw >> 16);
    return (state.nRw << 16) + state.nRz;
}

#endif // CORVANE_PRIMITIVES_RANDOM_H
