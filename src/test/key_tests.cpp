/*
 * Checks CKey and CPubKey from secret to signature: key generation, the range of a secret, plain
 * and compact signatures, the DER private key export and its import, and the locking of key
 * memory. The tests share the signing and verification contexts held by the fixture, and keys are
 * mostly random, so they compare properties and round trips rather than fixed outputs.
 * KeyFromSecret rebuilds a key from another key's bytes, which gives the same secret in either
 * compression. Two tests pass their results to python3 and openssl, so that agreement does not
 * rest on this code alone.
 */
#include "primitives/key.h"

#include "primitives/hash.h"
#include "primitives/random.h"
#include "support/lockedpool.h"
#include "test/key_test_util.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

class KeyTest : public ECCTest
{
};

Bytes KeyBytes(const CKey& key) { return Bytes(key.begin(), key.end()); }
Bytes PubKeyBytes(const CPubKey& pubkey) { return Bytes(pubkey.begin(), pubkey.end()); }

// A secret that AssignSecret refuses comes back as an invalid key, with no error raised here.
// Tests use this mainly to get the twin of a key: the same secret with the other compression flag.
CKey KeyFromSecret(const Bytes& secret, bool fCompressed)
{
    CKey key;
    key.AssignSecret(secret.begin(), secret.end(), fCompressed);
    return key;
}

TEST_F(KeyTest, NewKeysMatchTheirPublicKeysInTheirOwnCompression)
{
    // A second secret, so that the last check in the loop has a well-formed public key that
    // belongs to another private key.
    CKey other;
    other.MakeNewKey(true);
    for (bool fCompressed : {false, true}) {
        CKey key;
        EXPECT_FALSE(key.IsValid());
        EXPECT_EQ(key.size(), 0u);
        key.MakeNewKey(fCompressed);
        EXPECT_TRUE(key.IsValid());
        EXPECT_EQ(key.size(), 32u);
        EXPECT_EQ(key.IsCompressed(), fCompressed);
        EXPECT_TRUE(CKey::Check(key.begin()));

        const CPubKey pubkey = key.GetPubKey();
        EXPECT_EQ(pubkey.size(), fCompressed ? 33u : 65u);
        EXPECT_TRUE(pubkey.IsFullyValid());
        EXPECT_TRUE(key.VerifyPubKey(pubkey));
        // The same secret in the other form names the same curve point, yet it must be refused:
        // the match covers the serialized form too. The next line keeps the form and changes only
        // the secret.
        EXPECT_FALSE(key.VerifyPubKey(KeyFromSecret(KeyBytes(key), !fCompressed).GetPubKey()));
        EXPECT_FALSE(key.VerifyPubKey(KeyFromSecret(KeyBytes(other), fCompressed).GetPubKey()));
    }
    EXPECT_TRUE(ECC_InitSanityCheck());
}

TEST_F(KeyTest, SecretsMustBeNonZeroAndBelowTheOrder)
{
    // The largest valid secret. The last byte of the order is 0x41, so subtracting one gives 0x40
    // and needs no borrow from the byte before.
    Bytes orderMinusOne = kGroupOrder;
    orderMinusOne[31] -= 1;
    Bytes one(32, 0);
    one[31] = 1;
    struct Case {
        Bytes secret;
        bool fValid;
    };
    const Case cases[] = {
        {Bytes(32, 0), false},    {one, true},
        {orderMinusOne, true},    {kGroupOrder, false},
        {Bytes(32, 0xFF), false}, {Bytes(31, 0x11), false},
        {Bytes(33, 0x11), false},
    };
    for (const Case& c : cases) {
        // Check takes a bare pointer and no length, so the entries of 31 and 33 bytes can only be
        // tried through AssignSecret, which sees both ends of the range.
        if (c.secret.size() == 32) {
            EXPECT_EQ(CKey::Check(c.secret.data()), c.fValid) << HexStr(c.secret);
        }
        CKey key;
        // The key starts out valid and uncompressed. A refused secret must therefore be seen to
        // invalidate it rather than leave the old secret in place, and an accepted one must also
        // switch the compression flag.
        key.MakeNewKey(false);
        key.AssignSecret(c.secret.begin(), c.secret.end(), true);
        EXPECT_EQ(key.IsValid(), c.fValid) << HexStr(c.secret);
        if (c.fValid) {
            EXPECT_TRUE(key.IsCompressed());
            EXPECT_EQ(KeyBytes(key), c.secret);
        }
    }
}

TEST_F(KeyTest, SignaturesAreDeterministicLowSAndVerify)
{
    for (bool fCompressed : {false, true}) {
        CKey key;
        key.MakeNewKey(fCompressed);
        const CPubKey pubkey = key.GetPubKey();
        for (unsigned char n = 0; n < 16; ++n) {
            // Hashing the single byte n gives sixteen distinct messages that are the same in each
            // run; only the key is random.
            const uint256 hash = Hash(&n, &n + 1);
            Bytes sig, again, tweaked;
            ASSERT_TRUE(key.Sign(hash, sig));
            ASSERT_TRUE(key.Sign(hash, again));
            // The extra argument changes the signature for the same key and hash. The result must
            // differ from the plain one and still verify with a low S.
            ASSERT_TRUE(key.Sign(hash, tweaked, 1));
            EXPECT_EQ(sig, again);
            EXPECT_NE(sig, tweaked);
            // DER framing takes six bytes and each of the two integers at most 33, counting a
            // leading zero when the top bit is set: 6 + 33 + 33 = 72.
            EXPECT_LE(sig.size(), 72u);
            EXPECT_TRUE(pubkey.Verify(hash, sig));
            EXPECT_TRUE(pubkey.Verify(hash, tweaked));
            EXPECT_TRUE(CPubKey::CheckLowS(sig));
            EXPECT_TRUE(CPubKey::CheckLowS(tweaked));
        }
    }
    // A key without a secret must refuse both kinds of signature and leave the caller's output
    // vector as it was.
    const CKey invalid;
    Bytes untouched{1, 2, 3};
    EXPECT_FALSE(invalid.Sign(uint256(), untouched));
    EXPECT_FALSE(invalid.SignCompact(uint256(), untouched));
    EXPECT_EQ(untouched, (Bytes{1, 2, 3}));
}

TEST_F(KeyTest, CompactSignaturesRecoverTheSigner)
{
    for (bool fCompressed : {false, true}) {
        CKey key;
        key.MakeNewKey(fCompressed);
        // The first byte of a compact signature is 27 plus a recovery number from 0 to 3, plus 4
        // for a compressed key. That gives 27 to 30 or 31 to 34, and it is how the recovered key
        // gets its form.
        const unsigned char chFirst = fCompressed ? 31 : 27;
        for (unsigned char n = 0; n < 8; ++n) {
            const uint256 hash = Hash(&n, &n + 1);
            Bytes sig;
            ASSERT_TRUE(key.SignCompact(hash, sig));
            ASSERT_EQ(sig.size(), 65u);
            EXPECT_GE(sig[0], chFirst);
            EXPECT_LE(sig[0], chFirst + 3);
            CPubKey recovered;
            EXPECT_TRUE(recovered.RecoverCompact(hash, sig));
            EXPECT_EQ(recovered, key.GetPubKey());
            const uint256 other = Hash(sig.begin(), sig.end());
            // Recovery under a wrong hash may fail, or succeed with some unrelated key; both are
            // fine. Only success that also yields the signer's key is an error, hence the joint
            // condition.
            EXPECT_FALSE(recovered.RecoverCompact(other, sig) && recovered == key.GetPubKey());
        }
    }
}

// python's cryptography module (OpenSSL) verifies our signatures, and python's ecdsa module signs the same
// hashes with its own RFC 6979 nonces, giving the same R and S once S is taken low.
TEST_F(KeyTest, SignaturesAgreeWithIndependentImplementations)
{
    // One line per signature with four hex fields: secret, public key, hash and DER signature. The
    // hash goes out in its stored byte order, since both sides must sign the same 32 bytes.
    std::ostringstream input;
    for (int i = 0; i < 12; ++i) {
        CKey key;
        key.MakeNewKey(i % 2 == 0);
        const uint256 hash = GetRandHash();
        Bytes sig;
        ASSERT_TRUE(key.Sign(hash, sig));
        input << HexStr(KeyBytes(key)) << ' ' << HexStr(PubKeyBytes(key.GetPubKey())) << ' '
              << HexStr(hash.begin(), hash.end()) << ' ' << HexStr(sig) << '\n';
    }
    // The script prints one line for each input line, starting with ok, rejected or differs.
    // Prehashed stops the verifier from hashing the digest again, and the sigencode function
    // returns R and S as integers, ready to compare.
    const std::vector<std::string> vLines = RunPython(
        "import hashlib, sys\n"
        "import ecdsa\n"
        "from cryptography.hazmat.primitives import hashes\n"
        "from cryptography.hazmat.primitives.asymmetric import ec, utils\n"
        "N = ecdsa.SECP256k1.order\n"
        "for line in sys.stdin:\n"
        "    secret, pub, h, sig = (bytes.fromhex(x) for x in line.split())\n"
        "    key = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256K1(), pub)\n"
        "    try:\n"
        "        key.verify(sig, h, ec.ECDSA(utils.Prehashed(hashes.SHA256())))\n"
        "    except Exception as e:\n"
        "        print('rejected', line.strip()); continue\n"
        "    r, s = utils.decode_dss_signature(sig)\n"
        "    sk = ecdsa.SigningKey.from_string(secret, curve=ecdsa.SECP256k1)\n"
        "    r2, s2 = sk.sign_digest_deterministic(h, hashfunc=hashlib.sha256, sigencode=lambda r, s, o: (r, s))\n"
        "    s2 = min(s2, N - s2)\n"
        "    print('ok' if (r, s) == (r2, s2) and s <= N // 2 else 'differs ' + line.strip())\n",
        input.str());
    // RunPython merges standard error into the output, so a missing module or a traceback normally
    // shows up as a wrong line count, and its first line goes into the failure message.
    ASSERT_EQ(vLines.size(), 12u) << (vLines.empty() ? "no output" : vLines[0]);
    for (const std::string& strLine : vLines)
        EXPECT_EQ(strLine, "ok");
}

TEST_F(KeyTest, PrivateKeyExportCarriesTheCompressedPublicKey)
{
    CKey key;
    key.MakeNewKey(false);
    const CPrivKey privkey = key.GetPrivKey();
    // The sequence header takes 3 bytes and announces 0xd3 = 211 more, so the export is 214 bytes
    // long. The size holds for this uncompressed key because the embedded public key is the
    // compressed one.
    ASSERT_EQ(privkey.size(), 214u);
    const Bytes der(privkey.begin(), privkey.end());
    // Three bytes of sequence header, three of version 1, then 04 20, which opens an octet string
    // of 32 bytes. The secret therefore sits at offsets 8 to 39.
    EXPECT_EQ(Bytes(der.begin(), der.begin() + 8), ParseHex("3081d30201010420"));
    EXPECT_EQ(Bytes(der.begin() + 8, der.begin() + 40), KeyBytes(key));
    // The tag and length a1 24 wrap a bit string of 0x22 = 34 bytes: one byte for zero unused bits
    // and the 33 bytes of public key from offset 181 to the end.
    EXPECT_EQ(Bytes(der.begin() + 176, der.begin() + 181), ParseHex("a124032200"));
    EXPECT_EQ(Bytes(der.begin() + 181, der.end()), PubKeyBytes(KeyFromSecret(KeyBytes(key), true).GetPubKey()));

    // The compression comes from the public key stored beside the export.
    for (bool fCompressed : {false, true}) {
        const CPubKey pubkey = KeyFromSecret(KeyBytes(key), fCompressed).GetPubKey();
        CKey loaded;
        ASSERT_TRUE(loaded.Load(privkey, pubkey));
        EXPECT_EQ(loaded.IsCompressed(), fCompressed);
        EXPECT_EQ(KeyBytes(loaded), KeyBytes(key));
        const uint256 hash = Hash(der.begin(), der.end());
        Bytes sig;
        ASSERT_TRUE(loaded.Sign(hash, sig));
        EXPECT_TRUE(pubkey.Verify(hash, sig));
    }

    CKey other;
    other.MakeNewKey(false);
    CKey loaded;
    EXPECT_FALSE(loaded.Load(privkey, other.GetPubKey()));
    CKey unchecked;
    // The third argument skips the check that the secret matches the public key, so the same
    // mismatched pair now loads. The secret still comes from the export.
    EXPECT_TRUE(unchecked.Load(privkey, other.GetPubKey(), true));
    EXPECT_EQ(KeyBytes(unchecked), KeyBytes(key));
}

// A DER private key of the given content under a long-form sequence length of one or two bytes.
Bytes PrivKeyDER(const Bytes& body, bool fTwoLengthBytes = false)
{
    // After the tag, 0x81 says that one length byte follows and 0x82 that two do, high byte first.
    // A body above 255 bytes needs the second form, as the cast here would drop its high bits; 275
    // bytes become 30 82 01 13.
    if (!fTwoLengthBytes) return Concat({{0x30, 0x81, static_cast<unsigned char>(body.size())}, body});
    return Concat(
        {{0x30, 0x82, static_cast<unsigned char>(body.size() >> 8), static_cast<unsigned char>(body.size())}, body});
}

TEST_F(KeyTest, PrivateKeyImportRules)
{
    // The leading zero byte matters: without it the remaining 31 bytes still stand for the same
    // number, so the case with the short octet string can expect the full secret back.
    const Bytes secret = ParseHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    const CKey key = KeyFromSecret(secret, true);
    ASSERT_TRUE(key.IsValid());
    const CPrivKey privkey = key.GetPrivKey();
    const Bytes der(privkey.begin(), privkey.end());
    const Bytes params(der.begin() + 40, der.end()); // curve parameters and public key
    const Bytes secret31(secret.begin() + 1, secret.end());
    const Bytes version = {0x02, 0x01, 0x01};
    struct Case {
        const char* pszName;
        Bytes der;
        bool fLoads;
    };
    // Most cases alter one feature of the valid export. Replacement headers are put before the
    // content from offset 3, where the original header ends. In the 33-byte case the extra byte is
    // a leading zero, so the number is unchanged and the length alone is refused. Dropping the
    // last byte of the export leaves 210 bytes where 211 are announced.
    const Case cases[] = {
        {"the export", der, true},
        {"surplus bytes after the sequence", Concat({der, {0x00, 0x01}}), true},
        {"two-byte sequence length (30 82 01 13)",
         PrivKeyDER(Concat({version, {0x04, 0x20}, secret, params, Bytes(64, 0x04)}), true), true},
        {"octet string of 31 bytes", PrivKeyDER(Concat({version, {0x04, 0x1F}, secret31, params})), true},
        {"short-form sequence length", Concat({{0x30, 0x74}, Bytes(der.begin() + 3, der.end())}), false},
        {"no length bytes", Concat({{0x30, 0x80}, Bytes(der.begin() + 3, der.end())}), false},
        {"three length bytes", Concat({{0x30, 0x83, 0x00, 0x00, 0xD3}, Bytes(der.begin() + 3, der.end())}), false},
        {"sequence longer than the input", Bytes(der.begin(), der.end() - 1), false},
        {"not a sequence", Concat({{0x31}, Bytes(der.begin() + 1, der.end())}), false},
        {"empty", {}, false},
        {"version 2", PrivKeyDER(Concat({{0x02, 0x01, 0x02, 0x04, 0x20}, secret, params})), false},
        {"no octet string", PrivKeyDER(Concat({version, {0x03, 0x20}, secret, params})), false},
        {"octet string of 33 bytes", PrivKeyDER(Concat({version, {0x04, 0x21, 0x00}, secret, params})), false},
        {"octet string past the end", PrivKeyDER(Concat({version, {0x04, 0x20}, secret31})), false},
        {"zero secret", PrivKeyDER(Concat({version, {0x04, 0x20}, Bytes(32, 0), params})), false},
        {"secret equal to the order", PrivKeyDER(Concat({version, {0x04, 0x20}, kGroupOrder, params})), false},
    };
    for (const Case& c : cases) {
        CKey loaded;
        const bool fLoaded = loaded.Load(CPrivKey(c.der.begin(), c.der.end()), key.GetPubKey());
        EXPECT_EQ(fLoaded, c.fLoads) << c.pszName;
        if (c.fLoads) {
            EXPECT_EQ(KeyBytes(loaded), secret) << c.pszName;
        }
    }
}

// Hex digits of the indented lines that follow the line "strLabel:" in openssl's key text.
std::string OpenSSLField(const std::vector<std::string>& vLines, const std::string& strLabel)
{
    // Keeping only hex digits removes the indentation and the colons between bytes. The result is
    // empty if the label does not occur.
    std::string strHex;
    bool fIn = false;
    for (const std::string& strLine : vLines) {
        // Searching backwards from position 0 can match only at the start, so this tests for an
        // indent of four spaces. The first line without it ends the field.
        if (fIn && strLine.rfind("    ", 0) != 0) break;
        if (fIn) {
            for (char ch : strLine)
                if (std::isxdigit(static_cast<unsigned char>(ch))) strHex += ch;
        }
        // Tested after the collecting step, so the hex letters of the label line itself are not
        // taken as data.
        if (strLine == strLabel + ":") fIn = true;
    }
    return strHex;
}

TEST_F(KeyTest, OpenSSLReadsThePrivateKeyExport)
{
    CScratchDir dir;
    ASSERT_TRUE(dir.IsValid());
    for (int i = 0; i < 4; ++i) {
        CKey key;
        key.MakeNewKey(i % 2 == 0);
        const CPrivKey privkey = key.GetPrivKey();
        const std::string strPath = dir.Write("key.der", privkey.data(), privkey.size());
        // The named_curve and compressed options make openssl print the curve by name and the
        // public key in 33 bytes, the forms compared below. Standard error is merged in so that
        // the result of the check is captured whichever stream it goes to.
        const std::vector<std::string> vLines =
            CommandOutputLines("openssl ec -inform DER -in " + strPath +
                               " -check -text -noout -param_enc named_curve -conv_form compressed 2>&1");
        const std::string strOutput = [&] {
            std::string str;
            for (const std::string& strLine : vLines)
                str += strLine + "\n";
            return str;
        }();
        EXPECT_NE(strOutput.find("EC Key valid."), std::string::npos) << strOutput;
        EXPECT_NE(strOutput.find("ASN1 OID: secp256k1"), std::string::npos) << strOutput;
        std::string strPriv = OpenSSLField(vLines, "priv");
        strPriv = std::string(64 - std::min<size_t>(64, strPriv.size()), '0') + strPriv.substr(strPriv.size() - 64);
        EXPECT_EQ(strPriv, HexStr(KeyBytes(key))) << strOutput;
        EXPECT_EQ(OpenSSLField(vLines, "pub"), HexStr(PubKeyBytes(KeyFromSecret(KeyBytes(key), true).GetPubKey())))
            << strOutput;
    }
}

TEST_F(KeyTest, KeysLockTheirSecretPagesForTheirLifetime)
{
    LockedPageManager& manager = LockedPageManager::Instance();
    // Other objects in the process may hold locked pages, so the counts are compared with this
    // starting value and not with zero.
    const size_t nBefore = manager.GetLockedPageCount();
    {
        // These keys hold no secret yet; their storage must count as locked from construction on.
        std::vector<CKey> vKeys(2000);
        const size_t nWithKeys = manager.GetLockedPageCount();
        // 2000 secrets of 32 bytes are 64000 bytes, which cover more than 15 pages of 4096 bytes.
        // The margin of 10 leaves room for layout while still showing that the memory is locked.
        EXPECT_GT(nWithKeys, nBefore + 10);
        std::vector<CKey> vCopies(vKeys);
        EXPECT_GT(manager.GetLockedPageCount(), nWithKeys + 10);
    }
    // Both vectors are gone, so each lock must have been matched by an unlock. An exact match also
    // catches copies that lock but do not release.
    EXPECT_EQ(manager.GetLockedPageCount(), nBefore);
}

TEST_F(KeyTest, StoppingTheContextTwiceIsHarmless)
{
    ECC_Stop();
    ECC_Stop();
    // Later tests in this suite share the context, so it has to be running again before this one
    // ends.
    ECC_Start();
    EXPECT_TRUE(ECC_InitSanityCheck());
}

} // namespace
