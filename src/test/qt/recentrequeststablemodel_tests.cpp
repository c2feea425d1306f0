// The payment-request table over a fake wallet: ids (first 1, after the highest restored, id 0 dropped), the stored
// record byte by byte and back, what a cell shows in each role and column, the amount title following the display
// unit, removal with its all-or-nothing rows, and sorting; QAbstractItemModelTester watches every change.
#include "qt/models/recentrequeststablemodel.h"

#include "consensus/chainparams.h"
#include "key/dstencode.h"
#include "primitives/streams.h"
#include "qt/models/optionsmodel.h"
#include "qt/models/walletmodel.h"
#include "qt/util/corvaneunits.h"
#include "qt/util/guiutil.h"
#include "script/standard.h"
#include "test/qt/fakewallet.h"
#include "test/qt/fakewalletmodel.h"
#include "test/qt/optionstestcase.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/testaddress.h"

#include <QAbstractItemModelTester>
#include <QByteArray>
#include <QSignalSpy>
#include <QTest>

#include <ios>
#include <memory>
#include <string>
#include <vector>

namespace {

// Exercises the request table from both ends, through the model a view would use and through the
// fake wallet's map, so that a row and its record are checked together. Entry builds a request,
// Stored turns it into the bytes the wallet keeps, and Fixture puts those bytes into the map
// before the model loads them. From there the tests call the model and compare rows, cell texts or
// map contents. Addresses depend on the chain, so initTestCase selects regtest before the tests
// make one.
QString Address(unsigned char n) { return qttest::QAddress(n); }

std::string Stored(const RecentRequestEntry& entry)
{
    CDataStream ss(SERIALIZE_DISK, RecentRequestEntry::STORE_VERSION);
    ss << entry;
    return ss.str();
}

// Every entry uses address 1 and message "m", so records made here share one destination in the
// wallet and differ by their rr key. Two entries with the same id would overwrite each other.
RecentRequestEntry Entry(int64_t id, uint32_t nTime, const QString& label = "l", CAmount amount = 1)
{
    RecentRequestEntry entry;
    entry.id = id;
    entry.date = QDateTime::fromTime_t(nTime);
    entry.recipient = SendCoinsRecipient(Address(1), label, amount, "m");
    return entry;
}

// The request table of a wallet model over a fake wallet that holds the records given, as the wallet stores them.
struct Fixture {
    // Declared first because wallet and model are taken from it and tester watches that model;
    // members are destroyed in reverse, so the tester goes before the model does.
    qttest::FakeWalletModel walletModel;
    qttest::FakeWallet* wallet;
    RecentRequestsTableModel* model;
    QAbstractItemModelTester tester;

    // vStored is captured by reference and may be a temporary, so the filling function has to run
    // within this constructor; kept for later it would dangle.
    explicit Fixture(const std::vector<RecentRequestEntry>& vStored = {}, OptionsModel* options = nullptr)
        : walletModel(
              [&vStored](qttest::FakeWallet& w) {
                  for (const RecentRequestEntry& entry : vStored)
                      w.mapDestData[entry.recipient.address.toStdString()]["rr" + std::to_string(entry.id)] =
                          Stored(entry);
              },
              options),
          wallet(walletModel.wallet), model(walletModel.model->getRecentRequestsTableModel()),
          tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest)
    {
    }

    // An invalid variant turns into an empty string here, so a test that must tell no value from
    // empty text calls data itself and checks isValid.
    QString cell(int row, int column, int role = Qt::DisplayRole) const
    {
        return model->data(model->index(row, column), role).toString();
    }
    std::vector<int64_t> ids() const
    {
        std::vector<int64_t> v;
        for (int row = 0; row < model->rowCount(); ++row)
            v.push_back(model->entry(row).id);
        return v;
    }
};

} // namespace

class RecentRequestsTableModelTests : public qttest::OptionsTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        SelectParams("regtest");
        // QSignalSpy stores arguments as variants and needs the type registered; cells reads the
        // orientation out of headerDataChanged.
        qRegisterMetaType<Qt::Orientation>();
    }

    void newRequestsAreNumberedAndStored()
    {
        Fixture f;
        QCOMPARE(f.model->rowCount(), 0);
        QCOMPARE(f.model->columnCount(), 4);
        f.model->addNewRequest(SendCoinsRecipient(Address(1), "first", 5, "hello"));
        f.model->addNewRequest(SendCoinsRecipient(Address(2), "second", 0, ""));
        QCOMPARE(f.ids(), (std::vector<int64_t>{2, 1})); // new rows enter at the top
        QVERIFY(f.wallet->mapDestData[Address(1).toStdString()].count("rr1"));
        QVERIFY(f.wallet->mapDestData[Address(2).toStdString()].count("rr2"));

        // A request the wallet refuses is not shown, and its id stays used.
        f.model->addNewRequest(SendCoinsRecipient("not an address", "x", 1, ""));
        QCOMPARE(f.model->rowCount(), 2);
        f.model->addNewRequest(SendCoinsRecipient(Address(3), "third", 1, ""));
        // Ids 1 and 2 are shown, 3 went to the refused address, so the fourth call gets 4.
        QCOMPARE(f.model->entry(0).id, int64_t(4));
    }

    void restoredIdsSetTheNextOne()
    {
        Fixture f({Entry(7, 1000), Entry(3, 2000), Entry(0, 3000)});
        QCOMPARE(f.model->rowCount(), 2); // id 0 is dropped
        f.model->addNewRequest(SendCoinsRecipient(Address(2), "", 0, ""));
        // The highest restored id is 7, so the next is 8; counting the rows would give 3, which is
        // taken.
        QCOMPARE(f.model->entry(0).id, int64_t(8));
    }

    void unreadableRecordIsSkipped()
    {
        // A record cut short, among readable ones: the wallet still opens and shows the others.
        const qttest::FakeWalletModel walletModel([](qttest::FakeWallet& w) {
            // Ten bytes hold the four-byte version and six of the eight id bytes, so reading
            // breaks off inside the id.
            w.mapDestData[Address(1).toStdString()]["rr5"] = Stored(Entry(5, 1000)).substr(0, 10);
            w.mapDestData[Address(2).toStdString()]["rr6"] = Stored(Entry(6, 2000));
        });
        RecentRequestsTableModel* model = walletModel.model->getRecentRequestsTableModel();
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->entry(0).id, int64_t(6));
    }

    // The record written for a new request, field by field, and what reading it back gives.
    void storedRecord()
    {
        Fixture f;
        // Each byte of the amount differs, so a swapped or shortened field would show, and the
        // accented letter takes two bytes in UTF-8, which tests the text encoding on the way.
        SendCoinsRecipient r(Address(1), QString::fromUtf8("caf\xc3\xa9"), 0x0102030405060708LL, "msg");
        r.authenticatedMerchant = "M";
        r.fSubtractFeeFromAmount = true;
        f.model->addNewRequest(r);
        const std::string strRecord = f.wallet->mapDestData[Address(1).toStdString()]["rr1"];
        const RecentRequestEntry& shown = f.model->entry(0);
        const QByteArray bytes = QByteArray::fromStdString(strRecord);
        // The first four bytes are version 1 and the next eight are id 1, both with the low byte
        // first.
        QCOMPARE(bytes.left(12).toHex(), QByteArray("01000000"
                                                    "0100000000000000"));
        const uint32_t nTime = shown.date.toTime_t();
        QCOMPARE(bytes.mid(12, 4), QByteArray(reinterpret_cast<const char*>(&nTime), 4)); // little-endian host
        QCOMPARE(bytes.mid(16, 4).toHex(), QByteArray("01000000"));
        CDataStream ssRecipient(SERIALIZE_DISK, RecentRequestEntry::STORE_VERSION);
        ssRecipient << r;
        QCOMPARE(bytes.mid(16), QByteArray::fromStdString(ssRecipient.str()));

        // Restored in a new run: the same fields, the time to the second, the subtract-fee flag off.
        Fixture g;
        // This overload takes a serialized record; reading stops after the last field, so the
        // appended text does not matter.
        g.model->addNewRequest(strRecord + std::string("trailing bytes"));
        const RecentRequestEntry& back = g.model->entry(0);
        QCOMPARE(back.nVersion, 1);
        QCOMPARE(back.id, int64_t(1));
        QCOMPARE(back.date.toTime_t(), nTime);
        QCOMPARE(back.recipient.address, r.address);
        QCOMPARE(back.recipient.label, r.label);
        QCOMPARE(back.recipient.amount, r.amount);
        QCOMPARE(back.recipient.message, r.message);
        QCOMPARE(back.recipient.authenticatedMerchant, QString("M"));
        QCOMPARE(back.recipient.fSubtractFeeFromAmount, false);

        // A record cut inside the merchant text cannot be read, and is not shown.
        g.model->addNewRequest(strRecord.substr(0, strRecord.size() - 1));
        QCOMPARE(g.model->rowCount(), 1);
    }

    void cells()
    {
        // Made before the fixture so that it outlives the model that follows its display unit.
        OptionsModel options(*m_node);
        Fixture f({Entry(1, 1000, "", 0), Entry(2, 2000, "rent", 123456700000000LL)}, &options);
        // Row 0 is the last restored: id 2.
        QCOMPARE(f.cell(1, RecentRequestsTableModel::Label), QString("(no label)"));
        QCOMPARE(f.cell(1, RecentRequestsTableModel::Label, Qt::EditRole), QString());
        QCOMPARE(f.cell(1, RecentRequestsTableModel::Amount), QString("(no amount requested)"));
        QCOMPARE(f.cell(1, RecentRequestsTableModel::Amount, Qt::EditRole), QString("0.00000000"));
        // The amount 123456700000000 divided by 100000000 is 1234567, grouped with thin spaces.
        // The literal is split after each space because the digits that follow would otherwise be
        // read as part of the hex escape.
        QCOMPARE(f.cell(0, RecentRequestsTableModel::Amount), QString::fromUtf8("1\xe2\x80\x89"
                                                                                "234\xe2\x80\x89"
                                                                                "567.00000000"));
        QCOMPARE(f.cell(0, RecentRequestsTableModel::Amount, Qt::EditRole), QString("1234567.00000000"));
        QCOMPARE(f.cell(0, RecentRequestsTableModel::Message), QString("m"));
        QCOMPARE(f.cell(0, RecentRequestsTableModel::Date), GUIUtil::dateTimeStr(QDateTime::fromTime_t(2000)));
        QCOMPARE(f.model->data(f.model->index(0, RecentRequestsTableModel::Amount), Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignRight | Qt::AlignVCenter));
        QVERIFY(!f.model->data(f.model->index(0, RecentRequestsTableModel::Label), Qt::TextAlignmentRole).isValid());
        QVERIFY(!f.model->data(f.model->index(0, RecentRequestsTableModel::Label), Qt::ToolTipRole).isValid());
        QVERIFY(!f.model->data(f.model->index(5, 0), Qt::DisplayRole).isValid());
        // setData reports success yet changes nothing: the label is still "rent" afterwards, and
        // the flags below lack the editable one.
        QVERIFY(f.model->setData(f.model->index(0, 1), "changed", Qt::EditRole));
        QCOMPARE(f.cell(0, RecentRequestsTableModel::Label), QString("rent"));
        QCOMPARE(f.model->flags(f.model->index(0, 1)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);

        QCOMPARE(f.model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Date"));
        QCOMPARE(f.model->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Requested (CORV)"));
        QVERIFY(!f.model->headerData(4, Qt::Horizontal, Qt::DisplayRole).isValid());
        QSignalSpy header(f.model, &QAbstractItemModel::headerDataChanged);
        QSignalSpy data(f.model, &QAbstractItemModel::dataChanged);
        options.setDisplayUnit(CorvaneUnits::mCORV);
        QCOMPARE(header.count(), 1);
        QCOMPARE(header.at(0).at(0).value<Qt::Orientation>(), Qt::Horizontal);
        QCOMPARE(header.at(0).at(1).toInt(), 3);
        QCOMPARE(header.at(0).at(2).toInt(), 3);
        // The change announces column 3 of the header and no cell.
        QCOMPARE(data.count(), 0);
        QCOMPARE(f.model->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Requested (mCORV)"));
    }

    void removeRows()
    {
        Fixture f({Entry(1, 100), Entry(2, 200), Entry(3, 300), Entry(4, 400)});
        // Rows 2 to 4 are asked for but the last row is 3; the call refuses as a whole rather than
        // removing the two that exist. An empty or negative range is refused too.
        QVERIFY(!f.model->removeRows(2, 3));
        QVERIFY(!f.model->removeRows(0, 0));
        QVERIFY(!f.model->removeRows(-1, 1));
        QCOMPARE(f.model->rowCount(), 4);
        QCOMPARE(f.wallet->getDestValues("rr").size(), size_t(4));

        QVERIFY(f.model->removeRows(1, 2));
        // The rows stood as 4, 3, 2, 1, so rows 1 and 2 were ids 3 and 2.
        QCOMPARE(f.ids(), (std::vector<int64_t>{4, 1}));
        QCOMPARE(f.wallet->getDestValues("rr").size(), size_t(2));

        // A record already gone from the wallet: the rows erased before it stay erased, but every row stays.
        f.wallet->mapDestData[Address(1).toStdString()].erase("rr1");
        // Row 0 is id 4 and row 1 is id 1: the first erase succeeds, the second finds nothing, and
        // the call returns false with both rows still shown.
        QVERIFY(!f.model->removeRows(0, 2));
        QCOMPARE(f.model->rowCount(), 2);
        QVERIFY(!f.wallet->mapDestData[Address(1).toStdString()].count("rr4"));
    }

    void sorting()
    {
        Fixture f({Entry(1, 300, "b", 5), Entry(2, 100, "c", 9), Entry(3, 200, "a", 7)});
        struct Case {
            int column;
            Qt::SortOrder order;
            std::vector<int64_t> ids;
        };
        // The cases run one after another on the same model, so each sort starts from the order
        // the last one left. Columns 7 and -1 do not exist and fall back to the id.
        const std::vector<Case> cases{
            {RecentRequestsTableModel::Date, Qt::DescendingOrder, {1, 3, 2}},
            {RecentRequestsTableModel::Date, Qt::AscendingOrder, {2, 3, 1}},
            {RecentRequestsTableModel::Label, Qt::AscendingOrder, {3, 1, 2}},
            {RecentRequestsTableModel::Amount, Qt::DescendingOrder, {2, 3, 1}},
            {RecentRequestsTableModel::Message, Qt::AscendingOrder, {}}, // all "m": any order
            {7, Qt::AscendingOrder, {1, 2, 3}},
            {-1, Qt::DescendingOrder, {3, 2, 1}},
        };
        for (const Case& c : cases) {
            QSignalSpy data(f.model, &QAbstractItemModel::dataChanged);
            f.model->sort(c.column, c.order);
            // An empty list marks a case whose order is not fixed; there the signal alone is
            // checked.
            if (!c.ids.empty()) QCOMPARE(f.ids(), c.ids);
            QCOMPARE(data.count(), 1);
            // The second argument is the bottom right corner: row 2 and column 3 are the last of
            // the table, so the sort reports changes down to its end.
            QCOMPARE(data.at(0).at(1).value<QModelIndex>().row(), 2);
            QCOMPARE(data.at(0).at(1).value<QModelIndex>().column(), 3);
        }
    }
};

CORVANE_QT_TEST(RecentRequestsTableModelTests)

#include "recentrequeststablemodel_tests.moc"
