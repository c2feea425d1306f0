// The transaction table over a real (file-less) wallet on a chain only the block index knows: its rows and amounts
// agree with listtransactions on the same wallet, its labels come from the wallet's address book, and a details
// page is read from the wallet itself.
#include "qt/models/transactiontablemodel.h"

#include "interfaces/wallet.h"
#include "qt/models/walletmodel.h"
#include "qt/util/corvaneunits.h"
#include "test/qt/indexchainwallet.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/samplehistory.h"

#include "consensus/chainparams.h"
#include "key/dstencode.h"
#include "node/validation.h"
#include "primitives/block.h"
#include "primitives/key.h"
#include "rpc/rpcwallet.h"
#include "rpc/server.h"
#include "script/standard.h"
#include "util/arith_uint256.h"
#include "util/sync.h"
#include "util/tinyformat.h"
#include "wallet/wallet.h"

#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <univalue.h>

namespace {

// Builds a wallet holding a receipt, a payment and a coinbase, lists it through the RPC table,
// then opens a WalletModel on the same CWallet and compares the two. Rows and listing are reduced
// to the same "id address amount" text, so sorting both sides makes their order irrelevant. A
// second pass sums the rows per transaction hash and sets the sums against gettransaction. The
// payment's row, found by hash on the way, then serves the label, status and details checks. C is
// one coin in base units and turns the RPC's decimals into CAmount.
const CAmount C = 100000000;

} // namespace

// The RPC setup is a member, so its command table outlives the test body, while chain, wallet and
// model are local to the slot.
class TransactionTableModelWalletTests : public QObject
{
    Q_OBJECT

    qttest::WalletRpcSetup m_setup;

private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<CAmount>("CAmount"); }

    void rowsAgreeWithTheListing()
    {
        const qttest::IndexChainWallet chain;
        CWallet* wallet = chain.wallet.get();
        const CTxDestination payee = qttest::ForeignKey();
        // The label contains markup so that the checks further down can tell raw text, which the
        // table returns, from escaped text, which the HTML page needs.
        wallet->SetAddressBook(payee, "<b>shop</b>", "send");
        const qttest::SampleHistory history(*wallet, payee, 0x71);
        const CTransaction &txReceive = history.txReceive, &txPay = history.txPay, &txCoinbase = history.txCoinbase;
        std::vector<std::string> vListed = qttest::ListedRows(m_setup.table);

        {
            WalletModel model(nullptr, interfaces::MakeWallet(*wallet), nullptr);
            // With the timer stopped, the explicit poll below is the one that runs, and no timed
            // poll can change the rows between two reads.
            model.findChild<QTimer*>()->stop();
            model.pollBalanceChanged();
            TransactionTableModel* table = model.getTransactionTableModel();
            std::vector<std::string> vRows;
            int nPayRow = -1;
            for (int i = 0; i < table->rowCount(); i++) {
                const QModelIndex idx = table->index(i, 0);
                vRows.push_back(strprintf("%s %s %d",
                                          idx.data(TransactionTableModel::TxIdTextRole).toString().toStdString(),
                                          idx.data(TransactionTableModel::AddressTextRole).toString().toStdString(),
                                          idx.data(TransactionTableModel::NetAmountRole).toLongLong()));
                if (idx.data(TransactionTableModel::TxHashTextRole).toString().toStdString() ==
                    txPay.GetHash().ToString())
                    nPayRow = i;
            }
            std::sort(vListed.begin(), vListed.end());
            std::sort(vRows.begin(), vRows.end());
            // Three transactions must give exactly three rows, so the payment's change output may
            // not add a row of its own.
            QCOMPARE(vRows.size(), size_t(3));
            QCOMPARE(vRows, vListed);

            // Each transaction's rows add up to what gettransaction says it did to the wallet: its amount, and
            // for a payment its fee too; an immature coinbase counts in no amount yet, only in its details.
            std::map<std::string, CAmount> mapRowSums;
            for (int i = 0; i < table->rowCount(); i++) {
                const QModelIndex idx = table->index(i, 0);
                // operator[] starts a new hash at 0, so several rows of one transaction add up,
                // and a transaction without rows reads as 0 in the comparison below.
                mapRowSums[idx.data(TransactionTableModel::TxHashTextRole).toString().toStdString()] +=
                    idx.data(TransactionTableModel::NetAmountRole).toLongLong();
            }
            for (const CTransaction* ptx : {&txReceive, &txPay, &txCoinbase}) {
                UniValue txParams(UniValue::VARR);
                txParams.push_back(ptx->GetHash().GetHex());
                const CRPCCommand& gettransaction = *m_setup.table["gettransaction"];
                const UniValue tx = gettransaction.call(txParams);
                // The RPC returns coins as a double, and a decimal such as 0.29 has no exact
                // double, so the product is rounded; truncation could lose a unit.
                CAmount nNet = std::llround(tx["amount"].get_real() * C);
                // The fee is negative for the sender, so it is added: the 0.1 coin fee of this
                // payment contributes -10000000.
                if (tx.exists("fee")) nNet += std::llround(tx["fee"].get_real() * C);
                // For the coinbase the sum is rebuilt from the details, so that the final
                // comparison is the same for all three transactions.
                if (ptx == &txCoinbase) {
                    QCOMPARE(nNet, CAmount(0));
                    const UniValue& details = tx["details"];
                    for (size_t i = 0; i < details.size(); i++) {
                        QCOMPARE(details[i]["category"].get_str(), std::string("immature"));
                        nNet += std::llround(details[i]["amount"].get_real() * C);
                    }
                }
                QCOMPARE(mapRowSums[ptx->GetHash().GetHex()], nNet);
            }

            // The payee's label from the book, shown as text on the details page.
            QVERIFY(nPayRow >= 0);
            const QModelIndex pay0 = table->index(nPayRow, 0);
            QCOMPARE(pay0.data(TransactionTableModel::AddressLabelRole).toString(), QString("<b>shop</b>"));
            QCOMPARE(table->index(nPayRow, TransactionTableModel::AddressColumn).data().toString(),
                     QString("<b>shop</b>"));
            // A single confirmation still counts as Confirming, which the page words as
            // "1/unconfirmed".
            QCOMPARE(pay0.data(TransactionTableModel::StatusCodeRole).toInt(),
                     int(TransactionRecordStatus::Confirming));
            const QString html = pay0.data(TransactionTableModel::DetailsHtmlRole).toString();
            QVERIFY(html.contains("<b>Status:</b> 1/unconfirmed"));
            QVERIFY(html.contains("<b>To:</b> &lt;b&gt;shop&lt;/b&gt; " +
                                  QString::fromStdString(EncodeDestination(payee)) + "<br>"));
            // Finding the escaped label does not rule out a raw copy elsewhere on the page, so its
            // absence is checked separately.
            QVERIFY(!html.contains("<b>shop</b>"));
            QVERIFY(!html.contains(QString::fromStdString(EncodeDestination(history.change))));
            QVERIFY(html.contains("<b>Transaction fee:</b> " +
                                  CorvaneUnits::formatHtmlWithUnit(CorvaneUnits::CORV, -C / 10) + "<br>"));
            QVERIFY(!pay0.data(TransactionTableModel::RawTxHexRole).toString().isEmpty());
        }
    }
};

// The .moc include has to come after the class, because Q_OBJECT is used in a source file and not
// in a header.
CORVANE_QT_TEST(TransactionTableModelWalletTests)
#include "transactiontablemodel_wallet_tests.moc"
