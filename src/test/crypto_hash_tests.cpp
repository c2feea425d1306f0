#include "crypto/sha256.h"

#include "test/crypto_test_util.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// A published test vector: the text repeated nRepeat times, and its digest.
struct Vector {
    std::string strText;
    size_t nRepeat;
    std::string strDigest;
};

// The multi-block example messages of FIPS 180: 448 bits, whose padding takes a second 64-byte
// block, and 896 bits, whose padding takes a second 128-byte block.
const std::string MSG_448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const std::string MSG_896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmno"
    "pqrsmnopqrstnopqrstu";

template <typename Hasher> struct Traits;

template <> struct Traits<CSHA256> {
    static constexpr const char* NAME = "SHA256";
    static constexpr size_t BLOCK_SIZE = 64;
    static const EVP_MD* OpenSSL() { return EVP_sha256(); }
    static std::vector<Vector> Vectors()
    {
        return {
            {"", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
            {"abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
            {MSG_448, 1, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
            {MSG_896, 1, "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
            {"a", 1000000, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        };
    }
};

struct HasherName {
    template <typename Hasher> static std::string GetName(int) { return Traits<Hasher>::NAME; }
};

Bytes PseudoRandomBytes(size_t nLen, std::mt19937& rng)
{
    Bytes v(nLen);
    for (unsigned char& ch : v)
        ch = static_cast<unsigned char>(rng());
    return v;
}

template <typename Hasher> class HashTest : public testing::Test
{
protected:
    static constexpr size_t B = Traits<Hasher>::BLOCK_SIZE;
};

using Hashers = testing::Types<CSHA256>;
TYPED_TEST_SUITE(HashTest, Hashers, HasherName);

TYPED_TEST(HashTest, PublishedVectors)
{
    for (const Vector& v : Traits<TypeParam>::Vectors()) {
        EXPECT_EQ(HexDigest<TypeParam>(TextBytes(v.strText, v.nRepeat)), v.strDigest)
            << "\"" << v.strText.substr(0, 20) << "\" x " << v.nRepeat;
    }
}

// Lengths on either side of where the padding and the length field spill into one more block,
// written in pieces that straddle block boundaries in every way.
TYPED_TEST(HashTest, BoundaryLengthsInAnyPiecesMatchOpenSSL)
{
    const EVP_MD* md = Traits<TypeParam>::OpenSSL();
    if (md == nullptr) GTEST_SKIP() << "this OpenSSL has no " << Traits<TypeParam>::NAME;
    const size_t B = TestFixture::B;
    std::mt19937 rng(7);
    const std::vector<std::vector<size_t>> vPatterns = {
        {},
        {B - 1, 1},
        {B, B},
        {B + 1, B - 1},
        {3, 0, B + 2, 0},
        std::vector<size_t>(3 * B, 1),
        std::vector<size_t>(3 * B / 7, 7),
    };
    for (size_t nLen : {size_t{0}, size_t{1}, B - 9, B - 8, B - 7, B - 1, B, B + 1, 2 * B - 9, 2 * B - 8, 2 * B - 1,
                        2 * B, 2 * B + 1, 3 * B}) {
        const Bytes msg = PseudoRandomBytes(nLen, rng);
        const std::string strWant = OpenSSLHexDigest(md, msg);
        for (size_t i = 0; i < vPatterns.size(); ++i) {
            EXPECT_EQ(HexDigestInPieces(TypeParam(), msg, vPatterns[i]), strWant)
                << "length " << nLen << " pattern " << i;
        }
    }
}

TYPED_TEST(HashTest, RandomLengthsAndPiecesMatchOpenSSL)
{
    const EVP_MD* md = Traits<TypeParam>::OpenSSL();
    if (md == nullptr) GTEST_SKIP() << "this OpenSSL has no " << Traits<TypeParam>::NAME;
    std::mt19937 rng(42);
    for (int nCase = 0; nCase < 300; ++nCase) {
        const Bytes msg = PseudoRandomBytes(rng() % 4097, rng);
        std::vector<size_t> vPieces;
        for (size_t nLeft = msg.size(); nLeft > 0;) {
            size_t nPiece = std::min<size_t>(nLeft, rng() % 400);
            vPieces.push_back(nPiece);
            nLeft -= nPiece;
        }
        ASSERT_EQ(HexDigestInPieces(TypeParam(), msg, vPieces), OpenSSLHexDigest(md, msg)) << "length " << msg.size();
    }
}

TYPED_TEST(HashTest, WritingNothingChangesNothing)
{
    const Bytes msg = TextBytes("abcdef");
    TypeParam hasher;
    hasher.Write(msg.data(), 3).Write(nullptr, 0).Write(msg.data() + 3, 3).Write(nullptr, 0);
    unsigned char digest[TypeParam::OUTPUT_SIZE];
    hasher.Finalize(digest);
    EXPECT_EQ(ToHex(digest, sizeof(digest)), HexDigest<TypeParam>(msg));
}

// Finalize leaves the padded message in the hasher: a second Finalize hashes the padding of the
// empty message (0x80, then zeros with a zero length field) as a message of its own.
TYPED_TEST(HashTest, SecondFinalizeHashesThePaddedMessage)
{
    TypeParam hasher;
    unsigned char digest[TypeParam::OUTPUT_SIZE];
    hasher.Finalize(digest);
    EXPECT_EQ(ToHex(digest, sizeof(digest)), HexDigest<TypeParam>({}));
    hasher.Finalize(digest);
    Bytes padding(TestFixture::B, 0);
    padding[0] = 0x80;
    EXPECT_EQ(ToHex(digest, sizeof(digest)), HexDigest<TypeParam>(padding));
}

template <typename Hasher> class ResetTest : public testing::Test
{
};

using ResettableHashers = testing::Types<CSHA256>;
TYPED_TEST_SUITE(ResetTest, ResettableHashers, HasherName);

TYPED_TEST(ResetTest, ResetForgetsFinishedAndPartialMessages)
{
    const Bytes msg = TextBytes(MSG_896);
    unsigned char digest[TypeParam::OUTPUT_SIZE];
    TypeParam hasher;
    hasher.Write(msg.data(), msg.size()).Finalize(digest);
    hasher.Reset().Write(msg.data(), 5).Reset().Write(msg.data(), msg.size()).Finalize(digest);
    EXPECT_EQ(ToHex(digest, sizeof(digest)), HexDigest<TypeParam>(msg));
}

} // namespace
