// The address editor over a fake wallet: each mode's title and whether the address can be typed, the refusals of a
// new entry told in their message boxes with the dialog left open, new sending and receiving entries written with
// their purpose, and edits of an existing row (a receiving label, an edit without change).
#include "qt/pages/editaddressdialog.h"

#include "key/dstencode.h"
#include "primitives/key.h"
#include "qt/models/addresstablemodel.h"
#include "qt/models/walletmodel.h"
#include "qt/widgets/qvalidatedlineedit.h"
#include "script/standard.h"
#include "test/qt/fakeaddresstable.h"
#include "test/qt/fakewallet.h"
#include "test/qt/modalanswers.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/regtestkeys.h"
#include "test/qt/testaddress.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <memory>
#include <vector>

using Status = interfaces::EncryptionStatus;

namespace {

using qttest::Address;
using qttest::QAddress;

// A wallet model over a fake wallet with one address of each purpose. It also counts how often the
// model asks for the wallet to be unlocked.
struct Fixture : qttest::FakeAddressTable {
    int nUnlockRequests = 0;

    Fixture()
        : FakeAddressTable([](qttest::FakeWallet& w) {
              w.strPassphrase = "pass";
              // One receiving entry of the wallet's own and one sending entry.
              w.addBookEntry(Address(1), "mine", "receive", true);
              w.addBookEntry(Address(2), "shop", "send", false);
          })
    {
        // Nobody answers the unlock request: it fails.
        QObject::connect(walletModel.get(), &WalletModel::requireUnlock, [this] { ++nUnlockRequests; });
    }
};

// Finds the field by its object name, so renaming the widget in the dialog makes this return null.
QLineEdit* LabelEdit(const EditAddressDialog& dlg) { return dlg.findChild<QLineEdit*>("labelEdit"); }
QValidatedLineEdit* AddressEdit(const EditAddressDialog& dlg)
{
    return dlg.findChild<QValidatedLineEdit*>("addressEdit");
}

// Shows the dialog and presses OK, as the user would; the dialog's result then.
int ShowAndAccept(EditAddressDialog& dlg)
{
    // Unlike exec(), show() returns at once, so OK can be pressed from the same function and the
    // result read straight afterwards.
    dlg.show();
    dlg.accept();
    return dlg.result();
}

} // namespace

// Drives the dialog through its own fields and OK, then looks for the effect in the fake wallet's
// address book and not only in the dialog.
class EditAddressDialogTests : public QObject
{
    Q_OBJECT

    qttest::RegtestKeys m_keys;

private Q_SLOTS:
    // The mode is kept as int to fit the column type. Only the two sending modes let the address
    // be typed.
    void modes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("addressEditable");
        QTest::newRow("new receiving") << int(EditAddressDialog::NewReceivingMode) << "New receiving address" << false;
        QTest::newRow("new sending") << int(EditAddressDialog::NewSendingMode) << "New sending address" << true;
        QTest::newRow("edit receiving") << int(EditAddressDialog::EditReceivingMode) << "Edit receiving address"
                                        << false;
        QTest::newRow("edit sending") << int(EditAddressDialog::EditSendingMode) << "Edit sending address" << true;
    }
    void modes()
    {
        QFETCH(int, mode);
        QFETCH(QString, title);
        QFETCH(bool, addressEditable);
        EditAddressDialog dlg{EditAddressDialog::Mode(mode)};
        QCOMPARE(dlg.windowTitle(), title);
        QCOMPARE(AddressEdit(dlg)->isEnabled(), addressEditable);

        // Without a model OK keeps the dialog open and asks nothing.
        qttest::ModalAnswers answers;
        // Has to be in place before accept(), so that an unexpected box is recorded in titles and
        // the check below can see it.
        answers.closeAny();
        dlg.show();
        dlg.accept();
        // Lets events queued by accept() run first, so that a delayed close or box would be
        // noticed by the checks that follow.
        QCoreApplication::processEvents();
        QVERIFY(dlg.isVisible());
        QCOMPARE(answers.titles, QStringList());
    }

    // Every refusal of a new entry is one message box titled as the dialog; the dialog stays open with the input.
    void newEntryRefused_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        // Icons and modes become int here because the columns hold int.
        const int warning = QMessageBox::Warning, critical = QMessageBox::Critical;
        const int newSending = EditAddressDialog::NewSendingMode, newReceiving = EditAddressDialog::NewReceivingMode;
        QTest::newRow("invalid") << newSending << false << "nonsense"
                                 << "The entered address \"nonsense\" is not a valid Corvane address." << warning;
        // A new sending address is refused whichever purpose the existing entry has; the next row
        // covers the other one.
        QTest::newRow("duplicate of a receiving entry")
            << newSending << false << QAddress(1)
            << QString("The entered address \"%1\" is already in the address book.").arg(QAddress(1)) << warning;
        QTest::newRow("duplicate of a sending entry")
            << newSending << false << QAddress(2)
            << QString("The entered address \"%1\" is already in the address book.").arg(QAddress(2)) << warning;
        // The fixture only counts the unlock request, so the wallet stays locked and the dialog
        // has to report that.
        QTest::newRow("locked, unlock refused")
            << newReceiving << true << QString() << "Could not unlock wallet." << critical;
        // The wallet is not locked in this row, so the attempt gets as far as asking for a key,
        // and that is what fails.
        QTest::newRow("key generation failed")
            << newReceiving << false << QString() << "New key generation failed." << critical;
    }
    void newEntryRefused()
    {
        QFETCH(int, mode);
        QFETCH(bool, locked);
        QFETCH(QString, address);
        QFETCH(QString, text);
        QFETCH(int, icon);
        Fixture f;
        f.wallet->status = locked ? Status::Locked : Status::Unencrypted;
        // Key generation stays working in the locked row, which leaves the refused unlock as the
        // only reason for failure. In the sending rows the flag does not matter, since their
        // expected texts concern the address.
        f.wallet->fKeyGenerationFails = !locked;
        const auto mapBefore = f.wallet->mapAddressBook.size();

        EditAddressDialog dlg{EditAddressDialog::Mode(mode)};
        dlg.setModel(f.model);
        LabelEdit(dlg)->setText("label");
        AddressEdit(dlg)->setText(address);
        dlg.show();

        qttest::ModalAnswers answers;
        // The answer is arranged before accept(), because a modal box holds up that call until
        // somebody closes it.
        answers.box(QMessageBox::Ok);
        dlg.accept();
        QVERIFY(answers.done());
        // Comparing with lists of one element also proves that there was exactly one box.
        QCOMPARE(answers.titles, QStringList{dlg.windowTitle()});
        QCOMPARE(answers.texts, QStringList{text});
        QCOMPARE(answers.icons, QList<int>{icon});
        QVERIFY(dlg.isVisible());
        QCOMPARE(LabelEdit(dlg)->text(), QString("label"));
        QCOMPARE(AddressEdit(dlg)->text(), address);
        // A refused entry must not leave an address for the caller to pick up, even though the
        // field still shows the typed text.
        QCOMPARE(dlg.getAddress(), QString());
        QCOMPARE(f.wallet->mapAddressBook.size(), mapBefore);
        // Only the locked row may ask for an unlock, and only once; a second request would mean
        // that the dialog tried again by itself.
        QCOMPARE(f.nUnlockRequests, locked ? 1 : 0);
    }

    void newEntriesWritten()
    {
        Fixture f;
        {
            EditAddressDialog dlg(EditAddressDialog::NewSendingMode);
            dlg.setModel(f.model);
            // Fills the address from code, and the next check shows that it reached the visible
            // field.
            dlg.setAddress(QAddress(3));
            QCOMPARE(AddressEdit(dlg)->text(), QAddress(3));
            LabelEdit(dlg)->setText("friend");
            QCOMPARE(ShowAndAccept(dlg), int(QDialog::Accepted));
            QCOMPARE(dlg.getAddress(), QAddress(3));
            QCOMPARE(f.wallet->mapAddressBook[Address(3)].strLabel, std::string("friend"));
            QCOMPARE(f.wallet->mapAddressBook[Address(3)].strPurpose, std::string("send"));
        }
        {
            // A receiving entry takes the wallet's next key, whatever the hidden address field holds.
            const CPubKey key = qttest::FakeWallet::MakeFakeKey(9);
            // The key has to be in the pool before OK is pressed, since the new entry's address is
            // taken from it.
            f.wallet->vKeyPool.push_back(key);
            EditAddressDialog dlg(EditAddressDialog::NewReceivingMode);
            dlg.setModel(f.model);
            LabelEdit(dlg)->setText("savings");
            QCOMPARE(ShowAndAccept(dlg), int(QDialog::Accepted));
            // Derives the expected address from the key's hash, independently of the dialog, and
            // then uses it to find the entry in the address book.
            const std::string strKey = EncodeDestination(CTxDestination(key.GetID()));
            QCOMPARE(dlg.getAddress(), QString::fromStdString(strKey));
            QCOMPARE(f.wallet->mapAddressBook[strKey].strLabel, std::string("savings"));
            QCOMPARE(f.wallet->mapAddressBook[strKey].strPurpose, std::string("receive"));
        }
    }

    void editRows()
    {
        Fixture f;
        int nWrites = 0;
        // The handler is kept in a variable because its lifetime is that of the subscription. It
        // is declared after nWrites and so is destroyed first, which keeps the captured counter
        // valid.
        auto handler = f.wallet->handleAddressBookChanged(
            [&](const std::string&, const std::string&, bool, const std::string&, interfaces::TxChange) { ++nWrites; });

        // An edit without any change closes the dialog and writes nothing.
        {
            EditAddressDialog dlg(EditAddressDialog::EditSendingMode);
            dlg.setModel(f.model);
            // The row number comes from the model the dialog was just given, so setModel() has to
            // come before loadRow().
            dlg.loadRow(f.model->lookupAddress(QAddress(2)));
            QCOMPARE(LabelEdit(dlg)->text(), QString("shop"));
            QCOMPARE(AddressEdit(dlg)->text(), QAddress(2));
            QCOMPARE(ShowAndAccept(dlg), int(QDialog::Accepted));
            QVERIFY(!dlg.isVisible());
            // Acceptance alone would not show whether the unchanged label was stored again; the
            // count of change notifications does.
            QCOMPARE(nWrites, 0);
        }
        // Only the label of a receiving entry changes; it keeps its purpose.
        {
            EditAddressDialog dlg(EditAddressDialog::EditReceivingMode);
            dlg.setModel(f.model);
            dlg.loadRow(f.model->lookupAddress(QAddress(1)));
            QCOMPARE(LabelEdit(dlg)->text(), QString("mine"));
            QVERIFY(!AddressEdit(dlg)->isEnabled());
            LabelEdit(dlg)->setText("salary");
            QCOMPARE(ShowAndAccept(dlg), int(QDialog::Accepted));
            QCOMPARE(dlg.getAddress(), QAddress(1));
            QCOMPARE(f.wallet->mapAddressBook[Address(1)].strLabel, std::string("salary"));
            QCOMPARE(f.wallet->mapAddressBook[Address(1)].strPurpose, std::string("receive"));
            // The counter runs across both blocks and was still 0 after the first, so 1 means that
            // this edit caused a single change.
            QCOMPARE(nWrites, 1);
        }
    }
};

CORVANE_QT_TEST(EditAddressDialogTests)
#include "editaddressdialog_tests.moc"
