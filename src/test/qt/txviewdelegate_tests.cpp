// The overview's row painter: the amount's colour for each kind of row (outgoing red, unconfirmed grey, confirmed
// incoming in the palette's text colour), read back from a picture painted without anti-aliasing, and the row size.
#include "qt/pages/txviewdelegate.h"

#include "qt/models/transactiontablemodel.h"
#include "qt/util/platformstyle.h"
#include "test/qt/qttest_registry.h"

#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTest>

#include <memory>

namespace {

const QColor RED(255, 0, 0);
const QColor GREY(128, 128, 128);
const QColor TEXT(0, 0, 255); // the palette's text colour in these pictures

// The colours one row paints, with an empty address so that only the date and the amount draw text.
QSet<QRgb> PaintedColours(const PlatformStyle& style, qint64 nAmount, bool fConfirmed)
{
    QStandardItemModel model(1, 1);
    QStandardItem* item = new QStandardItem(QString());
    item->setData(QDateTime::fromSecsSinceEpoch(1700000000), TransactionTableModel::RecordDateRole);
    item->setData(nAmount, TransactionTableModel::NetAmountRole);
    item->setData(fConfirmed, TransactionTableModel::CountsForBalanceRole);
    model.setItem(0, 0, item);

    TxViewDelegate delegate(&style);
    QImage image(400, TxViewDelegate::ICON_SIZE, QImage::Format_RGB32);
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.palette.setColor(QPalette::Text, TEXT);
    {
        QPainter painter(&image);
        QFont font = painter.font();
        font.setStyleStrategy(QFont::NoAntialias);
        painter.setFont(font);
        delegate.paint(&painter, option, model.index(0, 0));
    }
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++)
            colours.insert(image.pixel(x, y));
    return colours;
}

} // namespace

class TxViewDelegateTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlatformStyle> platformStyle;

private Q_SLOTS:
    void initTestCase() { platformStyle.reset(PlatformStyle::instantiate("other")); }

    void amountColours()
    {
        const struct {
            const char* name;
            qint64 nAmount;
            bool fConfirmed;
            QColor amountColour;
        } cases[] = {
            {"confirmed outgoing", -500000000, true, RED},
            {"unconfirmed outgoing", -500000000, false, RED},
            {"unconfirmed incoming", 500000000, false, GREY},
            {"confirmed incoming", 500000000, true, TEXT},
        };
        for (const auto& c : cases) {
            const QSet<QRgb> colours = PaintedColours(*platformStyle, c.nAmount, c.fConfirmed);
            QVERIFY2(colours.contains(c.amountColour.rgb()), c.name);
            for (const QColor& other : {RED, GREY})
                if (other != c.amountColour) QVERIFY2(!colours.contains(other.rgb()), c.name);
            // The date is always in the text colour.
            QVERIFY2(colours.contains(TEXT.rgb()), c.name);
        }
    }

    void rowSize()
    {
        TxViewDelegate delegate(platformStyle.get());
        QCOMPARE(delegate.sizeHint(QStyleOptionViewItem(), QModelIndex()), QSize(54, 54));
    }
};

CORVANE_QT_TEST(TxViewDelegateTests)
#include "txviewdelegate_tests.moc"
