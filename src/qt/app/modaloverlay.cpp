#include "qt/app/modaloverlay.h"

#include "qt/util/guiutil.h"
#include "qt/util/widgetreport.h"

#include "ui_modaloverlay.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QResizeEvent>

#include <vector>

namespace {

// Headers arrive at about one per block spacing; a best header more than this many spacings old means the header
// chain itself is still being fetched.
const qint64 HEADER_SPACING_SECS = 600;
const qint64 MAX_HEADERS_BEHIND = 24;
const int SLIDE_MS = 300;

} // namespace

ModalOverlay::ModalOverlay(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::ModalOverlay>())
{
    ui->setupUi(this);
    connect(ui->closeButton, &QPushButton::clicked, this, &ModalOverlay::closeClicked);
    if (parent) {
        parent->installEventFilter(this);
        raise();
    }
    blockProcessTime.clear();
    setVisible(false);

    // The layer's own rectangle in the report shows where it stands while it slides.
    widgetReport = WidgetReport::fromEnvironment("ModalOverlay", this);
    if (widgetReport) {
        widgetReport->watchByName({ui->numberOfBlocksLeft, ui->newestBlockDate, ui->percentageProgress, ui->progressBar,
                                   ui->progressIncreasePerH, ui->expectedTimeLeft, ui->closeButton});
        reportSlide();
    }
}

ModalOverlay::~ModalOverlay() = default;

bool ModalOverlay::eventFilter(QObject* obj, QEvent* ev)
{
    if (obj == parent()) {
        if (ev->type() == QEvent::Resize) {
            const QSize size = static_cast<QResizeEvent*>(ev)->size();
            resize(size);
            if (!layerIsVisible) setGeometry(0, height(), width(), height());
        } else if (ev->type() == QEvent::ChildAdded) {
            raise();
        }
    }
    return QWidget::eventFilter(obj, ev);
}

bool ModalOverlay::event(QEvent* ev)
{
    if (ev->type() == QEvent::ParentAboutToChange) {
        if (parent()) parent()->removeEventFilter(this);
    } else if (ev->type() == QEvent::ParentChange) {
        if (parent()) {
            parent()->installEventFilter(this);
            raise();
        }
    }
    return QWidget::event(ev);
}

void ModalOverlay::setKnownBestHeight(int count, const QDateTime& blockDate)
{
    if (count > bestHeaderHeight) {
        bestHeaderHeight = count;
        bestHeaderDate = blockDate;
    }
}

void ModalOverlay::tipUpdate(int count, const QDateTime& blockDate, double nVerificationProgress)
{
    tipUpdateAt(QDateTime::currentMSecsSinceEpoch(), count, blockDate, nVerificationProgress);
}

void ModalOverlay::tipUpdateAt(qint64 nNowMs, int count, const QDateTime& blockDate, double nVerificationProgress)
{
    blockProcessTime.push_front(qMakePair(nNowMs, nVerificationProgress));

    if (blockProcessTime.size() >= 2) {
        const qint64 nNewestMs = blockProcessTime[0].first;
        const double dNewestProgress = blockProcessTime[0].second;
        int nBase = blockProcessTime.size() - 1;
        for (int i = 1; i < blockProcessTime.size(); i++) {
            if (blockProcessTime[i].first < nNowMs - ESTIMATE_WINDOW_MS) {
                nBase = i;
                break;
            }
        }
        const double dProgressDelta = dNewestProgress - blockProcessTime[nBase].second;
        const qint64 nTimeDeltaMs = nNewestMs - blockProcessTime[nBase].first;
        // Two samples with the same time or the same progress give no rate; the fields then keep asking for time
        // rather than showing an infinite or undefined figure.
        if (nTimeDeltaMs > 0) {
            const double dProgressPerHour = dProgressDelta / nTimeDeltaMs * 1000 * 3600;
            ui->progressIncreasePerH->setText(QString::number(dProgressPerHour * 100, 'f', 2) + "%");
        } else {
            ui->progressIncreasePerH->setText(tr("calculating..."));
        }
        const bool fRate = nTimeDeltaMs > 0 && dProgressDelta > 0;
        const double dRemainingMs = fRate ? (1.0 - nVerificationProgress) / dProgressDelta * nTimeDeltaMs : -1.0;
        // A remaining time beyond any int64 count of milliseconds would make the conversion undefined.
        if (fRate && dRemainingMs >= 0 && dRemainingMs < 9.2e18) {
            const qint64 nRemainingMs = static_cast<qint64>(dRemainingMs);
            ui->expectedTimeLeft->setText(GUIUtil::formateNiceTimeOffset(nRemainingMs / 1000));
        } else {
            ui->expectedTimeLeft->setText(tr("calculating..."));
        }
        if (blockProcessTime.size() > MAX_SAMPLES) blockProcessTime.resize(MAX_SAMPLES);
    }

    ui->newestBlockDate->setText(blockDate.toString());
    ui->percentageProgress->setText(QString::number(nVerificationProgress * 100, 'f', 2) + "%");
    ui->progressBar->setMaximum(100);
    ui->progressBar->setValue(static_cast<int>(nVerificationProgress * 100));
    if (widgetReport) widgetReport->changed();

    if (!bestHeaderDate.isValid()) return;

    const qint64 nHeadersMissing = (nNowMs / 1000 - bestHeaderDate.toSecsSinceEpoch()) / HEADER_SPACING_SECS;
    if (nHeadersMissing < MAX_HEADERS_BEHIND && bestHeaderHeight >= count) {
        ui->numberOfBlocksLeft->setText(QString::number(bestHeaderHeight - count));
    } else {
        ui->numberOfBlocksLeft->setText(tr("Unknown. Syncing Headers (%1)...").arg(bestHeaderHeight));
        ui->expectedTimeLeft->setText(tr("Unknown..."));
    }
    if (widgetReport) widgetReport->changed();
}

void ModalOverlay::showHide(bool hide, bool userRequested)
{
    if ((layerIsVisible && !hide) || (!layerIsVisible && hide) || (!hide && userClosed && !userRequested)) return;

    if (!isVisible() && !hide) setVisible(true);

    // A slide still running the other way would go on moving the layer after this one began.
    if (slideAnimation) slideAnimation->stop();
    setGeometry(0, hide ? 0 : height(), width(), height());

    QPropertyAnimation* animation = new QPropertyAnimation(this, "pos");
    animation->setDuration(SLIDE_MS);
    animation->setStartValue(QPoint(0, hide ? 0 : height()));
    animation->setEndValue(QPoint(0, hide ? height() : 0));
    animation->setEasingCurve(QEasingCurve::OutQuad);
    slideAnimation = animation;
    connect(animation, &QAbstractAnimation::stateChanged, this, &ModalOverlay::reportSlide);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    layerIsVisible = !hide;
}

bool ModalOverlay::isSliding() const
{
    return slideAnimation && slideAnimation->state() == QAbstractAnimation::Running;
}

void ModalOverlay::reportSlide()
{
    // The tests wait for the layer to come to rest before they click on it or on what it uncovers.
    if (widgetReport) widgetReport->setState("sliding", isSliding());
}

void ModalOverlay::closeClicked()
{
    showHide(true);
    userClosed = true;
}
