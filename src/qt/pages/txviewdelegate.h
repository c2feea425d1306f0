// TxViewDelegate: paints one recent transaction of the overview page (a row of the transaction table's address
// column): the status icon on the left, the date and the amount in the display unit on the upper line, the address
// or label with the watch-only mark on the lower one. Everything it paints comes from the row's roles. Owned by the
// overview page; GUI thread only.
#ifndef CORVANE_QT_PAGES_TXVIEWDELEGATE_H
#define CORVANE_QT_PAGES_TXVIEWDELEGATE_H

#include <QAbstractItemDelegate>
#include <QHash>
#include <QIcon>

class PlatformStyle;

class TxViewDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    // The side of the icon square and the gap between it and the text.
    static const int ICON_SIZE = 54;
    static const int TEXT_GAP = 8;

    // The style is borrowed and outlives the delegate.
    explicit TxViewDelegate(const PlatformStyle* platformStyle, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    int unit = 0; // the display unit amounts are painted in

private:
    const PlatformStyle* platformStyle;
    // The recoloured icons by the plain icon's cache key: the table hands out the same few icons, and recolouring
    // one takes longer than painting the row.
    mutable QHash<qint64, QIcon> mapColoured;
};

#endif // CORVANE_QT_PAGES_TXVIEWDELEGATE_H
