// The parameters that differ between the main, test and regression-test networks and are
// needed before the full chain parameters exist: the data sub-directory and the default RPC
// port. The three sets are constant; start-up selects one before other threads run, and it is
// only read afterwards.
#ifndef CORVANE_UTIL_CHAINPARAMSBASE_H
#define CORVANE_UTIL_CHAINPARAMSBASE_H

#include <string>

class CBaseChainParams
{
public:
    // Chain names. Built during static initialisation: other files' static initialisers must
    // not read them.
    static const std::string MAIN;
    static const std::string TESTNET;
    static const std::string REGTEST;

    int DefaultRpcPort() const { return nDefaultRpcPort; }
    // Directory under the root data directory; empty for the main network.
    const std::string& NetworkSubdir() const { return strNetworkSubdir; }

protected:
    CBaseChainParams() {}

    int nDefaultRpcPort = 0;
    std::string strNetworkSubdir;
};

// The selected network's parameters; asserts that SelectBaseParams has run.
const CBaseChainParams& BaseParams();
// The parameters of the chain named exactly so; throws std::runtime_error for any other name.
const CBaseChainParams& BaseParams(const std::string& chain);
// Selects the named chain; an unknown name throws and leaves the selection as it was.
void SelectBaseParams(const std::string& chain);

// MAIN, TESTNET or REGTEST from -testnet and -regtest; throws std::runtime_error when both
// are set.
std::string ChainNameFromCommandLine();

// Appends the chain-selection options to the help text; -regtest only with fDebugHelp.
void AppendParamsHelpMessages(std::string& strUsage, bool fDebugHelp = true);

#endif // CORVANE_UTIL_CHAINPARAMSBASE_H
