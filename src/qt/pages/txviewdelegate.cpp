/*
 * Draws a row over rectangles worked out once from the row's own: the recoloured icon, then the
 * address line, then the amount line with the date. The width the address text took decides where
 * the watch-only mark goes. Recoloured icons stay in a cache that the const paint fills, so a
 * later row with the same plain icon skips that work. The pen is set anew before each text, since
 * their colours can differ.
 */
#include "qt/pages/txviewdelegate.h"

#include "qt/models/transactiontablemodel.h"
#include "qt/util/corvaneunits.h"
#include "qt/util/guiutil.h"
#include "qt/util/platformstyle.h"

#include <QBrush>
#include <QDateTime>
#include <QIcon>
#include <QPainter>

TxViewDelegate::TxViewDelegate(const PlatformStyle* platformStyleIn, QObject* parent)
    : QAbstractItemDelegate(parent), platformStyle(platformStyleIn)
{
}

void TxViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();

    const QRect mainRect = option.rect;
    // Six pixels stay free above and below the two lines: a row 54 high gives (54 - 12) / 2 = 21,
    // so the amount line starts at 6, the address line at 27, and the text ends at 48.
    const int halfheight = (mainRect.height() - 12) / 2;
    const int textLeft = mainRect.left() + ICON_SIZE + TEXT_GAP;
    const int textWidth = mainRect.width() - ICON_SIZE - TEXT_GAP;
    const QRect decorationRect(mainRect.topLeft(), QSize(ICON_SIZE, ICON_SIZE));
    const QRect amountRect(textLeft, mainRect.top() + 6, textWidth, halfheight);
    const QRect addressRect(textLeft, mainRect.top() + 6 + halfheight, textWidth, halfheight);

    // A value of the wrong kind converts to an empty icon, text or date, amount 0 and false.
    const QIcon plain = qvariant_cast<QIcon>(index.data(TransactionTableModel::PlainIconRole));
    auto coloured = mapColoured.find(plain.cacheKey());
    if (coloured == mapColoured.end())
        coloured = mapColoured.insert(plain.cacheKey(), platformStyle->SingleColorIcon(plain));
    coloured.value().paint(painter, decorationRect);

    const QDateTime date = index.data(TransactionTableModel::RecordDateRole).toDateTime();
    const QString address = index.data(Qt::DisplayRole).toString();
    const qint64 amount = index.data(TransactionTableModel::NetAmountRole).toLongLong();
    const bool confirmed = index.data(TransactionTableModel::CountsForBalanceRole).toBool();
    const QVariant value = index.data(Qt::ForegroundRole);

    const QColor textColor = option.palette.color(QPalette::Text);
    QColor foreground = textColor;
    // A row without a foreground brush keeps the palette's text colour.
    if (value.canConvert<QBrush>()) foreground = qvariant_cast<QBrush>(value).color();

    painter->setPen(foreground);
    QRect boundingRect;
    // drawText reports the area the text took in boundingRect, which places the watch-only icon
    // just right of it.
    painter->drawText(addressRect, Qt::AlignLeft | Qt::AlignVCenter, address, &boundingRect);

    if (index.data(TransactionTableModel::WatchOnlyFlagRole).toBool()) {
        const QIcon iconWatchonly = qvariant_cast<QIcon>(index.data(TransactionTableModel::WatchOnlyIconRole));
        const QRect watchonlyRect(boundingRect.right() + 5, mainRect.top() + 6 + halfheight, 16, halfheight);
        iconWatchonly.paint(painter, watchonlyRect);
    }

    // The sign is tested first, so an unconfirmed negative amount is red, not grey; the brackets
    // still mark it: -150000000 in CORV reads "[-1.50000000 CORV]".
    if (amount < 0) {
        foreground = QColor(255, 0, 0);
    } else if (!confirmed) {
        foreground = QColor(128, 128, 128);
    } else {
        foreground = textColor;
    }
    painter->setPen(foreground);
    QString amountText = CorvaneUnits::formatWithUnit(unit, amount, true, CorvaneUnits::AlwaysSeparators);
    if (!confirmed) amountText = QString("[") + amountText + QString("]");
    painter->drawText(amountRect, Qt::AlignRight | Qt::AlignVCenter, amountText);

    painter->setPen(textColor);
    painter->drawText(amountRect, Qt::AlignLeft | Qt::AlignVCenter, GUIUtil::dateTimeStr(date));

    painter->restore();
}

QSize TxViewDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    (void)option;
    (void)index;
    return QSize(ICON_SIZE, ICON_SIZE);
}
