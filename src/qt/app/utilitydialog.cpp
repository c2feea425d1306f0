/*
 * Fills one dialog in one of two ways and builds the notice shown during shutdown. The
 * HelpMessageDialog constructor makes the version line and hands it to setupAbout or setupOptions;
 * each fills its own widget, hides those of the other mode and stores a plain copy in text.
 * printToConsole reads only that copy, so a change to what the window shows must be made to text
 * as well. ShutdownWindow is separate: a static function builds, centres and shows it, and its
 * close handler refuses to close.
 */
#include "qt/app/utilitydialog.h"

#include "ui_helpmessagedialog.h"

#include "util/clientversion.h"
#include "util/options.h"

#include <QCloseEvent>
#include <QLabel>
#include <QRegExp>
#include <QStringList>
#include <QTextCursor>
#include <QTextTable>
#include <QVBoxLayout>

#include <cstdio>

HelpMessageDialog::HelpMessageDialog(QWidget* parent, bool about)
    : QDialog(parent), ui(std::make_unique<Ui::HelpMessageDialog>())
{
    // The widgets exist only after this call, and both set-up methods write to them, so it comes
    // first.
    ui->setupUi(this);
    const QString version = tr("Corvane") + " " + tr("version") + " " + QString::fromStdString(FormatFullVersion()) +
                            " " + tr("(%1-bit)").arg(64);
    if (about)
        setupAbout(version);
    else
        setupOptions(version);
}

// Defined here, where the generated Ui class is complete; the header only declares it, and
// unique_ptr needs the full type to delete it.
HelpMessageDialog::~HelpMessageDialog() = default;

void HelpMessageDialog::setupAbout(const QString& version)
{
    setWindowTitle(tr("About %1").arg(tr("Corvane")));

    const QString licence = QString::fromStdString(LicenseInfo());
    // Every bracketed address on its own (minimal matching) becomes a link showing itself.
    QString licenceHtml = licence;
    // Without minimal matching, one match would run from the first opening bracket to the last
    // closing one, since the dot also matches line breaks.
    QRegExp uri("<(.*)>", Qt::CaseSensitive, QRegExp::RegExp2);
    uri.setMinimal(true);
    licenceHtml.replace(uri, "<a href=\"\\1\">\\1</a>");
    // Rich text ignores plain line breaks. They are converted after the links, because the break
    // tags are bracketed too and the pattern above would turn them into links.
    licenceHtml.replace("\n", "<br>");

    ui->aboutMessage->setTextFormat(Qt::RichText);
    ui->scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The console copy takes the licence as it came, without the link and break tags.
    text = version + "\n" + licence;
    ui->aboutMessage->setText(version + "<br><br>" + licenceHtml);
    ui->aboutMessage->setWordWrap(true);
    ui->helpMessage->setVisible(false);
}

// Sorts the option reference by its indentation: two spaces and a dash start an option, three
// spaces continue a description, any other non-empty line is a group heading, and empty lines are
// skipped.
void HelpMessageDialog::setupOptions(const QString& version)
{
    setWindowTitle(tr("Command-line options"));
    const QString header =
        tr("Usage:") + "\n" + "  corvane-qt [" + tr("command-line options") + "]                     " + "\n";

    QTextCursor cursor(ui->helpMessage->document());
    cursor.insertText(version);
    cursor.insertBlock();
    cursor.insertText(header);
    cursor.insertBlock();

    // The node's reference in the graphical form ends with the wallet's own "UI Options:" group.
    const QString options = QString::fromStdString(HelpMessage(HMM_GUI));
    text = version + "\n" + header + "\n" + options;

    // Two columns: option names on the left, their descriptions (wrapped lines joined again) on the right; each
    // group heading in bold above a table of its own.
    QTextTableFormat tableFormat;
    tableFormat.setBorder(0);
    tableFormat.setCellPadding(2);
    QVector<QTextLength> widths;
    widths << QTextLength(QTextLength::PercentageLength, 35);
    widths << QTextLength(QTextLength::PercentageLength, 65);
    tableFormat.setColumnWidthConstraints(widths);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);

    for (const QString& line : options.split("\n")) {
        if (line.startsWith("  -")) {
            // Needs a heading before the first option: only a heading inserts a table, and
            // currentTable is null outside one.
            cursor.currentTable()->appendRows(1);
            // After an option the cursor stands in the right-hand cell, so it steps back to the
            // name column and then down into the new row. A table's initial row therefore stays
            // empty above its first option.
            cursor.movePosition(QTextCursor::PreviousCell);
            cursor.movePosition(QTextCursor::NextRow);
            cursor.insertText(line.trimmed());
            cursor.movePosition(QTextCursor::NextCell);
        } else if (line.startsWith("   ")) {
            // The added space keeps words apart when wrapped lines are joined: "sets the" and
            // "port" become "sets the port ".
            cursor.insertText(line.trimmed() + ' ');
        } else if (line.size() > 0) {
            if (cursor.currentTable()) cursor.currentTable()->appendRows(1);
            cursor.movePosition(QTextCursor::Down);
            cursor.insertText(line.trimmed(), bold);
            cursor.insertTable(1, 2, tableFormat);
        }
    }

    // The text was inserted through a separate cursor; moving the widget's own one makes it open
    // at the version line.
    ui->helpMessage->moveCursor(QTextCursor::Start);
    ui->scrollArea->setVisible(false);
    ui->aboutLogo->setVisible(false);
}

void HelpMessageDialog::printToConsole()
{
    // The local 8-bit encoding: what the terminal that started the program reads.
    fprintf(stdout, "%s\n", qPrintable(text));
}

void HelpMessageDialog::showOrPrint() { printToConsole(); }

// setupUi connects this slot by its name, so renaming it or the button would silently break the
// connection.
void HelpMessageDialog::on_okButton_accepted() { close(); }

ShutdownWindow::ShutdownWindow(QWidget* parent, Qt::WindowFlags f) : QWidget(parent, f)
{
    QVBoxLayout* layout = new QVBoxLayout();
    layout->addWidget(new QLabel(tr("%1 is shutting down...").arg(tr("Corvane")) + "<br /><br />" +
                                 tr("Do not shut down the computer until this window disappears.")));
    // The window takes over the layout and the label in it, and deletes them with itself.
    setLayout(layout);
}

QWidget* ShutdownWindow::showShutdownWindow(QWidget* window)
{
    if (!window) return nullptr;

    // Made without a parent, so it is a window of its own and does not vanish when the main window
    // is hidden.
    QWidget* shutdownWindow = new ShutdownWindow();
    shutdownWindow->setWindowTitle(window->windowTitle());

    // Centred on the main window, at the size it will show with.
    shutdownWindow->adjustSize();
    const QPoint global = window->mapToGlobal(QPoint(window->width() / 2, window->height() / 2));
    // Half the notice's size is taken off the centre point: with the centre at (500, 400) and a
    // notice of 300 by 100, its corner goes to (350, 350).
    shutdownWindow->move(global - QPoint(shutdownWindow->width() / 2, shutdownWindow->height() / 2));
    shutdownWindow->show();
    return shutdownWindow;
}

void ShutdownWindow::closeEvent(QCloseEvent* event) { event->ignore(); }
