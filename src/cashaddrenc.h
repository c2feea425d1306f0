// Destinations as cash addresses: a version byte naming the type and the hash length, then the
// hash, packed into the 5-bit values of the cash-address codec under the network's prefix. Pure
// functions of their arguments and the constant chain parameters; any thread may call them.
#ifndef CORVANE_CASHADDRENC_H
#define CORVANE_CASHADDRENC_H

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

// The type and hash of a text carrying exactly the network's prefix (or none).
CashAddrContent DecodeCashAddrContent(const std::string& strAddr, const CChainParams& params);

#endif // CORVANE_CASHADDRENC_H
