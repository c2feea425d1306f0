// The synchronisation overlay: a translucent layer that slides over the main window's central widget while the
// node is far behind, with the blocks left, the progress gained per hour and an estimate of the time left, taken
// from the tips it has been fed. A child of the central widget, whose size it follows. GUI thread only.
#ifndef CORVANE_QT_APP_MODALOVERLAY_H
#define CORVANE_QT_APP_MODALOVERLAY_H

#include <QDateTime>
#include <QPair>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <cstddef>
#include <memory>

class QPropertyAnimation;
class WidgetReport;

namespace Ui {
class ModalOverlay;
}

class ModalOverlay : public QWidget
{
    Q_OBJECT

public:
    // Samples kept for the estimate, newest first.
    static constexpr int MAX_SAMPLES = 5000;
    // The estimate compares the newest sample with the first one older than this, so that it follows the last
    // minutes of progress rather than the whole run.
    static constexpr qint64 ESTIMATE_WINDOW_MS = 500 * 1000;

    explicit ModalOverlay(QWidget* parent);
    ~ModalOverlay() override;

    // A new tip as it was at nNowMs (milliseconds since the epoch); tipUpdate passes the current time.
    void tipUpdateAt(qint64 nNowMs, int count, const QDateTime& blockDate, double nVerificationProgress);
    int sampleCount() const { return blockProcessTime.size(); }
    bool isLayerShown() const { return layerIsVisible; }
    // Whether a slide in or out is running.
    bool isSliding() const;

public Q_SLOTS:
    void tipUpdate(int count, const QDateTime& blockDate, double nVerificationProgress);
    void setKnownBestHeight(int count, const QDateTime& blockDate);
    // Slides the layer out (hide) or in; an automatic show stays suppressed once the user pressed "Hide".
    void showHide(bool hide = false, bool userRequested = false);
    void closeClicked();

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    bool event(QEvent* ev) override;

private Q_SLOTS:
    void reportSlide();

private:
    std::unique_ptr<Ui::ModalOverlay> ui;
    int bestHeaderHeight = 0;
    QDateTime bestHeaderDate;
    // (time in ms since the epoch, verification progress), newest first.
    QVector<QPair<qint64, double>> blockProcessTime;
    bool layerIsVisible = false;
    // The slide that runs now; it deletes itself when it stops.
    QPointer<QPropertyAnimation> slideAnimation;
    bool userClosed = false;
    // What the layer shows, for the functional tests (null unless they asked for it).
    WidgetReport* widgetReport = nullptr;
};

#endif // CORVANE_QT_APP_MODALOVERLAY_H
