/*
 * Checks the hash helpers against fixed vectors, against a second route to the same digest and,
 * for SipHash, against a Python model run as a child process. The tests share no state: each
 * builds its own hashers, and several feed the same bytes in two ways and compare the results. The
 * model test needs a writable /tmp and the interpreter named by CORVANE_TEST_PYTHON; it hands over
 * script and input as files and reads the answers from a pipe.
 */
#include "primitives/hash.h"

#include "crypto/hmac_sha512.h"
#include "crypto/sha256.h"
#include "primitives/streams.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace {

std::string Hex(const unsigned char* p, size_t n) { return HexStr(p, p + n); }

TEST(HashCompositionTest, EmptyRangesAndReset)
{
    const std::vector<unsigned char> vEmpty;
    // SHA-256d("") and RIPEMD-160(SHA-256("")), in storage order.
    EXPECT_EQ(HexStr(Hash(vEmpty.begin(), vEmpty.end())),
              "5df6e0e2761359d30a8275058e299fcc0381534545f55cf43e41983f5d4c9456");
    EXPECT_EQ(HexStr(Hash160(vEmpty)), "b472a266d0bd89c13706a4132ccfb16f7c3b9fcb");

    const std::string strMsg = "abc";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(strMsg.data());
    unsigned char first[32], second[32];
    CHash256 hasher;
    // The same three bytes go in split as 1 + 2 and then whole. Reset comes before the second
    // message so that nothing of the finalised first one enters its digest.
    hasher.Write(p, 1).Write(p + 1, 2).Finalize(first);
    hasher.Reset().Write(p, 3).Finalize(second);
    EXPECT_EQ(Hex(first, 32), Hex(second, 32));
    EXPECT_EQ(Hash(p, p + 3), Hash(p, p + 1, p + 1, p + 3)) << "two ranges hash as their concatenation";
}

TEST(HashCompositionTest, WriterHashesTheSerializedBytes)
{
    const std::vector<unsigned char> vch{1, 2, 3};
    CDataStream ss(SERIALIZE_HASH, PROTOCOL_VERSION);
    ss << vch << uint32_t(7);
    CHashWriter hw(SERIALIZE_HASH, PROTOCOL_VERSION);
    hw << vch << uint32_t(7);
    EXPECT_EQ(hw.GetHash(), Hash(ss.begin(), ss.end()));
    // The vector serialises as a length byte 3 and then its three bytes, so the first 4 bytes of
    // ss are what SerializeHash covers; the uint32_t behind them stays out.
    EXPECT_EQ(SerializeHash(vch), Hash(ss.begin(), ss.begin() + 4));
}

// The reference vectors of the SipHash paper: key 00..0f, message 00..n-1.
TEST(HashCompositionTest, SipHashPaperVectors)
{
    // Key bytes 00..07 and 08..0f read as little-endian words, hence the falling digits.
    const uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0F0E0D0C0B0A0908ULL;
    const std::pair<size_t, uint64_t> vectors[] = {
        {0, 0x726fdb47dd0e0e31ULL},
        {1, 0x74f839c593dc67fdULL},
        {15, 0xa129ca6149be45e5ULL},
    };
    unsigned char msg[64];
    for (int i = 0; i < 64; i++)
        msg[i] = i;
    for (const auto& v : vectors) {
        CSipHasher hasher(k0, k1);
        hasher.Write(msg, v.first);
        EXPECT_EQ(hasher.Finalize(), v.second) << v.first << " bytes";
    }
    // The word form and finalising twice, then continuing.
    CSipHasher words(k0, k1);
    // This word is message bytes 00..07 read little-endian, so it must act like the 8-byte write
    // below.
    words.Write(0x0706050403020100ULL);
    CSipHasher bytes(k0, k1);
    bytes.Write(msg, 8);
    EXPECT_EQ(words.Finalize(), bytes.Finalize());
    // Finalize must leave the hasher's state alone: the repeated call has to agree, and 7 more
    // bytes after the first 8 have to give the 15-byte vector from the table above.
    EXPECT_EQ(words.Finalize(), words.Finalize());
    words.Write(msg + 8, 7);
    EXPECT_EQ(words.Finalize(), 0xa129ca6149be45e5ULL);
}

// An independent model of SipHash-2-4 in python, on random keys and messages, lengths up to
// 300 so that only the low byte of the length enters the last word.
TEST(HashCompositionTest, SipHashAgreesWithPythonModel)
{
    // The fixed seed gives the same keys and messages on every run, so a mismatch can be
    // reproduced.
    std::mt19937_64 rng(42);
    std::string strScript =
        "import sys\n"
        "M=(1<<64)-1\n"
        "def rotl(x,b): return ((x<<b)|(x>>(64-b)))&M\n"
        "def rnd(v):\n"
        "  v0,v1,v2,v3=v\n"
        "  v0=(v0+v1)&M;v1=rotl(v1,13)^v0;v0=rotl(v0,32)\n"
        "  v2=(v2+v3)&M;v3=rotl(v3,16)^v2\n"
        "  v0=(v0+v3)&M;v3=rotl(v3,21)^v0\n"
        "  v2=(v2+v1)&M;v1=rotl(v1,17)^v2;v2=rotl(v2,32)\n"
        "  return [v0,v1,v2,v3]\n"
        "def sip(k0,k1,m):\n"
        "  v=[0x736f6d6570736575^k0,0x646f72616e646f6d^k1,0x6c7967656e657261^k0,0x7465646279746573^k1]\n"
        "  b=len(m)&0xff\n"
        "  full=m+bytes((8-len(m)%8)%8)\n"
        "  words=[int.from_bytes(full[i:i+8],'little') for i in range(0,len(full),8)]\n"
        "  if len(m)%8==0: words.append(0)\n"
        "  words[-1]|=b<<56\n"
        "  for w in words:\n"
        "    v[3]^=w;v=rnd(rnd(v));v[0]^=w\n"
        "  v[2]^=0xff\n"
        "  for i in range(4): v=rnd(v)\n"
        "  return v[0]^v[1]^v[2]^v[3]\n"
        "for line in sys.stdin:\n"
        "  k0,k1,h=line.split()\n"
        "  print(sip(int(k0),int(k1),bytes.fromhex(h.strip('-'))))\n";
    const std::string strScriptPath = "/tmp/corvane_siphash_model.py";
    FILE* f = fopen(strScriptPath.c_str(), "w");
    ASSERT_TRUE(f);
    fputs(strScript.c_str(), f);
    fclose(f);

    std::string strInput;
    std::vector<uint64_t> vOurs;
    for (int i = 0; i < 40; i++) {
        uint64_t k0 = rng(), k1 = rng();
        // Random lengths run from 0 to 69; the last case has 300 bytes, of which only 300 & 0xff =
        // 44 goes into the final word.
        std::vector<unsigned char> vMsg(i == 39 ? 300 : rng() % 70);
        for (auto& c : vMsg)
            c = rng();
        vOurs.push_back(CSipHasher(k0, k1).Write(vMsg.data(), vMsg.size()).Finalize());
        // The script splits each line into three fields, so an empty message is sent as "-"; its
        // strip('-') turns that back into no bytes.
        strInput += std::to_string(k0) + " " + std::to_string(k1) + " " + (vMsg.empty() ? "-" : HexStr(vMsg)) + "\n";
    }
    const std::string strInputPath = "/tmp/corvane_siphash_input.txt";
    f = fopen(strInputPath.c_str(), "w");
    ASSERT_TRUE(f);
    fputs(strInput.c_str(), f);
    // Closing flushes the buffered text, so the child started next reads the complete input.
    fclose(f);
    FILE* pipe = popen((std::string(CORVANE_TEST_PYTHON) + " " + strScriptPath + " < " + strInputPath).c_str(), "r");
    ASSERT_TRUE(pipe);
    // A 64-bit value has at most 20 decimal digits, so each answer fits with its newline.
    char line[64];
    // The model prints one line per input line in the same order, so answers pair up by position.
    // If the child fails to start or stops early, fgets returns null and the test ends there.
    for (uint64_t nOurs : vOurs) {
        ASSERT_TRUE(fgets(line, sizeof(line), pipe));
        EXPECT_EQ(nOurs, std::stoull(line));
    }
    pclose(pipe);
}

TEST(HashCompositionTest, SipHashUint256MatchesTheGeneralHasher)
{
    const uint256 val = uint256S("1f2e3d4c5b6a79880123456789abcdeffedcba98765432100011223344556677");
    const uint64_t k0 = 0x1122334455667788ULL, k1 = 0x99aabbccddeeff00ULL;
    const uint64_t nWant = CSipHasher(k0, k1).Write(val.begin(), 32).Finalize();
    CSipHasher words(k0, k1);
    // The general hasher takes the 32 bytes once as a block and once as four little-endian words;
    // SipHashUint256 has to agree with both.
    for (int i = 0; i < 4; i++)
        words.Write(ReadLE64(val.begin() + 8 * i));
    EXPECT_EQ(SipHashUint256(k0, k1, val), nWant);
    EXPECT_EQ(words.Finalize(), nWant);
}

TEST(HashDeathTest, SipHashWordWriteOffBoundary)
{
    CSipHasher hasher(0, 0);
    const unsigned char b[3] = {1, 2, 3};
    // Three pending bytes leave the count off a multiple of 8, so the word form must abort.
    // EXPECT_DEATH runs the statement in a child process, which keeps the test program alive.
    hasher.Write(b, 3);
    EXPECT_DEATH(hasher.Write(uint64_t(1)), "count % 8 == 0");
}

// Published MurmurHash3 x86_32 vectors, covering the empty input and every tail length.
TEST(HashCompositionTest, MurmurHash3Vectors)
{
    struct Case {
        uint32_t nSeed;
        std::string strData;
        uint32_t nWant;
    };
    // The four zero bytes need the explicit length: built from a plain C string they would end at
    // the first zero and become the empty input.
    const Case cases[] = {
        {0, "", 0},
        {1, "", 0x514E28B7},
        {0xffffffff, "", 0x81F16F39},
        {0, std::string("\0\0\0\0", 4), 0x2362F9DE},
        {0x9747b28c, "aaaa", 0x5A97808A},
        {0x9747b28c, "aaa", 0x283E0130},
        {0x9747b28c, "aa", 0x5D211726},
        {0x9747b28c, "a", 0x7FA09EA6},
        {0x9747b28c, "Hello, world!", 0x24884CBA},
        {0x9747b28c, "The quick brown fox jumps over the lazy dog", 0x2FA826CD},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MurmurHash3(c.nSeed, std::vector<unsigned char>(c.strData.begin(), c.strData.end())), c.nWant)
            << "'" << c.strData << "'";
}

TEST(HashCompositionTest, BIP32HashPutsTheChildNumberLastBigEndian)
{
    const uint256 chainCode = uint256S("873dff81c02f525623fd1fe5167eac3a55a049de3d314bb42ee227ffed37d508");
    unsigned char data[32];
    for (int i = 0; i < 32; i++)
        data[i] = i;
    unsigned char out[64], want[64];
    BIP32Hash(chainCode, 0x80000000, 0x00, data, out);
    // Child number 0x80000000 is 80 00 00 00 in big-endian and 00 00 00 80 in little-endian, so a
    // wrong byte order would show. The HMAC is keyed with the chain code and covers 1 + 32 + 4 =
    // 37 bytes.
    const unsigned char tail[4] = {0x80, 0x00, 0x00, 0x00};
    const unsigned char header = 0x00;
    CHMAC_SHA512(chainCode.begin(), 32).Write(&header, 1).Write(data, 32).Write(tail, 4).Finalize(want);
    EXPECT_EQ(Hex(out, 64), Hex(want, 64));
}

} // namespace
