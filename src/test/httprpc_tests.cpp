#include "rpc/httprpc.h"

#include "rpc/protocol.h"
#include "rpc/server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <univalue.h>

namespace {

TEST(HTTPRPCTest, TimingResistantEqualCases)
{
    const struct {
        const char* a;
        const char* b;
        bool fEqual;
    } cases[] = {
        {"", "", true},        {"a", "", false},     {"", "a", false},         {"abc", "abc", true},
        {"abc", "abd", false}, {"ab", "abc", false}, {"abcabc", "abc", false}, {"abc", "ab", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimingResistantEqual(c.a, c.b), c.fEqual) << c.a << " / " << c.b;
}

// The time of many comparisons of a candidate against the reference, in nanoseconds.
double TimeCompare(const std::string& a, const std::string& b)
{
    const auto start = std::chrono::steady_clock::now();
    bool fAny = false;
    for (int i = 0; i < 20; i++)
        fAny ^= TimingResistantEqual(a, b);
    const auto end = std::chrono::steady_clock::now();
    EXPECT_FALSE(fAny);
    return std::chrono::duration<double, std::nano>(end - start).count();
}

// A comparison that stops at the first difference answers a wrong first byte thousands of times faster than a wrong
// last byte of a long secret; this one takes as long for both.
TEST(HTTPRPCTest, ComparisonTimeDoesNotDependOnWhereTheDifferenceLies)
{
    const std::string reference(1 << 20, 'x');
    std::string early = reference;
    early[0] = 'y';
    std::string late = reference;
    late.back() = 'y';
    std::vector<double> vEarly, vLate;
    for (int i = 0; i < 15; i++) {
        vEarly.push_back(TimeCompare(early, reference));
        vLate.push_back(TimeCompare(late, reference));
    }
    std::sort(vEarly.begin(), vEarly.end());
    std::sort(vLate.begin(), vLate.end());
    const double ratio = vEarly[vEarly.size() / 2] / vLate[vLate.size() / 2];
    EXPECT_GT(ratio, 0.5) << "median early " << vEarly[7] << " ns, late " << vLate[7] << " ns";
    EXPECT_LT(ratio, 2.0);
}

// Whether the bytes of str still hold the text.
bool Holds(const std::string& str, const std::string& strText) { return str.find(strText) != std::string::npos; }

TEST(HTTPRPCTest, BodyAndParsedRequestAreWipedAfterUse)
{
    const std::string strSecret = "correct horse battery staple";
    const std::vector<std::string> vBodies = {
        "{\"method\":\"walletpassphrase\",\"params\":[\"" + strSecret + "\",60],\"id\":1}",
        "[{\"method\":\"walletpassphrase\",\"params\":[\"" + strSecret + "\",60]}]",
        "{\"method\":\"walletpassphrase\",\"params\":[\"" + strSecret + "\"",
    };
    for (const std::string& strOriginal : vBodies) {
        std::string strBody = strOriginal;
        int nStatus = 0;
        const std::string strReply = ExecuteJSONRPCBody(strBody, nStatus);
        EXPECT_FALSE(Holds(strBody, strSecret)) << strOriginal;
        EXPECT_EQ(strBody, std::string(strOriginal.size(), '\0')) << "the whole body is zeroed";
        EXPECT_FALSE(Holds(strReply, strSecret)) << strReply;
    }

    UniValue tree;
    ASSERT_TRUE(tree.read("{\"k\":[\"" + strSecret + "\",{\"" + strSecret + "\":12.5}],\"n\":7}"));
    WipeJSONStrings(tree);
    EXPECT_FALSE(Holds(tree.write(), strSecret));
    EXPECT_FALSE(Holds(tree.write(), "12.5"));
}

// The reply a body got when it was read whole into one tree and a batch's replies were gathered in another: the
// element-by-element run from the text must give these bytes and statuses for every body.
std::pair<int, std::string> WholeTreeReply(const std::string& strBody)
{
    UniValue valRequest;
    if (!valRequest.read(strBody))
        return {500, JSONRPCReply(NullUniValue, JSONRPCError(RPCERR_PARSE, "Parse error"), NullUniValue)};
    if (!valRequest.isArray()) {
        std::string strCopy = strBody;
        int nStatus = 0;
        const std::string strReply = ExecuteJSONRPCBody(strCopy, nStatus);
        return {nStatus, strReply};
    }
    UniValue replies(UniValue::VARR);
    for (size_t i = 0; i < valRequest.size(); i++) {
        UniValue reply;
        reply.read(JSONRPCExecOne(valRequest[i]));
        replies.push_back(reply);
    }
    return {200, replies.write() + "\n"};
}

std::pair<int, std::string> BodyReply(const std::string& strBody)
{
    std::string strCopy = strBody;
    int nStatus = 0;
    const std::string strReply = ExecuteJSONRPCBody(strCopy, nStatus);
    return {nStatus, strReply};
}

std::string Nested(const std::string& strOpen, const std::string& strClose, int nDepth)
{
    std::string str;
    for (int i = 0; i < nDepth; i++)
        str += strOpen;
    str += "1";
    for (int i = 0; i < nDepth; i++)
        str += strClose;
    return str;
}

// Bodies where splitting a batch at its commas could go wrong: brackets, commas and quotes inside strings, escapes,
// nesting up to the reader's depth limit, white space the reader does or does not take, stray separators, text
// after the array, and values that read alone but not inside an array.
TEST(HTTPRPCTest, BatchRepliesMatchTheWholeTreeForEveryForm)
{
    const std::string strHelp = "{\"method\":\"help\",\"params\":[\"stop\"],\"id\":";
    const std::vector<std::string> vBodies = {
        "[]",
        " [ ] ",
        "\t\r\n[\t\r\n]\t\r\n",
        "[]x",
        "[] ]",
        "[]\f",
        "\v[]",
        "[",
        "]",
        "",
        "  ",
        "[[]]",
        "[" + strHelp + "1}]",
        "[" + strHelp + "1}," + strHelp + "\"two\"}]",
        "[{\"method\":\"stop\"},{\"params\":[]},{\"method\":7},{\"method\":\"x\",\"params\":{}},1,\"s\",null,[]]",
        "[{\"method\":\"x\",\"id\":\"],[\"}]",
        "[{\"method\":\"x\",\"id\":\"a,b\"}]",
        "[{\"method\":\"x\",\"id\":\"}\"}]",
        "[{\"method\":\"x\",\"id\":\"\\\"],\"}]",
        "[{\"method\":\"x\",\"id\":\"\\\\\"},2]",
        "[{\"method\":\"x\",\"id\":\"\\\\\\\"]\"}]",
        "[\"\\\"]",
        "[\"\\\\\"]",
        "[\"unterminated]",
        "[{\"id\":[1,[2,{\"a\":[3]}]],\"method\":\"x\"},{\"id\":{\"b\":{\"c\":[]}},\"method\":\"y\"}]",
        "[1,]",
        "[,1]",
        "[1,,2]",
        "[ , ]",
        "[1 2]",
        "[1}",
        "[}]",
        "[{]}]",
        "[{}}]",
        "[1]]",
        "[[1]",
        "[1],[2]",
        "[-]",
        "[1e]",
        "[1.]",
        "[tru]",
        "[truex]",
        "[01]",
        "[1.5e3,-0,true,false,null]",
        "[\"\\u12\"]",
        "[\"\t\"]",
        "[1\f]",
        "[1\v,2]",
        "[1,\f2]",
        std::string("[1]\0", 4),
        std::string("[\0]", 3),
        std::string("[\"\0\"]", 5),
        "42",
        "\"x\"",
        "-",
        "{\"method\":\"stop\",\"id\":[\"]\"]}",
        "{}",
        "{",
        "x[]",
        "[" + Nested("[", "]", 510) + "]",
        "[" + Nested("[", "]", 511) + "]",
        "[" + Nested("[", "]", 512) + "]",
        "[1," + Nested("{\"a\":", "}", 511) + "]",
        "[1," + Nested("{\"a\":", "}", 512) + "]",
    };
    for (const std::string& strBody : vBodies)
        EXPECT_EQ(BodyReply(strBody), WholeTreeReply(strBody)) << "body " << strBody.substr(0, 80);
}

// Every byte in every place of a small batch, and every byte left out, against the whole-tree reply.
TEST(HTTPRPCTest, BatchRepliesMatchTheWholeTreeUnderEveryOneByteChange)
{
    const std::string strBatch = "[{\"method\":\"x\",\"id\":\"a\\\"[,\"} , [1,{\"b\":2}] ,3]";
    for (size_t nPos = 0; nPos <= strBatch.size(); nPos++) {
        if (nPos < strBatch.size()) {
            const std::string strBody = strBatch.substr(0, nPos) + strBatch.substr(nPos + 1);
            ASSERT_EQ(BodyReply(strBody), WholeTreeReply(strBody)) << "without byte " << nPos;
        }
        for (int c = 0; c < 256; c++) {
            const std::string strBody = strBatch.substr(0, nPos) + static_cast<char>(c) + strBatch.substr(nPos);
            ASSERT_EQ(BodyReply(strBody), WholeTreeReply(strBody)) << "byte " << c << " at " << nPos;
        }
    }
}

} // namespace
