// The receive page over a fake wallet, hosted in a stack as the wallet view hosts it: Return in the form requests
// (the keypad's Enter does not), Escape clears and keeps the page, a fresh address and its label per request, reuse
// through the address book picker, the reason shown and the form kept when no address can be had, the requests
// table's show, remove and copy operations with their context menu, and the display unit.
#include "qt/pages/receivecoinsdialog.h"

#include "consensus/chainparams.h"
#include "key/dstencode.h"
#include "qt/models/addresstablemodel.h"
#include "qt/models/optionsmodel.h"
#include "qt/models/paymenturi.h"
#include "qt/models/recentrequeststablemodel.h"
#include "qt/models/walletmodel.h"
#include "qt/pages/addressbookpage.h"
#include "qt/pages/receiverequestdialog.h"
#include "qt/util/corvaneunits.h"
#include "qt/util/platformstyle.h"
#include "qt/widgets/corvaneamountfield.h"
#include "qt/widgets/qvaluecombobox.h"
#include "script/standard.h"
#include "test/qt/contextmenu.h"
#include "test/qt/fakewallet.h"
#include "test/qt/fakewalletmodel.h"
#include "test/qt/modalanswers.h"
#include "test/qt/netconfig.h"
#include "test/qt/optionstestcase.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/testaddress.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

using qttest::Address;
using qttest::QAddress;

// The address getKeyFromPool makes for its nth new key.
QString MadeAddress(int n)
{
    return QString::fromStdString(EncodeDestination(CTxDestination(qttest::FakeWallet::MakeFakeKey(n).GetID())));
}

struct Fixture : qttest::FakeWalletModel {
    std::unique_ptr<PlatformStyle> style{PlatformStyle::instantiate("other")};
    const qttest::NetConfig config{"regtest", false};
    RecentRequestsTableModel* requests;
    // As in the wallet view: the page is one of the stack's pages, not a window of its own.
    QStackedWidget host;
    ReceiveCoinsDialog* page;

    explicit Fixture(OptionsModel& options, bool fModel = true)
        : FakeWalletModel(
              [](qttest::FakeWallet& w) {
                  // Two of the wallet's own addresses, one labelled, and a sending one the picker does not offer.
                  w.addBookEntry(Address(3), "salary", "receive", true);
                  w.addBookEntry(Address(4), "", "receive", true);
                  w.addBookEntry(Address(5), "shop", "send", false);
              },
              &options)
    {
        requests = model->getRecentRequestsTableModel();
        page = new ReceiveCoinsDialog(style.get(), &config);
        host.addWidget(page);
        if (fModel) page->setModel(model.get());
        host.resize(776, 364);
        host.show();
    }

    template <typename T> T* get(const char* name) const { return page->findChild<T*>(name); }
    QLineEdit* label() const { return get<QLineEdit>("reqLabel"); }
    QLineEdit* message() const { return get<QLineEdit>("reqMessage"); }
    CorvaneAmountField* amount() const { return get<CorvaneAmountField>("reqAmount"); }
    QAbstractSpinBox* amountSpin() const { return amount()->findChild<QAbstractSpinBox*>(); }
    QCheckBox* reuse() const { return get<QCheckBox>("reuseAddress"); }
    QTableView* table() const { return get<QTableView>("recentRequestsView"); }
    QPushButton* button(const char* name) const { return get<QPushButton>(name); }

    void fill(const QString& strLabel, const QString& strAmount, const QString& strMessage)
    {
        label()->setText(strLabel);
        amountSpin()->findChild<QLineEdit*>()->setText(strAmount);
        message()->setText(strMessage);
    }
    // The form as (label, amount in mirells, message, reuse ticked).
    QStringList form() const
    {
        return {label()->text(), QString::number(amount()->value()), message()->text(),
                reuse()->isChecked() ? "reuse" : ""};
    }
    // The payment request dialogs open now, oldest first.
    QList<ReceiveRequestDialog*> dialogs() const
    {
        QList<ReceiveRequestDialog*> vOpen;
        for (ReceiveRequestDialog* dlg : page->findChildren<ReceiveRequestDialog*>())
            if (dlg->isVisible()) vOpen << dlg;
        return vOpen;
    }
    void closeDialogs()
    {
        for (ReceiveRequestDialog* dlg : dialogs())
            dlg->close();
    }
    // A stored request, made as the page would make it.
    void store(unsigned char n, const QString& strLabel, CAmount nAmount, const QString& strMessage)
    {
        requests->addNewRequest(SendCoinsRecipient(QAddress(n), strLabel, nAmount, strMessage));
    }
    void selectRows(int nFirst, int nLast)
    {
        const QAbstractItemModel* shown = table()->model();
        table()->selectionModel()->select(QItemSelection(shown->index(nFirst, 0), shown->index(nLast, 0)),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    QString bookLabel(const QString& address) const
    {
        return QString::fromStdString(wallet->mapAddressBook.at(address.toStdString()).strLabel);
    }
};

// The page's context menu opened by a right-click on the table, its actions' texts; empty when none opened.
QStringList OpenedMenu(Fixture& f)
{
    return qttest::MenuAt([&f](const QPoint& point) { Q_EMIT f.table()->customContextMenuRequested(point); },
                          QPoint(5, 5));
}

QAction* MenuAction(const Fixture& f, const QString& text)
{
    for (QAction* action : f.page->findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly)->actions())
        if (action->text() == text) return action;
    qFatal("no menu action %s", qPrintable(text));
    return nullptr;
}

} // namespace

class ReceiveCoinsDialogTests : public qttest::OptionsTestCase
{
    Q_OBJECT

    std::unique_ptr<OptionsModel> m_options;

private Q_SLOTS:
    void initTestCase()
    {
        Q_INIT_RESOURCE(corvane);
        qRegisterMetaType<CAmount>("CAmount");
        SelectParams("regtest");
    }
    void init()
    {
        OptionsTestCase::init();
        m_options = std::make_unique<OptionsModel>(*m_node);
    }
    void cleanup()
    {
        m_options.reset();
        OptionsTestCase::cleanup();
    }

    // Return in any of the three fields requests, as the button does; the keypad's Enter leaves the form alone.
    void returnRequests_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("label") << "label";
        QTest::newRow("amount") << "amount";
        QTest::newRow("message") << "message";
    }
    void returnRequests()
    {
        QFETCH(QString, field);
        Fixture f(*m_options);
        QWidget* const vFields[] = {f.label(), f.amountSpin(), f.message()};
        QWidget* target = vFields[field == "label" ? 0 : field == "amount" ? 1 : 2];
        f.fill("rent", "1.5", "for March");
        target->setFocus();

        QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(f.dialogs().size(), 0);
        QCOMPARE(f.requests->rowCount(), 0);
        QCOMPARE(f.form(), (QStringList{"rent", "150000000", "for March", ""}));

        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(f.dialogs().size(), 1);
        QCOMPARE(f.dialogs()[0]->windowTitle(), QString("Request payment to rent"));
        QCOMPARE(f.requests->rowCount(), 1);
        const SendCoinsRecipient& stored = f.requests->entry(0).recipient;
        QCOMPARE(stored.address, MadeAddress(1));
        QCOMPARE(stored.label, QString("rent"));
        QCOMPARE(stored.amount, CAmount(150000000));
        QCOMPARE(stored.message, QString("for March"));
        QCOMPARE(f.form(), (QStringList{"", "0", "", ""}));
    }

    // Escape empties the form; the page stays, as the stack's current page.
    void escapeClearsAndKeepsThePage()
    {
        Fixture f(*m_options);
        f.fill("rent", "2", "note");
        f.reuse()->setChecked(true);
        f.label()->setFocus();
        QTest::keyClick(f.label(), Qt::Key_Escape);
        QCOMPARE(f.form(), (QStringList{"", "0", "", ""}));
        QVERIFY(f.page->isVisible());
        QCOMPARE(f.host.currentWidget(), static_cast<QWidget*>(f.page));
        QCOMPARE(f.dialogs().size(), 0);
    }

    // Each request gets a new key, entered in the book under the typed label; the newest request is row 0 and
    // the form is left empty for the next.
    void freshAddressPerRequest()
    {
        Fixture f(*m_options);
        f.fill("first", "", "");
        f.button("receiveButton")->click();
        f.fill("second", "3", "thanks");
        f.button("receiveButton")->click();
        QCoreApplication::processEvents();

        QCOMPARE(f.wallet->nKeysMade, 2);
        QCOMPARE(f.bookLabel(MadeAddress(1)), QString("first"));
        QCOMPARE(f.bookLabel(MadeAddress(2)), QString("second"));
        QCOMPARE(f.wallet->mapAddressBook.at(MadeAddress(2).toStdString()).strPurpose, std::string("receive"));
        QVERIFY(f.model->getAddressTableModel()->lookupAddress(MadeAddress(2)) >= 0);
        QCOMPARE(f.requests->rowCount(), 2);
        QCOMPARE(f.requests->entry(0).recipient.address, MadeAddress(2));
        QCOMPARE(f.requests->entry(0).recipient.amount, CAmount(300000000));
        QCOMPARE(f.requests->entry(1).recipient.address, MadeAddress(1));
        QCOMPARE(f.dialogs().size(), 2);
        QCOMPARE(f.form(), (QStringList{"", "0", "", ""}));
    }

    // Reusing an address: the picker offers the wallet's own addresses; an empty label takes the book's, a typed
    // one wins for the request and leaves the book as it was.
    void reuseAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("picked");
        QTest::addColumn<QString>("label");
        QTest::newRow("book's label") << "" << 3 << "salary";
        QTest::newRow("typed label wins") << "bonus" << 3 << "bonus";
        QTest::newRow("no label anywhere") << "" << 4 << "";
    }
    void reuseAddress()
    {
        QFETCH(QString, typed);
        QFETCH(int, picked);
        QFETCH(QString, label);
        Fixture f(*m_options);
        f.fill(typed, "", "again");
        f.reuse()->setChecked(true);
        const QString strPicked = QAddress(picked);

        qttest::ModalAnswers answers;
        answers.then<AddressBookPage>([strPicked](AddressBookPage* picker) {
            QTableView* table = picker->findChild<QTableView*>("tableView");
            QCOMPARE(table->model()->rowCount(), 2);
            for (int row = 0; row < table->model()->rowCount(); ++row) {
                if (table->model()->index(row, AddressTableModel::AddressColumn).data().toString() == strPicked) {
                    table->selectRow(row);
                }
            }
            picker->accept();
        });
        f.button("receiveButton")->click();
        QVERIFY(answers.done());
        QCOMPARE(answers.titles, QStringList{"Choose the address to receive coins with"});

        QCOMPARE(f.requests->rowCount(), 1);
        QCOMPARE(f.requests->entry(0).recipient.address, strPicked);
        QCOMPARE(f.requests->entry(0).recipient.label, label);
        QCOMPARE(f.requests->entry(0).recipient.message, QString("again"));
        QCOMPARE(f.bookLabel(QAddress(3)), QString("salary"));
        QCOMPARE(f.bookLabel(QAddress(4)), QString(""));
        QCOMPARE(f.wallet->nKeysMade, 0);
        QCOMPARE(f.form(), (QStringList{"", "0", "", ""}));
    }

    // Cancelling the picker makes no request and keeps the form.
    void reuseCancelled()
    {
        Fixture f(*m_options);
        f.fill("bonus", "1", "again");
        f.reuse()->setChecked(true);
        qttest::ModalAnswers answers;
        answers.then<AddressBookPage>([](AddressBookPage* picker) { picker->reject(); });
        f.button("receiveButton")->click();
        QVERIFY(answers.done());
        QCOMPARE(f.dialogs().size(), 0);
        QCOMPARE(f.requests->rowCount(), 0);
        QCOMPARE(f.form(), (QStringList{"bonus", "100000000", "again", "reuse"}));
    }

    // Without an address no request dialog opens: the page says why, and what was typed stays for another try.
    void noAddress_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("text");
        QTest::newRow("wallet stays locked") << true << "Could not unlock wallet.";
        QTest::newRow("no key can be made") << false << "New key generation failed.";
    }
    void noAddress()
    {
        QFETCH(bool, locked);
        QFETCH(QString, text);
        Fixture f(*m_options);
        if (locked) {
            f.wallet->strPassphrase = "secret";
            f.wallet->status = interfaces::EncryptionStatus::Locked;
        } else {
            f.wallet->fKeyGenerationFails = true;
        }
        // The passphrase is asked for and not given.
        int nAsked = 0;
        connect(f.model.get(), &WalletModel::requireUnlock, this, [&nAsked] { nAsked++; });
        const size_t nBook = f.wallet->mapAddressBook.size();
        f.fill("rent", "1.5", "for March");

        qttest::ModalAnswers answers;
        answers.box(QMessageBox::Ok);
        f.button("receiveButton")->click();
        QVERIFY(answers.done());
        QCOMPARE(answers.titles, QStringList{"Request payment"});
        QCOMPARE(answers.texts, QStringList{text});
        QCOMPARE(answers.icons, QList<int>{int(QMessageBox::Critical)});
        QCOMPARE(nAsked, locked ? 1 : 0);

        QCOMPARE(f.dialogs().size(), 0);
        QCOMPARE(f.requests->rowCount(), 0);
        QCOMPARE(f.wallet->mapAddressBook.size(), nBook);
        QCOMPARE(f.form(), (QStringList{"rent", "150000000", "for March", ""}));

        // Once a key can be had, the same form makes the request.
        f.wallet->status = interfaces::EncryptionStatus::Unencrypted;
        f.wallet->fKeyGenerationFails = false;
        f.button("receiveButton")->click();
        QCOMPARE(f.requests->rowCount(), 1);
        QCOMPARE(f.requests->entry(0).recipient.label, QString("rent"));
    }

    // Show opens one dialog per selected row (a double click one for its row); Remove removes the selected range.
    void showAndRemoveSelected()
    {
        Fixture f(*m_options);
        f.store(1, "one", 100, "");
        f.store(2, "two", 200, "");
        f.store(3, "three", 300, "");
        f.store(4, "four", 400, "");
        QVERIFY(!f.button("showRequestButton")->isEnabled());
        QVERIFY(!f.button("removeRequestButton")->isEnabled());

        f.selectRows(1, 3); // three, two, one
        QVERIFY(f.button("showRequestButton")->isEnabled());
        QVERIFY(f.button("removeRequestButton")->isEnabled());
        f.button("showRequestButton")->click();
        QStringList titles;
        for (const ReceiveRequestDialog* dlg : f.dialogs())
            titles << dlg->windowTitle();
        QCOMPARE(titles, (QStringList{"Request payment to three", "Request payment to two", "Request payment to one"}));
        f.closeDialogs();

        Q_EMIT f.table()->doubleClicked(f.table()->model()->index(0, RecentRequestsTableModel::Message));
        QCOMPARE(f.dialogs().size(), 1);
        QCOMPARE(f.dialogs()[0]->windowTitle(), QString("Request payment to four"));

        f.button("removeRequestButton")->click();
        QCOMPARE(f.requests->rowCount(), 1);
        QCOMPARE(f.requests->entry(0).recipient.label, QString("four"));
        for (unsigned char n : {1, 2, 3})
            QVERIFY(f.wallet->mapDestData[Address(n)].empty());

        // The removed rows took the selection with them.
        QVERIFY(!f.button("showRequestButton")->isEnabled());
        QVERIFY(!f.button("removeRequestButton")->isEnabled());
    }

    // The copies are the stored texts: an empty label stays empty, the amount has no grouping and no unit, and
    // the URI carries the address as stored.
    void copy_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("copied");
        const qttest::NetConfig config("regtest", false);
        QTest::newRow("URI") << "Copy URI"
                             << GUIUtil::formatCorvaneURI(
                                    config, SendCoinsRecipient(QAddress(7), "", 123456700000000LL, "rent & more"));
        QTest::newRow("label") << "Copy label"
                               << "";
        QTest::newRow("message") << "Copy message"
                                 << "rent & more";
        QTest::newRow("amount") << "Copy amount"
                                << "1234567.00000000";
    }
    void copy()
    {
        QFETCH(QString, action);
        QFETCH(QString, copied);
        Fixture f(*m_options);
        f.store(7, "", 123456700000000LL, "rent & more");
        QApplication::clipboard()->setText("before");
        MenuAction(f, action)->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QString("before")); // nothing selected: nothing copied
        f.selectRows(0, 0);
        MenuAction(f, action)->trigger();
        QCOMPARE(QApplication::clipboard()->text(), copied);
    }

    // A right-click opens the menu only over a selection.
    void menuNeedsASelection()
    {
        Fixture f(*m_options);
        f.store(7, "", 100, "");
        QCOMPARE(OpenedMenu(f), QStringList());
        f.selectRows(0, 0);
        QCOMPARE(OpenedMenu(f), (QStringList{"Copy URI", "Copy label", "Copy message", "Copy amount"}));
    }

    // The amount field and the amount column follow the display unit; clearing the form keeps it.
    void displayUnit()
    {
        Fixture f(*m_options);
        QValueComboBox* unit = f.amount()->findChild<QValueComboBox*>();
        QCOMPARE(unit->value().toInt(), int(CorvaneUnits::CORV));
        m_options->setDisplayUnit(int(CorvaneUnits::mCORV));
        QCOMPARE(unit->value().toInt(), int(CorvaneUnits::mCORV));
        QCOMPARE(f.table()->model()->headerData(RecentRequestsTableModel::Amount, Qt::Horizontal).toString(),
                 QString("Requested (mCORV)"));
        f.fill("", "2", "");
        f.button("clearButton")->click();
        QCOMPARE(unit->value().toInt(), int(CorvaneUnits::mCORV));

        // A request typed in the unit: 2 mCORV.
        f.fill("", "2", "");
        f.button("receiveButton")->click();
        QCOMPARE(f.requests->entry(0).recipient.amount, CAmount(200000));
    }

    // The message column takes the width the others leave, whatever the page's width; the others keep theirs.
    void messageColumnFillsTheTable()
    {
        Fixture f(*m_options);
        const QHeaderView* header = f.table()->horizontalHeader();
        int nLastMessageWidth = 0;
        for (int nWidth : {776, 1200, 900}) {
            f.host.resize(nWidth, 400);
            QCoreApplication::processEvents();
            QCOMPARE(header->sectionSize(RecentRequestsTableModel::Date), 130);
            QCOMPARE(header->sectionSize(RecentRequestsTableModel::Amount), 180);
            const int nOthers = header->sectionSize(RecentRequestsTableModel::Date) +
                                header->sectionSize(RecentRequestsTableModel::Label) +
                                header->sectionSize(RecentRequestsTableModel::Amount);
            QCOMPARE(header->sectionSize(RecentRequestsTableModel::Message), header->width() - nOthers);
            QVERIFY(header->sectionSize(RecentRequestsTableModel::Message) != nLastMessageWidth);
            nLastMessageWidth = header->sectionSize(RecentRequestsTableModel::Message);
        }
    }

    // Before a wallet model is given the page does nothing.
    void withoutModel()
    {
        Fixture f(*m_options, false);
        f.fill("rent", "1", "");
        f.button("receiveButton")->click();
        QTest::keyClick(f.label(), Qt::Key_Return);
        QCOMPARE(f.dialogs().size(), 0);
        QCOMPARE(f.wallet->nKeysMade, 0);
        QCOMPARE(f.form(), (QStringList{"rent", "100000000", "", ""}));
    }
};

CORVANE_QT_TEST(ReceiveCoinsDialogTests)
#include "receivecoinsdialog_tests.moc"
