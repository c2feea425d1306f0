// The send page's outcome table: the words, style and argument of each status of preparing or committing a payment.
#include "qt/pages/sendcoinsresult.h"

#include "test/qt/qttest_registry.h"

#include <QTest>

namespace {

// Checks the lookup that turns a payment status into a message text, a style and the kind of
// figure the text needs. The data function fills a table of expectations, and Qt Test runs the
// check once for each row, fetching the columns by name. An empty expected text stands for a
// status without an entry, for which the lookup must return null. Other rows compare the entry
// field by field.
const unsigned int MSG_WARNING_STYLE = 0x10000401;
const unsigned int MSG_ERROR_STYLE = 0x10000402;

} // namespace

class SendCoinsResultTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every outcome's words, style and the figure its %1 takes; SendOk and unknown outcomes have none.
    void outcomeMessages_data()
    {
        // Names and types here must agree with the QFETCH calls in outcomeMessages, and their
        // order with the values that row streams in; Qt Test checks both only at run time.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<unsigned int>("style");
        QTest::addColumn<int>("argument");
        // Casts both enums to int to match the int columns, which spares registering them as Qt
        // metatypes.
        const auto row = [](const char* name, WalletModel::SendCoinsStatus status, const char* text, unsigned int style,
                            SendCoinsResultText::Argument argument) {
            QTest::newRow(name) << int(status) << QString(text) << style << int(argument);
        };
        // With an empty text the check ends at the null lookup, so the 0 and NoArgument given here
        // are not compared.
        row("ok", WalletModel::SendOk, "", 0, SendCoinsResultText::NoArgument);
        row("amount", WalletModel::BadAmount, "The amount to pay must be larger than 0.", MSG_WARNING_STYLE,
            SendCoinsResultText::NoArgument);
        row("address", WalletModel::BadAddress, "The recipient address is not valid. Please recheck.",
            MSG_WARNING_STYLE, SendCoinsResultText::NoArgument);
        row("balance", WalletModel::OverBalance, "The amount exceeds your balance.", MSG_WARNING_STYLE,
            SendCoinsResultText::NoArgument);
        // The %1 stays in the expected text because the table holds the unfilled template;
        // FeeArgument says which figure belongs there.
        row("balance with fee", WalletModel::OverBalanceWithFee,
            "The total exceeds your balance when the %1 transaction fee is included.", MSG_WARNING_STYLE,
            SendCoinsResultText::FeeArgument);
        row("repeated", WalletModel::RepeatedAddress,
            "Duplicate address found: addresses should only be used once each.", MSG_WARNING_STYLE,
            SendCoinsResultText::NoArgument);
        row("create", WalletModel::CreateFailed, "Transaction creation failed!", MSG_ERROR_STYLE,
            SendCoinsResultText::NoArgument);
        row("commit", WalletModel::CommitRejected,
            "The transaction was rejected! This might happen if some of the coins in your wallet were already spent, "
            "such as if you used a copy of wallet.dat and coins were spent in the copy but not marked as spent here.",
            MSG_ERROR_STYLE, SendCoinsResultText::NoArgument);
        // Same placeholder as the fee row above but another figure, so mixing up the two arguments
        // would fail here even with the right words.
        row("fee too high", WalletModel::FeeTooHigh, "A fee higher than %1 is considered an absurdly high fee.",
            MSG_WARNING_STYLE, SendCoinsResultText::MaxFeeArgument);
        row("expired", WalletModel::RequestExpired, "Payment request expired.", MSG_ERROR_STYLE,
            SendCoinsResultText::NoArgument);
        // A value without a row of its own in the table, cast to the enum, must give null and not
        // some neighbouring entry.
        row("unknown", WalletModel::SendCoinsStatus(42), "", 0, SendCoinsResultText::NoArgument);
    }
    void outcomeMessages()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(unsigned int, style);
        QFETCH(int, argument);
        const SendCoinsResultText* entry = FindSendCoinsResultText(WalletModel::SendCoinsStatus(status));
        if (text.isEmpty()) {
            QVERIFY(!entry);
            // Ends the row here, since there is no entry to read from.
            return;
        }
        // On failure QVERIFY returns from the method, so the comparisons below do not dereference
        // null.
        QVERIFY(entry);
        QCOMPARE(QString(entry->text), text);
        QCOMPARE(entry->style, style);
        QCOMPARE(int(entry->argument), argument);
    }
};

CORVANE_QT_TEST(SendCoinsResultTests)

#include "sendcoinsresult_tests.moc"
