// Payment URIs as they reach the wallet from a link, the command line or a second corvane-qt, in both forms: the
// "corvane:" scheme with a Base58Check address and the cash address, whose prefix is the scheme. A URI that reads
// and names a valid address writes back to a URI that reads to the same recipient.
#include "test/fuzz/fuzz.h"

#include "consensus/chainparams.h"
#include "key/config.h"
#include "key/dstencode.h"
#include "qt/models/paymenturi.h"

#include <QString>

#include <memory>

namespace {

// The process configuration fixed to one network and one address form.
class FixedConfig final : public Config
{
public:
    FixedConfig(const CChainParams& params, bool fCashAddr) : params(params), fCashAddr(fCashAddr) {}
    const CChainParams& GetChainParams() const override { return params; }
    void SetCashAddrEncoding(bool fEnable) override { fCashAddr = fEnable; }
    bool UseCashAddrEncoding() const override { return fCashAddr; }

private:
    const CChainParams& params;
    bool fCashAddr;
};

std::unique_ptr<FixedConfig> pLegacyConfig;
std::unique_ptr<FixedConfig> pCashConfig;

void Initialize()
{
    SelectParams("main");
    pLegacyConfig.reset(new FixedConfig(Params(), false));
    pCashConfig.reset(new FixedConfig(Params(), true));
}

void CheckForm(const Config& config, const QString& str)
{
    const QString strScheme = GUIUtil::corvaneURIScheme(config);
    SendCoinsRecipient rv;
    if (!GUIUtil::parseCorvaneURI(strScheme, str, &rv)) return;
    // The address is not checked by the reader; the send page refuses what does not decode, and only a decoding
    // address is written by the wallet.
    const CTxDestination dest = DecodeDestination(rv.address.toStdString(), config.GetChainParams());
    if (!IsValidDestination(dest)) return;
    if (rv.address.toStdString() != EncodeDestination(dest, config.GetChainParams(), config)) return;

    const QString strAgain = GUIUtil::formatCorvaneURI(config, rv);
    SendCoinsRecipient rvAgain;
    FUZZ_ASSERT(GUIUtil::parseCorvaneURI(strScheme, strAgain, &rvAgain));
    FUZZ_ASSERT(rvAgain.address == rv.address);
    FUZZ_ASSERT(rvAgain.amount == rv.amount);
    FUZZ_ASSERT(rvAgain.label == rv.label);
    FUZZ_ASSERT(rvAgain.message == rv.message);
}

} // namespace

FUZZ_TARGET_INIT(payment_uri, Initialize)
{
    const QString str = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    CheckForm(*pLegacyConfig, str);
    CheckForm(*pCashConfig, str);
}
