// The about and command-line options windows and the shutdown notice: what each mode shows and prints, the links
// of the licence text, the two-column option table, and a notice the user cannot close.
#include "qt/app/utilitydialog.h"
#include "test/args_test_util.h"
#include "test/qt/qttest_registry.h"

#include "util/clientversion.h"
#include "util/options.h"

#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextTable>

namespace {

// The first table after the block that reads heading.
QTextTable* TableAfterHeading(QTextDocument* doc, const QString& heading)
{
    // Stays set once the heading is met, so the search runs on to the next table, even one under a
    // later heading. The whole block must equal the heading: "UI Options:" does not match
    // "Options:".
    bool fFound = false;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block.text() == heading) fFound = true;
        if (!fFound) continue;
        // currentTable() is null for a block outside a table, so plain paragraphs between the
        // heading and the table are passed over.
        if (QTextTable* table = QTextCursor(block).currentTable()) return table;
    }
    return nullptr;
}

QString CellText(QTextTable* table, int row, int column)
{
    QTextTableCell cell = table->cellAt(row, column);
    QTextCursor cursor = cell.firstCursorPosition();
    // KeepAnchor leaves the anchor at the cell's start while the position moves to its end, which
    // selects the whole cell. A plain move would select nothing.
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

// The text of the cell at (row, column) of the first table after the heading.
QString CellAfterHeading(QTextDocument* doc, const QString& heading, int row, int column)
{
    QTextTable* table = TableAfterHeading(doc, heading);
    // A missing table reads the same as an empty cell, so an expected empty string proves little
    // unless a non-empty cell of the same table is compared as well.
    return table ? CellText(table, row, column) : QString();
}

} // namespace

class UtilityDialogTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aboutShowsVersionAndLinkedLicence()
    {
        HelpMessageDialog dialog(nullptr, true);
        QCOMPARE(dialog.windowTitle(), QString("About Corvane"));
        QLabel* message = dialog.findChild<QLabel*>("aboutMessage");
        QVERIFY(message->wordWrap());
        QCOMPARE(message->textFormat(), Qt::RichText);
        // The dialog is never shown, so isVisible() would be false for all its widgets; isHidden()
        // tells which of them were hidden explicitly.
        QVERIFY(dialog.findChild<QTextEdit*>("helpMessage")->isHidden());
        QVERIFY(!dialog.findChild<QLabel*>("aboutLogo")->isHidden());

        const QString version = "Corvane version " + QString::fromStdString(FormatFullVersion()) + " (64-bit)";
        QVERIFY(message->text().startsWith(version + "<br><br>"));
        // Every bracketed address of the licence, on its own, links to itself.
        const QString licence = QString::fromStdString(LicenseInfo());
        // The group captures what stands between the brackets, so "<abc>" gives "abc"; excluding
        // both brackets inside keeps a match from running across two addresses.
        QRegularExpression bracketed("<([^<>]*)>");
        int nAddresses = 0;
        for (auto it = bracketed.globalMatch(licence); it.hasNext(); nAddresses++) {
            const QString address = it.next().captured(1);
            QVERIFY2(message->text().contains("<a href=\"" + address + "\">" + address + "</a>"), qPrintable(address));
        }
        // Without this count, a licence with no bracketed address would pass the loop unchecked.
        QVERIFY(nAddresses >= 2);
        // One break for each newline of the licence plus the two after the version line: 10
        // newlines make 12 breaks.
        QCOMPARE(message->text().count("<br>"), licence.count('\n') + 2);
    }

    void optionsShowUsageAndTable()
    {
        CEmptyArgsScope args;
        HelpMessageDialog dialog(nullptr, false);
        QCOMPARE(dialog.windowTitle(), QString("Command-line options"));
        QVERIFY(dialog.findChild<QScrollArea*>("scrollArea")->isHidden());
        QVERIFY(dialog.findChild<QLabel*>("aboutLogo")->isHidden());

        QTextDocument* doc = dialog.findChild<QTextEdit*>("helpMessage")->document();
        QVERIFY(doc->toPlainText().startsWith("Corvane version "));
        QVERIFY(doc->toPlainText().contains("  corvane-qt [command-line options]"));
        // Each table starts with an empty row; names left, descriptions (joined again) right.
        QCOMPARE(CellAfterHeading(doc, "UI Options:", 0, 0), QString());
        QCOMPARE(CellAfterHeading(doc, "UI Options:", 1, 0), QString("-choosedatadir"));
        QCOMPARE(CellAfterHeading(doc, "UI Options:", 1, 1), QString("Choose data directory on startup (default: 0) "));
        // Left out here because -help-debug is not set; helpDebugAddsTheDebuggingEntries checks
        // the opposite case.
        QVERIFY(!doc->toPlainText().contains("-uiplatform"));

        // An entry printed on one line (-conf with its description) stands whole on the left.
        QTextTable* general = TableAfterHeading(doc, "Options:");
        // Must come before the loop, which dereferences the table.
        QVERIFY(general);
        // Stays -1 if no row matches. Row 0 is the empty one, so a real entry has an index above
        // 0, and the check after the loop covers both cases.
        int nConfRow = -1;
        for (int row = 0; row < general->rows(); row++) {
            if (CellText(general, row, 0).startsWith("-conf=<file>")) nConfRow = row;
        }
        QVERIFY(nConfRow > 0);
        QVERIFY(CellText(general, nConfRow, 0).endsWith("(default: corvane.conf)"));
        QCOMPARE(CellText(general, nConfRow, 1), QString());
    }

    void helpDebugAddsTheDebuggingEntries()
    {
        CEmptyArgsScope args;
        // Has to be set before the dialog is constructed, as the document is read right after
        // that.
        ForceSetArg("-help-debug", "1");
        HelpMessageDialog dialog(nullptr, false);
        QTextDocument* doc = dialog.findChild<QTextEdit*>("helpMessage")->document();
        // Row 1 held -choosedatadir without the option, so the debugging entries are placed among
        // the others and shift them down.
        QCOMPARE(CellAfterHeading(doc, "UI Options:", 1, 0), QString("-allowselfsignedrootcertificates"));
        QVERIFY(doc->toPlainText().contains("-uiplatform"));
    }

    void shutdownWindowCannotBeClosed()
    {
        // With no window to take the place of, there is no notice, and the caller gets null.
        QCOMPARE(ShutdownWindow::showShutdownWindow(nullptr), static_cast<QWidget*>(nullptr));

        QWidget main;
        main.setWindowTitle("Corvane - Wallet [regtest]");
        main.resize(400, 300);
        // The test owns the notice. Declared after main, it is deleted first, while main still
        // exists.
        std::unique_ptr<QWidget> notice(ShutdownWindow::showShutdownWindow(&main));
        QVERIFY(notice);
        QCOMPARE(notice->windowTitle(), main.windowTitle());
        QVERIFY(notice->isVisible());
        // close() returns false when the widget ignores the close event; the next check confirms
        // that the notice also stayed on screen.
        QVERIFY(!notice->close());
        QVERIFY(notice->isVisible());
        QVERIFY(notice->findChild<QLabel*>()->text().startsWith("Corvane is shutting down..."));
    }
};

CORVANE_QT_TEST(UtilityDialogTests)

#include "utilitydialog_tests.moc"
