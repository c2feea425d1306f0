/*
 * Settles the data directory before the node uses it, asking the user in a dialog only when the
 * remembered choice cannot simply be reused. Each change of the path text disables OK and asks a
 * checker on a worker thread for a verdict, which comes back to setStatus and decides whether OK
 * is enabled again. The path travels the other way through pathToCheck, which the worker fetches
 * itself; that string and checkPending are shared by both threads and guarded by the mutex.
 */
#include "qt/app/intro.h"

#include "interfaces/node.h"
#include "qt/app/freespacechecker.h"
#include "qt/util/guiutil.h"
#include "qt/util/widgetreport.h"
#include "util/datadir.h"

#include "ui_intro.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QThread>

#include <boost/filesystem/operations.hpp>

#include <cmath>

namespace {

const uint64_t GB_BYTES = 1000000000;
// Room the block chain needs without pruning, in GB.
const uint64_t BLOCK_CHAIN_SIZE = 15;

uint64_t RequiredSpaceGB(int64_t nPruneMiB)
{
    if (nPruneMiB <= 0) return BLOCK_CHAIN_SIZE;
    return static_cast<uint64_t>(std::ceil(nPruneMiB * 1024.0 * 1024.0 / GB_BYTES)) + BLOCK_CHAIN_SIZE;
}

} // namespace

uint64_t Intro::requiredSpace = BLOCK_CHAIN_SIZE;

Intro::Intro(int64_t nPruneMiB, QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::Intro>()), thread(nullptr)
{
    ui->setupUi(this);
    const QString product = tr("Corvane");
    ui->welcomeLabel->setText(ui->welcomeLabel->text().arg(product));
    ui->storageLabel->setText(ui->storageLabel->text().arg(product));
    requiredSpace = RequiredSpaceGB(nPruneMiB);
    ui->sizeWarningLabel->setText(ui->sizeWarningLabel->text().arg(product).arg(requiredSpace));
    widgetReport = WidgetReport::fromEnvironment("Intro", this);
    if (widgetReport) {
        widgetReport->watchByName(
            {ui->dataDirDefault, ui->dataDirCustom, ui->dataDirectory, ui->freeSpace, ui->errorMessage});
        widgetReport->watch("ok", ui->buttonBox->button(QDialogButtonBox::Ok));
    }
    startThread();
}

Intro::~Intro()
{
    ui.reset();
    Q_EMIT stopThread();
    // The checker calls getPathToCheck through a plain pointer to this dialog, so a check still
    // running must end before the members go. The wait also keeps the QThread, a child of the
    // dialog, from being destroyed while it runs.
    thread->wait();
}

QString Intro::getDataDirectory() { return ui->dataDirectory->text(); }

void Intro::setDataDirectory(const QString& dataDir)
{
    // A changed text fires on_dataDirectory_textChanged, so this also starts a check. The
    // setChecked calls below do not emit clicked and therefore cannot lead back here.
    ui->dataDirectory->setText(dataDir);
    const bool fDefault = dataDir == getDefaultDataDirectory();
    ui->dataDirDefault->setChecked(fDefault);
    ui->dataDirCustom->setChecked(!fDefault);
    ui->dataDirectory->setEnabled(!fDefault);
    ui->ellipsisButton->setEnabled(!fDefault);
}

QString Intro::getDefaultDataDirectory() { return GUIUtil::boostPathToQString(GetDefaultDataDir()); }

bool Intro::pickDataDirectory(interfaces::Node& node)
{
    namespace fs = boost::filesystem;
    // A directory given to the node settles it: nothing is asked, nothing remembered.
    if (!node.getArg("-datadir").empty()) return true;

    QSettings settings;
    QString dataDir = settings.value("strDataDir", getDefaultDataDirectory()).toString();

    if (!fs::exists(GUIUtil::qstringToBoostPath(dataDir)) || node.getBoolArg("-choosedatadir") ||
        settings.value("fReset", false).toBool() || node.getBoolArg("-resetguisettings")) {
        Intro intro(node.getIntArg("-prune"));
        intro.setDataDirectory(dataDir);
        intro.setWindowIcon(QIcon(":icons/corvane"));
        while (true) {
            // Cancelling returns before the settings are written, so the earlier choice and a
            // pending fReset survive to the next start.
            if (!intro.exec()) return false;
            dataDir = intro.getDataDirectory();
            try {
                TryCreateDirectory(GUIUtil::qstringToBoostPath(dataDir));
                break;
            } catch (const fs::filesystem_error&) {
                QMessageBox::critical(nullptr, tr("Corvane"),
                                      tr("Error: Specified data directory \"%1\" cannot be created.").arg(dataDir));
                // Back to the dialog with the same text.
            }
        }
        settings.setValue("strDataDir", dataDir);
        settings.setValue("fReset", false);
    }
    // The default stays out of the options, so the node finds it as the default.
    if (dataDir != getDefaultDataDirectory()) node.softSetArg("-datadir", dataDir.toLocal8Bit().toStdString());
    return true;
}

void Intro::setStatus(int status, const QString& message, quint64 bytesAvailable)
{
    switch (status) {
    case FreespaceChecker::ST_OK:
        ui->errorMessage->setText(message);
        ui->errorMessage->setStyleSheet("");
        break;
    case FreespaceChecker::ST_ERROR:
        ui->errorMessage->setText(tr("Error") + ": " + message);
        ui->errorMessage->setStyleSheet("QLabel { color: #800000 }");
        break;
    }
    if (status == FreespaceChecker::ST_ERROR) {
        ui->freeSpace->setText("");
    } else {
        QString freeString = tr("%n GB of free space available", "", static_cast<int>(bytesAvailable / GB_BYTES));
        // Too little room only colours the text; OK stays enabled. The comparison uses exact bytes
        // while the display rounds down: with 15 GB required, 14999999999 bytes shows as 14 GB and
        // turns red.
        if (bytesAvailable < requiredSpace * GB_BYTES) {
            freeString += " " + tr("(of %n GB needed)", "", static_cast<int>(requiredSpace));
            ui->freeSpace->setStyleSheet("QLabel { color: #800000 }");
        } else {
            ui->freeSpace->setStyleSheet("");
        }
        ui->freeSpace->setText(freeString + ".");
    }
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(status != FreespaceChecker::ST_ERROR);
    if (widgetReport) widgetReport->changed();
}

void Intro::on_dataDirectory_textChanged(const QString& dataDirStr)
{
    // OK waits for the checker's verdict on the new text.
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    checkPath(dataDirStr);
}

void Intro::on_ellipsisButton_clicked()
{
    const QString dir = QDir::toNativeSeparators(QFileDialog::getExistingDirectory(
        nullptr, "Choose data directory", ui->dataDirectory->text(), QFileDialog::ShowDirsOnly));
    // A cancelled file dialog returns an empty string, which must not wipe the current path.
    if (!dir.isEmpty()) ui->dataDirectory->setText(dir);
}

void Intro::on_dataDirDefault_clicked() { setDataDirectory(getDefaultDataDirectory()); }

void Intro::on_dataDirCustom_clicked()
{
    ui->dataDirectory->setEnabled(true);
    ui->ellipsisButton->setEnabled(true);
}

void Intro::startThread()
{
    thread = new QThread(this);
    FreespaceChecker* executor = new FreespaceChecker(this);
    executor->moveToThread(thread);

    // Sender and receiver live on different threads, so Qt queues this signal and requestCheck:
    // setStatus touches widgets on the GUI thread only, and the disk is read on the worker.
    connect(executor, &FreespaceChecker::reply, this, &Intro::setStatus);
    connect(this, &Intro::requestCheck, executor, &FreespaceChecker::check);
    // The checker has no parent: it is deleted on its own thread as that thread finishes.
    connect(thread, &QThread::finished, executor, &QObject::deleteLater);
    connect(this, &Intro::stopThread, thread, &QThread::quit);

    thread->start();
}

void Intro::checkPath(const QString& dataDir)
{
    QMutexLocker lock(&mutex);
    pathToCheck = dataDir;
    // At most one request waits unread. If three keystrokes arrive before the worker gets to it,
    // the first emits the signal, the other two only replace the path, and the single check sees
    // the last text.
    if (!checkPending) {
        checkPending = true;
        Q_EMIT requestCheck();
    }
}

QString Intro::getPathToCheck()
{
    QMutexLocker lock(&mutex);
    const QString retval = pathToCheck;
    // Cleared under the same lock that copies the path, so a later edit is sure to emit a new
    // request and no text goes unchecked.
    checkPending = false;
    return retval;
}
