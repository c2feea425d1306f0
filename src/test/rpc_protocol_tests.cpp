#include "rpc/protocol.h"

#include "test/file_test_util.h"
#include "util/chainparamsbase.h"
#include "util/datadir.h"
#include "util/util.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>

#include <sys/stat.h>

namespace fs = boost::filesystem;

namespace {

TEST(RPCProtocolTest, ReplyAndRequestTexts)
{
    UniValue id(UniValue::VARR);
    id.push_back(1);
    EXPECT_EQ(JSONRPCReply(UniValue("r"), NullUniValue, id), "{\"result\":\"r\",\"error\":null,\"id\":[1]}\n");
    // A failed call never carries a result, even when one existed.
    EXPECT_EQ(JSONRPCReply(UniValue("r"), JSONRPCError(RPCERR_MISC, "m"), NullUniValue),
              "{\"result\":null,\"error\":{\"code\":-1,\"message\":\"m\"},\"id\":null}\n");
    EXPECT_EQ(JSONRPCRequest("help", UniValue(UniValue::VARR), UniValue(7)),
              "{\"method\":\"help\",\"params\":[],\"id\":7}\n");
}

// A fresh data directory on regtest, with the options and the umask restored afterwards.
class CookieTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SelectBaseParams(CBaseChainParams::REGTEST);
        ForceSetArg("-datadir", dir.string());
        ClearDatadirCache();
        nOldMask = umask(0);
    }
    void TearDown() override
    {
        umask(nOldMask);
        {
            LOCK(cs_args);
            mapArgs.clear();
            mapMultiArgs.clear();
        }
        ClearDatadirCache();
        SelectBaseParams(CBaseChainParams::MAIN);
    }
    const CTestScratchDir m_scratch{"corvane-cookie"};
    const fs::path dir = m_scratch.path;
    mode_t nOldMask = 0;
};

TEST_F(CookieTest, OwnerOnlyWithoutLinksAndRemovable)
{
    const fs::path cookiePath = dir / "regtest" / ".cookie";
    EXPECT_EQ(GetAuthCookieFile(), cookiePath);

    // A link planted at the cookie's place points at a file the node must not write to.
    const fs::path victim = dir / "victim";
    {
        fs::ofstream out(victim);
        out << "precious";
    }
    fs::create_directories(cookiePath.parent_path());
    fs::create_symlink(victim, cookiePath);

    std::string strCookie;
    ASSERT_TRUE(GenerateAuthCookie(&strCookie));
    EXPECT_EQ(ReadFileText(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(cookiePath));
    EXPECT_EQ(ReadFileText(cookiePath), strCookie) << "no line break";
    ASSERT_EQ(strCookie.size(), 10 + 1 + 64u);
    EXPECT_EQ(strCookie.substr(0, 11), "__cookie__:");
    struct stat st;
    ASSERT_EQ(stat(cookiePath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "owner-only under an open umask";

    std::string strRead;
    EXPECT_TRUE(GetAuthCookie(&strRead));
    EXPECT_EQ(strRead, strCookie);

    // A second cookie replaces the first; nothing else is left in the directory.
    std::string strSecond;
    ASSERT_TRUE(GenerateAuthCookie(&strSecond));
    EXPECT_NE(strSecond, strCookie);
    EXPECT_EQ(ReadFileText(cookiePath), strSecond);
    int nFiles = 0;
    for (fs::directory_iterator it(cookiePath.parent_path()); it != fs::directory_iterator(); ++it)
        nFiles += it->path().filename().string().compare(0, 7, ".cookie") == 0;
    EXPECT_EQ(nFiles, 1) << "no temporary file left";

    DeleteAuthCookie();
    EXPECT_FALSE(fs::exists(cookiePath));
    EXPECT_FALSE(GetAuthCookie(&strRead));
    DeleteAuthCookie(); // a missing file is no failure
}

TEST_F(CookieTest, ConfiguredLocations)
{
    ForceSetArg("-rpccookiefile", (dir / "abs.cookie").string());
    EXPECT_EQ(GetAuthCookieFile(), dir / "abs.cookie");
    EXPECT_TRUE(GenerateAuthCookie(nullptr));
    EXPECT_TRUE(fs::exists(dir / "abs.cookie"));

    // A relative path lies below the network's data directory; a missing directory there makes generation fail.
    ForceSetArg("-rpccookiefile", "sub/c");
    EXPECT_EQ(GetAuthCookieFile(), dir / "regtest" / "sub" / "c");
    std::string strUnchanged = "unchanged";
    EXPECT_FALSE(GenerateAuthCookie(&strUnchanged));
    EXPECT_EQ(strUnchanged, "unchanged");
    fs::create_directories(dir / "regtest" / "sub");
    EXPECT_TRUE(GenerateAuthCookie(&strUnchanged));
}

} // namespace
