// The details page of a transaction: markup in labels, notes and messages shows as text, and the pages of a
// received payment, a payment to ourselves and a coinstake list what they should.
#include "qt/models/transactiondesc.h"

#include "qt/models/transactionrecord.h"
#include "qt/util/corvaneunits.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/wallettxfixture.h"

#include <QTest>

using namespace qttest;

namespace {

interfaces::WalletTxDetails Details(const interfaces::WalletTx& wtx, int nDepth)
{
    interfaces::WalletTxDetails details;
    details.wtx = wtx;
    details.status = MakeStatus(wtx, nDepth);
    details.fInMempool = nDepth == 0;
    for (ownershiptype mine : wtx.vInputIsMine)
        details.vInputDebit.push_back(mine != MINE_NONE ? COIN_C : 0);
    for (size_t i = 0; i < wtx.tx.vout.size(); i++)
        details.vOutputCredit.push_back(wtx.vOutputs[i].isMine != MINE_NONE ? wtx.tx.vout[i].nValue : 0);
    details.nCoinMaturity = 500;
    details.strTx = "CTransaction(...)";
    return details;
}

QString Html(const interfaces::WalletTxDetails& details, int nRow = 0)
{
    const QList<TransactionRecord> rows = TransactionRecord::decomposeTransaction(details.wtx);
    return TransactionDesc::toHTML(details, rows.value(nRow, TransactionRecord(details.wtx.tx.GetHash(), 0)),
                                   CorvaneUnits::CORV);
}

QString Amount(CAmount n, bool fPlus = false)
{
    return CorvaneUnits::formatHtmlWithUnit(CorvaneUnits::CORV, n, fPlus, CorvaneUnits::StandardSeparators);
}

} // namespace

class TransactionDescTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A label written through a payment URI, a sender's note and messages that hold markup show as text.
    void markupShowsAsText()
    {
        interfaces::WalletTx wtx =
            MakeWalletTx(1, TxKind::Normal, {MINE_NONE}, {{2 * COIN_C, MINE_SPENDABLE, "addrR"}}, 0, 2 * COIN_C);
        wtx.mapValue["message"] = "<b>x</b>\nline two";
        wtx.mapValue["comment"] = "<script>alert(1)</script>";
        interfaces::WalletTxDetails details = Details(wtx, 3);
        details.mapBookLabels["addrR"] = "<b>x</b>";
        details.isRowAddressMine = MINE_SPENDABLE;
        details.vOrderForm = {{"Message", "<i>pay</i>"}};

        const QString html = Html(details);
        QVERIFY(!html.contains("<b>x</b>"));
        QVERIFY(!html.contains("<script>"));
        QVERIFY(!html.contains("<i>pay</i>"));
        QVERIFY(html.contains("<b>To:</b> addrR (own address, label: &lt;b&gt;x&lt;/b&gt;)<br>"));
        QVERIFY(html.contains("<br><b>Message:</b><br>&lt;b&gt;x&lt;/b&gt;<br>\nline two<br>"));
        QVERIFY(html.contains("&lt;script&gt;alert(1)&lt;/script&gt;"));
        QVERIFY(html.contains("&lt;i&gt;pay&lt;/i&gt;"));

        // And a sender's note that holds markup.
        wtx.mapValue["from"] = "<a href='x'>Mallory</a>";
        details = Details(wtx, 3);
        QVERIFY(Html(details).contains("<b>From:</b> &lt;a href='x'&gt;Mallory&lt;/a&gt;<br>"));
    }

    void receivedPayment()
    {
        const interfaces::WalletTx wtx =
            MakeWalletTx(2, TxKind::Normal, {MINE_NONE}, {{2 * COIN_C, MINE_SPENDABLE, "addrR"}}, 0, 2 * COIN_C);
        interfaces::WalletTxDetails details = Details(wtx, 3);
        details.status.nRequestCount = 3;
        details.mapBookLabels["addrR"] = "";
        details.isRowAddressMine = MINE_SPENDABLE;
        const QString html = Html(details);
        QVERIFY(html.startsWith("<html><font face='verdana, arial, helvetica, sans-serif'><b>Status:</b> "
                                "3/unconfirmed, broadcast through 3 node(s)<br>"));
        QVERIFY(html.contains("<b>From:</b> unknown<br><b>To:</b> addrR (own address)<br>"));
        QVERIFY(html.contains("<b>Credit:</b> " + Amount(2 * COIN_C) + "<br>"));
        QVERIFY(html.contains("<b>Net amount:</b> " + Amount(2 * COIN_C, true) + "<br>"));
        QVERIFY(html.contains("<b>Transaction ID:</b> " + QString::fromStdString(wtx.tx.GetHash().ToString())));
        QVERIFY(html.contains("<b>Output index:</b> 0<br>"));
        QVERIFY(!html.contains("Debug information"));
        QVERIFY(html.endsWith("<b>Output index:</b> 0<br></font></html>"));

        // In the pool, abandoned; and offline once unrequested for more than two minutes.
        details.status.nDepth = 0;
        details.status.fAbandoned = true;
        details.fInMempool = true;
        QVERIFY(Html(details).contains("<b>Status:</b> 0/unconfirmed, in memory pool, abandoned, broadcast"));
        details.status.nRequestCount = 0;
        details.status.nAdjustedTime = details.status.nTimeReceived + 121;
        QVERIFY(Html(details).contains("<b>Status:</b> 0/offline, has not been successfully broadcast yet<br>"));
        details.status.nRequestCount = -1;
        details.status.nDepth = 10;
        QVERIFY(Html(details).contains("<b>Status:</b> 10 confirmations<br>"));
    }

    // Only what did not come back as change is listed, then the totals and the fee.
    void paymentToSelf()
    {
        const interfaces::WalletTx wtx = [] {
            interfaces::WalletTx w =
                MakeWalletTx(3, TxKind::Normal, {MINE_SPENDABLE},
                             {{5 * COIN_C, MINE_SPENDABLE, "addrSelf"}, {4 * COIN_C, MINE_SPENDABLE, "addrChange"}},
                             10 * COIN_C, 9 * COIN_C);
            w.nChange = 4 * COIN_C;
            return w;
        }();
        interfaces::WalletTxDetails details = Details(wtx, 12);
        details.mapBookLabels["addrSelf"] = "Mine";
        const QString html = Html(details);
        // Both outputs are ours and spendable, and so was the input: neither is listed.
        QVERIFY(!html.contains("addrChange"));
        QVERIFY(!html.contains("<b>To:</b>"));
        QVERIFY(html.contains("<b>Total debit:</b> " + Amount(-5 * COIN_C) + "<br><b>Total credit:</b> " +
                              Amount(5 * COIN_C) + "<br><b>Transaction fee:</b> " + Amount(-1 * COIN_C) + "<br>"));
        QVERIFY(html.contains("<b>Net amount:</b> " + Amount(-1 * COIN_C, true)));

        // A watch-only output of a payment from us is listed, with its label.
        interfaces::WalletTx wtxWatch = MakeWalletTx(
            4, TxKind::Normal, {MINE_SPENDABLE}, {{5 * COIN_C, MINE_WATCH_SOLVABLE, "addrW"}}, 6 * COIN_C, 5 * COIN_C);
        details = Details(wtxWatch, 12);
        details.mapBookLabels["addrW"] = "Cold & safe";
        const QString htmlWatch = Html(details);
        QVERIFY(htmlWatch.contains("<b>To:</b> Cold &amp; safe addrW (watch-only)<br><b>Debit:</b> " +
                                   Amount(-5 * COIN_C) + "<br><b>Credit:</b> " + Amount(5 * COIN_C) + "<br>"));
    }

    // An immature coinstake, credit still 0: no source line, its own outputs skipped as change, no fee, a
    // negative net amount; a coinbase shows when it matures and the maturity notice.
    void generatedCoins()
    {
        const interfaces::WalletTx wtxStake = MakeWalletTx(5, TxKind::CoinStake, {MINE_SPENDABLE},
                                                           {{11 * COIN_C, MINE_SPENDABLE, "addrS"}}, 10 * COIN_C, 0);
        QVERIFY(wtxStake.tx.IsCoinStake());
        const QString html = Html(Details(wtxStake, 3));
        QVERIFY(!html.contains("Source"));
        QVERIFY(!html.contains("addrS"));
        // The empty marker output is the one debit line; the outputs not all being ours, no totals follow.
        QVERIFY(html.contains("<b>Debit:</b> " + Amount(0) + "<br><b>Net amount:</b> " + Amount(-10 * COIN_C, true)));
        QVERIFY(!html.contains("Transaction fee"));

        const interfaces::WalletTx wtxBase =
            MakeWalletTx(6, TxKind::CoinBase, {}, {{50 * COIN_C, MINE_SPENDABLE, "addrM"}}, 0, 0);
        interfaces::WalletTxDetails details = Details(wtxBase, 3);
        details.status.nBlocksToMaturity = 498;
        QString htmlBase = Html(details);
        QVERIFY(htmlBase.contains("<b>Source:</b> Generated<br>"));
        QVERIFY(htmlBase.contains("<b>Credit:</b> " + Amount(50 * COIN_C) + " (matures in 498 more block(s))<br>"));
        QVERIFY(htmlBase.contains("Generated coins must mature 501 blocks before they can be spent."));
        details.status.nDepth = 0;
        QVERIFY(Html(details).contains("<b>Credit:</b> (not accepted)<br>"));
    }
};

CORVANE_QT_TEST(TransactionDescTests)
#include "transactiondesc_tests.moc"
