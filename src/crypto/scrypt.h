// The scrypt hash (N = 1024, r = 1, p = 1) that identifies and proves the work of early block
// headers, and the PBKDF2-HMAC-SHA256 it runs inside. Plain functions without shared state:
// any thread may call them at once, each call on its own scratch memory.
#ifndef CORVANE_CRYPTO_SCRYPT_H
#define CORVANE_CRYPTO_SCRYPT_H

#include <cstddef>
#include <cstdint>

/** Bytes of scratch one scrypt evaluation needs: 1024 entries of 128 bytes, plus slack for 64-byte alignment. */
static const size_t SCRYPT_SCRATCHPAD_SIZE = 131072 + 63;

/** scrypt(password = salt = the 80 input bytes, N = 1024, r = 1, p = 1) into 32 output bytes.
 *  Keeps its scratch pad on the caller's stack: the thread needs more than 128 KiB of stack to spare. */
void scrypt_1024_1_1_256(const unsigned char* input, unsigned char* output);

/** The same hash on a caller-supplied scratch pad of at least SCRYPT_SCRATCHPAD_SIZE bytes at any address. */
void scrypt_1024_1_1_256_sp_generic(const unsigned char* input, unsigned char* output, unsigned char* scratchpad);

/** PBKDF2 with HMAC-SHA256 as the pseudo-random function: dkLen bytes into buf. */
void PBKDF2_SHA256(const unsigned char* passwd, size_t passwdlen, const unsigned char* salt, size_t saltlen, uint64_t c,
                   unsigned char* buf, size_t dkLen);

#endif // CORVANE_CRYPTO_SCRYPT_H
