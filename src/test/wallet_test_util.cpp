/*
 * Gives each wallet storage test a temporary regtest data directory of its own and a database
 * environment that starts closed, and reads the written files back through outside programs. SetUp
 * shuts the global bitdb down before it redirects -datadir, and TearDown shuts it down again
 * before it deletes the directory. The readers work on paths, so a test that has just written must
 * flush first to let them see its records.
 */
#include "wallet_test_util.h"

#include "consensus/chainparams.h"
#include "util/chainparamsbase.h"
#include "util/datadir.h"
#include "util/tinyformat.h"
#include "util/util.h"
#include "wallet/db.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = boost::filesystem;

void WalletDbFixture::SetUp()
{
    ConsoleLogFixture::SetUp();
    ShutdownEnvironment();
    m_pathRoot = fs::temp_directory_path() / fs::unique_path("corvane-walletdb-%%%%-%%%%-%%%%");
    fs::create_directories(m_pathRoot);
    ForceSetArg("-datadir", m_pathRoot.string());
    SelectParams(CBaseChainParams::REGTEST);
    // GetDataDir remembers its result, so the cache is dropped after the argument and the network
    // are set and before the path is asked for; otherwise an earlier directory could come back.
    ClearDatadirCache();
    m_pathData = GetDataDir();
}

void WalletDbFixture::TearDown()
{
    // An injector set by a test must not outlive it and fail the writes of the next one.
    SetDbFaultInjector(nullptr);
    ShutdownEnvironment();
    ClearDatadirCache();
    fs::remove_all(m_pathRoot);
    ConsoleLogFixture::TearDown();
}

void WalletDbFixture::FlushFiles() { bitdb.Flush(false); }

void WalletDbFixture::ShutdownEnvironment() { ShutdownWalletEnvironment(); }

void ShutdownWalletEnvironment()
{
    bitdb.Flush(true);
    bitdb.Close();
    LOCK(bitdb.cs_env);
    bitdb.mapFileUseCount.clear();
}

std::vector<UniValue> RunWalletReader(const std::string& strArgs)
{
    std::string strOutput;
    const int nStatus = RunCommand(
        strprintf("%s %s/src/test/data/wallet_reader.py %s", CORVANE_TEST_PYTHON, CORVANE_SOURCE_DIR, strArgs),
        &strOutput);
    std::vector<UniValue> vResult;
    // A failed command gives the same empty result as a reader that printed nothing.
    if (nStatus != 0) return vResult;
    std::istringstream lines(strOutput);
    std::string strLine;
    while (std::getline(lines, strLine)) {
        UniValue value;
        if (value.read(strLine)) vResult.push_back(value);
    }
    return vResult;
}

std::vector<UniValue> ReadWalletRecords(const fs::path& pathFile)
{
    return RunWalletReader("records " + pathFile.string());
}

std::vector<UniValue> RecordsOfType(const std::vector<UniValue>& vRecords, const std::string& strType)
{
    std::vector<UniValue> vResult;
    for (const UniValue& record : vRecords)
        if (record["type"].get_str() == strType) vResult.push_back(record);
    return vResult;
}

bool VerifiedByTool(const fs::path& pathFile)
{
    return RunCommand("db5.3_verify -q " + pathFile.string() + " 2>&1") == 0;
}

bool FileContainsBytes(const fs::path& path, const std::vector<unsigned char>& vchNeedle)
{
    if (fs::is_directory(path)) {
        // The iterator descends by itself, so the nested call gets regular files and goes one
        // level deep.
        for (fs::recursive_directory_iterator it(path), end; it != end; ++it)
            if (fs::is_regular_file(it->path()) && FileContainsBytes(it->path(), vchNeedle)) return true;
        return false;
    }
    std::ifstream file(path.string(), std::ios::binary);
    const std::string strData((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return strData.find(std::string(vchNeedle.begin(), vchNeedle.end())) != std::string::npos;
}
