#include "util/clientversion.h"

#include <gtest/gtest.h>

namespace {

TEST(ClientVersionTests, VersionTexts)
{
    EXPECT_EQ(FormatFullVersion(), "v13.2.0-g");
    EXPECT_EQ(CLIENT_VERSION, 130200);
    const struct {
        std::string strName;
        int nVersion;
        std::vector<std::string> comments;
        std::string strExpected;
    } cases[] = {
        {CLIENT_NAME, CLIENT_VERSION, {}, "/Corvane:13.2.0/"},
        {"X", 130200, {"a", "b"}, "/X:13.2.0(a; b)/"},
        {"X", 130299, {"only"}, "/X:13.2.99(only)/"},
        {"X", 1234567, {""}, "/X:123.45.67()/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatSubVersion(c.strName, c.nVersion, c.comments), c.strExpected);
    }
}

} // namespace
