// Three wallet workloads, each in a scratch regtest data directory of its own:
// - WalletLoad: loading a wallet file of 100,000 transactions, beside Berkeley DB's own db5.3_dump reading the same
//   file; the counter "ratio" is our load over the dump (both turn by turn, see bench_ratio.h), "load1" the machine's
//   load average.
// - WalletCreateTransaction: one payment that selects from 10,000 confirmed coins, signed, not committed.
// - WalletRescan: the wallet's rescan of the committed 120-block chain, finding every payment to the chain's key,
//   beside a reindex of the same block file (block index and coins rebuilt, every block connected again); the
//   counter "ratio" is rescan over reindex.
#include "bench/bench_chain.h"
#include "bench/bench_ratio.h"
#include "bench/bench_smoke.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "init/init_import.h"
#include "node/blockaccept.h"
#include "node/blockimport.h"
#include "node/blockindexload.h"
#include "node/chainselect.h"
#include "node/flush.h"
#include "node/txdb.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/key.h"
#include "primitives/pubkey.h"
#include "script/standard.h"
#include "util/chainparamsbase.h"
#include "util/datadir.h"
#include "util/logging.h"
#include "util/tinyformat.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"
#include "wallet/db.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace fs = boost::filesystem;

namespace {

const CAmount BENCH_COIN = 100000000;
const int LOAD_TXS = SmokeRun() ? 2000 : 100000;
const int SELECT_COINS = SmokeRun() ? 500 : 10000;

// The key every output of the committed chains pays (test/functional/data/README.md).
const char* CHAIN_KEY_SECRET = "845c58f3277791779ae785833e4a0453e91922ba529f7d70598030aae1c4d9e3";

// A regtest data directory of its own for one benchmark run, with the wallet environment and the block index
// given back at the end so that the next benchmark of the process starts clean.
class CScratchDir : public CBenchDataDir
{
public:
    CScratchDir() { UnloadBlockIndex(); }
    ~CScratchDir()
    {
        bitdb.Flush(true);
        bitdb.Close();
        {
            LOCK(bitdb.cs_env);
            bitdb.mapFileUseCount.clear();
        }
        UnloadBlockIndex();
    }
};

uint256 RandomHash(std::mt19937_64& rng)
{
    uint256 hash;
    for (unsigned char& ch : hash)
        ch = static_cast<unsigned char>(rng());
    return hash;
}

// A payment from outside: one input, an output to the script and one elsewhere.
CTransaction Payment(std::mt19937_64& rng, const CScript& scriptTo, CAmount nValue)
{
    CMutableTransaction mtx;
    mtx.nVersion = 1;
    mtx.vin.emplace_back(COutPoint(RandomHash(rng), 0),
                         CScript() << std::vector<unsigned char>(72, 1) << std::vector<unsigned char>(33, 2));
    mtx.vout.emplace_back(nValue, scriptTo);
    mtx.vout.emplace_back(nValue / 2 + 1, CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(20, 3)
                                                    << OP_EQUALVERIFY << OP_CHECKSIG);
    return CTransaction(mtx);
}

// ---------------------------------------------------------------------------------------------------------------

// Writes the wallet file with Berkeley DB's own loader from a dump of nTxs "tx" records, payments to one key, half
// of them confirmed in some block.
bool MakeLoadFile(const fs::path& pathDir, const std::string& strName, int nTxs)
{
    std::mt19937_64 rng(42);
    uint160 idMine;
    for (unsigned char& ch : idMine)
        ch = static_cast<unsigned char>(rng());
    const CScript scriptMine = GetScriptForDestination(CKeyID(idMine));
    const fs::path pathDump = pathDir / (strName + ".txt");
    {
        std::ofstream dump(pathDump.string());
        dump << "VERSION=3\nformat=bytevalue\ndatabase=main\ntype=btree\nHEADER=END\n";
        auto write = [&dump](const CDataStream& ssKey, const CDataStream& ssValue) {
            dump << " " << HexStr(ssKey.begin(), ssKey.end()) << "\n";
            dump << " " << HexStr(ssValue.begin(), ssValue.end()) << "\n";
        };
        for (int i = 0; i < nTxs; i++) {
            CWalletTx wtx(Payment(rng, scriptMine, 1000000 + rng() % 100000000));
            if (i % 2) {
                wtx.hashInBlock = RandomHash(rng);
                wtx.nPosInBlock = 1;
            }
            wtx.nReceivedTime = 1700000000 + i;
            wtx.nOrderIndex = i;
            CDataStream ssKey(SERIALIZE_DISK, CLIENT_VERSION);
            ssKey << std::make_pair(std::string("tx"), wtx.GetHash());
            CDataStream ssValue(SERIALIZE_DISK, CLIENT_VERSION);
            ssValue << wtx;
            write(ssKey, ssValue);
        }
        dump << "DATA=END\n";
    }
    const std::string strCommand = strprintf("db5.3_load -f %s %s", pathDump.string(), (pathDir / strName).string());
    const bool fOk = std::system(strCommand.c_str()) == 0;
    fs::remove(pathDump);
    return fOk;
}

void BM_WalletLoad(benchmark::State& state)
{
    CScratchDir dir;
    const fs::path pathData = GetDataDir();
    fs::create_directories(pathData);
    if (!MakeLoadFile(pathData, "load.dat", LOAD_TXS)) {
        state.SkipWithError("db5.3_load did not make the wallet file");
        return;
    }
    const std::string strDump = "db5.3_dump -f /dev/null " + (pathData / "load.dat").string();
    bool fOk = true;
    RunRatio(
        state, 1, [] {},
        [&] {
            {
                CWallet wallet("load.dat");
                bool fFirstRun = true;
                fOk = fOk && wallet.LoadWallet(fFirstRun) == WALLET_LOAD_OK;
                LOCK(wallet.cs_walletData);
                fOk = fOk && wallet.Txs().Txs().size() == static_cast<size_t>(LOAD_TXS);
            }
            // Closed, as at shutdown: the file is whole again for the tool.
            bitdb.Flush(false);
        },
        [&] { fOk = fOk && std::system(strDump.c_str()) == 0; });
    if (!fOk) state.SkipWithError("the wallet did not load every transaction, or the dump failed");
    state.counters["txs"] = LOAD_TXS;
    // The machine is shared: the one-minute load average when the run ended, beside the ratio.
    double dLoad[1] = {0};
    if (getloadavg(dLoad, 1) == 1) state.counters["load1"] = dLoad[0];
}
BENCHMARK(BM_WalletLoad)->Unit(benchmark::kMillisecond)->MinTime(SmokeRun() ? 0.001 : 5);

// ---------------------------------------------------------------------------------------------------------------

void BM_WalletCreateTransaction(benchmark::State& state)
{
    CScratchDir dir;
    // Other benchmarks start the signing context and keep it: a fresh one here.
    ECC_Stop();
    ECC_Start();
    std::mt19937_64 rng(7);
    CWallet wallet; // in memory: creation reads and signs, it writes nothing
    CBlockIndex* pindexTip = nullptr;
    {
        LOCK(cs_main);
        pindexTip = AddToBlockIndex(Params().GenesisBlock());
        chainActive.SetTip(pindexTip);
    }
    CScript scriptMine;
    {
        LOCK(wallet.cs_walletData);
        scriptMine = GetScriptForDestination(wallet.GenerateNewKey().GetID());
    }
    CBlock block;
    for (int i = 0; i < SELECT_COINS; i++) {
        // Coins from a hundredth of a coin to ten coins, nine in ten to a key of their own as in a used wallet.
        CScript script;
        {
            LOCK(wallet.cs_walletData);
            script = i % 10 ? GetScriptForDestination(wallet.GenerateNewKey().GetID()) : scriptMine;
        }
        const CAmount nValue = BENCH_COIN / 100 + rng() % (10 * BENCH_COIN);
        block.vtx.push_back(Payment(rng, script, nValue));
    }
    for (int nHeight = 1; nHeight <= 11; nHeight++) {
        LOCK(cs_main);
        CBlock next;
        next.nVersion = 7;
        next.hashPrevBlock = pindexTip->GetBlockHash();
        next.hashMerkleRoot = ArithToUint256(arith_uint256(nHeight));
        next.nTime = pindexTip->nTime + 60;
        next.nBits = pindexTip->nBits;
        if (nHeight == 1) next.vtx = block.vtx;
        pindexTip = AddToBlockIndex(next);
        chainActive.SetTip(pindexTip);
        for (const CTransaction& tx : next.vtx)
            wallet.SyncTransaction(tx, pindexTip, &next);
    }
    SetMockTime(pindexTip->GetBlockTime() + 60);

    CKey keyPayee;
    keyPayee.MakeNewKey(true);
    // Fifty coins: more than any one coin holds, so the search weighs subsets of every coin before it settles.
    const std::vector<CRecipient> vecSend = {
        {GetScriptForDestination(keyPayee.GetPubKey().GetID()), 50 * BENCH_COIN, false}};
    bool fOk;
    {
        LOCK(wallet.cs_walletData);
        fOk = wallet.Txs().Txs().size() == static_cast<size_t>(SELECT_COINS);
    }
    size_t nInputs = 0;
    for (auto _ : state) {
        CWalletTx wtx;
        CReserveKey reservekey(&wallet);
        CAmount nFee = 0;
        int nChangePos = -1;
        std::string strError;
        fOk = fOk && wallet.CreateTransaction(vecSend, wtx, reservekey, nFee, nChangePos, strError);
        if (!fOk) {
            state.SkipWithError(("the payment was not created: " + strError).c_str());
            break;
        }
        nInputs = wtx.vin.size();
    }
    state.counters["coins"] = SELECT_COINS;
    state.counters["inputs"] = nInputs;
}
BENCHMARK(BM_WalletCreateTransaction)->Unit(benchmark::kMillisecond)->MinTime(SmokeRun() ? 0.001 : 3);

// ---------------------------------------------------------------------------------------------------------------

// The committed chain imported into the scratch directory's block files and connected, with a fresh signing
// context for the chain key's public key.
class CChainSetup : public CBenchChain
{
public:
    CChainSetup() : CBenchChain(true) {}

    // What -reindex does: a new block index read from the block files, new coins, every block connected again.
    void Reindex()
    {
        UnloadBlockIndex();
        ForgetBlocksWithUnknownParent();
        {
            LOCK(cs_main);
            pblocktree.reset();
            pblocktree = std::make_unique<CBlockTreeDB>(1 << 20, false, true);
            pblocktree->WriteReindexing(true);
        }
        OpenCoins(true);
        fReindex = true;
        ReindexBlockFiles(Params());
        CValidationState state;
        fOk = fOk && !fReindex && ActivateBestChain(state, Params()) && Height() == BENCH_CHAIN_HEIGHT;
    }
};

void BM_WalletRescan(benchmark::State& state)
{
    CScratchDir dir;
    CChainSetup chain;
    const std::vector<unsigned char> vchSecret = ParseHex(CHAIN_KEY_SECRET);
    CKey key;
    key.AssignSecret(vchSecret.begin(), vchSecret.end(), true);
    std::unique_ptr<CWallet> pwallet;
    int nRun = 0;
    int nFound = 0;
    bool fOk = chain.fOk;
    RunRatio(
        state, 1,
        [&] {
            // A fresh file each time, holding the chain's key and nothing it paid.
            pwallet.reset();
            const std::string strFile = strprintf("rescan%d.dat", nRun++);
            {
                CWalletDB create(strFile, "cr+");
            }
            pwallet = std::make_unique<CWallet>(strFile);
            bool fFirstRun = true;
            fOk = fOk && pwallet->LoadWallet(fFirstRun) == WALLET_LOAD_OK;
            pwallet->SetMaxVersion(WALLET_FEATURE_LATEST);
            fOk = fOk && pwallet->AddKeyPubKey(key, key.GetPubKey());
            {
                LOCK(pwallet->cs_walletData);
                pwallet->SetEarliestKeyTime(1);
            }
        },
        [&] {
            const CBlockIndex* pindexGenesis;
            {
                LOCK(cs_main);
                pindexGenesis = chainActive.Genesis();
            }
            nFound = pwallet->ScanForWalletTransactions(pindexGenesis, true);
        },
        [&] { chain.Reindex(); });
    pwallet.reset();
    fOk = fOk && chain.fOk;
    if (!fOk || nFound < BENCH_CHAIN_HEIGHT)
        state.SkipWithError("the rescan or the reindex did not go through the chain");
    state.counters["found"] = nFound;
}
BENCHMARK(BM_WalletRescan)->Unit(benchmark::kMillisecond);

} // namespace
