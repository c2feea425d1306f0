#include "qt/models/optionsmodel.h"

#include "interfaces/node.h"
#include "qt/util/guiutil.h"
#include "qt/util/startonlogin.h"
#include "util/datadir.h"

#include <QNetworkProxy>
#include <QSettings>

#include <utility>

namespace {

enum class SettingKind { BOOL, INT, INT64, TEXT };

// How a stored setting reaches the node before it starts.
enum class NodeFeed {
    NONE,
    VALUE,  // soft-set as the option's text
    SWITCH, // soft-set as "1" or "0"
    PROXY,  // "host:port", soft-set only while the flag setting pszProxyFlag is on
};

struct CSettingDef {
    const char* pszKey;
    SettingKind kind;
    const char* pszDefault; // null: the default data directory
    int nRow;               // the model row it backs, -1 for none
    int nPortRow;           // for "host:port" settings: the row of the port, the host being nRow
    const char* pszOption;  // the node option it feeds, null for none
    NodeFeed feed;
    const char* pszProxyFlag;
    bool fRestart; // a change through the model takes effect at the next start
};

using R = OptionsModel;
using F = NodeFeed;
using S = SettingKind;

// The stored settings in the order start-up handles them, which is the order of the overridden-options text. Row 0
// (start on login) is the autostart entry, not a stored setting.
const CSettingDef SETTINGS[] = {
    {"fHideTrayIcon", S::BOOL, "false", R::HideTrayIcon, -1, nullptr, F::NONE, nullptr, false},
    {"fMinimizeToTray", S::BOOL, "false", R::MinimizeToTray, -1, nullptr, F::NONE, nullptr, false},
    {"fMinimizeOnClose", S::BOOL, "false", R::MinimizeOnClose, -1, nullptr, F::NONE, nullptr, false},
    {"nDisplayUnit", S::INT, "0", R::DisplayUnit, -1, nullptr, F::NONE, nullptr, false},
    {"strThirdPartyTxUrls", S::TEXT, "", R::ThirdPartyTxUrls, -1, nullptr, F::NONE, nullptr, true},
    {"fCoinControlFeatures", S::BOOL, "false", R::CoinControlFeatures, -1, nullptr, F::NONE, nullptr, false},
    {"nDatabaseCache", S::INT64, "450", R::DatabaseCache, -1, "-dbcache", F::VALUE, nullptr, true},
    {"nThreadsScriptVerif", S::INT, "0", R::ThreadsScriptVerif, -1, "-par", F::VALUE, nullptr, true},
    // Read by the data-directory choice.
    {"strDataDir", S::TEXT, nullptr, -1, -1, nullptr, F::NONE, nullptr, false},
    {"bSpendZeroConfChange", S::BOOL, "true", R::SpendZeroConfChange, -1, "-spendzeroconfchange", F::SWITCH, nullptr,
     true},
    // The port mapping follows at once.
    {"fUseUPnP", S::BOOL, "true", R::UseUPnP, -1, "-upnp", F::SWITCH, nullptr, false},
    {"fListen", S::BOOL, "true", R::Listen, -1, "-listen", F::SWITCH, nullptr, true},
    {"fUseProxy", S::BOOL, "false", R::UseProxy, -1, nullptr, F::NONE, nullptr, true},
    {"addrProxy", S::TEXT, "127.0.0.1:9050", R::ProxyIp, R::ProxyPort, "-proxy", F::PROXY, "fUseProxy", true},
    {"fUseSeparateProxyTor", S::BOOL, "false", R::UseSeparateProxyTor, -1, nullptr, F::NONE, nullptr, true},
    {"addrSeparateProxyTor", S::TEXT, "127.0.0.1:9050", R::ProxyIpTor, R::ProxyPortTor, "-onion", F::PROXY,
     "fUseSeparateProxyTor", true},
    // Given as -lang even when empty, so the stored choice of the system language holds against none.
    {"language", S::TEXT, "", R::Language, -1, "-lang", F::VALUE, nullptr, true},
};

const char* const KEY_RESTART_REQUIRED = "fRestartRequired";
const char* const KEY_RESET = "fReset";
const char* const KEY_DATA_DIR = "strDataDir";

QString DefaultDataDirectory() { return GUIUtil::boostPathToQString(GetDefaultDataDir()); }

QVariant AsKind(const QVariant& value, SettingKind kind)
{
    switch (kind) {
    case SettingKind::BOOL:
        return value.toBool();
    case SettingKind::INT:
        return value.toInt();
    case SettingKind::INT64:
        return value.toLongLong();
    case SettingKind::TEXT:
        return value.toString();
    }
    return value;
}

QVariant DefaultValue(const CSettingDef& def)
{
    if (def.pszDefault == nullptr) return DefaultDataDirectory();
    return AsKind(QString(def.pszDefault), def.kind);
}

const CSettingDef* SettingOfRow(int nRow)
{
    if (nRow < 0) return nullptr;
    for (const CSettingDef& def : SETTINGS)
        if (def.nRow == nRow || def.nPortRow == nRow) return &def;
    return nullptr;
}

// The key of a row that has one.
QString KeyOf(int nRow) { return SettingOfRow(nRow)->pszKey; }

// A window flag that the model also keeps in a member: both take the new value.
void StoreFlag(QSettings& settings, int nRow, bool& fFlag, const QVariant& value)
{
    fFlag = value.toBool();
    settings.setValue(KeyOf(nRow), fFlag);
}

// A stored proxy "host:port", split at its last colon so that an IPv6 host keeps its own; a text without a colon is
// all host. Hand-edited texts of any form split without failing.
std::pair<QString, QString> SplitProxy(const QString& strProxy)
{
    const int nColon = strProxy.lastIndexOf(':');
    if (nColon < 0) return {strProxy, QString()};
    return {strProxy.left(nColon), strProxy.mid(nColon + 1)};
}

} // namespace

OptionsModel::OptionsModel(interfaces::Node& nodeIn, QObject* parent, bool resetSettings)
    : QAbstractListModel(parent), node(nodeIn)
{
    Init(resetSettings);
}

void OptionsModel::Init(bool resetSettings)
{
    if (resetSettings) Reset();

    QSettings settings;
    setRestartRequired(false);
    for (const CSettingDef& def : SETTINGS) {
        if (!settings.contains(def.pszKey)) settings.setValue(def.pszKey, DefaultValue(def));
        const QVariant stored = settings.value(def.pszKey);
        switch (def.feed) {
        case NodeFeed::NONE:
            break;
        case NodeFeed::VALUE:
            if (!node.softSetArg(def.pszOption, stored.toString().toStdString())) addOverriddenOption(def.pszOption);
            break;
        case NodeFeed::SWITCH:
            if (!node.softSetBoolArg(def.pszOption, stored.toBool())) addOverriddenOption(def.pszOption);
            break;
        case NodeFeed::PROXY:
            if (settings.value(def.pszProxyFlag).toBool()) {
                if (!node.softSetArg(def.pszOption, stored.toString().toStdString()))
                    addOverriddenOption(def.pszOption);
            } else if (node.isArgSet(def.pszOption) && !node.getArg(def.pszOption).empty()) {
                // The GUI would run without the proxy the node options give it.
                addOverriddenOption(def.pszOption);
            }
            break;
        }
    }

    fHideTrayIcon = settings.value(KeyOf(HideTrayIcon)).toBool();
    Q_EMIT hideTrayIconChanged(fHideTrayIcon);
    fMinimizeToTray = settings.value(KeyOf(MinimizeToTray)).toBool() && !fHideTrayIcon;
    fMinimizeOnClose = settings.value(KeyOf(MinimizeOnClose)).toBool();
    nDisplayUnit = settings.value(KeyOf(DisplayUnit)).toInt();
    strThirdPartyTxUrls = settings.value(KeyOf(ThirdPartyTxUrls)).toString();
    fCoinControlFeatures = settings.value(KeyOf(CoinControlFeatures)).toBool();
}

void OptionsModel::Reset()
{
    QSettings settings;
    // The data directory survives: the next start would otherwise look for the node's data in the default place.
    const QString strDataDir = settings.value(KEY_DATA_DIR, DefaultDataDirectory()).toString();
    settings.clear();
    settings.setValue(KEY_DATA_DIR, strDataDir);
    settings.setValue(KEY_RESET, true);
    const std::string strChain = node.getChainName();
    if (GUIUtil::GetStartOnSystemStartup(strChain)) GUIUtil::SetStartOnSystemStartup(strChain, false);
}

// A list: rows have no children, or a view would take each row for a tree of settings.
int OptionsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : OptionRowCount; }

QVariant OptionsModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::EditRole || !index.isValid()) return QVariant();
    const int nRow = index.row();
    switch (nRow) {
    case StartOnSystemStartup:
        return GUIUtil::GetStartOnSystemStartup(node.getChainName());
    case HideTrayIcon:
        return fHideTrayIcon;
    case MinimizeToTray:
        return fMinimizeToTray;
    case MinimizeOnClose:
        return fMinimizeOnClose;
    case DisplayUnit:
        return nDisplayUnit;
    case ThirdPartyTxUrls:
        return strThirdPartyTxUrls;
    case CoinControlFeatures:
        return fCoinControlFeatures;
    default:
        break;
    }
    const CSettingDef* def = SettingOfRow(nRow);
    if (def == nullptr) return QVariant();
    QSettings settings;
    const QVariant stored = settings.value(def->pszKey, DefaultValue(*def));
    if (def->nPortRow < 0) return stored;
    const std::pair<QString, QString> proxy = SplitProxy(stored.toString());
    return nRow == def->nPortRow ? proxy.second : proxy.first;
}

bool OptionsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    bool fSuccess = true;
    if (role == Qt::EditRole) {
        QSettings settings;
        switch (index.row()) {
        case StartOnSystemStartup:
            fSuccess = GUIUtil::SetStartOnSystemStartup(node.getChainName(), value.toBool());
            break;
        case HideTrayIcon:
            StoreFlag(settings, HideTrayIcon, fHideTrayIcon, value);
            Q_EMIT hideTrayIconChanged(fHideTrayIcon);
            break;
        case MinimizeToTray:
            StoreFlag(settings, MinimizeToTray, fMinimizeToTray, value);
            break;
        case MinimizeOnClose:
            StoreFlag(settings, MinimizeOnClose, fMinimizeOnClose, value);
            break;
        case UseUPnP:
            // Applied at once, even when unchanged: the mapping may have failed or been stopped meanwhile.
            settings.setValue(KeyOf(UseUPnP), value.toBool());
            node.mapPort(value.toBool());
            break;
        case DisplayUnit:
            setDisplayUnit(value);
            break;
        case ThirdPartyTxUrls:
            if (strThirdPartyTxUrls != value.toString()) {
                strThirdPartyTxUrls = value.toString();
                settings.setValue(KeyOf(ThirdPartyTxUrls), strThirdPartyTxUrls);
                setRestartRequired(true);
            }
            break;
        case CoinControlFeatures:
            StoreFlag(settings, CoinControlFeatures, fCoinControlFeatures, value);
            Q_EMIT coinControlFeaturesChanged(fCoinControlFeatures);
            break;
        default:
            setStoredRow(index.row(), value);
            break;
        }
    }
    Q_EMIT dataChanged(index, index);
    return fSuccess;
}

// The rows read by the node at start-up: a changed value is stored and asks for a restart.
void OptionsModel::setStoredRow(int nRow, const QVariant& value)
{
    const CSettingDef* def = SettingOfRow(nRow);
    if (def == nullptr) return;
    QSettings settings;
    if (def->nPortRow < 0) {
        const QVariant newValue = AsKind(value, def->kind);
        if (AsKind(settings.value(def->pszKey, DefaultValue(*def)), def->kind) == newValue) return;
        settings.setValue(def->pszKey, newValue);
    } else {
        const std::pair<QString, QString> proxy = SplitProxy(settings.value(def->pszKey).toString());
        const bool fPort = nRow == def->nPortRow;
        if (settings.contains(def->pszKey) && (fPort ? proxy.second : proxy.first) == value.toString()) return;
        settings.setValue(def->pszKey,
                          fPort ? proxy.first + ":" + value.toString() : value.toString() + ":" + proxy.second);
    }
    if (def->fRestart) setRestartRequired(true);
}

void OptionsModel::setDisplayUnit(const QVariant& value)
{
    if (value.isNull()) return;
    nDisplayUnit = value.toInt();
    QSettings settings;
    settings.setValue(KeyOf(DisplayUnit), nDisplayUnit);
    Q_EMIT displayUnitChanged(nDisplayUnit);
}

bool OptionsModel::getProxySettings(QNetworkProxy& proxy) const
{
    std::string strHost;
    uint16_t nPort = 0;
    if (!node.getProxy(strHost, nPort)) {
        proxy.setType(QNetworkProxy::NoProxy);
        return false;
    }
    proxy.setType(QNetworkProxy::Socks5Proxy);
    proxy.setHostName(QString::fromStdString(strHost));
    proxy.setPort(nPort);
    return true;
}

void OptionsModel::setRestartRequired(bool fRequired)
{
    QSettings settings;
    settings.setValue(KEY_RESTART_REQUIRED, fRequired);
}

bool OptionsModel::isRestartRequired() const
{
    QSettings settings;
    return settings.value(KEY_RESTART_REQUIRED, false).toBool();
}

void OptionsModel::addOverriddenOption(const std::string& strOption)
{
    strOverriddenByCommandLine += QString::fromStdString(strOption + "=" + node.getArg(strOption) + " ");
}
