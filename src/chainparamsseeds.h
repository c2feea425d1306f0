// The main network's DNS seed hosts. The host names are a deployment setting: the shipped
// domain lies under the reserved .invalid top-level domain, so an undeployed build never
// reaches a host that may belong to someone. A deployment sets MAIN_DNS_SEED_DOMAIN.
#ifndef CORVANE_CHAINPARAMSSEEDS_H
#define CORVANE_CHAINPARAMSSEEDS_H

#include <string>
#include <vector>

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

#endif // CORVANE_CHAINPARAMSSEEDS_H
