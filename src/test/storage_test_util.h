// Shared scaffolding of the chain-state storage tests: a fresh regtest data directory per test with the
// chain-state globals at their start-up values before and after, the node's fatal-error messages recorded
// instead of shown, and the independent python reader of the stored files.
#ifndef CORVANE_TEST_STORAGE_TEST_UTIL_H
#define CORVANE_TEST_STORAGE_TEST_UTIL_H

#include "node/txdb.h"
#include "primitives/block.h"
#include "test/file_test_util.h"
#include "test/log_capture.h"
#include "util/uint256.h"

#include <boost/filesystem/path.hpp>
#include <boost/signals2/connection.hpp>

#include <memory>
#include <string>
#include <vector>

class ChainStateFixture : public ConsoleLogFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens pblocktree, the coin database and pcoinsTip over it, on disk in the data directory.
    void OpenDatabases();
    // Closes them again, coin cache first.
    void CloseDatabases();

    // The lines that storage_reader.py prints for its arguments.
    static std::vector<std::string> RunReader(const std::string& strArgs);

    // Made first and removed last, after the databases in it are closed.
    const CTestScratchDir m_dir{"corvane-chainstate"};
    const boost::filesystem::path m_pathRoot = m_dir.path;
    // The network directory, where the blocks and databases go.
    boost::filesystem::path m_pathData;
    std::unique_ptr<CCoinsViewDB> m_pcoinsdb;
    // What the node showed the user, in order.
    std::vector<std::string> m_vMessages;

private:
    boost::signals2::scoped_connection m_connMessageBox;
};

// A staked block (version 7, so hashed with SHA-256d) after hashPrev: a coinbase, a coinstake spending
// prevoutStake, and nExtraTxs transactions of one input and two outputs each, distinct by nSalt.
CBlock MakeStakeBlock(const uint256& hashPrev, uint32_t nTime, const COutPoint& prevoutStake, int nExtraTxs = 0,
                      uint32_t nSalt = 0);

// The size of a file on disk.
uint64_t FileSize(const boost::filesystem::path& path);
// Reads or overwrites bytes of a file in place.
std::vector<unsigned char> ReadFileBytes(const boost::filesystem::path& path, uint64_t nPos, size_t nBytes);
void WriteFileBytes(const boost::filesystem::path& path, uint64_t nPos, const std::vector<unsigned char>& vch);

// Returns every chain-state global to its start-up value and frees the block index.
void ResetChainState();

std::string StoredHex(const uint256& hash);

#endif // CORVANE_TEST_STORAGE_TEST_UTIL_H
