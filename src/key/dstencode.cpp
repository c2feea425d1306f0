/*
 * Chooses between the two address forms. Writing follows the configuration's switch; reading
 * ignores it and tries the cash-address decoder before the Base58Check one. A text is valid when
 * that reading yields a destination. The short overloads use Params() and so need a selected
 * network.
 */
#include "key/dstencode.h"

#include "consensus/chainparams.h"
#include "key/base58.h"
#include "key/cashaddrenc.h"
#include "key/config.h"

std::string EncodeDestination(const CTxDestination& dest, const CChainParams& params, const Config& config)
{
    return config.UseCashAddrEncoding() ? EncodeCashAddr(dest, params) : EncodeLegacyAddr(dest, params);
}

std::string EncodeDestination(const CTxDestination& dest) { return EncodeDestination(dest, Params(), GetConfig()); }

CTxDestination DecodeDestination(const std::string& strAddr, const CChainParams& params)
{
    // Cash addresses first; no text is valid in both forms.
    CTxDestination dest = DecodeCashAddr(strAddr, params);
    // A well-formed cash address of another type or hash length also fails here, and the
    // Base58Check decoder then gives the final answer.
    if (IsValidDestination(dest)) return dest;
    return DecodeLegacyAddr(strAddr, params);
}

CTxDestination DecodeDestination(const std::string& strAddr) { return DecodeDestination(strAddr, Params()); }

bool IsValidDestinationString(const std::string& strAddr, const CChainParams& params)
{
    return IsValidDestination(DecodeDestination(strAddr, params));
}

bool IsValidDestinationString(const std::string& strAddr) { return IsValidDestinationString(strAddr, Params()); }

// Defined beside the decoder, which the chain parameters sit below.
CScript CChainParams::GetDevRewardScript() const
{
    const std::string strAddress = GetDevFundAddress();
    // No address configured means an empty script, without trying to decode.
    if (strAddress.empty()) return CScript();
    return GetScriptForDestination(DecodeDestination(strAddress));
}
