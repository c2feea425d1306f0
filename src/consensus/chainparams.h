// The parameters of one network (main, test or regression test): its consensus rules, message
// start, ports, seeds, address prefixes, genesis block, checkpoints and development fund. Each
// network's object is built before main runs; start-up selects one (and may adjust the regression
// test's deployments) before other threads run, after which any thread reads it without a lock.
#ifndef CORVANE_CONSENSUS_CHAINPARAMS_H
#define CORVANE_CONSENSUS_CHAINPARAMS_H

#include "consensus/chainparamsseeds.h"
#include "consensus/params.h"
#include "primitives/block.h"
#include "primitives/script.h"
#include "util/uint256.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Which version bytes of the Base58Check texts: index into CChainParams::addressPrefixes.
enum AddressPrefixKind {
    PREFIX_PUBKEY_ADDRESS = 0,
    PREFIX_SCRIPT_ADDRESS = 1,
    PREFIX_SECRET_KEY = 2,
    PREFIX_EXT_PUBLIC_KEY = 3,
    PREFIX_EXT_SECRET_KEY = 4,

    MAX_ADDRESS_PREFIX_KINDS
};

// The bytes that open every peer message and every record of the block, undo, peers and ban files.
static const size_t MESSAGE_START_SIZE = 4;
typedef unsigned char MessageStartChars[MESSAGE_START_SIZE];

// One DNS seed: a label and the host name whose answers list reachable nodes.
struct CDNSSeedData {
    std::string name;
    std::string host;
    // The seed answers queries for nodes with given service bits.
    bool fFiltersServiceBits = false;

    CDNSSeedData(const std::string& strName, const std::string& strHost, bool fFilters = false)
        : name(strName), host(strHost), fFiltersServiceBits(fFilters)
    {
    }
};

typedef std::map<int, uint256> MapCheckpoints;

// Blocks the chain must contain, and what the verification-progress estimate assumes after the last.
struct CCheckpointData {
    MapCheckpoints checkpointsByHeight;
    // Unix time of the last checkpoint block and the transactions up to and including it.
    int64_t nLastCheckpointTime = 0;
    int64_t nTxCountAtLastCheckpoint = 0;
    // Expected transactions per day after the last checkpoint.
    double dTxPerDay = 0.0;
};

// No virtual operations: the three network classes only fill the members in their constructors.
// Copyable member by member (the staking thread runs on its own copy).
class CChainParams
{
public:
    const Consensus::Params& GetConsensus() const { return consensus; }
    const MessageStartChars& MessageStart() const { return messageStart; }
    int DefaultP2pPort() const { return nDefaultP2pPort; }
    // Block files are never pruned while the active chain is at or below this height.
    uint64_t PruneMinHeight() const { return nPruneMinHeight; }
    const std::vector<CDNSSeedData>& DNSSeeds() const { return dnsSeeds; }
    const std::vector<unsigned char>& AddressPrefix(AddressPrefixKind kind) const { return addressPrefixes[kind]; }
    const std::string& CashAddrPrefix() const { return cashAddrPrefix; }
    // "main", "test" or "regtest".
    const std::string& NetworkId() const { return networkId; }
    const CBlock& GenesisBlock() const { return genesis; }
    // Peers to try when no other addresses are known.
    const std::vector<FixedSeedSpec>& FixedSeeds() const { return fixedSeeds; }
    // Default of -checkblockindex and -checkmempool.
    bool ConsistencyChecksDefault() const { return fConsistencyChecksDefault; }
    // Only standard transactions are relayed and accepted; -acceptnonstdtxn is refused.
    bool StandardOnly() const { return fStandardOnly; }
    // Blocks are made on request: -blockversion, mock time and -bip9params are allowed.
    bool MineOnDemand() const { return fMineOnDemand; }
    // The "testnet" field of the information RPC commands.
    bool RpcTestnetField() const { return fRpcTestnetField; }
    const CCheckpointData& Checkpoints() const { return checkpointTable; }
    const std::vector<std::string>& DevFundAddresses() const { return devFundAddresses; }

    // The first development-fund address, or "" when the network has none.
    std::string GetDevFundAddress() const;
    // The script paying GetDevFundAddress, decoded under the selected network; empty when the
    // address is empty or does not decode there, which means no fund output.
    CScript GetDevRewardScript() const;

protected:
    CChainParams() {}

    Consensus::Params consensus;
    MessageStartChars messageStart = {};
    int nDefaultP2pPort = 0;
    uint64_t nPruneMinHeight = 0;
    std::vector<CDNSSeedData> dnsSeeds;
    std::vector<unsigned char> addressPrefixes[MAX_ADDRESS_PREFIX_KINDS];
    std::string cashAddrPrefix;
    std::string networkId;
    CBlock genesis;
    std::vector<FixedSeedSpec> fixedSeeds;
    bool fConsistencyChecksDefault = false;
    bool fStandardOnly = false;
    bool fMineOnDemand = false;
    bool fRpcTestnetField = false;
    CCheckpointData checkpointTable;
    std::vector<std::string> devFundAddresses;
};

// The selected network's parameters; asserts that SelectParams has run.
const CChainParams& Params();
// The parameters of the network named exactly "main", "test" or "regtest", selected or not;
// throws std::runtime_error for any other name.
const CChainParams& Params(const std::string& chain);
// Selects the base parameters and then these; an unknown name throws before anything changes.
void SelectParams(const std::string& chain);

// Moves the signalling window of one deployment on the regression-test network only (-bip9params).
// Start-up only, before other threads run.
void UpdateRegtestBIP9Parameters(Consensus::DeploymentPos d, int64_t nStartTime, int64_t nTimeout);

// Gives the regression-test network a development-fund address, so that tests see the fund's share of stake
// rewards (-regtestdevfund). Start-up only, before other threads run.
void UpdateRegtestDevFundAddress(const std::string& strAddress);

#endif // CORVANE_CONSENSUS_CHAINPARAMS_H
