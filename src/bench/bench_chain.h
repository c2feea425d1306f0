// The scratch data directory and the committed test chain that several benchmarks set up for one run.
#ifndef CORVANE_BENCH_BENCH_CHAIN_H
#define CORVANE_BENCH_BENCH_CHAIN_H

#include "node/txdb.h"
#include "primitives/pubkey.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <memory>

// The committed chain (test/functional/data/chain-main.dat): heights 0 to 120, its last block on 2024-01-01; a day
// later nothing in it is from the future.
static const int64_t BENCH_CHAIN_NOW = 1704153600;
static const int BENCH_CHAIN_HEIGHT = 120;

// A regtest data directory of its own for one benchmark run, removed at the end with the mock clock reset.
class CBenchDataDir
{
public:
    CBenchDataDir();
    ~CBenchDataDir();
    CBenchDataDir(const CBenchDataDir&) = delete;
    CBenchDataDir& operator=(const CBenchDataDir&) = delete;

    boost::filesystem::path pathRoot;
};

// The committed chain imported into the data directory's block files and connected, at a clock a day after its
// last block; the block index, the coins and the block tree are given back at the end so that the next benchmark
// of the process starts clean.
class CBenchChain
{
public:
    // fFreshSigningContext restarts the signing context, which other benchmarks start and keep, for a benchmark
    // that derives keys.
    explicit CBenchChain(bool fFreshSigningContext = false);
    ~CBenchChain();
    CBenchChain(const CBenchChain&) = delete;
    CBenchChain& operator=(const CBenchChain&) = delete;

    // Opens the coin database again: wiped, or as it is on disk.
    void OpenCoins(bool fWipe);

    static int Height();

    // Whether the chain connected to its full height.
    bool fOk = false;

private:
    std::unique_ptr<ECCVerifyHandle> handle;
    std::unique_ptr<CCoinsViewDB> coinsdb;
};

#endif // CORVANE_BENCH_BENCH_CHAIN_H
