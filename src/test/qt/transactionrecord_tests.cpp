// The history's rows: how a wallet transaction splits into rows (received, mined, staked, paid, to self, mixed), and
// how a row's status follows from the transaction's chain state, both from hand-made copies of the wallet's view.
#include "qt/models/transactionrecord.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/wallettxfixture.h"

#include "primitives/transaction.h"
#include "util/tinyformat.h"

#include <QTest>

#include <limits>
#include <string>
#include <vector>

namespace {

using qttest::TxKind;
const CAmount C = qttest::COIN_C;

// One output: its value, the wallet's ownership, and the destination's address and ownership (no destination when
// the address is empty). The script is made from the address, so outputs to one address share one script.
struct Out {
    CAmount nValue;
    ownershiptype isMine;
    std::string strAddress;
    // Can differ from isMine: an output whose script counts as own but whose address does not
    // becomes a ReceivedFromOther row, not ReceivedWithAddress.
    ownershiptype isAddressMine;
};

// A transaction as the wallet interface copies it; a coinstake gets its empty marker output first.
struct Tx {
    TxKind kind;
    std::vector<ownershiptype> vInputs; // ignored for a coinbase, which has its one null input
    std::vector<Out> vOutputs;
    // Debit, credit and change are given by hand, not summed from the outputs, so a case can state
    // what the wallet would report, such as a credit of 0 for a coinbase with three coins of own
    // outputs.
    CAmount nDebit;
    CAmount nCredit;
    CAmount nChange;
    // The notes "from" and "to" stand in for the address in rows whose output has no address, or,
    // when received, one that is not ours.
    std::map<std::string, std::string> mapValue;
};

interfaces::WalletTx MakeWtx(const Tx& desc)
{
    std::vector<qttest::TxOut> vOutputs;
    for (const Out& out : desc.vOutputs)
        vOutputs.push_back({out.nValue, out.isMine, out.strAddress});
    interfaces::WalletTx wtx =
        qttest::MakeWalletTx(7, desc.kind, desc.vInputs, vOutputs, desc.nDebit, desc.nCredit, 1700000000);
    // The fixture takes a destination's ownership for the output's; these cases set both.
    const size_t nFirst = wtx.vOutputs.size() - desc.vOutputs.size();
    // A coinstake copy has one output more than described, the marker, so with three described
    // outputs nFirst is 4 - 3 = 1; for the other kinds it is 0. Writing from index 0 would give
    // the marker the first output's ownership and shift the rest.
    for (size_t i = 0; i < desc.vOutputs.size(); i++)
        wtx.vOutputs[nFirst + i].isAddressMine = desc.vOutputs[i].isAddressMine;
    wtx.nChange = desc.nChange;
    wtx.mapValue = desc.mapValue;
    return wtx;
}

// The rows as "type address debit credit outputIndex watch-only", separated by "; ".
std::string Rows(const QList<TransactionRecord>& records)
{
    std::string str;
    for (const TransactionRecord& rec : records) {
        if (!str.empty()) str += "; ";
        str += strprintf("%d %s %d %d %d %d", int(rec.type), rec.address.empty() ? "-" : rec.address, rec.debit,
                         rec.credit, rec.outputIndex, rec.involvesWatchOnly ? 1 : 0);
    }
    return str;
}

// The expected side of Rows: both must keep the same field order, the same "-" for no address and
// the same 0 or 1 for watch-only, or the cases fail on the text alone.
std::string Row(TransactionRecord::RecordType type, const std::string& strAddress, CAmount nDebit, CAmount nCredit,
                int nIndex, bool fWatch = false)
{
    return strprintf("%d %s %d %d %d %d", int(type), strAddress.empty() ? "-" : strAddress, nDebit, nCredit, nIndex,
                     fWatch ? 1 : 0);
}

// A confirmed, final, relayed normal transaction received just now, ten deep in a chain of height 100.
interfaces::WalletTxStatus BaseStatus()
{
    // The cases look only at the status, so the transaction has no outputs; 10 is the depth, the
    // first one at which a received row is Confirmed.
    return qttest::MakeStatus(MakeWtx({TxKind::Normal, {MINE_NONE}, {}, 0, 0, 0, {}}), 10);
}

// The base status with what one case changes, a call a field, so that a case reads as a line of data.
struct StatusOf {
    // Each StatusOf starts from a fresh base, so cases cannot affect one another. The setters
    // write separate fields and can be chained in any order, except that coinBase and coinStake
    // both set nBlocksToMaturity.
    interfaces::WalletTxStatus s = BaseStatus();
    operator interfaces::WalletTxStatus() const { return s; }
    StatusOf& depth(int n)
    {
        s.nDepth = n;
        return *this;
    }
    StatusOf& abandoned()
    {
        s.fAbandoned = true;
        return *this;
    }
    StatusOf& requests(int n)
    {
        // With 0, an unrequested transaction goes offline once it is old enough; -1 means requests
        // are not counted, and the row stays Unconfirmed even after 1000 seconds.
        s.nRequestCount = n;
        return *this;
    }
    // Received nSeconds before the network-adjusted time.
    StatusOf& age(int64_t nSeconds)
    {
        s.nAdjustedTime = s.nTimeReceived + nSeconds;
        return *this;
    }
    // Not final for the next block: locked until the height or the time nLockTime.
    StatusOf& lockedUntil(uint32_t nLockTime)
    {
        s.fFinal = false;
        s.nLockTime = nLockTime;
        return *this;
    }
    StatusOf& coinBase(int nBlocksToMaturity)
    {
        s.fCoinBase = true;
        // Maturity is not worked out from the depth, so a case states both: 1 block left with
        // depth 100 and 5 with depth 96 each add up to 101.
        s.nBlocksToMaturity = nBlocksToMaturity;
        return *this;
    }
    StatusOf& coinStake(int nBlocksToMaturity)
    {
        s.fCoinStake = true;
        s.nBlocksToMaturity = nBlocksToMaturity;
        return *this;
    }
};

} // namespace

class TransactionRecordTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows are compared as text, so one comparison checks their number, their order and six fields
    // of each.
    void decomposition()
    {
        using R = TransactionRecord;
        const ownershiptype N = MINE_NONE, S = MINE_SPENDABLE, W = MINE_WATCH_SOLVABLE;
        struct Case {
            const char* name;
            Tx tx;
            std::string strExpected;
        };
        // In the coinstake, own outputs of 6 + 5.5 = 11.5 coins against a debit of 10 give one row
        // with the reward of 1.5. In the first outgoing case 10 in and 3 + 2 + 4 = 9 out leave a
        // fee of 1, so the rows are -(3 + 1) and -4; the second has index 1 because the index
        // counts rows, while its output is at position 2. Payment to self takes the change off
        // both sides: debit -(10 - 4) = -6, credit 9 - 4 = 5, which nets to the fee.
        const std::vector<Case> cases = {
            {"received to an own address, foreign output skipped",
             {TxKind::Normal, {N}, {{5 * C, S, "addrA", S}, {3 * C, N, "addrF", N}}, 0, 5 * C, 0, {}},
             Row(R::ReceivedWithAddress, "addrA", 0, 5 * C, 0)},
            {"two own outputs, the second watch-only",
             {TxKind::Normal, {N}, {{1 * C, S, "addrA", S}, {2 * C, W, "addrW", W}}, 0, 3 * C, 0, {}},
             Row(R::ReceivedWithAddress, "addrA", 0, 1 * C, 0) + "; " +
                 Row(R::ReceivedWithAddress, "addrW", 0, 2 * C, 1, true)},
            {"multisig output: the sender's note",
             {TxKind::Normal, {N}, {{4 * C, S, "", N}}, 0, 4 * C, 0, {{"from", "Alice"}}},
             Row(R::ReceivedFromOther, "Alice", 0, 4 * C, 0)},
            {"multisig output without a note",
             {TxKind::Normal, {N}, {{4 * C, S, "", N}}, 0, 4 * C, 0, {}},
             Row(R::ReceivedFromOther, "", 0, 4 * C, 0)},
            {"own script paying an address that is not ours",
             {TxKind::Normal, {N}, {{4 * C, S, "addrX", N}}, 0, 4 * C, 0, {{"from", "Carol"}}},
             Row(R::ReceivedFromOther, "Carol", 0, 4 * C, 0)},
            {"coinbase with two own outputs, credit still 0",
             {TxKind::CoinBase, {}, {{2 * C, S, "addrA", S}, {1 * C, S, "addrB", S}}, 0, 0, 0, {}},
             Row(R::Mined, "addrA", 0, 2 * C, 0) + "; " + Row(R::Mined, "addrB", 0, 1 * C, 1)},
            {"coinstake split over two outputs of one script, a foreign donation left out",
             {TxKind::CoinStake,
              {S},
              {{6 * C, S, "addrS", S}, {C * 11 / 2, S, "addrS", S}, {C / 2, N, "addrFund", N}},
              10 * C,
              0,
              0,
              {}},
             Row(R::Mined, "addrS", 0, C * 3 / 2, 0)},
            {"outgoing: change skipped, the fee on the first paid output",
             {TxKind::Normal,
              {S, S},
              {{3 * C, N, "addrP", N}, {2 * C, S, "addrC", S}, {4 * C, N, "", N}},
              10 * C,
              2 * C,
              2 * C,
              {{"to", "Bob"}}},
             Row(R::SentToAddress, "addrP", -4 * C, 0, 0) + "; " + Row(R::SentToOther, "Bob", -4 * C, 0, 1)},
            {"outgoing with the change first",
             {TxKind::Normal,
              {S},
              {{2 * C, S, "addrC", S}, {3 * C, N, "addrP", N}, {4 * C, N, "addrQ", N}},
              10 * C,
              2 * C,
              2 * C,
              {}},
             Row(R::SentToAddress, "addrP", -4 * C, 0, 0) + "; " + Row(R::SentToAddress, "addrQ", -4 * C, 0, 1)},
            {"outgoing from a watch-only input",
             {TxKind::Normal, {W}, {{3 * C, N, "addrP", N}}, 3 * C, 0, 0, {}},
             Row(R::SentToAddress, "addrP", -3 * C, 0, 0, true)},
            {"payment to self",
             {TxKind::Normal, {S, S}, {{5 * C, S, "addrA", S}, {4 * C, S, "addrC", S}}, 10 * C, 9 * C, 4 * C, {}},
             Row(R::PaymentToSelf, "", -6 * C, 5 * C, 0)},
            {"own inputs and no outputs at all",
             {TxKind::Normal, {S}, {}, 1 * C, 0, 0, {}},
             Row(R::PaymentToSelf, "", -1 * C, 0, 0)},
            {"own and foreign inputs with a net loss",
             {TxKind::Normal, {S, N}, {{3 * C, N, "addrP", N}}, 2 * C, 0, 0, {}},
             Row(R::Other, "", -2 * C, 0, 0)},
        };
        for (const Case& c : cases) {
            const interfaces::WalletTx wtx = MakeWtx(c.tx);
            const QList<TransactionRecord> records = TransactionRecord::decomposeTransaction(wtx);
            const std::string strGot = Rows(records);
            QVERIFY2(strGot == c.strExpected, qPrintable(QString("%1: got \"%2\", expected \"%3\"")
                                                             .arg(c.name, QString::fromStdString(strGot),
                                                                  QString::fromStdString(c.strExpected))));
            // Appended behind the rows already there (the table's load), the same rows, numbered from 0 again.
            QList<TransactionRecord> appended = records;
            // The list passed in already holds this transaction's rows, so replacing the list,
            // merging equal rows or numbering on from the last one would all make the comparison
            // of the tail fail.
            TransactionRecord::appendRecords(wtx, appended);
            QVERIFY2(Rows(appended.mid(records.size())) == strGot, c.name);
            // Every row shares its transaction's id and time, whatever its type. The status is
            // still the default one: splitting does not compute it, so updateStatus has to run
            // before the state means anything.
            for (const TransactionRecord& rec : records) {
                QCOMPARE(rec.hash, wtx.tx.GetHash());
                QCOMPARE(rec.time, wtx.nTime);
                QCOMPARE(rec.status.state, TransactionRecordStatus::Offline);
                QVERIFY(rec.statusUpdateNeeded(0));
            }
        }
    }

    // A generated coin is shown from depth 1 on, while a normal transaction is shown even at depth
    // 0 or with a negative depth.
    void generatedCoinsShowOnlyInTheChain()
    {
        struct Case {
            TxKind kind;
            int nDepth;
            bool fShown;
        };
        const std::vector<Case> cases = {
            {TxKind::CoinBase, 0, false}, {TxKind::CoinBase, 1, true}, {TxKind::CoinStake, -1, false},
            {TxKind::CoinStake, 2, true}, {TxKind::Normal, 0, true},   {TxKind::Normal, -3, true},
        };
        for (const Case& c : cases) {
            interfaces::WalletTx wtx =
                MakeWtx({c.kind, {MINE_SPENDABLE}, {{C, MINE_SPENDABLE, "a", MINE_SPENDABLE}}, 0, C, 0, {}});
            QCOMPARE(wtx.tx.IsCoinStake(), c.kind == TxKind::CoinStake);
            wtx.nDepth = c.nDepth;
            QCOMPARE(TransactionRecord::showTransaction(wtx), c.fShown);
        }
    }

    void status()
    {
        using St = TransactionRecordStatus;
        struct Case {
            const char* name;
            bool fMined;
            interfaces::WalletTxStatus status;
            St::State state;
            int64_t nOpenFor;
            // Filled for Immature and NotRelayedWarning only; a NotAccepted row gives 0 even with
            // 101 blocks left.
            int nMaturesIn;
        };
        // Several cases meet two conditions at once to pin down which wins: an open lock comes
        // before depth and maturity, a conflict before offline, offline before abandoned or
        // confirming. Offline needs more than 120 seconds, so 120 is still Unconfirmed. Lock times
        // below 500000000 are heights: 150 at chain height 100 leaves 150 - 100 = 50 blocks. Mined
        // rows do not wait for ten confirmations: with no blocks left to maturity, depth 1 is
        // already Confirmed.
        const std::vector<Case> cases = {
            {"depth 0", false, StatusOf().depth(0), St::Unconfirmed, 0, 0},
            {"depth 0, abandoned", false, StatusOf().depth(0).abandoned(), St::Abandoned, 0, 0},
            {"depth 1", false, StatusOf().depth(1), St::Confirming, 0, 0},
            {"depth 9", false, StatusOf().depth(9), St::Confirming, 0, 0},
            {"depth 10", false, StatusOf(), St::Confirmed, 0, 0},
            {"conflicted", false, StatusOf().depth(-2), St::Conflicted, 0, 0},
            {"unrequested 121 s, abandoned too", false, StatusOf().depth(0).abandoned().requests(0).age(121),
             St::Offline, 0, 0},
            {"unrequested, confirming", false, StatusOf().depth(5).requests(0).age(500), St::Offline, 0, 0},
            {"unrequested only 120 s", false, StatusOf().depth(0).requests(0).age(120), St::Unconfirmed, 0, 0},
            {"requests not counted", false, StatusOf().depth(0).requests(-1).age(1000), St::Unconfirmed, 0, 0},
            {"conflicted before offline", false, StatusOf().depth(-1).requests(0).age(1000), St::Conflicted, 0, 0},
            {"lock time 499999999 is a height", false, StatusOf().lockedUntil(499999999), St::OpenForBlocks,
             499999999 - 100, 0},
            {"lock time 500000000 is a time", false, StatusOf().lockedUntil(500000000), St::OpenUntilTime, 500000000,
             0},
            {"open for 50 blocks", false, StatusOf().lockedUntil(150).depth(0), St::OpenForBlocks, 50, 0},
            {"mined, immature", true, StatusOf().coinStake(5).depth(96), St::Immature, 0, 5},
            {"mined, one block to maturity", true, StatusOf().coinBase(1).depth(100), St::Immature, 0, 1},
            {"mined, mature", true, StatusOf().coinBase(0).depth(101), St::Confirmed, 0, 0},
            {"mined, mature at depth 1 still confirmed", true, StatusOf().coinStake(0).depth(1), St::Confirmed, 0, 0},
            {"mined, block left the chain", true, StatusOf().coinStake(101).depth(0).requests(0).age(1000),
             St::NotAccepted, 0, 0},
            {"mined, immature and never relayed", true, StatusOf().coinStake(98).depth(3).requests(0).age(121),
             St::NotRelayedWarning, 0, 98},
            {"mined, not final", true, StatusOf().coinBase(5).lockedUntil(120), St::OpenForBlocks, 20, 0},
        };
        for (const Case& c : cases) {
            // A new record for each case, so a field left over from an earlier one cannot make a
            // later one pass.
            TransactionRecord rec(uint256S("0x01"), 0);
            // The row's type is set here and the generated flag comes with the status, so a mined
            // case has to give both for them to agree.
            rec.type = c.fMined ? TransactionRecord::Mined : TransactionRecord::ReceivedWithAddress;
            const interfaces::WalletTxStatus& s = c.status;
            rec.updateStatus(s);
            const QString strCase = QString::fromUtf8(c.name);
            QVERIFY2(rec.status.state == c.state,
                     qPrintable(strCase + QString(": state %1, expected %2").arg(rec.status.state).arg(c.state)));
            QVERIFY2(rec.status.openFor == c.nOpenFor, qPrintable(strCase));
            QVERIFY2(rec.status.maturesIn == c.nMaturesIn, qPrintable(strCase));
            QVERIFY2(rec.status.depth == s.nDepth, qPrintable(strCase));
            QVERIFY2(rec.status.chainHeight == 100, qPrintable(strCase));
        }
    }

    // A row counts only if its transaction is trusted and no blocks are left to maturity; either
    // condition failing leaves it out.
    void countsForBalance()
    {
        struct Case {
            bool fTrusted;
            int nBlocksToMaturity;
            bool fCounts;
        };
        for (const Case& c : std::vector<Case>{{true, 0, true}, {true, 1, false}, {false, 0, false}}) {
            TransactionRecord rec(uint256S("0x01"), 0);
            interfaces::WalletTxStatus s = BaseStatus();
            s.fTrusted = c.fTrusted;
            s.nBlocksToMaturity = c.nBlocksToMaturity;
            rec.updateStatus(s);
            QCOMPARE(rec.status.countsForBalance, c.fCounts);
        }
    }

    void sortKey()
    {
        struct Case {
            int nBlockHeight;
            bool fGenerated;
            uint32_t nTimeReceived;
            int nOutputIndex;
            std::string strKey;
        };
        // The key is block height, generated flag, receive time and output index, zero-padded to
        // 10, 1, 10 and 3 digits so that text order equals number order; unpadded, "12" would sort
        // before "2". The largest int32 height and the largest uint32 time fill their ten digits
        // exactly. That time must be printed unsigned, as a signed 32-bit value would come out as
        // -1.
        const std::vector<Case> cases = {
            {std::numeric_limits<int32_t>::max(), false, 1000, 0, "2147483647-0-0000001000-000"},
            {12, true, 1700000000, 3, "0000000012-1-1700000000-003"},
            {0, false, 4294967295U, 999, "0000000000-0-4294967295-999"},
        };
        for (const Case& c : cases) {
            TransactionRecord rec(uint256S("0x01"), 0);
            // Set before updateStatus, which builds the key from it; the key is text and does not
            // follow later changes.
            rec.outputIndex = c.nOutputIndex;
            interfaces::WalletTxStatus s = BaseStatus();
            s.nBlockHeight = c.nBlockHeight;
            s.fCoinStake = c.fGenerated;
            s.nTimeReceived = c.nTimeReceived;
            rec.updateStatus(s);
            QCOMPARE(QString::fromStdString(rec.status.sortKey), QString::fromStdString(c.strKey));
        }
    }

    // updateStatus stores the chain height it was computed at, and a different height, higher or
    // lower, calls for a new status. Testing only for a greater height would miss blocks being
    // taken off the chain.
    void statusIsRecomputedOnlyAfterTheHeightMoves()
    {
        TransactionRecord rec(uint256S("0x01"), 0);
        QCOMPARE(rec.status.chainHeight, -1);
        QVERIFY(rec.statusUpdateNeeded(0));
        rec.updateStatus(BaseStatus());
        QVERIFY(!rec.statusUpdateNeeded(100));
        QVERIFY(rec.statusUpdateNeeded(101));
        QVERIFY(rec.statusUpdateNeeded(99));
    }

    void txIdInDisplayOrder()
    {
        // uint256 stores its bytes in the reverse of the printed order. These digits read
        // differently backwards, so an id printed in storage order would fail.
        const std::string strHex = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
        TransactionRecord rec(uint256S(strHex), 0);
        QCOMPARE(rec.getTxID(), QString::fromStdString(strHex));
        rec.outputIndex = 4;
        QCOMPARE(rec.getOutputIndex(), 4);
    }
};

// The moc file is included last because a Q_OBJECT class defined in a .cpp file gets its
// meta-object code there, and that code needs the class definition before it.
CORVANE_QT_TEST(TransactionRecordTests)

#include "transactionrecord_tests.moc"
