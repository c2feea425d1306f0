// The shell that our Merkle-Damgard hashers (SHA-1, SHA-256, SHA-512, RIPEMD-160) share: the
// chaining words, the block waiting to be filled and the byte count, with writing in pieces of
// any size, the final padding and the digest. Hash derives from it; its compression function
// stays in its own .cpp file, which instantiates the shell.
// A hasher is a fixed-size value that never allocates; use each one from one thread at a time.
#ifndef CORVANE_CRYPTO_BLOCKHASHER_H
#define CORVANE_CRYPTO_BLOCKHASHER_H

#include <cstddef>
#include <cstdint>

// What the shell needs of Hash, given by Hash's own .cpp file: INITIAL_STATE, the chaining words
// before the first byte, and Compress(state, blocks, nBlocks), which folds whole blocks in.
template <typename Hash> struct CBlockCompression;

// A block is sixteen words and the length field at the end of the message two words, in every
// hash of this family; BIG_ENDIAN_WORDS says how the words are read and the digest written.
template <typename Hash, typename Word, size_t STATE_WORDS, bool BIG_ENDIAN_WORDS> class CBlockHasher
{
public:
    static constexpr size_t OUTPUT_SIZE = STATE_WORDS * sizeof(Word);
    static constexpr size_t BLOCK_SIZE = 16 * sizeof(Word);
    static constexpr size_t LENGTH_SIZE = 2 * sizeof(Word);

    CBlockHasher();
    Hash& Write(const unsigned char* data, size_t len);
    // Leaves the hasher spent: it now holds the padded message, so Reset before hashing again.
    void Finalize(unsigned char hash[OUTPUT_SIZE]);
    Hash& Reset();

private:
    // Sets the chaining words and the count as they are before the first byte.
    void Start();

    Word state[STATE_WORDS];
    unsigned char buffer[BLOCK_SIZE];
    uint64_t nBytes; // everything written since the last reset, padding included
};

#endif // CORVANE_CRYPTO_BLOCKHASHER_H
