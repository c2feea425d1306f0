// The two validators of the address fields, alone and as setupAddressWidget and setupAmountWidget put them on a
// line edit: what a paste keeps, which keystrokes are refused, and which complete texts count as addresses.
#include "qt/widgets/corvaneaddresscheckvalidator.h"
#include "qt/widgets/corvaneaddressentryvalidator.h"

#include "qt/models/paymenturi.h"
#include "qt/util/guiutil.h"
#include "qt/widgets/fieldsetup.h"
#include "qt/widgets/qvalidatedlineedit.h"
#include "test/qt/netconfig.h"
#include "test/qt/qttest_registry.h"

#include <QDoubleValidator>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

using qttest::NetConfig;

// Runs the entry validator and the check validator through tables of texts, then builds a real
// address field and amount field and inspects what the set-up functions gave them. The slots
// ending in _data fill rows that Qt Test feeds one at a time to the slot of the same name, where
// QFETCH and QTEST read the columns by name. The entry test hands its validator a prefix, while
// the check and address field tests depend on the globally selected network, so they select it
// before creating anything that reads it. The declaration here lets a validator state travel in a
// table column.
Q_DECLARE_METATYPE(QValidator::State)

class CorvaneAddressValidatorTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after every test function and, for table tests, after every row. The
    // selected network and the address encoding are global, so without this reset a row for
    // regtest with cash addresses would leak into whatever runs next.
    void cleanup()
    {
        SelectParams("main");
        GetConfig().SetCashAddrEncoding(false);
    }

    void entry_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("corrected");
        QTest::addColumn<QValidator::State>("state");
        // Only the empty text expects a third state, Intermediate, which is why that row spells it
        // out.
        const QValidator::State ok = QValidator::Acceptable, bad = QValidator::Invalid;
        const QString base58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
        const QString alphabet = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";

        QTest::newRow("empty") << "corvane"
                               << ""
                               << "" << QValidator::Intermediate;
        // Differs from the empty row: the text was not empty on arrival, so it is Acceptable
        // although cleaning leaves nothing. Judging emptiness after the cleaning would turn this
        // into Intermediate.
        QTest::newRow("a single blank") << "corvane"
                                        << " "
                                        << "" << ok;
        // Zero width space and U+FEFF are format characters in Unicode, not spaces, so a plain
        // whitespace test would leave these last two behind.
        QTest::newRow("only removable characters")
            << "corvane" << QString::fromUtf8("\t\n\r\v\f \u00a0\u0085\u2009\u3000\u200b\ufeff") << "" << ok;
        QTest::newRow("paste with blanks, break, zero width")
            << "corvane" << QString::fromUtf8("  1AbC\u200bde\nFg\ufeff  ") << "1AbCdeFg" << ok;
        QTest::newRow("every Base58 character") << "corvane" << base58 << base58 << ok;
        // 174 characters, far more than an address has: entry looks at characters and leaves
        // length to the check validator.
        QTest::newRow("Base58, any length") << "corvane" << base58 + base58 + base58 << base58 + base58 + base58 << ok;
        QTest::newRow("zero in Base58") << "corvane"
                                        << "1Ab0"
                                        << "1Ab0" << bad;
        QTest::newRow("capital I in Base58") << "corvane"
                                             << "1AbI"
                                             << "1AbI" << bad;
        QTest::newRow("capital O in Base58") << "corvane"
                                             << "1AbO"
                                             << "1AbO" << bad;
        QTest::newRow("small l in Base58") << "corvane"
                                           << "1Abl"
                                           << "1Abl" << bad;
        // Without a colon the text is held to Base58, and these seven letters all belong to it.
        // That is what lets a user type the prefix key by key before the colon arrives.
        QTest::newRow("beginning of the prefix") << "corvane"
                                                 << "corvane"
                                                 << "corvane" << ok;
        QTest::newRow("prefix and colon") << "corvane"
                                          << "corvane:"
                                          << "corvane:" << ok;
        // After the prefix a different set of 32 characters applies. It holds 0 and l, which
        // Base58 refuses in the rows above.
        QTest::newRow("cash address, every character") << "corvane"
                                                       << "corvane:" + alphabet << "corvane:" + alphabet << ok;
        // The capital O in the prefix is not a Base58 character, so this passes only if the prefix
        // is recognised regardless of case before the Base58 rule is applied.
        QTest::newRow("cash address, capitals")
            << "corvane"
            << "CORVANE:" + alphabet.toUpper() << "CORVANE:" + alphabet.toUpper() << ok;
        QTest::newRow("cash address, mixed case") << "corvane"
                                                  << "CorVane:QpZr0l"
                                                  << "CorVane:QpZr0l" << ok;
        QTest::newRow("cash address pasted with blanks")
            << "corvane" << QString::fromUtf8(" corvane:\u200bqpz r0\n") << "corvane:qpzr0" << ok;
        // The letter b is fine in Base58 but not in a cash address, so this row fails if the rule
        // does not switch at the colon. The same holds for i, o and 1 below.
        QTest::newRow("b after the prefix") << "corvane"
                                            << "corvane:qb"
                                            << "corvane:qb" << bad;
        QTest::newRow("i after the prefix") << "corvane"
                                            << "corvane:qi"
                                            << "corvane:qi" << bad;
        QTest::newRow("capital I after the prefix") << "corvane"
                                                    << "corvane:qI"
                                                    << "corvane:qI" << bad;
        QTest::newRow("o after the prefix") << "corvane"
                                            << "corvane:qo"
                                            << "corvane:qo" << bad;
        QTest::newRow("capital O after the prefix") << "corvane"
                                                    << "corvane:qO"
                                                    << "corvane:qO" << bad;
        QTest::newRow("1 after the prefix") << "corvane"
                                            << "corvane:q1"
                                            << "corvane:q1" << bad;
        QTest::newRow("second colon") << "corvane"
                                      << "corvane::"
                                      << "corvane::" << bad;
        // The letters of corvtest would pass as Base58; it is the colon after a prefix other than
        // the expected one that makes the text invalid.
        QTest::newRow("other network's prefix") << "corvane"
                                                << "corvtest:qq"
                                                << "corvtest:qq" << bad;
        QTest::newRow("own prefix on test") << "corvtest"
                                            << "corvtest:qq"
                                            << "corvtest:qq" << ok;
        QTest::newRow("own prefix on regtest") << "corvreg"
                                               << "CORVREG:qq"
                                               << "CORVREG:qq" << ok;
        // With no colon the Base58 rule holds, so "qq" alone would pass and the 0 is what gets
        // refused.
        QTest::newRow("cash payload without prefix") << "corvane"
                                                     << "qq0"
                                                     << "qq0" << bad;
        QTest::newRow("punctuation") << "corvane"
                                     << "1Ab-"
                                     << "1Ab-" << bad;
        QTest::newRow("non-ASCII letter") << "corvane" << QString::fromUtf8("1Abé") << QString::fromUtf8("1Abé") << bad;
        QTest::newRow("non-ASCII after the prefix")
            << "corvane" << QString::fromUtf8("corvane:qé") << QString::fromUtf8("corvane:qé") << bad;
        // U+FF21 looks like a capital A but is another character; it must be refused, neither
        // removed like a blank nor folded to the ASCII letter.
        QTest::newRow("fullwidth letter") << "corvane" << QString::fromUtf8("1Ａ") << QString::fromUtf8("1Ａ") << bad;
    }
    void entry()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, input);
        CorvaneAddressEntryValidator validator(prefix.toStdString(), nullptr);
        int pos = 0;
        // validate takes the text by reference and cleans it in place, so the comparison with the
        // corrected column must come after this call. In the Invalid rows that column equals the
        // input: a refused text stays as it was.
        QTEST(validator.validate(input, pos), "state");
        QTEST(input, "corrected");
    }

    void check_data()
    {
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        for (const char* pszNet : {"main", "test", "regtest"}) {
            const NetConfig base58(pszNet, false), cash(pszNet, true);
            // The foreign network is test for main, and main for both test and regtest. Wrapping
            // pszNet in std::string compares the characters; comparing it directly with the
            // literal would compare pointers.
            const QString strOther = NetConfig(std::string(pszNet) == "main" ? "test" : "main", false).address(0x44);
            const QString strOtherCash = NetConfig(std::string(pszNet) == "main" ? "test" : "main", true).address(0x44);
            QTest::addRow("%s key hash", pszNet) << pszNet << base58.address(0x44) << true;
            QTest::addRow("%s script hash", pszNet) << pszNet << base58.address(0x44, true) << true;
            QTest::addRow("%s cash address", pszNet) << pszNet << cash.address(0x44) << true;
            // Capitals are tried for the cash form only, since in Base58 a capital and a small
            // letter are different digits.
            QTest::addRow("%s cash address in capitals", pszNet) << pszNet << cash.address(0x44).toUpper() << true;
            QTest::addRow("%s another network's", pszNet) << pszNet << strOther << false;
            QTest::addRow("%s another network's cash address", pszNet) << pszNet << strOtherCash << false;
            QTest::addRow("%s wrong checksum", pszNet)
                << pszNet << qttest::SpoiltAddress(base58.address(0x44)) << false;
            QTest::addRow("%s wrong cash checksum", pszNet)
                << pszNet << qttest::SpoiltAddress(cash.address(0x44)) << false;
            // Invalid here, whereas the entry validator calls the empty text Intermediate: this
            // validator judges finished texts and has no state for unfinished ones.
            QTest::addRow("%s empty", pszNet) << pszNet << "" << false;
        }
    }
    void check()
    {
        QFETCH(QString, network);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // The validator is given no network, so the selection has to be in place before it judges.
        SelectParams(network.toStdString());
        CorvaneAddressCheckValidator validator(nullptr);
        QString input = text;
        int pos = 0;
        QCOMPARE(validator.validate(input, pos), valid ? QValidator::Acceptable : QValidator::Invalid);
        // Unlike the entry validator, this one must leave the text untouched.
        QCOMPARE(input, text);
    }

    // The set-up of an address field: a paste is cleaned, a refused keystroke is dropped, the field judges the whole
    // address, and the placeholder shows the network's example address.
    void addressWidget_data()
    {
        QTest::addColumn<QString>("network");
        QTest::addColumn<bool>("cashAddr");
        for (const char* pszNet : {"main", "test", "regtest"}) {
            QTest::addRow("%s, Base58", pszNet) << pszNet << false;
            QTest::addRow("%s, cash addresses", pszNet) << pszNet << true;
        }
    }
    void addressWidget()
    {
        QFETCH(QString, network);
        QFETCH(bool, cashAddr);
        SelectParams(network.toStdString());
        // Has to precede the set-up, because the example address in the placeholder depends on
        // both the network and the encoding.
        GetConfig().SetCashAddrEncoding(cashAddr);
        const NetConfig config(network.toStdString(), cashAddr);

        QWidget parent;
        // Owned by the parent widget, which deletes it when the test returns, also when a failed
        // comparison returns early.
        QValidatedLineEdit* field = new QValidatedLineEdit(&parent);
        GUIUtil::setupAddressWidget(field, &parent);
        QCOMPARE(parent.focusProxy(), field);
        QCOMPARE(field->font().family(), GUIUtil::fixedPitchFont().family());
        QVERIFY(qobject_cast<const CorvaneAddressEntryValidator*>(field->validator()));
        QCOMPARE(field->validator()->parent(), &parent);
        const QString strExample = QString::fromStdString(GUIUtil::DummyAddress(Params(), GetConfig()));
        QCOMPARE(field->placeholderText(), "Enter a Corvane address (e.g. " + strExample + ")");

        const QString strAddress = config.address(0x55);
        // Inserting goes through the field's validator as a paste does, so the blanks, the zero
        // width space and the line break must be gone from the text.
        field->insert(QString::fromUtf8(" \u200b") + strAddress + "\n ");
        QCOMPARE(field->text(), strAddress);
        QVERIFY(field->isValid());

        field->clear();
        // The spoilt address still consists of permitted characters, so entry lets it in and only
        // the judgement of the whole address can reject it.
        field->insert(qttest::SpoiltAddress(strAddress));
        field->setEnabled(true); // judges the text now, as leaving the field would
        QVERIFY(!field->isValid());

        // Typing: a character no address of the network can hold is refused, the rest is taken.
        field->clear();
        const QString strPrefix = QString::fromStdString(Params().CashAddrPrefix());
        // With cash addresses, b and i are dropped after "q0". In Base58, "1Ab0IlOc" loses 0, I, l
        // and O, and the final c shows that typing goes on after a refusal.
        QTest::keyClicks(field, cashAddr ? strPrefix + ":q0bi" : "1Ab0IlOc");
        QCOMPARE(field->text(), cashAddr ? strPrefix + ":q0" : QString("1Abc"));
    }

    void amountWidget()
    {
        QWidget parent;
        QLineEdit* field = new QLineEdit(&parent);
        GUIUtil::setupAmountWidget(field, &parent);
        const QDoubleValidator* validator = qobject_cast<const QDoubleValidator*>(field->validator());
        // The cast yields null if the validator is missing or of another type; stopping here keeps
        // the lines below from dereferencing it.
        QVERIFY(validator);
        QCOMPARE(validator->parent(), &parent);
        QCOMPARE(validator->decimals(), 8);
        QCOMPARE(validator->bottom(), 0.0);
        QCOMPARE(field->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    }
};

// A Q_OBJECT class defined in a source file needs its moc output included after the class, as the
// next include does.
CORVANE_QT_TEST(CorvaneAddressValidatorTests)

#include "corvaneaddressvalidator_tests.moc"
