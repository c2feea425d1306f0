// The process-wide configuration that start-up hands on: whether destinations are shown as cash
// addresses, and the selected network's parameters. One object per process, from GetConfig.
// Start-up sets the switch before the threads that show addresses run; afterwards it is only read.
#ifndef CORVANE_KEY_CONFIG_H
#define CORVANE_KEY_CONFIG_H

#include <boost/noncopyable.hpp>

class CChainParams;

class Config : public boost::noncopyable
{
public:
    virtual const CChainParams& GetChainParams() const = 0;
    virtual void SetCashAddrEncoding(bool fEnable) = 0;
    virtual bool UseCashAddrEncoding() const = 0;
    virtual ~Config() = default;
};

class GlobalConfig final : public Config
{
public:
    // Params(): only after the network has been selected.
    const CChainParams& GetChainParams() const override;
    void SetCashAddrEncoding(bool fEnable) override { fCashAddrEncoding = fEnable; }
    bool UseCashAddrEncoding() const override { return fCashAddrEncoding; }

private:
    // A plain bool: written once during start-up, before any reader runs.
    bool fCashAddrEncoding = false;
};

// The same object on every call, from any thread; built during static initialisation.
Config& GetConfig();

#endif // CORVANE_KEY_CONFIG_H
