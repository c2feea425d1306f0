#include "rpc/httprpc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <univalue.h>

namespace {

TEST(HTTPRPCTests, TimingResistantEqualCases)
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
TEST(HTTPRPCTests, ComparisonTimeDoesNotDependOnWhereTheDifferenceLies)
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

TEST(HTTPRPCTests, BodyAndParsedRequestAreWipedAfterUse)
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

} // namespace
