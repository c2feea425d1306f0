// The network commands: peer and traffic reports, added nodes, disconnection and the ban list. They read and steer
// the peer-to-peer layer only through its own locked operations; none of them keeps state of its own.
#ifndef CORVANE_RPC_NET_H
#define CORVANE_RPC_NET_H

class CRPCTable;

// Adds the network commands to the table (before the server starts; names already present keep their rows).
void RegisterNetRPCCommands(CRPCTable& t);

#endif // CORVANE_RPC_NET_H
