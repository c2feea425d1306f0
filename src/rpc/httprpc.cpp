#include "rpc/httprpc.h"

#include "crypto/hmac_sha256.h"
#include "net/netaddress.h"
#include "rpc/httpserver.h"
#include "rpc/jsonbatch.h"
#include "rpc/protocol.h"
#include "rpc/server.h"
#include "support/cleanse.h"
#include "util/logging.h"
#include "util/translation.h"
#include "util/ui_interface.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <boost/algorithm/string.hpp>

#include <cassert>
#include <memory>
#include <vector>

#include <univalue.h>

namespace {

const char* const WWW_AUTH_HEADER_DATA = "Basic realm=\"jsonrpc\"";

// A timer on the HTTP event loop; destroying it cancels the event if it has not fired.
class HTTPRPCTimer : public RPCTimerBase
{
public:
    HTTPRPCTimer(struct event_base* eventBase, std::function<void()>& func, int64_t millis) : ev(eventBase, false, func)
    {
        const int64_t nMicros = millis * 1000;
        ev.trigger(&nMicros);
    }

private:
    HTTPEvent ev;
};

class HTTPRPCTimerInterface : public RPCTimerInterface
{
public:
    explicit HTTPRPCTimerInterface(struct event_base* baseIn) : base(baseIn) {}
    const char* Name() override { return "HTTP"; }
    RPCTimerBase* NewTimer(std::function<void()>& func, int64_t millis) override
    {
        return new HTTPRPCTimer(base, func, millis);
    }

private:
    struct event_base* base;
};

// Set by StartHTTPRPC before the HTTP server starts and not changed while it runs, so the workers read them
// without a lock.
std::string strRPCUserColonPass;
bool fCookieWritten = false;
std::unique_ptr<HTTPRPCTimerInterface> httpRPCTimerInterface;

void WipeString(std::string& str)
{
    if (!str.empty()) memory_cleanse(&str[0], str.size());
}

// Whether "user:password" matches one -rpcauth entry "user:salt$hash", hash being the lower-case hex of
// HMAC-SHA256(key = salt, message = password).
bool MultiUserAuthorized(const std::string& strUserPass)
{
    const size_t nColon = strUserPass.find(':');
    if (nColon == std::string::npos) return false;
    const std::string strUser = strUserPass.substr(0, nColon);
    std::string strPass = strUserPass.substr(nColon + 1);

    bool fAuthorized = false;
    for (const std::string& strRPCAuth : GetArgs("-rpcauth")) {
        std::vector<std::string> vFields;
        boost::split(vFields, strRPCAuth, boost::is_any_of(":$"));
        if (vFields.size() != 3) continue;
        if (!TimingResistantEqual(strUser, vFields[0])) continue;

        const std::string& strSalt = vFields[1];
        unsigned char out[CHMAC_SHA256::OUTPUT_SIZE];
        CHMAC_SHA256(reinterpret_cast<const unsigned char*>(strSalt.data()), strSalt.size())
            .Write(reinterpret_cast<const unsigned char*>(strPass.data()), strPass.size())
            .Finalize(out);
        const std::string strHashFromPass = HexStr(out, out + sizeof(out));
        if (TimingResistantEqual(strHashFromPass, vFields[2])) {
            fAuthorized = true;
            break;
        }
    }
    WipeString(strPass);
    return fAuthorized;
}

int ErrorStatus(const UniValue& objError)
{
    const int code = find_value(objError, "code").get_int();
    if (code == RPCERR_INVALID_REQUEST) return HTTP_STATUS_BAD_REQUEST;
    if (code == RPCERR_METHOD_NOT_FOUND) return HTTP_STATUS_NOT_FOUND;
    return HTTP_STATUS_INTERNAL_SERVER_ERROR;
}

bool HTTPReq_JSONRPC(HTTPRequest* req, const std::string&)
{
    if (req->GetRequestMethod() != HTTPRequest::POST) {
        req->WriteReply(HTTP_STATUS_BAD_METHOD, "JSONRPC server handles only POST requests");
        return false;
    }
    const std::pair<bool, std::string> authHeader = req->GetHeader("authorization");
    if (!authHeader.first) {
        req->WriteHeader("WWW-Authenticate", WWW_AUTH_HEADER_DATA);
        req->WriteReply(HTTP_STATUS_UNAUTHORIZED);
        return false;
    }
    if (!RPCAuthorized(authHeader.second)) {
        LogPrintf("ThreadRPCServer incorrect password attempt from %s\n", req->GetPeer().ToString());
        // Slows down guessing; blocks only the worker serving this request.
        MilliSleep(250);
        req->WriteHeader("WWW-Authenticate", WWW_AUTH_HEADER_DATA);
        req->WriteReply(HTTP_STATUS_UNAUTHORIZED);
        return false;
    }

    std::string strBody = req->ReadBody();
    int nStatus = HTTP_STATUS_OK;
    std::string strReply = ExecuteJSONRPCBody(strBody, nStatus);
    // The body (zeroed by now) may be as large as the reply: it goes before the reply is handed over.
    std::string().swap(strBody);
    req->WriteHeader("Content-Type", "application/json");
    req->WriteReply(nStatus, std::move(strReply));
    return nStatus == HTTP_STATUS_OK;
}

// Reads one batch element as the only element of an array of its own, "[" element "]": the JSON library then sees
// it in the context the whole batch gave it (what may follow a number, the nesting depth), so the elements of a
// body all read exactly when the body read whole would. The element is valWrapped[0]; strScratch holds its text.
bool ReadBatchElement(const char* p, size_t n, std::string& strScratch, UniValue& valWrapped)
{
    strScratch.assign(1, '[');
    strScratch.append(p, n);
    strScratch.push_back(']');
    return valWrapped.read(strScratch);
}

// A batch run element by element from its text, its replies written straight into the reply text: the trees of a
// large batch and of its replies cost many times the body, and only one element is ever needed at a time. Every
// element is read once before any runs, so that a body that is no JSON runs nothing and is refused as a whole.
std::string ExecuteJSONRPCBatch(const std::string& strBody)
{
    std::string strScratch;
    const bool fValid = ForEachJSONArrayElement(strBody, [&](const char* p, size_t n) {
        UniValue valWrapped;
        const bool fRead = ReadBatchElement(p, n, strScratch, valWrapped);
        WipeJSONStrings(valWrapped);
        return fRead;
    });
    // Replies are about as long as their requests; the unused rest of a large reservation is mapped but never
    // touched, so it costs no memory, while growing by doubling would hold the old and the new copy at once.
    std::string strReply = "[";
    if (fValid) {
        strReply.reserve(strBody.size());
        ForEachJSONArrayElement(strBody, [&](const char* p, size_t n) {
            UniValue valWrapped;
            ReadBatchElement(p, n, strScratch, valWrapped);
            if (strReply.size() > 1) strReply += ',';
            strReply += JSONRPCExecOne(valWrapped[0]);
            WipeJSONStrings(valWrapped);
            return true;
        });
    }
    strScratch.resize(strScratch.capacity());
    WipeString(strScratch);
    if (!fValid) throw JSONRPCError(RPCERR_PARSE, "Parse error");
    // Appended in place: "strReply + ..." would copy the whole reply once more.
    strReply += "]\n";
    return strReply;
}

} // namespace

bool TimingResistantEqual(const std::string& a, const std::string& b)
{
    if (b.empty()) return a.empty();
    size_t accumulator = a.size() ^ b.size();
    for (size_t i = 0; i < a.size(); i++)
        accumulator |= static_cast<unsigned char>(a[i] ^ b[i % b.size()]);
    return accumulator == 0;
}

bool RPCAuthorized(const std::string& strAuth)
{
    if (strRPCUserColonPass.empty()) return false;
    if (strAuth.substr(0, 6) != "Basic ") return false;
    std::string strUserPass64 = strAuth.substr(6);
    boost::trim(strUserPass64);
    std::string strUserPass = DecodeBase64(strUserPass64);
    WipeString(strUserPass64);

    const bool fAuthorized = TimingResistantEqual(strUserPass, strRPCUserColonPass) || MultiUserAuthorized(strUserPass);
    WipeString(strUserPass);
    return fAuthorized;
}

void WipeJSONStrings(UniValue& value)
{
    // The tree's own members are not const; only UniValue's accessors are.
    WipeString(const_cast<std::string&>(value.getValStr()));
    if (value.isObject())
        for (const std::string& strKey : value.getKeys())
            WipeString(const_cast<std::string&>(strKey));
    if (value.isObject() || value.isArray())
        for (const UniValue& child : value.getValues())
            WipeJSONStrings(const_cast<UniValue&>(child));
}

std::string ExecuteJSONRPCBody(std::string& strBody, int& nStatus)
{
    JSONRequest jreq;
    UniValue valRequest;
    std::string strReply;
    try {
        if (IsJSONArrayText(strBody)) {
            strReply = ExecuteJSONRPCBatch(strBody);
        } else if (!valRequest.read(strBody)) {
            throw JSONRPCError(RPCERR_PARSE, "Parse error");
        } else if (valRequest.isObject()) {
            jreq.parse(valRequest);
            const UniValue result = tableRPC.execute(jreq.strMethod, jreq.params);
            strReply = JSONRPCReply(result, NullUniValue, jreq.id);
        } else {
            throw JSONRPCError(RPCERR_PARSE, "Top-level object parse error");
        }
        nStatus = HTTP_STATUS_OK;
    } catch (const UniValue& objError) {
        nStatus = ErrorStatus(objError);
        strReply = JSONRPCReply(NullUniValue, objError, jreq.id);
    } catch (const std::exception& e) {
        const UniValue objError = JSONRPCError(RPCERR_PARSE, e.what());
        nStatus = ErrorStatus(objError);
        strReply = JSONRPCReply(NullUniValue, objError, jreq.id);
    }
    // A wallet passphrase may stand in the body; the copies this function holds go before the memory is freed.
    WipeJSONStrings(valRequest);
    WipeJSONStrings(jreq.params);
    WipeString(strBody);
    return strReply;
}

bool StartHTTPRPC()
{
    LogPrint("rpc", "Starting HTTP RPC server\n");
    if (GetArg("-rpcpassword").empty()) {
        LogPrintf("No rpcpassword set - using random cookie authentication\n");
        if (!GenerateAuthCookie(&strRPCUserColonPass)) {
            uiInterface.ThreadSafeMessageBox(_("Error: A fatal internal error occurred, see debug.log for details"), "",
                                             CClientUIInterface::MSG_ERROR);
            return false;
        }
        fCookieWritten = true;
    } else {
        LogPrintf("Config options rpcuser and rpcpassword will soon be deprecated. Locally-run instances may remove "
                  "rpcuser to use cookie-based auth, or may be replaced with rpcauth. Please see share/rpcuser for "
                  "rpcauth auth generation.\n");
        strRPCUserColonPass = GetArg("-rpcuser") + ":" + GetArg("-rpcpassword");
    }

    RegisterHTTPHandler("/", true, HTTPReq_JSONRPC);

    assert(EventBase());
    httpRPCTimerInterface.reset(new HTTPRPCTimerInterface(EventBase()));
    RPCSetTimerInterface(httpRPCTimerInterface.get());
    return true;
}

void InterruptHTTPRPC() { LogPrint("rpc", "Interrupting HTTP RPC server\n"); }

void StopHTTPRPC()
{
    LogPrint("rpc", "Stopping HTTP RPC server\n");
    UnregisterHTTPHandler("/", true);
    if (httpRPCTimerInterface) {
        RPCUnsetTimerInterface(httpRPCTimerInterface.get());
        httpRPCTimerInterface.reset();
    }
    // The password of a stopped node is of no use; a stale file would only mislead a client.
    if (fCookieWritten) {
        DeleteAuthCookie();
        fCookieWritten = false;
    }
}
