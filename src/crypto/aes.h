// AES-256 in a constant-time bitsliced form, and CBC mode with optional PKCS#7 padding, as the
// wallet uses them to encrypt its keys. The objects are immutable after construction: one object
// may be used by any number of threads at once; key material is wiped when it is destroyed.
#ifndef CORVANE_CRYPTO_AES_H
#define CORVANE_CRYPTO_AES_H

#include <cstddef>
#include <cstdint>

static const int AES_BLOCKSIZE = 16;
static const int AES256_KEYSIZE = 32;

/** A 16-byte block as eight 16-bit slices: slice b holds bit b of every byte, and the byte in
 *  row i, column j of the cipher state (block byte 4j + i) sits at bit 4i + j. */
struct AES_state {
    uint16_t slice[8];
};

/** The 15 round keys of AES-256, in sliced form; the same for encryption and decryption. */
struct AES256_ctx {
    AES_state rk[15];
};

void AES256_init(AES256_ctx* ctx, const unsigned char* key32);
/** ECB on `blocks` consecutive 16-byte blocks. */
void AES256_encrypt(const AES256_ctx* ctx, size_t blocks, unsigned char* cipher16, const unsigned char* plain16);
void AES256_decrypt(const AES256_ctx* ctx, size_t blocks, unsigned char* plain16, const unsigned char* cipher16);

/** The round keys of one AES-256 key, for either direction; wiped when destroyed, never copied. */
class AES256Key
{
protected:
    AES256_ctx ctx;

    explicit AES256Key(const unsigned char key[AES256_KEYSIZE]);
    ~AES256Key();

public:
    AES256Key(const AES256Key&) = delete;
    AES256Key& operator=(const AES256Key&) = delete;
};

class AES256Encrypt : private AES256Key
{
public:
    explicit AES256Encrypt(const unsigned char key[AES256_KEYSIZE]) : AES256Key(key) {}
    void Encrypt(unsigned char ciphertext[AES_BLOCKSIZE], const unsigned char plaintext[AES_BLOCKSIZE]) const;
};

class AES256Decrypt : private AES256Key
{
public:
    explicit AES256Decrypt(const unsigned char key[AES256_KEYSIZE]) : AES256Key(key) {}
    void Decrypt(unsigned char plaintext[AES_BLOCKSIZE], const unsigned char ciphertext[AES_BLOCKSIZE]) const;
};

/** What CBC keeps in either direction: the IV every call starts again from, and whether the last
 *  block is padded. The IV is wiped when destroyed; never copied. */
class AES256CBCState
{
protected:
    const bool pad;
    unsigned char iv[AES_BLOCKSIZE];

    AES256CBCState(const unsigned char ivIn[AES_BLOCKSIZE], bool padIn);
    ~AES256CBCState();

public:
    AES256CBCState(const AES256CBCState&) = delete;
    AES256CBCState& operator=(const AES256CBCState&) = delete;
};

/** CBC encryption. Every call starts again from the IV given at construction. */
class AES256CBCEncrypt : private AES256CBCState
{
private:
    const AES256Encrypt enc;

public:
    AES256CBCEncrypt(const unsigned char key[AES256_KEYSIZE], const unsigned char ivIn[AES_BLOCKSIZE], bool padIn)
        : AES256CBCState(ivIn, padIn), enc(key)
    {
    }
    /** Returns the bytes written to out, 0 when refused (null pointers, size 0, or a partial last
     *  block without padding). out needs room for size rounded down to 16, plus 16 with padding. */
    int Encrypt(const unsigned char* data, int size, unsigned char* out) const;
};

/** CBC decryption. Every call starts again from the IV given at construction. */
class AES256CBCDecrypt : private AES256CBCState
{
private:
    const AES256Decrypt dec;

public:
    AES256CBCDecrypt(const unsigned char key[AES256_KEYSIZE], const unsigned char ivIn[AES_BLOCKSIZE], bool padIn)
        : AES256CBCState(ivIn, padIn), dec(key)
    {
    }
    /** Returns the plaintext length, 0 when refused (null pointers, size 0 or not a multiple of 16)
     *  or when the padding is bad; the padding check takes the same time either way. out needs room
     *  for size bytes, all of which are written, and must not overlap data. */
    int Decrypt(const unsigned char* data, int size, unsigned char* out) const;
};

#endif // CORVANE_CRYPTO_AES_H
