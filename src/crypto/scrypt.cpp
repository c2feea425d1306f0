/*
 * Computes scrypt of an 80-byte input in three stages. PBKDF2 expands the input to 128 bytes, a
 * memory-hard loop mixes them as 32 little-endian words, and a second PBKDF2, salted with the
 * mixed block, condenses the result to 32 bytes. The loop first fills the scratch pad with 1024
 * successive states, then reads it back at positions that depend on the current state, so the fill
 * has to be complete before the first read. The HMAC contexts are plain structs, which lets PBKDF2
 * key one once and copy it for each further HMAC.
 */
#include "crypto/scrypt.h"

#include "crypto/common.h"
#include "support/cleanse.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cstring>

namespace {

// HMAC-SHA256 on OpenSSL's SHA-256, kept apart from the general HMAC class so that the
// proof-of-work hash depends on nothing but the dependency's digest.
struct HMAC_SHA256Context {
    SHA256_CTX ictx; // already fed the inner pad
    SHA256_CTX octx; // already fed the outer pad
};

const size_t HMAC_BLOCK_SIZE = 64;

void HMAC_SHA256_Init(HMAC_SHA256Context* ctx, const unsigned char* key, size_t keylen)
{
    unsigned char khash[SHA256_DIGEST_LENGTH];
    // A key longer than one block is replaced by its 32-byte digest. The 80-byte scrypt input
    // takes this path; a key of exactly 64 bytes is used as it is.
    if (keylen > HMAC_BLOCK_SIZE) {
        SHA256_CTX kctx;
        SHA256_Init(&kctx);
        SHA256_Update(&kctx, key, keylen);
        SHA256_Final(khash, &kctx);
        key = khash;
        keylen = sizeof(khash);
    }
    unsigned char pad[HMAC_BLOCK_SIZE];
    std::memset(pad, 0x36, sizeof(pad));
    // Bytes past the end of the key keep the bare pad value, which equals padding the key with
    // zeros to 64 bytes.
    for (size_t i = 0; i < keylen; i++)
        pad[i] ^= key[i];
    SHA256_Init(&ctx->ictx);
    SHA256_Update(&ctx->ictx, pad, sizeof(pad));

    std::memset(pad, 0x5c, sizeof(pad));
    for (size_t i = 0; i < keylen; i++)
        pad[i] ^= key[i];
    SHA256_Init(&ctx->octx);
    SHA256_Update(&ctx->octx, pad, sizeof(pad));

    memory_cleanse(khash, sizeof(khash));
    memory_cleanse(pad, sizeof(pad));
}

inline void HMAC_SHA256_Update(HMAC_SHA256Context* ctx, const unsigned char* data, size_t len)
{
    SHA256_Update(&ctx->ictx, data, len);
}

// Finishes both halves of ctx, so it must be copied or initialised again before another message.
inline void HMAC_SHA256_Final(unsigned char digest[SHA256_DIGEST_LENGTH], HMAC_SHA256Context* ctx)
{
    unsigned char ihash[SHA256_DIGEST_LENGTH];
    SHA256_Final(ihash, &ctx->ictx);
    SHA256_Update(&ctx->octx, ihash, sizeof(ihash));
    SHA256_Final(digest, &ctx->octx);
    memory_cleanse(ihash, sizeof(ihash));
}

// n must be 1 to 31: with 0 the right shift would be by 32, which is undefined.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline void QuarterRound(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d)
{
    // Each line uses the word the line before has just changed, so the four cannot be reordered.
    b ^= Rotl(a + d, 7);
    c ^= Rotl(b + a, 9);
    d ^= Rotl(c + b, 13);
    a ^= Rotl(d + c, 18);
}

/** b = Salsa20/8(b XOR in). The sixteen words are separate locals and the rounds are unrolled,
 *  so that the whole state stays in registers: this is where the proof-of-work time goes. */
inline void SalsaXor(uint32_t b[16], const uint32_t in[16])
{
    uint32_t x0 = (b[0] ^= in[0]), x1 = (b[1] ^= in[1]), x2 = (b[2] ^= in[2]), x3 = (b[3] ^= in[3]);
    uint32_t x4 = (b[4] ^= in[4]), x5 = (b[5] ^= in[5]), x6 = (b[6] ^= in[6]), x7 = (b[7] ^= in[7]);
    uint32_t x8 = (b[8] ^= in[8]), x9 = (b[9] ^= in[9]), x10 = (b[10] ^= in[10]), x11 = (b[11] ^= in[11]);
    uint32_t x12 = (b[12] ^= in[12]), x13 = (b[13] ^= in[13]), x14 = (b[14] ^= in[14]), x15 = (b[15] ^= in[15]);
#pragma GCC unroll 4
    for (int doubleRound = 0; doubleRound < 4; doubleRound++) {
        // Columns, then rows; each quarter round starts on its diagonal word.
        QuarterRound(x0, x4, x8, x12);
        QuarterRound(x5, x9, x13, x1);
        QuarterRound(x10, x14, x2, x6);
        QuarterRound(x15, x3, x7, x11);
        QuarterRound(x0, x1, x2, x3);
        QuarterRound(x5, x6, x7, x4);
        QuarterRound(x10, x11, x8, x9);
        QuarterRound(x15, x12, x13, x14);
    }
    // b still holds the input of the rounds; adding it back keeps the result from being undone by
    // running the rounds backwards.
    b[0] += x0, b[1] += x1, b[2] += x2, b[3] += x3;
    b[4] += x4, b[5] += x5, b[6] += x6, b[7] += x7;
    b[8] += x8, b[9] += x9, b[10] += x10, b[11] += x11;
    b[12] += x12, b[13] += x13, b[14] += x14, b[15] += x15;
}

/** scrypt's BlockMix for r = 1 on the two 64-byte halves of x. */
inline void BlockMix(uint32_t x[32])
{
    // The order matters: the first half takes in the old second half, then the second half takes
    // in the new first half.
    SalsaXor(x, x + 16);
    SalsaXor(x + 16, x);
}

// Must stay a power of two, because N - 1 serves as the index mask.
const int SCRYPT_N = 1024;
const size_t SCRYPT_WORDS = 32; // one 128-byte block

} // namespace

void PBKDF2_SHA256(const unsigned char* passwd, size_t passwdlen, const unsigned char* salt, size_t saltlen, uint64_t c,
                   unsigned char* buf, size_t dkLen)
{
    HMAC_SHA256Context keyed;
    HMAC_SHA256_Init(&keyed, passwd, passwdlen);
    HMAC_SHA256Context salted = keyed;
    HMAC_SHA256_Update(&salted, salt, saltlen);

    unsigned char U[SHA256_DIGEST_LENGTH];
    unsigned char T[SHA256_DIGEST_LENGTH];
    for (size_t offset = 0, i = 1; offset < dkLen; offset += sizeof(T), i++) {
        // Output blocks are numbered from 1, big-endian, after the salt: 128 bytes take blocks 1
        // to 4.
        unsigned char ivec[4];
        WriteBE32(ivec, static_cast<uint32_t>(i));
        HMAC_SHA256Context ctx = salted;
        HMAC_SHA256_Update(&ctx, ivec, sizeof(ivec));
        HMAC_SHA256_Final(U, &ctx);
        std::memcpy(T, U, sizeof(T));
        // Each further iteration hashes the previous U and folds it into T. With c = 1, as scrypt
        // calls it, the loop does not run.
        for (uint64_t j = 2; j <= c; j++) {
            ctx = keyed;
            HMAC_SHA256_Update(&ctx, U, sizeof(U));
            HMAC_SHA256_Final(U, &ctx);
            for (size_t k = 0; k < sizeof(T); k++)
                T[k] ^= U[k];
        }
        // The last block may be cut short: dkLen = 40 copies 32 bytes, then 8.
        std::memcpy(buf + offset, T, std::min(sizeof(T), dkLen - offset));
        memory_cleanse(&ctx, sizeof(ctx));
    }
    memory_cleanse(&keyed, sizeof(keyed));
    memory_cleanse(&salted, sizeof(salted));
    memory_cleanse(U, sizeof(U));
    memory_cleanse(T, sizeof(T));
}

void scrypt_1024_1_1_256_sp_generic(const unsigned char* input, unsigned char* output, unsigned char* scratchpad)
{
    const size_t INPUT_SIZE = 80;
    const size_t BLOCK_BYTES = SCRYPT_WORDS * 4;
    // Skips 0 to 63 bytes to reach a 64-byte boundary: an address that is 16 past one skips 48.
    unsigned char* V = scratchpad + (-reinterpret_cast<uintptr_t>(scratchpad) & 63);

    unsigned char B[BLOCK_BYTES];
    uint32_t X[SCRYPT_WORDS];
    PBKDF2_SHA256(input, INPUT_SIZE, input, INPUT_SIZE, 1, B, sizeof(B));
    for (size_t k = 0; k < SCRYPT_WORDS; k++)
        X[k] = ReadLE32(B + 4 * k);

    // V holds native words; it is written and read only here, through memcpy.
    for (int i = 0; i < SCRYPT_N; i++) {
        // Stored before mixing, so entry 0 is the PBKDF2 output itself.
        std::memcpy(V + i * BLOCK_BYTES, X, BLOCK_BYTES);
        BlockMix(X);
    }
    for (int i = 0; i < SCRYPT_N; i++) {
        uint32_t Vj[SCRYPT_WORDS];
        // The low ten bits of the second half's first word choose the entry: 0x12345678 gives
        // 0x278, entry 632, at byte 80896.
        std::memcpy(Vj, V + (X[16] & (SCRYPT_N - 1)) * BLOCK_BYTES, BLOCK_BYTES);
        for (size_t k = 0; k < SCRYPT_WORDS; k++)
            X[k] ^= Vj[k];
        BlockMix(X);
    }

    for (size_t k = 0; k < SCRYPT_WORDS; k++)
        WriteLE32(B + 4 * k, X[k]);
    PBKDF2_SHA256(input, INPUT_SIZE, B, sizeof(B), 1, output, 32);
}

void scrypt_1024_1_1_256(const unsigned char* input, unsigned char* output)
{
    unsigned char scratchpad[SCRYPT_SCRATCHPAD_SIZE];
    scrypt_1024_1_1_256_sp_generic(input, output, scratchpad);
}
