// Blocks connected per second when the coin database is rebuilt from the stored blocks (-reindex-chainstate) of
// the committed 120-block regtest chain: each iteration wipes the coins, reloads the block index and connects the
// whole chain from the genesis block. Reported as the counter "blocks/s".
#include "consensus/chainparams.h"
#include "key/key.h"
#include "key/pubkey.h"
#include "node/blockimport.h"
#include "node/blockindexload.h"
#include "node/chainselect.h"
#include "node/flush.h"
#include "node/txdb.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/chain.h"
#include "util/chainparamsbase.h"
#include "util/datadir.h"
#include "util/logging.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// A day after the chain's last block, so that no block is from the future.
const int64_t CHAIN_NOW = 1704153600;
const int CHAIN_BLOCKS = 121; // heights 0 to 120

// A scratch regtest data directory holding the imported chain, for the life of one benchmark run.
class CReindexSetup
{
public:
    CReindexSetup()
    {
        fPrintToDebugLog = false;
        pathRoot = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("corvane-bench-%%%%%%%%");
        boost::filesystem::create_directories(pathRoot);
        ForceSetArg("-datadir", pathRoot.string());
        SelectParams(CBaseChainParams::REGTEST);
        ClearDatadirCache();
        SetMockTime(CHAIN_NOW);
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
        LoadExternalBlockFile(Params(), fopen(strPath.c_str(), "rb"));
        fOk = Connect() && ChainHeight() == CHAIN_BLOCKS - 1;
        FlushStateToDisk();
    }

    ~CReindexSetup()
    {
        UnloadBlockIndex();
        {
            LOCK(cs_main);
            pcoinsTip.reset();
            coinsdb.reset();
            pblocktree.reset();
        }
        handle.reset();
        SetMockTime(0);
        ClearDatadirCache();
        boost::system::error_code ec;
        boost::filesystem::remove_all(pathRoot, ec);
    }

    // What -reindex-chainstate does before the import thread connects the chain.
    void WipeCoinsAndReload()
    {
        OpenCoins(true);
        UnloadBlockIndex();
        fOk = fOk && LoadBlockIndex() && InitBlockIndex(Params());
    }

    bool Connect()
    {
        CValidationState state;
        return ActivateBestChain(state, Params());
    }

    static int ChainHeight()
    {
        LOCK(cs_main);
        return chainActive.Height();
    }

    bool fOk = false;

private:
    void OpenCoins(bool fWipe)
    {
        LOCK(cs_main);
        pcoinsTip.reset();
        coinsdb.reset();
        coinsdb = std::make_unique<CCoinsViewDB>(8 << 20, false, fWipe);
        pcoinsTip = std::make_unique<CCoinsViewCache>(coinsdb.get());
    }

    boost::filesystem::path pathRoot;
    std::unique_ptr<ECCVerifyHandle> handle;
    std::unique_ptr<CCoinsViewDB> coinsdb;
};

void BM_ReindexChainStateBlocks(benchmark::State& state)
{
    CReindexSetup setup;
    for (auto _ : state) {
        state.PauseTiming();
        setup.WipeCoinsAndReload();
        state.ResumeTiming();
        setup.fOk = setup.fOk && setup.Connect();
    }
    if (!setup.fOk || CReindexSetup::ChainHeight() != CHAIN_BLOCKS - 1)
        state.SkipWithError("the chain did not connect");
    state.counters["blocks/s"] = benchmark::Counter(CHAIN_BLOCKS, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReindexChainStateBlocks)->Unit(benchmark::kMillisecond);

} // namespace
