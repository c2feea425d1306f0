/*
 * Checks the digest a transaction signature signs, then the signature, lock-time and encoding
 * rules that rest on it. The digest is compared with bytes written out by hand, with a Python
 * model fed random transactions, and with the precomputed midstates. Signatures made in Python
 * then run through the script interpreter. Both Python programs take one request per line and
 * answer in the same order, so results are matched by position once the line counts agree. Most
 * tests start from one small fixed transaction and change only the field in question; the random
 * ones use fixed seeds.
 */
#include "script/interpreter.h"

#include "primitives/hash.h"
#include "primitives/pubkey.h"
#include "test/command_test_util.h"
#include "util/tinyformat.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef std::vector<unsigned char> valtype;

CScript ScriptFromHex(const std::string& strHex)
{
    // The literals here put spaces between fields, as in "00 01 02", so these tests rely on
    // ParseHex skipping them.
    const valtype vch = ParseHex(strHex);
    return CScript(vch.begin(), vch.end());
}

// A hash of one repeated byte reads the same in either byte order, so the expected preimages can
// spell it as 64 equal digits without regard to how uint256 stores or prints it.
uint256 Filled(unsigned char c)
{
    uint256 hash;
    std::fill(hash.begin(), hash.end(), c);
    return hash;
}

// Version 1 with a time field, two inputs, two outputs.
CMutableTransaction SmallTransaction()
{
    CMutableTransaction tx;
    tx.nVersion = 1;
    // Serialized little-endian this becomes 00105e5f, the group to look for in the expected
    // preimages. Its presence or absence shows whether the time field was signed.
    tx.nTime = 0x5f5e1000;
    // The two inputs differ in hash, index, script and sequence, so a digest that mixes them up
    // cannot match by chance. The sequence 0xfffffffe is one below final, which leaves the lock
    // time in force.
    tx.vin.push_back(CTxIn(Filled(0x11), 1, ScriptFromHex("51"), 0xfffffffe));
    tx.vin.push_back(CTxIn(Filled(0x22), 2, ScriptFromHex("52"), 5));
    tx.vout.push_back(CTxOut(1000, ScriptFromHex("51")));
    tx.vout.push_back(CTxOut(2000, ScriptFromHex("52")));
    tx.nLockTime = 7;
    return tx;
}

// Hash is SHA-256 applied twice, as in the last line of the Python model's sighash, so the result
// compares directly with SignatureHash.
uint256 HashOfHex(const std::string& strHex)
{
    const valtype vch = ParseHex(strHex);
    return Hash(vch.begin(), vch.end());
}

// The digest given when there is nothing valid to sign: an input index past the inputs, or
// SIGHASH_SINGLE without an output at that index. It is a value and not an error, so callers get
// no other sign of the failure.
const uint256& One()
{
    // uint256S reads the most significant digit first while the bytes are stored least significant
    // first, so the 1 lands in the first byte. The Python model writes the same value as 01
    // followed by 31 zero bytes.
    static const uint256 one = uint256S("0000000000000000000000000000000000000000000000000000000000000001");
    return one;
}

// The digest input written out byte by byte: the time field follows the version below version 2, other inputs
// sign with empty scripts, and the script code loses its separators.
TEST(SighashTest, DigestInputLayout)
{
    // Bytes in groups, field by field.
    const std::string strIn0 = std::string(64, '1') + " 01000000 ";
    const std::string strIn1 = std::string(64, '2') + " 02000000 ";
    // The count 2, then each output as an eight-byte little-endian amount and a script with its
    // length: 1000 is 0x3e8, hence e803 and zeros, and 0151 is one byte of script, 51.
    const std::string strOuts = " 02 e803000000000000 0151 d007000000000000 0152 ";
    const std::string strTail = "07000000 "; // lock time
    // In the first row the script code ab51ab52 loses both ab bytes and is written as 025152,
    // length 2 and then 51 52. With SIGHASH_SINGLE on input 1, output 0 stays as a blank of amount
    // -1 and empty script, so that output 1 keeps its position. NONE and SINGLE also zero the
    // other input's sequence, unless ANYONECANPAY leaves that input out altogether.
    const struct {
        int32_t nVersion;
        std::string strScriptCode;
        unsigned int nIn;
        int nHashType;
        std::string strPreimage;
    } cases[] = {
        {1, "ab51ab52", 0, SIGHASH_ALL,
         "01000000 00105e5f 02 " + strIn0 + "025152 feffffff " + strIn1 + "00 05000000" + strOuts + strTail +
             "01000000"},
        {2, "ab51ab52", 0, SIGHASH_ALL,
         "02000000 02 " + strIn0 + "025152 feffffff " + strIn1 + "00 05000000" + strOuts + strTail + "01000000"},
        // Hash type 0 hashes like SIGHASH_ALL but writes its own value.
        {-1, "51", 1, 0,
         "ffffffff 00105e5f 02 " + strIn0 + "00 feffffff " + strIn1 + "0151 05000000" + strOuts + strTail + "00000000"},
        {1, "5152", 1, SIGHASH_SINGLE | SIGHASH_ANYONECANPAY,
         "01000000 00105e5f 01 " + strIn1 + "025152 05000000 02 ffffffffffffffff 00 d007000000000000 0152 " + strTail +
             "83000000"},
        {1, "", 0, SIGHASH_NONE,
         "01000000 00105e5f 02 " + strIn0 + "00 feffffff " + strIn1 + "00 00000000 00 " + strTail + "02000000"},
        {1, "", 1, SIGHASH_SINGLE,
         "01000000 00105e5f 02 " + strIn0 + "00 00000000 " + strIn1 + "00 05000000 02 ffffffffffffffff 00 " +
             "d007000000000000 0152 " + strTail + "03000000"},
    };
    for (const auto& c : cases) {
        CMutableTransaction mtx = SmallTransaction();
        // Only the version changes between rows. It is compared as a signed number here, so -1
        // counts as below 2 and its preimage keeps the time field.
        mtx.nVersion = c.nVersion;
        const CTransaction tx(mtx);
        EXPECT_EQ(SignatureHash(ScriptFromHex(c.strScriptCode), tx, c.nIn, c.nHashType, 0), HashOfHex(c.strPreimage))
            << c.nVersion << " " << c.strScriptCode << " " << c.nHashType;
    }
}

TEST(SighashTest, OutOfRangeGivesOne)
{
    const CTransaction tx(SmallTransaction());
    EXPECT_EQ(One().GetHex(), "0000000000000000000000000000000000000000000000000000000000000001");
    EXPECT_EQ(*One().begin(), 1);
    // With two inputs, index 2 is the first one out of range; 1000 shows that the distance does
    // not matter.
    EXPECT_EQ(SignatureHash(CScript(), tx, 2, SIGHASH_ALL, 0), One());
    EXPECT_EQ(SignatureHash(CScript(), tx, 1000, SIGHASH_NONE, 0), One());

    CMutableTransaction mtx = SmallTransaction();
    // One output against two inputs leaves input 1 without a partner. SIGHASH_SINGLE then gives
    // one, with or without ANYONECANPAY, while input 0 under SINGLE and input 1 under ALL still
    // get a real digest.
    mtx.vout.resize(1);
    const CTransaction txOneOutput(mtx);
    EXPECT_EQ(SignatureHash(CScript(), txOneOutput, 1, SIGHASH_SINGLE, 0), One());
    EXPECT_EQ(SignatureHash(CScript(), txOneOutput, 1, SIGHASH_SINGLE | SIGHASH_ANYONECANPAY, 0), One());
    EXPECT_NE(SignatureHash(CScript(), txOneOutput, 0, SIGHASH_SINGLE, 0), One());
    EXPECT_NE(SignatureHash(CScript(), txOneOutput, 1, SIGHASH_ALL, 0), One());
}

TEST(SighashTest, WhatTheDigestCommitsTo)
{
    CMutableTransaction mtx = SmallTransaction();
    const CScript scriptCode = ScriptFromHex("76a9");
    const uint256 base = SignatureHash(scriptCode, CTransaction(mtx), 0, SIGHASH_ALL, 0);
    EXPECT_EQ(SignatureHash(scriptCode, CTransaction(mtx), 0, SIGHASH_ALL, 123456), base); // not the amount
    // 0x21 & 0x1f is 1, so the same fields are signed as for SIGHASH_ALL. The digests differ only
    // because all four bytes of the hash type are appended at the end.
    EXPECT_NE(SignatureHash(scriptCode, CTransaction(mtx), 0, 0x21, 0), base);             // the full hash type

    // Input scripts are blanked, so signing does not change what other signatures committed to.
    mtx.vin[1].scriptSig = ScriptFromHex("0102");
    EXPECT_EQ(SignatureHash(scriptCode, CTransaction(mtx), 0, SIGHASH_ALL, 0), base);

    // The time field counts below version 2 only.
    mtx.nTime++;
    EXPECT_NE(SignatureHash(scriptCode, CTransaction(mtx), 0, SIGHASH_ALL, 0), base);
    mtx.nVersion = 2;
    // A new baseline is needed, because the version is itself part of the digest; only the later
    // change of nTime is being tested against it.
    const uint256 v2 = SignatureHash(scriptCode, CTransaction(mtx), 0, SIGHASH_ALL, 0);
    mtx.nTime++;
    EXPECT_EQ(SignatureHash(scriptCode, CTransaction(mtx), 0, SIGHASH_ALL, 0), v2);
}

TEST(SighashTest, NormalizedHashIgnoresInputScripts)
{
    CMutableTransaction mtx = SmallTransaction();
    const uint256 hash = mtx.GetNormalizedHash();
    // The normalized hash is the SIGHASH_ALL digest of input 0 with an empty script code. It
    // therefore inherits that digest's rules: input scripts are left out, and a transaction
    // without inputs yields one.
    EXPECT_EQ(hash, SignatureHash(CScript(), CTransaction(mtx), 0, SIGHASH_ALL, 0));
    mtx.vin[0].scriptSig = ScriptFromHex("00 01 02");
    EXPECT_EQ(mtx.GetNormalizedHash(), hash);
    // The ordinary hash does cover input scripts, which proves that the change above was a real
    // one.
    EXPECT_NE(mtx.GetHash(), CMutableTransaction(SmallTransaction()).GetHash());
    mtx.vin.clear();
    EXPECT_EQ(mtx.GetNormalizedHash(), One());
}

/*
 * An independent model in python
 */

// Runs a python3 program on input text and returns its output lines.
std::vector<std::string> RunPython(const std::string& strProgram, const std::string& strInput)
{
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal. The fresh directory keeps test processes running side by side off each
    // other's files.
    char szDir[] = "/tmp/corvane_sighash_XXXXXX";
    // An empty result stands for failure. Callers must compare the line count with what they asked
    // for before they index into it.
    if (mkdtemp(szDir) == nullptr) return {};
    const std::filesystem::path dir(szDir);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the command below reads it. A named stream still open at that point could leave
    // the program with a partial file.
    std::ofstream(dir / "model.py") << strProgram;
    std::ofstream(dir / "input.txt") << strInput;
    const std::string strCommand =
        std::string(CORVANE_TEST_PYTHON) + " " + (dir / "model.py").string() + " < " + (dir / "input.txt").string();
    const std::vector<std::string> vLines = CommandOutputLines(strCommand);
    // The directory may go only after the command has run and its lines have been collected.
    std::filesystem::remove_all(dir);
    return vLines;
}

// Each input line holds version, time, lock time, hash type, input index, script code, then the
// counted inputs and the counted outputs; each answer is one digest in hex. The length written for
// a script code is its full size less the separators passed, even when a cut-off push ends the
// walk early. For ab 05 11 the push wants five bytes and finds one, so the length is 3 - 1 = 2 but
// only 05 follows.
const char* const SIGHASH_MODEL = R"PY(
import hashlib, struct, sys

def compact(n):
    if n < 253: return bytes([n])
    if n <= 0xffff: return b'\xfd' + struct.pack('<H', n)
    if n <= 0xffffffff: return b'\xfe' + struct.pack('<I', n)
    return b'\xff' + struct.pack('<Q', n)

def script_code(code):
    # Walk the operations; a truncated push ends the walk after its opcode and whatever length bytes were there.
    pos, separators, pieces, start = 0, 0, [], 0
    while pos < len(code):
        op = code[pos]; pos += 1
        if op <= 0x4e:
            width = {0x4c: 1, 0x4d: 2, 0x4e: 4}.get(op, 0)
            if len(code) - pos < width: break
            size = int.from_bytes(code[pos:pos + width], 'little') if width else op
            pos += width
            if len(code) - pos < size: break
            pos += size
        elif op == 0xab:
            separators += 1
            pieces.append(code[start:pos - 1]); start = pos
    pieces.append(code[start:pos])
    return compact(len(code) - separators) + b''.join(pieces)

def sighash(version, ntime, locktime, hashtype, n_in, code, inputs, outputs):
    one = b'\x01' + bytes(31)
    base, anyone = hashtype & 0x1f, hashtype & 0x80
    if n_in >= len(inputs) or (base == 3 and n_in >= len(outputs)): return one
    out = struct.pack('<i', version)
    if version < 2: out += struct.pack('<I', ntime)
    chosen = [n_in] if anyone else range(len(inputs))
    out += compact(len(chosen))
    for i in chosen:
        prev, n, seq = inputs[i]
        out += prev + struct.pack('<I', n)
        if i == n_in:
            out += script_code(code) + struct.pack('<I', seq)
        else:
            out += b'\x00' + struct.pack('<I', 0 if base in (2, 3) else seq)
    count = 0 if base == 2 else n_in + 1 if base == 3 else len(outputs)
    out += compact(count)
    for i in range(count):
        if base == 3 and i != n_in:
            out += struct.pack('<q', -1) + b'\x00'
        else:
            value, script = outputs[i]
            out += struct.pack('<q', value) + compact(len(script)) + script
    out += struct.pack('<I', locktime) + struct.pack('<I', hashtype & 0xffffffff)
    return hashlib.sha256(hashlib.sha256(out).digest()).digest()

def unhex(s): return b'' if s == '-' else bytes.fromhex(s)

for line in sys.stdin:
    t = line.split()
    version, ntime, locktime, hashtype, n_in = int(t[0]), int(t[1]), int(t[2]), int(t[3]), int(t[4])
    code = unhex(t[5])
    n_inputs = int(t[6]); pos = 7
    inputs = []
    for _ in range(n_inputs):
        inputs.append((unhex(t[pos]), int(t[pos + 1]), int(t[pos + 2]))); pos += 3
    n_outputs = int(t[pos]); pos += 1
    outputs = []
    for _ in range(n_outputs):
        outputs.append((int(t[pos]), unhex(t[pos + 1]))); pos += 2
    print(sighash(version, ntime, locktime, hashtype, n_in, code, inputs, outputs).hex())
)PY";

// The model splits its input on whitespace, so an empty field would vanish and shift those after
// it. The dash holds the place, and unhex turns it back into no bytes.
std::string HexOrDash(const CScript& script) { return script.empty() ? "-" : HexStr(script.begin(), script.end()); }

// Script codes rich in separators and pushes, some cut off inside a push.
CScript RandomScriptCode(std::mt19937& rng)
{
    // 0xab is listed twice to double the share of separators. The small numbers and 0x4c to 0x4e
    // open pushes whose data or length is often missing at the end of the script.
    const unsigned char favourites[] = {0xab, 0xab, 0x51, 0x76, 0xac, 0x01, 0x02, 0x4c, 0x4d, 0x4e, 0x00};
    CScript script;
    // One script in eight has 250 to 349 bytes, so that lengths fall on both sides of 253, where
    // the length prefix grows from one byte to three. The rest have 0 to 29 bytes, empty included.
    const size_t nSize = rng() % 8 == 0 ? 250 + rng() % 100 : rng() % 30;
    for (size_t i = 0; i < nSize; i++) {
        script.push_back(rng() % 2 ? favourites[rng() % sizeof(favourites)] : static_cast<unsigned char>(rng()));
    }
    return script;
}

// Drawing from the caller's seeded generator, and not from the system's randomness, keeps a
// failing case number meaningful when the test is run again.
uint256 GetRandHashFrom(std::mt19937& rng)
{
    uint256 hash;
    for (auto& c : hash)
        c = static_cast<unsigned char>(rng());
    return hash;
}

CMutableTransaction RandomTransaction(std::mt19937& rng)
{
    // Values on both sides of 2, where the time field drops out, with negative ones to show that
    // the comparison is signed.
    const int32_t versions[] = {1, 2, -1, 3, 0, static_cast<int32_t>(rng())};
    CMutableTransaction tx;
    tx.nVersion = versions[rng() % 6];
    tx.nTime = rng();
    tx.nLockTime = rng() % 2 ? 0 : rng();
    // Zero to five inputs. With none, any index is out of range and the digest is one.
    for (size_t i = rng() % 6; i > 0; i--) {
        const uint32_t sequences[] = {TXIN_SEQUENCE_FINAL, 0, static_cast<uint32_t>(rng())};
        tx.vin.push_back(CTxIn(GetRandHashFrom(rng), rng(), RandomScriptCode(rng), sequences[rng() % 3]));
    }
    for (size_t i = rng() % 6; i > 0; i--) {
        // The amount -1 is also what a blanked output carries under SIGHASH_SINGLE, and the random
        // 64-bit amounts may be negative, so amounts have to pass through as raw signed numbers.
        const CAmount values[] = {0, -1, static_cast<CAmount>((uint64_t(rng()) << 32) | rng())};
        tx.vout.push_back(CTxOut(values[rng() % 3], RandomScriptCode(rng)));
    }
    return tx;
}

// Our digest against a model written from the description of the digest, on random transactions, hash types and
// script codes.
TEST(SighashTest, AgreesWithPythonModel)
{
    std::mt19937 rng(7041);
    std::string strInput;
    std::vector<uint256> vOurs;
    for (int i = 0; i < 400; i++) {
        const CMutableTransaction mtx = RandomTransaction(rng);
        const CTransaction tx(mtx);
        // The base types with and without ANYONECANPAY, then values with stray bits such as 0x21
        // and 0x41, a random byte, and a random 32-bit value that may be negative. Only the low
        // five bits and 0x80 choose what is signed, but the whole value is written into the
        // digest.
        const int hashTypes[] = {SIGHASH_ALL,
                                 SIGHASH_NONE,
                                 SIGHASH_SINGLE,
                                 0x81,
                                 0x82,
                                 0x83,
                                 0,
                                 0x21,
                                 0x41,
                                 static_cast<int>(rng() % 256),
                                 static_cast<int>(rng())};
        const int nHashType = hashTypes[rng() % (sizeof(hashTypes) / sizeof(hashTypes[0]))];
        // The index may reach two past the last valid one: with three inputs it runs from 0 to 4,
        // and 3 and 4 must give one on both sides.
        const unsigned int nIn = rng() % (tx.vin.size() + 2);
        const CScript scriptCode = RandomScriptCode(rng);
        vOurs.push_back(SignatureHash(scriptCode, tx, nIn, nHashType, 0));

        // The fields must stay in the order in which the model's main loop reads them, with each
        // count ahead of its list.
        strInput += strprintf("%d %u %u %d %u %s %u", tx.nVersion, tx.nTime, tx.nLockTime, nHashType, nIn,
                              HexOrDash(scriptCode), tx.vin.size());
        // The hash goes out in its stored byte order, the one that is serialized, and not through
        // GetHex, which reverses it.
        for (const CTxIn& txin : tx.vin)
            strInput += strprintf(" %s %u %u", HexStr(txin.prevout.hash.begin(), txin.prevout.hash.end()),
                                  txin.prevout.n, txin.nSequence);
        strInput += strprintf(" %u", tx.vout.size());
        for (const CTxOut& txout : tx.vout)
            strInput += strprintf(" %d %s", txout.nValue, HexOrDash(txout.scriptPubKey));
        strInput += "\n";
    }
    const std::vector<std::string> vTheirs = RunPython(SIGHASH_MODEL, strInput);
    // A Python that is missing or stops early returns fewer lines. Stopping here keeps the loop
    // below from reading past the end of vTheirs.
    ASSERT_EQ(vTheirs.size(), vOurs.size());
    for (size_t i = 0; i < vOurs.size(); i++)
        EXPECT_EQ(HexStr(vOurs[i].begin(), vOurs[i].end()), vTheirs[i]) << "case " << i;
}

// The shared part gives each input's digest exactly as the digest alone does, for every hash type it covers, from
// whichever input is asked first and from several threads at once.
TEST(SighashTest, MidstatesGiveTheSameDigest)
{
    std::mt19937 rng(9203);
    // None of these has the 0x80 bit, and their low five bits are neither 2 nor 3: 0x7f gives 31
    // and 0x1e01 gives 1. They all sign every input and every output as SIGHASH_ALL does, which is
    // what lets one shared part serve them.
    const int hashTypes[] = {SIGHASH_ALL, 0, 0x04, 0x21, 0x41, 0x7f, 0x1e01};
    for (int i = 0; i < 300; i++) {
        CMutableTransaction mtx = RandomTransaction(rng);
        // Many inputs now and then, so that records cross the hasher's blocks at every offset.
        for (size_t n = rng() % 4 == 0 ? 40 + rng() % 30 : 0; n > 0; n--)
            mtx.vin.push_back(CTxIn(GetRandHashFrom(rng), rng(), CScript(), rng()));
        const CTransaction tx(mtx);
        const CSignatureHashMidstates midstates(tx);
        std::vector<unsigned int> vOrder(tx.vin.size());
        for (unsigned int j = 0; j < vOrder.size(); j++)
            vOrder[j] = j;
        std::shuffle(vOrder.begin(), vOrder.end(), rng);
        for (unsigned int nIn : vOrder) {
            const int nHashType = hashTypes[rng() % (sizeof(hashTypes) / sizeof(hashTypes[0]))];
            // Midstates are asked only for hash types they cover, so callers check Covers first
            // and use the plain SignatureHash for the others.
            ASSERT_TRUE(CSignatureHashMidstates::Covers(nHashType));
            // A new script code and hash type for each input show that the shared part holds
            // nothing specific to an earlier request.
            const CScript scriptCode = RandomScriptCode(rng);
            EXPECT_EQ(midstates.SignatureHash(scriptCode, nIn, nHashType),
                      SignatureHash(scriptCode, tx, nIn, nHashType, 0))
                << "case " << i << " input " << nIn << " of " << tx.vin.size() << " hash type " << nHashType;
        }
    }
    // The rejected side of the same rule: 0x42 and 0x43 reduce to NONE and SINGLE under the
    // five-bit mask, and 0x81, 0x83 and 0xa1 carry the ANYONECANPAY bit.
    for (int nHashType : {int(SIGHASH_NONE), int(SIGHASH_SINGLE), 0x81, 0x83, 0x42, 0x43, 0xa1})
        EXPECT_FALSE(CSignatureHashMidstates::Covers(nHashType)) << nHashType;

    // Threads racing to build it.
    CMutableTransaction mtx;
    for (int n = 0; n < 200; n++)
        mtx.vin.push_back(CTxIn(GetRandHashFrom(rng), n, CScript(), TXIN_SEQUENCE_FINAL));
    mtx.vout.push_back(CTxOut(5, CScript() << OP_1));
    const CTransaction tx(mtx);
    const CScript scriptCode = CScript() << OP_DUP << OP_CHECKSIG;
    for (int nRound = 0; nRound < 20; nRound++) {
        // A new object for each round, since threads can race to build the shared part only while
        // it has not been built yet.
        const CSignatureHashMidstates midstates(tx);
        std::atomic<int> nWrong{0};
        std::vector<std::thread> vThreads;
        for (unsigned int t = 0; t < 4; t++) {
            vThreads.emplace_back([&, t] {
                // Thread t takes inputs t, t + 4, t + 8 and so on, so the 200 inputs are split
                // into four disjoint sets of 50 and all threads start at once on different inputs.
                // Mismatches are counted in an atomic and judged after the join.
                for (unsigned int nIn = t; nIn < tx.vin.size(); nIn += 4)
                    if (midstates.SignatureHash(scriptCode, nIn, SIGHASH_ALL) !=
                        SignatureHash(scriptCode, tx, nIn, SIGHASH_ALL, 0))
                        nWrong++;
            });
        }
        // The threads hold references to midstates and nWrong, so they must finish before the
        // count is read and before the round's locals are destroyed.
        for (std::thread& thread : vThreads)
            thread.join();
        EXPECT_EQ(nWrong.load(), 0) << "round " << nRound;
    }
}

/*
 * Signatures made elsewhere
 */

// Keys from a secret, and signatures over our digests, by python's cryptography package. A line "secret -" asks for
// the compressed, uncompressed and hybrid encodings of the public key; "secret digest high" for a DER signature of
// the 32 digest bytes, with S in the low half, or moved to the high half when high is 1.
const char* const SIGNER = R"PY(
import sys
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.asymmetric.utils import Prehashed, decode_dss_signature, encode_dss_signature

ORDER = 0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141
for line in sys.stdin:
    secret, digest, *rest = line.split()
    key = ec.derive_private_key(int(secret, 16), ec.SECP256K1())
    if digest == '-':
        numbers = key.public_key().public_numbers()
        x, y = numbers.x.to_bytes(32, 'big'), numbers.y.to_bytes(32, 'big')
        odd = numbers.y & 1
        print((bytes([2 + odd]) + x).hex(), (b'\x04' + x + y).hex(), (bytes([6 + odd]) + x + y).hex())
        continue
    r, s = decode_dss_signature(key.sign(bytes.fromhex(digest), ec.ECDSA(Prehashed(hashes.SHA256()))))
    s = min(s, ORDER - s)
    if rest[0] == '1':
        s = ORDER - s
    print(encode_dss_signature(r, s).hex())
)PY";

// Serves both as the script code that is signed and as the output script that is verified. The two
// must be identical, or the checker would compute another digest than the one signed.
CScript PayToKeyHash(const valtype& vchPubKey)
{
    const uint160 hash = Hash160(vchPubKey);
    CScript script;
    script << OP_DUP << OP_HASH160 << valtype(hash.begin(), hash.end()) << OP_EQUALVERIFY << OP_CHECKSIG;
    return script;
}

// A pay-to-key-hash spend signed outside this code base verifies through our digest and checker, under each hash
// type; the encoding rules reject what they should, and a change after signing breaks the signature.
TEST(SighashTest, ForeignSignaturesVerify)
{
    // Held until the test ends, because verifying signatures needs the library context that it
    // keeps alive.
    const ECCVerifyHandle handle;
    const std::string strSecret = "5f1bd810394bc8cd1c4d0a33e37351a7f144b32ddc62280eab306c488d5ee6af";
    const std::vector<std::string> vKeys = RunPython(SIGNER, strSecret + " -\n");
    ASSERT_EQ(vKeys.size(), 1u);
    const std::string strKeys = vKeys[0];
    // The answer is three hex fields with single spaces between them: 33 bytes take digits 0 to
    // 65, the next field starts at 67 with 130 digits for 65 bytes, and the last starts at 198.
    const valtype vchCompressed = ParseHex(strKeys.substr(0, 66));
    const valtype vchUncompressed = ParseHex(strKeys.substr(67, 130));
    const valtype vchHybrid = ParseHex(strKeys.substr(198, 130));

    const unsigned int P2SH = SCRIPT_VERIFY_P2SH;
    // Several rows pair the same signature with different flags, to show which flag does the
    // rejecting. High S fails under the mandatory flags but passes with P2SH alone, and hash type
    // 0 passes the mandatory flags but not the standard ones. A tampered spend fails either way,
    // and only the reported error differs.
    const struct {
        valtype vchPubKey;
        int nHashType;
        bool fHighS;
        bool fTamper;
        unsigned int flags;
        ScriptError serror;
    } cases[] = {
        {vchCompressed, SIGHASH_ALL, false, false, SCRIPT_FLAGS_STANDARD, SCRIPT_ERROR_NONE},
        {vchUncompressed, SIGHASH_ALL, false, false, SCRIPT_FLAGS_STANDARD, SCRIPT_ERROR_NONE},
        {vchCompressed, SIGHASH_NONE, false, false, SCRIPT_FLAGS_STANDARD, SCRIPT_ERROR_NONE},
        {vchCompressed, SIGHASH_SINGLE | SIGHASH_ANYONECANPAY, false, false, SCRIPT_FLAGS_STANDARD, SCRIPT_ERROR_NONE},
        {vchCompressed, SIGHASH_ALL, true, false, SCRIPT_FLAGS_MANDATORY, SCRIPT_ERROR_SIG_HIGH_S},
        {vchCompressed, SIGHASH_ALL, true, false, P2SH, SCRIPT_ERROR_NONE},
        {vchHybrid, SIGHASH_ALL, false, false, SCRIPT_FLAGS_STANDARD, SCRIPT_ERROR_PUBKEY_ENCODING},
        {vchHybrid, SIGHASH_ALL, false, false, P2SH, SCRIPT_ERROR_NONE},
        {vchCompressed, 0, false, false, SCRIPT_FLAGS_STANDARD, SCRIPT_ERROR_SIG_HASH_TYPE},
        {vchCompressed, 0, false, false, SCRIPT_FLAGS_MANDATORY, SCRIPT_ERROR_NONE},
        {vchCompressed, SIGHASH_ALL, false, true, SCRIPT_FLAGS_STANDARD, SCRIPT_ERROR_FAILED_SIG_NOT_EMPTY},
        {vchCompressed, SIGHASH_ALL, false, true, P2SH, SCRIPT_ERROR_FALSE_RESULT},
        // Outputs other than the one signed may change under SIGHASH_SINGLE.
        {vchCompressed, SIGHASH_SINGLE, false, true, SCRIPT_FLAGS_STANDARD, SCRIPT_ERROR_NONE},
    };

    CMutableTransaction mtx = SmallTransaction();
    std::string strRequests;
    for (const auto& c : cases) {
        // The digest can be taken before the input script exists, because input scripts are not
        // part of it. One request per case, in table order, is what lets signature i be matched
        // with case i below.
        const uint256 sighash = SignatureHash(PayToKeyHash(c.vchPubKey), CTransaction(mtx), 0, c.nHashType, 0);
        strRequests += strSecret + " " + HexStr(sighash.begin(), sighash.end()) + (c.fHighS ? " 1\n" : " 0\n");
    }
    const std::vector<std::string> vSignatures = RunPython(SIGNER, strRequests);
    ASSERT_EQ(vSignatures.size(), sizeof(cases) / sizeof(cases[0]));

    for (size_t i = 0; i < vSignatures.size(); i++) {
        const auto& c = cases[i];
        CMutableTransaction mtxSpend = SmallTransaction();
        // Input 0 is the one signed, so SIGHASH_SINGLE covers output 0 alone and this change to
        // output 1 goes unnoticed; under SIGHASH_ALL it breaks the signature.
        if (c.fTamper) mtxSpend.vout[1].nValue++;
        valtype vchSig = ParseHex(vSignatures[i]);
        // Block signatures carry no hash type and face the same low-S rule.
        EXPECT_EQ(IsLowDERSignature(vchSig, nullptr, false), !c.fHighS) << "case " << i;
        // Appended only after the low-S check above, which was told that no hash type is present.
        // The interpreter, in contrast, expects this last byte.
        vchSig.push_back(static_cast<unsigned char>(c.nHashType));
        // The key is pushed last so that it is on top of the stack, where OP_DUP and OP_HASH160
        // take it; the signature waits below for OP_CHECKSIG.
        mtxSpend.vin[0].scriptSig = CScript() << vchSig << c.vchPubKey;
        const CTransaction txSpend(mtxSpend);

        // Starts as a value no case expects, so SCRIPT_ERROR_NONE after a successful run shows
        // that VerifyScript did set it.
        ScriptError serror = SCRIPT_ERROR_UNKNOWN;
        const bool fResult = VerifyScript(txSpend.vin[0].scriptSig, PayToKeyHash(c.vchPubKey), c.flags,
                                          TransactionSignatureChecker(&txSpend, 0, 0), &serror);
        EXPECT_EQ(fResult, c.serror == SCRIPT_ERROR_NONE) << "case " << i;
        EXPECT_EQ(serror, c.serror) << "case " << i << ": " << ScriptErrorString(serror);
    }
}

/*
 * Lock-time and sequence checks
 */

bool CheckLockTime(uint32_t nTxLockTime, uint32_t nSequence, int64_t n)
{
    // Input 0 of the small transaction takes the given sequence, and n plays the operand that a
    // script would compare with the transaction's lock time.
    CMutableTransaction mtx = SmallTransaction();
    mtx.nLockTime = nTxLockTime;
    mtx.vin[0].nSequence = nSequence;
    return MutableTransactionSignatureChecker(&mtx, 0, 0).CheckLockTime(CScriptNum(n));
}

TEST(SighashTest, CheckLockTime)
{
    // Lock times below 500000000 are heights and the rest are times, and operand and transaction
    // must be of the same kind. Within a kind the operand may be at most the transaction's value:
    // 600000000 against 600000000 passes, 600000001 does not.
    const struct {
        uint32_t nTxLockTime;
        uint32_t nSequence;
        int64_t n;
        bool fResult;
    } cases[] = {
        {499999999, 0, 500000000, false}, // a height against a time
        {500000000, 0, 499999999, false},
        {600000000, 0, 500000000, true},
        {600000000, TXIN_SEQUENCE_FINAL, 500000000, false}, // a final input disables the lock time
        {600000000, 0, 600000000, true},
        {600000000, 0, 600000001, false},
        {100, 0xfffffffe, 100, true},
        {100, 0, 101, false},
        {100, 0, 0, true},
        {0xffffffff, 0, 0xffffffffLL, true}, // five-byte operands reach the top of the range
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckLockTime(c.nTxLockTime, c.nSequence, c.n), c.fResult) << c.nTxLockTime << " " << c.n;
}

TEST(SighashTest, CheckSequence)
{
    // Both sides are masked to the type flag and the low 16 bits, must agree on the flag, and the
    // operand may not exceed the input's value. For 0x100000005 the mask leaves 5, and 5 against
    // 10 passes. The disable flag on the input, or a version below 2, fails before any of that.
    const struct {
        int32_t nVersion;
        uint32_t nSequence;
        int64_t n;
        bool fResult;
    } cases[] = {
        {1, TXIN_SEQUENCE_TYPE_FLAG + 16, TXIN_SEQUENCE_TYPE_FLAG + 8, false}, // before version 2
        {2, TXIN_SEQUENCE_TYPE_FLAG + 16, TXIN_SEQUENCE_TYPE_FLAG + 8, true},
        {2, TXIN_SEQUENCE_TYPE_FLAG + 16, 8, false}, // blocks against time
        {2, TXIN_SEQUENCE_TYPE_FLAG + 16, TXIN_SEQUENCE_TYPE_FLAG + 32, false},
        {2, TXIN_SEQUENCE_TYPE_FLAG + 16, TXIN_SEQUENCE_TYPE_FLAG + 16, true},
        {2, 10, 10, true},
        {2, 10, 11, false},
        {2, 10 | TXIN_SEQUENCE_DISABLE_FLAG, 1, false}, // the input has no relative lock
        {2, 0x00bf0010, 0x10, true},                    // bits outside the mask are ignored on both sides
        {2, 10, 0x7f0000 | 5, false},                   // ... which leaves the type flag in the operand
        {2, 10, 0x100000005LL, true},
        {-1, 10, 5, true}, // the version is read as unsigned
        {3, 10, 5, true},
    };
    for (const auto& c : cases) {
        CMutableTransaction mtx = SmallTransaction();
        mtx.nVersion = c.nVersion;
        mtx.vin[1].nSequence = c.nSequence;
        EXPECT_EQ(MutableTransactionSignatureChecker(&mtx, 1, 0).CheckSequence(CScriptNum(c.n)), c.fResult)
            << c.nVersion << " " << c.nSequence << " " << c.n;
    }
}

// The transaction has two inputs, so index 2 is out of range. Version 2, sequence 0 and operand 0
// would pass both checks at index 0, which leaves the index as the only reason for refusal.
TEST(SighashTest, CheckersRefuseAnInputIndexOutOfRange)
{
    CMutableTransaction mtx = SmallTransaction();
    mtx.nVersion = 2;
    mtx.vin[0].nSequence = 0;
    const MutableTransactionSignatureChecker checker(&mtx, 2, 0);
    EXPECT_FALSE(checker.CheckLockTime(CScriptNum(0)));
    EXPECT_FALSE(checker.CheckSequence(CScriptNum(0)));
}

/*
 * Encoding rules
 */

// A 72-byte signature with its hash type: R with a padding byte, S without.
const std::string DER_R = "022100" + std::string(2, '8') + std::string(62, '1');
// 32 bytes starting with 0x77, whose top bit is clear, so no leading zero is needed. R starts with
// 0x88 and has to have one, or it would read as negative.
const std::string DER_S = "0220" + std::string(2, '7') + std::string(62, '2');
// The length 0x45 is 69: two header bytes and 33 for R, two and 32 for S. With the two leading
// bytes and the hash type that makes 72. Objects at namespace scope are initialized in order of
// definition, so this has to stay below its two parts.
const std::string DER_72 = "3045" + DER_R + DER_S + "01";

TEST(SighashTest, StrictDERShape)
{
    // fHaveHashType says whether the last byte is a hash type outside the DER structure. DER_72
    // has length byte 69, which fits 72 - 3 with a hash type but not 72 - 2 without. The shortest
    // form is nine bytes: its length 6 covers two integers of one byte each with their headers.
    const struct {
        std::string strHex;
        bool fHaveHashType;
        bool fDER;
    } cases[] = {
        {DER_72, true, true},
        {DER_72, false, false}, // the length byte no longer matches
        {DER_72.substr(0, DER_72.size() - 2), false, true},
        {"300602010102010101", true, true}, // the shortest
        {"3006020101020101", true, false},
        {"3006020101020101", false, false}, // the 9-byte floor holds without a hash type too
        {"3106020101020101"
         "01",
         true, false}, // not a sequence
        {"3007020101020101"
         "01",
         true, false}, // wrong total length
        {"3006030101020101"
         "01",
         true, false},                         // R not an integer
        {"300602018102010101", true, false},   // R negative
        {"30070202000102010101", true, false}, // R padded needlessly
        {"300702020081020101"
         "01",
         true, true}, // R padded as needed
        {"3006020101030101"
         "01",
         true, false},                         // S not an integer
        {"300602010102018101", true, false},   // S negative
        {"30070201010202000101", true, false}, // S padded needlessly
        {"3006020001020101"
         "0101",
         true, false}, // R empty
        {"3006020101020001"
         "01",
         true, false},                                                        // lengths do not add up
        {"300602090102010101", true, false},                                  // R runs past the end
        {"3045" + DER_R + DER_S + "0101", true, false},                       // one byte too many
        {"3048" + DER_R + "0223" + std::string(70, '2') + "01", true, false}, // 74 bytes
    };
    for (const auto& c : cases) {
        // Starts as no error, so the check below also shows that an accepted signature leaves no
        // error behind.
        ScriptError serror = SCRIPT_ERROR_NONE;
        EXPECT_EQ(IsDERSignature(ParseHex(c.strHex), &serror, c.fHaveHashType), c.fDER) << c.strHex;
        EXPECT_EQ(serror, c.fDER ? SCRIPT_ERROR_NONE : SCRIPT_ERROR_SIG_NOT_DER) << c.strHex;
        // The error pointer is optional, and passing null must not alter the verdict.
        EXPECT_EQ(IsDERSignature(ParseHex(c.strHex), nullptr, c.fHaveHashType), c.fDER);
    }
}

TEST(SighashTest, SignatureEncodingUnderFlags)
{
    // Drops the final byte, the hash type, so that each row can append its own.
    const std::string strDer = DER_72.substr(0, DER_72.size() - 2);
    const unsigned int STRICTENC = SCRIPT_VERIFY_STRICT_ENCODING, DERSIG = SCRIPT_VERIFY_STRICT_DER;
    // An empty signature passes under all three flags, while any one of them is enough to demand
    // DER. Only STRICTENC looks at the hash type: 0x80 is set aside and 1 to 3 must remain, so 81
    // and 83 pass, 84 leaves 4 and fails, and 41 fails because 0x40 is not set aside.
    const struct {
        std::string strHex;
        unsigned int flags;
        ScriptError serror;
    } cases[] = {
        {"", STRICTENC | DERSIG | SCRIPT_VERIFY_LOW_S_VALUE, SCRIPT_ERROR_NONE},
        {"01", 0, SCRIPT_ERROR_NONE},
        {"01", DERSIG, SCRIPT_ERROR_SIG_NOT_DER},
        {"01", STRICTENC, SCRIPT_ERROR_SIG_NOT_DER},
        {"01", SCRIPT_VERIFY_LOW_S_VALUE, SCRIPT_ERROR_SIG_NOT_DER},
        {strDer + "00", DERSIG, SCRIPT_ERROR_NONE},
        {strDer + "00", STRICTENC, SCRIPT_ERROR_SIG_HASH_TYPE},
        {strDer + "01", STRICTENC, SCRIPT_ERROR_NONE},
        {strDer + "03", STRICTENC, SCRIPT_ERROR_NONE},
        {strDer + "81", STRICTENC, SCRIPT_ERROR_NONE},
        {strDer + "83", STRICTENC, SCRIPT_ERROR_NONE},
        {strDer + "04", STRICTENC, SCRIPT_ERROR_SIG_HASH_TYPE},
        {strDer + "84", STRICTENC, SCRIPT_ERROR_SIG_HASH_TYPE},
        {strDer + "41", STRICTENC, SCRIPT_ERROR_SIG_HASH_TYPE},
        {strDer + "41", DERSIG, SCRIPT_ERROR_NONE},
    };
    for (const auto& c : cases) {
        ScriptError serror = SCRIPT_ERROR_NONE;
        EXPECT_EQ(CheckSignatureEncoding(ParseHex(c.strHex), c.flags, &serror), c.serror == SCRIPT_ERROR_NONE)
            << c.strHex << " " << c.flags;
        EXPECT_EQ(serror, c.serror) << c.strHex << " " << c.flags;
    }
}

TEST(SighashTest, CompressedOrUncompressedKeys)
{
    // The header and the length must fit together: 2 or 3 with 33 bytes, 4 with 65. The hybrid
    // headers 6 and 7 are refused even at the right length, which is why the hybrid key above
    // fails under the standard flags.
    const struct {
        unsigned char chHeader;
        size_t nSize;
        bool fResult;
    } cases[] = {
        {0x02, 33, true},  {0x03, 33, true},  {0x04, 65, true},  {0x06, 65, false}, {0x07, 65, false},
        {0x04, 33, false}, {0x02, 65, false}, {0x02, 32, false}, {0x05, 33, false}, {0x00, 0, false},
    };
    for (const auto& c : cases) {
        valtype vch(c.nSize, 0x11);
        // The size 0 row has no first byte to set, so its header value goes unused and the empty
        // key itself is what gets tested.
        if (!vch.empty()) vch[0] = c.chHeader;
        EXPECT_EQ(IsCompressedOrUncompressedPubKey(vch), c.fResult) << int(c.chHeader) << " " << c.nSize;
    }
}

} // namespace
