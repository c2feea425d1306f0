// QRImageWidget: the label that shows a payment request's QR code, and lets the user save it as a PNG file, copy it
// or drag it elsewhere. Without a picture (a message shown instead, or nothing yet) it offers none of these. GUI
// thread only.
#ifndef CORVANE_QT_WIDGETS_QRIMAGEWIDGET_H
#define CORVANE_QT_WIDGETS_QRIMAGEWIDGET_H

#include <QImage>
#include <QLabel>

class QMenu;

class QRImageWidget : public QLabel
{
    Q_OBJECT

public:
    explicit QRImageWidget(QWidget* parent = nullptr);
    // The picture shown; a null image when there is none.
    QImage exportImage();

public Q_SLOTS:
    void saveImage();
    void copyImage();

protected:
    // A left press starts dragging the picture.
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QMenu* contextMenu;
};

#endif // CORVANE_QT_WIDGETS_QRIMAGEWIDGET_H
