// The graphical wallet's application object: owns the long-lived GUI objects (options, client and wallet models,
// the main window, the platform style, the shutdown notice) and drives the two phases of a run, start-up and shutdown,
// by asking the core object on its own thread and acting on its answers. Lives on the GUI thread; talks to the core
// thread only through queued signals.
#ifndef CORVANE_QT_APP_CORVANEAPPLICATION_H
#define CORVANE_QT_APP_CORVANEAPPLICATION_H

#include <QApplication>
#include <QString>

#include <memory>

class ClientModel;
class Config;
class CorvaneCore;
class CorvaneGUI;
class NetworkStyle;
class OptionsModel;
class PaymentServer;
class PlatformStyle;
class QThread;
class QTimer;
class QWidget;
class WalletModel;

namespace interfaces {
class Node;
} // namespace interfaces

class CorvaneApplication : public QApplication
{
    Q_OBJECT

public:
    // The node is borrowed and must outlive the application.
    CorvaneApplication(interfaces::Node& node, int& argc, char** argv);
    ~CorvaneApplication();

    // Logging and the options that follow from others, before the node starts.
    void parameterSetup();
    // The options model; with resetSettings the stored GUI settings are reset first.
    void createOptionsModel(bool resetSettings);
    // The main window, hidden, and the 200 ms poll for a shutdown requested anywhere in the node.
    void createWindow(const Config* config, const NetworkStyle* networkStyle);
    // Shown at once; finished when the main window appears.
    void createSplashScreen(const NetworkStyle* networkStyle);
    // The payment server, listening for a second instance; it keeps what arrives until the window is ready.
    void createPaymentServer();

    // Starts the core thread and asks it to start the node.
    void requestInitialize(Config& config);
    // Hides the window and drops the models, then asks the core thread to stop the node.
    void requestShutdown();

    // The exit status of the run: 0 after a successful start, 1 after a failed one.
    int getReturnValue() const { return returnValue; }

public Q_SLOTS:
    void initializeResult(int retval);
    void shutdownResult(int retval);
    // Shows the fatal box and ends the process with status 1, without stopping the node.
    void handleRunawayException(const QString& message);

Q_SIGNALS:
    void requestedInitialize(Config* config);
    void requestedShutdown();
    void stopThread();
    void splashFinished(QWidget* window);

private:
    void startThread();
    // The steps of a successful start after the client model, in this order, each in an event-loop turn of its
    // own: the wallet model (when the node has a wallet), its view in the window, and the window shown.
    void createWalletModel();
    void addWalletView();
    void showWindow();
    // Has the core thread build the payment-request roots; they are installed when they come back.
    void loadRootCertificates();
    // Lets the payment server handle what it saved, once the window has settled and the roots are in.
    void releasePayments();

    interfaces::Node& node;
    QThread* coreThread = nullptr;
    // Lives on the core thread from startThread on, until stopThread; the wallet model's slow operations run there.
    CorvaneCore* executor = nullptr;
    OptionsModel* optionsModel = nullptr;
    ClientModel* clientModel = nullptr;
    CorvaneGUI* window = nullptr;
    QTimer* pollShutdownTimer = nullptr;    // a child of the window
    PaymentServer* paymentServer = nullptr; // a child
    // Made after a successful start when the node has a wallet; deleted when shutdown is requested.
    WalletModel* walletModel = nullptr;
    int returnValue = 0;
    bool fShutdownRequested = false;
    bool fRootsLoaded = false;
    bool fWindowSettled = false; // 100 ms after the window was shown
    const PlatformStyle* platformStyle = nullptr;
    std::unique_ptr<QWidget> shutdownWindow;
};

#endif // CORVANE_QT_APP_CORVANEAPPLICATION_H
