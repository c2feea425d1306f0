/*
 * Holds private key derivation to the published BIP32 vectors. The main test makes a master key
 * from each seed, derives one child after another and hands each to ExpectMatches, which decodes
 * the expected text with the local DecodeBase58Check and compares the fields and the encoded body.
 * Further tests look at the master key's raw bytes, at hardened and normal children of one parent,
 * and at the process ending when an unfit key is derived from.
 */
#include "primitives/key.h"

#include "primitives/hash.h"
#include "test/key_test_util.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class BIP32Test : public ECCTest
{
};

// Base58Check decoding, enough to read the published extended keys; empty when the text or its
// checksum is bad. A small model of its own, so that these vectors do not lean on the address code.
Bytes DecodeBase58Check(const std::string& str)
{
    static const char kAlphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    // After each character num holds the value read so far, old value * 58 + digit, without
    // leading zero bytes. For zz, the first z leaves 39; the second gives 57 + 58 * 57 = 3363, or
    // 0x0d23, so 23 stays in place and 0d is put in front.
    Bytes num; // big-endian
    for (char ch : str) {
        const char* p = std::strchr(kAlphabet, ch);
        // strchr also finds the terminating NUL, so without the first test a NUL in the text would
        // count as digit 58.
        if (ch == '\0' || p == nullptr) return {};
        int carry = p - kAlphabet;
        for (auto it = num.rbegin(); it != num.rend(); ++it) {
            // The carry coming in is at most 57, so the sum is at most 57 + 58 * 255 = 14847 and
            // the carry going on is again at most 57.
            carry += 58 * (*it);
            *it = static_cast<unsigned char>(carry);
            carry >>= 8;
        }
        for (; carry > 0; carry >>= 8)
            num.insert(num.begin(), static_cast<unsigned char>(carry));
    }
    // Leading 1s are zero digits and left nothing in num, so each is put back as one zero byte.
    for (size_t i = 0; i < str.size() && str[i] == '1'; ++i)
        num.insert(num.begin(), 0);
    // With fewer than four bytes there is no checksum, and the iterator and index arithmetic below
    // would run out of range.
    if (num.size() < 4) return {};
    const Bytes payload(num.begin(), num.end() - 4);
    const uint256 check = Hash(payload.begin(), payload.end());
    if (std::memcmp(check.begin(), &num[num.size() - 4], 4) != 0) return {};
    return payload;
}

// Sets the top bit, which marks a hardened child: H | 2147483647 is 0xffffffff, the highest index.
constexpr unsigned int H = 0x80000000;

struct Step {
    unsigned int nChild; // ignored for the master key
    const char* pszExtPrivKey;
};

struct Vector {
    const char* pszSeed;
    std::vector<Step> vSteps; // the master key, then one child of the one before at each step
};

// The published test vectors 1 to 3 of BIP32, private derivation path.
// clang-format off
const Vector kVectors[] = {
    {"000102030405060708090a0b0c0d0e0f",
     {{0, "xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4stbPy6cq3jPPqjiChkVvvNKmPGJxWUtg6LnF5kejMRNNU3TGtRBeJgk33yuGBxrMPHi"},
      {H | 0, "xprv9uHRZZhk6KAJC1avXpDAp4MDc3sQKNxDiPvvkX8Br5ngLNv1TxvUxt4cV1rGL5hj6KCesnDYUhd7oWgT11eZG7XnxHrnYeSvkzY7d2bhkJ7"},
      {1, "xprv9wTYmMFdV23N2TdNG573QoEsfRrWKQgWeibmLntzniatZvR9BmLnvSxqu53Kw1UmYPxLgboyZQaXwTCg8MSY3H2EU4pWcQDnRnrVA1xe8fs"},
      {H | 2, "xprv9z4pot5VBttmtdRTWfWQmoH1taj2axGVzFqSb8C9xaxKymcFzXBDptWmT7FwuEzG3ryjH4ktypQSAewRiNMjANTtpgP4mLTj34bhnZX7UiM"},
      {2, "xprvA2JDeKCSNNZky6uBCviVfJSKyQ1mDYahRjijr5idH2WwLsEd4Hsb2Tyh8RfQMuPh7f7RtyzTtdrbdqqsunu5Mm3wDvUAKRHSC34sJ7in334"},
      {1000000000,
       "xprvA41z7zogVVwxVSgdKUHDy1SKmdb533PjDz7J6N6mV6uS3ze1ai8FHa8kmHScGpWmj4WggLyQjgPie1rFSruoUihUZREPSL39UNdE3BBDu76"}}},
    {"fffcf9f6f3f0edeae7e4e1dedbd8d5d2cfccc9c6c3c0bdbab7b4b1aeaba8a5a29f9c999693908d8a8784817e7b7875726f6c696663605d5a"
     "5754514e4b484542",
     {{0, "xprv9s21ZrQH143K31xYSDQpPDxsXRTUcvj2iNHm5NUtrGiGG5e2DtALGdso3pGz6ssrdK4PFmM8NSpSBHNqPqm55Qn3LqFtT2emdEXVYsCzC2U"},
      {0, "xprv9vHkqa6EV4sPZHYqZznhT2NPtPCjKuDKGY38FBWLvgaDx45zo9WQRUT3dKYnjwih2yJD9mkrocEZXo1ex8G81dwSM1fwqWpWkeS3v86pgKt"},
      {H | 2147483647,
       "xprv9wSp6B7kry3Vj9m1zSnLvN3xH8RdsPP1Mh7fAaR7aRLcQMKTR2vidYEeEg2mUCTAwCd6vnxVrcjfy2kRgVsFawNzmjuHc2YmYRmagcEPdU9"},
      {1, "xprv9zFnWC6h2cLgpmSA46vutJzBcfJ8yaJGg8cX1e5StJh45BBciYTRXSd25UEPVuesF9yog62tGAQtHjXajPPdbRCHuWS6T8XA2ECKADdw4Ef"},
      {H | 2147483646,
       "xprvA1RpRA33e1JQ7ifknakTFpgNXPmW2YvmhqLQYMmrj4xJXXWYpDPS3xz7iAxn8L39njGVyuoseXzU6rcxFLJ8HFsTjSyQbLYnMpCqE2VbFWc"},
      {2, "xprvA2nrNbFZABcdryreWet9Ea4LvTJcGsqrMzxHx98MMrotbir7yrKCEXw7nadnHM8Dq38EGfSh6dqA9QWTyefMLEcBYJUuekgW4BYPJcr9E7j"}}},
    {"4b381541583be4423346c643850da4b320e46a87ae3d2a4e6da11eba819cd4acba45d239319ac14f863b8d5ab5a0d0c64d2e8a1e7d1457df"
     "2e5a3c51c73235be",
     {{0, "xprv9s21ZrQH143K25QhxbucbDDuQ4naNntJRi4KUfWT7xo4EKsHt2QJDu7KXp1A3u7Bi1j8ph3EGsZ9Xvz9dGuVrtHHs7pXeTzjuxBrCmmhgC6"},
      {H | 0,
       "xprv9uPDJpEQgRQfDcW7BkF7eTya6RPxXeJCqCJGHuCJ4GiRVLzkTXBAJMu2qaMWPrS7AANYqdq6vcBcBUdJCVVFceUvJFjaPdGZ2y9WACViL4L"}}},
};
// clang-format on

// Compares a key with a published extended private key, field by field and as a whole body.
void ExpectMatches(const CExtKey& key, const char* pszExtPrivKey)
{
    const Bytes payload = DecodeBase58Check(pszExtPrivKey);
    // Text that failed to decode comes back empty and is caught here, before the fixed offsets are
    // used. A failed ASSERT ends only this function, so the caller goes on.
    ASSERT_EQ(payload.size(), 4 + BIP32_EXTKEY_SIZE) << pszExtPrivKey;
    // In the body, byte 0 is the depth, 1 to 4 the parent's fingerprint, 5 to 8 the child number,
    // 9 to 40 the chain code, and 41 a zero in front of the 32 key bytes.
    const Bytes body(payload.begin() + 4, payload.end());
    ASSERT_TRUE(key.key.IsValid());
    EXPECT_TRUE(key.key.IsCompressed());
    EXPECT_EQ(key.nDepth, body[0]);
    EXPECT_EQ(Bytes(key.vchFingerprint, key.vchFingerprint + 4), Bytes(body.begin() + 1, body.begin() + 5));
    EXPECT_EQ(HexStr(key.chaincode.begin(), key.chaincode.end()), HexStr(body.begin() + 9, body.begin() + 41));
    EXPECT_EQ(HexStr(key.key.begin(), key.key.end()), HexStr(body.begin() + 42, body.end()));
    unsigned char code[BIP32_EXTKEY_SIZE];
    // Comparing the whole body also covers the child number and the zero byte, which have no check
    // of their own above.
    key.Encode(code);
    EXPECT_EQ(HexStr(code, code + sizeof(code)), HexStr(body)) << pszExtPrivKey;
}

TEST_F(BIP32Test, PublishedVectorsOnThePrivatePath)
{
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.pszSeed);
        const Bytes seed = ParseHex(v.pszSeed);
        CExtKey key;
        key.SetMaster(seed.data(), seed.size());
        ExpectMatches(key, v.vSteps[0].pszExtPrivKey);
        for (size_t i = 1; i < v.vSteps.size(); ++i) {
            CExtKey child;
            ASSERT_TRUE(key.Derive(child, v.vSteps[i].nChild));
            EXPECT_EQ(child.nChild, v.vSteps[i].nChild);
            ExpectMatches(child, v.vSteps[i].pszExtPrivKey);
            // The next child comes from the key derived here and not from the published text, so
            // an early error shows in the later steps too.
            key = child;
        }
    }
}

TEST_F(BIP32Test, MasterKeyOfTheFirstVector)
{
    const Bytes seed = ParseHex("000102030405060708090a0b0c0d0e0f");
    CExtKey master;
    master.SetMaster(seed.data(), seed.size());
    EXPECT_EQ(HexStr(master.key.begin(), master.key.end()),
              "e8f32e723decf4051aefac8e2c93c9c5b214313817cdb01a1494b917c8436b35");
    EXPECT_EQ(HexStr(master.chaincode.begin(), master.chaincode.end()),
              "873dff81c02f525623fd1fe5167eac3a55a049de3d314bb42ee227ffed37d508");
    unsigned char code[BIP32_EXTKEY_SIZE];
    master.Encode(code);
    EXPECT_EQ(HexStr(code, code + 9), "000000000000000000");
    EXPECT_EQ(code[41], 0);
}

TEST_F(BIP32Test, HardenedAndNormalChildrenOfOneParent)
{
    const Bytes seed = ParseHex("000102030405060708090a0b0c0d0e0f");
    CExtKey master;
    master.SetMaster(seed.data(), seed.size());
    const CKeyID parentID = master.key.GetPubKey().GetID();
    CExtKey hardened, normal;
    // These indexes lie on either side of the boundary: 0x80000000 is the first hardened one and
    // 0x7FFFFFFF the last normal one.
    ASSERT_TRUE(master.Derive(hardened, 0x80000000));
    ASSERT_TRUE(master.Derive(normal, 0x7FFFFFFF));
    for (const CExtKey* child : {&hardened, &normal}) {
        EXPECT_EQ(child->nDepth, 1);
        EXPECT_EQ(std::memcmp(child->vchFingerprint, parentID.begin(), 4), 0);
        EXPECT_TRUE(child->key.IsCompressed());
    }
    EXPECT_FALSE(hardened.key == normal.key);

    // Bare keys derive the same child as extended ones; deriving into the chain code's own storage is safe.
    CKey child;
    ChainCode cc = master.chaincode;
    ASSERT_TRUE(master.key.Derive(child, cc, 0x80000000, cc));
    EXPECT_TRUE(child == hardened.key);
    EXPECT_EQ(cc, hardened.chaincode);
}

TEST_F(BIP32Test, DerivingFromAnUnfitKeyIsAProgrammingError)
{
    CKey uncompressed;
    uncompressed.MakeNewKey(false);
    CKey child;
    ChainCode cc;
    // The call runs in a child process and must die with this word in its error output, which ties
    // the death to the intended condition and lets the test go on to the next one.
    EXPECT_DEATH(uncompressed.Derive(child, cc, 0, cc), "IsCompressed");
    EXPECT_DEATH(CKey().Derive(child, cc, 0, cc), "IsValid");
}

} // namespace
