/*
 * Holds one constant parameter object per network and a pointer to the one in use. SelectParams
 * sets that pointer through the lookup by name, and Params() without an argument reads it, so
 * selection has to come first. The lookup by name works without any selection.
 */
#include "chainparams.h"

#include "chainparamsbase.h"
#include "tinyformat.h"

#include <cassert>
#include <stdexcept>

namespace {

class CMainParams : public CChainParams
{
public:
    CMainParams()
    {
        networkId = "main";
        // The index is an AddressPrefixKind. Address and secret key prefixes are one version byte,
        // extended key prefixes four.
        addressPrefixes[PREFIX_PUBKEY_ADDRESS] = {43};
        addressPrefixes[PREFIX_SCRIPT_ADDRESS] = {44};
        addressPrefixes[PREFIX_SECRET_KEY] = {171};
        addressPrefixes[PREFIX_EXT_PUBLIC_KEY] = {0x04, 0x88, 0xB2, 0x1E};
        addressPrefixes[PREFIX_EXT_SECRET_KEY] = {0x04, 0x88, 0xAD, 0xE4};
        cashAddrPrefix = "corvane";
    }
};

class CTestNetParams : public CChainParams
{
public:
    CTestNetParams()
    {
        networkId = "test";
        addressPrefixes[PREFIX_PUBKEY_ADDRESS] = {111};
        addressPrefixes[PREFIX_SCRIPT_ADDRESS] = {196};
        addressPrefixes[PREFIX_SECRET_KEY] = {239};
        addressPrefixes[PREFIX_EXT_PUBLIC_KEY] = {0x04, 0x35, 0x87, 0xCF};
        addressPrefixes[PREFIX_EXT_SECRET_KEY] = {0x04, 0x35, 0x83, 0x94};
        cashAddrPrefix = "corvtest";
    }
};

class CRegTestParams : public CChainParams
{
public:
    CRegTestParams()
    {
        networkId = "regtest";
        // These three version bytes equal the test network's, so they cannot tell the two networks
        // apart; the cash-address prefix does.
        addressPrefixes[PREFIX_PUBKEY_ADDRESS] = {111};
        addressPrefixes[PREFIX_SCRIPT_ADDRESS] = {196};
        addressPrefixes[PREFIX_SECRET_KEY] = {239};
        // The extended key prefixes, by contrast, are the main network's bytes.
        addressPrefixes[PREFIX_EXT_PUBLIC_KEY] = {0x04, 0x88, 0xB2, 0x1E};
        addressPrefixes[PREFIX_EXT_SECRET_KEY] = {0x04, 0x88, 0xAD, 0xE4};
        cashAddrPrefix = "corvreg";
    }
};

const CMainParams mainParams;
const CTestNetParams testNetParams;
const CRegTestParams regTestParams;

const CChainParams* pCurrentParams = nullptr;

} // namespace

const CChainParams& Params()
{
    assert(pCurrentParams);
    return *pCurrentParams;
}

const CChainParams& Params(const std::string& chain)
{
    // Compared as literals: the CBaseChainParams names may not be built yet when a static
    // initialiser of another file calls this.
    if (chain == "main") return mainParams;
    if (chain == "test") return testNetParams;
    if (chain == "regtest") return regTestParams;
    // The match is exact, so "Main" or an empty name ends here too.
    throw std::runtime_error(strprintf("%s: Unknown chain %s.", "Params", chain));
}

void SelectParams(const std::string& chain)
{
    SelectBaseParams(chain);
    // The pointer refers to an object of static lifetime and never dangles. If the lookup throws,
    // the assignment does not happen and the earlier selection stays.
    pCurrentParams = &Params(chain);
}
