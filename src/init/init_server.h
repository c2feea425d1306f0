// The start-up and shutdown steps of the servers other programs talk to: the HTTP server, JSON-RPC over HTTP, the
// RPC core and REST, with the two hooks start-up attaches to the RPC server (safe mode and the stop notice). Called
// by AppInit2, Interrupt and Shutdown on the start-up thread.
#ifndef CORVANE_INIT_INIT_SERVER_H
#define CORVANE_INIT_INIT_SERVER_H

class CRPCCommand;

// Refuses a command that is not allowed in safe mode while the node warns about its chain (unless -disablesafemode).
void OnRPCPreCommand(const CRPCCommand& cmd);
// Wakes the threads waiting for a new block when RPC stops.
void OnRPCStopped();

// Registers the commands (the wallet's unless -disablewallet) and connects the command and stop hooks, whether or
// not a server will run: the graphical wallet's console runs the same commands through the same table. Once, at
// start-up, before any server starts.
void RegisterRPCCommands();
// Starts the HTTP server, RPC, JSON-RPC over HTTP and (with -rest) REST, in that order; false at the first that
// fails. The commands and hooks are registered before (RegisterRPCCommands), so they stay whatever fails.
bool AppInitServers();
// With -server: makes every start-up progress message the warm-up status, then AppInitServers; false after an
// InitError when a server does not start.
bool StartServers();
// Stops the servers taking work, in the order the HTTP server first; does not wait.
void InterruptServers();
// Stops JSON-RPC over HTTP, REST, RPC and the HTTP server, in that order; safe after any part of the start.
void StopServers();

#endif // CORVANE_INIT_INIT_SERVER_H
