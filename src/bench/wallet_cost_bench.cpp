// What a payment and a look at the wallet cost as the wallet's history grows: sendtoaddress, getwalletinfo, a page of
// listtransactions, listaddressgroupings (on a wallet left alone and after a payment), the account balances (getbalance
// of an account, listaccounts) and the rebroadcast of unconfirmed transactions, each against a wallet of 10,000 and one
// of 100,000 transactions, built in memory alike and called turn by turn so that load elsewhere on the machine falls on
// both. The counters give the milliseconds of one call at each size, their ratio (large over small), the first call on
// the large wallet (first_ms, which may have to look at every transaction once) and the machine's one-minute load
// average when the run ended.
//
// The wallets look like long-lived ones: a fixed set of coins (UNSPENT_COINS, each first received from outside)
// that the wallet has spent again and again, every payment sending a little away and its change back to one of a
// hundred keys of its own, all confirmed, a hundred transactions a block. So the history grows while the coins the
// wallet can spend and the transactions still pending stay the same.
#include "bench/bench_chain.h"
#include "bench/bench_smoke.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "init/init_wallet.h"
#include "key/dstencode.h"
#include "node/blockaccept.h"
#include "node/blockindexload.h"
#include "node/validation.h"
#include "primitives/key.h"
#include "primitives/pubkey.h"
#include "rpc/rpcwallet.h"
#include "rpc/server.h"
#include "script/standard.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "wallet/wallet.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const CAmount BENCH_COIN = 100000000;
const int SMALL_TXS = SmokeRun() ? 200 : 10000;
const int LARGE_TXS = SmokeRun() ? 2000 : 100000;
const int UNSPENT_COINS = SmokeRun() ? 20 : 100;
const int OWN_KEYS = 100;
const int TXS_PER_BLOCK = 100;

uint256 RandomHash(std::mt19937_64& rng)
{
    uint256 hash;
    for (unsigned char& ch : hash)
        ch = static_cast<unsigned char>(rng());
    return hash;
}

CScript ForeignScript(std::mt19937_64& rng)
{
    std::vector<unsigned char> vchId(20);
    for (unsigned char& ch : vchId)
        ch = static_cast<unsigned char>(rng());
    return CScript() << OP_DUP << OP_HASH160 << vchId << OP_EQUALVERIFY << OP_CHECKSIG;
}

// A chain of header-only blocks, enough for the large wallet, made the active one.
std::vector<CBlockIndex*> MakeChain(int nBlocks)
{
    std::mt19937_64 rng(1);
    std::vector<CBlockIndex*> vBlocks;
    LOCK(cs_main);
    CBlockIndex* pindexTip = AddToBlockIndex(Params().GenesisBlock());
    for (int i = 0; i < nBlocks; i++) {
        CBlockHeader next;
        next.nVersion = 7;
        next.hashPrevBlock = pindexTip->GetBlockHash();
        next.hashMerkleRoot = RandomHash(rng);
        next.nTime = pindexTip->nTime + 60;
        next.nBits = pindexTip->nBits;
        pindexTip = AddToBlockIndex(next);
        vBlocks.push_back(pindexTip);
    }
    chainActive.SetTip(pindexTip);
    return vBlocks;
}

// A wallet of nTxs confirmed transactions of the shape the file's header describes, in the last blocks of the chain
// given.
class CHistoryWallet
{
public:
    CHistoryWallet(int nTxs, const std::vector<CBlockIndex*>& vBlocks)
    {
        std::mt19937_64 rng(nTxs);
        std::vector<CScript> vOwn;
        for (int i = 0; i < OWN_KEYS; i++) {
            LOCK(wallet.cs_walletData);
            vOwn.push_back(GetScriptForDestination(wallet.GenerateNewKey().GetID()));
        }
        // Each coin's latest transaction; its output 0 is the wallet's.
        std::vector<CTransaction> vLatest;
        std::vector<CWalletTx> vWtx;
        for (int i = 0; i < nTxs; i++) {
            CMutableTransaction mtx;
            mtx.nVersion = 1;
            mtx.nTime = 1700000000 + i;
            const CScript scriptSig = CScript()
                                      << std::vector<unsigned char>(72, 1) << std::vector<unsigned char>(33, 2);
            if (i < UNSPENT_COINS) {
                mtx.vin.emplace_back(COutPoint(RandomHash(rng), 0), scriptSig);
                mtx.vout.emplace_back(1000 * BENCH_COIN, vOwn[i % OWN_KEYS]);
                mtx.vout.emplace_back(BENCH_COIN, ForeignScript(rng));
            } else {
                const CTransaction& prev = vLatest[i % UNSPENT_COINS];
                const CAmount nSent = BENCH_COIN / 100;
                const CAmount nFee = BENCH_COIN / 1000;
                mtx.vin.emplace_back(COutPoint(prev.GetHash(), 0), scriptSig);
                mtx.vout.emplace_back(prev.vout[0].nValue - nSent - nFee, vOwn[rng() % OWN_KEYS]);
                mtx.vout.emplace_back(nSent, ForeignScript(rng));
            }
            const CTransaction tx(mtx);
            if (i < UNSPENT_COINS)
                vLatest.push_back(tx);
            else
                vLatest[i % UNSPENT_COINS] = tx;
            vWtx.emplace_back(&wallet, tx);
        }
        // Where each transaction stands: a hundred a block, the last in the chain's last block.
        const size_t nFirstBlock = vBlocks.size() - (vWtx.size() + TXS_PER_BLOCK - 1) / TXS_PER_BLOCK;
        for (size_t i = 0; i < vWtx.size(); i++) {
            const CBlockIndex* pindex = vBlocks[nFirstBlock + i / TXS_PER_BLOCK];
            CWalletTx& wtx = vWtx[i];
            wtx.hashInBlock = pindex->GetBlockHash();
            wtx.nPosInBlock = static_cast<int>(i % TXS_PER_BLOCK) + 1;
            wtx.nOrderIndex = static_cast<int64_t>(i);
            wtx.nReceivedTime = wtx.nSmartTime = pindex->nTime;
            wallet.AddToWallet(wtx, true);
        }
        {
            LOCK(wallet.cs_walletData);
            wallet.Txs().SetOrderPosNext(static_cast<int64_t>(vWtx.size()));
        }
        wallet.MarkDirty();
        LOCK(wallet.cs_walletData);
        fOk = wallet.Txs().Txs().size() == static_cast<size_t>(nTxs);
    }

    CWallet wallet;
    bool fOk = false;
};

// The chain the wallets stand on, and the command table.
class CCostSetup
{
public:
    CCostSetup()
        : fSigning(StartSigning()), vBlocks(MakeChain(LARGE_TXS / TXS_PER_BLOCK + 1)), small(SMALL_TXS, vBlocks),
          large(LARGE_TXS, vBlocks)
    {
        RegisterWalletRPCCommands(table);
        ConnectWalletToRPC();
        SetMockTime(vBlocks.back()->GetBlockTime() + 60);
    }
    ~CCostSetup()
    {
        pwalletMain = nullptr;
        SetMockTime(0);
        UnloadBlockIndex();
    }

    // Other benchmarks start the signing context and keep it: a fresh one here, before the wallets make keys.
    static bool StartSigning()
    {
        ECC_Stop();
        ECC_Start();
        return true;
    }

    bool fSigning;
    std::vector<CBlockIndex*> vBlocks;
    CHistoryWallet small;
    CHistoryWallet large;
    CRPCTable table;
};

// Calls fnCall on the small and the large wallet in turn (each made the node's wallet for the call), the order
// flipping every iteration; fnAfter, untimed, undoes what a call left in the wallet it was given. strName names the
// call in an error.
template <typename Call, typename After>
void RunBothSizes(benchmark::State& state, CCostSetup& setup, const std::string& strName, Call fnCall, After fnAfter)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration dSmall{}, dLarge{};
    bool fSmallFirst = true;
    int64_t nCalls = 0;
    std::string strError;
    // One call each first, apart: it fills the key pool and makes the wallet's first look at its transactions
    // (counted as first_ms for the large wallet).
    double dMsFirst = 0;
    for (CHistoryWallet* pside : {&setup.small, &setup.large}) {
        pwalletMain = &pside->wallet;
        const Clock::time_point start = Clock::now();
        try {
            fnAfter(pside->wallet, fnCall(pside->wallet));
        } catch (...) {
        }
        dMsFirst = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    for (auto _ : state) {
        for (int nPass = 0; nPass < 2; nPass++) {
            CHistoryWallet& side = (nPass == 0) == fSmallFirst ? setup.small : setup.large;
            pwalletMain = &side.wallet;
            UniValue result;
            const Clock::time_point start = Clock::now();
            try {
                result = fnCall(side.wallet);
            } catch (const UniValue& error) {
                strError = error.write();
            } catch (const std::exception& e) {
                strError = e.what();
            }
            ((&side == &setup.small) ? dSmall : dLarge) += Clock::now() - start;
            if (!strError.empty()) break;
            fnAfter(side.wallet, result);
        }
        if (!strError.empty()) {
            state.SkipWithError((strName + " failed: " + strError).c_str());
            break;
        }
        fSmallFirst = !fSmallFirst;
        nCalls++;
    }
    pwalletMain = nullptr;
    if (nCalls == 0) return;
    const double dMsSmall = std::chrono::duration<double, std::milli>(dSmall).count() / nCalls;
    const double dMsLarge = std::chrono::duration<double, std::milli>(dLarge).count() / nCalls;
    state.counters["small_txs"] = SMALL_TXS;
    state.counters["large_txs"] = LARGE_TXS;
    state.counters["small_ms"] = dMsSmall;
    state.counters["large_ms"] = dMsLarge;
    state.counters["ratio"] = dMsLarge / dMsSmall;
    state.counters["first_ms"] = dMsFirst;
    double dLoad[1] = {0};
    if (getloadavg(dLoad, 1) == 1) state.counters["load1"] = dLoad[0];
}

// The same with one command of the table and its arguments.
template <typename After>
void RunBothSizes(benchmark::State& state, CCostSetup& setup, const std::string& strCommand, const UniValue& params,
                  After fnAfter)
{
    const CRPCCommand& command = *setup.table[strCommand];
    RunBothSizes(
        state, setup, strCommand, [&](CWallet&) { return command.call(params); }, fnAfter);
}

// Calls fnBody with the chain and wallets made for one benchmark, in a data directory of its own; skips the benchmark
// when they could not be built.
template <typename Body> void WithCostSetup(benchmark::State& state, Body fnBody)
{
    CBenchDataDir dir;
    CCostSetup setup;
    if (!setup.small.fOk || !setup.large.fOk) {
        state.SkipWithError("the history wallets were not built");
        return;
    }
    fnBody(setup);
}

// The arguments of sendtoaddress for a payment of 0.5 to a foreign key.
UniValue PaymentParams()
{
    CKey keyPayee;
    keyPayee.MakeNewKey(true);
    UniValue params(UniValue::VARR);
    params.push_back(EncodeDestination(keyPayee.GetPubKey().GetID()));
    params.push_back("0.5");
    params.push_back("");
    params.push_back("");
    params.push_back(false);
    return params;
}

void BM_WalletCostSendToAddress(benchmark::State& state)
{
    WithCostSetup(state, [&](CCostSetup& setup) {
        const UniValue params = PaymentParams();
        // The payment is taken out again, so that every call finds the wallet as it was built.
        RunBothSizes(state, setup, "sendtoaddress", params, [](CWallet& wallet, const UniValue& result) {
            LOCK2(cs_main, wallet.cs_walletData);
            wallet.EraseWalletTx(uint256S(result.get_str()));
        });
    });
}
BENCHMARK(BM_WalletCostSendToAddress)->Unit(benchmark::kMillisecond)->MinTime(SmokeRun() ? 0.001 : 3);

void BM_WalletCostGetWalletInfo(benchmark::State& state)
{
    WithCostSetup(state, [&](CCostSetup& setup) {
        RunBothSizes(state, setup, "getwalletinfo", UniValue(UniValue::VARR), [](CWallet&, const UniValue&) {});
    });
}
BENCHMARK(BM_WalletCostGetWalletInfo)->Unit(benchmark::kMillisecond)->MinTime(SmokeRun() ? 0.001 : 3);

// A call that leaves the wallet as it was, by command name and arguments given as JSON text.
void RunReadOnly(benchmark::State& state, const std::string& strCommand, const std::string& strParams)
{
    WithCostSetup(state, [&](CCostSetup& setup) {
        UniValue params(UniValue::VARR);
        params.read(strParams);
        RunBothSizes(state, setup, strCommand, params, [](CWallet&, const UniValue&) {});
    });
}

void BM_WalletCostListTransactions(benchmark::State& state) { RunReadOnly(state, "listtransactions", "[\"*\", 10]"); }
BENCHMARK(BM_WalletCostListTransactions)->Unit(benchmark::kMillisecond)->MinTime(SmokeRun() ? 0.001 : 3);

void BM_WalletCostListAddressGroupings(benchmark::State& state) { RunReadOnly(state, "listaddressgroupings", "[]"); }
BENCHMARK(BM_WalletCostListAddressGroupings)->Unit(benchmark::kMillisecond)->MinTime(SmokeRun() ? 0.001 : 3);

// listaddressgroupings after a payment, which adds a transaction and takes a change key from the pool (which makes
// a new one). Untimed before each: the previous payment is taken out, the groups read once as they stand then, and
// the payment made.
void BM_WalletCostListAddressGroupingsAfterPayment(benchmark::State& state)
{
    WithCostSetup(state, [&](CCostSetup& setup) {
        const CRPCCommand& send = *setup.table["sendtoaddress"];
        const UniValue params = PaymentParams();
        std::map<const CWallet*, uint256> mapPaid;
        RunBothSizes(state, setup, "listaddressgroupings", UniValue(UniValue::VARR),
                     [&](CWallet& wallet, const UniValue&) {
                         const auto it = mapPaid.find(&wallet);
                         if (it != mapPaid.end()) {
                             LOCK2(cs_main, wallet.cs_walletData);
                             wallet.EraseWalletTx(it->second);
                         }
                         wallet.GetAddressGroupings();
                         mapPaid[&wallet] = uint256S(send.call(params).get_str());
                     });
    });
}
BENCHMARK(BM_WalletCostListAddressGroupingsAfterPayment)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(SmokeRun() ? 0.001 : 3);

// The accounts commands need the accounting API switched on, which needs staking off.
class CAccountsOn
{
public:
    CAccountsOn()
    {
        ForceSetArg("-iknowaccountsarebroken", "1");
        ForceSetArg("-staking", "0");
    }
    ~CAccountsOn()
    {
        ForceSetArg("-iknowaccountsarebroken", "0");
        ForceSetArg("-staking", "1");
    }
};

void BM_WalletCostListAccounts(benchmark::State& state)
{
    CAccountsOn accounts;
    RunReadOnly(state, "listaccounts", "[1]");
}
BENCHMARK(BM_WalletCostListAccounts)->Unit(benchmark::kMillisecond)->MinTime(SmokeRun() ? 0.001 : 3);

void BM_WalletCostGetBalanceAll(benchmark::State& state) { RunReadOnly(state, "getbalance", "[\"*\", 1]"); }
BENCHMARK(BM_WalletCostGetBalanceAll)->Unit(benchmark::kMillisecond)->MinTime(SmokeRun() ? 0.001 : 3);

// What the periodic rebroadcast walks, through its command (the wallets do not broadcast, so nothing is sent).
void BM_WalletCostResend(benchmark::State& state) { RunReadOnly(state, "resendwallettransactions", "[]"); }
BENCHMARK(BM_WalletCostResend)->Unit(benchmark::kMillisecond)->MinTime(SmokeRun() ? 0.001 : 3);

} // namespace
