/*
 * Shows a picture in a label and lets the user take it out by dragging, copying or saving. All
 * three ways read the label's current pixmap through exportImage, so no second copy has to be kept
 * in step, and none of them exports anything while no pixmap is set.
 */
#include "qt/widgets/qrimagewidget.h"

#include "qt/util/guiutil.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>

// The menu and its actions are children of the widget and are destroyed with it; addAction does
// not take ownership.
QRImageWidget::QRImageWidget(QWidget* parent) : QLabel(parent), contextMenu(new QMenu(this))
{
    QAction* saveImageAction = new QAction(tr("&Save Image..."), this);
    connect(saveImageAction, &QAction::triggered, this, &QRImageWidget::saveImage);
    contextMenu->addAction(saveImageAction);
    QAction* copyImageAction = new QAction(tr("&Copy Image"), this);
    connect(copyImageAction, &QAction::triggered, this, &QRImageWidget::copyImage);
    contextMenu->addAction(copyImageAction);
}

QImage QRImageWidget::exportImage()
{
    const QPixmap shown = pixmap(Qt::ReturnByValue);
    if (shown.isNull()) return QImage();
    return shown.toImage();
}

// The drag starts on the press itself, and exec returns only when it has ended.
void QRImageWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !pixmap(Qt::ReturnByValue).isNull()) {
        event->accept();
        QMimeData* mimeData = new QMimeData;
        mimeData->setImageData(exportImage());

        QDrag* drag = new QDrag(this);
        // The drag takes ownership of the data, and Qt deletes the drag afterwards, so neither is
        // deleted here.
        drag->setMimeData(mimeData);
        drag->exec();
    } else {
        QLabel::mousePressEvent(event);
    }
}

void QRImageWidget::saveImage()
{
    // Checked before the dialog opens, so that no file name is asked for without an image.
    if (pixmap(Qt::ReturnByValue).isNull()) return;
    const QString fn = GUIUtil::getSaveFileName(this, tr("Save QR Code"), QString(), tr("PNG Image (*.png)"), nullptr);
    // A file that cannot be written is left unreported: the user sees no file and may try elsewhere.
    if (!fn.isEmpty()) exportImage().save(fn);
}

void QRImageWidget::copyImage()
{
    if (pixmap(Qt::ReturnByValue).isNull()) return;
    QApplication::clipboard()->setImage(exportImage());
}

void QRImageWidget::contextMenuEvent(QContextMenuEvent* event)
{
    if (pixmap(Qt::ReturnByValue).isNull()) return;
    contextMenu->exec(event->globalPos());
}
