// The send page over a wallet model on a fake wallet: what Send does with untouched, invalid and valid entries, the
// cancelled unlock, the confirmation question and its countdown, what a successful send leaves, the outcome
// messages, where addresses and recipients from outside go (and that they are refused while a send runs), the
// coin-control copy actions, "Use available balance", and the fee section's start from the settings, its controls,
// its labels, what it writes to the wallet's fee variables and what it stores when the page goes.
#include "qt/pages/sendcoinsdialog.h"

#include "interfaces/coincontrol.h"
#include "key/dstencode.h"
#include "qt/models/optionsmodel.h"
#include "qt/models/walletmodel.h"
#include "qt/pages/coincontroldialog.h"
#include "qt/pages/sendcoinsentry.h"
#include "qt/pages/sendconfirmationdialog.h"
#include "qt/util/corvaneunits.h"
#include "qt/util/platformstyle.h"
#include "qt/widgets/corvaneamountfield.h"
#include "qt/widgets/qvalidatedlineedit.h"
#include "test/qt/fakewallet.h"
#include "test/qt/modalanswers.h"
#include "test/qt/netconfig.h"
#include "test/qt/pagewalletmodel.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/regtestkeys.h"
#include "test/qt/widgetchild.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace qttest;

namespace {

const CAmount COIN_ = 100000000;

QString Address(unsigned char nFill, bool fScript = false)
{
    return NetConfig("regtest", false).address(nFill, fScript);
}

SendCoinsRecipient Recipient(const QString& address, CAmount amount, const QString& label = QString())
{
    return SendCoinsRecipient(address, label, amount, QString());
}

QString Html(int unit, CAmount amount) { return CorvaneUnits::formatHtmlWithUnit(unit, amount); }
QString Text(int unit, CAmount amount) { return CorvaneUnits::formatWithUnit(unit, amount); }

using qttest::Child;

// The confirmation box: the countdown driven to its end by its slot, then answered.
void AnswerConfirmation(ModalAnswers& answers, QMessageBox::StandardButton button)
{
    answers.then<SendConfirmationDialog>([button](SendConfirmationDialog* d) {
        for (int i = 0; i < 3; i++)
            QMetaMethod::fromSignal(&QTimer::timeout).invoke(d->findChild<QTimer*>("countdownTimer"));
        d->button(button)->click();
    });
}

} // namespace

class SendCoinsDialogTests : public QObject
{
    Q_OBJECT

    qttest::RegtestKeys m_keys;
    qttest::PageHost host;

    // A page on a wallet model over a fake wallet with 100 CORV, a creation fee of 10,000 and a fee ceiling of
    // 1 CORV; the test keeps a view of the fake (the model owns it).
    struct Page : qttest::PageWalletModel {
        std::unique_ptr<SendCoinsDialog> page;
        QList<QVariantList> messages;

        Page(SendCoinsDialogTests& t, const std::function<void(FakeWallet&, OptionsModel&)>& setup = {})
            : PageWalletModel(t.host, CorvaneUnits::CORV, [this, &setup](FakeWallet& w) {
                  w.balances.nBalance = 100 * COIN_;
                  w.nAvailableBalance = 100 * COIN_;
                  w.nCreateFee = 10000;
                  w.nMaxTxFee = COIN_;
                  if (setup) setup(w, options);
              })
        {
            page = std::make_unique<SendCoinsDialog>(t.host.platformStyle.get());
            QObject::connect(page.get(), &SendCoinsDialog::message,
                             [this](const QString& title, const QString& text, unsigned int style) {
                                 messages << QVariantList{title, text, style};
                             });
            page->setModel(model.get());
        }
        // The entries in page order, those removed but not yet deleted included.
        QList<SendCoinsEntry*> entries() const
        {
            QList<SendCoinsEntry*> list;
            QVBoxLayout* layout = Child<QVBoxLayout>(page.get(), "entries");
            for (int i = 0; i < layout->count(); i++)
                list << qobject_cast<SendCoinsEntry*>(layout->itemAt(i)->widget());
            return list;
        }
        // The page holds exactly these recipients, filled into entries as the user would.
        void fill(const QList<SendCoinsRecipient>& recipients)
        {
            for (int i = entries().size(); i < recipients.size(); i++)
                page->addEntry();
            for (int i = 0; i < recipients.size(); i++)
                entries()[i]->setValue(recipients[i]);
        }
        void send() { Child<QPushButton>(page.get(), "sendButton")->click(); }
        template <typename T = QWidget> T* ui(const char* name) const { return Child<T>(page.get(), name); }
        bool shown(const char* name) const { return !ui(name)->isHidden(); }
    };

    // Each pass over the posted layout requests settles one level of nested layouts.
    static void SettleLayouts()
    {
        for (int nPass = 0; nPass < 10; nPass++)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    static bool Marked(SendCoinsEntry* entry) { return !Child<QValidatedLineEdit>(entry, "payTo")->isValid(); }
    static bool AmountMarked(SendCoinsEntry* entry)
    {
        return !Child<QWidget>(entry, "payAmount")->findChild<QAbstractSpinBox*>()->styleSheet().isEmpty();
    }

private Q_SLOTS:
    void initTestCase()
    {
        Q_INIT_RESOURCE(corvane);
        qRegisterMetaType<CAmount>("CAmount");
    }
    void init()
    {
        QSettings().clear();
        CoinControlDialog::coinControl->SetNull();
    }

    // Send with one untouched entry marks its address and amount and says nothing; with several entries every
    // one is validated and nothing is prepared while any is invalid.
    void invalidEntriesPrepareNothing()
    {
        Page p(*this);
        p.send();
        QVERIFY(Marked(p.entries()[0]));
        QVERIFY(AmountMarked(p.entries()[0]));
        QVERIFY(p.messages.isEmpty());

        Page q(*this);
        q.fill({Recipient("", 0), Recipient(Address(1), COIN_), Recipient(Address(2), 0)});
        q.send();
        QVERIFY(Marked(q.entries()[0]));
        QVERIFY(!Marked(q.entries()[1]) && !AmountMarked(q.entries()[1]));
        QVERIFY(!Marked(q.entries()[2]) && AmountMarked(q.entries()[2]));
        QVERIFY(q.wallet->vCreateCalls.empty());
        QVERIFY(q.messages.isEmpty());
    }

    // A cancelled passphrase dialog ends the send silently; while it was open recipients were refused, after it
    // they are taken again, and the entries are as they were.
    void cancelledUnlockReenablesPasting()
    {
        Page p(*this, [](FakeWallet& w, OptionsModel&) {
            w.status = interfaces::EncryptionStatus::Locked;
            w.strPassphrase = "secret";
        });
        p.fill({Recipient(Address(1), COIN_)});
        QList<bool> vDuringUnlock;
        QObject::connect(p.model.get(), &WalletModel::requireUnlock,
                         [&] { vDuringUnlock << p.page->handlePaymentRequest(Recipient(Address(9), COIN_)); });
        p.send();
        QCOMPARE(vDuringUnlock, QList<bool>{false});
        QVERIFY(p.wallet->vCreateCalls.empty());
        QVERIFY(p.messages.isEmpty());
        QCOMPARE(p.entries().size(), 1);
        QCOMPARE(p.entries()[0]->getValue().address, Address(1));

        QVERIFY(p.page->handlePaymentRequest(Recipient(Address(9), 2 * COIN_)));
        QCOMPARE(p.entries().size(), 2);
        QCOMPARE(p.entries()[1]->getValue().address, Address(9));
        QCOMPARE(p.entries()[1]->getValue().amount, 2 * COIN_);
    }

    // The question: each recipient with its amount and its escaped label or address, the fee line only with a fee
    // (in red, with the size in kB), and the total in the other units. Declining commits nothing and leaves the
    // entries; pasting works again afterwards.
    void confirmationText()
    {
        Page p(*this, [](FakeWallet& w, OptionsModel&) { w.nCreateFee = 0; });
        p.fill({Recipient(Address(1), COIN_, "<b>Bob</b> & co")});
        ModalAnswers answers;
        AnswerConfirmation(answers, QMessageBox::Cancel);
        p.send();
        QVERIFY(answers.done());
        QCOMPARE(answers.titles, QStringList{"Confirm send coins"});
        const QString text = answers.texts[0];
        QVERIFY2(text.startsWith("Are you sure you want to send?<br /><br /><b>" + Html(0, COIN_) +
                                 "</b> to &lt;b&gt;Bob&lt;/b&gt; &amp; co (<span style='font-family: monospace;'>" +
                                 Address(1) + "</span>)<hr />Total Amount " + Html(0, COIN_)),
                 qPrintable(text));
        QVERIFY(!text.contains("added as transaction fee"));
        QVERIFY(!text.contains("#aa0000"));
        QVERIFY(text.endsWith("<span style='font-size:10pt;font-weight:normal;'><br />(=" + Html(1, COIN_) +
                              " or<br />" + Html(2, COIN_) + ")</span>"));
        QVERIFY(p.wallet->vCommitted.empty());
        QCOMPARE(p.entries()[0]->getValue().address, Address(1));
        QVERIFY(p.page->handlePaymentRequest(Recipient(Address(9), COIN_)));

        // Five key-hash outputs of 34 bytes, one script-hash output of 32 and a change output of 10 in a
        // transaction of 14 bytes besides: 226 bytes.
        Page q(*this, [](FakeWallet& w, OptionsModel&) {
            w.nChangePosition = 6;
            w.nChange = COIN_;
        });
        q.options.setDisplayUnit(CorvaneUnits::mCORV);
        QList<SendCoinsRecipient> recipients;
        for (unsigned char n = 1; n <= 5; n++)
            recipients << Recipient(Address(n), COIN_);
        recipients << Recipient(Address(6, true), COIN_);
        q.fill(recipients);
        ModalAnswers answers2;
        AnswerConfirmation(answers2, QMessageBox::Cancel);
        q.send();
        const QString text2 = answers2.texts.value(0);
        QVERIFY2(text2.contains("<b>" + Html(1, COIN_) + "</b> to <span style='font-family: monospace;'>" +
                                Address(6, true) + "</span><hr /><span style='color:#aa0000;'>" + Html(1, 10000) +
                                "</span> added as transaction fee (0.226 kB)<hr />Total Amount " +
                                Html(1, 6 * COIN_ + 10000)),
                 qPrintable(text2));
        QVERIFY(text2.contains("(=" + Html(0, 6 * COIN_ + 10000) + " or<br />" + Html(2, 6 * COIN_ + 10000) + ")"));
    }

    // Yes waits for the countdown; a confirmed send commits, leaves one empty entry and no chosen outputs, and says
    // nothing. A recipient handed over while the box is open is dropped, and the caller told so.
    void successfulSend()
    {
        Page p(*this);
        p.fill({Recipient(Address(1), COIN_), Recipient(Address(2), 2 * COIN_)});
        CoinControlDialog::coinControl->Select(COutPoint(uint256S("01"), 0));
        ModalAnswers answers;
        QList<bool> vDuringBox;
        answers.then<SendConfirmationDialog>([&](SendConfirmationDialog* d) {
            vDuringBox << p.page->handlePaymentRequest(Recipient(Address(9), COIN_));
            QAbstractButton* yes = d->button(QMessageBox::Yes);
            yes->click();
            QVERIFY(!yes->isEnabled() && d->isVisible());
            for (int i = 0; i < 3; i++)
                QMetaMethod::fromSignal(&QTimer::timeout).invoke(d->findChild<QTimer*>("countdownTimer"));
            yes->click();
        });
        p.send();
        QVERIFY(answers.done());
        QCOMPARE(vDuringBox, QList<bool>{false});
        QCOMPARE(int(p.wallet->vCommitted.size()), 1);
        QCOMPARE(int(p.wallet->vCommitted[0].first.vout.size()), 2);
        QVERIFY(p.messages.isEmpty());
        QCOMPARE(p.entries().size(), 1);
        QVERIFY(p.entries()[0]->isClear());
        QVERIFY(!CoinControlDialog::coinControl->HasSelected());
        QVERIFY(p.page->handlePaymentRequest(Recipient(Address(9), COIN_)));
    }

    // The outcome messages as the page reports them, with the fee or the fee ceiling filled in.
    void outcomesThroughThePage()
    {
        const struct {
            std::function<void(FakeWallet&)> setup;
            QList<SendCoinsRecipient> recipients;
            bool fConfirm; // the outcome comes after the confirmation box
            QStringList vTexts;
        } cases[] = {
            {[](FakeWallet& w) { w.balances.nBalance = COIN_; },
             {Recipient(Address(1), 2 * COIN_)},
             false,
             {"The amount exceeds your balance."}},
            {[](FakeWallet& w) {
                 w.balances.nBalance = COIN_;
                 w.strCreateFailReason = "no";
             },
             {Recipient(Address(1), COIN_)},
             false,
             {"The total exceeds your balance when the " + Text(0, 10000) + " transaction fee is included."}},
            {[](FakeWallet& w) { w.strCreateFailReason = "Signing failed"; },
             {Recipient(Address(1), COIN_)},
             false,
             {"Signing failed", "Transaction creation failed!"}},
            {[](FakeWallet& w) { w.nMaxTxFee = 5000; },
             {Recipient(Address(1), COIN_)},
             false,
             {"A fee higher than " + Text(0, 5000) + " is considered an absurdly high fee."}},
            {{},
             {Recipient(Address(1), COIN_), Recipient(Address(1), COIN_)},
             false,
             {"Duplicate address found: addresses should only be used once each."}},
            {[](FakeWallet& w) { w.fCommitFails = true; },
             {Recipient(Address(1), COIN_)},
             true,
             {"The transaction was rejected! This might happen if some of the coins in your wallet were already "
              "spent, such as if you used a copy of wallet.dat and coins were spent in the copy but not marked as "
              "spent here."}},
        };
        for (const auto& c : cases) {
            QStringList vTexts;
            Page p(*this, [&c](FakeWallet& w, OptionsModel&) {
                if (c.setup) c.setup(w);
            });
            QObject::connect(p.model.get(), &WalletModel::message,
                             [&](const QString&, const QString& text, unsigned int) { vTexts << text; });
            p.fill(c.recipients);
            ModalAnswers answers;
            if (c.fConfirm) AnswerConfirmation(answers, QMessageBox::Yes);
            p.send();
            QVERIFY(answers.done());
            for (const QVariantList& m : p.messages) {
                QCOMPARE(m[0].toString(), QString("Send Coins"));
                vTexts << m[1].toString();
            }
            QCOMPARE(vTexts, c.vTexts);
            // Nothing is cleared: the user corrects and retries.
            QCOMPARE(p.entries().size(), c.recipients.size());
            QCOMPARE(p.entries()[0]->getValue().address, Address(1));
        }
    }

    // An address or recipient from outside goes into the single empty entry, or else into a new one; Escape (the
    // dialog's reject) leaves one empty entry.
    void setAddressAndPasteTargets()
    {
        Page p(*this);
        p.page->setAddress(Address(1));
        QCOMPARE(p.entries().size(), 1);
        QCOMPARE(p.entries()[0]->getValue().address, Address(1));
        p.page->setAddress(Address(2));
        QCOMPARE(p.entries().size(), 2);
        QCOMPARE(p.entries()[1]->getValue().address, Address(2));

        Page q(*this);
        q.page->pasteEntry(Recipient(Address(3), 3 * COIN_, "three"));
        QCOMPARE(q.entries().size(), 1);
        QCOMPARE(q.entries()[0]->getValue().amount, 3 * COIN_);
        q.page->pasteEntry(Recipient(Address(4), 4 * COIN_));
        QCOMPARE(q.entries().size(), 2);
        QCOMPARE(q.entries()[1]->getValue().address, Address(4));

        QTest::keyClick(q.page.get(), Qt::Key_Escape);
        QCOMPARE(q.entries().size(), 1);
        QVERIFY(q.entries()[0]->isClear());
    }

    // The copy actions of the coin-control figures: numbers without their unit and without the approximate sign.
    void clipboardActions()
    {
        Page p(*this);
        const struct {
            const char* label;
            const char* action;
            QString shown;
            QString copied;
        } cases[] = {
            {"labelCoinControlQuantity", "Copy quantity", "3", "3"},
            {"labelCoinControlAmount", "Copy amount", "1.00000000 CORV", "1.00000000"},
            {"labelCoinControlFee", "Copy fee", QString::fromUtf8("\u22480.00012000 CORV"), "0.00012000"},
            {"labelCoinControlAfterFee", "Copy after fee", QString::fromUtf8("\u22480.99988000 CORV"), "0.99988000"},
            {"labelCoinControlBytes", "Copy bytes", QString::fromUtf8("\u2248226"), "226"},
            {"labelCoinControlLowOutput", "Copy dust", "yes", "yes"},
            {"labelCoinControlChange", "Copy change", QString::fromUtf8("\u22481\u2009000.5 CORV"),
             QString::fromUtf8("1\u2009000.5")},
        };
        for (const auto& c : cases) {
            QLabel* label = p.ui<QLabel>(c.label);
            label->setText(c.shown);
            QCOMPARE(label->actions().size(), 1);
            QCOMPARE(label->actions()[0]->text(), QString(c.action));
            label->actions()[0]->trigger();
            QCOMPARE(QApplication::clipboard()->text(), c.copied);
        }
    }

    // The custom change address: an invalid one is flagged; a foreign one asks first and, confirmed, stays with its
    // red warning as the change destination; one of the wallet's shows its label; unticking drops it.
    void customChangeAddress()
    {
        const QString own = Address(1), foreign = Address(2);
        Page p(*this, [&](FakeWallet& w, OptionsModel& options) {
            w.setSpendable.insert(DecodeDestination(own.toStdString()));
            options.setData(options.index(OptionsModel::CoinControlFeatures), true, Qt::EditRole);
        });
        QLabel* label = p.ui<QLabel>("labelCoinControlChangeLabel");
        QLineEdit* edit = p.ui<QLineEdit>("lineEditCoinControlChange");
        const auto type = [&](const QString& text) {
            edit->setText(text);
            Q_EMIT edit->textEdited(text); // as typing does
        };
        QVERIFY(!edit->isEnabled());
        p.ui<QCheckBox>("checkBoxCoinControlChange")->click();
        QVERIFY(edit->isEnabled());

        type(SpoiltAddress(own));
        QCOMPARE(label->text(), QString("Warning: Invalid Corvane address"));
        QCOMPARE(label->styleSheet(), QString("QLabel{color:red;}"));
        QCOMPARE(CoinControlDialog::coinControl->destChange, CTxDestination(CNoDestination()));

        ModalAnswers answers;
        answers.box(QMessageBox::Yes).box(QMessageBox::Cancel);
        type(foreign);
        QCOMPARE(answers.titles.value(0), QString("Confirm custom change address"));
        QCOMPARE(label->text(), QString("Warning: Unknown change address"));
        QCOMPARE(label->styleSheet(), QString("QLabel{color:red;}"));
        QCOMPARE(edit->text(), foreign);
        QCOMPARE(CoinControlDialog::coinControl->destChange, DecodeDestination(foreign.toStdString()));
        type(foreign);
        QVERIFY(answers.done());
        QCOMPARE(edit->text(), QString());
        QCOMPARE(label->text(), QString());
        QCOMPARE(label->styleSheet(), QString("QLabel{color:black;}"));
        QCOMPARE(CoinControlDialog::coinControl->destChange, CTxDestination(CNoDestination()));

        type(own);
        QCOMPARE(label->text(), QString("(no label)"));
        QCOMPARE(CoinControlDialog::coinControl->destChange, DecodeDestination(own.toStdString()));
        p.ui<QCheckBox>("checkBoxCoinControlChange")->click();
        QVERIFY(!edit->isEnabled());
        QCOMPARE(label->text(), QString());
        QCOMPARE(CoinControlDialog::coinControl->destChange, CTxDestination(CNoDestination()));
    }

    // What coin selection may spend, less what the other recipients on show ask for; nothing left gives 0 and
    // leaves the subtract-fee box alone. Removed entries do not count.
    void useAvailableBalance()
    {
        Page p(*this, [](FakeWallet& w, OptionsModel&) { w.nAvailableBalance = 5 * COIN_; });
        p.fill({Recipient(Address(1), 2 * COIN_), Recipient(Address(2), 0), Recipient(Address(3), 10 * COIN_)});
        Child<QAbstractButton>(p.entries()[2], "deleteButton")->click(); // hidden now, deleted later
        SendCoinsEntry* entry = p.entries()[1];
        Child<QAbstractButton>(entry, "useAvailableBalanceButton")->click();
        QCOMPARE(entry->getValue().amount, 3 * COIN_);
        QVERIFY(entry->getValue().fSubtractFeeFromAmount);

        Page q(*this, [](FakeWallet& w, OptionsModel&) { w.nAvailableBalance = 5 * COIN_; });
        q.fill({Recipient(Address(1), 6 * COIN_), Recipient(Address(2), COIN_)});
        Child<QAbstractButton>(q.entries()[1], "useAvailableBalanceButton")->click();
        QCOMPARE(q.entries()[1]->getValue().amount, CAmount(0));
        QVERIFY(!q.entries()[1]->getValue().fSubtractFeeFromAmount);
    }

    // A first start: the smart fee at the slowest target, the custom fee of 10,000 per kilobyte, the box
    // unticked and the selection frame hidden; the wallet's variables follow, and all six keys are stored.
    void feeSectionFirstStart()
    {
        {
            Page p(*this);
            QVERIFY(p.ui<QRadioButton>("radioSmartFee")->isChecked());
            QCOMPARE(p.ui<QSlider>("sliderSmartFee")->value(), 0);
            QCOMPARE(p.wallet->nTxConfirmTarget, 25u);
            QCOMPARE(p.wallet->payTxFee, CFeeRate(0));
            QCOMPARE(p.ui<CorvaneAmountField>("customFee")->value(), CAmount(10000));
            QVERIFY(p.ui<QRadioButton>("radioCustomPerKilobyte")->isChecked());
            QVERIFY(!p.ui<QCheckBox>("checkBoxMinimumFee")->isChecked());
            QVERIFY(!p.shown("frameFeeSelection"));
            QVERIFY(!p.shown("buttonMinimizeFee"));
            // The controls of the policy not chosen are disabled.
            QVERIFY(p.ui("sliderSmartFee")->isEnabled());
            QVERIFY(!p.ui("checkBoxMinimumFee")->isEnabled());
            QVERIFY(!p.ui("radioCustomPerKilobyte")->isEnabled());

            p.ui<QSlider>("sliderSmartFee")->setValue(7);
        }
        QSettings settings;
        QCOMPARE(settings.value("fFeeSectionMinimized").toBool(), true);
        QCOMPARE(settings.value("nFeeRadio").toInt(), 0);
        QCOMPARE(settings.value("nCustomFeeRadio").toInt(), 0);
        QCOMPARE(settings.value("nSmartFeeSliderPosition").toInt(), 7);
        QCOMPARE(settings.value("nTransactionFee").toLongLong(), qint64(10000));
        QCOMPARE(settings.value("fPayOnlyMinFee").toBool(), false);
    }

    // A store with a custom fee and no radio keys starts with that fee as a total at least; with coin control on,
    // the send then asks the wallet for at least that fee.
    void feeSectionStoredFee()
    {
        QSettings().setValue("nTransactionFee", qint64(20000));
        Page p(*this, [](FakeWallet&, OptionsModel& options) {
            options.setData(options.index(OptionsModel::CoinControlFeatures), true, Qt::EditRole);
        });
        QVERIFY(p.ui<QRadioButton>("radioCustomFee")->isChecked());
        QVERIFY(p.ui<QRadioButton>("radioCustomAtLeast")->isChecked());
        QCOMPARE(p.wallet->payTxFee, CFeeRate(20000));
        QCOMPARE(p.wallet->nTxConfirmTarget, 25u);
        QCOMPARE(CoinControlDialog::coinControl->nMinimumTotalFee, CAmount(20000));

        p.fill({Recipient(Address(1), COIN_)});
        ModalAnswers answers;
        AnswerConfirmation(answers, QMessageBox::Cancel);
        p.send();
        QCOMPARE(p.wallet->vCreateMinimumFees, std::vector<CAmount>{20000});
    }

    // Any stored fee policy above 0 is the custom fee, anything else the smart fee.
    void feeSectionStoredRadio_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("custom");
        QTest::newRow("7") << 7 << true;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("0") << 0 << false;
        QTest::newRow("-3") << -3 << false;
    }
    void feeSectionStoredRadio()
    {
        QFETCH(int, stored);
        QFETCH(bool, custom);
        QSettings().setValue("nFeeRadio", stored);
        Page p(*this);
        QCOMPARE(p.ui<QRadioButton>("radioCustomFee")->isChecked(), custom);
        QCOMPARE(p.ui<QRadioButton>("radioSmartFee")->isChecked(), !custom);
    }

    // The slider's right end asks for one block, its left end for 25; the label shows the estimate or, without
    // one, the larger of the fallback and the required fee.
    void feeSectionSmartFee()
    {
        Page p(*this, [](FakeWallet& w, OptionsModel&) {
            w.requiredFeeRate = CFeeRate(15000);
            w.fallbackFee = CFeeRate(20000);
        });
        QCOMPARE(p.ui<QLabel>("labelSmartFee")->text(), Text(0, 20000) + "/kB");
        QVERIFY(p.shown("labelSmartFee2"));
        QCOMPARE(p.ui<QLabel>("labelFeeEstimation")->text(), QString());

        p.wallet->smartFeeRate = CFeeRate(30000);
        p.wallet->nSmartFeeFoundAt = 3;
        p.ui<QSlider>("sliderSmartFee")->setValue(24);
        QCOMPARE(p.wallet->nTxConfirmTarget, 1u);
        QCOMPARE(p.ui<QLabel>("labelSmartFee")->text(), Text(0, 30000) + "/kB");
        QVERIFY(!p.shown("labelSmartFee2"));
        QCOMPARE(p.ui<QLabel>("labelFeeEstimation")->text(),
                 QString("Estimated to begin confirmation within 3 block(s)."));

        // An estimate below the required fee shows the required fee.
        p.wallet->smartFeeRate = CFeeRate(1000);
        p.ui<QSlider>("sliderSmartFee")->setValue(0);
        QCOMPARE(p.wallet->nTxConfirmTarget, 25u);
        QCOMPARE(p.ui<QLabel>("labelSmartFee")->text(), Text(0, 15000) + "/kB");
        QCOMPARE(p.ui<QCheckBox>("checkBoxMinimumFee")->text(),
                 "Pay only the required fee of " + Text(0, 15000) + "/kB");
    }

    // Ticking the required-fee box picks per kilobyte at the required fee and locks the amount; unticking sets the
    // required fee again and unlocks it.
    void feeSectionRequiredFeeBox()
    {
        QSettings().setValue("nFeeRadio", 1);
        QSettings().setValue("nCustomFeeRadio", 1);
        Page p(*this, [](FakeWallet& w, OptionsModel&) { w.requiredFeeRate = CFeeRate(15000); });
        QCheckBox* box = p.ui<QCheckBox>("checkBoxMinimumFee");
        CorvaneAmountField* fee = p.ui<CorvaneAmountField>("customFee");
        QVERIFY(box->isEnabled());
        box->click();
        QVERIFY(p.ui<QRadioButton>("radioCustomPerKilobyte")->isChecked());
        QCOMPARE(fee->value(), CAmount(15000));
        QCOMPARE(p.wallet->payTxFee, CFeeRate(15000));
        QVERIFY(!p.ui("radioCustomPerKilobyte")->isEnabled());
        QVERIFY(!p.ui("radioCustomAtLeast")->isEnabled());
        QVERIFY(!fee->findChild<QAbstractSpinBox*>()->isEnabled());

        fee->setValue(40000);
        box->click();
        QCOMPARE(fee->value(), CAmount(15000));
        QVERIFY(p.ui("radioCustomPerKilobyte")->isEnabled());
        QVERIFY(fee->findChild<QAbstractSpinBox*>()->isEnabled());
    }

    // "total at least" is usable only with chosen outputs, and hidden while coin control is off.
    void feeSectionTotalAtLeast()
    {
        QSettings().setValue("nFeeRadio", 1);
        Page p(*this, [](FakeWallet&, OptionsModel& options) {
            options.setData(options.index(OptionsModel::CoinControlFeatures), true, Qt::EditRole);
        });
        QRadioButton* atLeast = p.ui<QRadioButton>("radioCustomAtLeast");
        QVERIFY(p.shown("frameCoinControl"));
        QVERIFY(p.shown("radioCustomAtLeast"));
        QVERIFY(!atLeast->isEnabled());
        QVERIFY(p.shown("labelCoinControlAutomaticallySelected"));

        CoinControlDialog::coinControl->Select(COutPoint(uint256S("01"), 0));
        p.ui<QRadioButton>("radioCustomFee")->click();
        QVERIFY(atLeast->isEnabled());
        QVERIFY(!p.shown("labelCoinControlAutomaticallySelected"));
        QVERIFY(p.shown("widgetCoinControl"));

        // Switched off: the section goes, the choice is forgotten, and "total at least" is hidden.
        p.options.setData(p.options.index(OptionsModel::CoinControlFeatures), false, Qt::EditRole);
        QVERIFY(!p.shown("frameCoinControl"));
        QVERIFY(!CoinControlDialog::coinControl->HasSelected());
        QVERIFY(!p.shown("radioCustomAtLeast"));
    }

    // Coin control switched on never makes the page wider than it is without, whatever its summary shows: the main
    // window would otherwise grow by itself.
    void coinControlKeepsThePageWidth_data()
    {
        QTest::addColumn<bool>("fChosen");
        QTest::addColumn<QString>("strAmount");
        QTest::addColumn<QString>("strChangeLabel");
        QTest::newRow("selected automatically") << false << QString() << QString();
        QTest::newRow("chosen inputs") << true << QString() << QString();
        QTest::newRow("chosen, two million coins")
            << true
            << QString::fromUtf8("\xE2\x89\x88") + CorvaneUnits::formatWithUnit(CorvaneUnits::CORV, 2000000 * COIN_)
            << QString();
        QTest::newRow("unknown change address") << false << QString() << QString("Warning: Unknown change address");
    }
    void coinControlKeepsThePageWidth()
    {
        QFETCH(bool, fChosen);
        QFETCH(QString, strAmount);
        QFETCH(QString, strChangeLabel);
        Page p(*this);
        // Shown: the layouts of a hidden page keep the sizes of texts they had before.
        p.page->show();
        const int nWidthOff = p.page->minimumSizeHint().width();
        p.options.setData(p.options.index(OptionsModel::CoinControlFeatures), true, Qt::EditRole);
        QVERIFY(p.shown("frameCoinControl"));
        if (fChosen) {
            CoinControlDialog::coinControl->Select(COutPoint(uint256S("01"), 0));
            p.ui<QRadioButton>("radioCustomFee")->click();
            QVERIFY(p.shown("widgetCoinControl"));
        }
        if (!strAmount.isEmpty()) {
            for (const char* name : {"labelCoinControlAmount", "labelCoinControlFee", "labelCoinControlAfterFee",
                                     "labelCoinControlChange"})
                p.ui<QLabel>(name)->setText(strAmount);
        }
        if (!strChangeLabel.isEmpty()) p.ui<QLabel>("labelCoinControlChangeLabel")->setText(strChangeLabel);
        SettleLayouts();
        const int nWidthOn = p.page->minimumSizeHint().width();
        CoinControlDialog::coinControl->SetNull();
        QVERIFY2(nWidthOn <= nWidthOff,
                 qPrintable(QString("%1 px wide with coin control, %2 without").arg(nWidthOn).arg(nWidthOff)));
    }

    // The user opens and closes the choice: the collapsed line shows the fee in use and "Choose...", the open
    // section its frame and Hide; the state is stored, and the next page starts as the last one ended.
    void feeSectionOpensAndCloses()
    {
        {
            Page p(*this);
            QVERIFY(p.shown("buttonChooseFee"));
            QVERIFY(p.shown("labelFeeMinimized"));
            QCOMPARE(p.ui<QLabel>("labelFeeMinimized")->text(), p.ui<QLabel>("labelSmartFee")->text());
            p.ui<QPushButton>("buttonChooseFee")->click();
            QVERIFY(p.shown("frameFeeSelection"));
            QVERIFY(p.shown("buttonMinimizeFee"));
            QVERIFY(!p.shown("buttonChooseFee"));
            QVERIFY(!p.shown("labelFeeMinimized"));
            // The line follows the choice made while the section is open.
            p.ui<QRadioButton>("radioCustomFee")->click();
            p.ui<CorvaneAmountField>("customFee")->setValue(25000);
            QVERIFY(p.ui<QLabel>("labelFeeMinimized")->text().endsWith("/kB"));
            QVERIFY(p.ui<QLabel>("labelFeeMinimized")->text().startsWith("0.00025"));
        }
        QCOMPARE(QSettings().value("fFeeSectionMinimized").toBool(), false);
        {
            Page p(*this);
            QVERIFY(p.shown("frameFeeSelection"));
            p.ui<QPushButton>("buttonMinimizeFee")->click();
            QVERIFY(!p.shown("frameFeeSelection"));
            QVERIFY(!p.shown("buttonMinimizeFee"));
            QVERIFY(p.shown("buttonChooseFee"));
        }
        QCOMPARE(QSettings().value("fFeeSectionMinimized").toBool(), true);
    }
};

CORVANE_QT_TEST(SendCoinsDialogTests)

#include "sendcoinsdialog_tests.moc"
