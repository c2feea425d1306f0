// The graphical wallet's settings as a one-column list model: the rows the options window edits, kept in the
// application's QSettings store, with the stored node settings soft-set as node options before the node starts (so
// the command line and corvane.conf win over them). One instance per run, made and owned by the application object;
// it lives in the GUI thread and is used only there.
#ifndef CORVANE_QT_MODELS_OPTIONSMODEL_H
#define CORVANE_QT_MODELS_OPTIONSMODEL_H

#include <QAbstractListModel>
#include <QString>
#include <QVariant>

#include <string>

QT_BEGIN_NAMESPACE
class QNetworkProxy;
QT_END_NAMESPACE

namespace interfaces {
class Node;
}

class OptionsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // The rows, in the order the options window's mapper addresses them.
    enum OptionRow {
        StartOnSystemStartup, // bool
        HideTrayIcon,         // bool
        MinimizeToTray,       // bool
        UseUPnP,              // bool
        MinimizeOnClose,      // bool
        UseProxy,             // bool
        ProxyIp,              // QString
        ProxyPort,            // QString (the port as text)
        UseSeparateProxyTor,  // bool
        ProxyIpTor,           // QString
        ProxyPortTor,         // QString
        DisplayUnit,          // int: a unit of the display units
        ThirdPartyTxUrls,     // QString: "|"-separated URL templates, "%s" standing for a transaction id
        Language,             // QString: a translation code, empty for the system language
        CoinControlFeatures,  // bool
        ThreadsScriptVerif,   // int
        DatabaseCache,        // int (MiB)
        SpendZeroConfChange,  // bool
        Listen,               // bool
        OptionRowCount,
    };

    // Runs Init at once; resetSettings comes from -resetguisettings. The node must outlive the model.
    OptionsModel(interfaces::Node& node, QObject* parent = nullptr, bool resetSettings = false);

    // Writes the default of every missing key, loads the cached settings, soft-sets the node options and collects
    // those the node options overrode. Must finish before the node's initialisation reads its options.
    void Init(bool resetSettings = false);
    // Empties the store but for the chosen data directory and marks it reset; turns start on login off. Takes effect
    // at the next start.
    void Reset();

    // OptionRowCount at the top; no row has children.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The edit role only; anything else reads as an invalid variant.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Stores the edit role's value; false only when start on login could not be changed. Every call, whatever the
    // role, announces the index as changed.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // A null value is ignored.
    void setDisplayUnit(const QVariant& value);
    // The proxy the running node uses for IPv4 (not the stored setting): SOCKS5 when there is one, else "no proxy"
    // and false.
    bool getProxySettings(QNetworkProxy& proxy) const;

    // A changed setting that takes effect only at the next start; cleared at every start.
    void setRestartRequired(bool fRequired);
    bool isRestartRequired() const;

    // The node the settings belong to, for the options window's view of the running node.
    interfaces::Node& getNode() const { return node; }

    bool getHideTrayIcon() const { return fHideTrayIcon; }
    bool getMinimizeToTray() const { return fMinimizeToTray; }
    bool getMinimizeOnClose() const { return fMinimizeOnClose; }
    int getDisplayUnit() const { return nDisplayUnit; }
    QString getThirdPartyTxUrls() const { return strThirdPartyTxUrls; }
    bool getCoinControlFeatures() const { return fCoinControlFeatures; }
    // The node options that the command line, corvane.conf or the start-up interaction fixed against the stored
    // settings, as "-name=value " entries in start-up order ("-dbcache=100 -listen=0 "); empty when none.
    const QString& getOverriddenByCommandLine() const { return strOverriddenByCommandLine; }

Q_SIGNALS:
    void displayUnitChanged(int unit);
    void coinControlFeaturesChanged(bool fEnabled);
    void hideTrayIconChanged(bool fHide);

private:
    void addOverriddenOption(const std::string& strOption);
    void setStoredRow(int nRow, const QVariant& value);

    interfaces::Node& node;

    // Copies of stored settings that the windows read often.
    bool fHideTrayIcon = false;
    bool fMinimizeToTray = false; // never true while fHideTrayIcon was true at start-up
    bool fMinimizeOnClose = false;
    int nDisplayUnit = 0;
    QString strThirdPartyTxUrls;
    bool fCoinControlFeatures = false;
    QString strOverriddenByCommandLine;
};

#endif // CORVANE_QT_MODELS_OPTIONSMODEL_H
