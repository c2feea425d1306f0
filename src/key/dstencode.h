// The one conversion between destinations and address text. Writing picks the cash-address or
// the Base58Check form by the configuration's switch; reading accepts both at any time. Reads
// only constant state after start-up; any thread may call these.
#ifndef CORVANE_KEY_DSTENCODE_H
#define CORVANE_KEY_DSTENCODE_H

#include "script/standard.h"

#include <string>

class CChainParams;
class Config;

// The empty text for CNoDestination.
std::string EncodeDestination(const CTxDestination& dest, const CChainParams& params, const Config& config);
// With the selected network and the process-wide configuration.
std::string EncodeDestination(const CTxDestination& dest);

// CNoDestination when neither form accepts the text.
CTxDestination DecodeDestination(const std::string& strAddr, const CChainParams& params);
CTxDestination DecodeDestination(const std::string& strAddr);

bool IsValidDestinationString(const std::string& strAddr, const CChainParams& params);
bool IsValidDestinationString(const std::string& strAddr);

#endif // CORVANE_KEY_DSTENCODE_H
