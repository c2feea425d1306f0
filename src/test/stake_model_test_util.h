// Runs the Python model of the stake kernel and of retargeting (data/stake_model.py) on a batch of commands
// and returns its answers, one string per line.
#ifndef CORVANE_TEST_STAKE_MODEL_TEST_UTIL_H
#define CORVANE_TEST_STAKE_MODEL_TEST_UTIL_H

#include "command_test_util.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// Empty when the model could not be run.
inline std::vector<std::string> RunStakeModel(const std::string& strCommands)
{
    char szPath[] = "/tmp/corvane_stake_model_XXXXXX";
    const int fd = mkstemp(szPath);
    if (fd < 0) return {};
    const bool fWritten = write(fd, strCommands.data(), strCommands.size()) == ssize_t(strCommands.size());
    close(fd);
    std::vector<std::string> vLines;
    if (fWritten) {
        const std::string strCommand =
            std::string(CORVANE_TEST_PYTHON) + " " + CORVANE_SOURCE_DIR + "/src/test/data/stake_model.py < " + szPath;
        int nStatus = 0;
        vLines = CommandOutputLines(strCommand, &nStatus);
        if (nStatus != 0) vLines.clear();
    }
    unlink(szPath);
    return vLines;
}

#endif // CORVANE_TEST_STAKE_MODEL_TEST_UTIL_H
