// The address table over a fake wallet: the kind of each entry from its purpose, rows kept in address order through
// any sequence of the wallet's notifications (with QAbstractItemModelTester watching), the cells, flags and edits
// with their results, adding sending and receiving entries (with the unlock a locked wallet needs) and removing; and
// the same rows following a real wallet's own notifications.
#include "qt/models/addresstablemodel.h"

#include "interfaces/wallet.h"
#include "key/dstencode.h"
#include "primitives/key.h"
#include "qt/models/walletmodel.h"
#include "qt/util/guiutil.h"
#include "script/standard.h"
#include "test/qt/columntexts.h"
#include "test/qt/corethread.h"
#include "test/qt/fakeaddresstable.h"
#include "test/qt/fakewallet.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/regtestkeys.h"
#include "test/qt/testaddress.h"
#include "wallet/wallet.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QFont>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Change = interfaces::TxChange;

using qttest::Address;
using qttest::QAddress;

// A fake wallet and its address table model, with a model tester attached for the life of one
// test. The base class builds the model from the entries the setup function wrote; after that a
// test either fires wallet notifications itself through notify, or edits through the model and
// lets the event loop deliver what the wallet announces. The remaining helpers find rows by
// address, since a row number depends on the sort order and shifts when entries come or go.
struct Fixture : qttest::FakeAddressTable {
    // As a member of the derived struct it is destroyed before the base, so the tester never
    // outlives the model it watches.
    std::unique_ptr<QAbstractItemModelTester> tester;

    explicit Fixture(const std::function<void(qttest::FakeWallet&)>& setup = {}) : FakeAddressTable(setup)
    {
        // The model is already filled here, so the tester checks the loaded state and every later
        // change. In QtTest mode a broken model rule counts as a failure of the running test.
        tester =
            std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    // Static, because the setup functions call it with only the wallet in hand, while the fixture
    // is still being constructed. fMine decides the kind only for an empty purpose, so most
    // callers leave it out.
    static void Add(qttest::FakeWallet& w, unsigned char n, const std::string& label, const std::string& purpose,
                    bool fMine = false)
    {
        w.addBookEntry(Address(n), label, purpose, fMine);
    }

    // A change of the book as the wallet announces it from a core thread, delivered.
    void notify(unsigned char n, const std::string& label, bool fMine, const std::string& purpose, Change status)
    {
        // Only the signal is fired, nothing is written to the fake book here, so a test can
        // announce changes that the book does not hold. The lambda takes the arguments by
        // reference and so has to finish before notify returns.
        qttest::OnCoreThreadAndDeliver(
            [&] { wallet->addressBookChanged.fire(Address(n), label, fMine, purpose, status); });
    }

    // The addresses in row order, read with EditRole to get the plain value of each cell.
    QStringList addresses() const
    {
        return qttest::ColumnTexts(*model, AddressTableModel::AddressColumn, Qt::EditRole);
    }

    // An invalid QVariant means a row that is neither sending nor receiving, such as a refund.
    QVariant type(int row) const { return model->index(row, 0).data(AddressTableModel::EntryTypeRole); }
    // Gives -1 when the address has no row. Look the row up again after any insert or removal.
    int row(unsigned char n) const { return model->lookupAddress(QAddress(n)); }
};

// Compares by character code, so capitals sort before small letters. Equal neighbours pass too,
// which is why the tests also check the row count.
bool Sorted(const QStringList& list) { return std::is_sorted(list.begin(), list.end()); }

} // namespace

// Qt Test runs each private slot as a test of its own. Each slot builds its own wallet and model,
// so no entry carries over from one to the next; only m_keys is shared, living as long as the test
// object.
class AddressTableModelTests : public QObject
{
    Q_OBJECT

    qttest::RegtestKeys m_keys;

private Q_SLOTS:
    // The kind follows the purpose, exactly; without one the wallet's own destinations are receiving.
    void kindsFromPurpose()
    {
        // Entries written during setup are rows from the start, with no notification and no event
        // loop needed.
        Fixture f([](qttest::FakeWallet& w) {
            Fixture::Add(w, 1, "a", "send", true);
            Fixture::Add(w, 2, "b", "receive");
            Fixture::Add(w, 3, "c", "refund", true);
            Fixture::Add(w, 4, "d", "unknown", true);
            Fixture::Add(w, 5, "e", "", false);
            Fixture::Add(w, 6, "f", "", true);
            Fixture::Add(w, 7, "g", "Send");
        });
        QCOMPARE(f.model->rowCount(), 7);
        QVERIFY(Sorted(f.addresses()));
        const QString S = AddressTableModel::Send, R = AddressTableModel::Receive;
        // The purpose wins over ownership: 1 is the wallet's own yet sending, 2 is not its own yet
        // receiving. Entries 5 and 6 both have an empty purpose and differ only in fMine, which
        // then decides. "Send" with a capital is not "send", so 7 gets no kind, just like the
        // refund 3.
        const std::vector<std::pair<unsigned char, QVariant>> cases{{1, S}, {2, R}, {3, QVariant()}, {4, R},
                                                                    {5, S}, {6, R}, {7, QVariant()}};
        for (const auto& c : cases)
            QCOMPARE(f.type(f.row(c.first)), c.second);

        // A hidden row is never editable; a receiving row only in its label.
        const auto flags = [&](unsigned char n, int column) {
            return f.model->flags(f.model->index(f.row(n), column));
        };
        QVERIFY(flags(1, AddressTableModel::AddressColumn) & Qt::ItemIsEditable);
        QVERIFY(flags(2, AddressTableModel::LabelColumn) & Qt::ItemIsEditable);
        QVERIFY(!(flags(2, AddressTableModel::AddressColumn) & Qt::ItemIsEditable));
        QVERIFY(!(flags(3, AddressTableModel::LabelColumn) & Qt::ItemIsEditable));
        // A row without a kind still exists in the model and can be selected; it only lacks the
        // editable flag.
        QVERIFY(flags(3, AddressTableModel::LabelColumn) & Qt::ItemIsSelectable);
        QCOMPARE(f.model->flags(QModelIndex()), Qt::NoItemFlags);
    }

    void cells()
    {
        Fixture f([](qttest::FakeWallet& w) { Fixture::Add(w, 1, "", "send"); });
        const QModelIndex label = f.model->index(0, AddressTableModel::LabelColumn);
        const QModelIndex address = f.model->index(0, AddressTableModel::AddressColumn);
        // The placeholder belongs to the display only. EditRole gives the real, empty label, so an
        // editor does not start with "(no label)" as its text.
        QCOMPARE(label.data(Qt::DisplayRole).toString(), QString("(no label)"));
        QCOMPARE(label.data(Qt::EditRole).toString(), QString());
        QCOMPARE(address.data(Qt::DisplayRole).toString(), QAddress(1));
        QCOMPARE(address.data(Qt::FontRole).value<QFont>(), GUIUtil::fixedPitchFont());
        QCOMPARE(label.data(Qt::FontRole).value<QFont>(), QFont());
        QVERIFY(!label.data(Qt::ToolTipRole).isValid());
        QCOMPARE(f.model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Label"));
        QCOMPARE(f.model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Address"));
        // Sections 0 and 1 are the only columns, and the vertical header has no text.
        QVERIFY(!f.model->headerData(2, Qt::Horizontal, Qt::DisplayRole).isValid());
        QVERIFY(!f.model->headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
        QVERIFY(!f.model->index(1, 0).isValid());
        QCOMPARE(f.model->labelForAddress(QAddress(1)), QString(""));
        // QString's comparison treats null and empty as equal, so isNull is needed to tell an
        // unknown address from one whose label is empty.
        QVERIFY(f.model->labelForAddress(QAddress(9)).isNull());
        QCOMPARE(f.model->lookupAddress(QAddress(9)), -1);
    }

    // Rows follow the notifications, each at its sorted place; ones that do not fit the cache are ignored.
    void followsNotifications()
    {
        Fixture f([](qttest::FakeWallet& w) {
            Fixture::Add(w, 10, "x", "send");
            Fixture::Add(w, 20, "y", "send");
        });
        // The spies are made after the model was filled, so the two starting rows are not counted.
        QSignalSpy inserted(f.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(f.model, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(f.model, &QAbstractItemModel::rowsRemoved);
        // All four come with an empty purpose, and only 5 is marked as the wallet's own, so 5
        // alone becomes a receiving row. Two starting rows and four new ones make six, with one
        // insert signal for each notification.
        for (unsigned char n : {1, 15, 30, 5})
            f.notify(n, "new", n == 5, "", Change::New);
        QCOMPARE(f.model->rowCount(), 6);
        QCOMPARE(inserted.count(), 4);
        QVERIFY(Sorted(f.addresses()));
        QCOMPARE(f.type(f.row(5)).toString(), AddressTableModel::Receive);

        // The label and the purpose change in a single notification and give a single dataChanged.
        // The row stays, but as a refund it loses its kind.
        f.notify(15, "renamed", false, "refund", Change::Updated);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f.model->index(f.row(15), 0).data().toString(), QString("renamed"));
        QVERIFY(!f.type(f.row(15)).isValid());

        // A deletion is matched by address alone: the label here is empty although the entry was
        // called "x". Six rows become five.
        f.notify(10, "", false, "", Change::Deleted);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(f.row(10), -1);

        // Each expected warning is announced before the call that causes it. Qt Test fails the
        // test if the message does not come, so these lines also check that the model warns.
        QTest::ignoreMessage(QtWarningMsg,
                             "AddressTablePriv::updateEntry: Warning: Got CT_NEW, but entry is already in model");
        f.notify(20, "again", false, "send", Change::New);
        QTest::ignoreMessage(QtWarningMsg,
                             "AddressTablePriv::updateEntry: Warning: Got CT_UPDATED, but entry is not in model");
        f.notify(99, "none", false, "send", Change::Updated);
        QTest::ignoreMessage(QtWarningMsg,
                             "AddressTablePriv::updateEntry: Warning: Got CT_DELETED, but entry is not in model");
        f.notify(99, "", false, "", Change::Deleted);
        // None of the three misfits changed the rows: the count is still five, and the second New
        // for 20 did not replace its label "y".
        QCOMPARE(f.model->rowCount(), 5);
        QCOMPARE(f.model->index(f.row(20), 0).data().toString(), QString("y"));
        QCOMPARE(inserted.count(), 4);
        QVERIFY(Sorted(f.addresses()));
    }

    // Edits are written into the wallet; the row changes only when the wallet's notification arrives.
    void editResults()
    {
        Fixture f([](qttest::FakeWallet& w) {
            Fixture::Add(w, 1, "shop", "send");
            Fixture::Add(w, 2, "mine", "receive", true);
        });
        // These row numbers stay good through the loop and the label edit, since neither adds,
        // removes or reorders rows. After the address change the rows are looked up afresh.
        const int shop = f.row(1), mine = f.row(2);
        const int L = AddressTableModel::LabelColumn, A = AddressTableModel::AddressColumn;
        // fResult is what setData returns, result what editResult reports afterwards.
        struct Case {
            int row, column;
            QString value;
            bool fResult;
            AddressTableModel::EditResult result;
        };
        // An entry's own address counts as no change although it is already in the book, so that
        // check comes before the one for duplicates. The receiving row also refuses an address
        // already in the book, but a free one is accepted with EditOk and not written, as the
        // checks after the loop show. That EditOk follows a duplicate error, so the result is set
        // anew by each call.
        const std::vector<Case> cases{
            {shop, L, "shop", false, AddressTableModel::EditNoChanges},
            {shop, A, "not an address", false, AddressTableModel::EditInvalidAddress},
            {shop, A, QAddress(1), false, AddressTableModel::EditNoChanges},
            {shop, A, QAddress(2), false, AddressTableModel::EditDuplicateAddress},
            {mine, A, QAddress(1), false, AddressTableModel::EditDuplicateAddress},
            {mine, A, QAddress(3), true, AddressTableModel::EditOk}, // a receiving address stays
            {shop, 5, "x", true, AddressTableModel::EditOk},
        };
        for (const Case& c : cases) {
            QCOMPARE(f.model->setData(f.model->index(c.row, c.column), c.value, Qt::EditRole), c.fResult);
            QCOMPARE(f.model->editResult(), c.result);
        }
        QCOMPARE(f.wallet->mapAddressBook.size(), size_t(2));
        QVERIFY(!f.wallet->mapAddressBook.count(Address(3)));
        // Only EditRole on a valid index is accepted.
        QVERIFY(!f.model->setData(f.model->index(shop, L), "other", Qt::DisplayRole));
        QVERIFY(!f.model->setData(QModelIndex(), "other", Qt::EditRole));

        QVERIFY(f.model->setData(f.model->index(shop, L), "market", Qt::EditRole));
        QCOMPARE(f.wallet->mapAddressBook[Address(1)].strLabel, std::string("market"));
        // A label edit keeps the purpose the entry had.
        QCOMPARE(f.wallet->mapAddressBook[Address(1)].strPurpose, std::string("send"));
        QCOMPARE(f.model->labelForAddress(QAddress(1)), QString("market")); // the wallet, at once
        // The row shows the model's cached entry, which changes only once the queued notification
        // is delivered by processEvents. labelForAddress asks the wallet and so is ahead of it.
        QCOMPARE(f.model->index(shop, L).data().toString(), QString("shop"));
        QCoreApplication::processEvents();
        QCOMPARE(f.model->index(shop, L).data().toString(), QString("market"));

        // A new address for a sending entry: the old entry goes and one with the label comes.
        QVERIFY(f.model->setData(f.model->index(shop, A), QAddress(4), Qt::EditRole));
        QVERIFY(!f.wallet->mapAddressBook.count(Address(1)));
        QCOMPARE(f.wallet->mapAddressBook[Address(4)].strLabel, std::string("market"));
        QCoreApplication::processEvents();
        QCOMPARE(f.row(1), -1);
        QCOMPARE(f.model->index(f.row(4), L).data().toString(), QString("market"));
        QVERIFY(Sorted(f.addresses()));
    }

    void addRows()
    {
        Fixture f([](qttest::FakeWallet& w) {
            Fixture::Add(w, 1, "shop", "send");
            // The expected address further down is computed from a second MakeFakeKey(77), so the
            // test relies on the same number giving the same key.
            w.vKeyPool.push_back(qttest::FakeWallet::MakeFakeKey(77));
        });
        // An unknown type adds nothing and still leaves EditOk, so the empty return value is the
        // only sign that no entry was made.
        QCOMPARE(f.model->addRow("X", "l", QAddress(2)), QString());
        QCOMPARE(f.model->editResult(), AddressTableModel::EditOk);
        QCOMPARE(f.model->addRow(AddressTableModel::Send, "l", "nonsense"), QString());
        QCOMPARE(f.model->editResult(), AddressTableModel::EditInvalidAddress);
        QCOMPARE(f.model->addRow(AddressTableModel::Send, "l", QAddress(1)), QString());
        QCOMPARE(f.model->editResult(), AddressTableModel::EditDuplicateAddress);
        QCOMPARE(f.model->addRow(AddressTableModel::Send, "friend", QAddress(2)), QAddress(2));
        QCOMPARE(f.model->editResult(), AddressTableModel::EditOk);
        QCOMPARE(f.wallet->mapAddressBook[Address(2)].strPurpose, std::string("send"));

        // A receiving entry takes the next key of the pool; the address given is ignored.
        const QString strPooled =
            QString::fromStdString(EncodeDestination(CTxDestination(qttest::FakeWallet::MakeFakeKey(77).GetID())));
        QCOMPARE(f.model->addRow(AddressTableModel::Receive, "me", QAddress(3)), strPooled);
        QCOMPARE(f.wallet->mapAddressBook[strPooled.toStdString()].strPurpose, std::string("receive"));
        QCoreApplication::processEvents();
        // The entry from setup, the friend and the pooled key make three; the three refused calls
        // left no row behind.
        QCOMPARE(f.model->rowCount(), 3);
        QCOMPARE(f.type(f.model->lookupAddress(strPooled)).toString(), AddressTableModel::Receive);
    }

    // With the pool empty a locked wallet must be unlocked for a new key: cancelled, refused generation, and done.
    void addReceivingRowOnLockedWallet()
    {
        // No key is put into the pool, so a receiving entry needs a newly generated key and with
        // it an unlocked wallet.
        Fixture f([](qttest::FakeWallet& w) {
            w.status = interfaces::EncryptionStatus::Locked;
            w.strPassphrase = "pass";
        });
        int nAsked = 0;
        bool fUnlock = false;
        // The lambda runs directly inside addRow, as a dialog would: when the signal returns, the
        // wallet is either unlocked or, with fUnlock false, still locked, which counts as
        // cancelled.
        QObject::connect(f.walletModel.get(), &WalletModel::requireUnlock, [&] {
            ++nAsked;
            if (fUnlock) f.walletModel->setWalletLocked(false, "pass");
        });
        QCOMPARE(f.model->addRow(AddressTableModel::Receive, "me", ""), QString());
        QCOMPARE(f.model->editResult(), AddressTableModel::EditUnlockFailed);
        QCOMPARE(nAsked, 1);

        fUnlock = true;
        // The unlock now works but the key cannot be made, which gives a different error from a
        // cancelled unlock.
        f.wallet->fKeyGenerationFails = true;
        QCOMPARE(f.model->addRow(AddressTableModel::Receive, "me", ""), QString());
        QCOMPARE(f.model->editResult(), AddressTableModel::EditKeyGenerationFailed);
        QCOMPARE(f.wallet->status, interfaces::EncryptionStatus::Locked); // relocked

        f.wallet->fKeyGenerationFails = false;
        const QString strNew = f.model->addRow(AddressTableModel::Receive, "me", "");
        QVERIFY(!strNew.isEmpty());
        QCOMPARE(f.model->editResult(), AddressTableModel::EditOk);
        // The unlock lasts for one call only. The wallet is locked again after success as after
        // failure, so each of the three addRow calls has to ask once, giving nAsked 3.
        QCOMPARE(f.wallet->status, interfaces::EncryptionStatus::Locked);
        QVERIFY(f.wallet->mapAddressBook.count(strNew.toStdString()));
        QCOMPARE(nAsked, 3);
    }

    void removeRows()
    {
        Fixture f([](qttest::FakeWallet& w) {
            Fixture::Add(w, 1, "shop", "send");
            Fixture::Add(w, 2, "mine", "receive", true);
            Fixture::Add(w, 3, "other", "send");
        });
        // Removal takes exactly one sending row: a count of 2 or 0, a receiving row and a row past
        // the end are all refused, and the book keeps its three entries.
        QVERIFY(!f.model->removeRows(f.row(1), 2));
        QVERIFY(!f.model->removeRows(f.row(1), 0));
        QVERIFY(!f.model->removeRows(f.row(2), 1));
        QVERIFY(!f.model->removeRows(7, 1));
        QCOMPARE(f.wallet->mapAddressBook.size(), size_t(3));
        QVERIFY(f.model->removeRows(f.row(1), 1));
        QVERIFY(!f.wallet->mapAddressBook.count(Address(1)));
        // removeRows erases the entry in the wallet, not the row. The row goes when the
        // notification is delivered, so the count is 3 before processEvents and 2 after it.
        QCOMPARE(f.model->rowCount(), 3);
        QCoreApplication::processEvents();
        QCOMPARE(f.model->rowCount(), 2);
        QCOMPARE(f.row(1), -1);
    }

    // Over a real wallet: a new receiving address, a label edit and a refund entry reach the rows through the
    // wallet's own notifications.
    void followsARealWallet()
    {
        // Declared before the wallet model, so it is destroyed after the model and the tester that
        // depend on it.
        CWallet wallet;
        const CTxDestination shop = CKeyID(uint160(std::vector<unsigned char>(20, 3)));
        // Written before the model exists, so it is found as the first row when the table loads,
        // not through a notification.
        wallet.SetAddressBook(shop, "shop", "send");
        WalletModel walletModel(nullptr, interfaces::MakeWallet(wallet), nullptr);
        AddressTableModel* model = walletModel.getAddressTableModel();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model->rowCount(), 1);

        // This wallet is not encrypted, so the new address needs no unlock.
        const QString strMine = model->addRow(AddressTableModel::Receive, "salary", "");
        QVERIFY(!strMine.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(model->rowCount(), 2);
        const int mine = model->lookupAddress(strMine);
        QCOMPARE(model->index(mine, 0).data(AddressTableModel::EntryTypeRole).toString(), AddressTableModel::Receive);
        QCOMPARE(model->index(mine, 0).data().toString(), QString("salary"));

        // The index can be built from the same row number again below, since a label edit does not
        // move the row.
        QVERIFY(model->setData(model->index(mine, 0), "wages", Qt::EditRole));
        QCOMPARE(model->labelForAddress(strMine), QString("wages"));
        QCoreApplication::processEvents();
        QCOMPARE(model->index(mine, 0).data().toString(), QString("wages"));

        // The label is the same as before and only the purpose differs. The row has to follow that
        // alone: it stays in the table but loses its kind and can no longer be edited.
        wallet.SetAddressBook(shop, "shop", "refund");
        QCoreApplication::processEvents();
        const int row = model->lookupAddress(QString::fromStdString(EncodeDestination(shop)));
        QVERIFY(!model->index(row, 0).data(AddressTableModel::EntryTypeRole).isValid());
        QVERIFY(!(model->flags(model->index(row, 0)) & Qt::ItemIsEditable));
    }
};

CORVANE_QT_TEST(AddressTableModelTests)

#include "addresstablemodel_tests.moc"
