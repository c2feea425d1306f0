// The window shown while the core thread starts the node: a picture drawn once (title, version, copyright notices
// and the network's icon and suffix) with the core's start-up messages and progress below. Closing it asks the node
// to shut down; it stays on screen until the application finishes it. Lives on the GUI thread; the node's
// notifications reach it as queued calls.
#ifndef CORVANE_QT_APP_SPLASHSCREEN_H
#define CORVANE_QT_APP_SPLASHSCREEN_H

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <memory>

class NetworkStyle;
class WidgetReport;

namespace interfaces {
class Handler;
class Node;
} // namespace interfaces

class SplashScreen : public QWidget
{
    Q_OBJECT

public:
    // The node and the style are borrowed; the node must outlive the splash.
    SplashScreen(interfaces::Node& node, Qt::WindowFlags f, const NetworkStyle* networkStyle);
    ~SplashScreen();

    // The message shown now (empty at first).
    const QString& currentMessage() const { return curMessage; }

public Q_SLOTS:
    // Hides the splash and deletes it later; the main window is not used.
    void slotFinish(QWidget* mainWin);
    void showMessage(const QString& message, int alignment, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void subscribeToCoreSignals();
    void unsubscribeFromCoreSignals();

    interfaces::Node& node;
    QPixmap pixmap;
    QString curMessage;
    QColor curColor;
    int curAlignment = 0;
    // The messages shown, for the tests; null unless they ask for them.
    WidgetReport* widgetReport = nullptr;

    std::unique_ptr<interfaces::Handler> handlerInitMessage;
    std::unique_ptr<interfaces::Handler> handlerShowProgress;
    std::unique_ptr<interfaces::Handler> handlerWalletProgress;
};

#endif // CORVANE_QT_APP_SPLASHSCREEN_H
