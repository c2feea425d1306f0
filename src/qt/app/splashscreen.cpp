#include "qt/app/splashscreen.h"

#include "interfaces/handler.h"
#include "interfaces/node.h"
#include "qt/util/networkstyle.h"
#include "qt/util/widgetreport.h"
#include "util/clientversion.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRadialGradient>
#include <QScreen>

#include <string>

namespace {

// One line each under the version; short enough to fit between the title's left edge and the picture's.
const char* const SPLASH_NOTICES[4] = {
    "\u00a9 2009-2017 Bitcoin Core",
    "\u00a9 2012-2017 Peercoin",
    "\u00a9 2014-2017 Blackcoin",
    "\u00a9 2017-2026 Corvane",
};

// Runs in the core thread that raises the message: only a queued call may touch the splash.
void InitMessage(SplashScreen* splash, const std::string& message)
{
    const QString strMessage = QString::fromStdString(message);
    QMetaObject::invokeMethod(
        splash,
        [splash, strMessage] {
            splash->showMessage(strMessage, Qt::AlignBottom | Qt::AlignHCenter, QColor(55, 55, 55));
        },
        Qt::QueuedConnection);
}

void ShowProgress(SplashScreen* splash, const std::string& title, int nProgress)
{
    InitMessage(splash, title + std::to_string(nProgress) + "%");
}

} // namespace

SplashScreen::SplashScreen(interfaces::Node& nodeIn, Qt::WindowFlags f, const NetworkStyle* networkStyle)
    : QWidget(nullptr, f), node(nodeIn)
{
    const float devicePixelRatio = static_cast<float>(qApp->devicePixelRatio());

    const QString titleText = tr("Corvane");
    const QString versionText = QString("Version %1").arg(QString::fromStdString(FormatFullVersion()));
    const QString titleAddText = networkStyle->titleSuffix();
    // The application font's description serves as the family of every font of the picture.
    const QString font = QApplication::font().toString();

    const QSize splashSize(int(480 * devicePixelRatio), int(320 * devicePixelRatio));
    pixmap = QPixmap(splashSize);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    const float width = pixmap.width() / devicePixelRatio;

    QPainter pixPaint(&pixmap);
    pixPaint.setPen(QColor(100, 100, 100));

    QRadialGradient gradient(QPoint(0, 0), splashSize.width() / devicePixelRatio);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, QColor(247, 247, 247));
    pixPaint.fillRect(QRect(QPoint(0, 0), splashSize), gradient);

    // The icon is cut by the top-left corner.
    const QPixmap icon(networkStyle->applicationIcon().pixmap(QSize(1024, 1024)));
    pixPaint.drawPixmap(QRect(QPoint(-130, -102), QSize(430, 430)), icon);

    // A long title shrinks every text by the same factor.
    float fontFactor = 1.0;
    pixPaint.setFont(QFont(font, 33));
    int titleTextWidth = pixPaint.fontMetrics().horizontalAdvance(titleText);
    if (titleTextWidth > 176) fontFactor = 176.0f / titleTextWidth;
    pixPaint.setFont(QFont(font, int(33 * fontFactor)));
    titleTextWidth = pixPaint.fontMetrics().horizontalAdvance(titleText);
    const int titleX = int(width - titleTextWidth - 15);
    pixPaint.drawText(titleX, 50, titleText);

    pixPaint.setFont(QFont(font, int(15 * fontFactor)));
    int versionY = 67;
    if (pixPaint.fontMetrics().horizontalAdvance(versionText) >= titleTextWidth + 6) {
        pixPaint.setFont(QFont(font, int(10 * fontFactor)));
        versionY = 62;
    }
    // Under the title, unless even the small font runs past the picture (a build's version names its commit):
    // such a text ends at the right margin instead, so that none of it is cut off.
    const int versionWidth = pixPaint.fontMetrics().horizontalAdvance(versionText);
    const int versionX = std::min(int(width - titleTextWidth - 15 + 2), int(width - versionWidth - 10));
    pixPaint.drawText(versionX, versionY, versionText);

    pixPaint.setFont(QFont(font, int(10 * fontFactor)));
    for (int i = 0; i < 4; i++)
        pixPaint.drawText(titleX, 90 + 10 * i, QString::fromUtf8(SPLASH_NOTICES[i]));

    if (!titleAddText.isEmpty()) {
        QFont boldFont(font, int(10 * fontFactor));
        boldFont.setWeight(75);
        pixPaint.setFont(boldFont);
        const int suffixWidth = pixPaint.fontMetrics().horizontalAdvance(titleAddText);
        pixPaint.drawText(int(width - suffixWidth - 10), 15, titleAddText);
    }
    pixPaint.end();

    setWindowTitle(titleText + " " + titleAddText);

    const QSize size = pixmap.size() / devicePixelRatio;
    resize(size);
    setFixedSize(size);
    move(QGuiApplication::primaryScreen()->geometry().center() - QPoint(size.width() / 2, size.height() / 2));

    widgetReport = WidgetReport::fromEnvironment("SplashScreen", this);
    subscribeToCoreSignals();
}

SplashScreen::~SplashScreen() { unsubscribeFromCoreSignals(); }

void SplashScreen::slotFinish(QWidget* mainWin)
{
    Q_UNUSED(mainWin);
    // A minimised window ignores hiding.
    if (isMinimized()) showNormal();
    hide();
    deleteLater();
}

void SplashScreen::subscribeToCoreSignals()
{
    handlerInitMessage = node.handleInitMessage([this](const std::string& message) { InitMessage(this, message); });
    handlerShowProgress = node.handleShowProgress(
        [this](const std::string& title, int nProgress) { ShowProgress(this, title, nProgress); });
    handlerWalletProgress = node.handleWalletProgress(
        [this](const std::string& title, int nProgress) { ShowProgress(this, title, nProgress); });
}

void SplashScreen::unsubscribeFromCoreSignals()
{
    handlerInitMessage.reset();
    handlerShowProgress.reset();
    handlerWalletProgress.reset();
}

void SplashScreen::showMessage(const QString& message, int alignment, const QColor& color)
{
    curMessage = message;
    curAlignment = alignment;
    curColor = color;
    update();
    // After update(): the note is written once the message is painted.
    if (widgetReport) widgetReport->note("message", message);
}

void SplashScreen::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.drawPixmap(0, 0, pixmap);
    painter.setPen(curColor);
    painter.drawText(rect().adjusted(5, 5, -5, -5), curAlignment, curMessage);
}

void SplashScreen::closeEvent(QCloseEvent* event)
{
    // Start-up notices the request and the application finishes the splash once the node has stopped.
    node.startShutdown();
    event->ignore();
}
