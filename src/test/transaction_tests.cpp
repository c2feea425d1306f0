/*
 * Checks transactions and their parts: byte form, txid, classification, sums, sizes, dust limits,
 * ordering and debug text. Most tests fill a CMutableTransaction, turn it into a CTransaction and
 * compare the result with bytes or numbers worked out by hand. Version matters throughout: below 2
 * the time field is part of the bytes and so of the txid, from 2 on it exists in memory only. The
 * small transaction and the hash that many cases use come from the shared test helpers.
 */
#include "primitives/transaction.h"

#include "primitives/hash.h"
#include "primitives/streams.h"
#include "util/timedata.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"
#include "util/version.h"

#include "test/exception_test_util.h"
#include "test/tx_test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Returns nSize bytes counting up from nStart and wrapping after 255, so Filled(3, 0x10) is 10 11
// 12. Distinct neighbours show where a printed script was cut.
std::vector<unsigned char> Filled(size_t nSize, unsigned char nStart = 0)
{
    std::vector<unsigned char> vch(nSize);
    for (size_t i = 0; i < nSize; i++)
        vch[i] = static_cast<unsigned char>(nStart + i);
    return vch;
}

// The four bytes of the time differ, so a wrong byte order would show: 0x5d5c5b5a is written as
// 5a5b5c5d.
CMutableTransaction EmptyTx(int32_t nVersion)
{
    CMutableTransaction tx;
    tx.nVersion = nVersion;
    tx.nTime = 0x5d5c5b5a;
    return tx;
}

TEST(TransactionTest, ByteFormsRoundTripAndGiveTheTxid)
{
    // One input: the hash in stored order, index 1, a 2-byte script and sequence 0xfffffffe, with
    // integers low byte first.
    const std::string strInput = "01 ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100 01000000 02 5152 "
                                 "feffffff";
    // One output: 0x08f0d180 is 150000000, followed by the script length and the script.
    const std::string strOutput = "01 80d1f00800000000 02 76a9";
    const struct {
        std::string strName;
        CMutableTransaction tx;
        std::string strHex; // spaced for reading
    } cases[] = {
        // 10 bytes without the time field, 14 with it.
        {"empty version 2", EmptyTx(2), "02000000 00 00 00000000"},
        {"empty version 1", EmptyTx(1), "01000000 5a5b5c5d 00 00 00000000"},
        {"empty version -1", EmptyTx(-1), "ffffffff 5a5b5c5d 00 00 00000000"},
        {"version 1", SmallTx(1), "01000000 5a5b5c5d " + strInput + " " + strOutput + " 04030201"},
        {"version 2", SmallTx(2), "02000000 " + strInput + " " + strOutput + " 04030201"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strName);
        const std::vector<unsigned char> vchExpected = ParseHex(c.strHex);
        // Both sides go through HexStr because the table's text has spaces in it.
        ASSERT_EQ(SerializedHex(c.tx), HexStr(vchExpected));
        const CTransaction tx(c.tx);
        EXPECT_EQ(tx.GetTotalSize(), vchExpected.size());
        EXPECT_EQ(tx.GetHash(), Hash(vchExpected.begin(), vchExpected.end()));
        EXPECT_EQ(c.tx.GetHash(), tx.GetHash());

        CDataStream ss(vchExpected, SERIALIZE_DISK, PROTOCOL_VERSION);
        CTransaction txRead;
        ss >> txRead;
        EXPECT_TRUE(ss.empty());
        EXPECT_EQ(txRead.GetHash(), tx.GetHash());
        // A default transaction starts with the current adjusted time, so reading a version-2 form
        // has to overwrite the field with 0 rather than leave it alone.
        EXPECT_EQ(txRead.nTime, c.tx.nVersion < 2 ? c.tx.nTime : 0u);
        EXPECT_EQ(SerializedHex(txRead), HexStr(vchExpected));

        // Every proper prefix must fail to parse, from no bytes at all to one byte short; the
        // 10-byte empty transaction is cut to 0 through 9.
        for (size_t nCut = 0; nCut < vchExpected.size(); nCut++) {
            CDataStream ssShort(vchExpected.begin(), vchExpected.begin() + nCut, SERIALIZE_DISK, PROTOCOL_VERSION);
            CMutableTransaction txShort;
            EXPECT_THROW(ssShort >> txShort, std::ios_base::failure) << "cut to " << nCut << " bytes";
        }
    }
}

TEST(TransactionTest, TimeCountsInTheTxidOnlyBelowVersion2)
{
    for (int32_t nVersion : {-1, 1, 2, 3}) {
        CMutableTransaction tx = SmallTx(nVersion);
        const uint256 hashBefore = tx.GetHash();
        tx.nTime++;
        // Comparing the two conditions checks both directions: the txid must change for -1 and 1,
        // and must stay the same for 2 and 3.
        EXPECT_EQ(tx.GetHash() != hashBefore, nVersion < 2) << "version " << nVersion;
        // In memory a version-2 transaction keeps the time it was given.
        EXPECT_EQ(CTransaction(tx).nTime, tx.nTime);
    }
}

TEST(TransactionTest, DefaultTransactionsTakeTheAdjustedTime)
{
    // 4000000000 is above the signed 32-bit maximum of 2147483647 but fits in 32 unsigned bits, so
    // a signed time field would show up here.
    SetMockTime(4000000000LL);
    // Adjusted time includes this offset, so the exact values below hold only while it is 0.
    EXPECT_EQ(GetTimeOffset(), 0);
    EXPECT_EQ(GetAdjustedTime(), 4000000000LL);
    const CMutableTransaction mtx;
    CTransaction tx;
    // Both transactions took their time when they were constructed, so the clock can be released
    // before the checks.
    SetMockTime(0);

    EXPECT_EQ(mtx.nVersion, 1);
    EXPECT_EQ(mtx.nTime, 4000000000u);
    EXPECT_EQ(mtx.nLockTime, 0u);
    EXPECT_EQ(tx.nTime, 4000000000u);
    EXPECT_TRUE(tx.vin.empty() && tx.vout.empty());
    EXPECT_TRUE(tx.GetHash().IsNull()) << "the default transaction is only a target";

    const CMutableTransaction small = SmallTx(1);
    // Assignment has to replace the null hash together with the fields, or the target would keep a
    // txid that does not match its contents.
    tx = CTransaction(small);
    EXPECT_EQ(tx.GetHash(), small.GetHash());
    EXPECT_EQ(tx.nTime, small.nTime);
    EXPECT_EQ(tx.vin, small.vin);
    const CTransaction copy(tx);
    EXPECT_EQ(copy.GetHash(), small.GetHash());
    EXPECT_EQ(CMutableTransaction(copy).GetHash(), small.GetHash());
}

TEST(TransactionTest, CoinbaseAndCoinstake)
{
    const CTxOut empty(0, CScript());
    const CTxOut pay(5, CScript(ParseHex("51")));
    // A coinbase has a single input, and that one null; the shape of its outputs does not matter.
    // A coinstake spends a real output and has an empty first output followed by another. Value 0
    // alone does not make an output empty: a one-byte script is enough to disqualify it.
    const struct {
        std::string strName;
        std::vector<CTxIn> vin;
        std::vector<CTxOut> vout;
        bool fCoinBase;
        bool fCoinStake;
    } cases[] = {
        {"coinbase", {CTxIn()}, {pay}, true, false},
        {"coinbase shaped like a stake", {CTxIn()}, {empty, pay}, true, false},
        {"two inputs, first null", {CTxIn(), CTxIn(HASH_A, 0)}, {pay}, false, false},
        {"coinstake", {CTxIn(HASH_A, 0)}, {empty, pay}, false, true},
        {"first output value 0 with a script",
         {CTxIn(HASH_A, 0)},
         {CTxOut(0, CScript(ParseHex("00"))), pay},
         false,
         false},
        {"empty output alone", {CTxIn(HASH_A, 0)}, {empty}, false, false},
        {"no inputs", {}, {empty, pay}, false, false},
    };
    for (const auto& c : cases) {
        CMutableTransaction mtx;
        mtx.vin = c.vin;
        mtx.vout = c.vout;
        const CTransaction tx(mtx);
        EXPECT_EQ(tx.IsCoinBase(), c.fCoinBase) << c.strName;
        EXPECT_EQ(tx.IsCoinStake(), c.fCoinStake) << c.strName;
    }
}

TEST(TransactionTest, ValueOutSumsOrThrows)
{
    const CAmount nMax = std::numeric_limits<CAmount>::max();
    // The maximum itself is a valid sum and one more throws, whichever output comes first. A
    // negative value throws even where the sum would be in range, as 5 and -1 would give 4. In the
    // throwing rows nSum is not compared.
    const struct {
        std::vector<CAmount> vValues;
        bool fThrows;
        CAmount nSum;
    } cases[] = {
        {{}, false, 0},       {{1, 2, 0}, false, 3}, {{nMax}, false, nMax}, {{nMax - 1, 1}, false, nMax},
        {{nMax, 1}, true, 0}, {{1, nMax}, true, 0},  {{5, -1}, true, 0},
    };
    for (const auto& c : cases) {
        CMutableTransaction mtx;
        for (CAmount nValue : c.vValues)
            mtx.vout.emplace_back(nValue, CScript());
        const CTransaction tx(mtx);
        if (!c.fThrows) {
            EXPECT_EQ(tx.GetValueOut(), c.nSum);
            continue;
        }
        EXPECT_EQ(ThrownMessage<std::runtime_error>([&] { tx.GetValueOut(); }), "GetValueOut: value out of range")
            << c.vValues.size() << " outputs";
    }
}

TEST(TransactionTest, ModifiedSizeLeavesOutInputScripts)
{
    CMutableTransaction mtx = EmptyTx(1);
    // 150 script bytes exceed the 110 that are deducted at most per input, so the cap takes
    // effect.
    mtx.vin.emplace_back(HASH_A, 0, CScript(Filled(150)));
    const CTransaction tx(mtx);
    // 4 + 4 + 1 + (40 + 1 + 150) + 1 + 4 bytes, less 41 + min(110, 150).
    ASSERT_EQ(tx.GetTotalSize(), 205u);
    EXPECT_EQ(tx.CalculateModifiedSize(), 54u);
    // The deduction for this input is 41 + 110 = 151, more than the 100 passed in, so subtracting
    // it would go below zero.
    EXPECT_EQ(tx.CalculateModifiedSize(100), 100u) << "an offset above the size is skipped";
    // The priority is the given sum divided by the modified size: 540 / 54.
    EXPECT_DOUBLE_EQ(tx.ComputePriority(540.0), 10.0);

    mtx.vin.emplace_back(HASH_A, 1, CScript(Filled(5)));
    // The second script is below the cap and is deducted whole, 41 + 5 = 46, which leaves 103.
    EXPECT_EQ(CTransaction(mtx).CalculateModifiedSize(300), 300u - 151 - 46);
}

TEST(TransactionTest, DustThreshold)
{
    const CFeeRate rate(10000);
    CScript opReturn(ParseHex("6a"));
    opReturn << std::vector<unsigned char>(40, 1);
    // The threshold is three times the fee for the output's bytes plus 148. For 25 script bytes
    // that is 8 + 1 + 25 + 148 = 182 bytes, a fee of 1820 and a threshold of 5460. A 10000-byte
    // script needs a 3-byte length. A threshold of 0 means that no amount counts as dust.
    const struct {
        std::string strName;
        CScript script;
        CAmount nThreshold;
    } cases[] = {
        {"25-byte script", CScript(Filled(25, 1)), 5460},
        {"empty script", CScript(), 3 * rate.GetFee(8 + 1 + 148)},
        {"starts with OP_RETURN", opReturn, 0},
        {"longer than a script may be", CScript(Filled(10001, 1)), 0},
        {"exactly the longest script", CScript(Filled(10000, 1)), 3 * rate.GetFee(8 + 3 + 10000 + 148)},
    };
    for (const auto& c : cases) {
        const CTxOut txout(546, c.script);
        EXPECT_EQ(txout.GetDustThreshold(rate), c.nThreshold) << c.strName;
        EXPECT_EQ(txout.IsDust(rate), 546 < c.nThreshold) << c.strName;
    }
}

TEST(TransactionTest, OutpointsOrderByStoredBytesThenUnsignedIndex)
{
    uint256 hashLowFirstByte, hashHighFirstByte;
    *hashHighFirstByte.begin() = 1;          // text "00...01"
    *(hashLowFirstByte.begin() + 31) = 0xff; // text "ff...00"
    // Stored bytes compare from the first one on, so the hash whose text starts with ff sorts
    // lower here, although it is the larger number. The indexes 7 and 0 point the other way to
    // show that the hash decides first.
    EXPECT_TRUE(COutPoint(hashLowFirstByte, 7) < COutPoint(hashHighFirstByte, 0));
    EXPECT_FALSE(COutPoint(hashHighFirstByte, 0) < COutPoint(hashLowFirstByte, 7));
    // Read as signed, 0xffffffff would be -1 and sort before 1.
    EXPECT_TRUE(COutPoint(HASH_A, 1) < COutPoint(HASH_A, 0xffffffff));
    EXPECT_FALSE(COutPoint(HASH_A, 1) < COutPoint(HASH_A, 1));
    EXPECT_TRUE(COutPoint().IsNull());
    // A zero hash is not enough to be null: the index must also be 4294967295, which the default
    // outpoint has.
    EXPECT_FALSE(COutPoint(uint256(), 0).IsNull());
}

TEST(TransactionTest, OutputHashIsThatOfItsBytes)
{
    const CTxOut txout(150000000, CScript(ParseHex("76a9")));
    // The hashed bytes are the 8-byte value, the script length and the script.
    const std::vector<unsigned char> vch = ParseHex("80d1f00800000000 02 76a9");
    EXPECT_EQ(txout.GetHash(), Hash(vch.begin(), vch.end()));
    EXPECT_TRUE(CTxOut().IsNull());
    // Null and empty are different states: a default output is null, while an empty one has value
    // 0 and no script.
    EXPECT_FALSE(CTxOut().IsEmpty());
}

TEST(TransactionTest, DebugTexts)
{
    const std::string strScript25 = HexStr(Filled(25, 0x10));
    // Hashes are cut to 10 hex digits, and scripts to 12 bytes for an ordinary input and 15 for an
    // output; a shorter script is printed whole. The sequence number is shown only when it differs
    // from the default.
    const struct {
        std::string strName;
        std::string strText;
        std::string strExpected;
    } cases[] = {
        {"outpoint", COutPoint(HASH_A, 4294967295u).ToString(), "COutPoint(0011223344, 4294967295)"},
        {"coinbase input prints its whole script", CTxIn(COutPoint(), CScript(Filled(60))).ToString(),
         "CTxIn(COutPoint(0000000000, 4294967295), coinbase " + HexStr(Filled(60)) + ")"},
        {"ordinary input prints 12 script bytes", CTxIn(HASH_A, 1, CScript(Filled(107))).ToString(),
         "CTxIn(COutPoint(0011223344, 1), scriptSig=000102030405060708090a0b)"},
        {"input with a sequence number", CTxIn(HASH_A, 0, CScript(), 0xfffffffe).ToString(),
         "CTxIn(COutPoint(0011223344, 0), scriptSig=, nSequence=4294967294)"},
        {"output prints 15 script bytes", CTxOut(150000000, CScript(Filled(25, 0x10))).ToString(),
         "CTxOut(nValue=1.50000000, scriptPubKey=" + strScript25.substr(0, 30) + ")"},
        {"zero value with a script", CTxOut(0, CScript(ParseHex("6a04deadbeef"))).ToString(),
         "CTxOut(nValue=0.00000000, scriptPubKey=6a04deadbeef)"},
        {"empty output", CTxOut(0, CScript()).ToString(), "CTxOut(empty)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.strText, c.strExpected) << c.strName;

    CMutableTransaction mtx = SmallTx(-1);
    // A time above the signed 32-bit range must not be printed as a negative number.
    mtx.nTime = 4000000000u;
    mtx.vout.emplace_back(0, CScript());
    const CTransaction tx(mtx);
    EXPECT_EQ(tx.ToString(), "CTransaction(hash=" + tx.GetHash().ToString().substr(0, 10) +
                                 ", ver=-1, nTime=4000000000, vin.size=1, vout.size=2, nLockTime=16909060)\n"
                                 "    CTxIn(COutPoint(0011223344, 1), scriptSig=5152, nSequence=4294967294)\n"
                                 "    CTxOut(nValue=1.50000000, scriptPubKey=76a9)\n"
                                 "    CTxOut(empty)\n");

    // The text still shows the time of a version-2 transaction, 0x5d5c5b5a = 1566333786, although
    // its bytes leave it out.
    const CTransaction txEmpty(EmptyTx(2));
    EXPECT_EQ(txEmpty.ToString(), "CTransaction(hash=" + txEmpty.GetHash().ToString().substr(0, 10) +
                                      ", ver=2, nTime=1566333786, vin.size=0, vout.size=0, nLockTime=0)\n");
}

} // namespace
