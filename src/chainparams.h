// The parameters of one network (main, test or regression test): for now the address, key and
// cash-address prefixes and the network name. Each network's object is built before main runs
// and never changes; start-up selects one before other threads run, and any thread may read it.
#ifndef CORVANE_CHAINPARAMS_H
#define CORVANE_CHAINPARAMS_H

#include <cstddef>
#include <memory>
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

// No virtual operations: the three network classes only fill the members in their constructors.
// Copyable member by member.
class CChainParams
{
public:
    const std::vector<unsigned char>& AddressPrefix(AddressPrefixKind kind) const { return addressPrefixes[kind]; }
    const std::string& CashAddrPrefix() const { return cashAddrPrefix; }
    // "main", "test" or "regtest".
    const std::string& NetworkId() const { return networkId; }

protected:
    CChainParams() {}

    // The members keep their order as the rest are added: consensus rules, message start, port,
    // prune height and DNS seeds come before the prefixes; the genesis block, fixed seeds, flags,
    // checkpoints and development-fund addresses after the network name.
    std::vector<unsigned char> addressPrefixes[MAX_ADDRESS_PREFIX_KINDS];
    std::string cashAddrPrefix;
    std::string networkId;
};

// The selected network's parameters; asserts that SelectParams has run.
const CChainParams& Params();
// The parameters of the network named exactly "main", "test" or "regtest", selected or not;
// throws std::runtime_error for any other name.
const CChainParams& Params(const std::string& chain);
// Selects the base parameters and then these; an unknown name throws before anything changes.
void SelectParams(const std::string& chain);

#endif // CORVANE_CHAINPARAMS_H
