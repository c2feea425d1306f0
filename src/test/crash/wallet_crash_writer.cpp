// A wallet under load, for the crash tests: opens (or creates) wallet.dat in a data directory and then, until it
// is killed, hands out keys from the pool, receives payments to them and spends what it received, each through
// the wallet's ordinary calls. Only once the wallet has reported a step done does it print what the step made:
// "key <public key hex>" for a key handed out for good, "tx <txid>" for a recorded transaction.
//
// usage: wallet_crash_writer DATADIR SEED
// Exit codes other than death by signal: 2 the wallet does not load, 3 a step the wallet reported failed.
#include "consensus/chainparams.h"
#include "primitives/key.h"
#include "primitives/transaction.h"
#include "script/standard.h"
#include "util/chainparamsbase.h"
#include "util/logging.h"
#include "util/sync.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

std::mt19937_64 rng;

[[noreturn]] void Fail(int nCode, const std::string& strWhat)
{
    fprintf(stderr, "wallet_crash_writer: %s\n", strWhat.c_str());
    _exit(nCode);
}

void Report(const char* pszKind, const std::string& strValue)
{
    printf("%s %s\n", pszKind, strValue.c_str());
    fflush(stdout);
}

// A key handed out for good, as a payment address would be.
CPubKey HandOutKey(CWallet& wallet)
{
    CReserveKey reservekey(&wallet);
    CPubKey pubkey;
    if (!reservekey.GetReservedKey(pubkey)) Fail(3, "the key pool is empty");
    reservekey.KeepKey();
    Report("key", HexStr(pubkey.begin(), pubkey.end()));
    return pubkey;
}

// A payment from outside to the key, seen by the wallet as if relayed to it.
CTransaction Receive(CWallet& wallet, const CPubKey& pubkey)
{
    CMutableTransaction mtx;
    mtx.nVersion = 1;
    uint256 hashPrev;
    for (unsigned char& ch : hashPrev)
        ch = rng();
    mtx.vin.emplace_back(COutPoint(hashPrev, rng() % 4), CScript() << OP_1);
    mtx.vout.emplace_back(1000000 + rng() % 100000000, GetScriptForDestination(pubkey.GetID()));
    const CTransaction tx(mtx);
    {
        LOCK(cs_main);
        if (!wallet.AddToWalletIfInvolvingMe(tx, nullptr, true)) Fail(3, "payment not recorded: " + tx.ToString());
    }
    Report("tx", tx.GetHash().GetHex());
    return tx;
}

// Spends the received output to an outside script with change to a reserved key, committed the way a payment
// from this wallet is.
void Send(CWallet& wallet, const CTransaction& txFrom)
{
    CReserveKey reservekey(&wallet);
    CPubKey change;
    if (!reservekey.GetReservedKey(change)) Fail(3, "the key pool is empty");
    CMutableTransaction mtx;
    mtx.nVersion = 1;
    mtx.vin.emplace_back(COutPoint(txFrom.GetHash(), 0), CScript() << OP_1);
    const CAmount nValue = txFrom.vout[0].nValue;
    mtx.vout.emplace_back(nValue / 3, CScript() << OP_1);
    mtx.vout.emplace_back(nValue - nValue / 3 - 10000, GetScriptForDestination(change.GetID()));
    CWalletTx wtx(&wallet, CTransaction(mtx));
    wtx.fCreatedHere = true;
    if (!wallet.CommitTransaction(wtx, reservekey)) Fail(3, "commit failed: " + wtx.ToString());
    Report("tx", wtx.GetHash().GetHex());
    Report("key", HexStr(change.begin(), change.end()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) Fail(1, "usage: wallet_crash_writer DATADIR SEED");
    rng.seed(strtoull(argv[2], nullptr, 10));
    fPrintToDebugLog = false;
    fPrintToConsole = false;
    ForceSetArg("-datadir", argv[1]);
    ForceSetArg("-keypool", std::to_string(1 + rng() % 20));
    SelectParams(CBaseChainParams::REGTEST);
    ECC_Start();
    ECCVerifyHandle verifyHandle;

    {
        CWalletDB create("wallet.dat", "cr+");
    }
    CWallet wallet("wallet.dat");
    bool fFirstRun = true;
    const int nLoad = wallet.LoadWallet(fFirstRun);
    if (nLoad != WALLET_LOAD_OK) Fail(2, "load result " + std::to_string(nLoad));
    if (fFirstRun) {
        wallet.SetMinVersion(WALLET_FEATURE_HD);
        wallet.SetMaxVersion(WALLET_FEATURE_HD);
        const CPubKey master = wallet.GenerateNewHDMasterKey();
        if (!wallet.SetHDMasterKey(master)) Fail(3, "HD master key not recorded");
    }
    while (true) {
        const CTransaction tx = Receive(wallet, HandOutKey(wallet));
        if (rng() % 2 == 0) Send(wallet, tx);
    }
}
