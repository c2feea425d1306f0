/*
 * Runs the wallet's life from options to deletion through CWallet and the shared pwalletMain.
 * LoadWallet settles that pointer, and StartWallet and FlushWallet then test it for null instead
 * of reading -disablewallet again.
 */
#include "init/init_wallet.h"

#include "rpc/server.h"
#include "util/logging.h"
#include "util/threadutil.h"
#include "util/util.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

bool InitWalletOptions() { return CWallet::ParameterInteraction(); }

bool VerifyWallet()
{
    if (GetBoolArg("-disablewallet")) return true;
    return CWallet::Verify();
}

bool LoadWallet()
{
    if (GetBoolArg("-disablewallet")) {
        pwalletMain = nullptr;
        LogPrintf("Wallet disabled!\n");
        return true;
    }
    // A load that reports success but leaves no wallet fails too, since the lines below
    // dereference pwalletMain.
    if (!CWallet::InitLoadWallet() || !pwalletMain) return false;
    LogPrintf("setKeyPool.size() = %u\n", pwalletMain->CountPoolKeys());
    LOCK(pwalletMain->cs_walletData);
    LogPrintf("mapWallet.size() = %u\n", pwalletMain->Txs().Txs().size());
    return true;
}

void StartWallet(boost::thread_group& threadGroup)
{
    if (!pwalletMain) return;
    pwalletMain->ReacceptAtStartup();
    const std::string strFile = pwalletMain->GetWalletFileName();
    // The name is captured by value because the thread outlives this function's locals.
    threadGroup.create_thread([strFile] { TraceThread("wallet", [strFile] { ThreadFlushWalletDB(strFile); }); });
}

void FlushWallet(bool fShutdown)
{
    if (pwalletMain) CWallet::Flush(fShutdown);
}

void ConnectWalletToRPC()
{
    // pwalletMain is read inside the lambda, so connecting before the wallet is loaded works.
    RPCSetWalletSource([]() -> CWallet* { return pwalletMain; });
}

void DeleteWallet()
{
    StopWalletNotify();
    CWallet::UnloadMainWallet();
}
