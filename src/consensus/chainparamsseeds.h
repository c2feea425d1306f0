// The deployment settings of the networks: the main network's DNS seed hosts, the built-in peer
// addresses and the development-fund address. None has a value until a network is deployed, so
// the shipped values reach nobody: seed hosts under the reserved .invalid top-level domain, no
// fixed seeds and no fund address. A deployment sets them here. Constants; any thread may read them.
#ifndef CORVANE_CONSENSUS_CHAINPARAMSSEEDS_H
#define CORVANE_CONSENSUS_CHAINPARAMSSEEDS_H

#include <cstdint>
#include <string>
#include <vector>

// One built-in peer address: IPv6 form (IPv4 mapped, onion addresses in the OnionCat range) and
// the port in host byte order.
struct FixedSeedSpec {
    uint8_t addr[16];
    uint16_t port;
};
static_assert(sizeof(FixedSeedSpec) == 18, "fixed seed records are 18 bytes");

static const char* const MAIN_DNS_SEED_DOMAIN = "seeds.corvane.invalid";
static const int MAIN_DNS_SEED_COUNT = 8;

// "seed1.<domain>" to "seed8.<domain>", in seed-list order.
inline std::vector<std::string> MainDNSSeedHosts()
{
    std::vector<std::string> vHosts;
    for (int i = 1; i <= MAIN_DNS_SEED_COUNT; i++)
        vHosts.push_back("seed" + std::to_string(i) + "." + MAIN_DNS_SEED_DOMAIN);
    return vHosts;
}

// A deployed main network lists 34 addresses (25 IPv4, 8 IPv6, 1 onion) on port 31242, a deployed
// test network 6 (3 IPv4, 3 IPv6) on port 25714.
inline std::vector<FixedSeedSpec> MainFixedSeeds() { return {}; }
inline std::vector<FixedSeedSpec> TestNetFixedSeeds() { return {}; }

// A pay-to-key-hash address of the main network; the test network lists the same text. Empty means
// no development-fund output on either network.
static const char* const DEV_FUND_ADDRESS = "";

#endif // CORVANE_CONSENSUS_CHAINPARAMSSEEDS_H
