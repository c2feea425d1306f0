// The send entry over a wallet model on a fake wallet: what validate marks and answers for the inputs that go wrong
// (nothing, no amount, a bad address, dust at the wallet's relay fee), payment requests taken as they are, labels
// from the address book and from setValue, the message line, getValue on both kinds of entry, the buttons' signals,
// the address picker and paste, the tab chain, and clear keeping the display unit.
#include "qt/pages/sendcoinsentry.h"

#include "key/dstencode.h"
#include "primitives/transaction.h"
#include "qt/models/optionsmodel.h"
#include "qt/models/paymentrequest.pb.h"
#include "qt/models/walletmodel.h"
#include "qt/pages/addressbookpage.h"
#include "qt/util/corvaneunits.h"
#include "qt/util/platformstyle.h"
#include "qt/widgets/corvaneamountfield.h"
#include "qt/widgets/qvalidatedlineedit.h"
#include "qt/widgets/qvaluecombobox.h"
#include "script/standard.h"
#include "test/qt/fakewallet.h"
#include "test/qt/modalanswers.h"
#include "test/qt/pagewalletmodel.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/regtestkeys.h"
#include "test/qt/testaddress.h"
#include "test/qt/widgetchild.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <climits>
#include <memory>
#include <vector>

using namespace qttest;

namespace {

// The smallest amount the fake wallet's relay fee lets an output to QAddress(n) carry.
CAmount DustThreshold(const FakeWallet& wallet, unsigned char n)
{
    return CTxOut(0, GetScriptForDestination(Dest(n))).GetDustThreshold(wallet.minRelayFee);
}

// A request as the payment server hands it on: parsed, paying amount to address.
SendCoinsRecipient Request(const QString& address, CAmount amount, const QString& memo, const QString& merchant)
{
    payments::PaymentDetails details;
    details.set_time(1700000000);
    details.set_memo(memo.toStdString());
    payments::PaymentRequest request;
    request.set_serialized_payment_details(details.SerializeAsString());
    SendCoinsRecipient r(address, "", amount, memo);
    r.paymentRequest.parse(QByteArray::fromStdString(request.SerializeAsString()));
    r.authenticatedMerchant = merchant;
    return r;
}

} // namespace

class SendCoinsEntryTests : public QObject
{
    Q_OBJECT

    qttest::RegtestKeys m_keys;
    qttest::PageHost host;

    // An entry on a wallet model over a fake wallet whose address book knows QAddress(1) as "shop" and QAddress(2)
    // without a label; the display unit is mCORV, so a field that fell back to its first unit shows it.
    struct Entry : qttest::PageWalletModel {
        SendCoinsEntry entry;

        explicit Entry(SendCoinsEntryTests& t)
            : PageWalletModel(t.host, CorvaneUnits::mCORV,
                              [](FakeWallet& w) {
                                  for (unsigned char n : {1, 2}) {
                                      const std::string strAddress = Address(n);
                                      w.addBookEntry(strAddress, n == 1 ? "shop" : "", "send", false);
                                  }
                              }),
              entry(t.host.platformStyle.get())
        {
            entry.setModel(model.get());
        }
        template <typename T> T* get(const char* name) const { return qttest::Child<T>(entry, name); }
        QValidatedLineEdit* payTo() const { return get<QValidatedLineEdit>("payTo"); }
        QLineEdit* label() const { return get<QLineEdit>("addAsLabel"); }
        CorvaneAmountField* amount(const char* name = "payAmount") const { return get<CorvaneAmountField>(name); }
        QCheckBox* subtractFee() const { return get<QCheckBox>("checkboxSubtractFeeFromAmount"); }
        // A field's red mark, as the user sees it.
        bool payToMarked() const { return !payTo()->styleSheet().isEmpty(); }
        bool amountMarked() const { return !amount()->findChild<QAbstractSpinBox*>()->styleSheet().isEmpty(); }
        int unitOf(const char* name) const
        {
            return amount(name)->findChild<QValueComboBox*>()->currentData(CorvaneUnits::UnitRole).toInt();
        }
    };

private Q_SLOTS:
    void initTestCase() { Q_INIT_RESOURCE(corvane); }

    // What validate marks and answers. The relay fee is raised above the default so that a check at any other
    // rate lets the dust case through.
    void validate_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("amountFromDust"); // mirells above (or below) the dust threshold; INT_MIN: none
        QTest::addColumn<CAmount>("amount");     // used when amountFromDust is INT_MIN; -1: the field left empty
        QTest::addColumn<bool>("payToMarked");
        QTest::addColumn<bool>("amountMarked");
        QTest::addColumn<bool>("valid");
        QTest::newRow("untouched") << QString() << INT_MIN << CAmount(-1) << true << true << false;
        QTest::newRow("amount 0") << QAddress(3) << INT_MIN << CAmount(0) << false << true << false;
        QTest::newRow("invalid address") << "corvane-nonsense" << INT_MIN << CAmount(ONE_COIN) << true << false
                                         << false;
        QTest::newRow("bad address, no amount") << "x" << INT_MIN << CAmount(0) << true << true << false;
        QTest::newRow("below dust") << QAddress(3) << -1 << CAmount(0) << false << true << false;
        QTest::newRow("at the dust threshold") << QAddress(3) << 0 << CAmount(0) << false << false << true;
        QTest::newRow("one coin") << QAddress(3) << INT_MIN << CAmount(ONE_COIN) << false << false << true;
    }
    void validate()
    {
        QFETCH(QString, address);
        QFETCH(int, amountFromDust);
        QFETCH(CAmount, amount);
        QFETCH(bool, payToMarked);
        QFETCH(bool, amountMarked);
        QFETCH(bool, valid);
        Entry e(*this);
        e.wallet->minRelayFee = CFeeRate(50000);
        const CAmount nThreshold = DustThreshold(*e.wallet, 3);
        QVERIFY(nThreshold > DustThreshold(FakeWallet(), 3));

        e.payTo()->setText(address);
        if (amountFromDust != INT_MIN) amount = nThreshold + amountFromDust;
        if (amount >= 0) e.amount()->setValue(amount);
        QCOMPARE(e.entry.isClear(), address.isEmpty());

        QCOMPARE(e.entry.validate(), valid);
        QCOMPARE(e.payToMarked(), payToMarked);
        QCOMPARE(e.amountMarked(), amountMarked);
    }

    // Without a wallet model nothing validates and nothing is marked, not even a payment request.
    void noModelIsInvalid()
    {
        SendCoinsEntry entry(host.platformStyle.get());
        entry.setValue(SendCoinsRecipient(QAddress(3), "", ONE_COIN, ""));
        QVERIFY(!entry.validate());
        QVERIFY(entry.findChild<QValidatedLineEdit*>("payTo")->styleSheet().isEmpty());
        entry.setValue(Request(QAddress(3), ONE_COIN, "memo", ""));
        QVERIFY(!entry.validate());
        // Nor does it open the address picker.
        qttest::ModalAnswers none;
        none.closeAny();
        entry.findChild<QToolButton*>("addressBookButton")->click();
        QCoreApplication::processEvents();
        QCOMPARE(none.titles, QStringList());
    }

    // A request shows on its own page, read-only, and validates as it is whatever the address text; getValue hands
    // it back unchanged whatever the normal page holds.
    void paymentRequest_data()
    {
        QTest::addColumn<QString>("merchant");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("payToName");
        QTest::addColumn<QString>("payToText");
        QTest::addColumn<QString>("memoName");
        QTest::addColumn<QString>("amountName");
        QTest::newRow("unauthenticated") << QString() << "SendCoins_UnauthenticatedPaymentRequest"
                                         << "payTo_is"
                                         << "not an address"
                                         << "memoTextLabel_is"
                                         << "payAmount_is";
        QTest::newRow("authenticated") << "Example Shop Ltd."
                                       << "SendCoins_AuthenticatedPaymentRequest"
                                       << "payTo_s"
                                       << "Example Shop Ltd."
                                       << "memoTextLabel_s"
                                       << "payAmount_s";
    }
    void paymentRequest()
    {
        QFETCH(QString, merchant);
        QFETCH(QString, page);
        QFETCH(QString, payToName);
        QFETCH(QString, payToText);
        QFETCH(QString, memoName);
        QFETCH(QString, amountName);
        Entry e(*this);
        SendCoinsRecipient request = Request("not an address", 5, "Order #7", merchant);
        request.fSubtractFeeFromAmount = true;
        request.nVersion = 7;
        e.entry.setValue(request);

        QCOMPARE(e.entry.currentWidget()->objectName(), page);
        QCOMPARE(e.get<QLabel>(qPrintable(payToName))->text(), payToText);
        QCOMPARE(e.get<QLabel>(qPrintable(memoName))->text(), QString("Order #7"));
        CorvaneAmountField* shown = e.amount(qPrintable(amountName));
        QCOMPARE(shown->value(), CAmount(5));
        QVERIFY(shown->findChild<QAbstractSpinBox*>()->isReadOnly());
        QVERIFY(!e.entry.isClear());

        // Amount 5 would be dust and the address is none: the server checked the request, the entry does not.
        QVERIFY(e.entry.validate());
        QVERIFY(!e.payToMarked() && !e.amountMarked());

        e.payTo()->setText(QAddress(3));
        e.amount()->setValue(ONE_COIN);
        e.subtractFee()->setChecked(false);
        const SendCoinsRecipient value = e.entry.getValue();
        QVERIFY(value.paymentRequest.IsInitialized());
        QCOMPARE(value.address, QString("not an address"));
        QCOMPARE(value.amount, CAmount(5));
        QCOMPARE(value.message, QString("Order #7"));
        QCOMPARE(value.authenticatedMerchant, merchant);
        QCOMPARE(value.fSubtractFeeFromAmount, true);
        QCOMPARE(value.nVersion, 7);

        // Clearing empties the request's page but stays on it.
        e.entry.clear();
        QCOMPARE(e.entry.currentWidget()->objectName(), page);
        QVERIFY(e.entry.isClear());
    }

    // Typing an address the address book labels fills the label; one without leaves what the user typed.
    void labelFromAddressBook()
    {
        Entry e(*this);
        e.label()->setText("my own");
        QTest::keyClicks(e.payTo(), QAddress(2));
        QCOMPARE(e.label()->text(), QString("my own"));
        e.payTo()->clear();
        QTest::keyClicks(e.payTo(), QAddress(1));
        QCOMPARE(e.label()->text(), QString("shop"));
        e.payTo()->clear();
        QTest::keyClicks(e.payTo(), QAddress(3));
        QCOMPARE(e.label()->text(), QString("shop"));
    }

    // setValue of a normal recipient: the book's label unless the recipient brings one, the message line only with
    // a message, the amount; the page and the subtract-fee box stay.
    void setValue_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shownLabel");
        QTest::newRow("book label kept") << 1 << QString() << QString() << "shop";
        QTest::newRow("own label wins") << 1 << "groceries"
                                        << "Thanks!"
                                        << "groceries";
        QTest::newRow("no label anywhere") << 2 << QString() << "Invoice 12" << QString();
        QTest::newRow("label, not in book") << 3 << "friend" << QString() << "friend";
    }
    void setValue()
    {
        QFETCH(int, address);
        QFETCH(QString, label);
        QFETCH(QString, message);
        QFETCH(QString, shownLabel);
        Entry e(*this);
        e.entry.show();
        e.label()->setText("typed before");
        e.subtractFee()->setChecked(true);

        e.entry.setValue(SendCoinsRecipient(QAddress(address), label, 123456, message));
        QCOMPARE(e.entry.currentWidget()->objectName(), QString("SendCoins"));
        QCOMPARE(e.payTo()->text(), QAddress(address));
        QCOMPARE(e.label()->text(), shownLabel);
        QCOMPARE(e.amount()->value(), CAmount(123456));
        QVERIFY(e.subtractFee()->isChecked());
        QCOMPARE(e.get<QLabel>("messageTextLabel")->text(), message);
        QCOMPARE(e.get<QLabel>("messageTextLabel")->isVisible(), !message.isEmpty());
        QCOMPARE(e.get<QLabel>("messageLabel")->isVisible(), !message.isEmpty());
        QCOMPARE(e.get<QLabel>("messageLabel")->text(), QString("Message:"));
    }

    // getValue reads the form, subtract-fee box and the message of a URI included, and keeps the version.
    void getValue()
    {
        Entry e(*this);
        SendCoinsRecipient uri(QAddress(3), "", 0, "From the URI");
        uri.nVersion = 4;
        e.entry.setValue(uri);
        e.label()->setText("lunch");
        e.amount()->setValue(2 * ONE_COIN);
        e.subtractFee()->setChecked(true);

        const SendCoinsRecipient value = e.entry.getValue();
        QCOMPARE(value.address, QAddress(3));
        QCOMPARE(value.label, QString("lunch"));
        QCOMPARE(value.amount, 2 * ONE_COIN);
        QCOMPARE(value.message, QString("From the URI"));
        QVERIFY(value.fSubtractFeeFromAmount);
        QCOMPARE(value.nVersion, 4);
        QVERIFY(!value.paymentRequest.IsInitialized());

        e.subtractFee()->setChecked(false);
        QVERIFY(!e.entry.getValue().fSubtractFeeFromAmount);
    }

    // The buttons only tell the send page; the amount and the box announce every change.
    void buttonSignals()
    {
        Entry e(*this);
        QSignalSpy removed(&e.entry, &SendCoinsEntry::removeEntry);
        QSignalSpy useBalance(&e.entry, &SendCoinsEntry::useAvailableBalance);
        QSignalSpy amountChanged(&e.entry, &SendCoinsEntry::payAmountChanged);
        QSignalSpy feeChanged(&e.entry, &SendCoinsEntry::subtractFeeFromAmountChanged);

        for (const char* name : {"deleteButton", "deleteButton_is", "deleteButton_s"})
            e.get<QToolButton>(name)->click();
        QCOMPARE(removed.size(), 3);
        for (const QList<QVariant>& args : removed)
            QCOMPARE(args[0].value<SendCoinsEntry*>(), &e.entry);

        e.get<QPushButton>("useAvailableBalanceButton")->click();
        QCOMPARE(useBalance.size(), 1);
        QCOMPARE(useBalance[0][0].value<SendCoinsEntry*>(), &e.entry);

        e.amount()->setValue(ONE_COIN);
        e.amount()->setValue(2 * ONE_COIN);
        QCOMPARE(amountChanged.size(), 2);

        e.entry.checkSubtractFeeFromAmount();
        QVERIFY(e.subtractFee()->isChecked());
        e.subtractFee()->click();
        QCOMPARE(feeChanged.size(), 2);

        // Nothing else happened to the entry.
        QCOMPARE(e.amount()->value(), 2 * ONE_COIN);
        QCOMPARE(removed.size(), 3);
    }

    // The address-book button picks a sending address; paste takes the clipboard.
    void pickAndPaste()
    {
        Entry e(*this);
        e.entry.show();
        qttest::ModalAnswers answers;
        answers.then<AddressBookPage>([](AddressBookPage* picker) {
            QTableView* table = picker->findChild<QTableView*>("tableView");
            table->selectRow(table->model()->rowCount() - 1); // "shop" sorts after the unlabelled entry
            picker->findChild<QPushButton*>("closeButton")->click();
        });
        e.get<QToolButton>("addressBookButton")->click();
        QVERIFY(answers.done());
        QCOMPARE(answers.titles, QStringList{"Choose the address to send coins to"});
        QCOMPARE(e.payTo()->text(), QAddress(1));
        QCOMPARE(e.label()->text(), QString("shop"));

        // A picker closed without a choice changes nothing.
        qttest::ModalAnswers cancelled;
        cancelled.then<AddressBookPage>([](AddressBookPage* picker) { picker->reject(); });
        e.get<QToolButton>("addressBookButton")->click();
        QVERIFY(cancelled.done());
        QCOMPARE(e.payTo()->text(), QAddress(1));

        QApplication::clipboard()->setText(QAddress(2));
        e.get<QToolButton>("pasteButton")->click();
        QCOMPARE(e.payTo()->text(), QAddress(2));
    }

    // The page's tab order through the entry; the available-balance button is left out.
    void tabChain()
    {
        Entry e(*this);
        // The widget before the entry must share its window; the entry owns it.
        QLineEdit* before = new QLineEdit(&e.entry);
        QWidget* last = e.entry.setupTabChain(before);
        QCOMPARE(last, static_cast<QWidget*>(e.get<QToolButton>("deleteButton")));
        QList<QWidget*> chain;
        QWidget* w = before;
        for (int i = 0; i < 100 && w != last; ++i) {
            w = w->nextInFocusChain();
            chain << w;
        }
        CorvaneAmountField* amount = e.amount();
        const QList<QWidget*> expected{e.payTo(),
                                       e.label(),
                                       amount->findChild<QAbstractSpinBox*>(),
                                       amount->findChild<QValueComboBox*>(),
                                       e.subtractFee(),
                                       e.get<QToolButton>("addressBookButton"),
                                       e.get<QToolButton>("pasteButton"),
                                       e.get<QToolButton>("deleteButton")};
        for (QWidget* w : expected)
            QVERIFY2(chain.contains(w), qPrintable(w->objectName()));
        for (int i = 1; i < expected.size(); ++i)
            QVERIFY(chain.indexOf(expected[i - 1]) < chain.indexOf(expected[i]));
        QVERIFY(!chain.contains(e.get<QPushButton>("useAvailableBalanceButton")));
    }

    // clear empties every page's fields and hides the message line, but the amounts keep the display unit, which
    // also follows the options.
    void clearKeepsUnit()
    {
        Entry e(*this);
        e.entry.show();
        for (const char* name : {"payAmount", "payAmount_is", "payAmount_s"})
            QCOMPARE(e.unitOf(name), int(CorvaneUnits::mCORV));

        e.entry.setValue(SendCoinsRecipient(QAddress(1), "x", ONE_COIN, "note"));
        e.subtractFee()->setChecked(true);
        e.entry.clear();
        QVERIFY(e.entry.isClear());
        QCOMPARE(e.label()->text(), QString());
        QCOMPARE(e.amount()->value(), CAmount(0));
        QVERIFY(!e.subtractFee()->isChecked());
        QVERIFY(!e.get<QLabel>("messageTextLabel")->isVisible());
        QVERIFY(!e.get<QLabel>("messageLabel")->isVisible());
        QCOMPARE(e.get<QLabel>("messageTextLabel")->text(), QString());
        for (const char* name : {"payAmount", "payAmount_is", "payAmount_s"})
            QCOMPARE(e.unitOf(name), int(CorvaneUnits::mCORV));

        e.options.setDisplayUnit(CorvaneUnits::uCORV);
        for (const char* name : {"payAmount", "payAmount_is", "payAmount_s"})
            QCOMPARE(e.unitOf(name), int(CorvaneUnits::uCORV));
    }
};

CORVANE_QT_TEST(SendCoinsEntryTests)
#include "sendcoinsentry_tests.moc"
