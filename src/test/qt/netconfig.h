// A process configuration for one network and one address form, for tests that compare the networks without
// changing the process-wide one; and the addresses of such a configuration.
#ifndef CORVANE_TEST_QT_NETCONFIG_H
#define CORVANE_TEST_QT_NETCONFIG_H

#include "consensus/chainparams.h"
#include "key/config.h"
#include "key/dstencode.h"
#include "primitives/pubkey.h"
#include "script/standard.h"
#include "util/uint256.h"

#include <QString>

#include <string>
#include <vector>

namespace qttest {

class NetConfig : public Config
{
public:
    NetConfig(const std::string& strNetwork, bool fCashAddr) : params(Params(strNetwork)), fCashAddr(fCashAddr) {}
    const CChainParams& GetChainParams() const override { return params; }
    void SetCashAddrEncoding(bool fEnable) override { fCashAddr = fEnable; }
    bool UseCashAddrEncoding() const override { return fCashAddr; }

    // The key-hash (or script-hash) address of twenty bytes of the given value, in this configuration's form.
    QString address(unsigned char nFill, bool fScript = false) const
    {
        const uint160 hash(std::vector<unsigned char>(20, nFill));
        const CTxDestination dest = fScript ? CTxDestination(CScriptID(hash)) : CTxDestination(CKeyID(hash));
        return QString::fromStdString(EncodeDestination(dest, params, *this));
    }

private:
    const CChainParams& params;
    bool fCashAddr;
};

// An address text with its last two characters swapped: well-formed, with a wrong checksum.
inline QString SpoiltAddress(QString str)
{
    const QChar chLast = str.at(str.size() - 1);
    str[str.size() - 1] = str.at(str.size() - 2);
    str[str.size() - 2] = chLast;
    return str;
}

} // namespace qttest

#endif // CORVANE_TEST_QT_NETCONFIG_H
