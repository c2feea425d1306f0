// Shared scaffolding of the wallet storage tests: a fresh regtest data directory per test with the database
// environment shut down before and after, and the independent readers of the files the wallet writes
// (Berkeley DB's own db5.3 tools and data/wallet_reader.py).
#ifndef CORVANE_TEST_WALLET_TEST_UTIL_H
#define CORVANE_TEST_WALLET_TEST_UTIL_H

#include "args_test_util.h"
#include "command_test_util.h"
#include "log_capture.h"

#include <boost/filesystem/path.hpp>

#include <string>
#include <vector>

#include <univalue.h>

class WalletDbFixture : public ConsoleLogFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes back and detaches every file without an open handle, so that the tools can read it alone.
    static void FlushFiles();
    // Shuts the environment down, whatever is still open.
    static void ShutdownEnvironment();

    boost::filesystem::path m_pathRoot;
    // The network directory: the environment's home.
    boost::filesystem::path m_pathData;

private:
    CEmptyArgsScope m_args;
};

// Writes back every file, shuts the wallet database environment down whatever is still open and forgets the
// file counts, so that the next environment starts from none.
void ShutdownWalletEnvironment();

// What data/wallet_reader.py prints for its arguments, one JSON object per line.
std::vector<UniValue> RunWalletReader(const std::string& strArgs);
// The records of a wallet file, decoded by the reader.
std::vector<UniValue> ReadWalletRecords(const boost::filesystem::path& pathFile);
// The records of one type.
std::vector<UniValue> RecordsOfType(const std::vector<UniValue>& vRecords, const std::string& strType);

// Whether db5.3_verify accepts a database file.
bool VerifiedByTool(const boost::filesystem::path& pathFile);

// Whether a byte string occurs in a file, or in any file below a directory.
bool FileContainsBytes(const boost::filesystem::path& path, const std::vector<unsigned char>& vchNeedle);

#endif // CORVANE_TEST_WALLET_TEST_UTIL_H
