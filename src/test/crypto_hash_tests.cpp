/*
 * Checks SHA-1, SHA-256, SHA-512 and RIPEMD-160 against published digests and against OpenSSL, and
 * the batch form of double SHA-256 against OpenSSL alone. The typed tests are written once and run
 * for each hash; what differs between hashes comes from the specialisations of Info. Most of them
 * feed the same message in different ways, in pieces, with empty writes or after a reset, and
 * expect the digest to stay the same. Random input comes from generators with fixed seeds, so a
 * failing case comes back on the next run.
 */
#include "crypto/ripemd160.h"
#include "crypto/sha1.h"
#include "crypto/sha256.h"
#include "crypto/sha512.h"

#include "test/crypto_test_util.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// A published test vector: the text repeated nRepeat times, and its digest.
struct Vector {
    std::string strText;
    // Repetition keeps the million-letter message out of the source; the text is expanded only
    // when hashed.
    size_t nRepeat;
    // Lower-case hex, since it is compared as text.
    std::string strDigest;
};

// The multi-block example messages of FIPS 180: 448 bits, whose padding takes a second 64-byte
// block, and 896 bits, whose padding takes a second 128-byte block.
const std::string MSG_448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// 112 bytes: with the 0x80 marker and SHA-512's 16-byte length field that makes 129, one more than
// a block. MSG_448 does the same for 64-byte blocks: 56 + 1 + 8 = 65.
const std::string MSG_896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmno"
    "pqrsmnopqrstnopqrstu";

// The FIPS 180 example messages, which SHA-1, SHA-256 and SHA-512 publish their digests of, in this order.
const std::pair<std::string, size_t> FIPS_MESSAGES[] = {
    {"", 1}, {"abc", 1}, {MSG_448, 1}, {MSG_896, 1}, {"a", 1000000}};

// The FIPS messages with the digests one hash publishes for them.
std::vector<Vector> FipsVectors(const std::vector<std::string>& vDigests)
{
    // Digests are paired with messages by position. A missing one would silently drop a message,
    // and an extra one would read past the end of the array.
    if (vDigests.size() != std::size(FIPS_MESSAGES)) throw std::logic_error("one digest for each FIPS message");
    std::vector<Vector> v;
    for (size_t i = 0; i < vDigests.size(); ++i)
        v.push_back({FIPS_MESSAGES[i].first, FIPS_MESSAGES[i].second, vDigests[i]});
    return v;
}

// What the tests know of a hash: its name, its block size, OpenSSL's digest for comparison (null where this
// OpenSSL lacks it) and the published vectors.
struct HashInfo {
    const char* pszName;
    size_t nBlockSize;
    // A function to call, not the digest itself. Its result can be null, and the tests that
    // compare with OpenSSL check that before using it.
    const EVP_MD* (*openssl)();
    std::vector<Vector> vVectors;
};

// Declared without a body, so adding a hash to the test types without giving its details here
// breaks the build instead of running with defaults.
template <typename Hasher> const HashInfo& Info();

template <> const HashInfo& Info<CSHA1>()
{
    // Built on the first call and then shared, so the references handed out stay valid for the
    // whole run.
    static const HashInfo info{
        "SHA1", 64, EVP_sha1,
        FipsVectors({"da39a3ee5e6b4b0d3255bfef95601890afd80709", "a9993e364706816aba3e25717850c26c9cd0d89d",
                     "84983e441c3bd26ebaae4aa1f95129e5e54670f1", "a49b2446a02c645bf419f995b67091253a04a259",
                     "34aa973cd4c4daa4f61eeb2bdbad27316534016f"})};
    return info;
}

template <> const HashInfo& Info<CSHA256>()
{
    static const HashInfo info{"SHA256", 64, EVP_sha256,
                               FipsVectors({"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
                                            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
                                            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
                                            "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1",
                                            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"})};
    return info;
}

template <> const HashInfo& Info<CSHA512>()
{
    // The blocks are 128 bytes, twice those of the other hashes, which is why the tests compute
    // lengths from the block size instead of using constants.
    static const HashInfo info{
        "SHA512", 128, EVP_sha512,
        FipsVectors(
            {"cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd"
             "47417a81a538327af927da3e",
             "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423"
             "643ce80e2a9ac94fa54ca49f",
             "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3bea57789ca031ad85c7"
             "a71dd70354ec631238ca3445",
             "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329ee"
             "b6dd26545e96e55b874be909",
             "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31beb009c5c"
             "2c49aa2e4eadb217ad8cc09b"})};
    return info;
}

// The vectors published with RIPEMD-160 by its designers.
template <> const HashInfo& Info<CRIPEMD160>()
{
    // Has its own list because the messages differ from the FIPS ones. Several cross a block: the
    // 62-character alphabet needs 62 + 1 + 8 = 71 bytes with padding, and "1234567890" eight times
    // is 80 bytes before any padding.
    static const HashInfo info{"RIPEMD160",
                               64,
                               OpenSSLRipemd160,
                               {
                                   {"", 1, "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
                                   {"a", 1, "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
                                   {"abc", 1, "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
                                   {"message digest", 1, "5d0689ef49d2fae572b881b123a85ffa21595f36"},
                                   {"abcdefghijklmnopqrstuvwxyz", 1, "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
                                   {MSG_448, 1, "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
                                   {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 1,
                                    "b0e20b6e3116640286ed3a87a5713079b21f5189"},
                                   {"1234567890", 8, "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
                                   {"a", 1000000, "52783243c1697bdbe16d37f97f68f08325dc1528"},
                               }};
    return info;
}

struct HasherName {
    // Puts the hash's name into the test names in place of a number. Typed tests are registered
    // before main, so Info already runs during static initialisation; the messages it copies must
    // stay defined above the tests to be ready by then.
    template <typename Hasher> static std::string GetName(int) { return Info<Hasher>().pszName; }
};

// Takes the caller's generator by reference and moves it on, so successive messages differ. The
// standard fixes the output of mt19937, so a seed gives the same bytes on every platform.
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
    // The fixture is a template, so test bodies must reach this as TestFixture::B; a bare B would
    // not be found.
    const size_t B = Info<Hasher>().nBlockSize;
};

using Hashers = testing::Types<CSHA1, CSHA256, CSHA512, CRIPEMD160>;
TYPED_TEST_SUITE(HashTest, Hashers, HasherName);

TYPED_TEST(HashTest, PublishedVectors)
{
    for (const Vector& v : Info<TypeParam>().vVectors) {
        EXPECT_EQ(HexDigest<TypeParam>(TextBytes(v.strText, v.nRepeat)), v.strDigest)
            << "\"" << v.strText.substr(0, 20) << "\" x " << v.nRepeat;
    }
}

// Lengths on either side of where the padding and the length field spill into one more block,
// written in pieces that straddle block boundaries in every way.
TYPED_TEST(HashTest, BoundaryLengthsInAnyPiecesMatchOpenSSL)
{
    const EVP_MD* md = Info<TypeParam>().openssl();
    // Skipped rather than failed: for that hash the published vectors remain as the check.
    if (md == nullptr) GTEST_SKIP() << "this OpenSSL has no " << Info<TypeParam>().pszName;
    const size_t B = TestFixture::B;
    std::mt19937 rng(7);
    // The patterns do not add up to the message length: some are longer than a short message and
    // some leave a rest of a long one. With 64-byte blocks {3, 0, B + 2, 0} buffers 3 bytes, then
    // completes that block and leaves 5. Pieces of 7 share no factor with the block size, so they
    // meet block boundaries at shifting offsets.
    const std::vector<std::vector<size_t>> vPatterns = {
        {},
        {B - 1, 1},
        {B, B},
        {B + 1, B - 1},
        {3, 0, B + 2, 0},
        std::vector<size_t>(3 * B, 1),
        std::vector<size_t>(3 * B / 7, 7),
    };
    // For 64-byte blocks, B - 9 is 55 bytes, which with marker and length field fills one block
    // exactly; 56 bytes need a second. The same step recurs at 2 * B - 9 and 2 * B - 8.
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
    const EVP_MD* md = Info<TypeParam>().openssl();
    if (md == nullptr) GTEST_SKIP() << "this OpenSSL has no " << Info<TypeParam>().pszName;
    std::mt19937 rng(42);
    for (int nCase = 0; nCase < 300; ++nCase) {
        const Bytes msg = PseudoRandomBytes(rng() % 4097, rng);
        std::vector<size_t> vPieces;
        // Pieces are 0 to 399 bytes and add up to the message exactly. A piece of 0 leaves nLeft
        // unchanged and just goes in as an empty write.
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
    // Empty writes come once with 3 bytes waiting in the buffer and once at the end. The null
    // pointer must not be read when the length is 0.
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
    // Rebuilds the block the first Finalize made. The hasher has then taken in B bytes, so the
    // second Finalize pads from there and gives the digest of this block.
    Bytes padding(TestFixture::B, 0);
    padding[0] = 0x80;
    EXPECT_EQ(ToHex(digest, sizeof(digest)), HexDigest<TypeParam>(padding));
}

// The batch form against OpenSSL's SHA-256 applied twice to each message: batches of every size around the four
// lanes, padding boundaries, and long messages that end up finishing alone.
TEST(SHA256DManyTest, MatchesHashingEachMessageTwice)
{
    std::mt19937 rng(7);
    const size_t BOUNDARIES[] = {0, 1, 31, 32, 55, 56, 63, 64, 65, 119, 120, 128, 300, 5000};
    // Picked by hand: no messages, one empty message, one long one, a short one that finishes well
    // before its neighbour, and five equal ones, one more than the lanes hold.
    std::vector<std::vector<size_t>> vBatches = {{}, {0}, {5000}, {64, 5000}, {32, 32, 32, 32, 32}};
    vBatches.emplace_back(std::begin(BOUNDARIES), std::end(BOUNDARIES));
    for (size_t nCount : {2, 3, 4, 5, 7, 9, 50}) {
        std::vector<size_t> vLengths;
        // About one length in three is a boundary and the rest are 0 to 699, so lanes in a batch
        // finish at different times.
        for (size_t i = 0; i < nCount; ++i)
            vLengths.push_back(rng() % 3 == 0 ? BOUNDARIES[rng() % std::size(BOUNDARIES)] : rng() % 700);
        vBatches.push_back(vLengths);
    }
    for (const std::vector<size_t>& vLengths : vBatches) {
        std::vector<Bytes> vMessages;
        std::vector<const unsigned char*> vPointers;
        for (size_t nLen : vLengths) {
            vMessages.push_back(PseudoRandomBytes(nLen, rng));
            // An empty message goes in as a null pointer. The other pointers survive later
            // push_backs, since growing vMessages moves the byte vectors but not the buffers they
            // own.
            vPointers.push_back(vMessages.back().empty() ? nullptr : vMessages.back().data());
        }
        // Digests are written back to back, 32 bytes each, in the order of the messages: the third
        // starts at byte 64.
        Bytes vDigests(32 * vLengths.size());
        SHA256DMany(vPointers.data(), vLengths.data(), vLengths.size(), vDigests.data());
        for (size_t i = 0; i < vLengths.size(); ++i) {
            unsigned char inner[32];
            // The inner hash in raw bytes. The outer one must run over these 32 bytes, not over
            // their hex text.
            EVP_Digest(vMessages[i].data(), vMessages[i].size(), inner, nullptr, EVP_sha256(), nullptr);
            const std::string strWant = OpenSSLHexDigest(EVP_sha256(), Bytes(inner, inner + 32));
            ASSERT_EQ(ToHex(vDigests.data() + 32 * i, 32), strWant) << "message " << i << " of " << vLengths.size();
        }
    }
}

// A fixture of its own, because Reset is tested for just the two hashes listed below.
template <typename Hasher> class ResetTest : public testing::Test
{
};

using ResettableHashers = testing::Types<CSHA256, CSHA512>;
TYPED_TEST_SUITE(ResetTest, ResettableHashers, HasherName);

TYPED_TEST(ResetTest, ResetForgetsFinishedAndPartialMessages)
{
    const Bytes msg = TextBytes(MSG_896);
    unsigned char digest[TypeParam::OUTPUT_SIZE];
    TypeParam hasher;
    hasher.Write(msg.data(), msg.size()).Finalize(digest);
    // The first Reset follows a finished message and the second follows 5 bytes still in the
    // buffer. Chaining state, buffered bytes or byte count left over from either would change the
    // last digest, the only one compared.
    hasher.Reset().Write(msg.data(), 5).Reset().Write(msg.data(), msg.size()).Finalize(digest);
    EXPECT_EQ(ToHex(digest, sizeof(digest)), HexDigest<TypeParam>(msg));
}

} // namespace
