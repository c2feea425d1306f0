/*
 * Gives a benchmark a throwaway regtest state. CBenchDataDir points the process-wide -datadir
 * setting at a scratch directory; CBenchChain then opens its databases there, imports the stored
 * blocks and connects them. Both work through globals, so the directory must be built before the
 * chain and outlive it.
 */
#include "bench/bench_chain.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/blockimport.h"
#include "node/blockindexload.h"
#include "node/chainselect.h"
#include "node/flush.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/key.h"
#include "util/chainparamsbase.h"
#include "util/datadir.h"
#include "util/logging.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <boost/filesystem/operations.hpp>

#include <cstdio>
#include <string>

namespace fs = boost::filesystem;

CBenchDataDir::CBenchDataDir()
{
    fPrintToDebugLog = false;
    pathRoot = fs::temp_directory_path() / fs::unique_path("corvane-bench-%%%%%%%%");
    fs::create_directories(pathRoot);
    ForceSetArg("-datadir", pathRoot.string());
    SelectParams(CBaseChainParams::REGTEST);
    // A path cached before this point would otherwise stay in use despite the new -datadir.
    ClearDatadirCache();
}

CBenchDataDir::~CBenchDataDir()
{
    SetMockTime(0);
    ClearDatadirCache();
    // With an error code remove_all reports failure instead of throwing, which in a destructor
    // would end the process.
    boost::system::error_code ec;
    fs::remove_all(pathRoot, ec);
}

CBenchChain::CBenchChain(bool fFreshSigningContext)
{
    SetMockTime(BENCH_CHAIN_NOW);
    if (fFreshSigningContext) {
        ECC_Stop();
        ECC_Start();
    }
    // Connecting only verifies signatures: the verify context is enough.
    handle = std::make_unique<ECCVerifyHandle>();
    // Benchmarks run earlier in this process may have left their own block tree behind.
    UnloadBlockIndex();
    {
        LOCK(cs_main);
        pblocktree = std::make_unique<CBlockTreeDB>(1 << 20);
    }
    OpenCoins(false);
    InitBlockIndex(Params());
    const std::string strPath = std::string(CORVANE_SOURCE_DIR) + "/test/functional/data/chain-main.dat";
    LoadExternalBlockFile(Params(), std::fopen(strPath.c_str(), "rb"));
    CValidationState state;
    fOk = ActivateBestChain(state, Params()) && Height() == BENCH_CHAIN_HEIGHT;
    // Puts the connected coins on disk, where a later OpenCoins(false) reads them.
    FlushStateToDisk();
}

CBenchChain::~CBenchChain()
{
    UnloadBlockIndex();
    {
        LOCK(cs_main);
        pcoinsTip.reset();
        coinsdb.reset();
        pblocktree.reset();
    }
    handle.reset();
}

void CBenchChain::OpenCoins(bool fWipe)
{
    LOCK(cs_main);
    // The cache holds a raw pointer to coinsdb, so it goes first. The old database must also close
    // before the next line opens its replacement, since LevelDB locks its directory.
    pcoinsTip.reset();
    coinsdb.reset();
    coinsdb = std::make_unique<CCoinsViewDB>(8 << 20, false, fWipe);
    pcoinsTip = std::make_unique<CCoinsViewCache>(coinsdb.get());
}

int CBenchChain::Height()
{
    LOCK(cs_main);
    return chainActive.Height();
}
