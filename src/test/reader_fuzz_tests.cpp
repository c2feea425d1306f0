// Bytes from peers, files and users reach the record readers unchecked: whatever they are, a reader either
// produces a record or throws the stream failure, and never crashes, hangs or throws anything else.
#include "primitives/block.h"
#include "primitives/coins.h"
#include "primitives/pubkey.h"
#include "primitives/streams.h"
#include "primitives/transaction.h"
#include "test/serialize_test_util.h"
#include "util/clientversion.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <functional>
#include <ios>
#include <random>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// The generator point of secp256k1: a full public key whose coins record uses the on-curve shape.
const char* const FULL_PUBKEY = "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
                                "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";

CScript KeyScript(const Bytes& vchKey) { return CScript() << vchKey << OP_CHECKSIG; }

// One output of every stored script shape, plus a plain script.
std::vector<CTxOut> AllShapes()
{
    const Bytes vchHash(20, 0x11);
    Bytes vchCompressed(33, 0x22);
    vchCompressed[0] = 0x03;
    return {
        CTxOut(1, CScript() << OP_DUP << OP_HASH160 << vchHash << OP_EQUALVERIFY << OP_CHECKSIG),
        CTxOut(20, CScript() << OP_HASH160 << vchHash << OP_EQUAL),
        CTxOut(300, KeyScript(vchCompressed)),
        CTxOut(4000, KeyScript(ParseHex(FULL_PUBKEY))),
        CTxOut(50000, CScript() << OP_RETURN << Bytes(3, 0x33)),
        CTxOut(0, CScript()),
    };
}

CTransaction SampleTx(int32_t nVersion)
{
    CMutableTransaction tx;
    tx.nVersion = nVersion;
    tx.nTime = 0x5d5c5b5a;
    tx.vin.emplace_back(uint256S("0102"), 7, CScript() << Bytes(72, 0x30) << Bytes(33, 0x02), 0xfffffffe);
    tx.vin.emplace_back(uint256S("0304"), 0, CScript(), 0);
    tx.vout = AllShapes();
    tx.nLockTime = 12345;
    return CTransaction(tx);
}

// The txid taken from the bytes read must be the one of the bytes the transaction writes.
void ExpectTxidOfWrittenForm(const CTransaction& tx) { EXPECT_EQ(tx.GetHash(), CMutableTransaction(tx).GetHash()); }

// A reader under test: reads one record of its type from the bytes.
struct Reader {
    const char* pszName;
    int nType;
    int nVersion;
    Bytes vchValid;
    std::function<void(CDataStream&)> read;
};

std::vector<Reader> Readers()
{
    CBlock block;
    block.nVersion = 7;
    block.vtx = {SampleTx(1), SampleTx(2)};
    block.vchBlockSig = Bytes(71, 0x30);
    CCoins coins(SampleTx(1), 100);
    coins.vout.resize(20);
    coins.vout[19] = CTxOut(5, CScript() << OP_1);
    return {
        {"transaction", SERIALIZE_NETWORK, PROTOCOL_VERSION,
         SerializedBytes(SampleTx(1), SERIALIZE_NETWORK, PROTOCOL_VERSION),
         [](CDataStream& ss) {
             CTransaction tx;
             ss >> tx;
             ExpectTxidOfWrittenForm(tx);
         }},
        {"block", SERIALIZE_NETWORK, PROTOCOL_VERSION, SerializedBytes(block, SERIALIZE_NETWORK, PROTOCOL_VERSION),
         [](CDataStream& ss) {
             CBlock blockRead;
             ss >> blockRead;
             for (const CTransaction& tx : blockRead.vtx)
                 ExpectTxidOfWrittenForm(tx);
         }},
        {"coins", SERIALIZE_DISK, CLIENT_VERSION, SerializedBytes(coins, SERIALIZE_DISK, CLIENT_VERSION),
         [](CDataStream& ss) {
             CCoins coinsRead;
             ss >> coinsRead;
         }},
    };
}

enum class Outcome { READ, STREAM_FAILURE, OTHER };

Outcome Feed(const Reader& reader, const Bytes& vch)
{
    CDataStream ss(vch, reader.nType, reader.nVersion);
    try {
        reader.read(ss);
    } catch (const std::ios_base::failure&) {
        return Outcome::STREAM_FAILURE;
    } catch (...) {
        return Outcome::OTHER;
    }
    return Outcome::READ;
}

TEST(ReaderFuzzTest, TruncatedRecordsFailWithTheStreamFailure)
{
    // Coins records rebuild full keys from their x coordinate.
    const ECCVerifyHandle verifyHandle;
    for (const Reader& reader : Readers()) {
        ASSERT_EQ(Feed(reader, reader.vchValid), Outcome::READ) << reader.pszName;
        for (size_t nLength = 0; nLength < reader.vchValid.size(); nLength++) {
            const Bytes vch(reader.vchValid.begin(), reader.vchValid.begin() + nLength);
            ASSERT_EQ(Feed(reader, vch), Outcome::STREAM_FAILURE) << reader.pszName << " cut at " << nLength;
        }
    }
}

TEST(ReaderFuzzTest, DamagedAndRandomBytesReadOrFailCleanly)
{
    const ECCVerifyHandle verifyHandle;
    std::mt19937 rng(20170301);
    auto byte = [&rng] { return static_cast<unsigned char>(rng()); };
    for (const Reader& reader : Readers()) {
        int nRead = 0;
        for (int nCase = 0; nCase < 3000; nCase++) {
            Bytes vch;
            if (nCase % 2 == 0) {
                // A valid record with a few bytes changed: reaches deep into the reader.
                vch = reader.vchValid;
                for (int nFlips = 1 + rng() % 4; nFlips > 0; nFlips--)
                    vch[rng() % vch.size()] = byte();
                vch.resize(rng() % (vch.size() + 1));
                if (nCase % 4 == 0) vch.resize(reader.vchValid.size());
            } else {
                vch.resize(rng() % 200);
                for (unsigned char& ch : vch)
                    ch = byte();
            }
            const Outcome outcome = Feed(reader, vch);
            ASSERT_NE(outcome, Outcome::OTHER) << reader.pszName << ": " << HexStr(vch);
            if (outcome == Outcome::READ) nRead++;
        }
        // Both ways out must have been taken, or the cases test nothing.
        EXPECT_GT(nRead, 0) << reader.pszName;
        EXPECT_LT(nRead, 3000) << reader.pszName;
    }
}

} // namespace
