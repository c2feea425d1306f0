#include "net/upnp.h"

#include "net/localaddress.h"
#include "net/net.h"
#include "net/netbase.h"
#include "util/clientversion.h"
#include "util/logging.h"
#include "util/threadutil.h"
#include "util/utiltime.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

#include <boost/thread/thread.hpp>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Owns what the gateway search returned: the device list always, the URLs once UPNP_GetValidIGD has filled
// them (any result but 0), so that every way out of the thread frees both.
class CGatewaySearch
{
public:
    CGatewaySearch()
    {
        int nError = 0;
        m_pDevices = upnpDiscover(UPNP_DISCOVER_TIMEOUT_MS, nullptr, nullptr, 0, 0, UPNP_MULTICAST_TTL, &nError);
        memset(&m_urls, 0, sizeof(m_urls));
        memset(&m_data, 0, sizeof(m_data));
        memset(m_szLanAddr, 0, sizeof(m_szLanAddr));
        m_nResult = UPNP_GetValidIGD(m_pDevices, &m_urls, &m_data, m_szLanAddr, sizeof(m_szLanAddr));
    }
    ~CGatewaySearch()
    {
        freeUPNPDevlist(m_pDevices);
        if (m_nResult != 0) FreeUPNPUrls(&m_urls);
    }
    CGatewaySearch(const CGatewaySearch&) = delete;
    CGatewaySearch& operator=(const CGatewaySearch&) = delete;

    // A gateway that says it is connected to the Internet.
    bool Found() const { return m_nResult == 1; }
    const char* ControlURL() const { return m_urls.controlURL; }
    const char* ServiceType() const { return m_data.first.servicetype; }
    // Our own address as the gateway sees it.
    const char* LanAddr() const { return m_szLanAddr; }

private:
    struct UPNPDev* m_pDevices = nullptr;
    struct UPNPUrls m_urls;
    struct IGDdatas m_data;
    char m_szLanAddr[64];
    int m_nResult = 0;
};

void AddExternalAddress(const CGatewaySearch& gateway)
{
    char szExternal[40] = {0};
    const int r = UPNP_GetExternalIPAddress(gateway.ControlURL(), gateway.ServiceType(), szExternal);
    if (r != UPNPCOMMAND_SUCCESS) {
        LogPrintf("UPnP: GetExternalIPAddress() returned %d\n", r);
        return;
    }
    if (szExternal[0] == '\0') {
        LogPrintf("UPnP: GetExternalIPAddress failed.\n");
        return;
    }
    CNetAddr addrExternal;
    if (LookupHost(szExternal, addrExternal, false)) {
        LogPrintf("UPnP: ExternalIPAddress = %s\n", addrExternal.ToString());
        AddLocal(addrExternal, LOCAL_SCORE_UPNP);
    }
}

// Only the start-up and shutdown thread touches it, one call at a time, so it needs no lock.
std::unique_ptr<boost::thread> upnp_thread;

void StopMapPortThread()
{
    if (!upnp_thread) return;
    upnp_thread->interrupt();
    upnp_thread->join();
    upnp_thread.reset();
}

} // namespace

void ThreadMapPort(const std::function<void(int64_t)>& sleep)
{
    const std::string strPort = strprintf("%u", GetListenPort());
    CGatewaySearch gateway;
    if (!gateway.Found()) {
        LogPrintf("No valid UPnP IGDs found\n");
        return;
    }

    if (fDiscover) AddExternalAddress(gateway);

    const std::string strDesc = "Corvane " + FormatFullVersion();
    try {
        while (true) {
            const int r = UPNP_AddPortMapping(gateway.ControlURL(), gateway.ServiceType(), strPort.c_str(),
                                              strPort.c_str(), gateway.LanAddr(), strDesc.c_str(), "TCP", nullptr, "0");
            if (r != UPNPCOMMAND_SUCCESS) {
                // The library has no text for codes it does not know.
                const char* pszError = strupnperror(r);
                LogPrintf("AddPortMapping(%s, %s, %s) failed with code %d (%s)\n", strPort, strPort, gateway.LanAddr(),
                          r, pszError ? pszError : "unknown error");
            } else {
                LogPrintf("UPnP Port Mapping successful.\n");
            }
            sleep(UPNP_RENEWAL_INTERVAL_MS);
        }
    } catch (const boost::thread_interrupted&) {
        const int r =
            UPNP_DeletePortMapping(gateway.ControlURL(), gateway.ServiceType(), strPort.c_str(), "TCP", nullptr);
        LogPrintf("UPNP_DeletePortMapping() returned: %d\n", r);
        throw;
    }
}

void MapPort(bool fUseUPnP)
{
    StopMapPortThread();
    if (fUseUPnP) {
        upnp_thread.reset(new boost::thread([] { TraceThread("upnp", [] { ThreadMapPort(MilliSleep); }); }));
    }
}
