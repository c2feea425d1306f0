// The history's rows: how a wallet transaction splits into rows (received, mined, staked, paid, to self, mixed), and
// how a row's status follows from the transaction's chain state, both from hand-made copies of the wallet's view.
#include "qt/models/transactionrecord.h"
#include "test/qt/qttest_registry.h"

#include "primitives/transaction.h"
#include "util/tinyformat.h"

#include <QTest>

#include <limits>
#include <string>
#include <vector>

namespace {

const CAmount C = 100000000;

// One output: its value, a tag its script is made from (equal tags, equal scripts; an empty tag gives the empty
// script of a coinstake's marker), the wallet's ownership, and the destination's address and ownership (no
// destination when the address is empty).
struct Out {
    CAmount nValue;
    std::string strScript;
    ownershiptype isMine;
    std::string strAddress;
    ownershiptype isAddressMine;
};

enum class Kind { Normal, CoinBase, CoinStake };

struct Tx {
    Kind kind;
    std::vector<ownershiptype> vInputs; // ignored for a coinbase, which has its one null input
    std::vector<Out> vOutputs;
    CAmount nDebit;
    CAmount nCredit;
    CAmount nChange;
    std::map<std::string, std::string> mapValue;
};

CScript Script(const std::string& strTag)
{
    if (strTag.empty()) return CScript();
    return CScript() << std::vector<unsigned char>(strTag.begin(), strTag.end());
}

interfaces::WalletTx MakeWtx(const Tx& desc)
{
    CMutableTransaction mtx;
    if (desc.kind == Kind::CoinBase) {
        mtx.vin.emplace_back();
        mtx.vin[0].scriptSig = CScript() << 7;
    } else {
        for (size_t i = 0; i < desc.vInputs.size(); i++)
            mtx.vin.emplace_back(COutPoint(uint256S("0xab"), uint32_t(i)));
    }
    interfaces::WalletTx wtx;
    for (const Out& out : desc.vOutputs) {
        mtx.vout.emplace_back(out.nValue, Script(out.strScript));
        interfaces::WalletTxOutput o;
        o.isMine = out.isMine;
        o.fHasDestination = !out.strAddress.empty();
        o.strAddress = out.strAddress;
        o.isAddressMine = out.isAddressMine;
        wtx.vOutputs.push_back(o);
    }
    wtx.tx = CTransaction(mtx);
    if (desc.kind != Kind::CoinBase)
        wtx.vInputIsMine = desc.vInputs;
    else
        wtx.vInputIsMine = {MINE_NONE};
    wtx.nDebit = desc.nDebit;
    wtx.nCredit = desc.nCredit;
    wtx.nChange = desc.nChange;
    wtx.nTime = 1700000000;
    wtx.nTimeReceived = 1700000000;
    wtx.nDepth = 1;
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

std::string Row(TransactionRecord::RecordType type, const std::string& strAddress, CAmount nDebit, CAmount nCredit,
                int nIndex, bool fWatch = false)
{
    return strprintf("%d %s %d %d %d %d", int(type), strAddress.empty() ? "-" : strAddress, nDebit, nCredit, nIndex,
                     fWatch ? 1 : 0);
}

// A confirmed, final, relayed normal transaction received just now at height 100.
interfaces::WalletTxStatus BaseStatus()
{
    interfaces::WalletTxStatus s;
    s.nBlockHeight = 91;
    s.nTimeReceived = 1700000000;
    s.fFinal = true;
    s.fTrusted = true;
    s.nDepth = 10;
    s.nRequestCount = 1;
    s.nChainHeight = 100;
    s.nAdjustedTime = 1700000000;
    return s;
}

} // namespace

class TransactionRecordTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decomposition()
    {
        using R = TransactionRecord;
        const ownershiptype N = MINE_NONE, S = MINE_SPENDABLE, W = MINE_WATCH_SOLVABLE;
        struct Case {
            const char* name;
            Tx tx;
            std::string strExpected;
        };
        const std::vector<Case> cases = {
            {"received to an own address, foreign output skipped",
             {Kind::Normal, {N}, {{5 * C, "a", S, "addrA", S}, {3 * C, "f", N, "addrF", N}}, 0, 5 * C, 0, {}},
             Row(R::ReceivedWithAddress, "addrA", 0, 5 * C, 0)},
            {"two own outputs, the second watch-only",
             {Kind::Normal, {N}, {{1 * C, "a", S, "addrA", S}, {2 * C, "w", W, "addrW", W}}, 0, 3 * C, 0, {}},
             Row(R::ReceivedWithAddress, "addrA", 0, 1 * C, 0) + "; " +
                 Row(R::ReceivedWithAddress, "addrW", 0, 2 * C, 1, true)},
            {"multisig output: the sender's note",
             {Kind::Normal, {N}, {{4 * C, "msig", S, "", N}}, 0, 4 * C, 0, {{"from", "Alice"}}},
             Row(R::ReceivedFromOther, "Alice", 0, 4 * C, 0)},
            {"multisig output without a note",
             {Kind::Normal, {N}, {{4 * C, "msig", S, "", N}}, 0, 4 * C, 0, {}},
             Row(R::ReceivedFromOther, "", 0, 4 * C, 0)},
            {"own script paying an address that is not ours",
             {Kind::Normal, {N}, {{4 * C, "x", S, "addrX", N}}, 0, 4 * C, 0, {{"from", "Carol"}}},
             Row(R::ReceivedFromOther, "Carol", 0, 4 * C, 0)},
            {"coinbase with two own outputs, credit still 0",
             {Kind::CoinBase, {}, {{2 * C, "a", S, "addrA", S}, {1 * C, "b", S, "addrB", S}}, 0, 0, 0, {}},
             Row(R::Mined, "addrA", 0, 2 * C, 0) + "; " + Row(R::Mined, "addrB", 0, 1 * C, 1)},
            {"coinstake split over two outputs of one script, a foreign donation left out",
             {Kind::CoinStake,
              {S},
              {{0, "", N, "", N},
               {6 * C, "s", S, "addrS", S},
               {C * 11 / 2, "s", S, "addrS", S},
               {C / 2, "fund", N, "addrFund", N}},
              10 * C,
              0,
              0,
              {}},
             Row(R::Mined, "addrS", 0, C * 3 / 2, 0)},
            {"outgoing: change skipped, the fee on the first paid output",
             {Kind::Normal,
              {S, S},
              {{3 * C, "p", N, "addrP", N}, {2 * C, "c", S, "addrC", S}, {4 * C, "q", N, "", N}},
              10 * C,
              2 * C,
              2 * C,
              {{"to", "Bob"}}},
             Row(R::SentToAddress, "addrP", -4 * C, 0, 0) + "; " + Row(R::SentToOther, "Bob", -4 * C, 0, 1)},
            {"outgoing with the change first",
             {Kind::Normal,
              {S},
              {{2 * C, "c", S, "addrC", S}, {3 * C, "p", N, "addrP", N}, {4 * C, "q", N, "addrQ", N}},
              10 * C,
              2 * C,
              2 * C,
              {}},
             Row(R::SentToAddress, "addrP", -4 * C, 0, 0) + "; " + Row(R::SentToAddress, "addrQ", -4 * C, 0, 1)},
            {"outgoing from a watch-only input",
             {Kind::Normal, {W}, {{3 * C, "p", N, "addrP", N}}, 3 * C, 0, 0, {}},
             Row(R::SentToAddress, "addrP", -3 * C, 0, 0, true)},
            {"payment to self",
             {Kind::Normal,
              {S, S},
              {{5 * C, "a", S, "addrA", S}, {4 * C, "c", S, "addrC", S}},
              10 * C,
              9 * C,
              4 * C,
              {}},
             Row(R::PaymentToSelf, "", -6 * C, 5 * C, 0)},
            {"own inputs and no outputs at all",
             {Kind::Normal, {S}, {}, 1 * C, 0, 0, {}},
             Row(R::PaymentToSelf, "", -1 * C, 0, 0)},
            {"own and foreign inputs with a net loss",
             {Kind::Normal, {S, N}, {{3 * C, "p", N, "addrP", N}}, 2 * C, 0, 0, {}},
             Row(R::Other, "", -2 * C, 0, 0)},
        };
        for (const Case& c : cases) {
            const interfaces::WalletTx wtx = MakeWtx(c.tx);
            const QList<TransactionRecord> records = TransactionRecord::decomposeTransaction(wtx);
            const std::string strGot = Rows(records);
            QVERIFY2(strGot == c.strExpected, qPrintable(QString("%1: got \"%2\", expected \"%3\"")
                                                             .arg(c.name, QString::fromStdString(strGot),
                                                                  QString::fromStdString(c.strExpected))));
            for (const TransactionRecord& rec : records) {
                QCOMPARE(rec.hash, wtx.tx.GetHash());
                QCOMPARE(rec.time, wtx.nTime);
                QCOMPARE(rec.status.state, TransactionRecordStatus::Offline);
                QVERIFY(rec.statusUpdateNeeded(0));
            }
        }
    }

    void generatedCoinsShowOnlyInTheChain()
    {
        struct Case {
            Kind kind;
            int nDepth;
            bool fShown;
        };
        const std::vector<Case> cases = {
            {Kind::CoinBase, 0, false}, {Kind::CoinBase, 1, true}, {Kind::CoinStake, -1, false},
            {Kind::CoinStake, 2, true}, {Kind::Normal, 0, true},   {Kind::Normal, -3, true},
        };
        for (const Case& c : cases) {
            // Only a coinstake opens with the empty marker output.
            std::vector<Out> vOutputs = {{C, "s", MINE_SPENDABLE, "a", MINE_SPENDABLE}};
            if (c.kind == Kind::CoinStake) vOutputs.insert(vOutputs.begin(), Out{0, "", MINE_NONE, "", MINE_NONE});
            interfaces::WalletTx wtx = MakeWtx({c.kind, {MINE_SPENDABLE}, vOutputs, 0, C, 0, {}});
            QCOMPARE(wtx.tx.IsCoinStake(), c.kind == Kind::CoinStake);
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
            void (*tweak)(interfaces::WalletTxStatus&);
            St::State state;
            int64_t nOpenFor;
            int nMaturesIn;
        };
        const std::vector<Case> cases = {
            {"depth 0", false, [](interfaces::WalletTxStatus& s) { s.nDepth = 0; }, St::Unconfirmed, 0, 0},
            {"depth 0, abandoned", false,
             [](interfaces::WalletTxStatus& s) {
                 s.nDepth = 0;
                 s.fAbandoned = true;
             },
             St::Abandoned, 0, 0},
            {"depth 1", false, [](interfaces::WalletTxStatus& s) { s.nDepth = 1; }, St::Confirming, 0, 0},
            {"depth 9", false, [](interfaces::WalletTxStatus& s) { s.nDepth = 9; }, St::Confirming, 0, 0},
            {"depth 10", false, [](interfaces::WalletTxStatus&) {}, St::Confirmed, 0, 0},
            {"conflicted", false, [](interfaces::WalletTxStatus& s) { s.nDepth = -2; }, St::Conflicted, 0, 0},
            {"unrequested 121 s, abandoned too", false,
             [](interfaces::WalletTxStatus& s) {
                 s.nDepth = 0;
                 s.fAbandoned = true;
                 s.nRequestCount = 0;
                 s.nAdjustedTime = s.nTimeReceived + 121;
             },
             St::Offline, 0, 0},
            {"unrequested, confirming", false,
             [](interfaces::WalletTxStatus& s) {
                 s.nDepth = 5;
                 s.nRequestCount = 0;
                 s.nAdjustedTime = s.nTimeReceived + 500;
             },
             St::Offline, 0, 0},
            {"unrequested only 120 s", false,
             [](interfaces::WalletTxStatus& s) {
                 s.nDepth = 0;
                 s.nRequestCount = 0;
                 s.nAdjustedTime = s.nTimeReceived + 120;
             },
             St::Unconfirmed, 0, 0},
            {"requests not counted", false,
             [](interfaces::WalletTxStatus& s) {
                 s.nDepth = 0;
                 s.nRequestCount = -1;
                 s.nAdjustedTime = s.nTimeReceived + 1000;
             },
             St::Unconfirmed, 0, 0},
            {"conflicted before offline", false,
             [](interfaces::WalletTxStatus& s) {
                 s.nDepth = -1;
                 s.nRequestCount = 0;
                 s.nAdjustedTime = s.nTimeReceived + 1000;
             },
             St::Conflicted, 0, 0},
            {"lock time 499999999 is a height", false,
             [](interfaces::WalletTxStatus& s) {
                 s.fFinal = false;
                 s.nLockTime = 499999999;
             },
             St::OpenForBlocks, 499999999 - 100, 0},
            {"lock time 500000000 is a time", false,
             [](interfaces::WalletTxStatus& s) {
                 s.fFinal = false;
                 s.nLockTime = 500000000;
             },
             St::OpenUntilTime, 500000000, 0},
            {"open for 50 blocks", false,
             [](interfaces::WalletTxStatus& s) {
                 s.fFinal = false;
                 s.nLockTime = 150;
                 s.nDepth = 0;
             },
             St::OpenForBlocks, 50, 0},
            {"mined, immature", true,
             [](interfaces::WalletTxStatus& s) {
                 s.fCoinStake = true;
                 s.nDepth = 96;
                 s.nBlocksToMaturity = 5;
             },
             St::Immature, 0, 5},
            {"mined, one block to maturity", true,
             [](interfaces::WalletTxStatus& s) {
                 s.fCoinBase = true;
                 s.nDepth = 100;
                 s.nBlocksToMaturity = 1;
             },
             St::Immature, 0, 1},
            {"mined, mature", true,
             [](interfaces::WalletTxStatus& s) {
                 s.fCoinBase = true;
                 s.nDepth = 101;
                 s.nBlocksToMaturity = 0;
             },
             St::Confirmed, 0, 0},
            {"mined, mature at depth 1 still confirmed", true,
             [](interfaces::WalletTxStatus& s) {
                 s.fCoinStake = true;
                 s.nDepth = 1;
                 s.nBlocksToMaturity = 0;
             },
             St::Confirmed, 0, 0},
            {"mined, block left the chain", true,
             [](interfaces::WalletTxStatus& s) {
                 s.fCoinStake = true;
                 s.nDepth = 0;
                 s.nBlocksToMaturity = 101;
                 s.nRequestCount = 0;
                 s.nAdjustedTime = s.nTimeReceived + 1000;
             },
             St::NotAccepted, 0, 0},
            {"mined, immature and never relayed", true,
             [](interfaces::WalletTxStatus& s) {
                 s.fCoinStake = true;
                 s.nDepth = 3;
                 s.nBlocksToMaturity = 98;
                 s.nRequestCount = 0;
                 s.nAdjustedTime = s.nTimeReceived + 121;
             },
             St::NotRelayedWarning, 0, 98},
            {"mined, not final", true,
             [](interfaces::WalletTxStatus& s) {
                 s.fCoinBase = true;
                 s.fFinal = false;
                 s.nLockTime = 120;
                 s.nBlocksToMaturity = 5;
             },
             St::OpenForBlocks, 20, 0},
        };
        for (const Case& c : cases) {
            TransactionRecord rec(uint256S("0x01"), 0);
            rec.type = c.fMined ? TransactionRecord::Mined : TransactionRecord::ReceivedWithAddress;
            interfaces::WalletTxStatus s = BaseStatus();
            c.tweak(s);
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
        const std::vector<Case> cases = {
            {std::numeric_limits<int32_t>::max(), false, 1000, 0, "2147483647-0-0000001000-000"},
            {12, true, 1700000000, 3, "0000000012-1-1700000000-003"},
            {0, false, 4294967295U, 999, "0000000000-0-4294967295-999"},
        };
        for (const Case& c : cases) {
            TransactionRecord rec(uint256S("0x01"), 0);
            rec.outputIndex = c.nOutputIndex;
            interfaces::WalletTxStatus s = BaseStatus();
            s.nBlockHeight = c.nBlockHeight;
            s.fCoinStake = c.fGenerated;
            s.nTimeReceived = c.nTimeReceived;
            rec.updateStatus(s);
            QCOMPARE(QString::fromStdString(rec.status.sortKey), QString::fromStdString(c.strKey));
        }
    }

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
        const std::string strHex = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
        TransactionRecord rec(uint256S(strHex), 0);
        QCOMPARE(rec.getTxID(), QString::fromStdString(strHex));
        rec.outputIndex = 4;
        QCOMPARE(rec.getOutputIndex(), 4);
    }
};

CORVANE_QT_TEST(TransactionRecordTests)

#include "transactionrecord_tests.moc"
