#include "util/clientversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(ClientVersionTest, VersionTexts)
{
    EXPECT_TRUE(std::regex_match(FormatFullVersion(), std::regex("v13\\.2\\.0-g[0-9a-f]*"))) << FormatFullVersion();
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

namespace {

std::vector<std::string> Lines(const std::string& str)
{
    std::vector<std::string> v;
    size_t nStart = 0;
    for (size_t nEnd = str.find('\n'); nEnd != std::string::npos; nEnd = str.find('\n', nStart)) {
        v.push_back(str.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    v.push_back(str.substr(nStart));
    return v;
}

TEST(LicenseInfoTest, LayoutOfTheText)
{
    const std::string strText = LicenseInfo();
    EXPECT_EQ(strText.rfind(COPYRIGHT_NOTICES[0], 0), 0u) << "starts with the oldest notice";
    ASSERT_GE(strText.size(), 2u);
    EXPECT_EQ(strText.back(), '\n');
    EXPECT_NE(strText[strText.size() - 2], '\n') << "no blank line at the very end";

    const std::vector<std::string> vLines = Lines(strText);
    // The attribution sentence is the one line left unwrapped; every other line fits 79 columns unless it is a
    // single word.
    const std::string& strAttribution = vLines[vLines.size() - 2];
    EXPECT_EQ(strAttribution.rfind("This product includes software developed by the OpenSSL Project", 0), 0u);
    for (size_t i = 0; i + 2 < vLines.size(); ++i)
        EXPECT_TRUE(vLines[i].size() <= 79 || vLines[i].find(' ') == std::string::npos) << vLines[i];

    // The contribution paragraph is too long for one line and breaks at a blank.
    const size_t nContribute = strText.find("Please contribute if you find Corvane useful.");
    ASSERT_NE(nContribute, std::string::npos);
    EXPECT_LT(strText.find('\n', nContribute), strText.find("for further information about the software."));

    EXPECT_NE(strText.find("This is experimental software.\nDistributed under the MIT software license, see the "
                           "accompanying file COPYING"),
              std::string::npos);
    EXPECT_NE(strText.find(">.\n\nThis product includes"), std::string::npos) << "a blank line after the licence";

    // Eleven channel lines follow the heading's blank line without blank lines between them, and a blank line
    // parts the last from the source-code paragraph.
    const auto itHeading = std::find(vLines.begin(), vLines.end(), "Find the Corvane community here:");
    ASSERT_NE(itHeading, vLines.end());
    ASSERT_LT(itHeading + 13, vLines.end());
    EXPECT_EQ(itHeading[1], "");
    for (int i = 2; i < 13; ++i)
        EXPECT_TRUE(!itHeading[i].empty() && itHeading[i].find(": <") != std::string::npos) << itHeading[i];
    EXPECT_EQ(itHeading[13], "");
    EXPECT_EQ(itHeading[14].rfind("The source code is available from", 0), 0u);

    // Every address between angle brackets, none holding a bracket itself.
    for (size_t nPos = strText.find("://"); nPos != std::string::npos; nPos = strText.find("://", nPos + 3)) {
        const size_t nOpen = strText.rfind('<', nPos);
        const size_t nClose = strText.find('>', nPos);
        ASSERT_NE(nOpen, std::string::npos);
        ASSERT_NE(nClose, std::string::npos);
        const std::string strUrl = strText.substr(nOpen + 1, nClose - nOpen - 1);
        EXPECT_EQ(strUrl.find_first_of("<> \n"), std::string::npos) << strUrl;
    }
}

// The licence text sends its reader to COPYING: the file must carry the same notices.
TEST(LicenseInfoTest, CopyingFileCarriesTheNotices)
{
    std::ifstream file(std::string(CORVANE_SOURCE_DIR) + "/COPYING");
    ASSERT_TRUE(file.good());
    std::stringstream ss;
    ss << file.rdbuf();
    const std::string strCopying = ss.str();
    EXPECT_NE(strCopying.find("The MIT License"), std::string::npos);
    for (const char* pszNotice : COPYRIGHT_NOTICES)
        EXPECT_NE(strCopying.find(std::string(pszNotice) + "\n"), std::string::npos) << pszNotice;
}

} // namespace
