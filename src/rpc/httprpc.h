// JSON-RPC over HTTP: the credentials (cookie, -rpcuser/-rpcpassword, -rpcauth), the handler of "/" that
// authenticates each call with HTTP Basic authentication and runs it through the command table, and the RPC timer
// factory on the HTTP event loop. Started and stopped by the start-up thread; the handler runs on the HTTP workers.
#ifndef CORVANE_RPC_HTTPRPC_H
#define CORVANE_RPC_HTTPRPC_H

#include <string>

class UniValue;

// Sets up the credentials (writing the cookie when no -rpcpassword is set), registers the handler and installs the
// timer factory. False when the cookie cannot be written.
bool StartHTTPRPC();
void InterruptHTTPRPC();
// Removes the handler and the timer factory, and the cookie file this run wrote.
void StopHTTPRPC();

// Whether the value of an Authorization header names the configured credentials or an -rpcauth entry.
bool RPCAuthorized(const std::string& strAuth);
// Compares a candidate with a reference in time that depends on the lengths only, not on where they differ.
bool TimingResistantEqual(const std::string& a, const std::string& b);

// Runs a JSON-RPC body (one request or a batch) and returns the reply text with its HTTP status. The body and the
// parsed request may carry a wallet passphrase: both are overwritten with zeros before this returns.
std::string ExecuteJSONRPCBody(std::string& strBody, int& nStatus);
// Overwrites every key and string or number text of a JSON tree with zeros, in place.
void WipeJSONStrings(UniValue& value);

#endif // CORVANE_RPC_HTTPRPC_H
