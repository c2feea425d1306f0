// The tool-tip filter, installed on the application as start-up does: which tips become escaped rich text.
#include "qt/util/tooltiptorichtextfilter.h"
#include "test/qt/qttest_registry.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

// Sets a tool tip on a widget while a filter with a threshold of 80 is installed on the
// application, then compares the text the widget ends up holding with the expected one.
class ToolTipToRichTextFilterTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void longPlainTipsBecomeRichText_data()
    {
        const QString line(40, 'a'); // two of them and a line break: 81 characters
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("shown");
        QTest::newRow("at the threshold") << QString(80, 'x') << QString(80, 'x');
        // 40 + 1 + 5 + 35 characters make 81, the shortest length that is rewritten; the line
        // break stays in the text behind its break tag.
        QTest::newRow("one above, with a line break and markup characters")
            << line + "\n" + "a & <" + line.left(35)
            << "<qt>" + line + "<br>\n" + "a &amp; &lt;" + line.left(35) + "</qt>";
        QTest::newRow("already marked as rich text") << "<qt>" + QString(90, 'x') << "<qt>" + QString(90, 'x');
        // The tag is never closed, yet these 93 characters are expected back unchanged.
        QTest::newRow("starts like the marker") << "<qt" + QString(90, 'x') << "<qt" + QString(90, 'x');
        QTest::newRow("rich markup") << "<b>" + QString(90, 'x') + "</b>"
                                     << "<b>" + QString(90, 'x') + "</b>";
        QTest::newRow("short") << "a & b"
                               << "a & b";
    }
    void longPlainTipsBecomeRichText()
    {
        QFETCH(QString, tip);
        QFETCH(QString, shown);
        GUIUtil::ToolTipToRichTextFilter filter(80);
        // Qt sends the tool-tip change event from within setToolTip, so the filter has done its
        // work when that call returns and can be removed before the comparison.
        qApp->installEventFilter(&filter);
        QWidget widget;
        widget.setToolTip(tip);
        qApp->removeEventFilter(&filter);
        QCOMPARE(widget.toolTip(), shown);
    }
};

CORVANE_QT_TEST(ToolTipToRichTextFilterTests)
#include "tooltiptorichtextfilter_tests.moc"
