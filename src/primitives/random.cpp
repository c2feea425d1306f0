/*
 * Draws random bytes from OpenSSL's generator and turns them into ranged integers, hashes,
 * key-grade bytes and seeds for the fast per-thread generator. Draws end in GetRandBytes, which
 * ends the process on failure, so callers get no error to check. GetStrongRandBytes also hashes in
 * bytes read from the operating system, and the ranged draws share one rejection loop fed either
 * by single calls or by a batch buffer.
 */
#include "primitives/random.h"

#include "crypto/sha512.h"
#include "support/cleanse.h"
#include "util/logging.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Prepares OpenSSL (without its configuration file) and feeds its generator once, before main.
class CInit
{
public:
    CInit()
    {
        // Must come before the seeding below, since the first other OpenSSL call would set the
        // library up with its defaults.
        OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
        RandAddSeed();
    }
} instance_of_cinit;

const int NUM_OS_RANDOM_BYTES = 32;

void GetOSRandom(unsigned char* ent32)
{
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd == -1) RandFailure();
    int nHave = 0;
    do {
        ssize_t n = read(fd, ent32 + nHave, NUM_OS_RANDOM_BYTES - nHave);
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 bytes counts as failure too, so a partly filled buffer is never handed back.
        // An interrupted read is retried above with nHave unchanged.
        if (n <= 0 || n + nHave > NUM_OS_RANDOM_BYTES) {
            close(fd);
            RandFailure();
        }
        nHave += n;
    } while (nHave < NUM_OS_RANDOM_BYTES);
    close(fd);
}

} // namespace

void RandFailure()
{
    LogPrintf("Failed to read randomness, aborting\n");
    abort();
}

void RandAddSeed()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    int64_t nCounter = int64_t(tv.tv_sec) * 1000000 + tv.tv_usec;
    // The last argument credits the clock with only 1.5 bytes of entropy, because a time is
    // largely predictable.
    RAND_add(&nCounter, sizeof(nCounter), 1.5);
    memory_cleanse(&nCounter, sizeof(nCounter));
}

void GetRandBytes(unsigned char* buf, int num)
{
    if (RAND_bytes(buf, num) != 1) RandFailure();
}

void GetStrongRandBytes(unsigned char* out, int num)
{
    assert(num <= 32);
    CSHA512 hasher;
    unsigned char buf[64];

    RandAddSeed();
    GetRandBytes(buf, 32);
    hasher.Write(buf, 32);

    // Reuses the first half of buf, which is possible only because the OpenSSL bytes are already
    // in the hasher.
    GetOSRandom(buf);
    hasher.Write(buf, 32);

    hasher.Finalize(buf);
    std::memcpy(out, buf, num);
    memory_cleanse(buf, 64);
}

namespace {

// Uniform in [0, nMax) from fnDraw's uniform 64-bit values; 0 when nMax is 0.
template <typename Draw> uint64_t UniformBelow(uint64_t nMax, Draw fnDraw)
{
    // Also keeps the division below from dividing by zero.
    if (nMax == 0) return 0;
    // The largest multiple of nMax not above the range: draws at or beyond it are redrawn,
    // so the modulo below is unbiased.
    const uint64_t nRange = (std::numeric_limits<uint64_t>::max() / nMax) * nMax;
    uint64_t nRand = 0;
    do {
        nRand = fnDraw();
    } while (nRand >= nRange);
    // With nMax 10 the range ends at 18446744073709551610, so the top six 64-bit values are
    // redrawn and each remainder is equally likely.
    return nRand % nMax;
}

} // namespace

uint64_t GetRand(uint64_t nMax)
{
    return UniformBelow(nMax, []() {
        uint64_t nRand = 0;
        GetRandBytes(reinterpret_cast<unsigned char*>(&nRand), sizeof(nRand));
        return nRand;
    });
}

CRandomBatch::~CRandomBatch() { memory_cleanse(vch, sizeof(vch)); }

uint64_t CRandomBatch::Next()
{
    // nPos starts at the buffer's end, so the first draw fills it; one fill of 4096 bytes serves
    // 512 draws.
    if (nPos + sizeof(uint64_t) > sizeof(vch)) {
        GetRandBytes(vch, sizeof(vch));
        nPos = 0;
    }
    uint64_t nRand = 0;
    std::memcpy(&nRand, vch + nPos, sizeof(nRand));
    nPos += sizeof(nRand);
    return nRand;
}

uint64_t CRandomBatch::Rand(uint64_t nMax)
{
    return UniformBelow(nMax, [this]() { return Next(); });
}

int GetRandInt(int nMax) { return GetRand(nMax); }

uint256 GetRandHash()
{
    uint256 hash;
    GetRandBytes(hash.begin(), hash.size());
    return hash;
}

namespace random_detail {

void SeedInsecureRand(InsecureRandState& state)
{
    // 0 and these two values are fixed points of the two recurrences.
    uint32_t nTmp;
    do {
        GetRandBytes(reinterpret_cast<unsigned char*>(&nTmp), 4);
    } while (nTmp == 0 || nTmp == 0x9068ffff);
    // A nonzero nRz also marks the state as seeded, as insecure_rand seeds again whenever it finds
    // 0 there.
    state.nRz = nTmp;
    do {
        GetRandBytes(reinterpret_cast<unsigned char*>(&nTmp), 4);
    } while (nTmp == 0 || nTmp == 0x464fffff);
    state.nRw = nTmp;
}

} // namespace random_detail

void seed_insecure_rand(bool fDeterministic)
{
    random_detail::InsecureRandState& state = random_detail::insecureRandState;
    if (fDeterministic) {
        // Touches the calling thread's state only. From here the first insecure_rand gives nRz
        // 406659 and nRw 198000, and returns 91632771.
        state.nRz = state.nRw = 11;
    } else {
        random_detail::SeedInsecureRand(state);
    }
}
