// Host, host:port and subnet texts as the options (-connect, -bind, -whitelist, -rpcallowip) and the ban commands
// take them, resolved numerically only. A parsed value written as text parses back to the same value.
#include "test/fuzz/fuzz.h"

#include "net/netaddress.h"
#include "net/netbase.h"

FUZZ_TARGET(netaddress)
{
    const std::string str = fuzz::ToString(data, size);
    // The resolver reads C strings.
    if (str.find('\0') != std::string::npos) return;

    int nPort = 0;
    std::string strHost;
    SplitHostPort(str, nPort, strHost);

    CService service;
    if (Lookup(str.c_str(), service, 9999, false) && service.IsValid()) {
        CService again;
        FUZZ_ASSERT(Lookup(service.ToStringIPPort().c_str(), again, 9999, false));
        FUZZ_ASSERT(again == service);
    }

    CSubNet subnet;
    if (LookupSubNet(str.c_str(), subnet)) {
        FUZZ_ASSERT(subnet.IsValid());
        CSubNet again;
        FUZZ_ASSERT(LookupSubNet(subnet.ToString().c_str(), again));
        FUZZ_ASSERT(again == subnet);
    }
}
