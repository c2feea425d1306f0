// Destinations as cash addresses: a version byte naming the type and the hash length, then the
// hash, packed into the 5-bit values of the cash-address codec under the network's prefix. Pure
// functions of their arguments and the constant chain parameters; any thread may call them.
#ifndef CORVANE_KEY_CASHADDRENC_H
#define CORVANE_KEY_CASHADDRENC_H

#include "script/standard.h"

#include <cstdint>
#include <string>
#include <vector>

class CChainParams;

// Types of the version byte; other values decode but name no destination.
enum CashAddrType : uint8_t {
    PUBKEY_TYPE = 0,
    SCRIPT_TYPE = 1,
};

struct CashAddrContent {
    uint8_t type = PUBKEY_TYPE;
    // Empty when the text was rejected.
    std::vector<uint8_t> hash;
};

// Key and script hashes of 20 bytes under the network's prefix; the empty text for
// CNoDestination.
std::string EncodeCashAddr(const CTxDestination& dest, const CChainParams& params);

// CNoDestination for a rejected text and for content that names no destination.
CTxDestination DecodeCashAddr(const std::string& strAddr, const CChainParams& params);

// The type and hash of a text carrying exactly the network's prefix (or none).
CashAddrContent DecodeCashAddrContent(const std::string& strAddr, const CChainParams& params);

// A key or script identifier for a 20-byte hash of type 0 or 1, else CNoDestination.
CTxDestination DecodeCashAddrDestination(const CashAddrContent& content);

#endif // CORVANE_KEY_CASHADDRENC_H
