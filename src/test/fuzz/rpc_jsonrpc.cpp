// A JSON-RPC body, single request or batch, as the HTTP handler passes it on once the caller is authenticated:
// parsed, dispatched through the command table (the built-in commands plus a few stubs) and answered. Every body
// gets a JSON reply, a batch one reply per element.
#include "test/fuzz/fuzz.h"

#include "rpc/httprpc.h"
#include "rpc/protocol.h"
#include "rpc/server.h"

#include <univalue.h>

#include <stdexcept>

namespace {

UniValue echo(const UniValue& params) { return params; }

UniValue fail(const UniValue& params)
{
    if (params.size() == 1 && params[0].isStr()) throw std::runtime_error(params[0].get_str());
    throw JSONRPCError(RPCERR_INVALID_PARAMETER, "fail");
}

const CRPCCommand vStubCommands[] = {
    {"test", "echo", true, &echo, " ...", "Returns its parameters.", {}, "", "", nullptr, nullptr, nullptr, true},
    {"test", "fail", true, &fail, " ( \"message\" )", "Fails.", {{"message", UniValue::VNULL, false}}},
};

// Whether running the request again must give the same reply: the stubs and requests that reach no command do; a
// built-in command may answer from the clock or the process's state (uptime, memory), which moves between two runs.
bool IsRepeatable(const UniValue& request)
{
    if (!request.isObject()) return true;
    const UniValue& method = find_value(request, "method");
    if (!method.isStr()) return true;
    const std::string& strMethod = method.get_str();
    return strMethod == "echo" || strMethod == "fail" || tableRPC[strMethod] == nullptr;
}

} // namespace

static void Initialize()
{
    for (const CRPCCommand& cmd : vStubCommands)
        tableRPC.appendCommand(cmd.name, &cmd);
    SetRPCWarmupFinished();
}

FUZZ_TARGET_INIT(rpc_jsonrpc, Initialize)
{
    std::string strBody = fuzz::ToString(data, size);
    UniValue valRequest;
    const bool fParsed = valRequest.read(strBody);

    int nStatus = 0;
    const std::string strReply = ExecuteJSONRPCBody(strBody, nStatus);
    FUZZ_ASSERT(nStatus == 200 || nStatus == 400 || nStatus == 404 || nStatus == 500);
    UniValue valReply;
    FUZZ_ASSERT(valReply.read(strReply));
    if (fParsed && valRequest.isArray()) {
        FUZZ_ASSERT(valReply.isArray());
        FUZZ_ASSERT(valReply.size() == valRequest.size());
        // A batch runs element by element from its text; each reply is the one of the element read in the whole tree.
        for (size_t i = 0; i < valRequest.size(); i++)
            if (IsRepeatable(valRequest[i])) FUZZ_ASSERT(valReply[i].write() == JSONRPCExecOne(valRequest[i]));
    } else {
        FUZZ_ASSERT(valReply.isObject());
    }
    // A body the reader refuses whole is refused whole, however its batch elements would read alone.
    if (!fParsed)
        FUZZ_ASSERT(nStatus == 500 && find_value(find_value(valReply, "error"), "message").get_str() == "Parse error");
}
