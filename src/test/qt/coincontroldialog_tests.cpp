// The coin control dialog over a fake wallet: the summary labels for chosen outputs and pay amounts against sizes,
// fees and change worked out by hand (inputs of compressed and uncompressed keys, recipients, fees paid by the
// recipients, change too small to relay, a minimum total fee, outputs spent or unknown), written into the dialog's
// own labels and into a page that carries the same label names deeper down.
#include "qt/pages/coincontroldialog.h"

#include "consensus/chainparams.h"
#include "interfaces/coincontrol.h"
#include "key/dstencode.h"
#include "key/key.h"
#include "key/pubkey.h"
#include "qt/models/walletmodel.h"
#include "qt/util/corvaneunits.h"
#include "qt/util/platformstyle.h"
#include "script/script.h"
#include "script/standard.h"
#include "test/qt/fakewallet.h"
#include "test/qt/qttest_registry.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <map>
#include <memory>
#include <vector>

using qttest::FakeWallet;

namespace {

const QString ASYMP = QString::fromUtf8("\xE2\x89\x88");

uint256 TxId(unsigned char n) { return uint256(std::vector<unsigned char>(32, n)); }

CPubKey UncompressedKey()
{
    std::vector<unsigned char> vch(65, 0x11);
    vch[0] = 0x04;
    return CPubKey(vch);
}

// The wallet's coins by name: a0 and a1 under a compressed key, u under an uncompressed one, s under a script hash;
// x is an outpoint the wallet does not know.
struct Coins {
    std::map<QString, interfaces::WalletCoin> mapByName;
    COutPoint unknown{TxId(0x99), 0};

    void add(FakeWallet& wallet, const QString& name, const CTxDestination& dest, const uint256& txid, unsigned int n,
             CAmount nValue)
    {
        interfaces::WalletCoin coin;
        coin.outpoint = COutPoint(txid, n);
        coin.txout = CTxOut(nValue, GetScriptForDestination(dest));
        coin.nDepth = 6;
        coin.fSpendable = coin.fSolvable = true;
        wallet.mapCoins[EncodeDestination(dest)].push_back(coin);
        mapByName[name] = coin;
    }
    COutPoint outpoint(const QString& name) const
    {
        const auto it = mapByName.find(name);
        return it == mapByName.end() ? unknown : it->second.outpoint;
    }
};

// A window laid out like the send page: the summary labels one level down, and the insufficient-funds warning.
struct PageLike : QDialog {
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

void ResetCoinControlState()
{
    CoinControlDialog::coinControl->SetNull();
    CoinControlDialog::payAmounts.clear();
    CoinControlDialog::fSubtractFeeFromAmount = false;
}

QString Text(const QDialog& dlg, const char* name) { return dlg.findChild<QLabel*>(name)->text(); }
QLabel* Label(const QDialog& dlg, const char* name) { return dlg.findChild<QLabel*>(name); }

} // namespace

class CoinControlDialogTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlatformStyle> style{PlatformStyle::instantiate("other")};

private Q_SLOTS:
    void initTestCase()
    {
        ECC_Start();
        SelectParams("regtest");
    }
    void cleanupTestCase() { ECC_Stop(); }
    void init() { ResetCoinControlState(); }

    // Fees at the fake's 10 mirells a byte; dust below 5,460 mirells at the default relay rate (3 x the fee of the
    // 182 bytes of a 34-byte output and the input spending it).
    void summaryLabels_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("spent");
        QTest::addColumn<QList<qint64>>("pay");
        QTest::addColumn<bool>("subtractFee");
        QTest::addColumn<qint64>("minimumTotalFee");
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
        QTest::addColumn<QString>("vary");
        QTest::addColumn<int>("chosenAfter");

        const qint64 R = 10000; // the default relay rate
        // clang-format off
        QTest::newRow("nothing chosen")
            << QStringList{} << QStringList{} << QList<qint64>{} << false << qint64(0) << R
            << "0" << "0" << qint64(0) << qint64(0) << qint64(0) << qint64(0) << false << false << false << "0" << 0;
        QTest::newRow("nothing chosen, a payee below dust")
            << QStringList{} << QStringList{} << QList<qint64>{5459} << false << qint64(0) << R
            << "0" << "0" << qint64(0) << qint64(0) << qint64(0) << qint64(0) << false << false << true << "0" << 0;
        QTest::newRow("a payee at the dust threshold")
            << QStringList{} << QStringList{} << QList<qint64>{5460} << false << qint64(0) << R
            << "0" << "0" << qint64(0) << qint64(0) << qint64(0) << qint64(0) << false << false << false << "0" << 0;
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
        QTest::newRow("change below dust raised when the recipient pays the fee")
            << QStringList{"a0"} << QStringList{} << QList<qint64>{99997000} << true << qint64(0) << R
            << "1" << ASYMP + "226" << qint64(100000000) << qint64(2260) << qint64(99997740) << qint64(5460)
            << true << false << false << "10" << 1;
        // At 2,000,000 mirells per 1000 bytes dust lies below 1,092,000: change of 0.01 CORV is kept all the same.
        QTest::newRow("change of 1,000,000 is never tested for dust")
            << QStringList{"a0"} << QStringList{} << QList<qint64>{98997740} << false << qint64(0) << qint64(2000000)
            << "1" << ASYMP + "226" << qint64(100000000) << qint64(2260) << qint64(99997740) << qint64(1000000)
            << true << true << false << "10" << 1;
        QTest::newRow("change of 999,999 is")
            << QStringList{"a0"} << QStringList{} << QList<qint64>{98997741} << false << qint64(0) << qint64(2000000)
            << "1" << ASYMP + "192" << qint64(100000000) << qint64(1002259) << qint64(98997741) << qint64(0)
            << true << false << false << "5220.1" << 1;
        QTest::newRow("minimum total fee above the fee replaces it, exactly")
            << QStringList{"a0"} << QStringList{} << QList<qint64>{50000000} << false << qint64(10000) << R
            << "1" << ASYMP + "226" << qint64(100000000) << qint64(10000) << qint64(99990000) << qint64(49990000)
            << false << false << false << "44.2478" << 1;
        QTest::newRow("minimum total fee below the fee")
            << QStringList{"a0"} << QStringList{} << QList<qint64>{50000000} << false << qint64(1000) << R
            << "1" << ASYMP + "226" << qint64(100000000) << qint64(2260) << qint64(99997740) << qint64(49997740)
            << true << true << false << "10" << 1;
        // 180 + 2 x 34 + 10
        QTest::newRow("input of an uncompressed key")
            << QStringList{"u"} << QStringList{} << QList<qint64>{10000000} << false << qint64(0) << R
            << "1" << ASYMP + "258" << qint64(20000000) << qint64(2580) << qint64(19997420) << qint64(9997420)
            << true << true << false << "10" << 1;
        QTest::newRow("input of a script hash")
            << QStringList{"s"} << QStringList{} << QList<qint64>{10000000} << false << qint64(0) << R
            << "1" << ASYMP + "226" << qint64(30000000) << qint64(2260) << qint64(29997740) << qint64(19997740)
            << true << true << false << "10" << 1;
        QTest::newRow("two inputs")
            << QStringList{"a0", "a1"} << QStringList{} << QList<qint64>{50000000} << false << qint64(0) << R
            << "2" << ASYMP + "374" << qint64(150000000) << qint64(3740) << qint64(149996260) << qint64(99996260)
            << true << true << false << "10" << 2;
        QTest::newRow("a chosen output spent elsewhere drops out")
            << QStringList{"a0", "a1"} << QStringList{"a1"} << QList<qint64>{50000000} << false << qint64(0) << R
            << "1" << ASYMP + "226" << qint64(100000000) << qint64(2260) << qint64(99997740) << qint64(49997740)
            << true << true << false << "10" << 1;
        QTest::newRow("an outpoint the wallet does not know stays chosen, uncounted")
            << QStringList{"x"} << QStringList{} << QList<qint64>{50000000} << false << qint64(0) << R
            << "0" << "0" << qint64(0) << qint64(0) << qint64(0) << qint64(0) << false << false << false << "0" << 1;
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

        CoinControlDialog dialog(style.get());
        PageLike page;
        for (QDialog* target : {static_cast<QDialog*>(&dialog), static_cast<QDialog*>(&page)}) {
            ResetCoinControlState();
            auto fake = std::make_unique<FakeWallet>();
            FakeWallet& wallet = *fake;
            Coins coins;
            const CPubKey compressed = FakeWallet::MakeFakeKey(1);
            const CPubKey uncompressed = UncompressedKey();
            coins.add(wallet, "a0", compressed.GetID(), TxId(1), 0, 100000000);
            coins.add(wallet, "a1", compressed.GetID(), TxId(1), 1, 50000000);
            coins.add(wallet, "u", uncompressed.GetID(), TxId(2), 0, 20000000);
            coins.add(wallet, "s", CScriptID(CScript() << OP_1), TxId(3), 0, 30000000);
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
            QCOMPARE(Text(*target, "labelCoinControlFee"), (approxFee ? ASYMP : QString()) + corv(fee));
            QCOMPARE(Text(*target, "labelCoinControlAfterFee"), (approxFee ? ASYMP : QString()) + corv(afterFee));
            QCOMPARE(Text(*target, "labelCoinControlChange"), (approxChange ? ASYMP : QString()) + corv(change));
            QCOMPARE(Text(*target, "labelCoinControlLowOutput"), QString(dust ? "yes" : "no"));
            QCOMPARE(Label(*target, "labelCoinControlLowOutput")->styleSheet(), QString(dust ? "color:red;" : ""));

            const QString toolTip = QString("Can vary +/- %1 mirell(s) per input.").arg(vary);
            for (const char* name :
                 {"labelCoinControlFee", "labelCoinControlAfterFee", "labelCoinControlChange",
                  "labelCoinControlFeeText", "labelCoinControlAfterFeeText", "labelCoinControlChangeText"}) {
                QCOMPARE(Label(*target, name)->toolTip(), toolTip);
            }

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

            if (target == &page) {
                QLabel* insuffFunds = Label(page, "labelCoinControlInsuffFunds");
                QCOMPARE(insuffFunds->isVisibleTo(&page), change < 0);
            }
        }
    }

    // The captions carry their value label's tool tip, the dust caption the dust explanation.
    void captionToolTips()
    {
        auto fake = std::make_unique<FakeWallet>();
        WalletModel model(style.get(), std::move(fake), nullptr);
        CoinControlDialog dialog(style.get());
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
        CoinControlDialog::updateLabels(nullptr, &dialog);
        QCOMPARE(Text(dialog, "labelCoinControlLowOutput"), QString("yes"));
    }
};

CORVANE_QT_TEST(CoinControlDialogTests)
#include "coincontroldialog_tests.moc"
