// The options window: the proxy checks and the OK button, the overridden-options line, the restart warnings, Reset's
// question, and the round trip of the rows between the model and the widgets.
#include "qt/pages/optionsdialog.h"

#include "qt/models/optionsmodel.h"
#include "qt/widgets/qvalidatedlineedit.h"
#include "qt/widgets/qvaluecombobox.h"

#include "test/args_test_util.h"
#include "test/qt/modalanswers.h"
#include "test/qt/optionstestcase.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/widgetchild.h"
#include "util/util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

using qttest::Child;

// The proxy checks and the restart warnings write to this one label, so its text is whichever
// message was set last. An empty string means that no message stands.
QString Status(const OptionsDialog& dlg) { return Child<QLabel>(dlg, "statusLabel")->text(); }
bool OkEnabled(const OptionsDialog& dlg) { return Child<QPushButton>(dlg, "okButton")->isEnabled(); }

// Types a text into a field and leaves it, as the user would: the validated fields judge on focus out.
void Enter(const OptionsDialog& dlg, const char* name, const QString& text)
{
    QLineEdit* edit = Child<QLineEdit>(dlg, name);
    edit->setText(text);
    // setText does not move the focus, so the focus-out event is made by hand. sendEvent delivers
    // it before returning and does not take ownership, so the event can live on the stack and the
    // field's verdict is ready when Enter returns.
    QFocusEvent evt(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &evt);
}

} // namespace

// Each test builds its own model on the fixture's m_node and then a dialog on that model; declared
// in this order, the dialog is destroyed before the model it points to. The dialog's second
// argument decides whether the wallet tab is there: with false it is left out.
class OptionsDialogTests : public qttest::OptionsTestCase
{
    Q_OBJECT

private Q_SLOTS:
    // One dialog is taken through a chain of states. After each group of bad values a good one is
    // put back, so the next failure can only come from the field under test.
    void proxyFieldsDecideOk()
    {
        OptionsModel model(*m_node);
        OptionsDialog dlg(nullptr, true);
        dlg.setModel(&model);

        // Both proxies off: the four fields are off and count as valid.
        for (const char* name : {"proxyIp", "proxyPort", "proxyIpTor", "proxyPortTor"})
            QVERIFY2(!Child<QLineEdit>(dlg, name)->isEnabled(), name);
        QVERIFY(OkEnabled(dlg));

        Child<QCheckBox>(dlg, "connectSocks")->setChecked(true);
        Enter(dlg, "proxyIp", "127.0.0.1");
        Enter(dlg, "proxyPort", "9050");
        QVERIFY(OkEnabled(dlg));
        QCOMPARE(Status(dlg), QString());

        const QString strInvalid = "The supplied proxy address is invalid.";
        for (const QString& port : {QString(), QString("0")}) {
            Enter(dlg, "proxyPort", port);
            QVERIFY2(!OkEnabled(dlg), qPrintable(port));
            QCOMPARE(Status(dlg), strInvalid);
            QCOMPARE(Child<QLabel>(dlg, "statusLabel")->styleSheet(), QString("QLabel { color: red; }"));
        }
        Enter(dlg, "proxyPort", "9050");
        QVERIFY(OkEnabled(dlg));

        // A host name would need a lookup.
        Enter(dlg, "proxyIp", "proxy.example.org");
        QVERIFY(!Child<QValidatedLineEdit>(dlg, "proxyIp")->isValid());
        QVERIFY(!OkEnabled(dlg));
        QCOMPARE(Status(dlg), strInvalid);
        for (const QString& ip : {QString("::1"), QString("10.0.0.2:1080"), QString("[2001:470::1]:9050")}) {
            Enter(dlg, "proxyIp", ip);
            QVERIFY2(OkEnabled(dlg), qPrintable(ip));
            QCOMPARE(Status(dlg), QString());
        }
        for (const QString& ip : {QString("0.0.0.0"), QString("300.1.2.3"), QString("::")}) {
            Enter(dlg, "proxyIp", ip);
            QVERIFY2(!OkEnabled(dlg), qPrintable(ip));
        }
        Enter(dlg, "proxyIp", "127.0.0.1");

        // A bad Tor proxy address alone blocks OK without a message.
        Child<QCheckBox>(dlg, "connectSocksTor")->setChecked(true);
        // The Tor port is made valid first, so the address is the only thing left to block OK.
        Enter(dlg, "proxyPortTor", "9150");
        Enter(dlg, "proxyIpTor", "tor.example.org");
        QVERIFY(!OkEnabled(dlg));
        QCOMPARE(Status(dlg), QString());
        Enter(dlg, "proxyIpTor", "127.0.0.1");
        QVERIFY(OkEnabled(dlg));

        // Turning the default proxy off again makes its bad fields count as valid.
        Enter(dlg, "proxyIp", "proxy.example.org");
        Child<QCheckBox>(dlg, "connectSocks")->setChecked(false);
        QVERIFY(OkEnabled(dlg));
    }

    void overriddenOptionsLine()
    {
        {
            OptionsModel model(*m_node);
            OptionsDialog dlg(nullptr, true);
            dlg.setModel(&model);
            QCOMPARE(Child<QLabel>(dlg, "overriddenByCommandLineLabel")->text(), QString("none"));
        }
        // The first model soft-set its settings as node options; start again from none.
        m_args.reset();
        // The reset above has to come first. Assignment alone would construct the new scope before
        // destroying the old one, and the old destructor would then run while the new scope is
        // already in force.
        m_args = std::make_unique<CEmptyArgsScope>();
        // Set before the model is constructed, so that the model meets an option that already has
        // a value.
        ForceSetArg("-dbcache", "100");
        OptionsModel model(*m_node);
        OptionsDialog dlg(nullptr, true);
        dlg.setModel(&model);
        // The comparison is exact and includes the space that follows the entry.
        QCOMPARE(Child<QLabel>(dlg, "overriddenByCommandLineLabel")->text(), QString("-dbcache=100 "));
    }

    void restartWarnings()
    {
        OptionsModel model(*m_node);
        {
            OptionsDialog dlg(nullptr, true);
            dlg.setModel(&model);
            // Filling the widgets from the model does not count as a change, so no warning stands
            // yet.
            QCOMPARE(Status(dlg), QString());
            // Settings that apply at once warn of nothing.
            Child<QCheckBox>(dlg, "mapPortUpnp")->click();
            Child<QCheckBox>(dlg, "minimizeOnClose")->click();
            QCOMPARE(Status(dlg), QString());
            QVERIFY(dlg.findChildren<QTimer*>("restartWarningTimer").isEmpty());

            // QSpinBox signals a change only when the value differs from the current one, so 600
            // must not be the value the model loaded.
            Child<QSpinBox>(dlg, "databaseCache")->setValue(600);
            QCOMPARE(Status(dlg), QString("This change would require a client restart."));
            const QList<QTimer*> timers = dlg.findChildren<QTimer*>("restartWarningTimer");
            QCOMPARE(timers.size(), 1);
            QVERIFY(timers[0]->isSingleShot() && timers[0]->isActive());
            QCOMPARE(timers[0]->interval(), 10000);
            // Restarting the running timer with zero spares the test the ten seconds. It fires
            // once events are processed, which QTRY_COMPARE does while it waits.
            timers[0]->start(0);
            QTRY_COMPARE(Status(dlg), QString());
        }

        // Also after the persistent warning the passing one clears the label.
        model.setRestartRequired(true);
        OptionsDialog dlg(nullptr, true);
        dlg.setModel(&model);
        // This warning appears as soon as the model is set, because the model's flag was raised
        // beforehand; no widget has been touched.
        QCOMPARE(Status(dlg), QString("Client restart required to activate changes."));
        QCOMPARE(Child<QLabel>(dlg, "statusLabel")->styleSheet(), QString("QLabel { color: red; }"));
        Child<QCheckBox>(dlg, "allowIncoming")->click();
        QCOMPARE(Status(dlg), QString("This change would require a client restart."));
        QTimer* timer = dlg.findChild<QTimer*>("restartWarningTimer");
        timer->start(0);
        QTRY_COMPARE(Status(dlg), QString());
    }

    void resetAsksFirst()
    {
        OptionsModel model(*m_node);
        // A stored value gives both answers something to show: Cancel must leave it, Yes must
        // remove it. Cancel is tried first, since Yes destroys what the check rests on.
        model.setData(model.index(OptionsModel::DatabaseCache), 1000, Qt::EditRole);
        OptionsDialog dlg(nullptr, true);
        dlg.setModel(&model);

        qttest::ModalAnswers cancelled;
        // The answer is queued before the click, because the modal box opens inside click(), which
        // returns only after the box is closed.
        cancelled.box(QMessageBox::Cancel);
        Child<QPushButton>(dlg, "resetButton")->click();
        QCOMPARE(cancelled.titles, QStringList{"Confirm options reset"});
        QCOMPARE(cancelled.texts, QStringList{"Client restart required to activate changes.<br><br>Client will be shut "
                                              "down. Do you want to proceed?"});
        QCOMPARE(QSettings().value("nDatabaseCache").toInt(), 1000);
        QVERIFY(!m_node->fShutdownRequested);

        qttest::ModalAnswers accepted;
        accepted.box(QMessageBox::Yes);
        Child<QPushButton>(dlg, "resetButton")->click();
        QVERIFY(accepted.done());
        // Yes removes the stored value, leaves the fReset mark in the settings and asks the node
        // to shut down.
        QVERIFY(!QSettings().contains("nDatabaseCache"));
        QCOMPARE(QSettings().value("fReset").toBool(), true);
        QVERIFY(m_node->fShutdownRequested);
    }

    void mapperRoundTrip()
    {
        // The settings are written before the model is constructed, so it starts from them and the
        // dialog must show them.
        QSettings().setValue("nDatabaseCache", 300);
        QSettings().setValue("fHideTrayIcon", true);
        QSettings().setValue("fMinimizeToTray", true);
        QSettings().setValue("strThirdPartyTxUrls", "https://a.example/tx/%s");
        QSettings().setValue("nDisplayUnit", 1);
        QSettings().setValue("fCoinControlFeatures", true);
        OptionsModel model(*m_node);
        // Reads a row from the model itself, so the checks tell what was stored and not what a
        // widget shows.
        const auto row = [&](int nRow) { return model.data(model.index(nRow), Qt::EditRole); };

        {
            OptionsDialog dlg(nullptr, false);
            dlg.setModel(&model);
            QTabWidget* tabs = Child<QTabWidget>(dlg, "tabWidget");
            QCOMPARE(tabs->count(), 4);
            QCOMPARE(tabs->currentIndex(), 0);
            QCOMPARE(Child<QSpinBox>(dlg, "databaseCache")->value(), 300);
            QVERIFY(Child<QCheckBox>(dlg, "hideTrayIcon")->isChecked());
            // The setting asks for minimizing to the tray, but the tray icon is hidden as well, so
            // the box is shown cleared and disabled.
            QVERIFY(!Child<QCheckBox>(dlg, "minimizeToTray")->isChecked());
            QVERIFY(!Child<QCheckBox>(dlg, "minimizeToTray")->isEnabled());
            QCOMPARE(Child<QLineEdit>(dlg, "thirdPartyTxUrls")->text(), QString("https://a.example/tx/%s"));
            QCOMPARE(Child<QValueComboBox>(dlg, "unit")->currentText(), QString("mCORV"));

            // Cancel writes nothing.
            Child<QSpinBox>(dlg, "databaseCache")->setValue(700);
            Child<QPushButton>(dlg, "cancelButton")->click();
            // The spin box held 700, yet the model still has 300: edits stay in the widgets until
            // OK.
            QCOMPARE(row(OptionsModel::DatabaseCache).toInt(), 300);
        }

        OptionsDialog dlg(nullptr, false);
        dlg.setModel(&model);
        Child<QSpinBox>(dlg, "databaseCache")->setValue(700);
        // The tray icon is brought back first, since that is what enables the minimize box ticked
        // next.
        Child<QCheckBox>(dlg, "hideTrayIcon")->setChecked(false);
        QVERIFY(Child<QCheckBox>(dlg, "minimizeToTray")->isEnabled());
        Child<QCheckBox>(dlg, "minimizeToTray")->setChecked(true);
        Child<QValueComboBox>(dlg, "unit")->setValue(2);
        Child<QLineEdit>(dlg, "thirdPartyTxUrls")->setText("https://b.example/tx/%s");
        Child<QPushButton>(dlg, "okButton")->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(row(OptionsModel::DatabaseCache).toInt(), 700);
        QCOMPARE(row(OptionsModel::HideTrayIcon).toBool(), false);
        QCOMPARE(row(OptionsModel::MinimizeToTray).toBool(), true);
        QCOMPARE(model.getDisplayUnit(), 2);
        QCOMPARE(model.getThirdPartyTxUrls(), QString("https://b.example/tx/%s"));
        // The wallet tab was left out, its rows kept their values.
        QCOMPARE(row(OptionsModel::CoinControlFeatures).toBool(), true);
    }

    void languagesAndUnits()
    {
        OptionsModel model(*m_node);
        OptionsDialog dlg(nullptr, true);
        dlg.setModel(&model);
        QValueComboBox* lang = Child<QValueComboBox>(dlg, "lang");
        const QStringList codes = QDir(":/translations/").entryList();
        QVERIFY(codes.contains("en"));
        QCOMPARE(lang->count(), 1 + codes.size());
        QCOMPARE(lang->itemText(0), QString("(default)"));
        QCOMPARE(lang->itemData(0).toString(), QString());
        // findData gives -1 for a missing entry and row 0 is the default, so only an index above
        // zero means a real language row.
        const int en = lang->findData(QString("en"));
        QVERIFY(en > 0);
        QCOMPARE(lang->itemText(en), QLocale("en").nativeLanguageName() + " (en)");

        QValueComboBox* unit = Child<QValueComboBox>(dlg, "unit");
        QCOMPARE(unit->count(), 3);
        // The prefix is the Greek letter mu, U+03BC; the look-alike micro sign U+00B5 would not
        // compare equal.
        QCOMPARE(unit->itemText(2), QString::fromUtf8("\u03bcCORV"));
        QCOMPARE(unit->value().toInt(), 0);
        QVERIFY(Child<QCheckBox>(dlg, "corvaneAtStartup")->text().contains("Corvane"));
    }

    void proxyNetworksTicks()
    {
        using Net = interfaces::Node::ProxyNetwork;
        m_node->mapNetworkProxy[Net::IPv4] = {"127.0.0.1", 9050};
        m_node->mapNetworkProxy[Net::Onion] = {"127.0.0.1", 9150};
        QSettings().setValue("fUseProxy", true);
        QSettings().setValue("addrProxy", "127.0.0.1:9050");
        OptionsModel model(*m_node);
        OptionsDialog dlg(nullptr, true);
        dlg.setModel(&model);
        QVERIFY(Child<QCheckBox>(dlg, "proxyReachIPv4")->isChecked());
        QVERIFY(!Child<QCheckBox>(dlg, "proxyReachIPv6")->isChecked());
        QVERIFY(!Child<QCheckBox>(dlg, "proxyReachTor")->isChecked());

        Enter(dlg, "proxyPort", "9150");
        Child<QPushButton>(dlg, "okButton")->click();
        // The node's table is unchanged, but the fields now say 9150, so the tick passes from IPv4
        // to Tor. The dialog's widgets can still be read after OK.
        QVERIFY(!Child<QCheckBox>(dlg, "proxyReachIPv4")->isChecked());
        QVERIFY(Child<QCheckBox>(dlg, "proxyReachTor")->isChecked());
    }

    // One picture per tab, to look at; where they went is printed.
    void tabPictures()
    {
        OptionsModel model(*m_node);
        OptionsDialog dlg(nullptr, true);
        dlg.setModel(&model);
        dlg.show();
        QTabWidget* tabs = Child<QTabWidget>(dlg, "tabWidget");
        const QString strDir = QDir::temp().filePath("corvane-optionsdialog");
        QVERIFY(QDir().mkpath(strDir));
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            // The file is named after the tab page's object name, so two pages sharing a name
            // would overwrite each other's picture.
            const QString strFile = QDir(strDir).filePath(tabs->widget(i)->objectName() + ".png");
            // grab() draws the whole dialog, so the tab has to be made current first. The .png
            // ending selects the format, and save() returns false if the file cannot be written.
            QVERIFY(dlg.grab().save(strFile));
        }
        qInfo("tab pictures in %s", qPrintable(strDir));
    }
};

CORVANE_QT_TEST(OptionsDialogTests)

#include "optionsdialog_tests.moc"
