// Each SHA-256 compression function this CPU runs, whole messages and loose blocks alike: against
// OpenSSL, and the fast ones against the portable one.
#include "crypto/sha256_transform.h"

#include "test/crypto_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using sha256_transform::TransformFunction;

struct NamedTransform {
    const char* pszName;
    TransformFunction transform;
};

// The portable transform, and the others where this CPU has what they need.
std::vector<NamedTransform> Transforms()
{
    std::vector<NamedTransform> v{{"generic", sha256_transform::Generic}};
    if (sha256_transform::Shani() != nullptr) v.push_back({"shani", sha256_transform::Shani()});
    return v;
}

// The digest of msg padded by hand and fed to transform nPerCall blocks at a time (0: all at once).
std::string DigestWith(TransformFunction transform, const Bytes& msg, size_t nPerCall)
{
    Bytes padded = msg;
    padded.push_back(0x80);
    while (padded.size() % 64 != 56)
        padded.push_back(0);
    for (int i = 7; i >= 0; --i)
        padded.push_back(static_cast<unsigned char>((uint64_t(msg.size()) * 8) >> (8 * i)));
    uint32_t s[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const size_t nBlocks = padded.size() / 64;
    if (nPerCall == 0) nPerCall = nBlocks;
    for (size_t i = 0; i < nBlocks; i += nPerCall)
        transform(s, padded.data() + 64 * i, std::min(nPerCall, nBlocks - i));
    unsigned char digest[32];
    for (int i = 0; i < 32; ++i)
        digest[i] = static_cast<unsigned char>(s[i / 4] >> (24 - 8 * (i % 4)));
    return ToHex(digest, sizeof(digest));
}

Bytes RandomBytes(size_t nLen, std::mt19937& rng)
{
    Bytes v(nLen);
    for (unsigned char& ch : v)
        ch = static_cast<unsigned char>(rng());
    return v;
}

// Lengths where the padding and the length field just fit or spill into one more block, and runs
// of blocks longer than the portable transform's four-block stride, one call for all of them or
// a call per block.
TEST(SHA256TransformTest, MessagesAroundBlockBoundariesMatchOpenSSL)
{
    std::mt19937 rng(11);
    for (size_t nLen : {0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 3 * 64 + 5, 4 * 64, 9 * 64 + 55, 4096}) {
        const Bytes msg = RandomBytes(nLen, rng);
        const std::string strWant = OpenSSLHexDigest(EVP_sha256(), msg);
        for (const NamedTransform& t : Transforms()) {
            for (size_t nPerCall : {0, 1, 3}) {
                EXPECT_EQ(DigestWith(t.transform, msg, nPerCall), strWant)
                    << t.pszName << ", length " << nLen << ", " << nPerCall << " blocks a call";
            }
        }
    }
}

TEST(SHA256TransformTest, MillionAs)
{
    const Bytes msg(1000000, 'a');
    for (const NamedTransform& t : Transforms()) {
        EXPECT_EQ(DigestWith(t.transform, msg, 0), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0")
            << t.pszName;
    }
}

// Random chaining words, block counts and unaligned starts: every transform leaves the words the
// portable one does.
TEST(SHA256TransformTest, RandomBlocksAgreeWithThePortableTransform)
{
    const std::vector<NamedTransform> vTransforms = Transforms();
    if (vTransforms.size() == 1) GTEST_SKIP() << "this CPU runs only the portable transform";
    std::mt19937 rng(5);
    for (int nCase = 0; nCase < 300; ++nCase) {
        const size_t nBlocks = rng() % 20, nOffset = rng() % 16;
        const Bytes data = RandomBytes(nOffset + 64 * nBlocks, rng);
        uint32_t sWant[8];
        for (uint32_t& w : sWant)
            w = static_cast<uint32_t>(rng());
        uint32_t sStart[8];
        std::memcpy(sStart, sWant, sizeof(sStart));
        sha256_transform::Generic(sWant, data.data() + nOffset, nBlocks);
        for (size_t i = 1; i < vTransforms.size(); ++i) {
            uint32_t s[8];
            std::memcpy(s, sStart, sizeof(s));
            vTransforms[i].transform(s, data.data() + nOffset, nBlocks);
            ASSERT_EQ(0, std::memcmp(s, sWant, sizeof(s)))
                << vTransforms[i].pszName << ", " << nBlocks << " blocks at offset " << nOffset;
        }
    }
}

// The double hash of many messages, two at a time through the SHA extensions, against the portable four-lane
// code: every batch size from one message to past two rounds of lanes, messages around the padding boundaries
// and long ones, so that lanes finish at different blocks, take new messages and finish alone.
TEST(SHA256TransformTest, DoubleManyAgreesWithThePortableCode)
{
    const sha256_transform::DoubleManyFunction shani = sha256_transform::DoubleManyShani();
    if (shani == nullptr) GTEST_SKIP() << "this CPU runs only the portable code";
    const size_t LENGTHS[] = {0, 55, 56, 63, 64, 65, 119, 120, 5000};
    std::mt19937 rng(3);
    for (size_t nCount = 1; nCount <= 9; ++nCount) {
        for (size_t nFirst = 0; nFirst < std::size(LENGTHS); ++nFirst) {
            std::vector<Bytes> vMessages;
            std::vector<const unsigned char*> vPointers;
            std::vector<size_t> vLengths;
            for (size_t i = 0; i < nCount; ++i) {
                vMessages.push_back(RandomBytes(LENGTHS[(nFirst + i) % std::size(LENGTHS)], rng));
                vPointers.push_back(vMessages.back().data());
                vLengths.push_back(vMessages.back().size());
            }
            Bytes vWant(32 * nCount), vGot(32 * nCount);
            sha256_transform::DoubleManyGeneric(vPointers.data(), vLengths.data(), nCount, vWant.data());
            shani(vPointers.data(), vLengths.data(), nCount, vGot.data());
            ASSERT_EQ(ToHex(vGot), ToHex(vWant)) << nCount << " messages from length " << LENGTHS[nFirst];
        }
    }
}

} // namespace
