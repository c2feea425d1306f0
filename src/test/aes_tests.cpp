/*
 * Checks AES-256 in single-block and CBC form against published vectors and, for padded messages,
 * against OpenSSL. The helpers wrap one encryption or decryption each: they build a cipher object,
 * give it a large enough buffer and cut the result to the count returned. Tests of refusals and
 * padding call the cipher classes directly, because there the returned count itself is under test.
 * A count of 0 means that the input was refused or the padding was bad.
 */
#include "crypto/aes.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Reads two digits per byte, so "8ea2" gives 0x8e, 0xa2. An odd last digit is dropped without
// notice, and a pair that does not start with a number makes std::stoi throw; for the constants
// below that would happen before any test runs.
Bytes FromHex(const std::string& hex)
{
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// FIPS-197 appendix C.3.
const Bytes FIPS_KEY = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const Bytes FIPS_PLAIN = FromHex("00112233445566778899aabbccddeeff");
const Bytes FIPS_CIPHER = FromHex("8ea2b7ca516745bfeafc49904b496089");

// NIST SP 800-38A F.2.5 and F.2.6.
const Bytes NIST_KEY = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const Bytes NIST_IV = FromHex("000102030405060708090a0b0c0d0e0f");
// Four whole blocks, 64 bytes, so the vectors can run with padding off.
const Bytes NIST_PLAIN = FromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                 "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const Bytes NIST_CIPHER = FromHex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                                  "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");

// The buffer has one block to spare because padding adds between 1 and 16 bytes: 16 bytes of input
// become 32. A refused call returns 0 and so gives an empty vector.
Bytes CbcEncrypt(const Bytes& key, const Bytes& iv, bool fPad, const Bytes& plain)
{
    AES256CBCEncrypt enc(key.data(), iv.data(), fPad);
    Bytes out(plain.size() + AES_BLOCKSIZE);
    out.resize(enc.Encrypt(plain.data(), plain.size(), out.data()));
    return out;
}

// Decryption writes the padding bytes as well, so the buffer must be as long as the ciphertext
// even when the returned count is smaller. The resize then drops the padding.
Bytes CbcDecrypt(const Bytes& key, const Bytes& iv, bool fPad, const Bytes& cipher)
{
    AES256CBCDecrypt dec(key.data(), iv.data(), fPad);
    Bytes out(cipher.size());
    out.resize(dec.Decrypt(cipher.data(), cipher.size(), out.data()));
    return out;
}

TEST(AesTest, Fips197BlockThroughClassesAndCore)
{
    unsigned char out[AES_BLOCKSIZE];
    // The block classes take the output first and the input second; the CBC classes take input,
    // size, output.
    AES256Encrypt(FIPS_KEY.data()).Encrypt(out, FIPS_PLAIN.data());
    EXPECT_EQ(Bytes(out, out + AES_BLOCKSIZE), FIPS_CIPHER);
    AES256Decrypt(FIPS_KEY.data()).Decrypt(out, FIPS_CIPHER.data());
    EXPECT_EQ(Bytes(out, out + AES_BLOCKSIZE), FIPS_PLAIN);

    // One context, keyed once, must serve both directions.
    AES256_ctx ctx;
    AES256_init(&ctx, FIPS_KEY.data());
    AES256_encrypt(&ctx, 1, out, FIPS_PLAIN.data());
    EXPECT_EQ(Bytes(out, out + AES_BLOCKSIZE), FIPS_CIPHER);
    AES256_decrypt(&ctx, 1, out, FIPS_CIPHER.data());
    EXPECT_EQ(Bytes(out, out + AES_BLOCKSIZE), FIPS_PLAIN);
}

// With padding on, a fifth block would follow and the comparison with the 64-byte vector would
// fail.
TEST(AesTest, NistCbcVectorsWithoutPadding)
{
    EXPECT_EQ(CbcEncrypt(NIST_KEY, NIST_IV, false, NIST_PLAIN), NIST_CIPHER);
    EXPECT_EQ(CbcDecrypt(NIST_KEY, NIST_IV, false, NIST_CIPHER), NIST_PLAIN);
}

// The update call writes the blocks it can complete and the final call adds the padded last one
// behind them, hence the offset n1. For 17 bytes both n1 and n2 are 16.
Bytes OpenSslCbcEncrypt(const Bytes& key, const Bytes& iv, const Bytes& plain)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    Bytes out(plain.size() + AES_BLOCKSIZE);
    int n1 = 0, n2 = 0;
    if (!EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data()) ||
        !EVP_EncryptUpdate(ctx.get(), out.data(), &n1, plain.data(), plain.size()) ||
        !EVP_EncryptFinal_ex(ctx.get(), out.data() + n1, &n2)) {
        // A padded ciphertext has at least one block, so an OpenSSL failure shows up as a mismatch
        // with the expected value.
        return {};
    }
    out.resize(n1 + n2);
    return out;
}

// Long random messages under random keys reach every S-box entry many times over, in the
// cipher and in the key expansion; OpenSSL pads with PKCS#7 as well.
TEST(AesTest, PaddedCbcMatchesOpenSsl)
{
    // The seed differs from run to run. The trace prints it on failure, and putting that number
    // here repeats the same keys and messages, as long as sizes and draw order stay unchanged.
    unsigned int seed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    // The sizes lie on both sides of a block boundary: 15 pads to 16, while 16 and 17 both pad to
    // 32.
    for (size_t size : {1, 5, 15, 16, 17, 32, 100, 1024}) {
        Bytes key(AES256_KEYSIZE), iv(AES_BLOCKSIZE), plain(size);
        for (Bytes* v : {&key, &iv, &plain})
            for (auto& b : *v)
                b = rng();
        const Bytes cipher = CbcEncrypt(key, iv, true, plain);
        EXPECT_EQ(cipher, OpenSslCbcEncrypt(key, iv, plain)) << "size " << size;
        EXPECT_EQ(CbcDecrypt(key, iv, true, cipher), plain) << "size " << size;
    }
}

TEST(AesTest, CbcEncryptSizesAndRefusals)
{
    struct Case {
        int size;
        bool fPad;
        int expected;
    };
    // Padding goes to the next multiple of 16 above the size, so 32 gives 48 and 5 gives 16.
    // Without it only whole blocks are accepted, and an empty message gives 0 in both modes. The
    // size -16 is there because it leaves no remainder modulo 16: a test of the remainder alone
    // would let it through.
    const Case cases[] = {{32, true, 48},  {5, true, 16}, {16, true, 32}, {17, false, 0},
                          {16, false, 16}, {0, true, 0},  {0, false, 0},  {-16, false, 0}};
    Bytes plain(64, 0x42), out(80);
    for (const Case& tc : cases) {
        AES256CBCEncrypt enc(NIST_KEY.data(), NIST_IV.data(), tc.fPad);
        EXPECT_EQ(enc.Encrypt(plain.data(), tc.size, out.data()), tc.expected)
            << "size " << tc.size << " padding " << tc.fPad;
    }
    AES256CBCEncrypt enc(NIST_KEY.data(), NIST_IV.data(), true);
    EXPECT_EQ(enc.Encrypt(nullptr, 16, out.data()), 0);
    EXPECT_EQ(enc.Encrypt(plain.data(), 16, nullptr), 0);
}

TEST(AesTest, CbcDecryptRefusals)
{
    Bytes cipher(48, 0x42), out(48);
    for (bool fPad : {false, true}) {
        AES256CBCDecrypt dec(NIST_KEY.data(), NIST_IV.data(), fPad);
        // With padding off, the contents of the ciphertext cannot cause a refusal, so there a 0
        // must come from the size. With padding on, bad padding could give the same result.
        for (int size : {0, 15, 17, 47, -16})
            EXPECT_EQ(dec.Decrypt(cipher.data(), size, out.data()), 0) << size;
        EXPECT_EQ(dec.Decrypt(nullptr, 16, out.data()), 0);
        EXPECT_EQ(dec.Decrypt(cipher.data(), 16, nullptr), 0);
    }
}

TEST(AesTest, EveryCallStartsFromTheIv)
{
    // If the object kept the last ciphertext block as the chaining value for the next call, the
    // second result would differ from the first block on.
    AES256CBCEncrypt enc(NIST_KEY.data(), NIST_IV.data(), false);
    Bytes first(NIST_PLAIN.size()), second(NIST_PLAIN.size());
    enc.Encrypt(NIST_PLAIN.data(), NIST_PLAIN.size(), first.data());
    enc.Encrypt(NIST_PLAIN.data(), NIST_PLAIN.size(), second.data());
    EXPECT_EQ(first, NIST_CIPHER);
    EXPECT_EQ(second, NIST_CIPHER);
}

// Each last block is encrypted raw and then decrypted with padding on, so every shape of bad
// padding can be built; the first block only sits in front.
TEST(AesTest, PaddingCheckOnDecryption)
{
    struct Case {
        const char* lastBlockHex;
        int expected;
    };
    // A valid padding of n bytes leaves 32 - n: 31 for 1, 29 for 3 and 16 for a full block. All n
    // bytes must equal n.
    const Case cases[] = {
        {"0102030405060708090a0b0c0d0e0f01", 31}, // a single 1 is valid whatever precedes it
        {"ffffffffffffffffffffffffffffff01", 31},
        {"0102030405060708090a0b0c0d030303", 29},
        {"10101010101010101010101010101010", 16}, // a whole block of padding
        {"0102030405060708090a0b0c0d0e0f00", 0},  // pad value 0
        {"11111111111111111111111111111111", 0},  // 17 is longer than a block
        {"ffffffffffffffffffffffffffffffff", 0},
        {"0102030405060708090a0b0c0d020303", 0},  // one byte inside the padding differs
        {"0103030405060708090a0b0c0d030303", 29}, // but a byte just outside it may be anything
        {"00101010101010101010101010101010", 0},  // the first byte of a full block of 16 differs
    };
    for (const Case& tc : cases) {
        Bytes plain(AES_BLOCKSIZE, 0x5a);
        const Bytes last = FromHex(tc.lastBlockHex);
        plain.insert(plain.end(), last.begin(), last.end());
        // Padding is off here so that the handmade block stays the last one; with it on, a
        // further, valid padding block would follow.
        const Bytes cipher = CbcEncrypt(NIST_KEY, NIST_IV, false, plain);
        ASSERT_EQ(cipher.size(), plain.size());

        AES256CBCDecrypt dec(NIST_KEY.data(), NIST_IV.data(), true);
        Bytes out(cipher.size());
        EXPECT_EQ(dec.Decrypt(cipher.data(), cipher.size(), out.data()), tc.expected) << tc.lastBlockHex;
        // This holds for the refused cases too, so a caller must go by the returned count and not
        // by what is in the buffer.
        EXPECT_EQ(out, plain) << "all bytes, padding included, are written: " << tc.lastBlockHex;
    }
}

} // namespace
