// The wire form of the JSON-RPC interface: request, reply and error objects, the numeric error codes the command
// handlers raise, and the authentication cookie that lets a local client log in without a configured password.
// Stateless builders over UniValue and file operations on the cookie; any thread may call them.
#ifndef CORVANE_RPC_PROTOCOL_H
#define CORVANE_RPC_PROTOCOL_H

#include <boost/filesystem/path.hpp>

#include <string>

#include <univalue.h>

// The codes of JSON-RPC error objects; the node raises these and no others.
enum JSONRPCErrorCode {
    RPCERR_MISC = -1,
    RPCERR_SAFE_MODE = -2,
    RPCERR_TYPE = -3,
    RPCERR_WALLET = -4,
    RPCERR_INVALID_ADDRESS_OR_KEY = -5,
    RPCERR_INSUFFICIENT_FUNDS = -6,
    RPCERR_OUT_OF_MEMORY = -7,
    RPCERR_INVALID_PARAMETER = -8,
    RPCERR_NOT_CONNECTED = -9,
    RPCERR_IN_INITIAL_DOWNLOAD = -10,
    RPCERR_INVALID_ACCOUNT_NAME = -11,
    RPCERR_KEYPOOL_EMPTY = -12,
    RPCERR_WALLET_LOCKED = -13,
    RPCERR_PASSPHRASE_INCORRECT = -14,
    RPCERR_WRONG_ENCRYPTION_STATE = -15,
    RPCERR_ENCRYPTION_FAILED = -16,
    RPCERR_DATABASE = -20,
    RPCERR_DESERIALIZATION = -22,
    RPCERR_NODE_ALREADY_ADDED = -23,
    RPCERR_NODE_NOT_ADDED = -24,
    RPCERR_VERIFY = -25,
    RPCERR_TX_REJECTED = -26,
    RPCERR_TX_ALREADY_IN_CHAIN = -27,
    RPCERR_IN_WARMUP = -28,
    RPCERR_NODE_NOT_CONNECTED = -29,
    RPCERR_INVALID_REQUEST = -32600,
    RPCERR_METHOD_NOT_FOUND = -32601,
    RPCERR_INTERNAL = -32603,
    RPCERR_PARSE = -32700,
};

// {"code": code, "message": message}. Errors travel as thrown objects of this form.
UniValue JSONRPCError(int code, const std::string& message);
// {"result", "error", "id"}, with "result" null whenever the error is not null.
UniValue JSONRPCReplyObj(const UniValue& result, const UniValue& error, const UniValue& id);
// The reply object written compactly, followed by a line-feed.
std::string JSONRPCReply(const UniValue& result, const UniValue& error, const UniValue& id);
// {"method", "params", "id"} written compactly with a line-feed: a request as the node accepts it.
std::string JSONRPCRequest(const std::string& strMethod, const UniValue& params, const UniValue& id);

// The user name of cookie authentication and the default file name.
extern const char* const COOKIEAUTH_USER;
extern const char* const COOKIEAUTH_FILE;

// -rpccookiefile as given when it is absolute, else below the network's data directory.
boost::filesystem::path GetAuthCookieFile();
// Writes a fresh cookie "__cookie__:<64 hex digits>" and, when pstrCookie is given, stores it there. The file is
// made owner-only under a temporary name (never through a symbolic link) and renamed over the old one, so no other
// user can read it at any moment and a planted link cannot redirect the write. False when it cannot be written.
bool GenerateAuthCookie(std::string* pstrCookie);
// Reads the cookie's first line back, as a client does; false when the file cannot be opened.
bool GetAuthCookie(std::string* pstrCookie);
// Removes the cookie file; a missing file is no failure, other failures are logged.
void DeleteAuthCookie();

#endif // CORVANE_RPC_PROTOCOL_H
