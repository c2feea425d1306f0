#include "crypto/aes.h"

#include "support/cleanse.h"

#include <climits>
#include <cstring>

// The cipher works on all 16 bytes of a block at once in eight 16-bit slices (see AES_state).
// Nothing here indexes memory or branches on key or data: every block runs the same sequence
// of word operations, so the time taken says nothing about what was encrypted or with what key.
// The S-box is computed, not looked up: inversion in GF(2^8) as a^254, then the affine map.

namespace {

/** Degrees 14..8 of p folded down by x^8 = x^4 + x^3 + x + 1, the AES field polynomial. */
inline void Reduce(uint16_t r[8], uint16_t p[15])
{
#pragma GCC unroll 8
    for (int k = 14; k >= 8; k--) {
        p[k - 4] ^= p[k];
        p[k - 5] ^= p[k];
        p[k - 7] ^= p[k];
        p[k - 8] ^= p[k];
    }
#pragma GCC unroll 8
    for (int b = 0; b < 8; b++)
        r[b] = p[b];
}

/** r = a * b in GF(2^8), sixteen bytes at once. r may alias a or b. */
inline void Multiply(uint16_t r[8], const uint16_t a[8], const uint16_t b[8])
{
    uint16_t p[15] = {0};
#pragma GCC unroll 8
    for (int i = 0; i < 8; i++) {
#pragma GCC unroll 8
        for (int j = 0; j < 8; j++)
            p[i + j] ^= a[i] & b[j];
    }
    Reduce(r, p);
}

/** r = a^(2^n). Squaring is linear over GF(2): each bit moves to twice its degree. r may alias a. */
inline void SquareTimes(uint16_t r[8], const uint16_t a[8], int n)
{
    uint16_t t[8];
    std::memcpy(t, a, sizeof(t));
    for (int round = 0; round < n; round++) {
        uint16_t p[15] = {0};
#pragma GCC unroll 8
        for (int b = 0; b < 8; b++)
            p[2 * b] = t[b];
        Reduce(t, p);
    }
    std::memcpy(r, t, sizeof(t));
}

/** r = a^254 = a^-1 (and 0 for 0), with four multiplications. */
inline void Invert(uint16_t r[8], const uint16_t a[8])
{
    uint16_t a2[8], a3[8], a12[8], t[8];
    SquareTimes(a2, a, 1);
    Multiply(a3, a2, a);
    SquareTimes(a12, a3, 2);
    Multiply(t, a12, a3); // a^15
    SquareTimes(t, t, 4); // a^240
    Multiply(t, t, a12);  // a^252
    Multiply(r, t, a2);   // a^254
}

/** All-ones when bit b of the constant c is set: the constant-term of the affine maps. */
inline uint16_t ConstantSlice(unsigned c, int b) { return uint16_t(0u - ((c >> b) & 1)); }

void SubBytes(AES_state& s)
{
    uint16_t inv[8];
    Invert(inv, s.slice);
#pragma GCC unroll 8
    for (int b = 0; b < 8; b++) {
        s.slice[b] =
            inv[b] ^ inv[(b + 4) % 8] ^ inv[(b + 5) % 8] ^ inv[(b + 6) % 8] ^ inv[(b + 7) % 8] ^ ConstantSlice(0x63, b);
    }
}

void InvSubBytes(AES_state& s)
{
    uint16_t t[8];
#pragma GCC unroll 8
    for (int b = 0; b < 8; b++) {
        t[b] = s.slice[(b + 2) % 8] ^ s.slice[(b + 5) % 8] ^ s.slice[(b + 7) % 8] ^ ConstantSlice(0x05, b);
    }
    Invert(s.slice, t);
}

/** Moves row i + n of every column to row i. */
inline uint16_t RotateRows(uint16_t v, int n) { return uint16_t((v >> (4 * n)) | (v << (16 - 4 * n))); }

/** Row i rotated left by i columns: each byte takes the byte of column j + i. */
void ShiftRows(AES_state& s)
{
    for (uint16_t& v : s.slice) {
        v = uint16_t((v & 0x000F) | ((v >> 1) & 0x0070) | ((v << 3) & 0x0080) | ((v >> 2) & 0x0300) |
                     ((v << 2) & 0x0C00) | ((v >> 3) & 0x1000) | ((v << 1) & 0xE000));
    }
}

void InvShiftRows(AES_state& s)
{
    for (uint16_t& v : s.slice) {
        v = uint16_t((v & 0x000F) | ((v << 1) & 0x00E0) | ((v >> 3) & 0x0010) | ((v >> 2) & 0x0300) |
                     ((v << 2) & 0x0C00) | ((v << 3) & 0x8000) | ((v >> 1) & 0x7000));
    }
}

/** r = a * x in GF(2^8): each slice moves up one bit, the top one folds back into bits 0, 1, 3 and 4. */
inline void XTime(uint16_t r[8], const uint16_t a[8])
{
    const uint16_t top = a[7];
    r[7] = a[6];
    r[6] = a[5];
    r[5] = a[4];
    r[4] = a[3] ^ top;
    r[3] = a[2] ^ top;
    r[2] = a[1];
    r[1] = a[0] ^ top;
    r[0] = top;
}

/** Row i becomes 2 a_i + 3 a_(i+1) + a_(i+2) + a_(i+3), written 2 (a_i + a_(i+1)) + a_(i+1) + (a_(i+2) + a_(i+3)). */
void MixColumns(AES_state& s)
{
    uint16_t t[8], twice[8];
    for (int b = 0; b < 8; b++)
        t[b] = s.slice[b] ^ RotateRows(s.slice[b], 1);
    XTime(twice, t);
    for (int b = 0; b < 8; b++)
        s.slice[b] = twice[b] ^ RotateRows(s.slice[b], 1) ^ RotateRows(t[b], 2);
}

/** The inverse mixing polynomial is the forward one times 4x^2 + 5, so premultiply and mix. */
void InvMixColumns(AES_state& s)
{
    uint16_t t[8], u[8];
    for (int b = 0; b < 8; b++)
        t[b] = s.slice[b] ^ RotateRows(s.slice[b], 2);
    XTime(u, t);
    XTime(t, u);
    for (int b = 0; b < 8; b++)
        s.slice[b] ^= t[b];
    MixColumns(s);
}

inline void AddRoundKey(AES_state& s, const AES_state& rk)
{
    for (int b = 0; b < 8; b++)
        s.slice[b] ^= rk.slice[b];
}

void Load(AES_state& s, const unsigned char* in)
{
    for (uint16_t& v : s.slice)
        v = 0;
#pragma GCC unroll 16
    for (int byte = 0; byte < AES_BLOCKSIZE; byte++) {
        const int pos = 4 * (byte % 4) + byte / 4;
#pragma GCC unroll 8
        for (int b = 0; b < 8; b++)
            s.slice[b] |= uint16_t(((in[byte] >> b) & 1) << pos);
    }
}

void Store(unsigned char* out, const AES_state& s)
{
#pragma GCC unroll 16
    for (int byte = 0; byte < AES_BLOCKSIZE; byte++) {
        const int pos = 4 * (byte % 4) + byte / 4;
        unsigned v = 0;
#pragma GCC unroll 8
        for (int b = 0; b < 8; b++)
            v |= ((s.slice[b] >> pos) & 1u) << b;
        out[byte] = static_cast<unsigned char>(v);
    }
}

const uint16_t COLUMN0 = 0x1111;

/** Round key r from round keys r - 1 and r - 2: the four key words of each round key are its
 *  columns, so each new word (the word eight back, plus the previous word) becomes a prefix XOR
 *  across the columns of round key r - 2, plus the transformed last column of r - 1 in every column. */
void ExpandRoundKey(AES256_ctx* ctx, int r, uint8_t& rcon)
{
    const bool fFirstOfGroup = (r % 2 == 0); // word 4r is a multiple of eight
    AES_state last;
    for (int b = 0; b < 8; b++) {
        last.slice[b] = (ctx->rk[r - 1].slice[b] >> 3) & COLUMN0;
        if (fFirstOfGroup) last.slice[b] = RotateRows(last.slice[b], 1);
    }
    SubBytes(last);
    for (int b = 0; b < 8; b++) {
        uint16_t t = last.slice[b] & COLUMN0;
        if (fFirstOfGroup) t ^= (rcon >> b) & 1;
        t |= uint16_t(t << 1);
        t |= uint16_t(t << 2);
        uint16_t w = ctx->rk[r - 2].slice[b];
        w ^= (w << 1) & 0xEEEE;
        w ^= (w << 2) & 0xCCCC;
        ctx->rk[r].slice[b] = w ^ t;
    }
    if (fFirstOfGroup) rcon = uint8_t((rcon << 1) ^ ((rcon >> 7) * 0x1b));
    memory_cleanse(&last, sizeof(last));
}

} // namespace

void AES256_init(AES256_ctx* ctx, const unsigned char* key32)
{
    Load(ctx->rk[0], key32);
    Load(ctx->rk[1], key32 + AES_BLOCKSIZE);
    uint8_t rcon = 1;
    for (int r = 2; r < 15; r++)
        ExpandRoundKey(ctx, r, rcon);
}

void AES256_encrypt(const AES256_ctx* ctx, size_t blocks, unsigned char* cipher16, const unsigned char* plain16)
{
    for (size_t n = 0; n < blocks; n++, cipher16 += AES_BLOCKSIZE, plain16 += AES_BLOCKSIZE) {
        AES_state s;
        Load(s, plain16);
        AddRoundKey(s, ctx->rk[0]);
        for (int r = 1; r < 14; r++) {
            SubBytes(s);
            ShiftRows(s);
            MixColumns(s);
            AddRoundKey(s, ctx->rk[r]);
        }
        SubBytes(s);
        ShiftRows(s);
        AddRoundKey(s, ctx->rk[14]);
        Store(cipher16, s);
    }
}

void AES256_decrypt(const AES256_ctx* ctx, size_t blocks, unsigned char* plain16, const unsigned char* cipher16)
{
    for (size_t n = 0; n < blocks; n++, plain16 += AES_BLOCKSIZE, cipher16 += AES_BLOCKSIZE) {
        AES_state s;
        Load(s, cipher16);
        AddRoundKey(s, ctx->rk[14]);
        for (int r = 13; r > 0; r--) {
            InvShiftRows(s);
            InvSubBytes(s);
            AddRoundKey(s, ctx->rk[r]);
            InvMixColumns(s);
        }
        InvShiftRows(s);
        InvSubBytes(s);
        AddRoundKey(s, ctx->rk[0]);
        Store(plain16, s);
    }
}

AES256Key::AES256Key(const unsigned char key[AES256_KEYSIZE]) { AES256_init(&ctx, key); }

AES256Key::~AES256Key() { memory_cleanse(&ctx, sizeof(ctx)); }

void AES256Encrypt::Encrypt(unsigned char ciphertext[AES_BLOCKSIZE], const unsigned char plaintext[AES_BLOCKSIZE]) const
{
    AES256_encrypt(&ctx, 1, ciphertext, plaintext);
}

void AES256Decrypt::Decrypt(unsigned char plaintext[AES_BLOCKSIZE], const unsigned char ciphertext[AES_BLOCKSIZE]) const
{
    AES256_decrypt(&ctx, 1, plaintext, ciphertext);
}

namespace {

/** 1 when x is not zero, else 0, without a branch. */
inline uint32_t NonZero(uint32_t x) { return (x | (0u - x)) >> 31; }

/** size less the PKCS#7 padding that ends the last block, or 0 when that padding is bad.
 *  Every input runs the same operations, so a caller's timing cannot tell good padding from bad
 *  or one bad byte from another (the padding-oracle attack on CBC). */
int UnpaddedSize(const unsigned char last[AES_BLOCKSIZE], int size)
{
    const uint32_t v = last[AES_BLOCKSIZE - 1];
    const uint32_t fWellFormed = 1 ^ NonZero((v - 1) >> 4); // 1 <= v <= 16
    const uint32_t k = v * fWellFormed;
    uint32_t fFail = 1 ^ fWellFormed;
    for (uint32_t i = 0; i < uint32_t(AES_BLOCKSIZE); i++) {
        const uint32_t fInPadding = (i + k) >> 4; // i >= 16 - k
        fFail |= fInPadding & NonZero(last[i] ^ k);
    }
    return (size - int(k)) * int(1 ^ fFail);
}

} // namespace

AES256CBCState::AES256CBCState(const unsigned char ivIn[AES_BLOCKSIZE], bool padIn) : pad(padIn)
{
    std::memcpy(iv, ivIn, AES_BLOCKSIZE);
}

AES256CBCState::~AES256CBCState() { memory_cleanse(iv, sizeof(iv)); }

int AES256CBCEncrypt::Encrypt(const unsigned char* data, int size, unsigned char* out) const
{
    if (!data || !out || size <= 0) return 0;
    const int nTail = size % AES_BLOCKSIZE;
    if (!pad && nTail != 0) return 0;
    // The padded length must still fit the return type.
    if (pad && size - nTail > INT_MAX - AES_BLOCKSIZE) return 0;

    unsigned char chain[AES_BLOCKSIZE];
    std::memcpy(chain, iv, AES_BLOCKSIZE);
    int written = 0;
    for (; size - written >= AES_BLOCKSIZE; written += AES_BLOCKSIZE) {
        for (int i = 0; i < AES_BLOCKSIZE; i++)
            chain[i] ^= data[written + i];
        enc.Encrypt(out + written, chain);
        std::memcpy(chain, out + written, AES_BLOCKSIZE);
    }
    if (pad) {
        // A size that is a multiple of 16 still gains a whole block, so the padding is never ambiguous.
        unsigned char last[AES_BLOCKSIZE];
        std::memset(last, AES_BLOCKSIZE - nTail, AES_BLOCKSIZE);
        std::memcpy(last, data + written, nTail);
        for (int i = 0; i < AES_BLOCKSIZE; i++)
            chain[i] ^= last[i];
        enc.Encrypt(out + written, chain);
        written += AES_BLOCKSIZE;
        memory_cleanse(last, sizeof(last));
    }
    memory_cleanse(chain, sizeof(chain));
    return written;
}

int AES256CBCDecrypt::Decrypt(const unsigned char* data, int size, unsigned char* out) const
{
    if (!data || !out || size <= 0 || size % AES_BLOCKSIZE != 0) return 0;
    const unsigned char* prev = iv;
    for (int offset = 0; offset < size; offset += AES_BLOCKSIZE) {
        dec.Decrypt(out + offset, data + offset);
        for (int i = 0; i < AES_BLOCKSIZE; i++)
            out[offset + i] ^= prev[i];
        prev = data + offset;
    }
    if (!pad) return size;
    return UnpaddedSize(out + size - AES_BLOCKSIZE, size);
}
