/*
 * Ties the option widgets to the rows of an OptionsModel through a data widget mapper, which
 * writes edits back only when OK submits them. The constructor sets ranges, validators, lists and
 * the proxy checks; setModel then maps and fills the widgets, and connects the restart warnings
 * last. One status label serves both the restart warnings and the proxy check, so whichever writes
 * last is what the user sees. The proxy check also switches the OK button. The boxes for the
 * networks reached by the proxy are not mapped: they are worked out from the node's state.
 */
#include "qt/pages/optionsdialog.h"

#include "interfaces/node.h"
#include "qt/models/optionsmodel.h"
#include "qt/util/corvaneunits.h"
#include "qt/util/guiutil.h"
#include "qt/util/widgetreport.h"
#include "qt/widgets/proxyaddressvalidator.h"
#include "util/threadutil.h"

#include "ui_optionsdialog.h"

#include <QDataWidgetMapper>
#include <QDir>
#include <QIntValidator>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>

#include <string>

namespace {

const char* const RED_STATUS = "QLabel { color: red; }";

// The largest number of script verification threads the spin box offers.
const int MAX_SCRIPTCHECK_THREADS = 16;
const int MIN_DB_CACHE_MB = 4;
// A spin box clamps what it is given to its range, so a model value of 20000 would show as 16384.
const int MAX_DB_CACHE_MB = 16384;

// A catalogue's code as the language list shows it: the language's own name (and its country's, for a code with a
// territory) and the code.
QString LanguageItemText(const QString& strCode)
{
    const QLocale locale(strCode);
    // For example, "de" gives "Deutsch (de)" and "fr_FR" gives "français - France (fr_FR)".
    if (strCode.contains("_")) {
        return locale.nativeLanguageName() + QString(" - ") + locale.nativeCountryName() + QString(" (") + strCode +
               QString(")");
    }
    return locale.nativeLanguageName() + QString(" (") + strCode + QString(")");
}

} // namespace

OptionsDialog::OptionsDialog(QWidget* parent, bool enableWallet)
    : QDialog(parent), ui(std::make_unique<Ui::OptionsDialog>())
{
    ui->setupUi(this);

    ui->databaseCache->setMinimum(MIN_DB_CACHE_MB);
    ui->databaseCache->setMaximum(MAX_DB_CACHE_MB);
    // The lower end is negative and depends on the machine: with a core count of 8 the box runs
    // from -8 to 16.
    ui->threadsScriptVerif->setMinimum(-GetNumCores());
    ui->threadsScriptVerif->setMaximum(MAX_SCRIPTCHECK_THREADS);

    // The toggled signals below fire only when a check box changes, so the fields need a starting
    // state of their own.
    ui->proxyIp->setEnabled(false);
    ui->proxyPort->setEnabled(false);
    // The validator stops letters and numbers above 65535 as they are typed, but treats an empty
    // field or 0 as an unfinished entry and lets it stand. updateProxyValidationState is what
    // refuses those two.
    ui->proxyPort->setValidator(new QIntValidator(1, 65535, this));
    ui->proxyIpTor->setEnabled(false);
    ui->proxyPortTor->setEnabled(false);
    ui->proxyPortTor->setValidator(new QIntValidator(1, 65535, this));

    // Slots run in the order they were connected. The fields must be switched before
    // updateProxyValidationState runs, because it skips the port of a disabled field and would
    // otherwise judge the port by its old state.
    connect(ui->connectSocks, &QCheckBox::toggled, ui->proxyIp, &QValidatedLineEdit::setEnabled);
    connect(ui->connectSocks, &QCheckBox::toggled, ui->proxyPort, &QLineEdit::setEnabled);
    connect(ui->connectSocks, &QCheckBox::toggled, this, &OptionsDialog::updateProxyValidationState);
    connect(ui->connectSocksTor, &QCheckBox::toggled, ui->proxyIpTor, &QValidatedLineEdit::setEnabled);
    connect(ui->connectSocksTor, &QCheckBox::toggled, ui->proxyPortTor, &QLineEdit::setEnabled);
    connect(ui->connectSocksTor, &QCheckBox::toggled, this, &OptionsDialog::updateProxyValidationState);

    // removeTab takes the page out of the tab widget without deleting it, so the ui pointers to
    // the widgets on it stay valid for the mappings in setModel.
    if (!enableWallet) ui->tabWidget->removeTab(ui->tabWidget->indexOf(ui->tabWallet));

    const QString product = tr("Corvane");
    ui->corvaneAtStartup->setToolTip(ui->corvaneAtStartup->toolTip().arg(product));
    ui->corvaneAtStartup->setText(ui->corvaneAtStartup->text().arg(product));
    ui->lang->setToolTip(ui->lang->toolTip().arg(product));
    ui->openCorvaneConfButton->setToolTip(ui->openCorvaneConfButton->toolTip().arg(product));

    ui->lang->addItem(QString("(") + tr("default") + QString(")"), QVariant(QString()));
    // The entry names in the resource directory are used as the language codes, so a catalogue
    // added there is listed without a change here.
    for (const QString& strCode : QDir(":translations").entryList())
        ui->lang->addItem(LanguageItemText(strCode), QVariant(strCode));

    ui->thirdPartyTxUrls->setPlaceholderText("https://explorer.corvane.invalid/tx/%s");

    ui->unit->setModel(new CorvaneUnits(this));

    mapper = new QDataWidgetMapper(this);
    mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    // Vertical orientation makes the mapped sections rows instead of columns: each option's row
    // feeds one widget, and toFirst selects the first column.
    mapper->setOrientation(Qt::Vertical);

    ui->proxyIp->setCheckValidator(new ProxyAddressValidator(this));
    ui->proxyIpTor->setCheckValidator(new ProxyAddressValidator(this));
    // The address fields signal when their validity changes. The ports are plain line edits, so
    // they are checked again on each change of text.
    connect(ui->proxyIp, &QValidatedLineEdit::validationDidChange, this, &OptionsDialog::updateProxyValidationState);
    connect(ui->proxyIpTor, &QValidatedLineEdit::validationDidChange, this, &OptionsDialog::updateProxyValidationState);
    connect(ui->proxyPort, &QLineEdit::textChanged, this, &OptionsDialog::updateProxyValidationState);
    connect(ui->proxyPortTor, &QLineEdit::textChanged, this, &OptionsDialog::updateProxyValidationState);

    // May be null, hence the test before each use.
    widgetReport = WidgetReport::fromEnvironment("OptionsDialog", this);
    if (widgetReport) {
        // One widget of each tab (only the current tab's is visible), the proxy fields and the status line.
        widgetReport->watchByName({ui->corvaneAtStartup, ui->coinControlFeatures, ui->connectSocks, ui->hideTrayIcon,
                                   ui->thirdPartyTxUrls, ui->proxyIp, ui->proxyPort, ui->overriddenByCommandLineLabel,
                                   ui->statusLabel, ui->resetButton, ui->okButton, ui->cancelButton});
        // A field's text and its red mark change without an event the report follows.
        for (QLineEdit* edit : {static_cast<QLineEdit*>(ui->proxyIp), ui->proxyPort})
            connect(edit, &QLineEdit::textChanged, widgetReport, &WidgetReport::changed);
        connect(ui->proxyIp, &QValidatedLineEdit::validationDidChange, widgetReport, &WidgetReport::changed);
    }
}

OptionsDialog::~OptionsDialog() = default;

// Call once for a dialog: each call adds another set of restart warning connections.
void OptionsDialog::setModel(OptionsModel* _model)
{
    model = _model;
    if (model) {
        const QString strOverridden = model->getOverriddenByCommandLine();
        ui->overriddenByCommandLineLabel->setText(strOverridden.isEmpty() ? tr("none") : strOverridden);
        if (widgetReport) widgetReport->changed();

        // Has to come before addMapping, since giving the mapper a model clears its mappings.
        mapper->setModel(model);
        // The order in which OK writes the rows.
        const std::pair<QWidget*, int> mappings[] = {
            {ui->corvaneAtStartup, OptionsModel::StartOnSystemStartup},
            {ui->threadsScriptVerif, OptionsModel::ThreadsScriptVerif},
            {ui->databaseCache, OptionsModel::DatabaseCache},
            {ui->spendZeroConfChange, OptionsModel::SpendZeroConfChange},
            {ui->coinControlFeatures, OptionsModel::CoinControlFeatures},
            {ui->mapPortUpnp, OptionsModel::UseUPnP},
            {ui->allowIncoming, OptionsModel::Listen},
            {ui->connectSocks, OptionsModel::UseProxy},
            {ui->proxyIp, OptionsModel::ProxyIp},
            {ui->proxyPort, OptionsModel::ProxyPort},
            {ui->connectSocksTor, OptionsModel::UseSeparateProxyTor},
            {ui->proxyIpTor, OptionsModel::ProxyIpTor},
            {ui->proxyPortTor, OptionsModel::ProxyPortTor},
            {ui->hideTrayIcon, OptionsModel::HideTrayIcon},
            {ui->minimizeToTray, OptionsModel::MinimizeToTray},
            {ui->minimizeOnClose, OptionsModel::MinimizeOnClose},
            {ui->lang, OptionsModel::Language},
            {ui->unit, OptionsModel::DisplayUnit},
            {ui->thirdPartyTxUrls, OptionsModel::ThirdPartyTxUrls},
        };
        for (const auto& mapping : mappings)
            mapper->addMapping(mapping.first, mapping.second);
        // This fills the widgets from the model, and the constructor's toggled and text
        // connections already react to it. updateDefaultProxyNets has to follow, because it reads
        // the proxy address and port from the filled fields.
        mapper->toFirst();
        updateDefaultProxyNets();
        // After the filling, whose proxy checks clear the status label.
        if (model->isRestartRequired()) showRestartWarning(true);
    }

    // Connected only now, so that filling the widgets does not warn.
    const auto warn = [this] { showRestartWarning(); };
    connect(ui->databaseCache, QOverload<int>::of(&QSpinBox::valueChanged), this, warn);
    connect(ui->threadsScriptVerif, QOverload<int>::of(&QSpinBox::valueChanged), this, warn);
    // Unlike toggled, clicked is not emitted by setChecked, so a box changed from code gives no
    // warning.
    connect(ui->spendZeroConfChange, &QCheckBox::clicked, this, warn);
    connect(ui->allowIncoming, &QCheckBox::clicked, this, warn);
    // A click emits toggled before clicked, so the proxy check has already written or cleared the
    // status label when the warning takes it over. The OK button stays as the check left it.
    connect(ui->connectSocks, &QCheckBox::clicked, this, warn);
    connect(ui->connectSocksTor, &QCheckBox::clicked, this, warn);
    connect(ui->lang, &QValueComboBox::valueChanged, this, warn);
    connect(ui->thirdPartyTxUrls, &QLineEdit::textChanged, this, warn);
}

void OptionsDialog::setOkButtonState(bool fState) { ui->okButton->setEnabled(fState); }

void OptionsDialog::on_resetButton_clicked()
{
    if (!model) return;
    const QString strText = tr("Client restart required to activate changes.") + QString("<br><br>") +
                            tr("Client will be shut down. Do you want to proceed?");
    // Cancel is the default button and also what Escape or closing the box returns, so only an
    // explicit Yes goes on.
    const QMessageBox::StandardButton btnRetVal = QMessageBox::question(
        this, tr("Confirm options reset"), strText, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    if (btnRetVal == QMessageBox::Cancel) return;

    // The reset goes straight to the model, not through the mapper, so edits still waiting in the
    // widgets are not submitted.
    model->Reset();
    model->getNode().startShutdown();
}

void OptionsDialog::on_openCorvaneConfButton_clicked()
{
    QMessageBox::information(this, tr("Configuration options"),
                             tr("The configuration file is used to specify advanced user options which override GUI "
                                "settings. Additionally, any command-line options will override this configuration "
                                "file."));
    // Without a model the test stops before getNode, and the user gets the same error box as for a
    // file that did not open.
    if (!model || !GUIUtil::openCorvaneConf(model->getNode().getConfigFile()))
        QMessageBox::critical(this, tr("Error"), tr("The configuration file could not be opened."));
}

void OptionsDialog::on_okButton_clicked()
{
    mapper->submit();
    accept();
    // accept hides the dialog but does not delete it on the spot, so its widgets can still be read
    // and set here. Running after the submit, the comparison uses the node's proxies as they stand
    // then.
    updateDefaultProxyNets();
}

void OptionsDialog::on_cancelButton_clicked() { reject(); }

void OptionsDialog::on_hideTrayIcon_stateChanged(int fState)
{
    // Hiding the icon clears the minimize-to-tray box as well as disabling it. Showing the icon
    // again only enables the box; the earlier tick does not come back.
    if (fState) {
        ui->minimizeToTray->setChecked(false);
        ui->minimizeToTray->setEnabled(false);
    } else {
        ui->minimizeToTray->setEnabled(true);
    }
}

void OptionsDialog::showRestartWarning(bool fPersistent)
{
    ui->statusLabel->setStyleSheet(RED_STATUS);
    // The persistent text gets no timer and stays until something else writes or clears the label.
    if (fPersistent) {
        ui->statusLabel->setText(tr("Client restart required to activate changes."));
    } else {
        ui->statusLabel->setText(tr("This change would require a client restart."));
        // One timer per warning, so that each passing warning clears the label 10 s after it was shown.
        QTimer* timer = new QTimer(this);
        timer->setObjectName("restartWarningTimer");
        timer->setSingleShot(true);
        timer->setInterval(RESTART_WARNING_MS);
        connect(timer, &QTimer::timeout, this, &OptionsDialog::clearStatusLabel);
        // Frees the timer once it has fired; otherwise each warning would leave one behind until
        // the dialog is destroyed. One still running at that point goes with the dialog, its
        // parent.
        connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
        timer->start();
    }
    if (widgetReport) widgetReport->changed();
}

void OptionsDialog::clearStatusLabel()
{
    // Empties the label whoever wrote it, restart warning or proxy error. The red style stays set,
    // and both writers set it again with their text.
    ui->statusLabel->clear();
    if (widgetReport) widgetReport->changed();
}

void OptionsDialog::updateProxyValidationState()
{
    // A disabled port passes whatever it holds. For an enabled one toInt gives 0 for empty or
    // non-numeric text, so "" and "0" fail and "9050" passes.
    const auto portGood = [](const QLineEdit* port) { return !port->isEnabled() || port->text().toInt() > 0; };
    if (ui->proxyIp->isValid() && portGood(ui->proxyPort) && portGood(ui->proxyPortTor)) {
        setOkButtonState(ui->proxyIpTor->isValid());
        clearStatusLabel();
    } else {
        setOkButtonState(false);
        ui->statusLabel->setStyleSheet(RED_STATUS);
        ui->statusLabel->setText(tr("The supplied proxy address is invalid."));
    }
    if (widgetReport) widgetReport->changed();
}

void OptionsDialog::updateDefaultProxyNets()
{
    if (!model) return;
    using Net = interfaces::Node::ProxyNetwork;
    const QString strDefaultProxy = ui->proxyIp->text() + QString(":") + ui->proxyPort->text();
    const std::pair<Net, QCheckBox*> nets[] = {
        {Net::IPv4, ui->proxyReachIPv4}, {Net::IPv6, ui->proxyReachIPv6}, {Net::Onion, ui->proxyReachTor}};
    for (const auto& net : nets) {
        // Declared inside the loop so that one network's host and port cannot carry over to the
        // next.
        std::string strHost;
        uint16_t nPort = 0;
        model->getNode().getNetworkProxy(net.first, strHost, nPort);
        const QString strProxy = QString::fromStdString(strHost) + QString(":") + QString::number(nPort);
        net.second->setChecked(strProxy == strDefaultProxy);
    }
}
