// The message signing dialog over a fake wallet and real keys: the refusals of the sign tab (an address that is no
// address or no key's, a key the wallet lacks, a cancelled unlock on a locked wallet), a signature that verifies
// against a hash computed here from the magic text, and the verify tab's answers to good, changed and malformed
// input; the status line cleared by a click, the signature selected whole, and the addresses picked from the book.
#include "qt/pages/signverifymessagedialog.h"

#include "consensus/chainparams.h"
#include "key/dstencode.h"
#include "primitives/hash.h"
#include "primitives/key.h"
#include "primitives/pubkey.h"
#include "qt/models/walletmodel.h"
#include "qt/pages/addressbookpage.h"
#include "qt/util/platformstyle.h"
#include "qt/widgets/qvalidatedlineedit.h"
#include "script/standard.h"
#include "test/qt/fakewallet.h"
#include "test/qt/modalanswers.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/regtestkeys.h"
#include "test/qt/widgetchild.h"
#include "util/utilstrencodings.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <memory>

using Status = interfaces::EncryptionStatus;

namespace {

// The tests compare these texts and style sheets whole with what the dialog's labels carry, so a
// change of a single character there has to be made here too.
const QString INVALID_ADDRESS = "The entered address is invalid. Please check the address and try again.";
const QString NOT_A_KEY = "The entered address does not refer to a key. Please check the address and try again.";
const QString NOT_DECODED = "The signature could not be decoded. Please check the signature and try again.";
const QString NO_MATCH = "The signature did not match the message digest. Please check the signature and try again.";
const QString RED = "QLabel { color: red; }";
const QString GREEN = "QLabel { color: green; }";

// The hash a signed message commits to, written out here so that a change of the magic text shows.
uint256 ExpectedHash(const std::string& strMessage)
{
    // Both parts go in as std::string, so the magic text is serialised in the same form as the
    // message. A bare literal would go through another overload, if through any, and the hash
    // would no longer be the signer's.
    CHashWriter ss(SERIALIZE_HASH, 0);
    ss << std::string("SabreLon Signed Message:\n") << strMessage;
    return ss.GetHash();
}

// Takes any destination, so a CKeyID and a CScriptID made from twenty bytes each become an address
// of their own kind.
QString Address(const CTxDestination& dest) { return QString::fromStdString(EncodeDestination(dest)); }

// Makes a compact signature without the dialog, so the verify tab is tested apart from the sign
// tab. A failure ends the whole program through qFatal, because QVERIFY returns without a value
// and cannot stand in a function that returns one.
QString Sign(const CKey& key, const std::string& strMessage)
{
    std::vector<unsigned char> vchSig;
    if (!key.SignCompact(ExpectedHash(strMessage), vchSig)) qFatal("signing failed");
    return QString::fromStdString(EncodeBase64(vchSig.data(), vchSig.size()));
}

using qttest::Child;

// A dialog wired to a wallet model over the fake wallet, which holds one fresh key. The order of
// the members matters: dlg is built from style and declared after model, so it is destroyed while
// both still exist.
struct Fixture {
    std::unique_ptr<PlatformStyle> style{PlatformStyle::instantiate("other")};
    // Not owned: the wallet belongs to the model once the constructor has moved it in, so this
    // pointer is good only while model lives.
    qttest::FakeWallet* wallet;
    std::unique_ptr<WalletModel> model;
    SignVerifyMessageDialog dlg{style.get(), nullptr};
    CKey key;
    // Counts the model's requests for an unlock. The slot that counts does nothing else, so a
    // locked wallet stays locked and the request reads as cancelled unless a test connects an
    // answer of its own.
    int nUnlockRequests = 0;
    explicit Fixture(Status status = Status::Unencrypted)
    {
        auto fake = std::make_unique<qttest::FakeWallet>();
        // Taken before the move below, which leaves fake empty.
        wallet = fake.get();
        wallet->status = status;
        wallet->strPassphrase = "pass";
        key.MakeNewKey(true);
        // Filed under the hash of its public key, the same ID that keyAddress() encodes, so the
        // dialog's address leads back to this key.
        wallet->mapKeys[key.GetPubKey().GetID()] = key;
        model = std::make_unique<WalletModel>(nullptr, std::move(fake), nullptr);
        // With no receiver object given, the lambda runs directly inside the emit, so the count is
        // right as soon as click() returns. It captures this, so the fixture has to stay where it
        // was built.
        QObject::connect(model.get(), &WalletModel::requireUnlock, [this] { nUnlockRequests++; });
        dlg.setModel(model.get());
        dlg.showTab_SM(true);
    }
    QString keyAddress() const { return Address(key.GetPubKey().GetID()); }
    // Fills in the sign tab and presses its button. click() runs the handler before it returns, so
    // the output field can be read at once; an empty result means that nothing was signed.
    QString sign(const QString& address, const QString& message)
    {
        Child<QValidatedLineEdit>(dlg, "addressIn_SM")->setText(address);
        Child<QPlainTextEdit>(dlg, "messageIn_SM")->setPlainText(message);
        Child<QPushButton>(dlg, "signMessageButton_SM")->click();
        return Child<QLineEdit>(dlg, "signatureOut_SM")->text();
    }
    // Does the same on the verify tab, but returns the status text, since verifying yields no
    // other output. An expected refusal is therefore told by its wording.
    QString verify(const QString& address, const QString& message, const QString& signature)
    {
        dlg.showTab_VM(false);
        Child<QValidatedLineEdit>(dlg, "addressIn_VM")->setText(address);
        Child<QPlainTextEdit>(dlg, "messageIn_VM")->setPlainText(message);
        Child<QValidatedLineEdit>(dlg, "signatureIn_VM")->setText(signature);
        Child<QPushButton>(dlg, "verifyMessageButton_VM")->click();
        return status("statusLabel_VM");
    }
    QString status(const char* name) const { return Child<QLabel>(dlg, name)->text(); }
    QString style_(const char* name) const { return Child<QLabel>(dlg, name)->styleSheet(); }
    // Reads the mark on the field and not the quality of its content: a field counts as valid
    // while it has no style sheet, even if the status line has just refused its text.
    bool valid(const char* name) const { return Child<QValidatedLineEdit>(dlg, name)->styleSheet().isEmpty(); }
};

} // namespace

// Each test builds its own Fixture, so no key, wallet or field content passes from one to the
// next. The clipboard is shared by the process, so tests that read it fill it first.
class SignVerifyMessageDialogTests : public QObject
{
    Q_OBJECT

    qttest::RegtestKeys m_keys;
    // Recovering a public key from a signature needs the verification context, which this handle
    // keeps alive for as long as the test object exists.
    ECCVerifyHandle m_verify;

private Q_SLOTS:
    // Qt Test calls this once before the first test. Resources linked in from a static library are
    // not registered unless they are named like this.
    void initTestCase() { Q_INIT_RESOURCE(corvane); }

    // A signature made in the dialog recovers to the key over the magic-text hash, the same one each time.
    void signsWithTheWalletKey()
    {
        Fixture f;
        // The message ends in a line break on purpose: if the dialog trimmed its text, the
        // recovery below, over the hash with the break, would give another key.
        const QString sig = f.sign(f.keyAddress(), "pay me\n");
        QCOMPARE(f.status("statusLabel_SM"), QString("<nobr>Message signed.</nobr>"));
        QCOMPARE(f.style_("statusLabel_SM"), GREEN);
        // Starts as true so that a decoder that never writes the flag fails the check.
        bool fInvalid = true;
        const std::vector<unsigned char> vchSig = DecodeBase64(sig.toStdString().c_str(), &fInvalid);
        QVERIFY(!fInvalid);
        // A compact signature is one header byte, which carries the recovery number, and two
        // values of 32 bytes: 1 + 32 + 32 = 65.
        QCOMPARE(vchSig.size(), size_t(65));
        CPubKey recovered;
        QVERIFY(recovered.RecoverCompact(ExpectedHash("pay me\n"), vchSig));
        // This comparison is the real proof. Recovery from a wrong hash can also succeed, but it
        // yields some other key.
        QCOMPARE(recovered.GetID(), f.key.GetPubKey().GetID());
        QCOMPARE(f.sign(f.keyAddress(), "pay me\n"), sig); // deterministic nonce
        QCOMPARE(f.nUnlockRequests, 0);

        Child<QPushButton>(f.dlg, "copySignatureButton_SM")->click();
        QCOMPARE(QApplication::clipboard()->text(), sig);
    }

    // Each refusal: its text in red, no signature (an old one is gone), only the named field marked.
    void signRefusals_data()
    {
        QTest::addColumn<int>("kind"); // 0 no address, 1 script address, 2 a key the wallet lacks, 3 signing fails
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("addressValid");
        // The last column tells whether the address field stays unmarked, not whether the address
        // is good. Text that is no address is refused in the status line with the field unmarked;
        // of these rows only the script address expects a mark.
        QTest::newRow("invalid address") << 0 << INVALID_ADDRESS << true;
        QTest::newRow("script address") << 1 << NOT_A_KEY << false;
        QTest::newRow("no key") << 2 << "Private key for the entered address is not available." << true;
        QTest::newRow("signing fails") << 3 << "<nobr>Message signing failed.</nobr>" << true;
    }
    void signRefusals()
    {
        QFETCH(int, kind);
        Fixture f;
        // Puts a signature into the output field first. Without it the empty result below would
        // not show that a refusal clears the old one.
        QVERIFY(!f.sign(f.keyAddress(), "old").isEmpty());
        QString address = f.keyAddress();
        if (kind == 0) address = "not an address";
        // Kinds 1 and 2 are both well-formed addresses over twenty equal bytes. They differ in the
        // type of destination, so the first is refused for having no key and the second because
        // the wallet does not hold it.
        if (kind == 1) address = Address(CScriptID(uint160(std::vector<unsigned char>(20, 5))));
        if (kind == 2) address = Address(CKeyID(uint160(std::vector<unsigned char>(20, 6))));
        // Set only now, since the first signature above had to succeed.
        if (kind == 3) f.wallet->fSigningFails = true;
        QCOMPARE(f.sign(address, "msg"), QString());
        // QTEST compares with the named column of the current row.
        QTEST(f.status("statusLabel_SM"), "text");
        QCOMPARE(f.style_("statusLabel_SM"), RED);
        QTEST(f.valid("addressIn_SM"), "addressValid");
        // The message survives a refusal, so the user can correct the address and try again.
        QCOMPARE(Child<QPlainTextEdit>(f.dlg, "messageIn_SM")->toPlainText(), QString("msg"));
    }

    // A locked wallet asks for the unlock first: cancelled, nothing is signed; given, the signature comes and the
    // wallet is locked again.
    void lockedWalletAsksForUnlock()
    {
        Fixture f(Status::Locked);
        // Only the counting slot is connected here, so nobody unlocks the wallet during the click.
        QCOMPARE(f.sign(f.keyAddress(), "msg"), QString());
        QCOMPARE(f.nUnlockRequests, 1);
        QCOMPARE(f.status("statusLabel_SM"), QString("Wallet unlock was cancelled."));
        QCOMPARE(f.style_("statusLabel_SM"), RED);

        // Joins the counting slot and does not replace it, so the next request is both counted and
        // answered. The passphrase is the one the fixture gave the wallet.
        QObject::connect(f.model.get(), &WalletModel::requireUnlock, [&f] { f.wallet->unlock("pass", false); });
        QVERIFY(!f.sign(f.keyAddress(), "msg").isEmpty());
        // One request from the cancelled attempt and one from this one.
        QCOMPARE(f.nUnlockRequests, 2);
        QCOMPARE(f.status("statusLabel_SM"), QString("<nobr>Message signed.</nobr>"));
        // Compared as int so that a failure can print both values.
        QCOMPARE(int(f.wallet->status), int(Status::Locked));
    }

    // The words in the address and signature columns are placeholders. The keys are made anew for
    // each row, so real addresses and signatures exist only once verifying() runs.
    void verifying_data()
    {
        QTest::addColumn<QString>("address"); // "key", "other key", "script" or a literal text
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("signature"); // "good" for the key's signature of "I own it"
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("addressValid");
        QTest::addColumn<bool>("signatureValid");
        const QString failed = "<nobr>Message verification failed.</nobr>";
        QTest::newRow("good") << "key"
                              << "I own it"
                              << "good"
                              << "<nobr>Message verified.</nobr>" << true << true;
        QTest::newRow("trailing line break") << "key"
                                             << "I own it\n"
                                             << "good" << failed << true << true;
        QTest::newRow("changed blank") << "key"
                                       << "I  own it"
                                       << "good" << failed << true << true;
        QTest::newRow("other address") << "other key"
                                       << "I own it"
                                       << "good" << failed << true << true;
        // The address is judged first: the field for the signature stays unmarked although nothing
        // was verified.
        QTest::newRow("script address") << "script"
                                        << "I own it"
                                        << "good" << NOT_A_KEY << false << true;
        QTest::newRow("no address") << "1234"
                                    << "I own it"
                                    << "good" << INVALID_ADDRESS << true << true;
        // Five characters cannot be whole base64, which comes in groups of four.
        QTest::newRow("not base64") << "key"
                                    << "I own it"
                                    << "abcde" << NOT_DECODED << true << false;
        // Valid base64, but 64 bytes are one short of the 65 of a compact signature. It passes
        // decoding and fails at recovery, hence the other text and a marked signature field.
        QTest::newRow("64 bytes") << "key"
                                  << "I own it" << QString(QByteArray(64, 'a').toBase64()) << NO_MATCH << true << false;
    }
    void verifying()
    {
        QFETCH(QString, address);
        QFETCH(QString, signature);
        Fixture f;
        CKey other;
        other.MakeNewKey(true);
        if (address == "key") address = f.keyAddress();
        if (address == "other key") address = Address(other.GetPubKey().GetID());
        if (address == "script") address = Address(CScriptID(uint160(std::vector<unsigned char>(20, 5))));
        // Has to come before the reset below only in spirit of order: it uses the fixture's own
        // copy of the key and not the wallet.
        if (signature == "good") signature = Sign(f.key, "I own it");
        // From here on f.wallet points to nothing, so neither it nor f.sign() may be used in the
        // rest of this test.
        f.model.reset(); // verification needs no wallet
        f.dlg.setModel(nullptr);
        QFETCH(QString, message);
        QTEST(f.verify(address, message, signature), "text");
        QTEST(f.valid("addressIn_VM"), "addressValid");
        QTEST(f.valid("signatureIn_VM"), "signatureValid");
        QFETCH(QString, text);
        // Only success is green; each other text in the table is expected in red.
        QCOMPARE(f.style_("statusLabel_VM"), text == "<nobr>Message verified.</nobr>" ? GREEN : RED);
    }

    // A click into a field clears the tab's status line; on the sign tab the signature selects itself whole.
    void clicksClearStatus()
    {
        Fixture f;
        const QString sig = f.sign(f.keyAddress(), "msg");
        QLineEdit* out = Child<QLineEdit>(f.dlg, "signatureOut_SM");
        QTest::mouseClick(out, Qt::LeftButton);
        QCOMPARE(f.status("statusLabel_SM"), QString());
        QCOMPARE(out->selectedText(), sig);

        // "!!" is not base64, so the tab is left with a status text and a marked signature field
        // for the checks that follow.
        f.verify(f.keyAddress(), "msg", "!!");
        QVERIFY(!f.status("statusLabel_VM").isEmpty());
        // A QPlainTextEdit is a scroll area whose mouse events normally arrive at its viewport, a
        // separate widget. Both the viewport and the edit itself are clicked.
        QTest::mouseClick(Child<QPlainTextEdit>(f.dlg, "messageIn_VM")->viewport(), Qt::LeftButton);
        QTest::mouseClick(Child<QPlainTextEdit>(f.dlg, "messageIn_VM"), Qt::LeftButton);
        QCOMPARE(f.status("statusLabel_VM"), QString());

        Child<QPushButton>(f.dlg, "clearButton_VM")->click();
        // The clear button has to take away the mark that "!!" left as well as the texts.
        QVERIFY(f.valid("signatureIn_VM"));
        QVERIFY(Child<QValidatedLineEdit>(f.dlg, "addressIn_VM")->text().isEmpty());
        f.dlg.showTab_SM(false);
        Child<QPushButton>(f.dlg, "clearButton_SM")->click();
        QVERIFY(out->text().isEmpty());
        QVERIFY(Child<QPlainTextEdit>(f.dlg, "messageIn_SM")->toPlainText().isEmpty());
    }

    // Presetting the verify address and pasting on the sign tab both leave the current tab alone:
    // the index is still 0, the sign tab, until showTab_VM() makes it 1.
    void presetAndPaste()
    {
        Fixture f;
        f.dlg.setAddress_VM("abc");
        QCOMPARE(Child<QValidatedLineEdit>(f.dlg, "addressIn_VM")->text(), QString("abc"));
        QApplication::clipboard()->setText(f.keyAddress());
        Child<QPushButton>(f.dlg, "pasteButton_SM")->click();
        QCOMPARE(Child<QValidatedLineEdit>(f.dlg, "addressIn_SM")->text(), f.keyAddress());
        QCOMPARE(Child<QTabWidget>(f.dlg, "tabWidget")->currentIndex(), 0);
        f.dlg.showTab_VM(false);
        QCOMPARE(Child<QTabWidget>(f.dlg, "tabWidget")->currentIndex(), 1);
    }

    // The address-book buttons pick from the receiving entries for signing and from the sending ones for verifying.
    void addressBookButtons()
    {
        Fixture f;
        // Foreign to the wallet: its twenty bytes are no hash of the fixture's key, and it is not
        // entered in setMine.
        const QString strSend = Address(CKeyID(uint160(std::vector<unsigned char>(20, 7))));
        f.wallet->setMine.insert(f.keyAddress().toStdString());
        QVERIFY(f.wallet->setAddressBook(f.keyAddress().toStdString(), "mine", "receive"));
        QVERIFY(f.wallet->setAddressBook(strSend.toStdString(), "shop", "send"));
        // Lets queued events run before a page is opened on the address book.
        QCoreApplication::processEvents();

        // Row 0 is enough, because the book has one entry of each purpose. A page that listed the
        // wrong purpose would hand over the wrong address and fail the comparisons at the end.
        const auto pickFirst = [](AddressBookPage* page) {
            page->findChild<QTableView*>("tableView")->selectRow(0);
            page->findChild<QPushButton*>("closeButton")->click();
        };
        qttest::ModalAnswers answers;
        // Set up before the click, as a modal page keeps click() from returning until it is
        // closed.
        answers.then<AddressBookPage>(pickFirst);
        Child<QPushButton>(f.dlg, "addressBookButton_SM")->click();
        answers.then<AddressBookPage>(pickFirst);
        Child<QPushButton>(f.dlg, "addressBookButton_VM")->click();
        QVERIFY(answers.done());
        QCOMPARE(answers.titles,
                 (QStringList{"Choose the address to receive coins with", "Choose the address to send coins to"}));
        QCOMPARE(Child<QValidatedLineEdit>(f.dlg, "addressIn_SM")->text(), f.keyAddress());
        QCOMPARE(Child<QValidatedLineEdit>(f.dlg, "addressIn_VM")->text(), strSend);
    }
};

CORVANE_QT_TEST(SignVerifyMessageDialogTests)
#include "signverifymessagedialog_tests.moc"
