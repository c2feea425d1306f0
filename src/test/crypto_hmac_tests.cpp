/*
 * Checks the CHMAC_SHA256 and CHMAC_SHA512 classes against fixed test vectors and against OpenSSL.
 * HexMac builds a keyed hasher and hands it to HexDigestInPieces, which writes the message,
 * finalizes and returns hex text, so both comparisons are between strings. The typed tests run
 * once for each class, and Traits supplies the block size and the OpenSSL digest that belong to
 * it. Random input is drawn from a generator with a fixed seed, so a failure comes back on the
 * next run.
 */
#include "crypto/hmac_sha256.h"
#include "crypto/hmac_sha512.h"

#include "test/crypto_test_util.h"

#include <openssl/hmac.h>

#include <gtest/gtest.h>

#include <random>

namespace {

// With vPieces left empty, the whole message goes in through a single Write.
template <typename HMAC> std::string HexMac(const Bytes& key, const Bytes& msg, const std::vector<size_t>& vPieces = {})
{
    return HexDigestInPieces(HMAC(key.data(), key.size()), msg, vPieces);
}

std::string OpenSSLHexMac(const EVP_MD* md, const Bytes& key, const Bytes& msg)
{
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int nLen = 0;
    // HMAC is OpenSSL's function here, not a template parameter. The failure text contains letters
    // that are not hex digits, so it cannot equal a computed MAC and the comparing test fails.
    if (HMAC(md, key.data(), key.size(), msg.data(), msg.size(), mac, &nLen) == nullptr) return "OpenSSL failed";
    return ToHex(mac, nLen);
}

Bytes Repeated(unsigned char ch, size_t n) { return Bytes(n, ch); }

TEST(HMACVectorTest, RFC4231TestCases)
{
    struct Case {
        Bytes key;
        Bytes msg;
        size_t nTruncate; // hex digits compared: case 5 publishes only the first 128 bits
        std::string strSHA256;
        std::string strSHA512;
    };
    Bytes keyCounting;
    // Gives the 25 bytes 0x01 to 0x19, the key of case 4.
    for (unsigned char ch = 0x01; ch <= 0x19; ++ch)
        keyCounting.push_back(ch);
    const Case cases[] = {
        {Repeated(0x0b, 20), TextBytes("Hi There"), 128,
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f"
         "1"
         "702e696c203a126854"},
        {TextBytes("Jefe"), TextBytes("what do ya want for nothing?"), 128,
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6"
         "b"
         "4b636e070a38bce737"},
        {Repeated(0xaa, 20), Repeated(0xdd, 50), 128,
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe",
         "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39bf3e848279a722c806b485a47e67c807b946a337bee89"
         "4"
         "2674278859e13292fb"},
        {keyCounting, Repeated(0xcd, 50), 128, "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b",
         "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3dba91ca5c11aa25eb4d679275cc5788063a5f19741120c4"
         "f"
         "2de2adebeb10a298dd"},
        {Repeated(0x0c, 20), TextBytes("Test With Truncation"), 32, "a3b6167473100ee06e0c796c2955552b",
         "415fad6271580a531d4179bc891d87a6"},
        {Repeated(0xaa, 131), TextBytes("Test Using Larger Than Block-Size Key - Hash Key First"), 128,
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54",
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0"
         "a"
         "ec8b915a985d786598"},
        {Repeated(0xaa, 131),
         TextBytes(
             "This is a test using a larger than block-size key and a larger than block-size data. The key needs to "
             "be hashed before being used by the HMAC algorithm."),
         128, "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2",
         "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944b6022cac3c4982b10d5eeb55c3e4de15134676fb6de04"
         "4"
         "6065c97440fa8c6a58"},
    };
    int nCase = 1;
    for (const Case& c : cases) {
        // substr stops at the end of the string, so a limit of 128 keeps all 64 digits of a SHA256
        // MAC and all 128 of a SHA512 one. The limit of 32 in case 5 cuts both to 16 bytes.
        EXPECT_EQ(HexMac<CHMAC_SHA256>(c.key, c.msg).substr(0, c.nTruncate), c.strSHA256) << "case " << nCase;
        EXPECT_EQ(HexMac<CHMAC_SHA512>(c.key, c.msg).substr(0, c.nTruncate), c.strSHA512) << "case " << nCase;
        ++nCase;
    }
}

// Left undefined on purpose of the specializations below: a class added to HMACs without its own
// Traits does not compile.
template <typename HMAC> struct Traits;

template <> struct Traits<CHMAC_SHA256> {
    static constexpr const char* NAME = "SHA256";
    static constexpr size_t BLOCK_SIZE = 64;
    static const EVP_MD* OpenSSL() { return EVP_sha256(); }
};

template <> struct Traits<CHMAC_SHA512> {
    static constexpr const char* NAME = "SHA512";
    static constexpr size_t BLOCK_SIZE = 128;
    static const EVP_MD* OpenSSL() { return EVP_sha512(); }
};

struct HMACName {
    // GoogleTest calls this for the suffix of each suite name, giving HMACTest/SHA256 instead of
    // HMACTest/0.
    template <typename HMAC> static std::string GetName(int) { return Traits<HMAC>::NAME; }
};

template <typename HMAC> class HMACTest : public testing::Test
{
};

using HMACs = testing::Types<CHMAC_SHA256, CHMAC_SHA512>;
TYPED_TEST_SUITE(HMACTest, HMACs, HMACName);

// Keys just under, at and over the block size (only longer ones are hashed first), messages of
// random lengths written in random pieces.
TYPED_TEST(HMACTest, KeysAroundTheBlockSizeAndPiecesMatchOpenSSL)
{
    const size_t B = Traits<TypeParam>::BLOCK_SIZE;
    std::mt19937 rng(3);
    // For a block of 64 bytes the lengths are 0, 1, 32, 63, 64, 65 and 131; for 128 they are 0, 1,
    // 32, 127, 128, 129 and 259.
    for (size_t nKeyLen : {size_t{0}, size_t{1}, size_t{32}, B - 1, B, B + 1, 2 * B + 3}) {
        for (int nCase = 0; nCase < 20; ++nCase) {
            Bytes key(nKeyLen), msg(rng() % 4097);
            for (unsigned char& ch : key)
                ch = static_cast<unsigned char>(rng());
            for (unsigned char& ch : msg)
                ch = static_cast<unsigned char>(rng());
            std::vector<size_t> vPieces;
            for (size_t nLeft = msg.size(); nLeft > 0;) {
                // A draw may be 0, so empty writes are covered too; the loop still ends because
                // only nonzero draws shrink nLeft. The last piece is capped at what remains, so
                // the sizes add up to the message length.
                size_t nPiece = std::min<size_t>(nLeft, rng() % 400);
                vPieces.push_back(nPiece);
                nLeft -= nPiece;
            }
            ASSERT_EQ(HexMac<TypeParam>(key, msg, vPieces), OpenSSLHexMac(Traits<TypeParam>::OpenSSL(), key, msg))
                << "key length " << nKeyLen << ", message length " << msg.size();
        }
    }
}

TYPED_TEST(HMACTest, EmptyKeyActsAsBlockOfZeros)
{
    const Bytes msg = TextBytes("message");
    // Built directly rather than through HexMac, so that the key pointer is certain to be null.
    TypeParam hmac(nullptr, 0);
    unsigned char mac[TypeParam::OUTPUT_SIZE];
    hmac.Write(msg.data(), msg.size()).Finalize(mac);
    // HMAC pads a short key with zeros up to the block size, so no key and a full block of zeros
    // give the same MAC. One more zero would make the key be hashed first and change the result.
    EXPECT_EQ(ToHex(mac, sizeof(mac)), HexMac<TypeParam>(Bytes(Traits<TypeParam>::BLOCK_SIZE, 0), msg));
}

} // namespace
