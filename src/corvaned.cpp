// corvaned: the headless Corvane node. Parses its options, selects the network, optionally
// detaches, runs the ordered initialisation and then waits for a shutdown request.
#include "compat/memory.h"
#include "consensus/chainparams.h"
#include "init/configfile.h"
#include "init/init.h"
#include "util/chainparamsbase.h"
#include "util/clientversion.h"
#include "util/datadir.h"
#include "util/logging.h"
#include "util/noui.h"
#include "util/options.h"
#include "util/scheduler.h"
#include "util/shutdown.h"
#include "util/util.h"
#include "util/utilstrencodings.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

// The fuzz build's stand-in tests accept blocks that carry no proof of work: no node may ever run them.
#ifdef CORVANE_FUZZING_BUILD_UNSAFE
#error "corvaned cannot be built with CORVANE_FUZZING_BUILD_UNSAFE (the fuzz build's stand-in tests)"
#endif

static void WaitForShutdown(boost::thread_group* threadGroup)
{
    while (!WaitForShutdownRequest()) {
    }
    if (threadGroup) {
        Interrupt(*threadGroup);
        threadGroup->join_all();
    }
}

// Everything after the option parsing that may throw: checks, network selection, detach
// and the ordered initialisation. Returns false when the start failed; sets fExitNow when
// the process must end at once without the shutdown sequence (the parent of a fork, or an
// early check that failed).
static bool StartNode(int argc, char* argv[], boost::thread_group& threadGroup, CScheduler& scheduler, bool& fExitNow)
{
    if (!boost::filesystem::is_directory(GetDataDir(false))) {
        fprintf(stderr, "Error: Specified data directory \"%s\" does not exist.\n", GetArg("-datadir").c_str());
        fExitNow = true;
        return false;
    }

    try {
        // ReadConfigFile takes cs_args itself around its writes to the maps. The caller must not hold it: cs_args is
        // a leaf and the file is found through GetDataDir, which takes csPathCached first. The analysis cannot see
        // the lock inside the callee, so only this hand-over of the maps is exempt.
        []() NO_THREAD_SAFETY_ANALYSIS { ReadConfigFile(mapArgs, mapMultiArgs); }();
    } catch (const std::exception& e) {
        fprintf(stderr, "Error reading configuration file: %s\n", e.what());
        fExitNow = true;
        return false;
    }

    try {
        SelectParams(ChainNameFromCommandLine());
    } catch (const std::exception& e) {
        fprintf(stderr, "Error: %s\n", e.what());
        fExitNow = true;
        return false;
    }

    // Arguments that are not options may only be payment URIs.
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] != '-' && !boost::algorithm::istarts_with(argv[i], "corvane:")) {
            fprintf(stderr, "Error: There is no RPC client functionality in corvaned anymore. Use the corvane-cli "
                            "utility instead.\n");
            exit(EXIT_FAILURE);
        }
    }

    if (GetBoolArg("-daemon")) {
        fprintf(stdout, "Corvane server starting\n");
        fflush(stdout);
        pid_t pid = fork();
        if (pid < 0) {
            fprintf(stderr, "Error: fork() returned %d errno %d\n", pid, errno);
            fExitNow = true;
            return false;
        }
        if (pid > 0) {
            fExitNow = true;
            return true;
        }
        pid_t sid = setsid();
        if (sid < 0) fprintf(stderr, "Error: setsid() returned %d errno %d\n", sid, errno);
    }

    SoftSetBoolArg("-server", true);
    InitLogging();
    InitParameterInteraction();
    return AppInit2(threadGroup, scheduler);
}

// -?, -h, -help and -version print and end the process before any configuration file or data directory is read
// or written. Returns true when one of them was given.
static bool PrintHelpOrVersion()
{
    if (!IsArgSet("-?") && !IsArgSet("-h") && !IsArgSet("-help") && !IsArgSet("-version")) return false;
    std::string strUsage = "Corvane Daemon version " + FormatFullVersion() + "\n";
    if (IsArgSet("-version")) {
        strUsage += FormatParagraph(LicenseInfo());
    } else {
        strUsage += "\nUsage:\n  corvaned [options]                     Start Corvane Daemon\n\n";
        strUsage += HelpMessage(HMM_DAEMON);
    }
    fprintf(stdout, "%s", strUsage.c_str());
    return true;
}

static bool AppInit(int argc, char* argv[])
{
    boost::thread_group threadGroup;
    CScheduler scheduler;

    ParseParameters(argc, argv);
    if (PrintHelpOrVersion()) return true;

    bool fRet = false;
    bool fExitNow = false;
    try {
        fRet = StartNode(argc, argv, threadGroup, scheduler, fExitNow);
    } catch (const std::exception& e) {
        PrintExceptionContinue(&e, "AppInit()");
    } catch (...) {
        PrintExceptionContinue(nullptr, "AppInit()");
    }
    if (fExitNow) return fRet;

    if (fRet) {
        WaitForShutdown(&threadGroup);
    } else {
        // The threads started so far stop at their next interruption point; waiting for
        // them keeps Shutdown from freeing what they might still use.
        Interrupt(threadGroup);
        threadGroup.join_all();
    }
    Shutdown();
    return fRet;
}

int main(int argc, char* argv[])
{
    ConfigureAllocator();
    SetupEnvironment();
    InitSignalHandlers();
    noui_connect();
    return AppInit(argc, argv) ? EXIT_SUCCESS : EXIT_FAILURE;
}
