/*
 * Builds the rich text of a transaction's details page from data gathered beforehand in a
 * WalletTxDetails. toHTML() joins the sections in page order; the sections share small helpers
 * that look up notes and labels, format amounts and write one labelled line. AmountsHTML() picks
 * how the money is told: generated coins, a net receipt, a payment from us, or a plain list of our
 * own debits and credits when some input is not ours. Text from outside has to be escaped before
 * it is joined to the page, since the helper that writes a line inserts its value as it stands.
 */
#include "qt/models/transactiondesc.h"

#include "qt/models/paymentrequestplus.h"
#include "qt/models/paymentserver.h"
#include "qt/models/transactionrecord.h"
#include "qt/util/corvaneunits.h"
#include "qt/util/guiutil.h"
#include "util/logging.h"

#include <QByteArray>

#include <algorithm>
#include <string>

namespace {

// Seconds after which a transaction no peer asked for is reported offline.
const int64_t OFFLINE_AFTER_SECONDS = 120;

// Gives the stored text unescaped, because callers also test it for emptiness and use it as an
// address book key; escape it before it goes on the page. A missing key and an empty note look the
// same to the caller.
std::string Note(const interfaces::WalletTx& wtx, const std::string& strKey)
{
    const auto it = wtx.mapValue.find(strKey);
    return it == wtx.mapValue.end() ? std::string() : it->second;
}

// The address book's label of an address, escaped; empty when the book has none (or an empty one).
QString BookLabel(const interfaces::WalletTxDetails& details, const std::string& strAddress)
{
    const auto it = details.mapBookLabels.find(strAddress);
    if (it == details.mapBookLabels.end() || it->second.empty()) return QString();
    return GUIUtil::HtmlEscape(it->second);
}

// The result is already HTML, so it must not be escaped again. With fPlus a positive amount gets a
// plus sign, which the net amount uses.
QString Amount(int unit, CAmount n, bool fPlus = false)
{
    return CorvaneUnits::formatHtmlWithUnit(unit, n, fPlus, CorvaneUnits::StandardSeparators);
}

// Neither argument is escaped here: a value may itself be markup, as the amounts are, so escaping
// plain text is the caller's part.
QString Line(const QString& label, const QString& value) { return "<b>" + label + ":</b> " + value + "<br>"; }

} // namespace

// The order of the tests decides which state wins: not final, then conflicted, then offline, then
// the confirmation count. A transaction that nobody requested can therefore read "0/offline"
// without reaching the memory pool or abandoned texts below.
QString TransactionDesc::FormatTxStatus(const interfaces::WalletTxDetails& details)
{
    const interfaces::WalletTxStatus& st = details.status;
    if (!st.fFinal) {
        // A lock time below the threshold is a block height, otherwise a Unix time. With lock time
        // 1000 at chain height 990 the text counts 10 more blocks.
        if (st.nLockTime < LOCKTIME_THRESHOLD) {
            return tr("Open for %n more block(s)", "", int(int64_t(st.nLockTime) - st.nChainHeight));
        }
        return tr("Open until %1").arg(GUIUtil::dateTimeStr(st.nLockTime));
    }
    const int nDepth = st.nDepth;
    // A negative depth counts the confirmations of the conflicting transaction: -3 is shown as 3.
    if (nDepth < 0) return tr("conflicted with a transaction with %1 confirmations").arg(-nDepth);
    // Exactly 120 seconds is not yet offline, 121 is. The request count must be exactly 0; a
    // negative one does not count as unrequested.
    if (st.nAdjustedTime - int64_t(st.nTimeReceived) > OFFLINE_AFTER_SECONDS && st.nRequestCount == 0) {
        return tr("%1/offline").arg(nDepth);
    }
    if (nDepth == 0) {
        QString str = tr("0/unconfirmed, %1").arg(details.fInMempool ? tr("in memory pool") : tr("not in memory pool"));
        if (st.fAbandoned) str += QString(", ") + tr("abandoned");
        return str;
    }
    if (nDepth < TransactionRecord::RecommendedConfirmations) return tr("%1/unconfirmed").arg(nDepth);
    return tr("%1 confirmations").arg(nDepth);
}

QString TransactionDesc::StatusHTML(const interfaces::WalletTxDetails& details)
{
    QString strHTML = "<b>" + tr("Status") + ":</b> " + FormatTxStatus(details);
    // A negative count adds nothing to the line, so only 0 claims that the broadcast has not
    // succeeded.
    const int nRequests = details.status.nRequestCount;
    if (nRequests == 0) {
        strHTML += tr(", has not been successfully broadcast yet");
    } else if (nRequests > 0) {
        strHTML += tr(", broadcast through %n node(s)", "", nRequests);
    }
    return strHTML + "<br>";
}

// The sender, and the receiver the sender wrote down.
QString TransactionDesc::PartiesHTML(const interfaces::WalletTxDetails& details, const TransactionRecord& rec)
{
    const interfaces::WalletTx& wtx = details.wtx;
    QString strHTML;
    const std::string strFrom = Note(wtx, "from");
    // The first match wins: generated coins have no sender to name, and a "from" note goes before
    // the guess made from a net credit to an address in the book.
    if (wtx.tx.IsCoinBase()) {
        strHTML += Line(tr("Source"), tr("Generated"));
    } else if (!strFrom.empty()) {
        // A "from" note is free text, unlike the translated words around it, so it is escaped
        // here.
        strHTML += Line(tr("From"), GUIUtil::HtmlEscape(strFrom));
    } else if (wtx.nCredit - wtx.nDebit > 0 && details.mapBookLabels.count(rec.address)) {
        // Credit to one of our book's addresses.
        strHTML += Line(tr("From"), tr("unknown"));
        strHTML += "<b>" + tr("To") + ":</b> " + GUIUtil::HtmlEscape(rec.address) + " (";
        strHTML += details.isRowAddressMine == MINE_SPENDABLE ? tr("own address") : tr("watch-only");
        const QString label = BookLabel(details, rec.address);
        // BookLabel() has already escaped the label; escaping it again would show the entities as
        // text.
        if (!label.isEmpty()) strHTML += ", " + tr("label") + ": " + label;
        strHTML += ")<br>";
    }

    // This stands outside the chain above, so a "to" note is shown whatever the sender line said.
    // PaymentHTML() leaves out its own receivers when this note exists.
    const std::string strTo = Note(wtx, "to");
    if (!strTo.empty()) {
        const QString label = BookLabel(details, strTo);
        strHTML += "<b>" + tr("To") + ":</b> " + (label.isEmpty() ? QString() : label + " ") +
                   GUIUtil::HtmlEscape(strTo) + "<br>";
    }
    return strHTML;
}

// What each of our inputs took and each of our outputs received.
QString TransactionDesc::OwnDebitsAndCreditsHTML(const interfaces::WalletTxDetails& details, int unit)
{
    const interfaces::WalletTx& wtx = details.wtx;
    QString strHTML;
    // vInputDebit runs parallel to vInputIsMine, and vOutputCredit to wtx.vOutputs: the same
    // position must mean the same input or output. Debits are negated for display, so a debit of
    // 50 reads as -50.
    for (size_t i = 0; i < wtx.vInputIsMine.size(); i++)
        if (wtx.vInputIsMine[i] != MINE_NONE) strHTML += Line(tr("Debit"), Amount(unit, -details.vInputDebit[i]));
    for (size_t i = 0; i < wtx.vOutputs.size(); i++)
        if (wtx.vOutputs[i].isMine != MINE_NONE) strHTML += Line(tr("Credit"), Amount(unit, details.vOutputCredit[i]));
    return strHTML;
}

// A payment from us: each output paid with its receiver, the totals and the fee.
QString TransactionDesc::PaymentHTML(const interfaces::WalletTxDetails& details, int unit, ownershiptype fromMe)
{
    const interfaces::WalletTx& wtx = details.wtx;
    const CTransaction& tx = wtx.tx;
    // PartiesHTML() has already printed the receiver from a "to" note, so naming it again per
    // output would repeat it.
    const bool fHasTo = !Note(wtx, "to").empty();
    // Ends as the lowest ownership among the outputs, so a single output that is not ours makes it
    // MINE_NONE and drops the totals below.
    ownershiptype toMe = MINE_SPENDABLE;
    for (const interfaces::WalletTxOutput& out : wtx.vOutputs)
        toMe = std::min(toMe, out.isMine);

    QString strHTML;
    if (fromMe & MINE_WATCH_ANY) strHTML += Line(tr("From"), tr("watch-only"));
    // tx.vout and wtx.vOutputs are read at the same position: the first holds the value, the
    // second whose output it is.
    for (size_t i = 0; i < tx.vout.size(); i++) {
        const interfaces::WalletTxOutput& out = wtx.vOutputs[i];
        const ownershiptype own = out.isMine;
        // Change of a payment from us.
        if (own == MINE_SPENDABLE && fromMe == MINE_SPENDABLE) continue;
        if (!fHasTo && out.fHasDestination) {
            const QString label = BookLabel(details, out.strAddress);
            strHTML += "<b>" + tr("To") + ":</b> " + (label.isEmpty() ? QString() : label + " ") +
                       GUIUtil::HtmlEscape(out.strAddress);
            // Reached with a spendable output only when the inputs are not all spendable, since
            // the change test above has skipped the other case.
            if (own == MINE_SPENDABLE) {
                strHTML += " (own address)";
            } else if (own & MINE_WATCH_ANY) {
                strHTML += " (watch-only)";
            }
            strHTML += "<br>";
        }
        // What is paid to an output leaves us as a debit; if the output is ours too, the same
        // value comes back as a credit on the next line.
        strHTML += Line(tr("Debit"), Amount(unit, -tx.vout[i].nValue));
        if (own != MINE_NONE) strHTML += Line(tr("Credit"), Amount(unit, tx.vout[i].nValue));
    }
    // Every output is ours: a payment to ourselves. With a credit of 90, of which 30 is change,
    // the totals are -60 and 60.
    if (toMe != MINE_NONE) {
        const CAmount nValue = wtx.nCredit - wtx.nChange;
        strHTML += Line(tr("Total debit"), Amount(unit, -nValue));
        strHTML += Line(tr("Total credit"), Amount(unit, nValue));
    }
    // This difference is the fee only because all inputs are ours, which AmountsHTML() checks
    // before calling. Inputs of 500 and outputs of 490 show a fee of -10; a difference of 0 or
    // less shows no line.
    const CAmount nFee = wtx.nDebit - tx.GetValueOut();
    if (nFee > 0) strHTML += Line(tr("Transaction fee"), Amount(unit, -nFee));
    return strHTML;
}

// Tries generated coins without a credit first, then a net gain, then everything else, and ends
// each case with the signed net amount.
QString TransactionDesc::AmountsHTML(const interfaces::WalletTxDetails& details, int unit)
{
    const interfaces::WalletTx& wtx = details.wtx;
    const CAmount nCredit = wtx.nCredit;
    const CAmount nNet = nCredit - wtx.nDebit;
    QString strHTML;
    // The credit of generated coins that is still 0 says nothing of their worth, so the outputs'
    // own credits are summed instead. That sum is shown only for a block in the chain (depth above
    // 0); otherwise the coins read as not accepted.
    if (wtx.tx.IsCoinBase() && nCredit == 0) {
        CAmount nUnmatured = 0;
        for (CAmount n : details.vOutputCredit)
            nUnmatured += n;
        if (details.status.nDepth > 0) {
            strHTML +=
                Line(tr("Credit"), Amount(unit, nUnmatured) + " (" +
                                       tr("matures in %n more block(s)", "", details.status.nBlocksToMaturity) + ")");
        } else {
            strHTML += Line(tr("Credit"), "(" + tr("not accepted") + ")");
        }
    } else if (nNet > 0) {
        strHTML += Line(tr("Credit"), Amount(unit, nNet));
    } else {
        // Takes the lowest ownership of the inputs: one input that is not ours gives MINE_NONE.
        // The fee and the receivers of such a transaction cannot be put down to us alone, so
        // PaymentHTML() is left out.
        ownershiptype fromMe = MINE_SPENDABLE;
        for (ownershiptype mine : wtx.vInputIsMine)
            fromMe = std::min(fromMe, mine);
        // Mixed: only what each of our inputs and outputs moved is known.
        strHTML += fromMe == MINE_NONE ? OwnDebitsAndCreditsHTML(details, unit) : PaymentHTML(details, unit, fromMe);
    }
    return strHTML + Line(tr("Net amount"), Amount(unit, nNet, true));
}

// The notes, the ids, and the order form of a payment we made: its message and the merchant of a signed request.
QString TransactionDesc::NotesHTML(const interfaces::WalletTxDetails& details, const TransactionRecord& rec)
{
    const interfaces::WalletTx& wtx = details.wtx;
    QString strHTML;
    // This lower-case key belongs to the wallet's notes; the order form below has its own entry,
    // "Message", and both are shown when both exist.
    const std::string strMessage = Note(wtx, "message");
    if (!strMessage.empty())
        strHTML += "<br><b>" + tr("Message") + ":</b><br>" + GUIUtil::HtmlEscape(strMessage, true) + "<br>";
    const std::string strComment = Note(wtx, "comment");
    if (!strComment.empty())
        strHTML += "<br><b>" + tr("Comment") + ":</b><br>" + GUIUtil::HtmlEscape(strComment, true) + "<br>";

    strHTML += Line(tr("Transaction ID"), rec.getTxID());
    strHTML += Line(tr("Output index"), QString::number(rec.getOutputIndex()));

    // The order form is a list of pairs, not a map, so a key that occurs several times gives a
    // line each time. Messages come first in a pass of their own, which keeps them ahead of the
    // merchants whatever the stored order.
    for (const auto& entry : details.vOrderForm) {
        if (entry.first == "Message")
            strHTML += "<br><b>" + tr("Message") + ":</b><br>" + GUIUtil::HtmlEscape(entry.second, true) + "<br>";
    }
    for (const auto& entry : details.vOrderForm) {
        if (entry.first != "PaymentRequest") continue;
        PaymentRequestPlus req;
        QString merchant;
        // The size is passed along because a serialized request is binary and may hold zero bytes.
        // The merchant is asked for only after parsing succeeds, and a failure of either step
        // leaves the line out without a message.
        if (req.parse(QByteArray(entry.second.data(), int(entry.second.size()))) &&
            req.getMerchant(PaymentServer::getCertStore(), PaymentServer::allowSelfSignedRoot(), merchant)) {
            strHTML += Line(tr("Merchant"), GUIUtil::HtmlEscape(merchant));
        }
    }
    return strHTML;
}

// Repeats our own debits and credits one by one, even where AmountsHTML() gave a summary, then
// adds the transaction's text and the outputs its inputs spend.
QString TransactionDesc::DebugHTML(const interfaces::WalletTxDetails& details, int unit)
{
    QString strHTML = "<hr><br>" + tr("Debug information") + "<br><br>";
    strHTML += OwnDebitsAndCreditsHTML(details, unit);

    strHTML += "<br><b>" + tr("Transaction") + ":</b><br>";
    strHTML += GUIUtil::HtmlEscape(details.strTx, true);

    strHTML += "<br><b>" + tr("Inputs") + ":</b>";
    strHTML += "<ul>";
    for (const interfaces::WalletTxPrevOut& prev : details.vPrevOuts) {
        // An input whose previous output was not found is left out, so the list can be shorter
        // than the transaction's inputs.
        if (!prev.fFound) continue;
        strHTML += "<li>";
        if (!prev.strAddress.empty()) {
            const QString label = BookLabel(details, prev.strAddress);
            if (!label.isEmpty()) strHTML += label + " ";
            strHTML += GUIUtil::HtmlEscape(prev.strAddress);
        }
        strHTML += " " + tr("Amount") + "=" + Amount(unit, prev.nValue);
        // The two flags are tested as separate bits, so an output that is not ours shows false for
        // both.
        strHTML += " IsMine=" + ((prev.isMine & MINE_SPENDABLE) ? tr("true") : tr("false"));
        strHTML += " IsWatchOnly=" + ((prev.isMine & MINE_WATCH_ANY) ? tr("true") : tr("false")) + "</li>";
    }
    return strHTML + "</ul>";
}

// The sections in the order the page shows them.
QString TransactionDesc::toHTML(const interfaces::WalletTxDetails& details, const TransactionRecord& rec, int unit)
{
    const interfaces::WalletTx& wtx = details.wtx;
    QString strHTML;
    strHTML.reserve(4000);
    strHTML += "<html><font face='verdana, arial, helvetica, sans-serif'>";
    strHTML += StatusHTML(details);
    // A time of 0 means no known time and leaves the date blank instead of showing 1970.
    strHTML += Line(tr("Date"), wtx.nTime ? GUIUtil::dateTimeStr(wtx.nTime) : QString());
    strHTML += PartiesHTML(details, rec);
    strHTML += AmountsHTML(details, unit);
    strHTML += NotesHTML(details, rec);
    // The number shown is one more than nCoinMaturity: a maturity of 100 reads as 101 blocks.
    if (wtx.tx.IsCoinBase()) {
        strHTML += "<br>" +
                   tr("Generated coins must mature %1 blocks before they can be spent. When you generated this "
                      "block, it was broadcast to the network to be added to the block chain. If it fails to get "
                      "into the chain, its state will change to \"not accepted\" and it won't be spendable. This may "
                      "occasionally happen if another node generates a block within a few seconds of yours.")
                       .arg(QString::number(details.nCoinMaturity + 1)) +
                   "<br>";
    }
    // Comes last, inside the font element, so the closing tags below must follow it.
    if (fDebug) strHTML += DebugHTML(details, unit);
    strHTML += "</font></html>";
    return strHTML;
}
