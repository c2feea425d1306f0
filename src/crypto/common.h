// Fixed-width little- and big-endian loads and stores for the hash and cipher code.
#ifndef CORVANE_CRYPTO_COMMON_H
#define CORVANE_CRYPTO_COMMON_H

#include <cstdint>
#include <cstring>

#include <endian.h>

static inline uint16_t ReadLE16(const unsigned char* ptr)
{
    uint16_t x;
    std::memcpy(&x, ptr, 2);
    return le16toh(x);
}

static inline uint32_t ReadLE32(const unsigned char* ptr)
{
    uint32_t x;
    std::memcpy(&x, ptr, 4);
    return le32toh(x);
}

static inline uint64_t ReadLE64(const unsigned char* ptr)
{
    uint64_t x;
    std::memcpy(&x, ptr, 8);
    return le64toh(x);
}

static inline void WriteLE16(unsigned char* ptr, uint16_t x)
{
    uint16_t v = htole16(x);
    std::memcpy(ptr, &v, 2);
}

static inline void WriteLE32(unsigned char* ptr, uint32_t x)
{
    uint32_t v = htole32(x);
    std::memcpy(ptr, &v, 4);
}

static inline void WriteLE64(unsigned char* ptr, uint64_t x)
{
    uint64_t v = htole64(x);
    std::memcpy(ptr, &v, 8);
}

static inline uint32_t ReadBE32(const unsigned char* ptr)
{
    uint32_t x;
    std::memcpy(&x, ptr, 4);
    return be32toh(x);
}

static inline uint64_t ReadBE64(const unsigned char* ptr)
{
    uint64_t x;
    std::memcpy(&x, ptr, 8);
    return be64toh(x);
}

static inline void WriteBE32(unsigned char* ptr, uint32_t x)
{
    uint32_t v = htobe32(x);
    std::memcpy(ptr, &v, 4);
}

static inline void WriteBE64(unsigned char* ptr, uint64_t x)
{
    uint64_t v = htobe64(x);
    std::memcpy(ptr, &v, 8);
}

#endif // CORVANE_CRYPTO_COMMON_H
