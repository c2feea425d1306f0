/*
 * Holds the option table to its own rules and to everything that depends on it. Some tests walk
 * the rows for form, order and defaults; others compare them with named constants and with the
 * reader calls found in the source tree. The help tests build the reference for the daemon, the
 * graphical wallet and the client, and look for exact entries in the text. Adding, moving or
 * rewording a row can therefore fail several tests at once, notably the entry counts and the
 * verbatim UI group. The last test checks that a misused reader ends the process.
 */
#include "util/options.h"

#include "net/banentry.h"
#include "net/dnsseed.h"
#include "net/net.h"
#include "net/netbase.h"
#include "net/node.h"
#include "net/timedata.h"
#include "net/traffic.h"
#include "node/txmempool.h"
#include "policy/policy.h"
#include "script/standard.h"
#include "test/args_test_util.h"
#include "util/threadutil.h"
#include "util/tinyformat.h"
#include "util/util.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(OptionTableTest, RowsAreUniqueAndWellFormed)
{
    std::set<std::string> setNames;
    for (const COptionDef* p = OptionTableBegin(); p < OptionTableEnd(); ++p) {
        const std::string strName = p->pszName;
        // insert reports false for a name already in the set, which is how a duplicate shows.
        EXPECT_TRUE(setNames.insert(strName).second) << "duplicate " << strName;
        EXPECT_TRUE(strName.size() > 1 && strName[0] == '-' && strName[1] != '-') << strName;
        EXPECT_EQ(strName.find_first_of(" =\t"), std::string::npos) << strName;
        EXPECT_TRUE(OptionDefaultParses(*p)) << strName << " default '" << p->pszDefault << "'";
        // The lookup must return this very row, not merely one with an equal name.
        EXPECT_EQ(FindOption(strName), p);
        // The first row has no predecessor, so p[-1] is read only after it. An unlisted row may
        // stand out of order itself, but it still serves as predecessor for the listed row that
        // follows.
        if (p > OptionTableBegin() && !(p->nFlags & OPT_UNLISTED)) {
            EXPECT_LE(p[-1].group, p->group) << strName << ": rows stay in the order of the groups";
        }
    }
    EXPECT_EQ(FindOption("-nosuchoption"), nullptr);
    EXPECT_EQ(FindOption("dbcache"), nullptr) << "names keep their dash";
}

// The client lists its rows and no others, and the node's reference leaves the client's own group out.
TEST(OptionTableTest, ClientHelpListsTheClientRowsOnly)
{
    const std::string strClient = ClientOptionHelpText();
    const std::string strDaemon = OptionHelpText(true, HMM_DAEMON);
    for (const COptionDef* p = OptionTableBegin(); p < OptionTableEnd(); ++p) {
        // The line break and two blanks tie the match to the start of an entry. A row without a
        // value also needs the break after its name, or it would match a longer name beginning the
        // same way.
        const std::string strEntry = std::string("\n  ") + p->pszName + p->pszValue + (p->pszValue[0] ? "" : "\n");
        // OPT_UNLISTED wins over OPT_CLIENT: a row with both must not appear.
        const bool fClient = (p->nFlags & OPT_CLIENT) && !(p->nFlags & OPT_UNLISTED);
        EXPECT_EQ(strClient.find(strEntry) != std::string::npos, fClient) << p->pszName;
        if (p->group == OptionGroup::RPC_CLIENT) {
            EXPECT_TRUE(p->nFlags & OPT_CLIENT) << p->pszName << ": a client row the client does not list";
            EXPECT_EQ(strDaemon.find(strEntry), std::string::npos) << p->pszName;
        }
    }
    EXPECT_EQ(strDaemon.find("RPC client options"), std::string::npos);
}

TEST(OptionTableTest, DefaultCheckRefusesMalformedDefaults)
{
    // Amounts take at most eight decimals, so 0.000000001 with nine is refused, and "1." lacks
    // digits after its point. Twenty nines do not fit 64 bits. A row with OPT_CONTEXT_DEFAULT gets
    // its default from the caller, so its text must be empty.
    const struct {
        OptionKind kind;
        const char* pszDefault;
        unsigned int nFlags;
        bool fParses;
    } cases[] = {
        {OptionKind::BOOL, "1", OPT_NONE, true},           {OptionKind::BOOL, "2", OPT_NONE, false},
        {OptionKind::BOOL, "true", OPT_NONE, false},       {OptionKind::INT, "-5", OPT_NONE, true},
        {OptionKind::INT, "5x", OPT_NONE, false},          {OptionKind::INT, "99999999999999999999", OPT_NONE, false},
        {OptionKind::AMOUNT, "0.0001", OPT_NONE, true},    {OptionKind::AMOUNT, "1", OPT_NONE, true},
        {OptionKind::AMOUNT, "1.", OPT_NONE, false},       {OptionKind::AMOUNT, "0.000000001", OPT_NONE, false},
        {OptionKind::AMOUNT, "-1", OPT_NONE, false},       {OptionKind::TEXT, "anything at all", OPT_NONE, true},
        {OptionKind::BOOL, "", OPT_CONTEXT_DEFAULT, true}, {OptionKind::BOOL, "1", OPT_CONTEXT_DEFAULT, false},
    };
    for (const auto& c : cases) {
        // The row is built on the spot and never enters the table. Its values follow the field
        // order of COptionDef.
        const COptionDef def{"-x", c.kind, c.pszDefault, OptionGroup::GENERAL, "", "", c.nFlags};
        EXPECT_EQ(OptionDefaultParses(def), c.fParses) << c.pszDefault;
    }
}

// Constants that code outside the option readers still uses must say what the table says.
TEST(OptionTableTest, NamedDefaultsAgreeWithTheTable)
{
    // Each constant is widened to int64_t and compared as decimal text, so a bool that is true has
    // to appear in the table as "1".
    const struct {
        const char* pszName;
        int64_t nConstant;
    } cases[] = {
        {"-limitancestorcount", DEFAULT_ANCESTOR_LIMIT},
        {"-limitancestorsize", DEFAULT_ANCESTOR_SIZE_LIMIT},
        {"-limitdescendantcount", DEFAULT_DESCENDANT_LIMIT},
        {"-limitdescendantsize", DEFAULT_DESCENDANT_SIZE_LIMIT},
        {"-permitbaremultisig", DEFAULT_PERMIT_BAREMULTISIG},
        {"-bytespersigop", DEFAULT_BYTES_PER_SIGOP},
        {"-datacarrier", DEFAULT_ACCEPT_DATACARRIER},
        {"-datacarriersize", MAX_OP_RETURN_RELAY},
        {"-maxtimeadjustment", DEFAULT_MAX_TIME_ADJUSTMENT},
        {"-maxconnections", DEFAULT_MAX_PEER_CONNECTIONS},
        {"-maxreceivebuffer", static_cast<int64_t>(DEFAULT_MAXRECEIVEBUFFER)},
        {"-maxsendbuffer", static_cast<int64_t>(DEFAULT_MAXSENDBUFFER)},
        {"-bantime", DEFAULT_MISBEHAVING_BANTIME},
        {"-timeout", DEFAULT_CONNECT_TIMEOUT},
        {"-forcednsseed", DEFAULT_FORCEDNSSEED},
        {"-dns", DEFAULT_NAME_LOOKUP},
        {"-maxuploadtarget", static_cast<int64_t>(DEFAULT_MAX_UPLOAD_TARGET)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::to_string(c.nConstant), GetOptionDef(c.pszName).pszDefault) << c.pszName;
}

// Every reader call in the production sources names a row and reads it the way the row allows. The readers
// check the same at run time; this finds a misnamed option before any code path reaches it.
TEST(OptionTableTest, EveryReaderInTheSourcesMatchesItsRow)
{
    const boost::filesystem::path pathSrc = boost::filesystem::path(CORVANE_SOURCE_DIR) / "src";
    // The groups capture the reader, the option name and a comma if a second argument follows.
    // Since \s also matches line breaks, wrapped calls are found. Only names written as literals
    // match; a call that passes a variable goes unseen. The scan works on plain text, so a call
    // quoted in a comment counts too.
    const std::regex reCall(
        R"re(\b(GetArg|GetIntArg|GetBoolArg|IsArgSet|GetArgs|SoftSetArg|SoftSetBoolArg|ForceSetArg)\(\s*"([^"]*)"\s*(,?))re");
    int nCalls = 0;
    for (boost::filesystem::recursive_directory_iterator it(pathSrc), end; it != end; ++it) {
        const boost::filesystem::path& path = it->path();
        // The extra 1 drops the separator, leaving a path relative to src such as "util/util.h".
        const std::string strRel = path.string().substr(pathSrc.string().size() + 1);
        // rfind with position 0 is a prefix test. Tests are skipped because they misname options
        // on purpose, as the death test below does.
        if (strRel.rfind("test/", 0) == 0 || strRel.rfind("bench/", 0) == 0) continue;
        if (path.extension() != ".cpp" && path.extension() != ".h") continue;
        std::ifstream file(path.string());
        std::stringstream ss;
        ss << file.rdbuf();
        // The regex iterators point into this string, so it must be a named variable that lives
        // through the loop; a temporary would leave them dangling.
        const std::string strText = ss.str();
        for (std::sregex_iterator m(strText.begin(), strText.end(), reCall), mEnd; m != mEnd; ++m) {
            const std::string strFunc = (*m)[1];
            const std::string strName = (*m)[2];
            const bool fSecondArg = (*m)[3].length() > 0;
            const COptionDef* def = FindOption(strName);
            ++nCalls;
            // An assertion, since def is dereferenced below. The first unknown name therefore ends
            // the whole scan.
            ASSERT_NE(def, nullptr) << strRel << ": " << strFunc << "(\"" << strName << "\") has no table row";
            if (strFunc == "GetIntArg") {
                EXPECT_EQ(def->kind, OptionKind::INT) << strRel << ": " << strName;
            }
            if (strFunc == "GetBoolArg") {
                // An INT row may also be read as a yes-or-no value.
                EXPECT_TRUE(def->kind == OptionKind::BOOL || def->kind == OptionKind::INT) << strRel << ": " << strName;
            }
            if (strFunc == "GetIntArg" || strFunc == "GetBoolArg") {
                // A default may be passed exactly when the row leaves it to the caller. Otherwise
                // the table and the call would each state one, and they could drift apart.
                EXPECT_EQ(fSecondArg, (def->nFlags & OPT_CONTEXT_DEFAULT) != 0)
                    << strRel << ": " << strName << (fSecondArg ? " passes a default" : " needs a computed default");
            }
        }
    }
    // Without this, a pattern that no longer matched anything would let the test pass having
    // checked nothing.
    EXPECT_GT(nCalls, 0) << "the scan found no readers under " << pathSrc;
}

TEST(OptionTableTest, HelpListsTheRowsItShould)
{
    const std::string strPlain = OptionHelpText(false, HMM_DAEMON);
    const std::string strDebug = OptionHelpText(true, HMM_DAEMON);
    const std::string strGui = OptionHelpText(false, HMM_GUI);
    EXPECT_NE(strPlain.find("  -dbcache=<n>\n"), std::string::npos);
    // The bounds and the default are filled into the description, so changing either in the tables
    // changes this text.
    EXPECT_NE(strPlain.find("(4 to 16384, default: 450)"), std::string::npos);
    EXPECT_EQ(strPlain.find("  -checkmempool=<n>\n"), std::string::npos) << "debug rows need -help-debug";
    EXPECT_NE(strDebug.find("  -checkmempool=<n>\n"), std::string::npos);
    EXPECT_EQ(strDebug.find("  -h\n"), std::string::npos) << "unlisted rows stay unlisted";
    EXPECT_EQ(strDebug.find("  -socks"), std::string::npos);
    EXPECT_NE(strPlain.find("  -daemon\n"), std::string::npos);
    EXPECT_EQ(strGui.find("  -daemon\n"), std::string::npos) << "-daemon is the daemon's own";
    // The search is case-sensitive, so "Options:" does not match inside "Connection options:".
    EXPECT_LT(strPlain.find("Options:\n\n"), strPlain.find("Connection options:\n\n")) << "groups in order";
}

// The graphical wallet's own group closes its reference, its two debugging rows first and last; the daemon's
// reference never shows it, yet knows its rows, so a configuration file shared with the wallet stays quiet.
TEST(OptionTableTest, UiGroupIsTheGraphicalWalletsOwn)
{
    const std::string strGui = OptionHelpText(false, HMM_GUI);
    const std::string strGuiDebug = OptionHelpText(true, HMM_GUI);
    const std::string strDaemonDebug = OptionHelpText(true, HMM_DAEMON);
    EXPECT_EQ(strDaemonDebug.find("UI Options:"), std::string::npos);
    EXPECT_EQ(strDaemonDebug.find("  -choosedatadir\n"), std::string::npos);
    // The position is that of the line break before the title, hence the + 1 when the text is cut
    // out below.
    const size_t nGroup = strGui.find("\nUI Options:\n\n");
    ASSERT_NE(nGroup, std::string::npos);
    EXPECT_GT(nGroup, strGui.find("Staking options:")) << "the UI group comes last";
    // The comparison runs to the end of the reference, so it fixes the order and wording of the
    // group and also that nothing follows it.
    EXPECT_EQ(strGui.substr(nGroup + 1),
              "UI Options:\n\n"
              "  -choosedatadir\n       Choose data directory on startup (default: 0)\n\n"
              "  -lang=<lang>\n       Set language, for example \"de_DE\" (default: system locale)\n\n"
              "  -min\n       Start minimized\n\n"
              "  -rootcertificates=<file>\n       Set SSL root certificates for payment request (default: -system-)\n\n"
              "  -splash\n       Show splash screen on startup (default: 1)\n\n"
              "  -resetguisettings\n       Reset all settings changed in the GUI\n\n");
    const size_t nDebugGroup = strGuiDebug.find("\nUI Options:\n\n  -allowselfsignedrootcertificates\n");
    ASSERT_NE(nDebugGroup, std::string::npos);
    // The search starts at the UI group, so a match earlier in the reference would not count. The
    // expected text includes the wrapped second line with its seven blanks.
    EXPECT_NE(strGuiDebug.find("  -uiplatform\n       Select platform to customize UI for (one of windows, macosx, "
                               "other;\n       default: other)\n\n",
                               nDebugGroup),
              std::string::npos);
    EXPECT_EQ(strGuiDebug.compare(strGuiDebug.size() - 2, 2, "\n\n"), 0);
    EXPECT_GT(strGuiDebug.rfind("  -uiplatform\n"), strGuiDebug.rfind("  -resetguisettings\n")) << "-uiplatform last";

    for (const char* pszName : {"-allowselfsignedrootcertificates", "-choosedatadir", "-lang", "-min",
                                "-rootcertificates", "-splash", "-resetguisettings", "-uiplatform"}) {
        // FindOption takes no mode, so it finds these rows whichever program is running.
        const COptionDef* def = FindOption(pszName);
        ASSERT_NE(def, nullptr) << pszName;
        EXPECT_EQ(def->group, OptionGroup::UI) << pszName;
        EXPECT_TRUE(def->nFlags & OPT_GUI_ONLY) << pszName;
    }
}

// Entries of a help text: the lines that start an option, two blanks and a dash.
int CountEntries(const std::string& strHelp)
{
    int n = 0;
    // Stepping one character past each match is enough to find the next. Description lines are
    // indented by seven blanks and so never match.
    for (size_t nPos = 0; (nPos = strHelp.find("\n  -", nPos)) != std::string::npos; ++nPos)
        ++n;
    return n;
}

// Counts the groups whose title, followed by a blank line, occurs in the text.
int CountGroups(const std::string& strHelp)
{
    int n = 0;
    // This relies on the enumerators running from 0 without gaps and on UI being the last; a group
    // placed after it would not be counted.
    for (int nGroup = 0; nGroup <= static_cast<int>(OptionGroup::UI); ++nGroup)
        n +=
            strHelp.find(std::string(OptionGroupTitle(static_cast<OptionGroup>(nGroup))) + "\n\n") != std::string::npos;
    return n;
}

TEST(OptionTableTest, ReferenceHasItsEntriesAndGroups)
{
    // The totals must be updated whenever a listed row is added or removed. The wallet's differ
    // from the daemon's by -daemon and the UI rows: 106 - 1 + 6 = 111 without the debug rows, and
    // 137 - 1 + 8 = 144 with them. The UI group itself is the one extra group.
    const struct {
        bool fShowDebug;
        bool fDaemon;
        int nEntries;
        int nGroups;
    } cases[] = {{false, true, 106, 10}, {true, true, 137, 11}, {false, false, 111, 11}, {true, false, 144, 12}};
    for (const auto& c : cases) {
        // A leading newline lets the first entry count like the others.
        const std::string strHelp = "\n" + OptionHelpText(c.fShowDebug, c.fDaemon ? HMM_DAEMON : HMM_GUI);
        EXPECT_EQ(CountEntries(strHelp), c.nEntries) << c.fShowDebug << c.fDaemon;
        EXPECT_EQ(CountGroups(strHelp), c.nGroups) << c.fShowDebug << c.fDaemon;
        EXPECT_EQ(strHelp.find_first_of("{}"), std::string::npos) << "a placeholder left unfilled";
        EXPECT_EQ(strHelp.find("\n\n\n"), std::string::npos);
    }
}

TEST(OptionTableTest, ReferenceEntriesReadAsDocumented)
{
    const std::string strDaemon = OptionHelpText(true, HMM_DAEMON);
    const std::string strGui = OptionHelpText(false, HMM_GUI);
    // The configuration file's entry is one line, and the next entry follows without a blank line.
    EXPECT_NE(strDaemon.find("\n  -conf=<file>           Specify configuration file (default: corvane.conf)\n"
                             "  -daemon\n"),
              std::string::npos);
    EXPECT_NE(strGui.find("(default: corvane.conf)\n  -datadir=<dir>\n"), std::string::npos);
    EXPECT_NE(strDaemon.find("selectcoins, tor, zmq.\n"), std::string::npos);
    // The wallet's list of debug categories ends with one more, qt.
    EXPECT_NE(strGui.find("tor, zmq, qt.\n"), std::string::npos);
    EXPECT_NE(strDaemon.find("output all debugging information. <category> can be:"), std::string::npos);
    // The lower bound is the negated number of cores, so the expected text is built at run time:
    // on four cores it reads "threads (-4 to 16".
    EXPECT_NE(strDaemon.find(strprintf("threads (%d to 16, 0 = auto,", -GetNumCores())), std::string::npos);
    EXPECT_NE(strDaemon.find("relaying, mining and transaction creation (default: 0.0001)\n"), std::string::npos);
    EXPECT_NE(strDaemon.find("transactions (default: 1.00)\n"), std::string::npos);

    // Lines of 79 columns at most: the first line of a description holds 72 characters after its seven blanks, the
    // lines after it 65.
    size_t nStart = 0;
    // Each line is measured without its line break, and nStart then moves just past that break.
    for (size_t nEnd = strDaemon.find('\n'); nEnd != std::string::npos; nEnd = strDaemon.find('\n', nStart)) {
        const std::string strLine = strDaemon.substr(nStart, nEnd - nStart);
        // The -conf entry has its description on the same line and is exempt from the limit.
        if (strLine.rfind("  -conf=", 0) != 0) {
            EXPECT_LE(strLine.size(), 79u) << strLine;
        }
        nStart = nEnd + 1;
    }
}

TEST(OptionTableTest, HelpDebugZeroHidesTheDebugEntries)
{
    // An empty value, as given by a bare -help-debug, counts as on; only "0" turns the debug
    // entries off.
    for (const char* pszValue : {"0", "1", ""}) {
        // The scope sits inside the loop so that each value is tried on its own.
        CEmptyArgsScope args;
        ForceSetArg("-help-debug", pszValue);
        EXPECT_EQ(HelpMessage(HMM_DAEMON) == OptionHelpText(true, HMM_DAEMON), std::string(pszValue) != "0")
            << pszValue;
    }
}

using OptionReaderDeathTest = testing::Test;

TEST(OptionReaderDeathTest, MisreadOptionsStopTheProcess)
{
    // In this style the child process starts the test binary afresh instead of continuing from a
    // fork, which suits a process that may already have threads.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    CEmptyArgsScope args;
    // Each statement runs in a child process, so the test itself carries on after every expected
    // death. The text is a pattern searched for in what the child wrote to stderr.
    EXPECT_DEATH(GetBoolArg("-nosuchoption"), "-nosuchoption is read but missing from the option table");
    EXPECT_DEATH(ForceSetArg("-nosuchoption", "1"), "missing from the option table");
    // The last three calls name existing rows but read them wrongly: a yes-or-no row as an
    // integer, a row with a fixed default given another, and -checkblockindex without a default
    // from the caller.
    EXPECT_DEATH(GetIntArg("-txindex"), "-txindex is read against its row");
    EXPECT_DEATH(GetBoolArg("-txindex", false), "-txindex is read against its row");
    EXPECT_DEATH(GetBoolArg("-checkblockindex"), "-checkblockindex is read against its row");
}

} // namespace
