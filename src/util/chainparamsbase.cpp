/*
 * Keeps one constant parameter set per network and a pointer to the selected one.
 * ChainNameFromCommandLine turns the options into a chain name, SelectBaseParams looks that name
 * up and stores the pointer, and BaseParams without an argument then returns what it points to.
 */
#include "util/chainparamsbase.h"

#include "util/options.h"
#include "util/tinyformat.h"
#include "util/translation.h"
#include "util/util.h"

#include <cassert>
#include <stdexcept>

const std::string CBaseChainParams::MAIN = "main";
const std::string CBaseChainParams::TESTNET = "test";
const std::string CBaseChainParams::REGTEST = "regtest";

namespace {

class CBaseMainParams : public CBaseChainParams
{
public:
    CBaseMainParams() { nDefaultRpcPort = 31240; }
};

class CBaseTestNetParams : public CBaseChainParams
{
public:
    CBaseTestNetParams()
    {
        nDefaultRpcPort = 25715;
        strNetworkSubdir = "testnet";
    }
};

class CBaseRegTestParams : public CBaseChainParams
{
public:
    CBaseRegTestParams()
    {
        nDefaultRpcPort = 35715;
        strNetworkSubdir = "regtest";
    }
};

// These live as long as the program, so references and the pointer to them stay valid after
// selection.
const CBaseMainParams mainParams;
const CBaseTestNetParams testNetParams;
const CBaseRegTestParams regTestParams;

const CBaseChainParams* pCurrentBaseParams = nullptr;

} // namespace

const CBaseChainParams& BaseParams()
{
    assert(pCurrentBaseParams);
    return *pCurrentBaseParams;
}

// The comparison is exact and case-sensitive: "test" is found, while "testnet", the
// sub-directory's name, throws.
const CBaseChainParams& BaseParams(const std::string& chain)
{
    if (chain == CBaseChainParams::MAIN) return mainParams;
    if (chain == CBaseChainParams::TESTNET) return testNetParams;
    if (chain == CBaseChainParams::REGTEST) return regTestParams;
    throw std::runtime_error(strprintf("BaseParams: Unknown chain %s.", chain));
}

// The lookup throws before the assignment happens, so a bad name cannot disturb the pointer.
void SelectBaseParams(const std::string& chain) { pCurrentBaseParams = &BaseParams(chain); }

std::string ChainNameFromCommandLine()
{
    const bool fRegTest = GetBoolArg("-regtest");
    const bool fTestNet = GetBoolArg("-testnet");
    // Checked before either flag decides, as the order of the tests below would otherwise let
    // -regtest win silently.
    if (fRegTest && fTestNet) throw std::runtime_error("Invalid combination of -regtest and -testnet.");
    if (fRegTest) return CBaseChainParams::REGTEST;
    if (fTestNet) return CBaseChainParams::TESTNET;
    return CBaseChainParams::MAIN;
}

void AppendParamsHelpMessages(std::string& strUsage, bool fDebugHelp)
{
    strUsage += OptionGroupHelpText(OptionGroup::CHAIN_SELECTION, fDebugHelp, HMM_DAEMON);
}
