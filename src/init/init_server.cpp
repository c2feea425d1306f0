#include "init/init_server.h"

#include "init/init_wallet.h"
#include "node/validation.h"
#include "node/warnings.h"
#include "rpc/httprpc.h"
#include "rpc/httpserver.h"
#include "rpc/protocol.h"
#include "rpc/register.h"
#include "rpc/rest.h"
#include "rpc/rpcwallet.h"
#include "rpc/server.h"
#include "util/logging.h"
#include "util/translation.h"
#include "util/ui_interface.h"
#include "util/util.h"

void OnRPCPreCommand(const CRPCCommand& cmd)
{
    // Runs before every call: the warnings, which take cs_main, are looked up only for a command that safe mode can
    // refuse.
    if (cmd.okSafeMode || GetBoolArg("-disablesafemode")) return;
    const std::string strWarning = GetWarnings("rpc");
    if (!strWarning.empty()) throw JSONRPCError(RPCERR_SAFE_MODE, std::string("Safe mode: ") + strWarning);
}

void OnRPCStopped()
{
    // Taking the waiters' lock first means no long poll is between its test of the server and its wait.
    {
        LOCK(csBestBlock);
    }
    cvBlockChange.notify_all();
    LogPrint("rpc", "RPC stopped.\n");
}

void RegisterRPCCommands()
{
    RPCServer::OnStopped(&OnRPCStopped);
    RPCServer::OnPreCommand(&OnRPCPreCommand);
    // The command set is fixed before the server runs; the table refuses rows afterwards.
    RegisterAllCoreRPCCommands(tableRPC);
    if (!GetBoolArg("-disablewallet")) RegisterWalletRPCCommands(tableRPC);
    ConnectWalletToRPC();
}

bool AppInitServers()
{
    if (!InitHTTPServer()) return false;
    if (!StartRPC()) return false;
    if (!StartHTTPRPC()) return false;
    if (GetBoolArg("-rest") && !StartREST()) return false;
    if (!StartHTTPServer()) return false;
    return true;
}

bool StartServers()
{
    uiInterface.InitMessage.connect(SetRPCWarmupStatus);
    if (!AppInitServers()) return InitError(_("Unable to start HTTP server. See debug log for details."));
    return true;
}

void InterruptServers()
{
    InterruptHTTPServer();
    InterruptHTTPRPC();
    InterruptRPC();
    InterruptREST();
}

void StopServers()
{
    StopHTTPRPC();
    StopREST();
    StopRPC();
    StopHTTPServer();
}
