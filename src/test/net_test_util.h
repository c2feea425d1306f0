// Helpers for the network tests: addresses from text, the hex of a serialized value, the output of a
// python3 model script, and child processes (proxies) that a test starts on the loopback interface
// and stops by their pid.
#ifndef CORVANE_TEST_NET_TEST_UTIL_H
#define CORVANE_TEST_NET_TEST_UTIL_H

#include "net/netbase.h"
#include "primitives/streams.h"
#include "test/command_test_util.h"
#include "test/serialize_test_util.h"
#include "util/tinyformat.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// A numeric address or onion name; fails the test when it does not parse.
inline CNetAddr ParseAddr(const std::string& str)
{
    CNetAddr addr;
    EXPECT_TRUE(LookupHost(str.c_str(), addr, false)) << str;
    return addr;
}

inline CService ParseService(const std::string& str, int nDefaultPort = 0)
{
    CService service;
    EXPECT_TRUE(Lookup(str.c_str(), service, nDefaultPort, false)) << str;
    return service;
}

// The lines a python3 script from src/test/data prints for the given standard input.
inline std::vector<std::string> RunModelScript(const std::string& strScript, const std::string& strInput)
{
    std::vector<std::string> vLines;
    char szPath[] = "/tmp/corvane_net_model_XXXXXX";
    const int fd = mkstemp(szPath);
    if (fd < 0) return vLines;
    const bool fWritten = write(fd, strInput.data(), strInput.size()) == static_cast<ssize_t>(strInput.size());
    close(fd);
    if (fWritten) {
        const std::string strCommand = std::string(CORVANE_TEST_PYTHON) + " " + CORVANE_SOURCE_DIR + "/src/test/data/" +
                                       strScript + " < " + szPath + " 2>&1";
        vLines = CommandOutputLines(strCommand);
    }
    unlink(szPath);
    return vLines;
}

// A program run for the length of a test: started with its standard output on a pipe, stopped
// with SIGTERM (and reaped) when the object goes.
class CChildProcess
{
public:
    explicit CChildProcess(const std::vector<std::string>& vArgs)
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        std::vector<char*> vArgv;
        for (const std::string& str : vArgs)
            vArgv.push_back(const_cast<char*>(str.c_str()));
        vArgv.push_back(nullptr);
        if (posix_spawn(&m_pid, vArgv[0], &actions, nullptr, vArgv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_fdOut = fds[0];
    }
    ~CChildProcess()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_fdOut >= 0) close(m_fdOut);
    }
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }

    // The next line of its standard output, without the line end; empty at the end of output.
    std::string ReadLine()
    {
        std::string strLine;
        char ch;
        while (m_fdOut >= 0 && read(m_fdOut, &ch, 1) == 1 && ch != '\n')
            strLine += ch;
        return strLine;
    }

private:
    pid_t m_pid = -1;
    int m_fdOut = -1;
};

#endif // CORVANE_TEST_NET_TEST_UTIL_H
