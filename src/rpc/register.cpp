#include "rpc/register.h"

#include "rpc/blockchain.h"
#include "rpc/rawtransaction.h"
#include "rpc/server.h"

void RegisterAllCoreRPCCommands(CRPCTable& t)
{
    RegisterBlockchainRPCCommands(t);
    RegisterRawTransactionRPCCommands(t);
}
