// Port mapping against the python3 gateway of src/test/data/upnp_fake_igd.py. Each case runs in a child process
// inside a private network namespace of its own, where only the loopback interface is up and the gateway search's
// multicast is routed to it: nothing reaches the host's interfaces.
#include "consensus/chainparams.h"
#include "net/localaddress.h"
#include "net/net.h"
#include "net/upnp.h"
#include "test/net_test_util.h"
#include "util/clientversion.h"
#include "util/logging.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <univalue.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const int NAMESPACE_REFUSED = 77;

std::string ReadWhole(const std::string& strPath)
{
    std::ifstream file(strPath);
    std::stringstream ss;
    ss << file.rdbuf();
    return ss.str();
}

size_t CountOf(const std::string& strText, const std::string& strNeedle)
{
    size_t n = 0;
    for (size_t pos = strText.find(strNeedle); pos != std::string::npos; pos = strText.find(strNeedle, pos + 1))
        ++n;
    return n;
}

std::string TempPath(const char* pszName)
{
    char szPath[64];
    snprintf(szPath, sizeof(szPath), "/tmp/corvane_upnp_%s_XXXXXX", pszName);
    const int fd = mkstemp(szPath);
    if (fd >= 0) close(fd);
    return szPath;
}

// One control action the gateway received: its name and arguments.
struct GatewayAction {
    std::string strAction;
    std::map<std::string, std::string> mapArgs;
};

std::vector<GatewayAction> ParseGatewayLog(const std::string& strLog)
{
    std::vector<GatewayAction> vActions;
    std::istringstream lines(strLog);
    std::string strLine;
    while (std::getline(lines, strLine)) {
        UniValue obj;
        if (!obj.read(strLine)) {
            ADD_FAILURE() << "unreadable gateway log line: " << strLine;
            continue;
        }
        GatewayAction action;
        action.strAction = obj["action"].get_str();
        const UniValue& args = obj["args"];
        for (const std::string& strKey : args.getKeys())
            action.mapArgs[strKey] = args[strKey].get_str();
        vActions.push_back(action);
    }
    return vActions;
}

std::vector<GatewayAction> ActionsNamed(const std::vector<GatewayAction>& vActions, const std::string& strName)
{
    std::vector<GatewayAction> vNamed;
    for (const GatewayAction& action : vActions)
        if (action.strAction == strName) vNamed.push_back(action);
    return vNamed;
}

// What one case left behind: the log of the node's side (the child's standard output) and the gateway's record of
// the control actions, one JSON object a line.
struct CaseRun {
    bool fSkipped = false;
    int nStatus = -1;
    std::string strLog;
    std::string strGatewayLog;
};

// Runs body in a forked child inside a fresh network namespace. vGatewayArgs: the fake gateway's extra arguments,
// or no gateway at all when fGateway is false.
template <typename Body> CaseRun RunInNamespace(bool fGateway, const std::vector<std::string>& vGatewayArgs, Body body)
{
    SelectParams("regtest");
    CaseRun run;
    const std::string strLogPath = TempPath("log");
    const std::string strGatewayPath = TempPath("igd");
    const pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNET) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) _exit(NAMESPACE_REFUSED);
        if (system("ip link set lo up && ip route add 239.0.0.0/8 dev lo") != 0) _exit(NAMESPACE_REFUSED);
        const int fd = open(strLogPath.c_str(), O_WRONLY | O_TRUNC);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(2);
        fPrintToConsole = true;
        fLogTimestamps = false;
        std::unique_ptr<CChildProcess> gateway;
        if (fGateway) {
            std::vector<std::string> vArgs{CORVANE_TEST_PYTHON,
                                           std::string(CORVANE_SOURCE_DIR) + "/src/test/data/upnp_fake_igd.py",
                                           strGatewayPath};
            vArgs.insert(vArgs.end(), vGatewayArgs.begin(), vGatewayArgs.end());
            gateway.reset(new CChildProcess(vArgs));
            if (gateway->ReadLine().rfind("READY ", 0) != 0) _exit(3);
        }
        body();
        fflush(stdout);
        gateway.reset();
        _exit(0);
    }
    if (pid > 0) waitpid(pid, &run.nStatus, 0);
    run.fSkipped = WIFEXITED(run.nStatus) && WEXITSTATUS(run.nStatus) == NAMESPACE_REFUSED;
    run.strLog = ReadWhole(strLogPath);
    run.strGatewayLog = ReadWhole(strGatewayPath);
    unlink(strLogPath.c_str());
    unlink(strGatewayPath.c_str());
    return run;
}

// Runs the thread body with a wait that records its length and interrupts the thread at its nWaits-th call, as
// MapPort(false) would during the sleep. Prints what it saw for the parent to check.
void RunThreadBody(int nWaits)
{
    fDiscover = true;
    int nCalls = 0;
    bool fInterrupted = false;
    try {
        ThreadMapPort([&](int64_t nMillis) {
            printf("wait %lld\n", static_cast<long long>(nMillis));
            if (++nCalls == nWaits) throw boost::thread_interrupted();
        });
    } catch (const boost::thread_interrupted&) {
        fInterrupted = true;
    }
    printf("interrupted %d\n", fInterrupted ? 1 : 0);
    printf("local %d\n", IsLocal(CService(ParseAddr("21.8.0.1"), GetListenPort())) ? 1 : 0);
}

bool Finished(const CaseRun& run)
{
    if (run.fSkipped) return false;
    EXPECT_TRUE(WIFEXITED(run.nStatus) && WEXITSTATUS(run.nStatus) == 0) << run.nStatus << "\n" << run.strLog;
    return true;
}

} // namespace

// The mapping is made, made again after every renewal interval and deleted once on interruption; the gateway's
// external address becomes one of ours.
TEST(UPnPTest, MapsRenewsAndDeletesThroughGateway)
{
    const CaseRun run = RunInNamespace(true, {}, [] { RunThreadBody(2); });
    if (run.fSkipped) GTEST_SKIP() << "network namespaces are not permitted here";
    ASSERT_TRUE(Finished(run));
    const std::string strPort = std::to_string(GetListenPort());

    EXPECT_NE(run.strLog.find("UPnP: ExternalIPAddress = 21.8.0.1\n"), std::string::npos) << run.strLog;
    EXPECT_NE(run.strLog.find("local 1\n"), std::string::npos) << run.strLog;
    EXPECT_EQ(CountOf(run.strLog, "UPnP Port Mapping successful.\n"), 2u) << run.strLog;
    EXPECT_EQ(CountOf(run.strLog, "wait 1200000\n"), 2u) << run.strLog;
    EXPECT_EQ(CountOf(run.strLog, "UPNP_DeletePortMapping() returned: 0\n"), 1u) << run.strLog;
    EXPECT_NE(run.strLog.find("interrupted 1\n"), std::string::npos) << run.strLog;

    // Both mappings forward the listening port to the same port of the address the gateway sees us at, for TCP,
    // without a lease limit; the deletion names the same mapping.
    const std::vector<GatewayAction> vActions = ParseGatewayLog(run.strGatewayLog);
    const std::vector<GatewayAction> vAdds = ActionsNamed(vActions, "AddPortMapping");
    ASSERT_EQ(vAdds.size(), 2u) << run.strGatewayLog;
    for (const GatewayAction& add : vAdds) {
        const std::map<std::string, std::string> mapExpected{
            {"NewRemoteHost", ""},
            {"NewExternalPort", strPort},
            {"NewProtocol", "TCP"},
            {"NewInternalPort", strPort},
            {"NewInternalClient", "127.0.0.1"},
            {"NewEnabled", "1"},
            {"NewPortMappingDescription", "Corvane " + FormatFullVersion()},
            {"NewLeaseDuration", "0"}};
        EXPECT_EQ(add.mapArgs, mapExpected);
    }
    const std::vector<GatewayAction> vDeletes = ActionsNamed(vActions, "DeletePortMapping");
    ASSERT_EQ(vDeletes.size(), 1u) << run.strGatewayLog;
    const std::map<std::string, std::string> mapDelete{
        {"NewRemoteHost", ""}, {"NewExternalPort", strPort}, {"NewProtocol", "TCP"}};
    EXPECT_EQ(vDeletes[0].mapArgs, mapDelete);
}

// A refused mapping is logged with the gateway's code and its text, and retried at the next renewal.
TEST(UPnPTest, RefusedMappingIsLoggedAndRetried)
{
    const CaseRun run = RunInNamespace(true, {"--add-error", "718"}, [] { RunThreadBody(2); });
    if (run.fSkipped) GTEST_SKIP() << "network namespaces are not permitted here";
    ASSERT_TRUE(Finished(run));
    const std::string strPort = std::to_string(GetListenPort());
    EXPECT_EQ(CountOf(run.strLog, strprintf("AddPortMapping(%s, %s, 127.0.0.1) failed with code 718 "
                                            "(ConflictInMappingEntry)\n",
                                            strPort, strPort)),
              2u)
        << run.strLog;
    EXPECT_EQ(CountOf(run.strLog, "UPnP Port Mapping successful."), 0u) << run.strLog;
    EXPECT_EQ(CountOf(run.strLog, "UPNP_DeletePortMapping() returned: "), 1u) << run.strLog;
}

// Without a gateway the thread says so and ends on its own, without waiting.
TEST(UPnPTest, NoGatewayEndsTheThread)
{
    const CaseRun run = RunInNamespace(false, {}, [] { RunThreadBody(1); });
    if (run.fSkipped) GTEST_SKIP() << "network namespaces are not permitted here";
    ASSERT_TRUE(Finished(run));
    EXPECT_NE(run.strLog.find("No valid UPnP IGDs found\n"), std::string::npos) << run.strLog;
    EXPECT_EQ(CountOf(run.strLog, "wait "), 0u) << run.strLog;
    EXPECT_NE(run.strLog.find("interrupted 0\n"), std::string::npos) << run.strLog;
    EXPECT_EQ(CountOf(run.strLog, "UPNP_DeletePortMapping"), 0u) << run.strLog;
}

// The node's own thread: MapPort(true) maps the port; MapPort(false) interrupts the 20-minute wait at once and the
// mapping is deleted, and logged so, exactly once.
TEST(UPnPTest, MapPortStartsAndStopsTheThread)
{
    const CaseRun run = RunInNamespace(true, {}, [] {
        fDiscover = false;
        MapPort(true);
        for (int i = 0; i < 1000 && CountOf(ReadWhole("/proc/self/fd/1"), "UPnP Port Mapping successful.") == 0; ++i)
            MilliSleep(10);
        const int64_t nStart = GetTimeMillis();
        MapPort(false);
        printf("stopped after %lld ms\n", static_cast<long long>(GetTimeMillis() - nStart));
        MapPort(false);
    });
    if (run.fSkipped) GTEST_SKIP() << "network namespaces are not permitted here";
    ASSERT_TRUE(Finished(run));
    EXPECT_EQ(CountOf(run.strLog, "UPnP Port Mapping successful.\n"), 1u) << run.strLog;
    EXPECT_EQ(CountOf(run.strLog, "UPNP_DeletePortMapping() returned: 0\n"), 1u) << run.strLog;
    EXPECT_EQ(CountOf(run.strLog, "upnp thread interrupt\n"), 1u) << run.strLog;
    EXPECT_EQ(CountOf(run.strLog, "GetExternalIPAddress"), 0u) << run.strLog;
    EXPECT_EQ(ActionsNamed(ParseGatewayLog(run.strGatewayLog), "DeletePortMapping").size(), 1u) << run.strGatewayLog;
}
