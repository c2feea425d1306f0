// The block buffering and the final padding that every Merkle-Damgard hash of ours shares: bytes
// written in pieces of any size are cut into whole blocks for the hash's own compression
// function, and the hasher shell's members built on them, which only the hashers' own .cpp
// files include. The hasher's thread rules apply.
#ifndef CORVANE_CRYPTO_HASHBLOCKS_H
#define CORVANE_CRYPTO_HASHBLOCKS_H

#include "crypto/blockhasher.h"
#include "crypto/common.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Feeds len bytes at data to compress(blocks, nBlocks): first completes the block waiting in
// buffer, then compresses the whole blocks straight from data, and keeps the rest in buffer.
// nBytes counts everything written since the last reset; its remainder modulo BLOCK_SIZE is
// how much of buffer is waiting.
template <size_t BLOCK_SIZE, typename Compress>
inline void WriteBlocks(unsigned char (&buffer)[BLOCK_SIZE], uint64_t& nBytes, const unsigned char* data, size_t len,
                        Compress compress)
{
    size_t nWaiting = nBytes % BLOCK_SIZE;
    if (nWaiting > 0 && nWaiting + len >= BLOCK_SIZE) {
        size_t nFill = BLOCK_SIZE - nWaiting;
        std::memcpy(buffer + nWaiting, data, nFill);
        compress(buffer, 1);
        nBytes += nFill;
        data += nFill;
        len -= nFill;
        nWaiting = 0;
    }
    if (len >= BLOCK_SIZE) {
        size_t nBlocks = len / BLOCK_SIZE;
        compress(data, nBlocks);
        nBytes += BLOCK_SIZE * nBlocks;
        data += BLOCK_SIZE * nBlocks;
        len -= BLOCK_SIZE * nBlocks;
    }
    if (len > 0) {
        std::memcpy(buffer + nWaiting, data, len);
        nBytes += len;
    }
}

// Writes to hasher the padding that ends every message: a 0x80 byte, then zeros up to the
// length field, then the message length in bits in a field of LENGTH_SIZE bytes, so that the
// message ends on a block boundary. The field is big-endian (the SHA family) or little-endian
// (RIPEMD-160); a byte count of 64 bits leaves the rest of a wider field zero.
template <size_t BLOCK_SIZE, size_t LENGTH_SIZE, bool BIG_ENDIAN_LENGTH, typename Hash>
inline void WritePadding(Hash& hasher, uint64_t nBytes)
{
    static_assert(LENGTH_SIZE >= 8 && LENGTH_SIZE < BLOCK_SIZE, "the length field must hold 64 bits and fit a block");
    static const unsigned char PADDING[BLOCK_SIZE] = {0x80};
    unsigned char length[LENGTH_SIZE] = {};
    if (BIG_ENDIAN_LENGTH)
        WriteBE64(length + LENGTH_SIZE - 8, nBytes << 3);
    else
        WriteLE64(length, nBytes << 3);
    // Enough bytes of padding to leave exactly LENGTH_SIZE bytes to the end of a block: at least one.
    hasher.Write(PADDING, 1 + ((2 * BLOCK_SIZE - LENGTH_SIZE - 1 - nBytes) % BLOCK_SIZE));
    hasher.Write(length, LENGTH_SIZE);
}

// Compresses nBlocks consecutive blocks with transform, which takes one block at a time.
template <size_t BLOCK_SIZE, typename Word>
inline void CompressEach(Word* s, const unsigned char* blocks, size_t nBlocks,
                         void (*transform)(Word*, const unsigned char*))
{
    for (; nBlocks > 0; --nBlocks, blocks += BLOCK_SIZE)
        transform(s, blocks);
}

// A digest word as the hash writes it.
template <bool BIG_ENDIAN_WORDS> inline void WriteDigestWord(unsigned char* ptr, uint32_t x)
{
    if (BIG_ENDIAN_WORDS)
        WriteBE32(ptr, x);
    else
        WriteLE32(ptr, x);
}
template <bool BIG_ENDIAN_WORDS> inline void WriteDigestWord(unsigned char* ptr, uint64_t x)
{
    if (BIG_ENDIAN_WORDS)
        WriteBE64(ptr, x);
    else
        WriteLE64(ptr, x);
}

template <typename Hash, typename Word, size_t STATE_WORDS, bool BIG_ENDIAN_WORDS>
CBlockHasher<Hash, Word, STATE_WORDS, BIG_ENDIAN_WORDS>::CBlockHasher()
{
    Start();
}

template <typename Hash, typename Word, size_t STATE_WORDS, bool BIG_ENDIAN_WORDS>
void CBlockHasher<Hash, Word, STATE_WORDS, BIG_ENDIAN_WORDS>::Start()
{
    std::memcpy(state, CBlockCompression<Hash>::INITIAL_STATE, sizeof(state));
    nBytes = 0;
}

template <typename Hash, typename Word, size_t STATE_WORDS, bool BIG_ENDIAN_WORDS>
Hash& CBlockHasher<Hash, Word, STATE_WORDS, BIG_ENDIAN_WORDS>::Write(const unsigned char* data, size_t len)
{
    WriteBlocks(buffer, nBytes, data, len, [this](const unsigned char* blocks, size_t nBlocks) {
        CBlockCompression<Hash>::Compress(state, blocks, nBlocks);
    });
    return static_cast<Hash&>(*this);
}

template <typename Hash, typename Word, size_t STATE_WORDS, bool BIG_ENDIAN_WORDS>
void CBlockHasher<Hash, Word, STATE_WORDS, BIG_ENDIAN_WORDS>::Finalize(unsigned char hash[OUTPUT_SIZE])
{
    WritePadding<BLOCK_SIZE, LENGTH_SIZE, BIG_ENDIAN_WORDS>(*this, nBytes);
    for (size_t i = 0; i < STATE_WORDS; ++i)
        WriteDigestWord<BIG_ENDIAN_WORDS>(hash + sizeof(Word) * i, state[i]);
}

template <typename Hash, typename Word, size_t STATE_WORDS, bool BIG_ENDIAN_WORDS>
Hash& CBlockHasher<Hash, Word, STATE_WORDS, BIG_ENDIAN_WORDS>::Reset()
{
    Start();
    return static_cast<Hash&>(*this);
}

#endif // CORVANE_CRYPTO_HASHBLOCKS_H
