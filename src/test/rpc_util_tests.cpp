/*
 * Checks the helpers that RPC commands use to read their parameters and write their results:
 * amounts, type checks, hashes, hex strings and help examples. The helpers report bad input by
 * throwing a UniValue object with a code and a message. ErrorOf runs a call and turns that object
 * into a pair, so an expected failure is compared like a return value. Where many inputs are
 * tried, a table holds them with the wanted result and a loop runs through it. The tests share no
 * state.
 */
#include "rpc/util.h"

#include "rpc/protocol.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The code and message of the JSON-RPC error that f throws; code 0 when it throws none.
template <typename F> std::pair<int, std::string> ErrorOf(F f)
{
    // Only a UniValue is caught; an exception of another type leaves this function and fails the
    // test.
    try {
        f();
    } catch (const UniValue& e) {
        return {find_value(e, "code").get_int(), find_value(e, "message").get_str()};
    }
    return {0, ""};
}

// Builds a JSON number from its text, so that a form such as 1e-8 reaches the reader as written
// instead of passing through a double.
UniValue Num(const std::string& str)
{
    UniValue v;
    v.setNumStr(str);
    return v;
}

TEST(RPCUtilTest, AmountFromValue)
{
    // Amounts count units of 1e-8, so 0.5 gives 50000000. A ninth decimal is accepted only when it
    // is zero: 0.000000010 is 1 unit, while 0.000000001 is malformed. The largest accepted row,
    // 9999999999.99999999, gives 10^18 - 1, and 10000000000 is already out of range.
    const struct {
        UniValue value;
        bool fAllowZero;
        CAmount nWant; // -1: the error below
        const char* pszError;
    } cases[] = {
        {UniValue("0.5"), false, 50000000, ""},
        {Num("0.5"), false, 50000000, ""},
        {Num("1e-8"), false, 1, ""},
        {UniValue("0.000000010"), false, 1, ""},
        {Num("20999999.9999999"), false, 2099999999999990, ""},
        {Num("9999999999.99999999"), false, 999999999999999999, ""},
        {UniValue("0.000000001"), false, -1, "Invalid amount"},
        {Num("0"), false, -1, "Invalid amount"},
        {Num("0"), true, 0, ""},
        {UniValue("0.00000000"), true, 0, ""},
        {Num("-1"), false, -1, "Amount out of range"},
        {Num("-0.00000001"), true, -1, "Amount out of range"},
        {UniValue(true), false, -1, "Amount is not a number or string"},
        {UniValue(UniValue::VNULL), false, -1, "Amount is not a number or string"},
        {UniValue("1."), false, -1, "Invalid amount"},
        {UniValue(".5"), false, -1, "Invalid amount"},
        {UniValue(" 1"), false, -1, "Invalid amount"},
        // Well-formed but too large to count in mirells: a range error, whatever the form.
        {UniValue("1e18"), false, -1, "Amount out of range"},
        {Num("10000000000"), false, -1, "Amount out of range"},
        {Num("-10000000000"), false, -1, "Amount out of range"},
        {Num("1e30"), false, -1, "Amount out of range"},
        {UniValue("99999999999999999999999999"), false, -1, "Amount out of range"},
        // Text that is no number stays malformed, however long.
        {UniValue("1e10x"), false, -1, "Invalid amount"},
        {UniValue("1e"), false, -1, "Invalid amount"},
    };
    for (const auto& c : cases) {
        // The JSON text names the failing row and keeps the quotes of a string, which tells the
        // string 0.5 from the number 0.5.
        const std::string strCase = c.value.write();
        // A negative nWant can mark an error because negative amounts are refused, even where zero
        // is allowed.
        if (c.nWant >= 0) {
            EXPECT_EQ(AmountFromValue(c.value, c.fAllowZero), c.nWant) << strCase;
        } else {
            // The rows share one error code, so the message is what tells a wrong type, a
            // malformed text and a range error apart.
            EXPECT_EQ(ErrorOf([&] { AmountFromValue(c.value, c.fAllowZero); }),
                      std::make_pair(int(RPCERR_TYPE), std::string(c.pszError)))
                << strCase;
        }
    }
}

TEST(RPCUtilTest, AddAmountRefusesSumsBeyondTheAmountType)
{
    const CAmount nLargest = 999999999999999999; // the largest amount the reader gives
    CAmount nTotal = 0;
    // Nine times 10^18 - 1 is 8999999999999999991, which still fits below the 64-bit maximum of
    // 9223372036854775807; a tenth would not.
    for (int i = 0; i < 9; i++)
        AddAmount(nTotal, nLargest);
    EXPECT_EQ(nTotal, 9 * nLargest);
    EXPECT_EQ(ErrorOf([&] { AddAmount(nTotal, nLargest); }),
              std::make_pair(int(RPCERR_TYPE), std::string("Amount out of range")));
    EXPECT_EQ(nTotal, 9 * nLargest) << "a refused sum leaves the total";
    // The limit itself is reachable: maximum - 1 plus 1 is accepted, and one unit more is refused.
    CAmount nFull = std::numeric_limits<CAmount>::max() - 1;
    AddAmount(nFull, 1);
    EXPECT_EQ(nFull, std::numeric_limits<CAmount>::max());
    EXPECT_EQ(ErrorOf([&] { AddAmount(nFull, 1); }),
              std::make_pair(int(RPCERR_TYPE), std::string("Amount out of range")));
}

TEST(RPCUtilTest, ValueFromAmountWritesEightDecimals)
{
    // The smallest amount has no positive counterpart in 64 bits, so a writer that simply negates
    // it would overflow. The row for -1 checks that the sign survives when the whole part is zero.
    const std::pair<CAmount, const char*> cases[] = {
        {0, "0.00000000"},
        {-1, "-0.00000001"},
        {123456789, "1.23456789"},
        {100000000, "1.00000000"},
        {-250000000, "-2.50000000"},
        {std::numeric_limits<CAmount>::max(), "92233720368.54775807"},
        {std::numeric_limits<CAmount>::min(), "-92233720368.54775808"},
    };
    for (const auto& c : cases) {
        const UniValue v = ValueFromAmount(c.first);
        EXPECT_TRUE(v.isNum());
        EXPECT_EQ(v.write(), c.second);
        // Only amounts the reader accepts can make the round trip: zero and negative ones are left
        // out, and so is the maximum, which lies above the reader's 10^18 - 1.
        if (c.first > 0 && c.first < 100000000000000000) {
            EXPECT_EQ(AmountFromValue(v), c.first) << "round trip";
        }
    }
}

TEST(RPCUtilTest, TypeChecks)
{
    UniValue a(UniValue::VARR);
    a.push_back(1);
    a.push_back("x");
    // The first element matches, so the error comes from the second, the string x.
    EXPECT_EQ(ErrorOf([&] {
                  RPCTypeCheck(a, {UniValue::VNUM, UniValue::VNUM});
              }),
              std::make_pair(int(RPCERR_TYPE), std::string("Expected type number, got string")));
    UniValue b(UniValue::VARR);
    b.push_back(NullUniValue);
    b.push_back(2);
    // The last argument lets null stand for a parameter of whatever type is listed; without it, as
    // in the next check, null is a type error.
    EXPECT_EQ(ErrorOf([&] { RPCTypeCheck(b, {UniValue::VSTR, UniValue::VNUM}, true); }).first, 0);
    EXPECT_EQ(ErrorOf([&] { RPCTypeCheck(b, {UniValue::VSTR}); }).second, "Expected type string, got null");
    EXPECT_EQ(ErrorOf([&] { RPCTypeCheck(a, {UniValue::VNUM}); }).first, 0) << "surplus parameters pass";

    UniValue o(UniValue::VOBJ);
    o.pushKV("a", 1);
    o.pushKV("zz", 2);
    const std::map<std::string, UniValueType> mapA{{"a", UniValueType(UniValue::VNUM)}};
    // The last argument turns on the strict check for keys outside the map. With it off, as in the
    // next check, zz is ignored.
    EXPECT_EQ(ErrorOf([&] { RPCTypeCheckObj(o, mapA, false, true); }).second, "Unexpected keys zz");
    EXPECT_EQ(ErrorOf([&] { RPCTypeCheckObj(o, mapA, false, false); }).first, 0);
    UniValue onlyZz(UniValue::VOBJ);
    onlyZz.pushKV("zz", 1);
    EXPECT_EQ(ErrorOf([&] { RPCTypeCheckObj(onlyZz, {}, false, true); }).second, "Unexpected key zz");
    // With the flags left at their defaults, a listed key that the object lacks is an error.
    EXPECT_EQ(ErrorOf([&] { RPCTypeCheckObj(UniValue(UniValue::VOBJ), mapA); }).second, "Missing a");
    EXPECT_EQ(ErrorOf([&] {
                  RPCTypeCheckObj(onlyZz, {{"zz", UniValueType(UniValue::VSTR)}});
              }).second,
              "Expected type string for zz, got number");
    EXPECT_EQ(ErrorOf([&] { RPCTypeCheckObj(onlyZz, {{"zz", UniValueType()}}); }).first, 0) << "any type";
}

TEST(RPCUtilTest, HashAndHexParameters)
{
    const std::string str64(64, 'a');
    EXPECT_EQ(ParseHashV(UniValue(str64), "h").GetHex(), str64);
    // The hex check comes before the length check. 63 digits cannot form whole bytes and are
    // refused as not hexadecimal, while 62 pass that check and fail on length. A value that is not
    // a string, such as 5, is reported as if it were empty.
    const struct {
        UniValue value;
        const char* pszError;
    } cases[] = {
        {UniValue(std::string(63, 'a')),
         "h must be hexadecimal string (not 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa')"},
        {UniValue(std::string(62, 'a')), "h must be of length 64 (not 62)"},
        {UniValue(5), "h must be hexadecimal string (not '')"},
        {UniValue(std::string(64, 'g')),
         "h must be hexadecimal string (not 'gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg')"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf([&] { ParseHashV(c.value, "h"); }),
                  std::make_pair(int(RPCERR_INVALID_PARAMETER), std::string(c.pszError)));

    EXPECT_EQ(ParseHexV(UniValue("00ff"), "x"), std::vector<unsigned char>({0x00, 0xff}));
    // Empty text is refused rather than read as zero bytes.
    EXPECT_EQ(ErrorOf([&] { ParseHexV(UniValue(""), "x"); }).second, "x must be hexadecimal string (not '')");
    UniValue o(UniValue::VOBJ);
    o.pushKV("k", "0a");
    EXPECT_EQ(ParseHexO(o, "k"), std::vector<unsigned char>({0x0a}));
    // A missing key gives the same message as empty text, under the name of the key.
    EXPECT_EQ(ErrorOf([&] { ParseHashO(o, "missing"); }).second, "missing must be hexadecimal string (not '')");
}

TEST(RPCUtilTest, HelpExamples)
{
    // With no arguments the space after the command name stays.
    EXPECT_EQ(HelpExampleCli("uptime", ""), "> corvane-cli uptime \n");
    // The arguments go between the brackets of params unchanged, so 1000 stays a JSON number and a
    // string would need its own quotes.
    EXPECT_EQ(HelpExampleRpc("getblockhash", "1000"),
              "> curl --user myusername --data-binary '{\"jsonrpc\": \"1.0\", \"id\":\"curltest\", \"method\": "
              "\"getblockhash\", \"params\": [1000] }' -H 'content-type: text/plain;' http://127.0.0.1:31240/\n");
}

} // namespace
