// The largest wallet listing: listtransactions of 100,000 receipts (each a long-form entry), built
// and written as the RPC server does. Like the replies of rpc_json_bench.cpp it reports its size in bytes and, with
// CORVANE_BENCH_JSON_DIR set, writes listtransactions.json there for json_dumps_reference.py. The counter
// "write_ms" is the time of writing the finished reply alone.
#include "bench/bench_smoke.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "init/init_wallet.h"
#include "node/validation.h"
#include "primitives/key.h"
#include "primitives/pubkey.h"
#include "rpc/rpcwallet.h"
#include "rpc/server.h"
#include "test/mempool_test_util.h"
#include "util/utilstrencodings.h"
#include "wallet/wallet.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const uint32_t ENTRIES = SmokeRun() ? 1000 : 100000;

void DumpListing(const std::string& strJSON)
{
    const char* pszDir = std::getenv("CORVANE_BENCH_JSON_DIR");
    if (!pszDir || !*pszDir) return;
    FILE* file = std::fopen((std::string(pszDir) + "/listtransactions.json").c_str(), "wb");
    if (!file) return;
    std::fwrite(strJSON.data(), 1, strJSON.size(), file);
    std::fclose(file);
}

void ListTransactions100k(benchmark::State& state)
{
    SelectParams("regtest");
    // The receipts are unconfirmed, but whether they are final is read against a chain: the genesis block.
    CBlockIndex genesis(Params().GenesisBlock());
    const uint256 hashGenesis = Params().GenesisBlock().GetHash();
    genesis.pBlockHash = &hashGenesis;
    {
        LOCK(cs_main);
        chainActive.SetTip(&genesis);
    }
    {
        // A key of the wallet's own. Listing never signs, so the key stands in the store without its secret, and no
        // signing context is needed.
        auto wallet = std::make_unique<CWallet>();
        const std::vector<unsigned char> vchPubKey =
            ParseHex("02cb0477f34bc8c34e93b4df1d446f7188804ff35526cb8630e6ea603d9cb11de4");
        const CPubKey pubkey(vchPubKey.begin(), vchPubKey.end());
        wallet->LoadKey(CKey(), pubkey);
        const CKeyID keyID = pubkey.GetID();
        wallet->SetAddressBook(keyID, "bench", "receive");
        // Unconfirmed receipts from outside, each with its own order position and a note.
        for (uint32_t n = 0; n < ENTRIES; n++) {
            CMutableTransaction mtx;
            mtx.nVersion = 1;
            mtx.nTime = 1700000000 + n;
            mtx.vin.emplace_back(FreshOutPoint(), CScript() << OP_1);
            mtx.vout.emplace_back(ONE_COIN + n, GetScriptForDestination(keyID));
            CWalletTx wtx(wallet.get(), CTransaction(mtx));
            wtx.nOrderIndex = n;
            wtx.nReceivedTime = 1700000000 + n;
            wtx.mapTxInfo["comment"] = "payment " + std::to_string(n);
            wallet->AddToWallet(wtx, true);
        }
        pwalletMain = wallet.get();
        CRPCTable table;
        RegisterWalletRPCCommands(table);
        ConnectWalletToRPC();
        UniValue params(UniValue::VARR);
        params.push_back("*");
        params.push_back(static_cast<int>(ENTRIES));

        const CRPCCommand& listtransactions = *table["listtransactions"];
        std::string strJSON;
        for (auto _ : state) {
            strJSON = listtransactions.call(params).write();
            benchmark::DoNotOptimize(strJSON);
        }
        state.counters["bytes"] = static_cast<double>(strJSON.size());
        // The writing alone, the part that json.dumps of the finished object does too.
        const UniValue result = listtransactions.call(params);
        const int nWrites = SmokeRun() ? 1 : 3;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < nWrites; i++)
            benchmark::DoNotOptimize(result.write());
        state.counters["write_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / nWrites;
        DumpListing(strJSON);
        pwalletMain = nullptr;
    }
    LOCK(cs_main);
    chainActive.SetTip(nullptr);
}
BENCHMARK(ListTransactions100k)->Unit(benchmark::kMillisecond);

} // namespace
