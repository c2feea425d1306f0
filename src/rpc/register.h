// The node's command families and the one call start-up makes to put them all into a command table before the
// server starts. Each family has its own registration function next to its handlers.
#ifndef CORVANE_RPC_REGISTER_H
#define CORVANE_RPC_REGISTER_H

class CRPCTable;

// Appends every node command family in the fixed order: block chain, network, miscellaneous, mining, raw
// transactions. Rows whose name is already in the table, and every row once the server runs, are skipped.
void RegisterAllCoreRPCCommands(CRPCTable& tableRPC);

#endif // CORVANE_RPC_REGISTER_H
