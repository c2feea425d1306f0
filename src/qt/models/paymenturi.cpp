#include "qt/models/paymenturi.h"

#include "consensus/chainparams.h"
#include "interfaces/node.h"
#include "key/cashaddr.h"
#include "key/config.h"
#include "key/dstencode.h"
#include "primitives/pubkey.h"
#include "primitives/transaction.h"
#include "qt/util/corvaneunits.h"
#include "script/standard.h"
#include "util/uint256.h"

#include <QList>
#include <QPair>
#include <QUrl>
#include <QUrlQuery>

#include <utility>
#include <vector>

namespace {

// The scheme of a URI that carries a Base58Check address.
const char* const URI_SCHEME = "corvane";
// A query key with this prefix must be understood, or the whole URI is refused.
const QString REQUIRED_PREFIX = QStringLiteral("req-");

const std::vector<unsigned char>& DummyKeyIdBytes()
{
    static const std::vector<unsigned char> vDummy = {0xeb, 0x15, 0x23, 0x1d, 0xfc, 0xeb, 0x60, 0x92, 0x58, 0x86,
                                                      0xb6, 0x7d, 0x06, 0x52, 0x99, 0x92, 0x59, 0x15, 0xae, 0xb1};
    return vDummy;
}

} // namespace

namespace GUIUtil {

QString corvaneURIScheme(const CChainParams& params, bool fUseCashAddr)
{
    if (fUseCashAddr) return QString::fromStdString(params.CashAddrPrefix());
    return QString::fromLatin1(URI_SCHEME);
}

QString corvaneURIScheme(const Config& config)
{
    return corvaneURIScheme(config.GetChainParams(), config.UseCashAddrEncoding());
}

QString formatCorvaneURI(const Config& config, const SendCoinsRecipient& info)
{
    // A cash address already begins with its scheme and a colon.
    QString ret = info.address;
    if (!config.UseCashAddrEncoding()) ret = QString("%1:%2").arg(corvaneURIScheme(config), info.address);

    int paramCount = 0;
    if (info.amount) {
        ret += QString("?amount=%1")
                   .arg(CorvaneUnits::format(CorvaneUnits::CORV, info.amount, false, CorvaneUnits::NoSeparators));
        paramCount++;
    }
    const std::pair<const char*, const QString*> texts[] = {{"label", &info.label}, {"message", &info.message}};
    for (const auto& item : texts) {
        if (item.second->isEmpty()) continue;
        const QString strValue = QString::fromLatin1(QUrl::toPercentEncoding(*item.second));
        ret += QString("%1%2=%3").arg(paramCount == 0 ? "?" : "&", item.first, strValue);
        paramCount++;
    }
    return ret;
}

bool parseCorvaneURI(const QString& scheme, const QUrl& uri, SendCoinsRecipient* out)
{
    if (!uri.isValid() || uri.scheme() != scheme) return false;

    SendCoinsRecipient rv;
    // A cash address keeps its prefix (the scheme); a Base58Check address is the path alone.
    const QString strPath = uri.path(QUrl::FullyDecoded);
    const QString strWithPrefix = uri.scheme() + ":" + strPath;
    rv.address = cashaddr::Decode(strWithPrefix.toStdString(), "").first.empty() ? strPath : strWithPrefix;
    if (rv.address.endsWith('/')) rv.address.chop(1);

    rv.amount = 0;
    // Fully decoded: in Qt's default form a ' or , that the writer percent-encoded would stay encoded in the label.
    const QList<QPair<QString, QString>> items = QUrlQuery(uri).queryItems(QUrl::FullyDecoded);
    for (const QPair<QString, QString>& item : items) {
        QString strKey = item.first;
        const bool fRequired = strKey.startsWith(REQUIRED_PREFIX);
        if (fRequired) strKey.remove(0, REQUIRED_PREFIX.size());

        if (strKey == "label") {
            rv.label = item.second;
        } else if (strKey == "message") {
            rv.message = item.second;
        } else if (strKey == "amount") {
            if (!item.second.isEmpty() && !CorvaneUnits::parse(CorvaneUnits::CORV, item.second, &rv.amount)) {
                return false;
            }
        } else if (fRequired) {
            return false;
        }
    }
    if (out) *out = rv;
    return true;
}

bool parseCorvaneURI(const QString& scheme, QString uri, SendCoinsRecipient* out)
{
    // "corvane://addr" is how many programs write a URI; QUrl would take the address for a host name.
    const QString strSlashed = scheme + "://";
    if (uri.startsWith(strSlashed, Qt::CaseInsensitive)) uri.replace(0, strSlashed.size(), scheme + ":");
    return parseCorvaneURI(scheme, QUrl(uri, QUrl::TolerantMode), out);
}

std::string DummyAddress(const CChainParams& params, const Config& config)
{
    const CTxDestination dest = CKeyID(uint160(DummyKeyIdBytes()));
    std::string strAddr = EncodeDestination(dest, params, config);
    if (strAddr.size() < 2) return "";

    std::swap(strAddr[strAddr.size() - 1], strAddr[strAddr.size() - 2]);
    // Two equal last characters swap into the same, valid text.
    if (IsValidDestinationString(strAddr)) return "";
    return strAddr;
}

bool isDust(interfaces::Node& node, const QString& address, const CAmount& amount)
{
    return isDust(node.getMinRelayFee(), address, amount);
}

bool isDust(const CFeeRate& minRelayFee, const QString& address, const CAmount& amount)
{
    const CTxDestination dest = DecodeDestination(address.toStdString());
    const CTxOut txOut(amount, GetScriptForDestination(dest));
    return txOut.IsDust(minRelayFee);
}

} // namespace GUIUtil
