/*
 * Drives the RPC server through its public calls and checks the codes, texts and values that come
 * back. Requests pass from parsing to a command table, which looks up a row, checks and completes
 * the parameters and calls the row's handler; the small handlers here fail on purpose or echo what
 * they were given. The table tableRPC, the warm-up state, the timer factory and the wallet source
 * outlive a single test, so each test puts back what later ones depend on. Order matters too: the
 * exact help list is compared before further visible rows are added to tableRPC.
 */
#include "rpc/server.h"

#include "init/init_wallet.h"
#include "rpc/protocol.h"
#include "rpc/register.h"
#include "rpc/rpcwallet.h"
#include "util/tinyformat.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The warm-up is process-wide and ends once: the test of the warm-up itself comes first in this file, and every
// other test ends it if it still runs.
void EndWarmup()
{
    // Asking first makes a repeated call do nothing, so a test can call this whichever tests ran
    // before it.
    if (RPCIsInWarmup(nullptr)) SetRPCWarmupFinished();
}

// Builds the positional array a command takes. Each value converts to UniValue by itself, so
// Params({1, "a", false}) mixes types, and Params({}) is an empty array, not null.
UniValue Params(std::initializer_list<UniValue> values)
{
    UniValue a(UniValue::VARR);
    for (const UniValue& v : values)
        a.push_back(v);
    return a;
}

// Runs a command through tableRPC and turns a thrown error object into its code and message. {0,
// ""} means nothing was thrown; the result is dropped, so a test that needs it must execute again.
// An exception of another type passes through and fails the test, which is how the tests notice if
// execute lets one out.
std::pair<int, std::string> ErrorOfExecute(const std::string& method, const UniValue& params)
{
    try {
        tableRPC.execute(method, params);
    } catch (const UniValue& e) {
        return {find_value(e, "code").get_int(), find_value(e, "message").get_str()};
    }
    return {0, ""};
}

// Throws a plain exception, not an error object, so that the test sees what execute makes of it:
// code -1 with this text.
UniValue failing(const UniValue&) { throw std::runtime_error("it failed"); }

// Fills the handler slot of a row that is only listed and asked for help, not run.
UniValue labelled(const UniValue&) { throw std::runtime_error("never run"); }

// Static storage, because the table is handed the addresses of these rows and outlives any one
// test. The second row stops after its description and leaves the remaining members at their
// defaults.
const CRPCCommand vTestCommands[] = {
    {"hidden",
     "failing",
     true,
     &failing,
     "",
     "A hidden command that fails.",
     {},
     "",
     "",
     nullptr,
     nullptr,
     nullptr,
     true},
    {"wallet", "getlabel", true, &labelled, "", "Never listed."},
};

TEST(RPCServerTest, WarmupAnswersEveryCallWithItsStatus)
{
    // An ended warm-up cannot be started again, so there is nothing left to check here once
    // another test has ended it.
    if (!RPCIsInWarmup(nullptr)) GTEST_SKIP() << "the warm-up ended in an earlier test of this process";
    SetRPCWarmupStatus("Loading block index...");
    std::string strStatus;
    EXPECT_TRUE(RPCIsInWarmup(&strStatus));
    EXPECT_EQ(strStatus, "Loading block index...");
    EXPECT_EQ(ErrorOfExecute("help", Params({})), std::make_pair(-28, std::string("Loading block index...")));
    // The batch holds the same request twice and expects two replies: a refused call does not cut
    // the batch short. The requests carry no id, hence the null in each reply.
    UniValue batch(UniValue::VARR);
    UniValue req(UniValue::VOBJ);
    req.pushKV("method", "uptime");
    batch.push_back(req);
    batch.push_back(req);
    EXPECT_EQ(JSONRPCExecBatch(batch), "[{\"result\":null,\"error\":{\"code\":-28,\"message\":\"Loading block "
                                       "index...\"},\"id\":null},{\"result\":null,\"error\":{\"code\":-28,"
                                       "\"message\":\"Loading block index...\"},\"id\":null}]\n");
    SetRPCWarmupFinished();
    EXPECT_FALSE(RPCIsInWarmup(nullptr));
    EXPECT_EQ(ErrorOfExecute("uptime", Params({})).first, 0);
}

TEST(RPCServerTest, TableAppendHelpAndDispatch)
{
    EndWarmup();
    ASSERT_NE(tableRPC["help"], nullptr);
    for (const CRPCCommand& cmd : vTestCommands)
        tableRPC.appendCommand(cmd.name, &cmd);
    // The name is taken, so the append reports false and the row already there stays, as its
    // category shows.
    EXPECT_FALSE(tableRPC.appendCommand("help", &vTestCommands[0])) << "rows are never replaced";
    EXPECT_EQ(tableRPC["help"]->category, "control");

    // The list shows no hidden row and nothing named "label"; a hidden row still has its own help.
    EXPECT_EQ(tableRPC.help(""), "== Control ==\nhelp ( \"command\" )\nstop\nuptime");
    EXPECT_EQ(tableRPC.help("failing"), "failing\nA hidden command that fails.");
    EXPECT_EQ(tableRPC.help("getlabel"), "help: unknown command: getlabel");
    EXPECT_EQ(tableRPC.help("nosuch"), "help: unknown command: nosuch");

    // An unknown name, a throwing handler and a wrong parameter count all come out of execute as
    // error objects. In the last of these cases the count is right but the type is not: the text
    // is that of the failed string conversion, reported as -1 too.
    EXPECT_EQ(ErrorOfExecute("nosuch", Params({})), std::make_pair(-32601, std::string("Method not found")));
    EXPECT_EQ(ErrorOfExecute("failing", Params({})), std::make_pair(-1, std::string("it failed")));
    EXPECT_EQ(ErrorOfExecute("uptime", Params({1, 2})).first, -1) << "a wrong count gives the help as -1";
    EXPECT_EQ(ErrorOfExecute("help", Params({5})), std::make_pair(-1, std::string("JSON value is not a string as "
                                                                                  "expected")));
    EXPECT_EQ(tableRPC.execute("help", Params({"stop"})).get_str(), "stop\n\nStop Corvane server.");

    // The refused append uses a new name, so a name already taken cannot be the reason.
    // InterruptRPC has to follow, because the next test appends a row to the same table.
    StartRPC();
    EXPECT_TRUE(IsRPCRunning());
    EXPECT_FALSE(tableRPC.appendCommand("late", &vTestCommands[0])) << "no rows once the server runs";
    InterruptRPC();
    EXPECT_FALSE(IsRPCRunning());
}

TEST(RPCServerTest, ParseChecksInOrderAndKeepsTheId)
{
    // Code 0 with an empty message stands for a request that parses. The id is compared in failing
    // cases as well: {"id":3} lacks a method, yet the id must already be 3 when the error is
    // thrown, so that a reply can carry it.
    const struct {
        const char* pszRequest;
        int nCode;
        const char* pszMessage;
        const char* pszId;
    } cases[] = {
        {"5", -32600, "Invalid Request object", "null"},
        {"{\"id\":3}", -32600, "Missing method", "3"},
        {"{\"id\":\"x\",\"method\":1}", -32600, "Method must be a string", "\"x\""},
        {"{\"id\":{},\"method\":\"m\",\"params\":{}}", -32600, "Params must be an array", "{}"},
        {"{\"method\":\"m\",\"params\":null}", 0, "", "null"},
        {"{\"method\":\"m\",\"params\":[1],\"id\":[2]}", 0, "", "[2]"},
    };
    for (const auto& c : cases) {
        UniValue v;
        ASSERT_TRUE(v.read(c.pszRequest)) << c.pszRequest;
        JSONRequest req;
        int nCode = 0;
        std::string strMessage;
        try {
            req.parse(v);
            // Holds for null params too: the handler side can rely on an array whatever the
            // request left out.
            EXPECT_TRUE(req.params.isArray());
        } catch (const UniValue& e) {
            nCode = find_value(e, "code").get_int();
            strMessage = find_value(e, "message").get_str();
        }
        EXPECT_EQ(nCode, c.nCode) << c.pszRequest;
        EXPECT_EQ(strMessage, c.pszMessage) << c.pszRequest;
        EXPECT_EQ(req.id.write(), c.pszId) << c.pszRequest;
    }
}

// Counts the timers alive; none ever fires.
class CountingTimers : public RPCTimerInterface
{
public:
    // Keeps a reference to its factory's count, so the factory must outlive its timers. A timer
    // that is replaced or dropped lowers the count through the destructor.
    struct Timer : public RPCTimerBase {
        explicit Timer(int& nAliveIn) : nAlive(nAliveIn) { ++nAlive; }
        ~Timer() override { --nAlive; }
        int& nAlive;
    };
    const char* Name() override { return "test"; }
    // Hands over a raw pointer that the server deletes; the callback is ignored, and the interval
    // is kept for the test to read.
    RPCTimerBase* NewTimer(std::function<void()>&, int64_t millis) override
    {
        nLastMillis = millis;
        return new Timer(nAlive);
    }
    int nAlive = 0;
    int64_t nLastMillis = 0;
};

TEST(RPCServerTest, TimersReplaceByNameAndNeedAFactory)
{
    // No factory is installed at this point, so the request for a timer must fail with an error
    // object.
    int nErrorCode = 0;
    try {
        RPCRunLater(
            "lockwallet", [] {}, 1);
    } catch (const UniValue& e) {
        nErrorCode = find_value(e, "code").get_int();
    }
    EXPECT_EQ(nErrorCode, -32603);

    CountingTimers timers;
    RPCSetTimerInterface(&timers);
    RPCRunLater(
        "lockwallet", [] {}, 5);
    RPCRunLater(
        "lockwallet", [] {}, 7);
    // Two timers were made under one name and one is alive, so the first was deleted. The delay
    // goes in as seconds and reaches the factory as milliseconds: 7 becomes 7000.
    EXPECT_EQ(timers.nAlive, 1) << "the second timer replaced the first";
    EXPECT_EQ(timers.nLastMillis, 7000);
    RPCRunLater(
        "other", [] {}, 1);
    EXPECT_EQ(timers.nAlive, 2);

    // A factory is already installed, so this one is not taken, and unsetting it leaves the
    // installed one in place. The third timer therefore counts in timers, not in other.
    CountingTimers other;
    RPCSetTimerInterfaceIfUnset(&other);
    RPCUnsetTimerInterface(&other); // not the installed one: no effect
    RPCRunLater(
        "third", [] {}, 1);
    EXPECT_EQ(timers.nAlive, 3);
    EXPECT_EQ(other.nAlive, 0);

    // Pending timers refer to the local factory, so they must be gone before it is. Unsetting the
    // factory afterwards keeps the server from holding a pointer to a dead local.
    StopRPC();
    EXPECT_EQ(timers.nAlive, 0) << "stopping drops every pending timer";
    RPCUnsetTimerInterface(&timers);
}

} // namespace

namespace {

// Returning the parameters untouched shows exactly what reached the handler, filled-in defaults
// included.
UniValue echo(const UniValue& params) { return params; }
// The row's callbacks take no captures, so the test steers them through these two flags, which are
// read anew at each call.
bool fEchoAvailable = true;
bool fEchoHelpShown = true;

// Defaults are JSON text, so the string x is written with its quotes. The marker {note} gives way
// to the text of the last callback. The flag argument has no help line and is missing from the
// argument list; it alone sets its last member, and in the cases below it takes a null where text
// refuses one.
const CRPCCommand cmdEcho = {"util",
                             "echo",
                             true,
                             &echo,
                             " n ( \"text\" flag )",
                             "\nGives its parameters back.{note}\n",
                             {{"n", UniValue::VNUM, true, "", "1. n      (numeric, required)\n"},
                              {"text", UniValue::VSTR, false, "\"x\"", "2. \"text\" (string, optional, default=x)\n"},
                              {"flag", UniValue::VBOOL, false, "true", "", true}},
                             "\nResult:\n[...]\n",
                             "\nExamples:\n> echo 1\n",
                             [] { return fEchoAvailable; },
                             [](const CWallet*) { return fEchoHelpShown; },
                             [](const CWallet*) { return std::string(" Mind the note."); }};

} // namespace

TEST(RPCServerTest, RowCountsChecksAndFillsItsParameters)
{
    EndWarmup();
    // The row may still be in the table if the tests are repeated in one process; a second append
    // would then return false.
    ASSERT_TRUE(tableRPC["echo"] != nullptr || tableRPC.appendCommand("echo", &cmdEcho));
    const std::string strHelp =
        "echo n ( \"text\" flag )\n\nGives its parameters back. Mind the note.\n"
        "\nArguments:\n1. n      (numeric, required)\n2. \"text\" (string, optional, default=x)\n"
        "\nResult:\n[...]\n\nExamples:\n> echo 1\n";
    EXPECT_EQ(cmdEcho.helpText(), strHelp);
    EXPECT_EQ(tableRPC.help("echo"), strHelp);

    // A count outside one to three answers with the whole help text. Defaults fill absent
    // positions only: [1] becomes [1,"x",true], while an explicit null in third place stays null.
    const struct {
        UniValue params;
        int nCode;
        std::string strResult; // the filled-in parameters, or the error's message
    } vCases[] = {
        {Params({}), -1, strHelp},
        {Params({1, "a", false, 4}), -1, strHelp},
        {Params({1}), 0, "[1,\"x\",true]"},
        {Params({1, "y"}), 0, "[1,\"y\",true]"},
        {Params({1, "y", UniValue()}), 0, "[1,\"y\",null]"},
        {Params({"1"}), -3, "Expected type number, got string"},
        {Params({1, UniValue()}), -3, "Expected type string, got null"},
    };
    for (const auto& c : vCases) {
        SCOPED_TRACE(c.params.write());
        const auto error = ErrorOfExecute("echo", c.params);
        EXPECT_EQ(error.first, c.nCode);
        // ErrorOfExecute drops the result, so a successful case runs a second time to compare it.
        if (c.nCode == 0)
            EXPECT_EQ(tableRPC.execute("echo", c.params).write(), c.strResult);
        else
            EXPECT_EQ(error.second, c.strResult);
    }

    // A row whose help is kept back is not listed, and its handler sees whatever came.
    fEchoHelpShown = false;
    EXPECT_EQ(tableRPC.help("echo"), "help: unknown command: echo");
    // Four parameters, the first of the wrong type, would fail both the count and the type check;
    // here they arrive unchanged.
    EXPECT_EQ(tableRPC.execute("echo", Params({"a", "b", "c", "d"})).write(), "[\"a\",\"b\",\"c\",\"d\"]");
    fEchoHelpShown = true;
    // An absent command is neither listed nor run.
    fEchoAvailable = false;
    EXPECT_EQ(tableRPC.help("echo"), "help: unknown command: echo");
    EXPECT_EQ(ErrorOfExecute("echo", Params({1})), std::make_pair(-32601, std::string("Method not found (disabled)")));
    fEchoAvailable = true;
}

// The rules a row's checks rely on: required arguments first, and a default only where every earlier
// argument is required or has one, in JSON that reads.
TEST(RPCServerTest, EveryRowIsWellFormed)
{
    // Adds the real commands to the process-wide table, where they stay. The loop also covers rows
    // that earlier tests appended.
    RegisterAllCoreRPCCommands(tableRPC);
    RegisterWalletRPCCommands(tableRPC);
    for (const std::string& strName : tableRPC.listCommands()) {
        const CRPCCommand& cmd = *tableRPC[strName];
        SCOPED_TRACE(strName);
        // The usage follows the name directly, as in "echo" and " n ( ... )", so it needs its own
        // leading space.
        EXPECT_TRUE(cmd.strUsage.empty() || cmd.strUsage[0] == ' ');
        // fGap marks an optional argument without a default. Were a default to follow one, a call
        // that omits both could not fill the later position, since nothing is known to put in the
        // earlier one.
        bool fOptionalSeen = false, fGap = false;
        for (const CRPCArg& arg : cmd.vArgs) {
            SCOPED_TRACE(arg.strName);
            EXPECT_FALSE(arg.fRequired && fOptionalSeen) << "a required argument after an optional one";
            fOptionalSeen |= !arg.fRequired;
            if (arg.strDefault.empty()) {
                fGap |= !arg.fRequired;
                continue;
            }
            EXPECT_FALSE(fGap) << "a default after an optional argument without one";
            UniValue v;
            // The brackets let a bare value be read as an array. The size check then refuses text
            // such as 1,2, which reads well but is two values.
            EXPECT_TRUE(v.read("[" + arg.strDefault + "]") && v.size() == 1) << arg.strDefault;
        }
    }
}

namespace {

// The source is a plain function pointer, so the wallet it returns lives in a global that the test
// switches between calls.
CWallet* pwalletOfSource = nullptr;
CWallet* WalletOfSource() { return pwalletOfSource; }

// Each handler answers with what it was handed: the wallet's address, or "none".
std::string Seen(const CWallet* pwallet)
{
    // The printed address identifies the wallet, so a string comparison tells whether it is the
    // same object.
    return pwallet ? strprintf("%p", static_cast<const void*>(pwallet)) : "none";
}
// The signature states the need: a reference for a handler that cannot run without a wallet, a
// pointer for one that accepts null.
UniValue needsWallet(const UniValue&, CWallet& wallet) { return Seen(&wallet); }
UniValue mayUseWallet(const UniValue&, CWallet* pwallet) { return Seen(pwallet); }
// Its note names the wallet too, and it shows its help only with a wallet, as the passphrase commands do.
const CRPCCommand vWalletRows[] = {
    {"wallet", "needswallet", true, &needsWallet, "", "Needs one.", {{"n", UniValue::VNUM, true}}},
    {"util",
     "mayusewallet",
     true,
     &mayUseWallet,
     "",
     "May use one.{note}",
     {},
     "",
     "",
     nullptr,
     [](const CWallet* pwallet) { return pwallet != nullptr; },
     [](const CWallet* pwallet) { return " Wallet " + Seen(pwallet) + "."; }},
};

} // namespace

// The table hands each handler the wallet the installed source gives at that call; a row whose handler needs one
// is absent without it, whatever its parameters.
TEST(RPCServerTest, HandlersGetTheWalletOfTheSource)
{
    CRPCTable table;
    for (const CRPCCommand& cmd : vWalletRows)
        table.appendCommand(cmd.name, &cmd);
    // Folds the three ways a call can end into one string. It calls the row directly instead of
    // through execute, so a wrong count still arrives as a runtime_error with the help text, and
    // the prefix keeps it apart from an error object.
    const auto Outcome = [&table](const std::string& strMethod, const UniValue& params) -> std::string {
        try {
            return table[strMethod]->call(params).get_str();
        } catch (const UniValue& e) {
            return strprintf("%d %s", find_value(e, "code").get_int(), find_value(e, "message").get_str());
        } catch (const std::runtime_error& e) {
            return std::string("help: ") + e.what();
        }
    };
    CWallet wallet;
    RPCSetWalletSource(&WalletOfSource);
    const std::string strWallet = Seen(&wallet);
    // The missing wallet is reported ahead of a wrong count: needswallet with no parameters gives
    // -32601 without a wallet, and its help with one.
    const struct {
        CWallet* pwallet;
        const char* pszMethod;
        UniValue params;
        std::string strOutcome;
    } cases[] = {
        {nullptr, "needswallet", Params({1}), "-32601 Method not found (disabled)"},
        {nullptr, "needswallet", Params({}), "-32601 Method not found (disabled)"},
        {nullptr, "mayusewallet", Params({}), "none"},
        {&wallet, "needswallet", Params({1}), strWallet},
        {&wallet, "needswallet", Params({}), "help: needswallet\nNeeds one."},
        {&wallet, "mayusewallet", Params({}), strWallet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pszMethod) + (c.pwallet ? " with a wallet" : " without a wallet"));
        pwalletOfSource = c.pwallet;
        EXPECT_EQ(Outcome(c.pszMethod, c.params), c.strOutcome);
    }

    // Help shows a row only where it would run, with its note as it reads with the wallet of the moment.
    pwalletOfSource = nullptr;
    EXPECT_EQ(table.help("needswallet"), "help: unknown command: needswallet");
    EXPECT_EQ(table.help("mayusewallet"), "help: unknown command: mayusewallet");
    pwalletOfSource = &wallet;
    EXPECT_EQ(table.help("needswallet"), "needswallet\nNeeds one.");
    EXPECT_EQ(table.help("mayusewallet"), "mayusewallet\nMay use one. Wallet " + strWallet + ".");

    // The wallet is a local of this test, so the global must let go of it before the test returns.
    pwalletOfSource = nullptr;
    ConnectWalletToRPC();
}
