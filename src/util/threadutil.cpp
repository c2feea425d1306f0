/*
 * Thin wrappers over system calls for thread names, priorities and core counts, plus a shell
 * runner and its argument quoting.
 */
#include "util/threadutil.h"

#include "util/utilstrencodings.h"

#include <boost/thread/thread.hpp>

#include <cstdlib>

#include <sys/prctl.h>
#include <sys/resource.h>

void RenameThread(const char* name) { prctl(PR_SET_NAME, name, 0, 0, 0); }

void SetThreadPriority(int nPriority) { setpriority(PRIO_PROCESS, 0, nPriority); }

int GetNumCores() { return boost::thread::physical_concurrency(); }

void runCommand(const std::string& strCommand)
{
    int nErr = ::system(strCommand.c_str());
    if (nErr) {
        // Keeps what precedes the first blank; without a blank, find_first_of gives npos and the
        // whole command is kept.
        const std::string strProgram = strCommand.substr(0, strCommand.find_first_of(" \t"));
        LogPrintf("runCommand error: system(%s ...) returned %d\n", strProgram, nErr);
    }
}

std::string ShellQuoteSanitized(const std::string& str) { return "'" + SanitizeString(str) + "'"; }
