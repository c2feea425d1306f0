// The address book page over a fake wallet: each tab's rows (hidden entries on neither), titles and delete controls,
// the selection that enables copying and deleting, picking an address in select mode, the new entry selected once
// it arrives, and the export of a tab read back by Python's csv reader.
#include "qt/pages/addressbookpage.h"

#include "key/dstencode.h"
#include "primitives/key.h"
#include "qt/models/addresstablemodel.h"
#include "qt/models/walletmodel.h"
#include "qt/pages/editaddressdialog.h"
#include "qt/util/platformstyle.h"
#include "script/standard.h"
#include "test/qt/csvreadback.h"
#include "test/qt/fakeaddresstable.h"
#include "test/qt/fakewallet.h"
#include "test/qt/modalanswers.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/regtestkeys.h"
#include "test/qt/testaddress.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

using qttest::Address;
using qttest::QAddress;

// The wallet content and the style that the pages of a test share. The numbers 1 to 5 identify the
// entries in the expected rows. The filling function goes to the base class, which is constructed
// before style, so it must not use members of this struct.
struct Fixture : qttest::FakeAddressTable {
    // Owned here while the pages get a plain pointer, so a Fixture has to be declared before its
    // pages and so outlive them.
    std::unique_ptr<PlatformStyle> style{PlatformStyle::instantiate("other")};

    Fixture()
        : FakeAddressTable([](qttest::FakeWallet& w) {
              // Two sending entries (one unlabelled), two of the wallet's own and a hidden refund entry.
              w.addBookEntry(Address(1), "shop", "send", false);
              w.addBookEntry(Address(2), "", "send", false);
              w.addBookEntry(Address(3), "salary", "receive", true);
              w.addBookEntry(Address(4), "savings, long term", "receive", true);
              w.addBookEntry(Address(5), "refund", "refund", false);
          })
    {
    }
};

// These look widgets up by object name. An unknown name gives null, which the callers use
// unchecked, so a widget renamed in the form must be renamed here too.
QTableView* Table(const AddressBookPage& page) { return page.findChild<QTableView*>("tableView"); }
QPushButton* Button(const AddressBookPage& page, const char* name) { return page.findChild<QPushButton*>(name); }

// The rows shown, as (label in the edit role, address).
QList<QStringList> Rows(const AddressBookPage& page)
{
    // The model behind the view, already filtered and sorted, so the row numbers here are the ones
    // that selectRow takes.
    const QAbstractItemModel* shown = Table(page)->model();
    QList<QStringList> vRows;
    for (int i = 0; i < shown->rowCount(); ++i) {
        vRows << QStringList{shown->index(i, AddressTableModel::LabelColumn).data(Qt::EditRole).toString(),
                             shown->index(i, AddressTableModel::AddressColumn).data(Qt::EditRole).toString()};
    }
    return vRows;
}

QStringList MenuTexts(const AddressBookPage& page)
{
    QStringList texts;
    // Separators become "-", so that their place in the menu is compared along with the texts.
    for (const QAction* action : page.findChild<QMenu*>()->actions())
        texts << (action->isSeparator() ? "-" : action->text());
    return texts;
}

} // namespace

// Qt Test runs the private slots as tests, with initTestCase first and tabs once for each row of
// tabs_data. Most tests build their own Fixture, so changes to the address book do not carry over;
// the object itself holds only the keys and the export directory.
class AddressBookPageTests : public QObject
{
    Q_OBJECT

    qttest::RegtestKeys m_keys;
    // Removed together with this object, and the exported files with it.
    QTemporaryDir dir;

private Q_SLOTS:
    // Registers the compiled-in resources before the first page is made. The macro cannot be used
    // inside a namespace.
    void initTestCase() { Q_INIT_RESOURCE(corvane); }

    // Each tab shows its own entries, sorted by the label as displayed; hidden entries are on neither.
    void tabs_data()
    {
        // The names and types of the columns must match the QFETCH lines in tabs. The tab travels
        // as an int and is cast back there.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("editTitle");
        QTest::addColumn<QString>("selectTitle");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<bool>("canDelete");
        QTest::newRow("sending") << int(AddressBookPage::SendTab) << "Sending addresses"
                                 << "Choose the address to send coins to"
                                 << QList<QStringList>{{"", QAddress(2)}, {"shop", QAddress(1)}} << true;
        QTest::newRow("receiving") << int(AddressBookPage::ReceiveTab) << "Receiving addresses"
                                   << "Choose the address to receive coins with"
                                   << QList<QStringList>{{"salary", QAddress(3)}, {"savings, long term", QAddress(4)}}
                                   << false;
    }
    void tabs()
    {
        QFETCH(int, tab);
        QFETCH(QString, editTitle);
        QFETCH(QString, selectTitle);
        QFETCH(QList<QStringList>, rows);
        QFETCH(bool, canDelete);
        Fixture f;
        AddressBookPage page(f.style.get(), AddressBookPage::EditMode, AddressBookPage::Tabs(tab), nullptr);
        page.setModel(f.model);
        // Needed for the visibility checks, because a button in a window that is not shown counts
        // as invisible whatever its own setting.
        page.show();
        QCOMPARE(page.windowTitle(), editTitle);
        QCOMPARE(Rows(page), rows);
        QVERIFY(Button(page, "exportButton")->isVisible());
        QCOMPARE(Button(page, "closeButton")->text(), QString("C&lose"));

        // Delete: shown and in the menu on the sending tab only; copy and delete wait for a selection.
        QStringList menu{"&Copy Address", "Copy &Label", "&Edit"};
        if (canDelete) menu << "&Delete";
        QCOMPARE(MenuTexts(page), menu << "-");
        QCOMPARE(Button(page, "deleteAddress")->isVisible(), canDelete);
        QVERIFY(!Button(page, "deleteAddress")->isEnabled());
        QVERIFY(!Button(page, "copyAddress")->isEnabled());
        // Selecting a row enables copying on both tabs, but on the receiving tab the delete button
        // must stay hidden and disabled even then.
        Table(page)->selectRow(0);
        QVERIFY(Button(page, "copyAddress")->isEnabled());
        QCOMPARE(Button(page, "deleteAddress")->isEnabled(), canDelete);
        QCOMPARE(Button(page, "deleteAddress")->isVisible(), canDelete);

        // The second page works on the same model, so the differences below come from the mode
        // alone.
        AddressBookPage picker(f.style.get(), AddressBookPage::SelectMode, AddressBookPage::Tabs(tab), nullptr);
        picker.setModel(f.model);
        picker.show();
        QCOMPARE(picker.windowTitle(), selectTitle);
        QCOMPARE(Button(picker, "closeButton")->text(), QString("C&hoose"));
        QVERIFY(!Button(picker, "exportButton")->isVisible());
        // Entries can be picked here but not edited in the table.
        QCOMPARE(Table(picker)->editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    void deleteSendingEntry()
    {
        Fixture f;
        AddressBookPage page(f.style.get(), AddressBookPage::EditMode, AddressBookPage::SendTab, nullptr);
        page.setModel(f.model);
        // Row 1, since the unlabelled entry sorts first. Selecting comes before the click because
        // a disabled button ignores click().
        Table(page)->selectRow(1); // "shop"
        Button(page, "deleteAddress")->click();
        // Lets pending updates reach the model before the rows are read.
        QCoreApplication::processEvents();
        QVERIFY(!f.wallet->mapAddressBook.count(Address(1)));
        QCOMPARE(Rows(page), (QList<QStringList>{{"", QAddress(2)}}));
    }

    // A picker returns the selected row's address; accepting with nothing selected rejects.
    void selectMode()
    {
        Fixture f;
        AddressBookPage picker(f.style.get(), AddressBookPage::SelectMode, AddressBookPage::ReceiveTab, nullptr);
        picker.setModel(f.model);
        picker.show();
        // Nothing is selected yet, so the Choose button must end the dialog as rejected and hand
        // out no address.
        Button(picker, "closeButton")->click();
        QCOMPARE(picker.result(), int(QDialog::Rejected));
        QCOMPARE(picker.selectedAddress(), QString());

        // The dialog closed itself on the click, so it is opened again; this also shows that one
        // picker can be used twice.
        picker.show();
        Table(picker)->selectRow(1);
        Button(picker, "closeButton")->click();
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        QCOMPARE(picker.selectedAddress(), QAddress(4));
    }

    // The entry made with "&New" is selected when its row comes in, wherever the sorting puts it.
    void newEntrySelected()
    {
        Fixture f;
        const CPubKey key = qttest::FakeWallet::MakeFakeKey(9);
        // The new address is taken from the key pool, so putting a known key there makes the
        // result predictable.
        f.wallet->vKeyPool.push_back(key);
        const QString strNew = QString::fromStdString(EncodeDestination(CTxDestination(key.GetID())));
        AddressBookPage page(f.style.get(), AddressBookPage::EditMode, AddressBookPage::ReceiveTab, nullptr);
        page.setModel(f.model);
        page.show();

        qttest::ModalAnswers answers;
        // Set up before the click, because the click opens a modal dialog and does not return
        // until that is closed. The answer fills in the label and accepts from within.
        answers.then<EditAddressDialog>([](EditAddressDialog* dlg) {
            dlg->findChild<QLineEdit*>("labelEdit")->setText("rent");
            dlg->accept();
        });
        Button(page, "newAddress")->click();
        QVERIFY(answers.done());
        QCOMPARE(answers.titles, QStringList{"New receiving address"});
        // The new row and its selection may arrive through the event loop, so it is run before the
        // selection is read.
        QCoreApplication::processEvents();

        // Asking for the address column gives indexes whose data is the address and not the label.
        const QModelIndexList selected = Table(page)->selectionModel()->selectedRows(AddressTableModel::AddressColumn);
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected[0].data().toString(), strNew);
        // "rent" comes before "salary" and "savings, long term", so the new entry is not where
        // plain appending would put it, which would be row 2.
        QCOMPARE(selected[0].row(), 0); // "rent" sorts first
    }

    // The export holds this tab's rows in the order shown, with an empty cell for an unlabelled entry.
    void exportTab()
    {
        Fixture f;
        AddressBookPage page(f.style.get(), AddressBookPage::EditMode, AddressBookPage::SendTab, nullptr);
        page.setModel(f.model);
        // Builds the answer to a save dialog. The path is captured by value, since the returned
        // function runs after this call has ended.
        const auto chooseFile = [](const QString& path) {
            return [path](QFileDialog* dlg) {
                QCOMPARE(dlg->nameFilters(), QStringList{"Comma separated file (*.csv)"});
                dlg->selectFile(path);
                static_cast<QDialog*>(dlg)->accept(); // protected in QFileDialog
            };
        };

        const QString path = dir.filePath("sending.csv");
        {
            // In a block of its own, so this set of answers is gone before the next one is set up.
            qttest::ModalAnswers written;
            written.then<QFileDialog>(chooseFile(path)).closeAny();
            Button(page, "exportButton")->click();
            QCoreApplication::processEvents();
            // Exactly one title: a second dialog, such as an error box, would make this comparison
            // fail.
            QCOMPARE(written.titles, QStringList{"Export Address List"});
            QCOMPARE(qttest::ReadCsvWithPython(path),
                     (QJsonArray{QJsonArray{"Label", "Address"}, QJsonArray{"", QAddress(2)},
                                 QJsonArray{"shop", QAddress(1)}}));
        }

        // The receiving tab's export, whose labels need quoting.
        AddressBookPage receiving(f.style.get(), AddressBookPage::EditMode, AddressBookPage::ReceiveTab, nullptr);
        receiving.setModel(f.model);
        const QString receivingPath = dir.filePath("receiving.csv");
        qttest::ModalAnswers second;
        second.then<QFileDialog>(chooseFile(receivingPath));
        Button(receiving, "exportButton")->click();
        QVERIFY(second.done());
        // Without quotes the comma in "savings, long term" would split the label, and the row
        // would come back with three cells instead of two.
        QCOMPARE(qttest::ReadCsvWithPython(receivingPath),
                 (QJsonArray{QJsonArray{"Label", "Address"}, QJsonArray{"salary", QAddress(3)},
                             QJsonArray{"savings, long term", QAddress(4)}}));

        // A place no file can be made in.
        const QString badPath = "/proc/corvane-addresses.csv";
        // Two modals are expected in this order: the save dialog, then the message box, which is
        // answered with OK.
        qttest::ModalAnswers failed;
        failed
            .then<QFileDialog>([badPath](QFileDialog* dlg) {
                dlg->selectFile(badPath);
                static_cast<QDialog*>(dlg)->accept(); // protected in QFileDialog
            })
            .box(QMessageBox::Ok);
        Button(page, "exportButton")->click();
        QVERIFY(failed.done());
        // Index 0 belongs to the file dialog and index 1 to the message box.
        QCOMPARE(failed.titles[1], QString("Exporting Failed"));
        QCOMPARE(failed.texts[1],
                 QString("There was an error trying to save the address list to %1. Please try again.").arg(badPath));
    }
};

// Makes the class known to the test runner. The moc output included after it needs the full class
// definition, so it has to stay below the class.
CORVANE_QT_TEST(AddressBookPageTests)
#include "addressbookpage_tests.moc"
