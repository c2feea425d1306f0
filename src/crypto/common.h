// Fixed-width little- and big-endian loads and stores for the hash and cipher code.
#ifndef CORVANE_CRYPTO_COMMON_H
#define CORVANE_CRYPTO_COMMON_H

#include <cstdint>
#include <cstring>

#include <endian.h>

// The bytes at ptr as a T in the machine's order, and back: memcpy because ptr need not be
// aligned. The named loads and stores below only add the byte order.
template <typename T> inline T LoadWord(const unsigned char* ptr)
{
    T x;
    std::memcpy(&x, ptr, sizeof(x));
    return x;
}

template <typename T> inline void StoreWord(unsigned char* ptr, T x) { std::memcpy(ptr, &x, sizeof(x)); }

static inline uint16_t ReadLE16(const unsigned char* ptr) { return le16toh(LoadWord<uint16_t>(ptr)); }
static inline uint32_t ReadLE32(const unsigned char* ptr) { return le32toh(LoadWord<uint32_t>(ptr)); }
static inline uint64_t ReadLE64(const unsigned char* ptr) { return le64toh(LoadWord<uint64_t>(ptr)); }
static inline void WriteLE16(unsigned char* ptr, uint16_t x) { StoreWord<uint16_t>(ptr, htole16(x)); }
static inline void WriteLE32(unsigned char* ptr, uint32_t x) { StoreWord<uint32_t>(ptr, htole32(x)); }
static inline void WriteLE64(unsigned char* ptr, uint64_t x) { StoreWord<uint64_t>(ptr, htole64(x)); }
static inline uint32_t ReadBE32(const unsigned char* ptr) { return be32toh(LoadWord<uint32_t>(ptr)); }
static inline uint64_t ReadBE64(const unsigned char* ptr) { return be64toh(LoadWord<uint64_t>(ptr)); }
static inline void WriteBE32(unsigned char* ptr, uint32_t x) { StoreWord<uint32_t>(ptr, htobe32(x)); }
static inline void WriteBE64(unsigned char* ptr, uint64_t x) { StoreWord<uint64_t>(ptr, htobe64(x)); }

#endif // CORVANE_CRYPTO_COMMON_H
