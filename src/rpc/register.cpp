/*
 * Passes one table to five registration functions in turn; an earlier family keeps a name that a
 * later one repeats.
 */
#include "rpc/register.h"

#include "rpc/blockchain.h"
#include "rpc/mining.h"
#include "rpc/misc.h"
#include "rpc/net.h"
#include "rpc/rawtransaction.h"
#include "rpc/server.h"

void RegisterAllCoreRPCCommands(CRPCTable& t)
{
    RegisterBlockchainRPCCommands(t);
    RegisterNetRPCCommands(t);
    RegisterMiscRPCCommands(t);
    RegisterMiningRPCCommands(t);
    RegisterRawTransactionRPCCommands(t);
}
