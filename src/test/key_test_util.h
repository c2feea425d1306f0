// Helpers for the key tests: a fixture that holds the signing and verification contexts for a test
// suite, and a runner for the independent checks made with the system's python3 and openssl.
#ifndef CORVANE_TEST_KEY_TEST_UTIL_H
#define CORVANE_TEST_KEY_TEST_UTIL_H

#include "primitives/key.h"
#include "primitives/pubkey.h"

#include "test/command_test_util.h"
#include "test/ecc_suite.h"
#include "test/file_test_util.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// The order of the secp256k1 group, big-endian.
inline const Bytes kGroupOrder = ParseHex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes v;
    for (const Bytes& part : parts)
        v.insert(v.end(), part.begin(), part.end());
    return v;
}

// Keys need both contexts; they live for one suite, so suites of other files start from none.
class ECCTest : public WithECC<testing::Test>
{
};

// A private scratch directory for the files an outside check reads, removed with its contents at the end of the
// scope. Write gives the path of the file it wrote.
class CScratchDir
{
    const CTestScratchDir m_dir{"corvane-keytest"};

public:
    bool IsValid() const { return boost::filesystem::is_directory(m_dir.path); }
    std::string Write(const std::string& strName, const void* pdata, size_t nLen) const
    {
        return Write(strName, std::string(static_cast<const char*>(pdata), nLen));
    }
    std::string Write(const std::string& strName, const std::string& str) const
    {
        WriteFileText(m_dir.path / strName, str);
        return (m_dir.path / strName).string();
    }
};

// Runs a python3 script (with the system's modules) on the given standard input; its output lines.
inline std::vector<std::string> RunPython(const std::string& strScript, const std::string& strInput,
                                          const std::string& strArgs = "")
{
    CScratchDir dir;
    if (!dir.IsValid()) return {};
    const std::string strScriptPath = dir.Write("check.py", strScript);
    const std::string strInputPath = dir.Write("input.txt", strInput);
    return CommandOutputLines(std::string(CORVANE_TEST_PYTHON) + " " + strScriptPath + " " + strArgs + " < " +
                              strInputPath + " 2>&1");
}

#endif // CORVANE_TEST_KEY_TEST_UTIL_H
