// The reference of the RPC load test: a libevent HTTP server on one thread that does the work the node does for
// each request and nothing else. It checks HTTP basic authentication against the node's user:password (the
// base64 decoded, then compared in constant time), parses the JSON-RPC request body with the JSON library the node
// uses (Debian's UniValue), and writes a JSON reply object with the request's id. Only "uptime" is known; it answers
// with the seconds since the server started. Usage: bare_evhttp <port> <file holding user:password>; listens on
// 127.0.0.1 only and stops on SIGTERM.
#include <event2/buffer.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/keyvalq_struct.h>
#include <univalue.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

namespace {

std::string strUserColonPass;
const time_t nStartTime = time(nullptr);

// Decodes standard base64; false on a character outside the alphabet or a torn tail.
bool DecodeBase64(const std::string& in, std::string& out)
{
    static const std::string ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.clear();
    unsigned int nBits = 0;
    int nHave = 0;
    size_t nEnd = in.size();
    while (nEnd > 0 && in[nEnd - 1] == '=')
        nEnd--;
    for (size_t i = 0; i < nEnd; i++) {
        const size_t nValue = ALPHABET.find(in[i]);
        if (nValue == std::string::npos) return false;
        nBits = (nBits << 6) | static_cast<unsigned int>(nValue);
        nHave += 6;
        if (nHave >= 8) {
            nHave -= 8;
            out.push_back(static_cast<char>((nBits >> nHave) & 0xff));
        }
    }
    return nHave < 6;
}

// Compares every byte whatever the first difference, so that the time taken says nothing about the secret.
bool TimingResistantEqual(const std::string& a, const std::string& b)
{
    if (b.empty()) return a.empty();
    unsigned char nDiff = static_cast<unsigned char>(a.size() != b.size());
    for (size_t i = 0; i < a.size(); i++)
        nDiff |= static_cast<unsigned char>(a[i] ^ b[i % b.size()]);
    return nDiff == 0;
}

bool Authorized(struct evhttp_request* req)
{
    const char* pszAuth = evhttp_find_header(evhttp_request_get_input_headers(req), "Authorization");
    if (pszAuth == nullptr || strncmp(pszAuth, "Basic ", 6) != 0) return false;
    std::string strUserPass;
    return DecodeBase64(pszAuth + 6, strUserPass) && TimingResistantEqual(strUserPass, strUserColonPass);
}

void Reply(struct evhttp_request* req, int nStatus, const std::string& strBody)
{
    evhttp_add_header(evhttp_request_get_output_headers(req), "Content-Type", "application/json");
    evbuffer_add(evhttp_request_get_output_buffer(req), strBody.data(), strBody.size());
    evhttp_send_reply(req, nStatus, nStatus == 200 ? "OK" : "Error", nullptr);
}

std::string ErrorReply(int nCode, const std::string& strMessage, const UniValue& id)
{
    UniValue error(UniValue::VOBJ);
    error.pushKV("code", nCode);
    error.pushKV("message", strMessage);
    UniValue reply(UniValue::VOBJ);
    reply.pushKV("result", NullUniValue);
    reply.pushKV("error", error);
    reply.pushKV("id", id);
    return reply.write() + "\n";
}

void OnRequest(struct evhttp_request* req, void*)
{
    if (!Authorized(req)) {
        evhttp_add_header(evhttp_request_get_output_headers(req), "WWW-Authenticate", "Basic realm=\"jsonrpc\"");
        evhttp_send_reply(req, 401, "Unauthorized", nullptr);
        return;
    }
    struct evbuffer* input = evhttp_request_get_input_buffer(req);
    std::string strBody(evbuffer_get_length(input), '\0');
    evbuffer_remove(input, &strBody[0], strBody.size());

    UniValue request;
    if (!request.read(strBody) || !request.isObject()) {
        Reply(req, 500, ErrorReply(-32700, "Parse error", NullUniValue));
        return;
    }
    const UniValue& id = find_value(request, "id");
    const UniValue& method = find_value(request, "method");
    if (!method.isStr() || method.get_str() != "uptime") {
        Reply(req, 404, ErrorReply(-32601, "Method not found", id));
        return;
    }
    UniValue reply(UniValue::VOBJ);
    reply.pushKV("result", static_cast<int64_t>(time(nullptr) - nStartTime));
    reply.pushKV("error", NullUniValue);
    reply.pushKV("id", id);
    Reply(req, 200, reply.write() + "\n");
}

void OnSignal(evutil_socket_t, short, void* base) { event_base_loopbreak(static_cast<struct event_base*>(base)); }

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s <port> <file holding user:password>\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[2]);
    if (!std::getline(file, strUserColonPass) || strUserColonPass.find(':') == std::string::npos) {
        fprintf(stderr, "%s: no user:password line\n", argv[2]);
        return 2;
    }
    struct event_base* base = event_base_new();
    struct evhttp* http = evhttp_new(base);
    evhttp_set_gencb(http, OnRequest, nullptr);
    if (evhttp_bind_socket(http, "127.0.0.1", static_cast<ev_uint16_t>(atoi(argv[1]))) != 0) {
        fprintf(stderr, "cannot bind 127.0.0.1:%s\n", argv[1]);
        return 1;
    }
    struct event* sigterm = evsignal_new(base, SIGTERM, OnSignal, base);
    event_add(sigterm, nullptr);
    event_base_dispatch(base);
    event_free(sigterm);
    evhttp_free(http);
    event_base_free(base);
    return 0;
}
