// The read-only REST interface under "/rest/": transactions, blocks, headers, chain and memory-pool summaries and the
// unspent state of given outputs, in binary, hex or JSON. Unauthenticated: requests pass the HTTP server's allow list
// only. Handlers run on the HTTP workers, several at once; every one first checks the RPC warm-up.
#ifndef CORVANE_RPC_REST_H
#define CORVANE_RPC_REST_H

#include <string>

static const bool DEFAULT_REST_ENABLE = false;
// The most outpoints one getutxos request may ask for.
static const size_t MAX_GETUTXOS_OUTPOINTS = 15;

enum RestDataFormat {
    RF_UNDEF,
    RF_BINARY,
    RF_HEX,
    RF_JSON,
};

// Registers the handlers with the HTTP server; before it starts.
bool StartREST();
void InterruptREST();
// Unregisters them; harmless when they never were.
void StopREST();

// Splits "<param>.<suffix>" at the last dot: a known suffix gives its format and the text before the dot; an
// unknown one gives RF_UNDEF with the whole text.
RestDataFormat ParseDataFormat(std::string& param, const std::string& strReq);
// ".bin, .hex, .json"
std::string AvailableDataFormatsString();

#endif // CORVANE_RPC_REST_H
