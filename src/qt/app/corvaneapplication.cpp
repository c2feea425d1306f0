#include "qt/app/corvaneapplication.h"

#include "interfaces/node.h"
#include "interfaces/wallet.h"
#include "qt/app/corvanecore.h"
#include "qt/app/corvanegui.h"
#include "qt/app/splashscreen.h"
#include "qt/app/utilitydialog.h"
#include "qt/models/clientmodel.h"
#include "qt/models/optionsmodel.h"
#include "qt/models/paymentserver.h"
#include "qt/models/walletmodel.h"
#include "qt/util/platformstyle.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <utility>

CorvaneApplication::CorvaneApplication(interfaces::Node& nodeIn, int& argc, char** argv)
    : QApplication(argc, argv), node(nodeIn)
{
    // Closing a window never ends the run by itself: the main window decides (Exit, close without minimising).
    setQuitOnLastWindowClosed(false);

    // An unknown name silently falls back to the default style, which always exists.
    platformStyle = PlatformStyle::instantiate(QString::fromStdString(node.getArg("-uiplatform")));
    if (!platformStyle) platformStyle = PlatformStyle::instantiate(CorvaneGUI::DEFAULT_UIPLATFORM);
    assert(platformStyle);
}

CorvaneApplication::~CorvaneApplication()
{
    if (coreThread) {
        qDebug() << __func__ << ": Stopping thread";
        Q_EMIT stopThread();
        coreThread->wait();
        qDebug() << __func__ << ": Stopped thread";
    }

    delete window;
    window = nullptr;
    delete optionsModel;
    optionsModel = nullptr;
    delete platformStyle;
    platformStyle = nullptr;
    shutdownWindow.reset();
}

void CorvaneApplication::parameterSetup()
{
    node.initLogging();
    node.initParameterInteraction();
}

void CorvaneApplication::createOptionsModel(bool resetSettings)
{
    optionsModel = new OptionsModel(node, nullptr, resetSettings);
}

void CorvaneApplication::createWindow(const Config* config, const NetworkStyle* networkStyle)
{
    window = new CorvaneGUI(node, config, platformStyle, networkStyle, nullptr);

    pollShutdownTimer = new QTimer(window);
    connect(pollShutdownTimer, &QTimer::timeout, window, &CorvaneGUI::detectShutdown);
    pollShutdownTimer->start(200);
}

void CorvaneApplication::createSplashScreen(const NetworkStyle* networkStyle)
{
    SplashScreen* splash = new SplashScreen(node, Qt::WindowFlags(), networkStyle);
    // The splash deletes itself when finished; after a failed start it stays until the process ends.
    splash->show();
    connect(this, &CorvaneApplication::splashFinished, splash, &SplashScreen::slotFinish);
    connect(this, &CorvaneApplication::requestedShutdown, splash, &QWidget::close);
}

void CorvaneApplication::createPaymentServer()
{
    paymentServer = new PaymentServer(this, PaymentServer::ipcServerName(node.getDataDir()));
}

void CorvaneApplication::startThread()
{
    if (coreThread) return;
    coreThread = new QThread(this);
    executor = new CorvaneCore(node);
    executor->moveToThread(coreThread);

    connect(executor, &CorvaneCore::initializeResult, this, &CorvaneApplication::initializeResult);
    connect(executor, &CorvaneCore::shutdownResult, this, &CorvaneApplication::shutdownResult);
    connect(executor, &CorvaneCore::runawayException, this, &CorvaneApplication::handleRunawayException);
    connect(this, &CorvaneApplication::requestedInitialize, executor, &CorvaneCore::initialize);
    connect(this, &CorvaneApplication::requestedShutdown, executor, &CorvaneCore::shutdown);
    // The core object goes with its thread's event loop.
    connect(this, &CorvaneApplication::stopThread, executor, &QObject::deleteLater);
    connect(this, &CorvaneApplication::stopThread, coreThread, &QThread::quit);

    coreThread->start();
}

void CorvaneApplication::requestInitialize(Config& config)
{
    qDebug() << __func__ << ": Requesting initialize";
    startThread();
    Q_EMIT requestedInitialize(&config);
}

void CorvaneApplication::requestShutdown()
{
    // The start-up steps still queued find the models gone and do nothing.
    fShutdownRequested = true;
    shutdownWindow.reset(ShutdownWindow::showShutdownWindow(window));
    // The notice is on the display before the node begins to stop: an idle node stops within milliseconds, and
    // without this the window would only be sent to the server by the loop that also ends the run. The event loop
    // has just returned and every model still exists, so the events this delivers find what they expect.
    QGuiApplication::sync();

    qDebug() << __func__ << ": Requesting shutdown";
    startThread();
    window->hide();
    window->setClientModel(nullptr);
    pollShutdownTimer->stop();
    window->removeAllWallets();

    // The models' core subscriptions end here, before the node starts to shut down, so no notification can reach
    // a deleted model.
    delete walletModel;
    walletModel = nullptr;
    delete clientModel;
    clientModel = nullptr;

    Q_EMIT requestedShutdown();
}

void CorvaneApplication::initializeResult(int retval)
{
    qDebug() << __func__ << ": Initialization result: " << retval;
    returnValue = retval ? EXIT_SUCCESS : EXIT_FAILURE;
    if (!retval) {
        // The window is never shown; main asks for the shutdown as after a normal run.
        quit();
        return;
    }

    // A warning, so that it is always logged.
    qWarning() << "Platform customization:" << platformStyle->styleName();

    loadRootCertificates();

    if (paymentServer) paymentServer->setOptionsModel(optionsModel);

    clientModel = new ClientModel(node, optionsModel);
    window->setClientModel(clientModel);

    // The wallet's models, its views and the window's first showing each take their own turn of the event loop,
    // behind the splash screen, so that no one of them holds the loop for long.
    QTimer::singleShot(0, this, &CorvaneApplication::createWalletModel);
}

void CorvaneApplication::loadRootCertificates()
{
    // The roots that signed payment requests are checked against, from -rootcertificates. The system's roots are
    // many files, read for a quarter of a second: the core thread builds the store, and the payment server's
    // saved items wait for it (releasePayments). Until it arrives no merchant verifies.
    const std::string strRootCertificates = node.getArg("-rootcertificates");
    const bool fAllowSelfSignedRoot = node.getBoolArg("-allowselfsignedrootcertificates");
    if (!executor) {
        PaymentServer::LoadRootCAs(PaymentServer::BuildRootStore(strRootCertificates), fAllowSelfSignedRoot);
        fRootsLoaded = true;
        return;
    }
    QMetaObject::invokeMethod(
        executor,
        [this, strRootCertificates, fAllowSelfSignedRoot] {
            X509_STORE* store = PaymentServer::BuildRootStore(strRootCertificates);
            QMetaObject::invokeMethod(
                this,
                [this, store, fAllowSelfSignedRoot] {
                    PaymentServer::LoadRootCAs(store, fAllowSelfSignedRoot);
                    fRootsLoaded = true;
                    releasePayments();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void CorvaneApplication::createWalletModel()
{
    if (fShutdownRequested) return;
    if (std::unique_ptr<interfaces::Wallet> wallet = node.getWallet()) {
        walletModel = new WalletModel(platformStyle, std::move(wallet), optionsModel);
        walletModel->setWorker(executor);
        // A payment for a signed request goes back to its merchant.
        if (paymentServer) {
            connect(walletModel, &WalletModel::coinsSent, paymentServer, &PaymentServer::fetchPaymentACK);
        }
        QTimer::singleShot(0, this, &CorvaneApplication::addWalletView);
        return;
    }
    QTimer::singleShot(0, this, &CorvaneApplication::showWindow);
}

void CorvaneApplication::addWalletView()
{
    if (fShutdownRequested || !walletModel) return;
    window->addWallet(CorvaneGUI::DEFAULT_WALLET, walletModel);
    window->setCurrentWallet(CorvaneGUI::DEFAULT_WALLET);
    QTimer::singleShot(0, this, &CorvaneApplication::showWindow);
}

void CorvaneApplication::showWindow()
{
    if (fShutdownRequested) return;
    if (node.getBoolArg("-min")) {
        window->showMinimized();
    } else {
        window->show();
    }
    Q_EMIT splashFinished(window);

    if (paymentServer) {
        connect(paymentServer, &PaymentServer::receivedPaymentRequest, window, &CorvaneGUI::handlePaymentRequest);
        connect(window, &CorvaneGUI::receivedURI, paymentServer, &PaymentServer::handleURIOrFile);
        connect(paymentServer, &PaymentServer::message, window,
                [this](const QString& title, const QString& message, unsigned int style) {
                    window->message(title, message, style);
                });
        // What came before the window (the command line, a second instance, file-open events) is handled once
        // the window has settled and the roots are in.
        QTimer::singleShot(100, this, [this] {
            fWindowSettled = true;
            releasePayments();
        });
    }
}

void CorvaneApplication::releasePayments()
{
    if (fShutdownRequested || !fRootsLoaded || !fWindowSettled || !paymentServer) return;
    paymentServer->uiReady();
}

void CorvaneApplication::shutdownResult(int retval)
{
    qDebug() << __func__ << ": Shutdown result: " << retval;
    quit();
}

void CorvaneApplication::handleRunawayException(const QString& message)
{
    QMessageBox::critical(nullptr, "Runaway exception",
                          QCoreApplication::translate("CorvaneGUI", "A fatal error occurred. Corvane can no longer "
                                                                    "continue safely and will quit.") +
                              QString("\n\n") + message);
    ::exit(EXIT_FAILURE);
}
