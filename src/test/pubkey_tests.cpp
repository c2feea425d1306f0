/*
 * Tests public keys: signature checking with tolerant DER parsing, key recovery, length rules,
 * decompression and serialization. Small helpers take a signature apart into 32-byte R and S and
 * put the numbers together again in canonical or deliberately odd encodings, so a case differs
 * from a good signature in one known way. Many tests read or set into a key that already holds a
 * valid value, which exposes code that fails but keeps the old bytes. Others compare against an
 * independent source, such as a second key made from the same secret or signatures made in Python.
 */
#include "primitives/pubkey.h"

#include "primitives/key.h"
#include "primitives/streams.h"
#include "test/allocation_counter.h"
#include "test/key_test_util.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

class PubKeyTest : public ECCTest
{
};

// An INTEGER with a short-form length.
Bytes Int(const Bytes& content) { return Concat({{0x02, static_cast<unsigned char>(content.size())}, content}); }

// The minimal DER content of a 32-byte big-endian number.
Bytes MinimalContent(const Bytes& v)
{
    // DER integers are signed and as short as possible. A leading zero goes only while the next
    // byte has its top bit clear: 00 7F becomes 7F, but 00 80 stays, because a bare 80 would read
    // as negative. The input must not be empty.
    Bytes out(v.begin(), v.end());
    while (out.size() > 1 && out[0] == 0 && out[1] < 0x80)
        out.erase(out.begin());
    // Adds the sign byte where the number fills its first byte, so 32 bytes can become 33.
    if (out[0] >= 0x80) out.insert(out.begin(), 0x00);
    return out;
}

Bytes Canonical(const Bytes& r32, const Bytes& s32)
{
    // With two contents of at most 33 bytes the body is at most 2 * (2 + 33) = 70 bytes, so its
    // length fits the single short-form byte.
    const Bytes body = Concat({Int(MinimalContent(r32)), Int(MinimalContent(s32))});
    return Concat({{0x30, static_cast<unsigned char>(body.size())}, body});
}

// The 32-byte R and S of a canonical DER signature.
void SplitSignature(const Bytes& sig, Bytes& r32, Bytes& s32)
{
    // The layout is 30 len 02 rlen R 02 slen S. R starts at 4, the length of S is at 5 + rlen and
    // S starts at 6 + rlen. S is taken up to the end of the input, so nothing may follow it.
    const size_t nRLen = sig[3];
    const size_t nSLen = sig[5 + nRLen];
    const Bytes r(sig.begin() + 4, sig.begin() + 4 + nRLen), s(sig.begin() + 6 + nRLen, sig.end());
    r32.assign(32, 0);
    s32.assign(32, 0);
    // Copies from the last byte backwards, which aligns the number to the right. A 33-byte content
    // loses its sign byte, r[0], and a shorter one keeps the zeros in front.
    for (size_t i = 0; i < 32 && i < r.size(); ++i)
        r32[31 - i] = r[r.size() - 1 - i];
    for (size_t i = 0; i < 32 && i < nSLen; ++i)
        s32[31 - i] = s[s.size() - 1 - i];
}

// a - b of 32-byte big-endian numbers, a >= b.
Bytes Subtract(const Bytes& a, const Bytes& b)
{
    Bytes out(32);
    int nBorrow = 0;
    for (int i = 31; i >= 0; --i) {
        // The bytes are promoted to int, so d can be negative: 0x00 - 0x01 gives -1, stored as
        // 0xFF with a borrow of 1 for the next higher byte.
        const int d = a[i] - b[i] - nBorrow;
        nBorrow = d < 0;
        out[i] = static_cast<unsigned char>(d & 0xFF);
    }
    return out;
}

// A key and a signature over hash, held as plain numbers so that tests can encode them in any form
// they need.
struct SignedHash {
    CKey key;
    CPubKey pubkey;
    uint256 hash;
    Bytes r32, s32; // R has its top bit set, so a content without a sign byte reads as negative in DER
};

SignedHash MakeSignedHash()
{
    SignedHash sh;
    sh.key.MakeNewKey(true);
    sh.pubkey = sh.key.GetPubKey();
    // R has its top bit set in about half of the signatures, so hashes of the single byte n are
    // tried until one fits.
    for (unsigned char n = 0;; ++n) {
        sh.hash = Hash(&n, &n + 1);
        Bytes sig;
        sh.key.Sign(sh.hash, sig);
        SplitSignature(sig, sh.r32, sh.s32);
        if (sh.r32[0] >= 0x80) return sh;
    }
}

TEST_F(PubKeyTest, TolerantDERParsing)
{
    const SignedHash sh = MakeSignedHash();
    const Bytes& r = sh.r32;
    const Bytes& s = sh.s32;
    const Bytes ints = Concat({Int(MinimalContent(r)), Int(MinimalContent(s))});
    const Bytes canonical = Canonical(r, s);
    // The two verdicts are independent. Input that cannot be parsed fails both; a number that is
    // out of range passes the low-S check but does not verify; a high S verifies but fails the
    // low-S check.
    struct Case {
        const char* pszName;
        Bytes sig;
        bool fVerify;
        bool fLowS;
    };
    // The sequence length is stepped over but not compared with the input, so 0, 0x7F and FF FF
    // all pass. For R, 0x81 means one length byte follows and 0x88 means eight, of which leading
    // zeros do not count. In the case with 0x89 the length is 2^64 + 32, which would become 32 in
    // 64 bits; it has to be refused, not cut down. 0x80 announces no length bytes, hence an empty
    // R, which parses as 0 but cannot verify.
    const Case cases[] = {
        {"canonical", canonical, true, true},
        {"empty", {}, false, false},
        {"lone 0x30", {0x30}, false, false},
        {"not a sequence", Concat({{0x31, canonical[1]}, ints}), false, false},
        {"sequence length 0", Concat({{0x30, 0x00}, ints}), true, true},
        {"sequence length beyond the input", Concat({{0x30, 0x7F}, ints}), true, true},
        {"long-form sequence length skipped", Concat({{0x30, 0x82, 0xFF, 0xFF}, ints}), true, true},
        {"long-form sequence length past the end", {0x30, 0x84, 0x00, 0x00}, false, false},
        {"bytes after S", Concat({canonical, {0x05, 0x00, 0xFF}}), true, true},
        {"R without sign byte", Concat({{0x30, 0x44, 0x02, 0x20}, r, Int(MinimalContent(s))}), true, true},
        {"R length 0x81 0x20", Concat({{0x30, 0x45, 0x02, 0x81, 0x20}, r, Int(MinimalContent(s))}), true, true},
        {"R length with zero length bytes",
         Concat({{0x30, 0x00, 0x02, 0x88, 0, 0, 0, 0, 0, 0, 0, 0x20}, r, Int(MinimalContent(s))}), true, true},
        {"R length 0x80 (empty R)", Concat({{0x30, 0x00, 0x02, 0x80}, Int(MinimalContent(s))}), false, true},
        {"R length of 8 significant bytes",
         Concat({{0x30, 0x00, 0x02, 0x88, 0x01, 0, 0, 0, 0, 0, 0, 0x20}, r, Int(MinimalContent(s))}), false, false},
        {"R length of 9 bytes that wraps to 32",
         Concat({{0x30, 0x00, 0x02, 0x89, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x20}, r, Int(MinimalContent(s))}), false, false},
        {"R with leading zeros", Concat({{0x30, 0x00, 0x02, 0x23, 0x00, 0x00, 0x00}, r, Int(MinimalContent(s))}), true,
         true},
        {"R of 33 significant bytes", Concat({{0x30, 0x00, 0x02, 0x21, 0x01}, r, Int(MinimalContent(s))}), false, true},
        {"R equal to the order", Concat({{0x30, 0x00}, Int(MinimalContent(kGroupOrder)), Int(MinimalContent(s))}),
         false, true},
        {"S equal to the order", Concat({{0x30, 0x00}, Int(MinimalContent(r)), Int(MinimalContent(kGroupOrder))}),
         false, true},
        {"high S", Canonical(r, Subtract(kGroupOrder, s)), true, false},
        {"R not an INTEGER", Concat({{0x30, 0x00, 0x03, 0x21, 0x00}, r, Int(MinimalContent(s))}), false, false},
        {"R longer than the input", Concat({{0x30, 0x00, 0x02, 0x7F}, r}), false, false},
        {"S missing", Concat({{0x30, 0x00}, Int(MinimalContent(r))}), false, false},
        {"S longer than the input", Concat({{0x30, 0x00}, Int(MinimalContent(r)), {0x02, 0x40}, s}), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sh.pubkey.Verify(sh.hash, c.sig), c.fVerify) << c.pszName;
        EXPECT_EQ(CPubKey::CheckLowS(c.sig), c.fLowS) << c.pszName;
    }

    // The checks above verify because the signature fits the key and hash, not by accident.
    EXPECT_FALSE(sh.pubkey.Verify(Hash(canonical.begin(), canonical.end()), canonical));
    // The longer form of the same point must give the same answer, and a key that was never set
    // must answer false.
    CPubKey uncompressed = sh.pubkey;
    ASSERT_TRUE(uncompressed.Decompress());
    EXPECT_TRUE(uncompressed.Verify(sh.hash, canonical));
    EXPECT_FALSE(CPubKey().Verify(sh.hash, canonical));
}

TEST_F(PubKeyTest, VerifyAllocatesNothing)
{
    if (!HeapAllocationsCounted()) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
    const SignedHash sh = MakeSignedHash();
    // The high S makes the check go through normalisation too, so that step is covered by the
    // count.
    const Bytes sig = Canonical(sh.r32, Subtract(kGroupOrder, sh.s32));
    // The key and signature are built before this reading, and the results are kept in plain bools
    // and judged after the second one, so that only the two calls are measured.
    const uint64_t nBefore = HeapAllocationCount();
    const bool fValid = sh.pubkey.Verify(sh.hash, sig);
    const bool fLowS = CPubKey::CheckLowS(sig);
    EXPECT_EQ(HeapAllocationCount(), nBefore);
    EXPECT_TRUE(fValid);
    EXPECT_FALSE(fLowS);
}

// More keys than a thread remembers the points of, verified in turn and again: a key must never be answered with the
// point of another (keys that crowd each other out, compressed and uncompressed forms of one key), nor an
// encoding that is not a point with the point of a near neighbour.
TEST_F(PubKeyTest, RememberedPointsNeverStandInForAnotherKey)
{
    // One hash for all keys, so that a wrong answer can come only from mixing up the keys.
    const uint256 hash = Hash(kGroupOrder.begin(), kGroupOrder.end());
    std::vector<CPubKey> vKeys;
    std::vector<Bytes> vSigs;
    for (int i = 0; i < 600; i++) {
        CKey key;
        // One key in three is uncompressed. Key 1 is compressed, which the steps after the loops
        // rely on.
        key.MakeNewKey(i % 3 != 0);
        vKeys.push_back(key.GetPubKey());
        vSigs.emplace_back();
        ASSERT_TRUE(key.Sign(hash, vSigs.back()));
    }
    // The second round meets keys that were remembered in the first and keys that have been
    // crowded out since.
    for (int nRound = 0; nRound < 2; nRound++) {
        for (size_t i = 0; i < vKeys.size(); i++) {
            ASSERT_TRUE(vKeys[i].Verify(hash, vSigs[i])) << "round " << nRound << " key " << i;
            // The neighbour's key must refuse this signature. The modulo pairs key 599 with key 0.
            ASSERT_FALSE(vKeys[(i + 1) % vKeys.size()].Verify(hash, vSigs[i])) << "round " << nRound << " key " << i;
        }
    }
    // The same point under its other encoding, checked in turn with the compressed form.
    CPubKey other = vKeys[1];
    ASSERT_TRUE(other.IsCompressed());
    ASSERT_TRUE(other.Decompress());
    EXPECT_TRUE(other.Verify(hash, vSigs[1]));
    EXPECT_TRUE(vKeys[1].Verify(hash, vSigs[1]));

    // An x that is no point's (tried until one is found) never verifies, however close to a remembered key.
    Bytes vchOff(vKeys[1].begin(), vKeys[1].end());
    // The first test sees the unchanged, valid key, so at least one change is made. The change
    // always starts from the original byte, so only the last byte of x ever differs from the
    // remembered key.
    for (unsigned char n = 1; CPubKey(vchOff).IsFullyValid(); n++)
        vchOff[32] = vKeys[1][32] ^ n;
    EXPECT_FALSE(CPubKey(vchOff).Verify(hash, vSigs[1]));
    // The same x with the other parity is the negated point: a different key.
    EXPECT_TRUE(vKeys[1].Verify(hash, vSigs[1]));
    Bytes vchFlipped(vKeys[1].begin(), vKeys[1].end());
    // Turns 0x02 into 0x03 or the reverse and leaves x alone.
    vchFlipped[0] ^= 1;
    EXPECT_FALSE(CPubKey(vchFlipped).Verify(hash, vSigs[1]));
    EXPECT_TRUE(vKeys[1].Verify(hash, vSigs[1]));
}

// Signatures of OpenSSL through python's cryptography module, about half of them with a high S.
TEST_F(PubKeyTest, VerifiesSignaturesOfAnIndependentSigner)
{
    const std::vector<std::string> vLines =
        RunPython("import os, sys\n"
                  "from cryptography.hazmat.primitives import hashes, serialization\n"
                  "from cryptography.hazmat.primitives.asymmetric import ec, utils\n"
                  "for i in range(int(sys.argv[1])):\n"
                  "    k = ec.generate_private_key(ec.SECP256K1())\n"
                  "    h = os.urandom(32)\n"
                  "    sig = k.sign(h, ec.ECDSA(utils.Prehashed(hashes.SHA256())))\n"
                  "    form = serialization.PublicFormat.CompressedPoint if i % 2 else "
                  "serialization.PublicFormat.UncompressedPoint\n"
                  "    pub = k.public_key().public_bytes(serialization.Encoding.X962, form)\n"
                  "    print(pub.hex(), h.hex(), sig.hex())\n",
                  "", "24");
    // The first line of output is shown on a mismatch, as it may say why the script did not
    // deliver.
    ASSERT_EQ(vLines.size(), 24u) << (vLines.empty() ? "no output" : vLines[0]);
    int nHighS = 0;
    for (const std::string& strLine : vLines) {
        std::istringstream in(strLine);
        std::string strPub, strHash, strSig;
        in >> strPub >> strHash >> strSig;
        // Odd rows carry compressed keys and even rows uncompressed ones, so both forms are parsed
        // here.
        const CPubKey pubkey(ParseHex(strPub));
        const uint256 hash(ParseHex(strHash));
        const Bytes sig = ParseHex(strSig);
        ASSERT_TRUE(pubkey.IsFullyValid()) << strLine;
        EXPECT_TRUE(pubkey.Verify(hash, sig)) << strLine;
        Bytes tampered = sig;
        // Changing the lowest bit of S leaves the lengths and tags intact, so the refusal comes
        // from the arithmetic and not from the parser.
        tampered[tampered.size() - 1] ^= 1;
        EXPECT_FALSE(pubkey.Verify(hash, tampered)) << strLine;
        if (!CPubKey::CheckLowS(sig)) ++nHighS;
    }
    // With an even chance for each of the 24 signatures, having no high S at all would happen
    // about once in 2^24 runs.
    EXPECT_GT(nHighS, 0) << "no high-S signature came up to exercise the normalisation";
}

TEST_F(PubKeyTest, RecoverCompactReadsTheHeaderByTheSameFormulaForAnyByte)
{
    CKey key;
    key.MakeNewKey(true);
    const CPubKey compressed = key.GetPubKey();
    CPubKey uncompressed = compressed;
    ASSERT_TRUE(uncompressed.Decompress());

    // A signature with recovery id 0, found by trying hashes.
    uint256 hash;
    Bytes sig;
    // The header is 27 plus the recovery id, plus 4 for a compressed key, so this key gives 31 to
    // 34 and 31 means id 0. The emptiness test comes first because sig[0] does not exist before
    // the first signing.
    for (unsigned char n = 0; sig.empty() || sig[0] != 31; ++n) {
        hash = Hash(&n, &n + 1);
        ASSERT_TRUE(key.SignCompact(hash, sig));
        ASSERT_GE(sig[0], 31);
        ASSERT_LE(sig[0], 34);
    }
    struct Case {
        unsigned char chHeader;
        const CPubKey* pWant;
    };
    // The id is (header - 27) & 3 and the form is (header - 27) & 4. For 35 the difference is 8,
    // so both are 0 and the key is uncompressed; for 39 it is 12, which has the 4 set. Nothing is
    // refused for being above 34.
    const Case cases[] = {
        {27, &uncompressed}, {31, &compressed},  {35, &uncompressed},
        {39, &compressed},   {255, &compressed}, // (255 - 27) & 3 == 0, & 4 != 0
    };
    for (const Case& c : cases) {
        Bytes v = sig;
        v[0] = c.chHeader;
        CPubKey recovered;
        EXPECT_TRUE(recovered.RecoverCompact(hash, v)) << int(c.chHeader);
        EXPECT_EQ(recovered, *c.pWant) << int(c.chHeader);
    }
    // Header 0 reads as recovery id 1 and a compressed key, exactly as header 32 does.
    CPubKey a, b;
    Bytes v0 = sig, v32 = sig;
    // 0 - 27 = -27 ends in the bits 101, and 32 - 27 = 5 is 101 as well, so both give id 1 and the
    // compressed flag.
    v0[0] = 0;
    v32[0] = 32;
    // Only equality is asked for: id 1 does not belong to this signature, so the recovered key is
    // not the signer's.
    EXPECT_EQ(a.RecoverCompact(hash, v0), b.RecoverCompact(hash, v32));
    EXPECT_EQ(a, b);

    // One byte short, one byte long and empty: only exactly 65 bytes can be a compact signature.
    for (size_t nSize : {0, 64, 66}) {
        Bytes v = sig;
        v.resize(nSize);
        CPubKey pubkey = compressed;
        EXPECT_FALSE(pubkey.RecoverCompact(hash, v)) << nSize;
    }
    Bytes zero(65, 0);
    // The header is a good one, so the refusal is due to R and S being zero.
    zero[0] = 31;
    EXPECT_FALSE(CPubKey().RecoverCompact(hash, zero));
}

TEST_F(PubKeyTest, HeaderByteFixesTheLength)
{
    CKey key;
    key.MakeNewKey(false);
    const CPubKey pubkeyFull = key.GetPubKey();
    const Bytes full(pubkeyFull.begin(), pubkeyFull.end());
    // Cuts the full key to nLen bytes and replaces the header. nLen must be at least 1, so the
    // empty case is written out in the table.
    auto WithHeader = [&](unsigned char ch, size_t nLen) {
        Bytes v(full.begin(), full.begin() + nLen);
        v[0] = ch;
        return v;
    };
    struct Case {
        Bytes v;
        unsigned int nSize;
    };
    // Headers 2 and 3 call for 33 bytes, and 4, 6 and 7 for 65. Any disagreement leaves a key of
    // size 0. Both 6 and 7 pass here although only one matches the parity of y, since Set does not
    // look at the point.
    const Case cases[] = {
        {{}, 0},
        {WithHeader(0x02, 33), 33},
        {WithHeader(0x03, 33), 33},
        {WithHeader(0x04, 65), 65},
        {WithHeader(0x06, 65), 65},
        {WithHeader(0x07, 65), 65},
        {WithHeader(0x04, 33), 0},
        {WithHeader(0x02, 65), 0},
        {WithHeader(0x05, 65), 0},
        {WithHeader(0x00, 1), 0},
    };
    for (const Case& c : cases) {
        // Starts from a valid key, so a refused Set has to clear it and not just leave it alone.
        CPubKey pubkey(full);
        pubkey.Set(c.v.begin(), c.v.end());
        EXPECT_EQ(pubkey.size(), c.nSize) << HexStr(c.v);
        EXPECT_EQ(pubkey.IsValid(), c.nSize > 0);
        EXPECT_EQ(pubkey.IsCompressed(), c.nSize == 33);
        if (c.nSize > 0) {
            EXPECT_EQ(Bytes(pubkey.begin(), pubkey.end()), c.v);
        }
    }
    // A key of size 0 hashes as no bytes at all, so it still has an ID.
    EXPECT_EQ(CPubKey().GetID(), CKeyID(Hash160(Bytes())));
    EXPECT_EQ(CPubKey(full).GetID(), CKeyID(Hash160(full)));
}

TEST_F(PubKeyTest, FullValidityAndDecompression)
{
    CKey key;
    key.MakeNewKey(true);
    const CPubKey compressed = key.GetPubKey();
    CKey keyUncompressed;
    // The same secret in the other form gives the expected 65 bytes without going through
    // Decompress.
    keyUncompressed.AssignSecret(key.begin(), key.end(), false);
    const CPubKey uncompressed = keyUncompressed.GetPubKey();

    CPubKey decompressed = compressed;
    EXPECT_TRUE(decompressed.Decompress());
    EXPECT_EQ(decompressed, uncompressed);

    // A hybrid key carries the parity of y in its header; it decompresses to the plain 0x04 form.
    Bytes hybrid(uncompressed.begin(), uncompressed.end());
    // 0x06 stands for an even y and 0x07 for an odd one, so the low bit of the last byte picks the
    // header.
    hybrid[0] = 0x06 | (hybrid[64] & 1);
    CPubKey pubkeyHybrid(hybrid);
    EXPECT_TRUE(pubkeyHybrid.IsFullyValid());
    EXPECT_TRUE(pubkeyHybrid.Decompress());
    EXPECT_EQ(pubkeyHybrid, uncompressed);

    Bytes offCurve(uncompressed.begin(), uncompressed.end());
    // For a given x only y and its negation are on the curve, so a y changed in its lowest bit is
    // off it. The header and length are still right, which is why IsValid holds and IsFullyValid
    // does not.
    offCurve[64] ^= 1;
    CPubKey pubkeyOff(offCurve);
    EXPECT_TRUE(pubkeyOff.IsValid());
    EXPECT_FALSE(pubkeyOff.IsFullyValid());
    EXPECT_FALSE(pubkeyOff.Decompress());
    // A failed Decompress must leave the key's bytes as they were.
    EXPECT_EQ(pubkeyOff, CPubKey(offCurve));

    CPubKey invalid;
    EXPECT_FALSE(invalid.IsFullyValid());
    EXPECT_FALSE(invalid.Decompress());
}

// Reads one record from hex; what the stream consumed and the key it yields.
struct ReadResult {
    size_t nConsumed;
    CPubKey pubkey;
};

// The key is passed by value and read into, so the caller's key is the old content that the record
// has to replace.
ReadResult ReadRecord(const Bytes& record, CPubKey pubkey)
{
    CDataStream ss(record, SERIALIZE_DISK, PROTOCOL_VERSION);
    ss >> pubkey;
    // The stream's size is what is still unread, so the difference is what the read took.
    return {record.size() - ss.size(), pubkey};
}

TEST_F(PubKeyTest, SerializationRecords)
{
    CKey key;
    key.MakeNewKey(false);
    const CPubKey uncompressed = key.GetPubKey();
    const Bytes full(uncompressed.begin(), uncompressed.end());
    CKey keyCompressed;
    keyCompressed.AssignSecret(key.begin(), key.end(), true);
    const CPubKey compressed = keyCompressed.GetPubKey();

    for (const CPubKey& pubkey : {uncompressed, compressed, CPubKey()}) {
        CDataStream ss(SERIALIZE_DISK, PROTOCOL_VERSION);
        ss << pubkey;
        // A record is one length byte and then the key, so an invalid key takes a single zero
        // byte.
        EXPECT_EQ(ss.size(), 1 + pubkey.size());
        EXPECT_EQ(ReadRecord(Bytes(ss.begin(), ss.end()), uncompressed).pubkey, pubkey);
    }
    CDataStream ssInvalid(SERIALIZE_DISK, PROTOCOL_VERSION);
    ssInvalid << CPubKey();
    EXPECT_EQ(Bytes(ssInvalid.begin(), ssInvalid.end()), Bytes{0x00});

    // Records whose length disagrees with their header byte. The key read into starts as a valid
    // uncompressed key, so a reader that kept its old bytes would yield a valid key.
    Bytes compressed65 = Concat({{65}, full});
    // Index 0 is the record's length byte, so the key's header is at index 1.
    compressed65[1] = compressed[0];
    Bytes short04 = Concat({{33}, Bytes(full.begin(), full.begin() + 33)});
    // The trailing 0xAB lies outside the record. Consuming 67 of the 68 bytes shows that the
    // oversized content is skipped whole and the next item is left in place.
    Bytes oversized = Concat({{66}, full, {0x00}, {0xAB}});
    struct Case {
        const char* pszName;
        Bytes record;
        size_t nConsumed;
        unsigned int nSize;
    };
    const Case cases[] = {
        {"65 bytes under a compressed header", compressed65, 66, 33},
        {"33 bytes under an uncompressed header", short04, 34, 0},
        {"empty record", {0x00}, 1, 0},
        {"one byte of header 0x04", {0x01, 0x04}, 2, 0},
        {"66 bytes", oversized, 67, 0},
    };
    for (const Case& c : cases) {
        const ReadResult result = ReadRecord(c.record, uncompressed);
        EXPECT_EQ(result.nConsumed, c.nConsumed) << c.pszName;
        EXPECT_EQ(result.pubkey.size(), c.nSize) << c.pszName;
    }
    const CPubKey fromLong = ReadRecord(compressed65, uncompressed).pubkey;
    // The 65 bytes are consumed but only the 33 that the header calls for are kept.
    EXPECT_EQ(Bytes(fromLong.begin(), fromLong.end()), Bytes(compressed65.begin() + 1, compressed65.begin() + 34));

    // A truncated record throws from the stream and leaves no key behind.
    CPubKey pubkey = uncompressed;
    // The length byte promises 33 bytes and only 32 follow.
    CDataStream ssShort(Bytes(short04.begin(), short04.end() - 1), SERIALIZE_DISK, PROTOCOL_VERSION);
    EXPECT_THROW(ssShort >> pubkey, std::ios_base::failure);
    EXPECT_FALSE(pubkey.IsValid());
}

TEST_F(PubKeyTest, NestedHandlesKeepTheContext)
{
    CKey key;
    key.MakeNewKey(true);
    const uint256 hash = Hash(key.begin(), key.end());
    Bytes sig;
    ASSERT_TRUE(key.Sign(hash, sig));
    {
        // Handles may overlap. The end of the inner one must not take the context away from the
        // outer one, and the final check, with both gone, shows that the context from before them
        // is still there.
        ECCVerifyHandle first;
        {
            ECCVerifyHandle second;
        }
        EXPECT_TRUE(key.GetPubKey().Verify(hash, sig));
    }
    EXPECT_TRUE(key.GetPubKey().Verify(hash, sig));
}

} // namespace
