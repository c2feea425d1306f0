/*
 * Holds the key derivation and the memory-hard hash to answers worked out elsewhere: fixed
 * vectors, OpenSSL and Python's hashlib. The hash tests feed 80-byte headers and expect 32 bytes
 * back. The last test needs no outside answer, since it compares the form that takes a caller's
 * scratchpad with the form that takes none.
 */
#include "crypto/scrypt.h"

#include "test/command_test_util.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> Bytes(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

std::vector<unsigned char> Pbkdf2(const std::string& passwd, const std::string& salt, uint64_t c, size_t dkLen)
{
    std::vector<unsigned char> out(dkLen);
    PBKDF2_SHA256(reinterpret_cast<const unsigned char*>(passwd.data()), passwd.size(),
                  reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), c, out.data(), dkLen);
    return out;
}

TEST(ScryptTest, Pbkdf2PublishedVectors)
{
    EXPECT_EQ(HexStr(Pbkdf2("passwd", "salt", 1, 64)),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    EXPECT_EQ(HexStr(Pbkdf2("Password", "NaCl", 80000, 64)),
              "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
              "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

// Key lengths on both sides of the HMAC block size, partial and multi-block outputs, and
// iteration counts that do and do not chain, against OpenSSL's own PBKDF2.
TEST(ScryptTest, Pbkdf2MatchesOpenSsl)
{
    struct Case {
        size_t nPasswd;
        size_t nSalt;
        uint64_t c;
        size_t dkLen;
    };
    // SHA-256 works on 64-byte blocks, so HMAC takes a 64-byte password as it is but hashes a
    // 65-byte one first. Output comes in 32-byte blocks: 33 asks for one block and a byte, 31 for
    // a cut first block.
    const Case cases[] = {{0, 0, 1, 32}, {64, 80, 1, 33}, {65, 80, 2, 128}, {80, 128, 3, 31}, {200, 1, 5, 65}};
    for (const Case& tc : cases) {
        SCOPED_TRACE(testing::Message() << "passwd " << tc.nPasswd << " salt " << tc.nSalt << " c " << tc.c << " dkLen "
                                        << tc.dkLen);
        std::string passwd(tc.nPasswd, '\0'), salt(tc.nSalt, '\0');
        // Both multipliers are odd, so the bytes repeat only after 256 positions and a misplaced
        // one changes the input. At i = 73 the password byte is 512, which wraps to 0: the length
        // must come from the string, not from a terminator.
        for (size_t i = 0; i < passwd.size(); i++)
            passwd[i] = char(i * 7 + 1);
        for (size_t i = 0; i < salt.size(); i++)
            salt[i] = char(i * 13 + 5);
        std::vector<unsigned char> expected(tc.dkLen);
        ASSERT_EQ(PKCS5_PBKDF2_HMAC(passwd.data(), passwd.size(), reinterpret_cast<const unsigned char*>(salt.data()),
                                    salt.size(), tc.c, EVP_sha256(), tc.dkLen, expected.data()),
                  1);
        EXPECT_EQ(HexStr(Pbkdf2(passwd, salt, tc.c, tc.dkLen)), HexStr(expected));
    }
}

TEST(ScryptTest, Pbkdf2WritesExactlyDkLenBytes)
{
    for (size_t dkLen : {0, 1, 33}) {
        std::vector<unsigned char> buf(40, 0xaa);
        // The temporaries live until the call returns, so the pointers hold. At dkLen 33 the
        // second block may give one byte, and the last 7 of the 40 must stay 0xaa.
        PBKDF2_SHA256(Bytes("passwd").data(), 6, Bytes("salt").data(), 4, 1, buf.data(), dkLen);
        EXPECT_EQ(std::vector<unsigned char>(buf.begin() + dkLen, buf.end()),
                  std::vector<unsigned char>(40 - dkLen, 0xaa))
            << "dkLen " << dkLen;
    }
}

std::vector<std::string> PythonScrypt(const std::vector<std::vector<unsigned char>>& inputs)
{
    // The header serves as both password and salt.
    return PythonLinesPerInput("import hashlib\n", "hashlib.scrypt(x, salt=x, n=1024, r=1, p=1, dklen=32).hex()",
                               inputs);
}

TEST(ScryptTest, MatchesPythonScryptOnRandomHeaders)
{
    unsigned int seed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::vector<std::vector<unsigned char>> headers(6, std::vector<unsigned char>(80));
    for (auto& h : headers)
        for (auto& b : h)
            b = rng();
    // Done after the random fill, which would otherwise overwrite it.
    headers[0].assign(80, 0);

    std::vector<std::string> expected = PythonScrypt(headers);
    // Must stop the test here, because the loop below indexes expected by header.
    ASSERT_EQ(expected.size(), headers.size()) << "the python reference did not answer";
    for (size_t i = 0; i < headers.size(); i++) {
        std::vector<unsigned char> out(32);
        scrypt_1024_1_1_256(headers[i].data(), out.data());
        EXPECT_EQ(HexStr(out), expected[i]) << "header " << HexStr(headers[i]);
    }
}

TEST(ScryptTest, ScratchpadAtAnyAlignment)
{
    std::vector<unsigned char> header(80);
    for (size_t i = 0; i < header.size(); i++)
        header[i] = i;
    std::vector<unsigned char> expected(32);
    scrypt_1024_1_1_256(header.data(), expected.data());

    // The 64 spare bytes keep the pad inside the buffer up to offset 63, and the offsets cover
    // each remainder modulo 64 wherever the vector starts. The pad is not cleared between rounds,
    // so leftovers from one hash must not affect the next.
    std::vector<unsigned char> scratch(SCRYPT_SCRATCHPAD_SIZE + 64);
    for (size_t offset = 0; offset < 64; offset++) {
        std::vector<unsigned char> out(32);
        scrypt_1024_1_1_256_sp_generic(header.data(), out.data(), scratch.data() + offset);
        EXPECT_EQ(out, expected) << "offset " << offset;
    }
}

} // namespace
