// Payment URIs both ways on the three networks with either address form, the example address of the address fields
// and the dust test at the node's relay fee.
#include "qt/models/paymenturi.h"

#include "test/qt/fakenode.h"
#include "test/qt/netconfig.h"
#include "test/qt/qttest_registry.h"

#include <QTest>
#include <QUrl>

using qttest::NetConfig;

namespace {

// What a failed parse must leave behind: every field set, so that a partial write shows.
SendCoinsRecipient OldRecord()
{
    // The values differ from field to field, so a field written with another one's text shows too.
    // parse() calls this twice, once to fill the record and once for the comparison, so it must
    // return the same contents on both calls.
    SendCoinsRecipient old("old-address", "old label", 42, "old message");
    old.authenticatedMerchant = "old merchant";
    old.fSubtractFeeFromAmount = true;
    old.nVersion = 7;
    return old;
}

// QCOMPARE returns from the function it stands in, so on a mismatch this helper ends early and
// marks the test as failed, but the calling test runs on. The first argument is reported as the
// actual value, the second as the expected one.
void CompareRecords(const SendCoinsRecipient& a, const SendCoinsRecipient& b)
{
    // Comparing field by field makes a failure name the field. A field added to SendCoinsRecipient
    // is covered by the failure rows of parse() once it is set in OldRecord() and compared here.
    QCOMPARE(a.address, b.address);
    QCOMPARE(a.label, b.label);
    QCOMPARE(a.amount, b.amount);
    QCOMPARE(a.message, b.message);
    QCOMPARE(a.authenticatedMerchant, b.authenticatedMerchant);
    QCOMPARE(a.fSubtractFeeFromAmount, b.fSubtractFeeFromAmount);
    QCOMPARE(a.nVersion, b.nVersion);
}

} // namespace

// Tests of writing, reading and checking payment data, driven by tables: Qt Test runs a slot such
// as format() once for each row of format_data(). A row names a network and an address form where
// they matter, and the slot builds its own NetConfig from them. The selected network and the
// address encoding are global, so cleanup() resets both between rows.
class PaymentURITests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SelectParams("main"); }
    // Qt Test calls this after each row, a failed one included. dummyAddress() selects the row's
    // network globally, and without the reset the isDust() rows, which pass no network along,
    // would be decoded under whichever network came last.
    void cleanup()
    {
        SelectParams("main");
        GetConfig().SetCashAddrEncoding(false);
    }

    // With Base58 the expected scheme is the same on all three networks; with cash addresses it
    // follows the network. roundTrip() and dummyAddress() reuse these rows for the network and
    // form and leave the scheme column unread, so a row added here runs in three tests.
    void scheme_data()
    {
        QTest::addColumn<QString>("network");
        QTest::addColumn<bool>("cashAddr");
        QTest::addColumn<QString>("scheme");
        QTest::newRow("main, cash addresses") << "main" << true << "corvane";
        QTest::newRow("main, Base58") << "main" << false << "corvane";
        QTest::newRow("test, cash addresses") << "test" << true << "corvtest";
        QTest::newRow("test, Base58") << "test" << false << "corvane";
        QTest::newRow("regtest, cash addresses") << "regtest" << true << "corvreg";
        QTest::newRow("regtest, Base58") << "regtest" << false << "corvane";
    }
    void scheme()
    {
        QFETCH(QString, network);
        QFETCH(bool, cashAddr);
        const NetConfig config(network.toStdString(), cashAddr);
        // QTEST compares with the named column of the current row. The overload taking parameters
        // and a flag and the one taking just a config must give the same scheme.
        QTEST(GUIUtil::corvaneURIScheme(config.GetChainParams(), cashAddr), "scheme");
        QTEST(GUIUtil::corvaneURIScheme(config), "scheme");
    }

    // Amounts are in the smallest unit, 100,000,000 to the coin, and are written with eight
    // decimals: 150000000 becomes 1.50000000. A zero amount, an empty label and an empty message
    // are left out.
    void format_data()
    {
        QTest::addColumn<QString>("network");
        QTest::addColumn<bool>("cashAddr");
        QTest::addColumn<qlonglong>("amount");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("query"); // what follows the scheme, the colon and the address
        // The & inside the label has to become %26, or a reader would end the label at "a b" and
        // start a new item with "c".
        QTest::newRow("amount and label") << "main" << false << 150000000LL << "a b&c"
                                          << ""
                                          << "?amount=1.50000000&label=a%20b%26c";
        // With no items the question mark is left out too.
        QTest::newRow("nothing to add") << "main" << false << 0LL << ""
                                        << ""
                                        << "";
        // The first item present takes the question mark, whichever it is, and later ones take an
        // ampersand.
        QTest::newRow("message only") << "main" << false << 0LL << ""
                                      << "thanks!"
                                      << "?message=thanks%21";
        QTest::newRow("label and message") << "main" << false << 0LL << "x"
                                           << "y z"
                                           << "?label=x&message=y%20z";
        // The smallest amount must come out in plain decimals, not rounded to zero or written with
        // an exponent.
        QTest::newRow("amount and message") << "main" << false << 1LL << ""
                                            << "m"
                                            << "?amount=0.00000001&message=m";
        QTest::newRow("all three in order") << "test" << false << 5LL << "l"
                                            << "m"
                                            << "?amount=0.00000005&label=l&message=m";
        // 1234567890123456 units are 12345678.90123456 coins: all sixteen digits survive, with no
        // thousands separators for a parser to trip over.
        QTest::newRow("large amount ungrouped") << "main" << false << 1234567890123456LL << ""
                                                << ""
                                                << "?amount=12345678.90123456";
        // The letters, digits and -._~ stay as they are. The ë is encoded byte by byte from its
        // UTF-8 form, C3 AB, and the / ? = that could be taken for URI syntax are escaped.
        QTest::newRow("unreserved stay, UTF-8 is encoded")
            << "main" << false << 0LL << QString::fromUtf8("-._~ Zoë/?=") << ""
            << "?label=-._~%20Zo%C3%AB%2F%3F%3D";
        QTest::newRow("cash address, test") << "test" << true << 150000000LL << ""
                                            << ""
                                            << "?amount=1.50000000";
        QTest::newRow("cash address, regtest") << "regtest" << true << 0LL << ""
                                               << "m"
                                               << "?message=m";
    }
    void format()
    {
        QFETCH(QString, network);
        QFETCH(bool, cashAddr);
        QFETCH(qlonglong, amount);
        QFETCH(QString, label);
        QFETCH(QString, message);
        QFETCH(QString, query);
        const NetConfig config(network.toStdString(), cashAddr);
        const SendCoinsRecipient info(config.address(0x11), label, amount, message);
        // A cash address brings its own scheme and colon.
        const QString strStart = cashAddr ? info.address : "corvane:" + info.address;
        // The expected text relies on the address carrying its scheme; this check fails first if
        // it does not.
        if (cashAddr) QVERIFY(info.address.startsWith(GUIUtil::corvaneURIScheme(config) + ":"));
        // The whole text is compared, so the order of the items and the capital hex digits of the
        // escapes count as well.
        QCOMPARE(GUIUtil::formatCorvaneURI(config, info), strStart + query);
    }

    // Each row gives the scheme the parser is told to accept, the text, the answer, and the four
    // fields a successful parse must set. Several rows succeed with an address that could not be
    // paid to, since the parser splits the text and leaves checking the address to others.
    void parse_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("label");
        QTest::addColumn<qlonglong>("amount");
        QTest::addColumn<QString>("message");
        const QString addr = NetConfig("main", false).address(0x11);
        const QString cash = NetConfig("test", true).address(0x11); // "corvtest:..."
        // The payload without its prefix, for building the "://" form below. For "corvtest:..."
        // the colon is at position 8, so the text from position 9 on is taken.
        const QString cashPayload = cash.mid(cash.indexOf(':') + 1);

        QTest::newRow("address only") << "corvane"
                                      << "corvane:" + addr << true << addr << "" << 0LL << "";
        // An amount may have fewer than eight decimals: 1.5 is read as 150000000, although the
        // formatter writes 1.50000000.
        QTest::newRow("all items") << "corvane"
                                   << "corvane:" + addr + "?amount=1.5&label=Wiki%20Pedia&message=for%20the%20tea"
                                   << true << addr << "Wiki Pedia" << 150000000LL << "for the tea";
        QTest::newRow("two slashes") << "corvane"
                                     << "corvane://" + addr << true << addr << "" << 0LL << "";
        QTest::newRow("two slashes, capitals") << "corvane"
                                               << "CORVANE://" + addr << true << addr << "" << 0LL << "";
        // The slash before the question mark is dropped from the address, and the scheme matches
        // in any case while the address keeps its own.
        QTest::newRow("two slashes, mixed case, trailing slash")
            << "corvane"
            << "CorVane://" + addr + "/?amount=2" << true << addr << "" << 200000000LL << "";
        QTest::newRow("capital scheme") << "corvane"
                                        << "CORVANE:" + addr << true << addr << "" << 0LL << "";
        QTest::newRow("one trailing slash dropped") << "corvane"
                                                    << "corvane:" + addr + "/" << true << addr << "" << 0LL << "";
        QTest::newRow("only one trailing slash dropped") << "corvane"
                                                         << "corvane:" + addr + "//" << true << addr + "/"
                                                         << "" << 0LL << "";
        // The "req-" mark on a known key changes nothing: the item is read like the plain one.
        QTest::newRow("req-label") << "corvane"
                                   << "corvane:" + addr + "?req-label=shop" << true << addr << "shop" << 0LL << "";
        QTest::newRow("req-message") << "corvane"
                                     << "corvane:" + addr + "?req-message=hi" << true << addr << "" << 0LL << "hi";
        // An empty amount counts as zero and is accepted, unlike text that is no number, which is
        // refused below.
        QTest::newRow("req-amount empty") << "corvane"
                                          << "corvane:" + addr + "?req-amount=" << true << addr << "" << 0LL << "";
        QTest::newRow("amount empty") << "corvane"
                                      << "corvane:" + addr + "?amount=&label=x" << true << addr << "x" << 0LL << "";
        QTest::newRow("req-amount") << "corvane"
                                    << "corvane:" + addr + "?req-amount=0.5" << true << addr << "" << 50000000LL << "";
        // Keys are case-sensitive: "Label" is not the label, so that field stays empty, and
        // "REQ-x" does not count as a required item, so the URI is not refused.
        QTest::newRow("unknown items ignored")
            << "corvane"
            << "corvane:" + addr + "?other=1&r=https://example.invalid/x&Label=y&REQ-x=1" << true << addr << "" << 0LL
            << "";
        // Every percent-encoded character of a value is decoded, the sub-delimiters ' and , too.
        QTest::newRow("query value decoding") << "corvane"
                                              << "corvane:" + addr + "?label=Zo%C3%AB%20%26%20Co&message=it%27s%2C%20ok"
                                              << true << addr << QString::fromUtf8("Zoë & Co") << 0LL << "it's, ok";
        QTest::newRow("repeated key, last wins")
            << "corvane"
            << "corvane:" + addr + "?label=a&label=b" << true << addr << "b" << 0LL << "";
        QTest::newRow("empty address") << "corvane"
                                       << "corvane:?amount=1" << true << ""
                                       << "" << 100000000LL << "";
        QTest::newRow("cash address keeps its prefix")
            << "corvtest" << cash + "?label=x" << true << cash << "x" << 0LL << "";
        // The slashes go and the prefix is put back with a single colon, giving the same address
        // as the usual form.
        QTest::newRow("cash address with two slashes")
            << "corvtest"
            << "corvtest://" + cashPayload << true << cash << "" << 0LL << "";
        // Failures: the record keeps its old contents, so a row names no fields.
        const auto refused = [](const char* name, const QString& scheme, const QString& uri) {
            QTest::newRow(name) << scheme << uri << false << ""
                                << "" << 0LL << "";
        };
        // The known label comes before the unknown required item, so a parser that wrote fields as
        // it read them would leave "x" in the record and fail the comparison with the old
        // contents.
        refused("req-other", "corvane", "corvane:" + addr + "?label=x&req-other=1");
        refused("amount abc", "corvane", "corvane:" + addr + "?amount=abc");
        // A ninth decimal is finer than the smallest unit; the URI is refused and not rounded.
        refused("nine decimals", "corvane", "corvane:" + addr + "?amount=0.123456789");
        refused("req-amount abc", "corvane", "corvane:" + addr + "?req-amount=abc");
        refused("other scheme", "corvane", "bitcoin:" + addr);
        refused("test cash address under the plain scheme", "corvane", cash);
        refused("no scheme", "corvane", addr);
        refused("not a URL", "corvane", "corv ane:" + addr);
    }
    void parse()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, uri);
        QFETCH(bool, ok);
        SendCoinsRecipient rv = OldRecord();
        QCOMPARE(GUIUtil::parseCorvaneURI(scheme, uri, &rv), ok);
        if (!ok) {
            CompareRecords(rv, OldRecord());
        } else {
            // QTEST reads the expected value from the column of that name. The amount is cast
            // because both sides must have the same type and the column holds qlonglong.
            QTEST(rv.address, "address");
            QTEST(rv.label, "label");
            QTEST(qlonglong(rv.amount), "amount");
            QTEST(rv.message, "message");
            // The rest is a fresh record's.
            CompareRecords(rv, SendCoinsRecipient(rv.address, rv.label, rv.amount, rv.message));
        }
        // Without a record only the answer counts; the URL form gives the same answer for text without "//".
        QCOMPARE(GUIUtil::parseCorvaneURI(scheme, uri, nullptr), ok);
        // QUrl takes what follows "://" as a host name and changes its case, which Base58 text
        // does not survive. The test looks at the whole text, so the row with an https link in its
        // query is left out here too.
        if (!uri.contains("://"))
            QCOMPARE(GUIUtil::parseCorvaneURI(scheme, QUrl(uri, QUrl::TolerantMode), nullptr), ok);
    }

    // What one side writes the other reads, on every network and in both forms.
    void roundTrip_data() { scheme_data(); }
    void roundTrip()
    {
        QFETCH(QString, network);
        QFETCH(bool, cashAddr);
        const NetConfig config(network.toStdString(), cashAddr);
        // The texts hold characters with a meaning in a query: an unescaped & would split the
        // label, # would cut off the message, and + could come back as a space. The amount,
        // 1.23456789 coins, uses all eight decimals, so rounding would show.
        const SendCoinsRecipient info(config.address(0x22), QString::fromUtf8("Zoë's & shop, 50%"), 123456789,
                                      "order 12; a+b=c #1");
        SendCoinsRecipient rv;
        QVERIFY(
            GUIUtil::parseCorvaneURI(GUIUtil::corvaneURIScheme(config), GUIUtil::formatCorvaneURI(config, info), &rv));
        QCOMPARE(rv.address, info.address);
        QCOMPARE(rv.label, info.label);
        QCOMPARE(rv.amount, info.amount);
        QCOMPARE(rv.message, info.message);
    }

    void dummyAddress_data() { scheme_data(); }
    void dummyAddress()
    {
        QFETCH(QString, network);
        QFETCH(bool, cashAddr);
        // IsValidDestinationString() below gets no network, so the row's network has to be the
        // selected one for its answer to mean anything.
        SelectParams(network.toStdString());
        const NetConfig config(network.toStdString(), cashAddr);
        const std::string strDummy = GUIUtil::DummyAddress(config.GetChainParams(), config);
        // The example key, encoded in the form the user sees, with its last two characters swapped.
        const std::string strExample = EncodeDestination(
            CKeyID(uint160(std::vector<unsigned char>{0xeb, 0x15, 0x23, 0x1d, 0xfc, 0xeb, 0x60, 0x92, 0x58, 0x86,
                                                      0xb6, 0x7d, 0x06, 0x52, 0x99, 0x92, 0x59, 0x15, 0xae, 0xb1})),
            config.GetChainParams(), config);
        // back() below must not be called on an empty string.
        QVERIFY(!strExample.empty());
        // Swapping two equal characters would leave the address valid, so in that case an empty
        // text is expected in place of an example.
        if (strExample.back() == strExample[strExample.size() - 2]) {
            QCOMPARE(strDummy, std::string());
        } else {
            QCOMPARE(QString::fromStdString(strDummy), qttest::SpoiltAddress(QString::fromStdString(strExample)));
            QVERIFY(!IsValidDestinationString(strDummy));
        }
    }

    // The rows come in pairs around a threshold: one unit below it is dust, the threshold itself
    // is not. At 10000 per 1000 bytes a key hash output gives 182 bytes, a fee of 1820, and three
    // times that is 5460.
    void isDust_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<qlonglong>("feePerK");
        QTest::addColumn<qlonglong>("amount");
        QTest::addColumn<bool>("dust");
        const NetConfig base58("main", false), cash("main", true);
        const QString keyHash = base58.address(0x33), scriptHash = base58.address(0x33, true);
        // Three times the fee of the output and the 148 bytes that would spend it: 34 + 148 for a key hash.
        QTest::newRow("key hash below") << keyHash << 10000LL << 5459LL << true;
        QTest::newRow("key hash at the threshold") << keyHash << 10000LL << 5460LL << false;
        // The same key hash in the other address form makes the same output, so the threshold does
        // not move.
        QTest::newRow("cash-address key hash below") << cash.address(0x33) << 10000LL << 5459LL << true;
        QTest::newRow("cash-address key hash at") << cash.address(0x33) << 10000LL << 5460LL << false;
        // A script hash output is two bytes smaller: 32 + 148 = 180 bytes, a fee of 1800 and a
        // threshold of 5400.
        QTest::newRow("script hash below") << scriptHash << 10000LL << 5399LL << true;
        QTest::newRow("script hash at the threshold") << scriptHash << 10000LL << 5400LL << false;
        QTest::newRow("twice the fee") << keyHash << 20000LL << 10919LL << true;
        QTest::newRow("twice the fee, at") << keyHash << 20000LL << 10920LL << false;
        // Without a relay fee the threshold is zero, and even a single unit is not below it.
        QTest::newRow("no relay fee") << keyHash << 0LL << 1LL << false;
        // A text that decodes to nothing is measured as an output with an empty script: 9 + 148 bytes.
        QTest::newRow("no address below") << "nonsense" << 10000LL << 4709LL << true;
        QTest::newRow("no address at") << "nonsense" << 10000LL << 4710LL << false;
        QTest::newRow("other network's address") << NetConfig("test", false).address(0x33) << 10000LL << 4709LL << true;
    }
    void isDust()
    {
        QFETCH(QString, address);
        QFETCH(qlonglong, feePerK);
        QFETCH(qlonglong, amount);
        qttest::FakeNode node;
        // CFeeRate takes the fee for 1000 bytes. The node is made anew for each row, so no fee
        // carries over.
        node.minRelayFee = CFeeRate(feePerK);
        QTEST(GUIUtil::isDust(node, address, amount), "dust");
    }
};

// The class is declared in a .cpp file, so the moc output with its slot table has to be included
// below, after the class.
CORVANE_QT_TEST(PaymentURITests)

#include "paymenturi_tests.moc"
