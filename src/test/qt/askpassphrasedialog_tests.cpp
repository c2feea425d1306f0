// The passphrase dialog over a wallet model with a fake wallet: each mode's fields and when OK may be pressed, the
// message boxes of every outcome and their order, the fields emptied whatever happened, the length limit, the
// Caps Lock guesses and the shown password.
#include "qt/pages/askpassphrasedialog.h"

#include "qt/models/walletmodel.h"
#include "test/qt/fakewallet.h"
#include "test/qt/fakewalletmodel.h"
#include "test/qt/modalanswers.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/widgetchild.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

using Mode = AskPassphraseDialog::Mode;
using Status = interfaces::EncryptionStatus;

const QString CAPS_WARNING = "Warning: The Caps Lock key is on!";

using qttest::Child;

QLineEdit* Edit(const QObject& dlg, int n) { return Child<QLineEdit>(dlg, qPrintable(QString("passEdit%1").arg(n))); }

QPushButton* Ok(const QObject& dlg) { return Child<QDialogButtonBox>(dlg, "buttonBox")->button(QDialogButtonBox::Ok); }

QString Caps(const QObject& dlg) { return Child<QLabel>(dlg, "capsLabel")->text(); }

bool FieldsEmpty(const QObject& dlg)
{
    return Edit(dlg, 1)->text().isEmpty() && Edit(dlg, 2)->text().isEmpty() && Edit(dlg, 3)->text().isEmpty();
}

// A dialog over a model over a fake wallet, shown (not run: the test presses its buttons).
struct Fixture : qttest::FakeWalletModel {
    std::unique_ptr<AskPassphraseDialog> dlg;
    Fixture(Mode mode, Status status = Status::Unencrypted)
        : FakeWalletModel([status](qttest::FakeWallet& w) {
              w.status = status;
              w.strPassphrase = "old one";
          })
    {
        dlg = std::make_unique<AskPassphraseDialog>(mode);
        dlg->setModel(model.get());
        dlg->show();
    }
    void fill(const QString& s1, const QString& s2 = QString(), const QString& s3 = QString())
    {
        Edit(*dlg, 1)->setText(s1);
        Edit(*dlg, 2)->setText(s2);
        Edit(*dlg, 3)->setText(s3);
    }
};

} // namespace

class AskPassphraseDialogTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void modes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fields"); // the visible passphrase fields
        QTest::addColumn<bool>("staking");   // the staking box shown
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("needed"); // the fields OK needs
        QTest::newRow("encrypt") << int(Mode::EncryptMode) << "Encrypt wallet"
                                 << "23" << false << false << "23";
        QTest::newRow("unlock") << int(Mode::UnlockMode) << "Unlock wallet"
                                << "1" << true << false << "1";
        QTest::newRow("unlock for staking") << int(Mode::UnlockForStakingMode) << "Unlock wallet"
                                            << "1" << true << true << "1";
        QTest::newRow("change") << int(Mode::ChangePassMode) << "Change passphrase"
                                << "123" << false << false << "123";
        QTest::newRow("decrypt") << int(Mode::DecryptMode) << "Decrypt wallet"
                                 << "1" << false << false << "1";
    }
    void modes()
    {
        QFETCH(int, mode);
        QFETCH(QString, fields);
        QFETCH(QString, needed);
        Fixture f{Mode(mode)};
        QTEST(f.dlg->windowTitle(), "title");
        QString visible;
        for (int n = 1; n <= 3; n++) {
            if (Edit(*f.dlg, n)->isVisible()) visible += QString::number(n);
        }
        QCOMPARE(visible, fields);
        QTEST(Child<QCheckBox>(*f.dlg, "stakingCheckBox")->isVisible(), "staking");
        QTEST(Child<QCheckBox>(*f.dlg, "stakingCheckBox")->isChecked(), "ticked");

        // OK is enabled exactly when every needed field holds something; the others do not count.
        QVERIFY(!Ok(*f.dlg)->isEnabled());
        for (int n = 1; n <= 3; n++) {
            if (!needed.contains(QString::number(n))) Edit(*f.dlg, n)->setText("unused");
        }
        QVERIFY(!Ok(*f.dlg)->isEnabled());
        for (int i = 0; i < needed.size(); i++) {
            QVERIFY(!Ok(*f.dlg)->isEnabled());
            Edit(*f.dlg, needed.mid(i, 1).toInt())->setText("x");
        }
        QVERIFY(Ok(*f.dlg)->isEnabled());
        Edit(*f.dlg, needed.right(1).toInt())->clear();
        QVERIFY(!Ok(*f.dlg)->isEnabled());
    }

    // The boxes of encryption in their order; the fields are empty after every attempt.
    void encrypt()
    {
        {
            // A mistyped repetition is found only after the question was answered Yes; the dialog stays open.
            Fixture f(Mode::EncryptMode);
            qttest::ModalAnswers answers;
            answers.box(QMessageBox::Yes).box(QMessageBox::Ok);
            f.fill("", "new one", "new onf");
            Ok(*f.dlg)->click();
            QVERIFY(answers.done());
            QCOMPARE(answers.titles, (QStringList{"Confirm wallet encryption", "Wallet encryption failed"}));
            QCOMPARE(answers.texts[1], QString("The supplied passphrases do not match."));
            QCOMPARE(answers.icons[1], int(QMessageBox::Critical));
            QVERIFY(FieldsEmpty(*f.dlg));
            QVERIFY(f.dlg->isVisible());
            QCOMPARE(int(f.wallet->status), int(Status::Unencrypted));
        }
        {
            // Anything but Yes turns the dialog down.
            Fixture f(Mode::EncryptMode);
            qttest::ModalAnswers answers;
            answers.box(QMessageBox::Cancel);
            f.fill("", "new one", "new one");
            Ok(*f.dlg)->click();
            QCOMPARE(f.dlg->result(), int(QDialog::Rejected));
            QVERIFY(!f.dlg->isVisible());
            QCOMPARE(int(f.wallet->status), int(Status::Unencrypted));
        }
        {
            // Encrypted: the warning that the program closes, then the application is asked to quit.
            Fixture f(Mode::EncryptMode);
            qttest::ModalAnswers answers;
            answers.box(QMessageBox::Yes).box(QMessageBox::Ok);
            f.fill("", "new one", "new one");
            // The application's own loop, which alone forgets the quit once it returns; the timer ends it only
            // when the dialog forgot to quit.
            QTimer::singleShot(0, f.dlg.get(), [&] { Ok(*f.dlg)->click(); });
            QTimer forgotten;
            forgotten.setSingleShot(true);
            connect(&forgotten, &QTimer::timeout, [] { QCoreApplication::exit(1); });
            forgotten.start(30000);
            QCOMPARE(QCoreApplication::exec(), 0);
            QCOMPARE(answers.titles, (QStringList{"Confirm wallet encryption", "Wallet encrypted"}));
            QVERIFY(answers.texts[1].startsWith("<qt>Corvane will close now to finish the encryption process."));
            QCOMPARE(answers.icons[1], int(QMessageBox::Warning));
            QCOMPARE(f.dlg->result(), int(QDialog::Accepted));
            QCOMPARE(int(f.wallet->status), int(Status::Locked));
            QCOMPARE(f.wallet->strPassphrase, SecureString("new one"));
        }
        {
            // A refusal of the wallet is reported and ends the dialog.
            Fixture f(Mode::EncryptMode);
            f.wallet->fEncryptFails = true;
            qttest::ModalAnswers answers;
            answers.box(QMessageBox::Yes).box(QMessageBox::Ok);
            f.fill("", "new one", "new one");
            Ok(*f.dlg)->click();
            QCOMPARE(answers.titles[1], QString("Wallet encryption failed"));
            QCOMPARE(answers.texts[1],
                     QString("Wallet encryption failed due to an internal error. Your wallet was not encrypted."));
            QCOMPARE(f.dlg->result(), int(QDialog::Accepted));
        }
    }

    void unlock_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<QString>("passphrase");
        QTest::addColumn<int>("statusAfter");
        QTest::addColumn<bool>("stakingOnlyAfter");
        QTest::newRow("unlocked") << int(Mode::UnlockMode) << false << "old one" << int(Status::Unlocked) << false;
        QTest::newRow("ticked by the user")
            << int(Mode::UnlockMode) << true << "old one" << int(Status::UnlockedForStakingOnly) << true;
        QTest::newRow("for staking") << int(Mode::UnlockForStakingMode) << true << "old one"
                                     << int(Status::UnlockedForStakingOnly) << true;
        QTest::newRow("for staking, unticked")
            << int(Mode::UnlockForStakingMode) << false << "old one" << int(Status::Unlocked) << false;
        QTest::newRow("wrong passphrase") << int(Mode::UnlockMode) << false << "old onf" << int(Status::Locked) << true;
    }
    void unlock()
    {
        QFETCH(int, mode);
        QFETCH(bool, tick);
        QFETCH(QString, passphrase);
        Fixture f{Mode(mode), Status::Locked};
        f.wallet->fStakingOnlyFlag = true; // from an earlier unlock
        Child<QCheckBox>(*f.dlg, "stakingCheckBox")->setChecked(tick);
        qttest::ModalAnswers answers;
        if (passphrase != "old one") answers.box(QMessageBox::Ok);
        f.fill(passphrase);
        Ok(*f.dlg)->click();
        QVERIFY(answers.done());
        QTEST(int(f.wallet->status), "statusAfter");
        QTEST(f.wallet->fStakingOnlyFlag, "stakingOnlyAfter");
        QVERIFY(FieldsEmpty(*f.dlg));
        if (passphrase == "old one") {
            QCOMPARE(f.dlg->result(), int(QDialog::Accepted));
        } else {
            QCOMPARE(answers.titles, QStringList{"Wallet unlock failed"});
            QCOMPARE(answers.texts, QStringList{"The passphrase entered for the wallet decryption was incorrect."});
            QVERIFY(f.dlg->isVisible());
        }
    }

    void changePassphrase()
    {
        Fixture f(Mode::ChangePassMode, Status::Unlocked);
        qttest::ModalAnswers mismatch;
        mismatch.box(QMessageBox::Ok);
        f.fill("old one", "new one", "new onf");
        Ok(*f.dlg)->click();
        QCOMPARE(mismatch.texts, QStringList{"The supplied passphrases do not match."});
        QVERIFY(f.wallet->vCalls.empty()); // the wallet was not asked
        QVERIFY(FieldsEmpty(*f.dlg));

        qttest::ModalAnswers wrong;
        wrong.box(QMessageBox::Ok);
        f.fill("old onf", "new one", "new one");
        Ok(*f.dlg)->click();
        QCOMPARE(wrong.titles, QStringList{"Wallet encryption failed"});
        QCOMPARE(wrong.texts, QStringList{"The passphrase entered for the wallet decryption was incorrect."});
        QVERIFY(f.dlg->isVisible());

        qttest::ModalAnswers changed;
        changed.box(QMessageBox::Ok);
        f.fill("old one", "new one", "new one");
        Ok(*f.dlg)->click();
        QCOMPARE(changed.titles, QStringList{"Wallet encrypted"});
        QCOMPARE(changed.texts, QStringList{"Wallet passphrase was successfully changed."});
        QCOMPARE(changed.icons, QList<int>{int(QMessageBox::Information)});
        QCOMPARE(f.dlg->result(), int(QDialog::Accepted));
        QCOMPARE(f.wallet->strPassphrase, SecureString("new one"));
        QCOMPARE(int(f.wallet->status), int(Status::Locked)); // a change leaves the wallet locked
    }

    // The wallet model refuses every decryption, so the right passphrase fails too.
    void decryptAlwaysFails()
    {
        Fixture f(Mode::DecryptMode, Status::Locked);
        qttest::ModalAnswers answers;
        answers.box(QMessageBox::Ok);
        f.fill("old one");
        Ok(*f.dlg)->click();
        QCOMPARE(answers.titles, QStringList{"Wallet decryption failed"});
        QCOMPARE(answers.texts, QStringList{"The passphrase entered for the wallet decryption was incorrect."});
        QVERIFY(f.dlg->isVisible());
        QCOMPARE(int(f.wallet->status), int(Status::Locked));
    }

    // Without a model OK does nothing: the fields keep their text and the dialog stays.
    void noModelNoAction()
    {
        AskPassphraseDialog dlg(Mode::UnlockMode);
        dlg.show();
        Edit(dlg, 1)->setText("old one");
        Ok(dlg)->click();
        QVERIFY(dlg.isVisible());
        QCOMPARE(Edit(dlg, 1)->text(), QString("old one"));
    }

    void passphraseLengthLimited()
    {
        Fixture f(Mode::UnlockMode);
        QLineEdit* edit = Edit(*f.dlg, 1);
        QTest::keyClicks(edit, QString(AskPassphraseDialog::MAX_PASSPHRASE_SIZE + 6, 'x'));
        QCOMPARE(edit->text().size(), AskPassphraseDialog::MAX_PASSPHRASE_SIZE);
    }

    // What typed letters say about Caps Lock; the Caps Lock key itself flips the guess.
    void capsLock()
    {
        Fixture f(Mode::UnlockMode);
        QLineEdit* edit = Edit(*f.dlg, 1);
        QTest::keyClick(edit, 'A'); // a capital without Shift
        QCOMPARE(Caps(*f.dlg), CAPS_WARNING);
        QTest::keyClick(edit, '1'); // a digit says nothing
        QCOMPARE(Caps(*f.dlg), CAPS_WARNING);
        QTest::keyClick(edit, 'a'); // a small letter without Shift
        QCOMPARE(Caps(*f.dlg), QString());
        QTest::keyClick(edit, 'a', Qt::ShiftModifier); // a small letter with Shift
        QCOMPARE(Caps(*f.dlg), CAPS_WARNING);
        QTest::keyClick(edit, 'A', Qt::ShiftModifier);
        QCOMPARE(Caps(*f.dlg), QString());
        // Letters outside a to z prove nothing either way: any of them clears the warning.
        for (const char* pszLetter : {"\xc3\xa9", "\xc3\x89"}) {
            QTest::keyClick(edit, 'A');
            QCOMPARE(Caps(*f.dlg), CAPS_WARNING);
            // Qt Test's key clicks know only ASCII: the key press is made by hand.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(pszLetter));
            QApplication::sendEvent(edit, &press);
            QCOMPARE(Caps(*f.dlg), QString());
        }

        QTest::keyClick(f.dlg.get(), Qt::Key_CapsLock);
        QCOMPARE(Caps(*f.dlg), CAPS_WARNING);
        QTest::keyClick(f.dlg.get(), Qt::Key_CapsLock);
        QCOMPARE(Caps(*f.dlg), QString());
    }

    void showPassword()
    {
        Fixture f(Mode::ChangePassMode);
        QCheckBox* box = Child<QCheckBox>(*f.dlg, "toggleShowPasswordButton");
        box->setChecked(true);
        for (int n = 1; n <= 3; n++)
            QCOMPARE(Edit(*f.dlg, n)->echoMode(), QLineEdit::Normal);
        box->setChecked(false);
        for (int n = 1; n <= 3; n++)
            QCOMPARE(Edit(*f.dlg, n)->echoMode(), QLineEdit::Password);
    }
};

CORVANE_QT_TEST(AskPassphraseDialogTests)

#include "askpassphrasedialog_tests.moc"
