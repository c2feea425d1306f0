/*
 * Checks an options model against the two stores it works between, QSettings and the node's
 * command-line options. Building the model is the central step: it fills in missing settings,
 * clears the restart flag and turns stored node settings into node options unless one was given.
 * Tests therefore seed settings and options first and build the model afterwards. Later edits go
 * through setData and are read back through data, QSettings or signals. Settings and options are
 * global to the process, so a second model built in the same test stands for the next start, while
 * the base class empties both before each test.
 */
#include "qt/models/optionsmodel.h"
#include "qt/util/startonlogin.h"

#include "test/qt/optionstestcase.h"
#include "test/qt/qttest_registry.h"
#include "util/chainparamsbase.h"
#include "util/datadir.h"
#include "util/util.h"

#include <QAbstractItemModelTester>
#include <QNetworkProxy>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

// Node options as the command line or corvane.conf would give them.
void GiveOptions(const Options& vOptions)
{
    for (const auto& option : vOptions)
        ForceSetArg(option.first, option.second);
}

// Reads with the edit role because the display role yields an invalid value, as the first test
// checks for Listen.
QVariant Row(const OptionsModel& model, int nRow) { return model.data(model.index(nRow), Qt::EditRole); }

} // namespace

// Lets a QVariant carry the list, which the addColumn and QFETCH calls below rely on. The macro
// specializes a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Options)

class OptionsModelTests : public qttest::OptionsTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void firstStartWritesEveryDefault()
    {
        OptionsModel model(*m_node);
        // Stays attached for the whole test and turns any breach of the item model contract into a
        // test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 19);

        // Every key the constructor writes to an empty store, with its default. A new setting
        // needs a line here, or the key count below no longer matches.
        const struct {
            const char* pszKey;
            QVariant defaultValue;
        } keys[] = {
            {"fHideTrayIcon", false},
            {"fMinimizeToTray", false},
            {"fMinimizeOnClose", false},
            {"nDisplayUnit", 0},
            {"strThirdPartyTxUrls", QString()},
            {"fCoinControlFeatures", false},
            {"nDatabaseCache", qlonglong(450)},
            {"nThreadsScriptVerif", 0},
            {"strDataDir", QString::fromStdString(GetDefaultDataDir().string())},
            {"bSpendZeroConfChange", true},
            {"fUseUPnP", true},
            {"fListen", true},
            {"fUseProxy", false},
            {"addrProxy", QString("127.0.0.1:9050")},
            {"fUseSeparateProxyTor", false},
            {"addrSeparateProxyTor", QString("127.0.0.1:9050")},
            {"language", QString()},
            {"fRestartRequired", false},
        };
        QSettings settings;
        for (const auto& key : keys) {
            // Presence is checked on its own because a missing key reads as an empty string, which
            // would pass for the empty defaults of strThirdPartyTxUrls and language.
            QVERIFY2(settings.contains(key.pszKey), key.pszKey);
            // Compared as text, since a settings backend may hand back "450" or "false" as strings
            // instead of the type that was written.
            QCOMPARE(settings.value(key.pszKey).toString(), key.defaultValue.toString());
        }
        // Catches the opposite mistake: a key that was written but is not in the table.
        QCOMPARE(settings.allKeys().size(), int(sizeof(keys) / sizeof(keys[0])));
        QCOMPARE(model.getOverriddenByCommandLine(), QString());
        QVERIFY(!model.isRestartRequired());

        // The stored node settings became node options; a proxy that is off gives none.
        const Options expected = {{"-dbcache", "450"}, {"-par", "0"},    {"-spendzeroconfchange", "1"},
                                  {"-upnp", "1"},      {"-listen", "1"}, {"-lang", ""}};
        for (const auto& option : expected) {
            // -lang is expected to be set yet empty, so being set is tested apart from the value.
            QVERIFY2(IsArgSet(option.first), option.first.c_str());
            QCOMPARE(GetArg(option.first), option.second);
        }
        QVERIFY(!IsArgSet("-proxy"));
        QVERIFY(!IsArgSet("-onion"));

        // The rows read back what is stored.
        QCOMPARE(Row(model, OptionsModel::DatabaseCache).toInt(), 450);
        QCOMPARE(Row(model, OptionsModel::ProxyIp).toString(), QString("127.0.0.1"));
        QCOMPARE(Row(model, OptionsModel::ProxyPort).toString(), QString("9050"));
        QCOMPARE(Row(model, OptionsModel::Listen).toBool(), true);
        // This row has no key in the table above; it reflects the start-on-login entry, which
        // init() turned off.
        QCOMPARE(Row(model, OptionsModel::StartOnSystemStartup).toBool(), false);
        QVERIFY(!model.data(model.index(OptionsModel::Listen), Qt::DisplayRole).isValid());
        // Rows run from 0 to 18, so 19 is the first index past the end.
        QVERIFY(!model.data(model.index(19), Qt::EditRole).isValid());
    }

    void nodeOptionsWinOverStoredSettings_data()
    {
        // "stored" holds settings keys and "given" node options, both in place before the model is
        // built. "overridden" is the exact text the model must report, and "inForce" the option
        // values that must hold afterwards.
        QTest::addColumn<Options>("stored");
        QTest::addColumn<Options>("given");
        QTest::addColumn<QString>("overridden");
        QTest::addColumn<Options>("inForce");

        QTest::newRow("nothing given") << Options{{"nDatabaseCache", "100"}, {"nThreadsScriptVerif", "3"}} << Options{}
                                       << QString() << Options{{"-dbcache", "100"}, {"-par", "3"}};
        // The given 200 beats the stored 100 and is reported. Each reported entry ends in a space,
        // the last one too.
        QTest::newRow("-dbcache given") << Options{{"nDatabaseCache", "100"}} << Options{{"-dbcache", "200"}}
                                        << QString("-dbcache=200 ") << Options{{"-dbcache", "200"}};
        // The start-up interaction turned -upnp off with -listen=0 before the model was built.
        QTest::newRow("-listen=0") << Options{} << Options{{"-listen", "0"}, {"-upnp", "0"}}
                                   << QString("-upnp=0 -listen=0 ") << Options{{"-listen", "0"}};
        // The stored proxy being off does not remove a given -proxy. The report lists -upnp,
        // -listen and -proxy in the model's own order, not in the order given here.
        QTest::newRow("-proxy while the stored proxy is off")
            << Options{} << Options{{"-proxy", "10.0.0.1:9050"}, {"-listen", "0"}, {"-upnp", "0"}}
            << QString("-upnp=0 -listen=0 -proxy=10.0.0.1:9050 ") << Options{{"-proxy", "10.0.0.1:9050"}};
        QTest::newRow("stored proxy on") << Options{{"fUseProxy", "true"}, {"addrProxy", "10.1.1.1:1080"}} << Options{}
                                         << QString() << Options{{"-proxy", "10.1.1.1:1080"}};
        QTest::newRow("stored proxy on, -proxy given")
            << Options{{"fUseProxy", "true"}} << Options{{"-proxy", "10.0.0.1:9050"}}
            << QString("-proxy=10.0.0.1:9050 ") << Options{{"-proxy", "10.0.0.1:9050"}};
        QTest::newRow("-onion given, separate proxy off")
            << Options{} << Options{{"-onion", "10.0.0.2:9050"}} << QString("-onion=10.0.0.2:9050 ")
            << Options{{"-onion", "10.0.0.2:9050"}};
        // An empty -proxy is not reported as an override. There is no value to compare, so this
        // case checks the report alone.
        QTest::newRow("-proxy given empty") << Options{} << Options{{"-proxy", ""}} << QString() << Options{};
        // The options are given in the reverse of the reported order, and the stored language fr
        // loses to the given nl.
        QTest::newRow("every kind, in start-up order")
            << Options{{"language", "fr"}}
            << Options{{"-lang", "nl"}, {"-spendzeroconfchange", "0"}, {"-par", "2"}, {"-dbcache", "64"}}
            << QString("-dbcache=64 -par=2 -spendzeroconfchange=0 -lang=nl ") << Options{{"-lang", "nl"}};
    }
    void nodeOptionsWinOverStoredSettings()
    {
        QFETCH(Options, stored);
        QFETCH(Options, given);
        QFETCH(QString, overridden);
        QFETCH(Options, inForce);
        {
            QSettings settings;
            // Values are stored as text, so the model has to convert "100" or "true" itself, as
            // with a settings file edited by hand.
            for (const auto& setting : stored)
                settings.setValue(QString::fromStdString(setting.first), QString::fromStdString(setting.second));
        }
        // Must come before the model is built, because the constructor is what compares given
        // options with stored settings.
        GiveOptions(given);
        OptionsModel model(*m_node);
        QCOMPARE(model.getOverriddenByCommandLine(), overridden);
        for (const auto& option : inForce)
            QCOMPARE(GetArg(option.first), option.second);
    }

    void hiddenTrayIconTurnsMinimizeToTrayOff()
    {
        // The stored pair contradicts itself: with the icon hidden there is nothing in the tray to
        // bring the window back from. The model settles this while loading, so both the getter and
        // the row report false.
        QSettings().setValue("fHideTrayIcon", true);
        QSettings().setValue("fMinimizeToTray", true);
        OptionsModel model(*m_node);
        QVERIFY(model.getHideTrayIcon());
        QVERIFY(!model.getMinimizeToTray());
        QCOMPARE(Row(model, OptionsModel::MinimizeToTray).toBool(), false);
    }

    void restartFlagFollowsRealChanges_data()
    {
        // "unchanged" must equal the default the constructor writes, and "changed" must differ
        // from it. When a default changes, its line here has to follow.
        QTest::addColumn<int>("row");
        QTest::addColumn<QVariant>("unchanged");
        QTest::addColumn<QVariant>("changed");
        QTest::newRow("UseProxy") << int(OptionsModel::UseProxy) << QVariant(false) << QVariant(true);
        QTest::newRow("UseSeparateProxyTor")
            << int(OptionsModel::UseSeparateProxyTor) << QVariant(false) << QVariant(true);
        QTest::newRow("ThirdPartyTxUrls") << int(OptionsModel::ThirdPartyTxUrls) << QVariant(QString())
                                          << QVariant(QString("https://x.invalid/tx/%s"));
        QTest::newRow("Language") << int(OptionsModel::Language) << QVariant(QString()) << QVariant(QString("de"));
        QTest::newRow("ThreadsScriptVerif") << int(OptionsModel::ThreadsScriptVerif) << QVariant(0) << QVariant(4);
        QTest::newRow("DatabaseCache") << int(OptionsModel::DatabaseCache) << QVariant(450) << QVariant(1000);
        QTest::newRow("SpendZeroConfChange")
            << int(OptionsModel::SpendZeroConfChange) << QVariant(true) << QVariant(false);
        QTest::newRow("Listen") << int(OptionsModel::Listen) << QVariant(true) << QVariant(false);
        QTest::newRow("ProxyIp") << int(OptionsModel::ProxyIp) << QVariant(QString("127.0.0.1"))
                                 << QVariant(QString("10.0.0.5"));
        QTest::newRow("ProxyPortTor") << int(OptionsModel::ProxyPortTor) << QVariant(QString("9050"))
                                      << QVariant(QString("9150"));
    }
    void restartFlagFollowsRealChanges()
    {
        QFETCH(int, row);
        QFETCH(QVariant, unchanged);
        QFETCH(QVariant, changed);
        OptionsModel model(*m_node);
        QSignalSpy spyChanged(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(model.setData(model.index(row), unchanged, Qt::EditRole));
        QVERIFY(!model.isRestartRequired());
        QVERIFY(model.setData(model.index(row), changed, Qt::EditRole));
        QVERIFY(model.isRestartRequired());
        QCOMPARE(Row(model, row).toString(), changed.toString());
        // One signal for each setData, including the one that changed nothing; only the restart
        // flag tells the two apart.
        QCOMPARE(spyChanged.count(), 2);

        // The flag holds until the next start clears it.
        OptionsModel restarted(*m_node);
        QVERIFY(!restarted.isRestartRequired());
        // The row shows the stored value, not the option in force: for DatabaseCache it reads 1000
        // although the first model had already set -dbcache to 450.
        QCOMPARE(Row(restarted, row).toString(), changed.toString());
    }

    void proxyPortKeepsTheHost()
    {
        OptionsModel model(*m_node);
        QVERIFY(model.setData(model.index(OptionsModel::ProxyPort), QString("9150"), Qt::EditRole));
        QCOMPARE(QSettings().value("addrProxy").toString(), QString("127.0.0.1:9150"));
        QVERIFY(model.isRestartRequired());
        // Cleared by hand so that the next check shows that storing the same port again does not
        // raise the flag.
        model.setRestartRequired(false);
        model.setData(model.index(OptionsModel::ProxyPort), QString("9150"), Qt::EditRole);
        QVERIFY(!model.isRestartRequired());

        // Hand-edited and IPv6 texts split without failing; the host keeps its own colons.
        const struct {
            const char* pszStored;
            const char* pszHost;
            const char* pszPort;
        } cases[] = {{"::1:9050", "::1", "9050"}, {"localhost", "localhost", ""}, {":9050", "", "9050"}, {"", "", ""}};
        // The split is at the last colon: "::1:9050" gives "::1" and "9050". Without a colon the
        // whole text is the host and the port is empty.
        for (const auto& c : cases) {
            // Written past the model on purpose. The proxy rows read the store on each call, so no
            // new model is needed for each case.
            QSettings().setValue("addrProxy", c.pszStored);
            QCOMPARE(Row(model, OptionsModel::ProxyIp).toString(), QString(c.pszHost));
            QCOMPARE(Row(model, OptionsModel::ProxyPort).toString(), QString(c.pszPort));
        }
    }

    void immediateRowsActEvenWhenUnchanged()
    {
        OptionsModel model(*m_node);
        QSignalSpy spyUnit(&model, &OptionsModel::displayUnitChanged);
        QSignalSpy spyCoinControl(&model, &OptionsModel::coinControlFeaturesChanged);
        QSignalSpy spyTray(&model, &OptionsModel::hideTrayIconChanged);
        // UPnP is already on by default, yet the node must still be called, which gives the calls
        // true, then false. The exact list also shows that building the model makes no such call.
        model.setData(model.index(OptionsModel::UseUPnP), true, Qt::EditRole);
        model.setData(model.index(OptionsModel::UseUPnP), false, Qt::EditRole);
        QCOMPARE(m_node->vMapPortCalls, (std::vector<bool>{true, false}));
        QCOMPARE(QSettings().value("fUseUPnP").toBool(), false);
        // Unit 0 is the default, so the first of the two expected signals comes from an edit that
        // changes nothing.
        model.setData(model.index(OptionsModel::DisplayUnit), 0, Qt::EditRole);
        model.setData(model.index(OptionsModel::DisplayUnit), 2, Qt::EditRole);
        QCOMPARE(spyUnit.count(), 2);
        QCOMPARE(model.getDisplayUnit(), 2);
        model.setData(model.index(OptionsModel::CoinControlFeatures), true, Qt::EditRole);
        QCOMPARE(spyCoinControl.count(), 1);
        QVERIFY(model.getCoinControlFeatures());
        model.setData(model.index(OptionsModel::HideTrayIcon), true, Qt::EditRole);
        QCOMPARE(spyTray.count(), 1);
        QVERIFY(!model.isRestartRequired());

        // An invalid value must be ignored. Converted to a number it would be 0 and silently
        // switch the unit from 2 back to the default.
        model.setDisplayUnit(QVariant());
        QCOMPARE(spyUnit.count(), 2);
        QCOMPARE(model.getDisplayUnit(), 2);

        QVERIFY(model.setData(model.index(OptionsModel::StartOnSystemStartup), true, Qt::EditRole));
        QCOMPARE(Row(model, OptionsModel::StartOnSystemStartup).toBool(), true);
    }

    void otherRolesStoreNothing()
    {
        OptionsModel model(*m_node);
        QSignalSpy spyChanged(&model, &QAbstractItemModel::dataChanged);
        // setData returns true and dataChanged fires even though nothing is stored, so a caller
        // cannot take either as proof of a saved value.
        QVERIFY(model.setData(model.index(OptionsModel::DatabaseCache), 1000, Qt::DisplayRole));
        QCOMPARE(spyChanged.count(), 1);
        QCOMPARE(QSettings().value("nDatabaseCache").toInt(), 450);
        QVERIFY(!model.isRestartRequired());
    }

    void resetKeepsOnlyTheDataDirectory()
    {
        QSettings().setValue("strDataDir", "/tmp/corvane-custom");
        // A key outside the model's own settings, to show that a reset clears the whole store.
        QSettings().setValue("nWindowPos", QPoint(10, 10));
        OptionsModel model(*m_node);
        model.setData(model.index(OptionsModel::DatabaseCache), 1000, Qt::EditRole);
        model.setData(model.index(OptionsModel::StartOnSystemStartup), true, Qt::EditRole);
        // Confirms that the login entry exists first; otherwise finding it gone after the reset
        // would prove nothing.
        QVERIFY(GUIUtil::GetStartOnSystemStartup(ChainNameFromCommandLine()));

        model.Reset();
        QSettings settings;
        // Just strDataDir and fReset remain. Reset() writes no defaults itself; they return when
        // the next model is built.
        QCOMPARE(settings.allKeys().size(), 2);
        QCOMPARE(settings.value("strDataDir").toString(), QString("/tmp/corvane-custom"));
        QCOMPARE(settings.value("fReset").toBool(), true);
        QVERIFY(!GUIUtil::GetStartOnSystemStartup(ChainNameFromCommandLine()));

        // -resetguisettings resets before the defaults are written again.
        settings.setValue("nDatabaseCache", 1000);
        // Without the reset the stored 1000 would survive, since defaults only fill in missing
        // keys. The custom data directory has to come through this path too.
        OptionsModel resetAtStart(*m_node, nullptr, true);
        QCOMPARE(QSettings().value("nDatabaseCache").toInt(), 450);
        QCOMPARE(QSettings().value("strDataDir").toString(), QString("/tmp/corvane-custom"));
    }

    void proxySettingsAreTheNodes()
    {
        OptionsModel model(*m_node);
        // Starts as an HTTP proxy so that NoProxy below shows the call overwrote its argument even
        // while returning false.
        QNetworkProxy proxy(QNetworkProxy::HttpProxy);
        QVERIFY(!model.getProxySettings(proxy));
        QCOMPARE(proxy.type(), QNetworkProxy::NoProxy);

        // Only the node changes here; the stored proxy stays off at its default address. The
        // result must therefore come from the node, asked again on each call.
        m_node->strProxyHost = "10.0.0.7";
        m_node->nProxyPort = 9999;
        QVERIFY(model.getProxySettings(proxy));
        QCOMPARE(proxy.type(), QNetworkProxy::Socks5Proxy);
        QCOMPARE(proxy.hostName(), QString("10.0.0.7"));
        QCOMPARE(proxy.port(), quint16(9999));
    }
};
CORVANE_QT_TEST(OptionsModelTests)

#include "optionsmodel_tests.moc"
