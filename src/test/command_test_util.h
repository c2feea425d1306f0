// Running a shell command from a test and reading what it writes to standard output: the tests that check the node
// against an outside tool or a reference script in src/test/data read its answers this way.
#ifndef CORVANE_TEST_COMMAND_TEST_UTIL_H
#define CORVANE_TEST_COMMAND_TEST_UTIL_H

#include "util/utilstrencodings.h"

#include <cstdio>
#include <string>
#include <vector>

// The command's exit status as pclose gives it (-1 when it cannot start), with its standard output in *pstrOutput
// when given.
inline int RunCommand(const std::string& strCommand, std::string* pstrOutput = nullptr)
{
    FILE* pipe = popen(strCommand.c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string strOutput;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0)
        strOutput.append(buf, n);
    const int nStatus = pclose(pipe);
    if (pstrOutput) *pstrOutput = strOutput;
    return nStatus;
}

// The command's standard output; empty when it cannot start.
inline std::string CommandOutput(const std::string& strCommand)
{
    std::string strOutput;
    RunCommand(strCommand, &strOutput);
    return strOutput;
}

// The lines of the command's standard output, without their line ends (the last one also when it has none), and
// its exit status in *pnStatus when given.
inline std::vector<std::string> CommandOutputLines(const std::string& strCommand, int* pnStatus = nullptr)
{
    std::string strOutput;
    const int nStatus = RunCommand(strCommand, &strOutput);
    if (pnStatus) *pnStatus = nStatus;
    std::vector<std::string> vLines;
    size_t nStart = 0;
    while (nStart < strOutput.size()) {
        size_t nEnd = strOutput.find('\n', nStart);
        if (nEnd == std::string::npos) nEnd = strOutput.size();
        vLines.push_back(strOutput.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return vLines;
}

// What the system python prints for each input in turn, one line each: strPrelude (imports and definitions) runs
// once, then strPrint is printed with the input's bytes in x. The tests that hold an encoding or a hash against
// python's own modules ask about all their inputs in one process this way.
inline std::vector<std::string> PythonLinesPerInput(const std::string& strPrelude, const std::string& strPrint,
                                                    const std::vector<std::vector<unsigned char>>& vInputs)
{
    // A quoted here-document keeps the script's own quotes; each input is quoted so that an empty one still counts.
    std::string strCommand = std::string(CORVANE_TEST_PYTHON) + " -c \"$(cat <<'EOF'\n" + strPrelude +
                             "import sys\n"
                             "for h in sys.argv[1:]:\n"
                             "    x = bytes.fromhex(h)\n"
                             "    print(" +
                             strPrint + ")\nEOF\n)\"";
    for (const std::vector<unsigned char>& vch : vInputs)
        strCommand += " '" + HexStr(vch) + "'";
    return CommandOutputLines(strCommand);
}

#endif // CORVANE_TEST_COMMAND_TEST_UTIL_H
