// The coin control dialog over a fake wallet: the summary labels for chosen outputs and pay amounts against sizes,
// fees and change worked out by hand (inputs of compressed and uncompressed keys, recipients, fees paid by the
// recipients, change too small to relay, a minimum total fee, outputs spent or unknown), written into the dialog's
// own labels and into a page that carries the same label names deeper down; the tree in both modes over a few coins
// under two addresses (one locked, one change), choosing by check box, select all and Space, the locked rows, the
// header's sort clicks, the context menus and the copies of the labels, the settings kept between two dialogs, and
// Escape and OK closing as accepted.
#include "qt/pages/coincontroldialog.h"

#include "interfaces/coincontrol.h"
#include "key/dstencode.h"
#include "primitives/key.h"
#include "primitives/pubkey.h"
#include "primitives/script.h"
#include "qt/models/optionsmodel.h"
#include "qt/models/walletmodel.h"
#include "qt/util/corvaneunits.h"
#include "qt/util/guiutil.h"
#include "qt/util/platformstyle.h"
#include "script/standard.h"
#include "test/args_test_util.h"
#include "test/qt/fakenode.h"
#include "test/qt/fakewallet.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/regtestkeys.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>
#include <memory>
#include <vector>

using qttest::FakeWallet;

namespace {

// The mark in front of estimated figures, given as UTF-8 bytes so that it does not depend on the
// encoding the compiler assumes for the source.
const QString ASYMP = QString::fromUtf8("\xE2\x89\x88");

// All 32 bytes are the same, so the hex text is the same whichever end it is printed from.
uint256 TxId(unsigned char n) { return uint256(std::vector<unsigned char>(32, n)); }

// A public key of 65 bytes starting with 0x04 has the uncompressed form. The rest is filler, since
// the size estimate depends on the key's length and nothing here verifies a signature.
CPubKey UncompressedKey()
{
    std::vector<unsigned char> vch(65, 0x11);
    vch[0] = 0x04;
    return CPubKey(vch);
}

// The wallet's coins by name: a0 and a1 under a compressed key, u under an uncompressed one, s under a script hash;
// x is an outpoint the wallet does not know.
struct Coins {
    // Keeps a copy of each added coin under its short name, so the test rows can speak of "a0" in
    // place of a transaction id and index.
    std::map<QString, interfaces::WalletCoin> mapByName;
    COutPoint unknown{TxId(0x99), 0};

    // Listed under the address that received it, or under origin for change.
    void add(FakeWallet& wallet, const QString& name, const CTxDestination& dest, const uint256& txid, unsigned int n,
             CAmount nValue, int nDepth = 6, int64_t nTime = 0, const CTxDestination& origin = CNoDestination())
    {
        interfaces::WalletCoin coin;
        coin.outpoint = COutPoint(txid, n);
        coin.txout = CTxOut(nValue, GetScriptForDestination(dest));
        coin.nDepth = nDepth;
        coin.nTime = nTime;
        coin.fSpendable = coin.fSolvable = true;
        // boost::get on a pointer gives null when the variant holds another type, so any real
        // origin address marks the coin as change.
        const bool fChange = !boost::get<CNoDestination>(&origin);
        // The list a coin goes into is keyed by the origin for change and by the coin's own
        // address otherwise. The output script pays dest in both cases, which is how a change row
        // can show an address different from the one it is listed under.
        wallet.mapCoins[EncodeDestination(fChange ? origin : dest)].push_back(coin);
        mapByName[name] = coin;
    }
    // Any name that was not added gives the unknown outpoint. The rows use "x" for this, but a
    // misspelt name ends up here as well and raises no error.
    COutPoint outpoint(const QString& name) const
    {
        const auto it = mapByName.find(name);
        return it == mapByName.end() ? unknown : it->second.outpoint;
    }
};

// A window laid out like the send page: the summary labels one level down, and the insufficient-funds warning.
struct PageLike : QDialog {
    // The labels sit in an inner widget, so they are found only by a search that goes below the
    // direct children. Each value label gets a caption of the same name with "Text" added, as both
    // are looked up by object name.
    PageLike()
    {
        QWidget* inner = new QWidget(this);
        QVBoxLayout* layout = new QVBoxLayout(inner);
        for (const char* name : {"labelCoinControlQuantity", "labelCoinControlAmount", "labelCoinControlFee",
                                 "labelCoinControlAfterFee", "labelCoinControlBytes", "labelCoinControlLowOutput",
                                 "labelCoinControlChange", "labelCoinControlInsuffFunds"}) {
            for (const QString& objectName : {QString(name), QString(name) + "Text"}) {
                QLabel* label = new QLabel(inner);
                label->setObjectName(objectName);
                layout->addWidget(label);
            }
        }
    }
};

// The choice, the pay amounts and the fee flag are static members of the dialog, shared by all
// dialogs and tests in the process. What one test leaves in them would change the figures of the
// next.
void ResetCoinControlState()
{
    CoinControlDialog::coinControl->SetNull();
    CoinControlDialog::payAmounts.clear();
    CoinControlDialog::fSubtractFeeFromAmount = false;
}

// The label is used without a null check, so the name has to exist in the given dialog or page.
QString Text(const QDialog& dlg, const char* name) { return dlg.findChild<QLabel*>(name)->text(); }
QLabel* Label(const QDialog& dlg, const char* name) { return dlg.findChild<QLabel*>(name); }

// The base for the coins' times. Offsets from it give each coin of the fixture a time of its own,
// in an order that differs from the orders by amount and by confirmations.
const int64_t T0 = 1700000000;

QString Addr(const CTxDestination& dest) { return QString::fromStdString(EncodeDestination(dest)); }

// A wallet with coins under two addresses: "salary" (A) received a0 and a locked a1 and got change c back to C;
// B, without a label, received b0, large enough for digit groups.
struct Fixture {
    // Members are destroyed in reverse order, so the model goes first, then the options, then the
    // node the options refer to, and the argument scope last.
    CEmptyArgsScope args;
    qttest::FakeNode node;
    std::unique_ptr<OptionsModel> options;
    // Not owned: the wallet belongs to the model below. The pointer lets a test look into the
    // fake's state while the fixture lives.
    FakeWallet* wallet;
    std::unique_ptr<WalletModel> model;
    Coins coins;
    const CKeyID keyA = FakeWallet::MakeFakeKey(1).GetID();
    const CKeyID keyC = FakeWallet::MakeFakeKey(2).GetID();
    const CKeyID keyB = FakeWallet::MakeFakeKey(3).GetID();
    // These texts are built from the three keys above, so the keys must stay declared before them.
    const QString A = Addr(keyA), B = Addr(keyB), C = Addr(keyC);

    explicit Fixture(const PlatformStyle* style)
    {
        ResetCoinControlState();
        options = std::make_unique<OptionsModel>(node);
        // Fixes the unit, so the texts agree with Format(), which uses CORV.
        options->setDisplayUnit(CorvaneUnits::CORV);
        auto fake = std::make_unique<FakeWallet>();
        // Taken before the unique_ptr is moved into the model. The move hands over ownership and
        // leaves the object where it is, so the pointer stays good.
        wallet = fake.get();
        coins.add(*wallet, "a0", keyA, TxId(1), 0, 100000000, 10, T0 + 100);
        coins.add(*wallet, "a1", keyA, TxId(1), 1, 50000000, 3, T0 + 200);
        // Pays to C but is listed under A, the address whose coins it is change from.
        coins.add(*wallet, "c", keyC, TxId(3), 1, 20000000, 1, T0 + 300, keyA);
        // 1234567800000 is 12345.678 CORV, enough for a gap in the whole part. With 5
        // confirmations against 10 for a0, the largest amount does not have the highest count.
        coins.add(*wallet, "b0", keyB, TxId(2), 0, 1234567800000, 5, T0 + 50);
        // The lock is set before the model and any dialog exist, so the first fill of a tree
        // already meets a locked output.
        wallet->setLockedCoins.insert(coins.outpoint("a1"));
        // Only A gets an address book entry; rows for B therefore show "(no label)".
        wallet->mapAddressBook[A.toStdString()] = {A.toStdString(), "salary", "receive", true};
        model = std::make_unique<WalletModel>(style, std::move(fake), options.get());
    }
    bool chosen(const QString& name) const { return CoinControlDialog::coinControl->IsSelected(coins.outpoint(name)); }
    int chosenCount() const
    {
        std::vector<COutPoint> v;
        CoinControlDialog::coinControl->ListSelected(v);
        return v.size();
    }
    // The row of an output, found by its transaction id and index.
    QTreeWidgetItem* row(QTreeWidget* tree, const QString& name) const
    {
        const COutPoint outpoint = coins.outpoint(name);
        QTreeWidgetItemIterator it(tree);
        for (; *it; ++it) {
            if ((*it)->text(6) == QString::fromStdString(outpoint.hash.GetHex()) &&
                (*it)->text(7) == QString::number(outpoint.n)) {
                return *it;
            }
        }
        return nullptr;
    }
};

QTreeWidget* Tree(const QDialog& dlg) { return dlg.findChild<QTreeWidget*>("treeWidget"); }

// Reads columns 0 to 7, the hidden transaction id and index among them.
QStringList Cells(const QTreeWidgetItem* item)
{
    QStringList cells;
    for (int column = 0; column < 8; column++)
        cells << item->text(column);
    return cells;
}

QString Hex(unsigned char n) { return QString::fromStdString(TxId(n).GetHex()); }

// The amount as the tree shows it, digit-group gaps included and without a unit.
QString Format(CAmount n) { return CorvaneUnits::format(CorvaneUnits::CORV, n); }

// The texts of one column, top to bottom.
QStringList Column(QTreeWidget* tree, int column)
{
    // Top-level rows only: outputs in list mode, addresses in tree mode.
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); i++)
        texts << tree->topLevelItem(i)->text(column);
    return texts;
}

// Opens the tree's context menu on the row and closes it again; which of "Copy transaction ID", "Lock unspent"
// and "Unlock unspent" it offered, or "none" when no menu came up.
QString OfferedActions(CoinControlDialog& dlg, QTreeWidgetItem* item)
{
    // The timer dies with its context when no menu came up.
    QObject context;
    // Set by the timer while the menu is open. It can be true right after the signal below only
    // because the menu runs an event loop of its own, in which the timer fires.
    bool fShown = false;
    QTimer::singleShot(0, &context, [&fShown] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            fShown = true;
            popup->close();
        }
    });
    // Without an item the point lies near the lower left corner, below the last of the few rows,
    // where there is nothing to open a menu for.
    const QPoint point = item ? Tree(dlg)->visualItemRect(item).center() : QPoint(5, Tree(dlg)->height() - 5);
    // The signal is emitted directly in place of a right click. The dialog looks up the row from
    // the point, so the row must be visible: an output under a collapsed address has no area to
    // hit.
    Q_EMIT Tree(dlg)->customContextMenuRequested(point);
    if (!fShown) return "none";
    QStringList offered;
    // Read after the menu has closed; the actions keep the enabled state they were given for this
    // row.
    for (QAction* action : dlg.findChild<QMenu*>()->actions())
        if (action->isEnabled() && !action->isSeparator()) offered << action->text();
    return offered.join(", ");
}

// For columns of addresses, whose order follows from their encoding and is not written out by hand
// in the tests.
QStringList Sorted(QStringList texts)
{
    texts.sort();
    return texts;
}

// Fires the action without opening a menu. The action works on the row the context menu was last
// opened for, so OfferedActions has to be called for that row first.
void Trigger(const CoinControlDialog& dlg, const QString& text)
{
    for (QAction* action : dlg.findChild<QMenu*>()->actions()) {
        if (action->text() == text) return action->trigger();
    }
    // QFAIL records the failure and returns from this helper only; the calling test runs on.
    QFAIL(qPrintable("no menu entry " + text));
}

// Clicks the middle of a section. The point is in the coordinates of the header's viewport, which
// is also the widget that receives the mouse events. The dialog has to be shown first so that its
// sections have their places.
void ClickSection(QTreeWidget* tree, int section)
{
    QHeaderView* header = tree->header();
    const QPoint point(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                       header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, point);
}

} // namespace

// The dialog works on static state, so the tests set up the choice through those members, often
// before a dialog exists, and read it back the same way. Most tests use a Fixture; the label tests
// build smaller wallets of their own.
class CoinControlDialogTests : public QObject
{
    Q_OBJECT

    qttest::RegtestKeys m_keys;
    // Shared by all tests and handed out as a plain pointer, so it has to outlive the dialogs and
    // models, which are locals of the tests. It is asked for by a fixed name, not by the platform
    // the test runs on.
    std::unique_ptr<PlatformStyle> style{PlatformStyle::instantiate("other")};

private Q_SLOTS:
    // The dialog keeps its mode and sort in the settings: each test starts without them.
    void init()
    {
        // Qt Test calls init before each test function and before each data row.
        ResetCoinControlState();
        // Clears the whole default store of the application the tests run as, not just the
        // dialog's keys.
        QSettings().clear();
    }

    // Fees at the fake's 10 mirells a byte; dust below 5,460 mirells at the default relay rate (3 x the fee of the
    // 182 bytes of a 34-byte output and the input spending it).
    void summaryLabels_data()
    {
        // Names from Coins, turned into outpoints when the row runs.
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("spent");
        QTest::addColumn<QList<qint64>>("pay");
        QTest::addColumn<bool>("subtractFee");
        QTest::addColumn<qint64>("minimumTotalFee");
        // In mirells per 1000 bytes. It moves the dust threshold and leaves the fee alone, which
        // stays at 10 a byte.
        QTest::addColumn<qint64>("relayRate");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("bytes");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<qint64>("fee");
        QTest::addColumn<qint64>("afterFee");
        QTest::addColumn<qint64>("change");
        QTest::addColumn<bool>("approxFee");
        QTest::addColumn<bool>("approxChange");
        QTest::addColumn<bool>("dust");
        // The figure in the tool tips: the fee divided by the estimated bytes, to six significant
        // digits. A fee of 2,260 for 226 bytes gives 10.
        QTest::addColumn<QString>("vary");
        // How many outpoints are still chosen after the update, which drops spent ones but keeps
        // unknown ones.
        QTest::addColumn<int>("chosenAfter");

        const qint64 R = 10000; // the default relay rate
        // clang-format off
        QTest::newRow("nothing chosen")
            << QStringList{} << QStringList{} << QList<qint64>{} << false << qint64(0) << R
            << "0" << "0" << qint64(0) << qint64(0) << qint64(0) << qint64(0) << false << false << false << "0" << 0;
        // The dust warning looks at the payees even when no output is chosen: 5,459 is one below
        // the threshold, while all the sums stay zero.
        QTest::newRow("nothing chosen, a payee below dust")
            << QStringList{} << QStringList{} << QList<qint64>{5459} << false << qint64(0) << R
            << "0" << "0" << qint64(0) << qint64(0) << qint64(0) << qint64(0) << false << false << true << "0" << 0;
        // An amount equal to the threshold is not dust; the comparison is strict.
        QTest::newRow("a payee at the dust threshold")
            << QStringList{} << QStringList{} << QList<qint64>{5460} << false << qint64(0) << R
            << "0" << "0" << qint64(0) << qint64(0) << qint64(0) << qint64(0) << false << false << false << "0" << 0;
        // Both lie below 5,460 and would raise the warning if they were not passed over.
        QTest::newRow("zero and negative pay amounts are never dust")
            << QStringList{} << QStringList{} << QList<qint64>{0, -1} << false << qint64(0) << R
            << "0" << "0" << qint64(0) << qint64(0) << qint64(0) << qint64(0) << false << false << false << "0" << 0;
        // 148 + 2 x 34 + 10
        QTest::newRow("one input, one recipient")
            << QStringList{"a0"} << QStringList{} << QList<qint64>{50000000} << false << qint64(0) << R
            << "1" << ASYMP + "226" << qint64(100000000) << qint64(2260) << qint64(99997740) << qint64(49997740)
            << true << true << false << "10" << 1;
        // 148 + 3 x 34 + 10
        QTest::newRow("one input, two recipients")
            << QStringList{"a0"} << QStringList{} << QList<qint64>{30000000, 20000000} << false << qint64(0) << R
            << "1" << ASYMP + "260" << qint64(100000000) << qint64(2600) << qint64(99997400) << qint64(49997400)
            << true << true << false << "10" << 1;
        // Without recipients the size still counts two outputs, 148 + 2 x 34 + 10 = 226, as if
        // there were one payee and change. The change stays zero and carries no estimate mark.
        QTest::newRow("no recipients: no change computed")
            << QStringList{"a0"} << QStringList{} << QList<qint64>{} << false << qint64(0) << R
            << "1" << ASYMP + "226" << qint64(100000000) << qint64(2260) << qint64(99997740) << qint64(0)
            << true << false << false << "10" << 1;
        // No change output, taken off once: 226 - 34.
        QTest::newRow("recipient pays the fee of exactly the chosen amount")
            << QStringList{"a0"} << QStringList{} << QList<qint64>{100000000} << true << qint64(0) << R
            << "1" << ASYMP + "192" << qint64(100000000) << qint64(1920) << qint64(99998080) << qint64(0)
            << true << false << false << "10" << 1;
        // Change of 3,000 joins the fee of 2,260 computed for 226 bytes; the change output goes.
        QTest::newRow("change below dust joins the fee")
            << QStringList{"a0"} << QStringList{} << QList<qint64>{99994740} << false << qint64(0) << R
            << "1" << ASYMP + "192" << qint64(100000000) << qint64(5260) << qint64(99994740) << qint64(0)
            << true << false << false << "27.3958" << 1;
        // Here the fee does not reduce the change: 100,000,000 - 99,997,000 = 3,000. That is too
        // small to relay, so it is raised to the threshold of 5,460 at the recipient's cost. The
        // change output stays, so the size remains 226 bytes, and the change is shown without the
        // estimate mark.
        QTest::newRow("change below dust raised when the recipient pays the fee")
            << QStringList{"a0"} << QStringList{} << QList<qint64>{99997000} << true << qint64(0) << R
            << "1" << ASYMP + "226" << qint64(100000000) << qint64(2260) << qint64(99997740) << qint64(5460)
            << true << false << false << "10" << 1;
        // At 2,000,000 mirells per 1000 bytes dust lies below 1,092,000: change of 0.01 CORV is kept all the same.
        QTest::newRow("change of 1,000,000 is never tested for dust")
            << QStringList{"a0"} << QStringList{} << QList<qint64>{98997740} << false << qint64(0) << qint64(2000000)
            << "1" << ASYMP + "226" << qint64(100000000) << qint64(2260) << qint64(99997740) << qint64(1000000)
            << true << true << false << "10" << 1;
        // 100,000,000 - 98,997,741 - 2,260 = 999,999 is below both the 1,000,000 limit and the
        // threshold of 1,092,000. It joins the fee, 2,260 + 999,999 = 1,002,259, and the size
        // falls to 192 bytes, which gives 1,002,259 / 192 = 5,220.1 a byte.
        QTest::newRow("change of 999,999 is")
            << QStringList{"a0"} << QStringList{} << QList<qint64>{98997741} << false << qint64(0) << qint64(2000000)
            << "1" << ASYMP + "192" << qint64(100000000) << qint64(1002259) << qint64(98997741) << qint64(0)
            << true << false << false << "5220.1" << 1;
        // The set minimum is a known sum, not an estimate, so fee, amount after fee and change
        // lose their marks. The tool tip follows the new fee: 10,000 / 226 = 44.2478.
        QTest::newRow("minimum total fee above the fee replaces it, exactly")
            << QStringList{"a0"} << QStringList{} << QList<qint64>{50000000} << false << qint64(10000) << R
            << "1" << ASYMP + "226" << qint64(100000000) << qint64(10000) << qint64(99990000) << qint64(49990000)
            << false << false << false << "44.2478" << 1;
        // A minimum of 1,000 lies below the computed 2,260 and changes nothing; the figures remain
        // estimates.
        QTest::newRow("minimum total fee below the fee")
            << QStringList{"a0"} << QStringList{} << QList<qint64>{50000000} << false << qint64(1000) << R
            << "1" << ASYMP + "226" << qint64(100000000) << qint64(2260) << qint64(99997740) << qint64(49997740)
            << true << true << false << "10" << 1;
        // 180 + 2 x 34 + 10
        QTest::newRow("input of an uncompressed key")
            << QStringList{"u"} << QStringList{} << QList<qint64>{10000000} << false << qint64(0) << R
            << "1" << ASYMP + "258" << qint64(20000000) << qint64(2580) << qint64(19997420) << qint64(9997420)
            << true << true << false << "10" << 1;
        // The wallet has no public key for a script hash, and such an input counts 148 bytes, the
        // same as one with a compressed key.
        QTest::newRow("input of a script hash")
            << QStringList{"s"} << QStringList{} << QList<qint64>{10000000} << false << qint64(0) << R
            << "1" << ASYMP + "226" << qint64(30000000) << qint64(2260) << qint64(29997740) << qint64(19997740)
            << true << true << false << "10" << 1;
        // 2 x 148 + 2 x 34 + 10 = 374 bytes, so the fee is 3,740.
        QTest::newRow("two inputs")
            << QStringList{"a0", "a1"} << QStringList{} << QList<qint64>{50000000} << false << qint64(0) << R
            << "2" << ASYMP + "374" << qint64(150000000) << qint64(3740) << qint64(149996260) << qint64(99996260)
            << true << true << false << "10" << 2;
        // Same figures as for a0 alone, and only one outpoint is left in the choice: the update
        // changes the shared state as well as the labels.
        QTest::newRow("a chosen output spent elsewhere drops out")
            << QStringList{"a0", "a1"} << QStringList{"a1"} << QList<qint64>{50000000} << false << qint64(0) << R
            << "1" << ASYMP + "226" << qint64(100000000) << qint64(2260) << qint64(99997740) << qint64(49997740)
            << true << true << false << "10" << 1;
        // The labels show nothing chosen while the count in the last column stays 1, in contrast
        // to the spent output above.
        QTest::newRow("an outpoint the wallet does not know stays chosen, uncounted")
            << QStringList{"x"} << QStringList{} << QList<qint64>{50000000} << false << qint64(0) << R
            << "0" << "0" << qint64(0) << qint64(0) << qint64(0) << qint64(0) << false << false << false << "0" << 1;
        // The change is 99,997,740 - 200,000,000 = -100,002,260. A negative change is shown
        // without the estimate mark and brings up the warning on the page.
        QTest::newRow("paying more than chosen")
            << QStringList{"a0"} << QStringList{} << QList<qint64>{200000000} << false << qint64(0) << R
            << "1" << ASYMP + "226" << qint64(100000000) << qint64(2260) << qint64(99997740) << qint64(-100002260)
            << true << false << false << "10" << 1;
        // clang-format on
    }
    void summaryLabels()
    {
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, spent);
        QFETCH(QList<qint64>, pay);
        QFETCH(bool, subtractFee);
        QFETCH(qint64, minimumTotalFee);
        QFETCH(qint64, relayRate);
        QFETCH(QString, quantity);
        QFETCH(QString, bytes);
        QFETCH(qint64, amount);
        QFETCH(qint64, fee);
        QFETCH(qint64, afterFee);
        QFETCH(qint64, change);
        QFETCH(bool, approxFee);
        QFETCH(bool, approxChange);
        QFETCH(bool, dust);
        QFETCH(QString, vary);
        QFETCH(int, chosenAfter);

        // No model is set on the dialog. updateLabels is static and takes the model and the target
        // window as arguments, so the dialog serves here just as a holder of labels.
        CoinControlDialog dialog(style.get());
        PageLike page;
        for (QDialog* target : {static_cast<QDialog*>(&dialog), static_cast<QDialog*>(&page)}) {
            // The first pass may have dropped spent outputs from the shared choice and has added
            // its pay amounts, so the second target has to start afresh too.
            ResetCoinControlState();
            auto fake = std::make_unique<FakeWallet>();
            FakeWallet& wallet = *fake;
            Coins coins;
            const CPubKey compressed = FakeWallet::MakeFakeKey(1);
            const CPubKey uncompressed = UncompressedKey();
            coins.add(wallet, "a0", compressed.GetID(), TxId(1), 0, 100000000);
            coins.add(wallet, "a1", compressed.GetID(), TxId(1), 1, 50000000);
            coins.add(wallet, "u", uncompressed.GetID(), TxId(2), 0, 20000000);
            // No entry in mapPubKeys goes with this coin, so the input size cannot be taken from a
            // key.
            coins.add(wallet, "s", CScriptID(CScript() << OP_1), TxId(3), 0, 30000000);
            // The wallet answers questions about a key from this map; the length of the key found
            // decides between 148 and 180 bytes for the input.
            wallet.mapPubKeys[compressed.GetID()] = compressed;
            wallet.mapPubKeys[uncompressed.GetID()] = uncompressed;
            wallet.minRelayFee = CFeeRate(relayRate);
            for (const QString& name : spent)
                wallet.setSpent.insert(coins.outpoint(name));
            WalletModel model(style.get(), std::move(fake), nullptr);

            for (const QString& name : chosen)
                CoinControlDialog::coinControl->Select(coins.outpoint(name));
            for (const qint64 nAmount : pay)
                CoinControlDialog::payAmounts.append(nAmount);
            CoinControlDialog::fSubtractFeeFromAmount = subtractFee;
            CoinControlDialog::coinControl->nMinimumTotalFee = minimumTotalFee;

            CoinControlDialog::updateLabels(&model, target);

            // Without an options model amounts are in CORV.
            auto corv = [](qint64 n) { return CorvaneUnits::formatWithUnit(CorvaneUnits::CORV, n); };
            QCOMPARE(Text(*target, "labelCoinControlQuantity"), quantity);
            QCOMPARE(Text(*target, "labelCoinControlBytes"), bytes);
            QCOMPARE(Text(*target, "labelCoinControlAmount"), corv(amount));
            // One flag serves the fee and the amount after it, since the second is worked out from
            // the first. The change has a flag of its own.
            QCOMPARE(Text(*target, "labelCoinControlFee"), (approxFee ? ASYMP : QString()) + corv(fee));
            QCOMPARE(Text(*target, "labelCoinControlAfterFee"), (approxFee ? ASYMP : QString()) + corv(afterFee));
            QCOMPARE(Text(*target, "labelCoinControlChange"), (approxChange ? ASYMP : QString()) + corv(change));
            QCOMPARE(Text(*target, "labelCoinControlLowOutput"), QString(dust ? "yes" : "no"));
            // The style sheet has to be empty when there is no dust, or the label would stay red
            // after an earlier update.
            QCOMPARE(Label(*target, "labelCoinControlLowOutput")->styleSheet(), QString(dust ? "color:red;" : ""));

            const QString toolTip = QString("Can vary +/- %1 mirell(s) per input.").arg(vary);
            for (const char* name :
                 {"labelCoinControlFee", "labelCoinControlAfterFee", "labelCoinControlChange",
                  "labelCoinControlFeeText", "labelCoinControlAfterFeeText", "labelCoinControlChangeText"}) {
                QCOMPARE(Label(*target, name)->toolTip(), toolTip);
            }

            // The labels are enabled by the sum of the pay amounts: for the row with 0 and -1 the
            // sum is -1, and they are disabled although there are two entries.
            qint64 nPayAmount = 0;
            for (const qint64 nAmount : pay)
                nPayAmount += nAmount;
            for (const char* name : {"labelCoinControlLowOutput", "labelCoinControlLowOutputText",
                                     "labelCoinControlChange", "labelCoinControlChangeText"}) {
                QCOMPARE(Label(*target, name)->isEnabled(), nPayAmount > 0);
            }

            std::vector<COutPoint> vChosen;
            CoinControlDialog::coinControl->ListSelected(vChosen);
            QCOMPARE(int(vChosen.size()), chosenAfter);
            for (const QString& name : spent)
                QVERIFY(!CoinControlDialog::coinControl->IsSelected(coins.outpoint(name)));

            // The dialog has no such label, so only the page is checked. The page is never shown;
            // isVisibleTo tells whether the label would appear if it were, where isVisible would
            // give false in every case.
            if (target == &page) {
                QLabel* insuffFunds = Label(page, "labelCoinControlInsuffFunds");
                QCOMPARE(insuffFunds->isVisibleTo(&page), change < 0);
            }
        }
    }

    void form()
    {
        Fixture f(style.get());
        CoinControlDialog dlg(style.get());
        dlg.setModel(f.model.get());
        QCOMPARE(dlg.windowTitle(), QString("Coin Selection"));
        QTreeWidget* tree = Tree(dlg);
        QStringList headers;
        for (int column = 0; column < tree->columnCount(); column++)
            headers << tree->headerItem()->text(column);
        QCOMPARE(headers, (QStringList{"", "Amount", "Received with label", "Received with address", "Date",
                                       "Confirmations", "", "", "", ""}));
        QList<int> widths;
        for (int column = 0; column < 6; column++)
            widths << tree->columnWidth(column);
        // The widths, the hidden columns and the sort checked here are the state without saved
        // settings, as init has cleared them.
        QCOMPARE(widths, (QList<int>{84, 110, 190, 320, 130, 110}));
        QVERIFY(tree->isColumnHidden(6) && tree->isColumnHidden(7) && !tree->isColumnHidden(5));
        // Column 1 is the amount, so the largest amount comes first until another column is
        // clicked. The row positions used in later tests rest on this.
        QCOMPARE(tree->header()->sortIndicatorSection(), 1);
        QCOMPARE(tree->header()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(dlg.findChild<QLabel*>("labelLocked")->text(), QString("(1 locked)"));
        QVERIFY(!dlg.findChild<QLabel*>("labelLocked")->isHidden());
        // Without a model's helpers the dialog stays empty.
        CoinControlDialog bare(style.get());
        WalletModel noOptions(style.get(), std::make_unique<FakeWallet>(), nullptr);
        bare.setModel(&noOptions);
        QCOMPARE(Tree(bare)->topLevelItemCount(), 0);
    }

    // Outputs under the address that received their coins, change among them; amounts sorted largest first.
    void treeMode()
    {
        Fixture f(style.get());
        CoinControlDialog dlg(style.get());
        // The mode is chosen before there is a model; the rows come with setModel below.
        dlg.findChild<QRadioButton*>("radioTreeMode")->click();
        dlg.setModel(f.model.get());
        QTreeWidget* tree = Tree(dlg);
        QVERIFY(!tree->alternatingRowColors());
        QCOMPARE(tree->topLevelItemCount(), 2);
        QTreeWidgetItem* b = tree->topLevelItem(0);
        QTreeWidgetItem* a = tree->topLevelItem(1);
        QCOMPARE(Cells(b), (QStringList{"(1)", Format(1234567800000), "(no label)", f.B, "", "", "", ""}));
        // The address row counts and sums all outputs under it, the locked one and the change
        // included: 100,000,000 + 50,000,000 + 20,000,000 = 170,000,000.
        QCOMPARE(Cells(a), (QStringList{"(3)", Format(170000000), "salary", f.A, "", "", "", ""}));
        QVERIFY(a->flags() & Qt::ItemIsAutoTristate);
        // The raw number is kept beside the text and is what sorting needs, as the text holds
        // digit-group gaps and would compare character by character.
        QCOMPARE(a->data(1, Qt::UserRole).toLongLong(), qlonglong(170000000));
        QCOMPARE(a->childCount(), 3);
        // Label and address stay empty on an output that has the same ones as its address row.
        QCOMPARE(Cells(a->child(0)),
                 (QStringList{"", Format(100000000), "", "", GUIUtil::dateTimeStr(T0 + 100), "10", Hex(1), "0"}));
        QCOMPARE(Cells(a->child(1)),
                 (QStringList{"", Format(50000000), "", "", GUIUtil::dateTimeStr(T0 + 200), "3", Hex(1), "1"}));
        // Change shows its own address C, since it differs from the address of the row above it.
        // The tool tip names where it came from.
        QCOMPARE(Cells(a->child(2)), (QStringList{"", Format(20000000), "(change)", f.C, GUIUtil::dateTimeStr(T0 + 300),
                                                  "1", Hex(3), "1"}));
        QCOMPARE(a->child(2)->toolTip(2), "change from salary (" + f.A + ")");
        QCOMPARE(a->child(0)->data(4, Qt::UserRole).toLongLong(), T0 + 100);
        QCOMPARE(a->child(0)->data(5, Qt::UserRole).toLongLong(), qlonglong(10));
        // The locked output cannot be checked and shows the lock.
        QVERIFY(a->child(1)->isDisabled() && !a->child(1)->icon(0).isNull());
        QVERIFY(!a->child(0)->isDisabled() && a->child(0)->icon(0).isNull());
        // Nothing is chosen, so no address is partly checked and none is opened.
        QVERIFY(!a->isExpanded() && !b->isExpanded());
    }

    void listMode()
    {
        Fixture f(style.get());
        CoinControlDialog dlg(style.get());
        dlg.setModel(f.model.get());
        QTreeWidget* tree = Tree(dlg);
        QVERIFY(tree->alternatingRowColors());
        QCOMPARE(tree->topLevelItemCount(), 4);
        QCOMPARE(Cells(tree->topLevelItem(0)), (QStringList{"", Format(1234567800000), "(no label)", f.B,
                                                            GUIUtil::dateTimeStr(T0 + 50), "5", Hex(2), "0"}));
        // In list mode there is no address row above an output, so the row shows label and address
        // itself.
        QCOMPARE(Cells(tree->topLevelItem(1)), (QStringList{"", Format(100000000), "salary", f.A,
                                                            GUIUtil::dateTimeStr(T0 + 100), "10", Hex(1), "0"}));
        // By amount the rows are b0, a0, a1 and c.
        QCOMPARE(Column(tree, 2), (QStringList{"(no label)", "salary", "salary", "(change)"}));
        QCOMPARE(Column(tree, 3), (QStringList{f.B, f.A, f.A, f.C}));
        QCOMPARE(tree->topLevelItem(3)->toolTip(2), "change from salary (" + f.A + ")");
        // Switching the mode refills the tree.
        dlg.findChild<QRadioButton*>("radioTreeMode")->click();
        QCOMPARE(tree->topLevelItemCount(), 2);
        dlg.findChild<QRadioButton*>("radioListMode")->click();
        QCOMPARE(tree->topLevelItemCount(), 4);
    }

    // Checking and unchecking rows chooses and drops their outputs and updates the labels; locked outputs stay out.
    void choosing()
    {
        Fixture f(style.get());
        CoinControlDialog dlg(style.get());
        dlg.setModel(f.model.get());
        QTreeWidget* tree = Tree(dlg);
        f.row(tree, "a0")->setCheckState(0, Qt::Checked);
        QVERIFY(f.chosen("a0"));
        QCOMPARE(Text(dlg, "labelCoinControlQuantity"), QString("1"));
        QCOMPARE(Text(dlg, "labelCoinControlAmount"), CorvaneUnits::formatWithUnit(CorvaneUnits::CORV, 100000000));
        // setCheckState works on a disabled item too, so the disabled state alone does not keep a
        // locked output out; the dialog has to take the check back, which the next two lines
        // verify.
        f.row(tree, "a1")->setCheckState(0, Qt::Checked);
        QCOMPARE(f.row(tree, "a1")->checkState(0), Qt::Unchecked);
        QVERIFY(!f.chosen("a1"));
        f.row(tree, "a0")->setCheckState(0, Qt::Unchecked);
        QCOMPARE(f.chosenCount(), 0);
        QCOMPARE(Text(dlg, "labelCoinControlQuantity"), QString("0"));

        // In tree mode an address row passes its check to its outputs, except the locked one.
        dlg.findChild<QRadioButton*>("radioTreeMode")->click();
        // A is the second address row because its sum is smaller than B's.
        QTreeWidgetItem* a = tree->topLevelItem(1);
        a->setCheckState(0, Qt::Checked);
        QVERIFY(f.chosen("a0") && f.chosen("c") && !f.chosen("a1") && !f.chosen("b0"));
        // The locked output cannot follow the check, so the address row falls back to partly
        // checked.
        QCOMPARE(a->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(Text(dlg, "labelCoinControlQuantity"), QString("2"));
    }

    // A new fill checks what is chosen, drops a locked output from the choice and opens partly chosen addresses.
    void fillKeepsTheChoice()
    {
        Fixture f(style.get());
        // The choice is made before the dialog exists, as if it came from an earlier one. a1 is
        // locked, so the fill must not take it over.
        CoinControlDialog::coinControl->Select(f.coins.outpoint("a0"));
        CoinControlDialog::coinControl->Select(f.coins.outpoint("a1"));
        CoinControlDialog dlg(style.get());
        dlg.findChild<QRadioButton*>("radioTreeMode")->click();
        dlg.setModel(f.model.get());
        QTreeWidget* tree = Tree(dlg);
        QCOMPARE(f.row(tree, "a0")->checkState(0), Qt::Checked);
        QCOMPARE(f.row(tree, "a1")->checkState(0), Qt::Unchecked);
        QVERIFY(f.chosen("a0") && !f.chosen("a1"));
        QVERIFY(tree->topLevelItem(1)->isExpanded());
        // None of B's outputs is chosen, so its row stays closed.
        QVERIFY(!tree->topLevelItem(0)->isExpanded());
        QCOMPARE(Text(dlg, "labelCoinControlQuantity"), QString("1"));
    }

    void selectAll()
    {
        Fixture f(style.get());
        CoinControlDialog dlg(style.get());
        dlg.setModel(f.model.get());
        QPushButton* button = dlg.findChild<QPushButton*>("pushButtonSelectAll");
        button->click();
        // The locked a1 is left out, which leaves three of the four outputs.
        QVERIFY(f.chosen("a0") && f.chosen("c") && f.chosen("b0") && !f.chosen("a1"));
        QCOMPARE(Text(dlg, "labelCoinControlQuantity"), QString("3"));
        // Unselecting empties the choice, also of outputs the tree does not show.
        CoinControlDialog::coinControl->Select(f.coins.unknown);
        button->click();
        QCOMPARE(f.chosenCount(), 0);
        QCOMPARE(Text(dlg, "labelCoinControlQuantity"), QString("0"));
        // One checked row is enough to make the button unselect.
        f.row(Tree(dlg), "c")->setCheckState(0, Qt::Checked);
        // Unchecks c and does not check the others, so the click leaves nothing chosen.
        button->click();
        QCOMPARE(f.chosenCount(), 0);
    }

    // Header clicks: the check-box column keeps the sort, a new column sorts texts up and numbers down, the same
    // column again flips; numbers sort by value, not by text.
    void headerClicks()
    {
        Fixture f(style.get());
        CoinControlDialog dlg(style.get());
        dlg.setModel(f.model.get());
        // The clicks go to real positions in the header, so the window must be laid out and on
        // screen first.
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTreeWidget* tree = Tree(dlg);
        // One click and what must follow: the section clicked, the sort column and order
        // afterwards, and the texts of one column that show the resulting order of the rows.
        struct Step {
            int section;
            int column;
            Qt::SortOrder order;
            int shownColumn;
            QStringList texts;
        };
        // The steps build on each other, as a click flips or keeps what the previous one left.
        // Confirmations tell the rows apart: 5 is b0, 10 is a0, 3 is a1 and 1 is c. By date,
        // newest first, that gives 1, 3, 10, 5. Sorted as text, "10" would stand between "1" and
        // "3".
        const Step steps[] = {
            {0, 1, Qt::DescendingOrder, 5, {"5", "10", "3", "1"}},
            {5, 5, Qt::DescendingOrder, 5, {"10", "5", "3", "1"}},
            {5, 5, Qt::AscendingOrder, 5, {"1", "3", "5", "10"}},
            {0, 5, Qt::AscendingOrder, 5, {"1", "3", "5", "10"}},
            {2, 2, Qt::AscendingOrder, 2, {"(change)", "(no label)", "salary", "salary"}},
            {4, 4, Qt::DescendingOrder, 5, {"1", "3", "10", "5"}},
            {1, 1, Qt::DescendingOrder, 5, {"5", "10", "3", "1"}},
            {1, 1, Qt::AscendingOrder, 5, {"1", "3", "10", "5"}},
            {3, 3, Qt::AscendingOrder, 3, Sorted({f.A, f.A, f.B, f.C})},
        };
        for (const Step& step : steps) {
            ClickSection(tree, step.section);
            QCOMPARE(tree->header()->sortIndicatorSection(), step.column);
            QCOMPARE(tree->header()->sortIndicatorOrder(), step.order);
            QCOMPARE(Column(tree, step.shownColumn), step.texts);
        }
        // The sort holds for the next fill.
        dlg.findChild<QRadioButton*>("radioTreeMode")->click();
        // The last step left the address column sorted upwards, and the address rows of the new
        // fill have to come in that order.
        QCOMPARE(Column(tree, 3), Sorted({f.A, f.B}));
    }

    void contextMenu()
    {
        Fixture f(style.get());
        CoinControlDialog dlg(style.get());
        dlg.findChild<QRadioButton*>("radioTreeMode")->click();
        dlg.setModel(f.model.get());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTreeWidget* tree = Tree(dlg);
        // Opens the address rows so that the output rows have a place on screen for the menu to be
        // opened on.
        tree->expandAll();
        QStringList entries;
        for (QAction* action : dlg.findChild<QMenu*>()->actions())
            entries << (action->isSeparator() ? "-" : action->text());
        QCOMPARE(entries, (QStringList{"Copy address", "Copy label", "Copy amount", "Copy transaction ID", "-",
                                       "Lock unspent", "Unlock unspent"}));

        // An address row stands for several outputs, so it offers neither a transaction id nor
        // locking.
        QCOMPARE(OfferedActions(dlg, tree->topLevelItem(1)), QString("Copy address, Copy label, Copy amount"));
        // Only the action that would change the state is enabled: unlocking for a locked output,
        // locking for a free one.
        QCOMPARE(OfferedActions(dlg, f.row(tree, "a1")),
                 QString("Copy address, Copy label, Copy amount, Copy transaction ID, Unlock unspent"));
        QCOMPARE(OfferedActions(dlg, nullptr), QString("none"));
        // Must stay the last call before the copies below, as it makes a0 the row they work on.
        QCOMPARE(OfferedActions(dlg, f.row(tree, "a0")),
                 QString("Copy address, Copy label, Copy amount, Copy transaction ID, Lock unspent"));

        // An output row showing neither label nor address copies its address row's.
        QClipboard* clipboard = QApplication::clipboard();
        Trigger(dlg, "Copy label");
        QCOMPARE(clipboard->text(), QString("salary"));
        Trigger(dlg, "Copy address");
        QCOMPARE(clipboard->text(), f.A);
        Trigger(dlg, "Copy amount");
        QCOMPARE(clipboard->text(), QString("1.00000000"));
        Trigger(dlg, "Copy transaction ID");
        QCOMPARE(clipboard->text(), Hex(1));
        // Called to move the menu's row to c; the returned text is not needed.
        OfferedActions(dlg, f.row(tree, "c"));
        Trigger(dlg, "Copy label");
        QCOMPARE(clipboard->text(), QString("(change)"));
        Trigger(dlg, "Copy address");
        // A change row has a label and an address of its own, so here nothing is taken from the
        // address row.
        QCOMPARE(clipboard->text(), f.C);
        // The amount without its digit-group gaps.
        OfferedActions(dlg, f.row(tree, "b0"));
        Trigger(dlg, "Copy amount");
        QCOMPARE(clipboard->text(), QString("12345.67800000"));

        // Locking a chosen output drops it from the choice.
        f.row(tree, "a0")->setCheckState(0, Qt::Checked);
        QVERIFY(f.chosen("a0"));
        OfferedActions(dlg, f.row(tree, "a0"));
        Trigger(dlg, "Lock unspent");
        // A locked output cannot be spent, so it leaves the shared choice at once, and the labels
        // follow without a new fill.
        QVERIFY(!f.chosen("a0"));
        QCOMPARE(Text(dlg, "labelCoinControlQuantity"), QString("0"));
        QVERIFY(f.wallet->setLockedCoins.count(f.coins.outpoint("a0")));
        QVERIFY(f.row(tree, "a0")->isDisabled() && !f.row(tree, "a0")->icon(0).isNull());
        // a0 and a1 are both locked now; the count is brought up to date by the menu action.
        QCOMPARE(dlg.findChild<QLabel*>("labelLocked")->text(), QString("(2 locked)"));

        // Covers an output locked in this dialog and one that was locked before it opened.
        for (const char* name : {"a0", "a1"}) {
            OfferedActions(dlg, f.row(tree, name));
            Trigger(dlg, "Unlock unspent");
            QVERIFY(!f.row(tree, name)->isDisabled() && f.row(tree, name)->icon(0).isNull());
        }
        QVERIFY(f.wallet->setLockedCoins.empty());
        // With no locks left the label is hidden instead of showing a count of zero.
        QVERIFY(dlg.findChild<QLabel*>("labelLocked")->isHidden());
    }

    // The copies of the summary: numbers without unit and without the estimate mark, digit-group gaps kept.
    void summaryCopies()
    {
        Fixture f(style.get());
        CoinControlDialog dlg(style.get());
        // Choice and pay amounts are in place before setModel, which writes the labels. One input
        // and one recipient make 226 bytes and a fee of 2,260.
        CoinControlDialog::coinControl->Select(f.coins.outpoint("b0"));
        CoinControlDialog::payAmounts = {50000000};
        dlg.setModel(f.model.get());
        const QString groups = Format(1234567800000);
        // U+2009, the thin space between digit groups. This makes sure that the amount does
        // contain a gap, or the comparison below could not show that gaps are kept.
        QVERIFY(groups.contains(QChar(0x2009)));
        const struct {
            const char* label;
            const char* action;
            QString expected;
        } copies[] = {
            {"labelCoinControlQuantity", "Copy quantity", "1"},
            {"labelCoinControlAmount", "Copy amount", groups},
            {"labelCoinControlFee", "Copy fee", Format(2260)},
            {"labelCoinControlAfterFee", "Copy after fee", Format(1234567800000 - 2260)},
            {"labelCoinControlBytes", "Copy bytes", "226"},
            {"labelCoinControlLowOutput", "Copy dust", "no"},
            {"labelCoinControlChange", "Copy change", Format(1234567800000 - 50000000 - 2260)},
        };
        for (const auto& copy : copies) {
            QLabel* label = Label(dlg, copy.label);
            // With this policy the label's own actions form its context menu, so the single action
            // checked here is the whole menu.
            QCOMPARE(label->contextMenuPolicy(), Qt::ActionsContextMenu);
            QCOMPARE(label->actions().size(), 1);
            QCOMPARE(label->actions().front()->text(), QString(copy.action));
            label->actions().front()->trigger();
            QCOMPARE(QApplication::clipboard()->text(), copy.expected);
        }
    }

    // Mode and sort outlive the dialog; the sort only when both of its keys are there.
    void settings()
    {
        Fixture f(style.get());
        {
            CoinControlDialog dlg(style.get());
            QVERIFY(dlg.findChild<QRadioButton*>("radioListMode")->isChecked());
            dlg.findChild<QRadioButton*>("radioTreeMode")->click();
            dlg.setModel(f.model.get());
            dlg.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dlg));
            ClickSection(Tree(dlg), 3);
        }
        QSettings settings;
        // False stands for tree mode, true for list mode.
        QCOMPARE(settings.value("nCoinControlMode").toBool(), false);
        QCOMPARE(settings.value("nCoinControlSortColumn").toInt(), 3);
        QCOMPARE(settings.value("nCoinControlSortOrder").toInt(), int(Qt::AscendingOrder));
        {
            CoinControlDialog dlg(style.get());
            QVERIFY(dlg.findChild<QRadioButton*>("radioTreeMode")->isChecked());
            dlg.setModel(f.model.get());
            QCOMPARE(Tree(dlg)->header()->sortIndicatorSection(), 3);
            QCOMPARE(Tree(dlg)->header()->sortIndicatorOrder(), Qt::AscendingOrder);
            // In tree mode the rows are the two addresses, and they have to come in the restored
            // order, not just under the restored indicator.
            QCOMPARE(Column(Tree(dlg), 3), Sorted({f.A, f.B}));
        }
        settings.remove("nCoinControlSortOrder");
        // Column 5 is stored without an order. The next dialog has to ignore it and fall back to
        // amounts, largest first.
        settings.setValue("nCoinControlSortColumn", 5);
        CoinControlDialog dlg(style.get());
        QCOMPARE(Tree(dlg)->header()->sortIndicatorSection(), 1);
        QCOMPARE(Tree(dlg)->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    }

    // Space toggles the current row; a partly checked address row becomes checked.
    void spaceToggles()
    {
        Fixture f(style.get());
        CoinControlDialog dlg(style.get());
        dlg.findChild<QRadioButton*>("radioTreeMode")->click();
        dlg.setModel(f.model.get());
        QTreeWidget* tree = Tree(dlg);
        tree->setCurrentItem(f.row(tree, "a0"));
        QTest::keyClick(tree, Qt::Key_Space);
        QVERIFY(f.chosen("a0"));
        QCOMPARE(Text(dlg, "labelCoinControlQuantity"), QString("1"));
        QTreeWidgetItem* a = tree->topLevelItem(1);
        // Only one of the address's three outputs is checked.
        QCOMPARE(a->checkState(0), Qt::PartiallyChecked);
        tree->setCurrentItem(a);
        // From partly checked, Space goes to checked, which adds c and keeps a0. The address row
        // remains partly checked because a1 is locked.
        QTest::keyClick(tree, Qt::Key_Space);
        QVERIFY(f.chosen("a0") && f.chosen("c") && !f.chosen("a1"));
        tree->setCurrentItem(f.row(tree, "a0"));
        // On an output row Space affects that output alone, so c stays chosen.
        QTest::keyClick(tree, Qt::Key_Space);
        QVERIFY(!f.chosen("a0") && f.chosen("c"));
    }

    // Escape and OK both close the dialog as accepted: the choice is kept either way.
    void closing()
    {
        Fixture f(style.get());
        {
            CoinControlDialog dlg(style.get());
            dlg.setModel(f.model.get());
            dlg.show();
            // A plain QDialog rejects on Escape, so the dialog has to handle the key itself for
            // the result to be Accepted.
            QTest::keyClick(Tree(dlg), Qt::Key_Escape);
            QVERIFY(!dlg.isVisible());
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
        }
        {
            CoinControlDialog dlg(style.get());
            dlg.setModel(f.model.get());
            dlg.show();
            dlg.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
            QVERIFY(!dlg.isVisible());
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
        }
    }

    // The captions carry their value label's tool tip, the dust caption the dust explanation.
    void captionToolTips()
    {
        auto fake = std::make_unique<FakeWallet>();
        WalletModel model(style.get(), std::move(fake), nullptr);
        CoinControlDialog dialog(style.get());
        // One payee of 1,000 mirells is below the dust threshold, so the label reads "yes"
        // although the wallet is empty and nothing is chosen.
        CoinControlDialog::payAmounts = {1000};
        CoinControlDialog::updateLabels(&model, &dialog);
        QCOMPARE(Label(dialog, "labelCoinControlLowOutputText")->toolTip(),
                 QString("This label turns red if any recipient receives an amount smaller than the current dust "
                         "threshold."));
        QCOMPARE(Label(dialog, "labelCoinControlBytesText")->toolTip(),
                 Label(dialog, "labelCoinControlBytes")->toolTip());
        QCOMPARE(Text(dialog, "labelCoinControlLowOutput"), QString("yes"));
        // No model: nothing is written.
        CoinControlDialog::payAmounts = {};
        // The pay amounts are empty now, so an update would turn the label to "no". That it still
        // reads "yes" shows the call returned without touching it.
        CoinControlDialog::updateLabels(nullptr, &dialog);
        QCOMPARE(Text(dialog, "labelCoinControlLowOutput"), QString("yes"));
    }
};

CORVANE_QT_TEST(CoinControlDialogTests)
#include "coincontroldialog_tests.moc"
