/*
 * Converts destinations to address text and back. The configuration chooses the form only when
 * encoding; decoding tries both, and the string validity checks go through it. Shorter overloads
 * supply Params() and, for encoding, GetConfig().
 */
#include "dstencode.h"

#include "base58.h"
#include "cashaddrenc.h"
#include "chainparams.h"
#include "config.h"

std::string EncodeDestination(const CTxDestination& dest, const CChainParams& params, const Config& config)
{
    return config.UseCashAddrEncoding() ? EncodeCashAddr(dest, params) : EncodeLegacyAddr(dest, params);
}

std::string EncodeDestination(const CTxDestination& dest) { return EncodeDestination(dest, Params(), GetConfig()); }

CTxDestination DecodeDestination(const std::string& strAddr, const CChainParams& params)
{
    // Cash addresses first; no text is valid in both forms.
    CTxDestination dest = DecodeCashAddr(strAddr, params);
    // A failed first attempt is not reported; the legacy result is returned even when invalid, so
    // callers must check it.
    if (IsValidDestination(dest)) return dest;
    return DecodeLegacyAddr(strAddr, params);
}

CTxDestination DecodeDestination(const std::string& strAddr) { return DecodeDestination(strAddr, Params()); }

bool IsValidDestinationString(const std::string& strAddr, const CChainParams& params)
{
    return IsValidDestination(DecodeDestination(strAddr, params));
}

bool IsValidDestinationString(const std::string& strAddr) { return IsValidDestinationString(strAddr, Params()); }
