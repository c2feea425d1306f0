/*
 * Drives the node's warning and abort paths and compares what comes out: the text GetWarnings
 * gives for each kind, the shell command AlertNotify starts, what AbortNode records and shows, and
 * the flags the fork checks set. The state under test is global: arguments, chain pointers, flags
 * and the shutdown request. Each test therefore starts and ends with Reset, and the table-driven
 * ones repeat it before every row, so that no check passes on a value left by an earlier one.
 */
#include "node/warnings.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/abort.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "util/chainparamsbase.h"
#include "util/shutdown.h"
#include "util/translation.h"
#include "util/ui_interface.h"
#include "util/util.h"
#include "util/utiltime.h"

#include "test/block_tree_test_util.h"
#include "test/log_capture.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/signals2/connection.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Compared whole with the output, so a change of wording or spacing in the node's text has to be
// made here too.
const char* const FORK_TEXT =
    "Warning: The network does not appear to fully agree! Some miners appear to be experiencing issues.";
const char* const INVALID_CHAIN_TEXT = "Warning: We do not appear to fully agree with our peers! You may need to "
                                       "upgrade, or other nodes may need to upgrade.";

// Leaves the warning state as a fresh process has it.
class WarningsTest : public ConsoleLogFixture
{
protected:
    void SetUp() override
    {
        ConsoleLogFixture::SetUp();
        Reset();
    }
    void TearDown() override
    {
        Reset();
        ConsoleLogFixture::TearDown();
    }
    // The fork test calls this while already holding cs_main in the same thread, so that lock has
    // to be recursive.
    static void Reset()
    {
        LOCK(cs_main);
        SetMiscWarning("");
        ForceSetArg("-testsafemode", "0");
        ForceSetArg("-alertnotify", "");
        fLargeWorkForkFound = false;
        fLargeWorkInvalidChainFound = false;
        pindexBestForkTip = nullptr;
        pindexBestForkBase = nullptr;
        pindexBestInvalid = nullptr;
        chainActive.SetTip(nullptr);
        fRequestShutdown = false;
    }
};

TEST_F(WarningsTest, EachKindShowsItsWarnings)
{
    enum Chain { NONE, FORK, INVALID };
    // Inputs first, then the text expected for each kind. In the fourth row gui joins both
    // warnings, statusbar keeps only the misc one, and rpc, which leaves misc warnings out, keeps
    // the safe-mode text.
    struct Case {
        bool fSafeMode;
        const char* pszMisc;
        Chain chain;
        std::string strGui, strStatusBar, strRpc;
    } cases[] = {
        {false, "", NONE, "", "", ""},
        {true, "", NONE, "testsafemode enabled", "testsafemode enabled", "testsafemode enabled"},
        {false, "disk trouble", NONE, "disk trouble", "disk trouble", ""},
        {true, "disk trouble", NONE, "testsafemode enabled<hr />disk trouble", "disk trouble", "testsafemode enabled"},
        {false, "disk trouble", FORK, std::string("disk trouble<hr />") + FORK_TEXT, FORK_TEXT, FORK_TEXT},
        {false, "", INVALID, INVALID_CHAIN_TEXT, INVALID_CHAIN_TEXT, INVALID_CHAIN_TEXT},
    };
    for (const Case& c : cases) {
        Reset();
        ForceSetArg("-testsafemode", c.fSafeMode ? "1" : "0");
        SetMiscWarning(c.pszMisc);
        {
            LOCK(cs_main);
            fLargeWorkForkFound = c.chain == FORK;
            // A fork wins over an invalid chain; both set shows the fork.
            fLargeWorkInvalidChainFound = c.chain != NONE;
        }
        EXPECT_EQ(GetWarnings("gui"), c.strGui) << c.pszMisc << c.chain;
        EXPECT_EQ(GetWarnings("statusbar"), c.strStatusBar) << c.pszMisc << c.chain;
        EXPECT_EQ(GetWarnings("rpc"), c.strRpc) << c.pszMisc << c.chain;
    }
}

TEST_F(WarningsTest, TheAlertCommandGetsOneSafeQuotedWord)
{
    const boost::filesystem::path dir = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path();
    boost::filesystem::create_directories(dir);
    const std::string strOut = (dir / "alert.txt").string();
    const std::string strPwned = (dir / "pwned").string();
    int nNotified = 0;
    boost::signals2::scoped_connection conn = uiInterface.NotifyAlertChanged.connect([&] { nNotified++; });
    // Writing to a .tmp name and renaming it makes alert.txt appear only once complete, so the
    // wait below cannot lead to reading half a line.
    ForceSetArg("-alertnotify", "echo %s %s > " + strOut + ".tmp && mv " + strOut + ".tmp " + strOut);

    AlertNotify("Fork' $(touch " + strPwned + "); `touch " + strPwned + "` \"x\"; 100%");

    std::string strLine;
    // The command may still be running when AlertNotify returns, so wait for its file, for about
    // 500 * 20 ms = 10 seconds at most. After a timeout the line stays empty and the comparison
    // fails.
    for (int i = 0; i < 500 && !boost::filesystem::exists(strOut); i++) {
        MilliSleep(20);
    }
    std::ifstream file(strOut);
    std::getline(file, strLine);
    // Quotes, dollar sign, backticks and percent sign are dropped, while parentheses and
    // semicolons stay: they reach echo as plain text only inside a quoted word.
    const std::string strSafe = "Fork (touch " + strPwned + "); touch " + strPwned + " x; 100";
    EXPECT_EQ(strLine, strSafe + " " + strSafe);
    EXPECT_FALSE(boost::filesystem::exists(strPwned));
    EXPECT_EQ(nNotified, 1);
    boost::filesystem::remove_all(dir);
}

TEST_F(WarningsTest, AbortNodeRecordsShowsAndRequestsShutdown)
{
    std::vector<std::string> vShown;
    boost::signals2::scoped_connection conn = uiInterface.ThreadSafeMessageBox.connect(
        [&](const std::string& message, const std::string& caption, unsigned int style) {
            EXPECT_EQ(caption, "");
            EXPECT_EQ(style, CClientUIInterface::MSG_ERROR);
            vShown.push_back(message);
            return false;
        });
    struct Case {
        // An empty strUser selects the general text for the message box; the log line, misc
        // warning and state reason still carry the first message.
        std::string strUser;
        std::string strShown;
    } cases[] = {
        {"", _("Error: A fatal internal error occurred, see debug.log for details")},
        {"Please restart", "Please restart"},
    };
    for (const Case& c : cases) {
        // Clears the shutdown request and misc warning of the previous row, which would otherwise
        // satisfy the checks below.
        Reset();
        vShown.clear();
        CValidationState state;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(AbortNode(state, "Disk full", c.strUser));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "*** Disk full\n");
        EXPECT_EQ(vShown, std::vector<std::string>{c.strShown});
        EXPECT_EQ(GetMiscWarning(), "Disk full");
        EXPECT_TRUE(ShutdownRequested());
        EXPECT_TRUE(state.IsErrorMode());
        EXPECT_EQ(state.GetReason(), "Disk full");
    }
}

TEST_F(WarningsTest, AbortNodeNeverThrows)
{
    boost::signals2::scoped_connection conn = uiInterface.ThreadSafeMessageBox.connect(
        [strWhat = std::string("no display")](const std::string&, const std::string&, unsigned int) -> bool {
            throw std::runtime_error(strWhat);
        });
    // Starts as true, so the check for false shows that AbortNode really returned a value.
    bool fResult = true;
    EXPECT_NO_THROW(fResult = AbortNode("Disk full"));
    EXPECT_FALSE(fResult);
    EXPECT_TRUE(ShutdownRequested());
}

TEST_F(WarningsTest, ForksCountWhileRecentAndHeavy)
{
    SelectParams(CBaseChainParams::REGTEST);
    const int64_t nNow = 1700000000;
    SetMockTime(nNow);
    // Forks of 8 blocks (more than 7 blocks' proof) and 7 blocks off an active chain at height 10, whose tip
    // is then made 71 or 72 blocks higher than the fork's.
    struct Case {
        int nForkLength;
        int nTipAboveFork;
        bool fWarn;
    } cases[] = {{8, 71, true}, {8, 72, false}, {7, 71, false}};
    for (const Case& c : cases) {
        Reset();
        TestBlockTree tree;
        TestBlockTree::Header header;
        // Recent enough that the node is past initial block download.
        header.nTime = nNow - 12000;
        CBlockIndex* pindexFork = tree.Extend(nullptr, 11, header);
        CBlockIndex* pindexForkTip = tree.Extend(pindexFork, c.nForkLength, header);
        // In the first row the fork leaves at height 10 and ends at 18, so the tip is at 18 + 71 =
        // 89 and the active branch adds 79 blocks.
        const int nTipHeight = pindexForkTip->nHeight + c.nTipAboveFork;
        CBlockIndex* pindexTip = tree.Extend(pindexFork, nTipHeight - pindexFork->nHeight, header);
        for (CBlockIndex* p : {pindexForkTip, pindexTip}) {
            for (CBlockIndex* q = p; q != nullptr; q = q->pprev) {
                // With one header for all blocks, proof times (height + 1) equals the summed proof
                // from height 0 up. Blocks below the fork are visited twice and get the same
                // value.
                q->nChainWork = GetBlockProof(*q) * (q->nHeight + 1);
            }
        }
        LOCK(cs_main);
        chainActive.SetTip(pindexTip);
        CheckForkWarningConditionsOnNewFork(pindexForkTip);
        EXPECT_EQ(fLargeWorkForkFound, c.fWarn) << c.nForkLength << " " << c.nTipAboveFork;
        EXPECT_EQ(GetWarnings("rpc"), c.fWarn ? FORK_TEXT : "");

        // An invalid chain more than six blocks' proof ahead of the tip warns as well.
        pindexBestForkTip = nullptr;
        pindexBestInvalid = tree.Extend(pindexTip, 7, header);
        pindexBestInvalid->nChainWork = pindexTip->nChainWork + GetBlockProof(*pindexTip) * 7;
        CheckForkWarningConditions();
        EXPECT_TRUE(fLargeWorkInvalidChainFound);
        // Must run while the tree still exists, so that no global keeps pointing at its blocks.
        Reset();
    }
    // Returns to the real clock for later tests; Reset does not do this.
    SetMockTime(0);
}

} // namespace
