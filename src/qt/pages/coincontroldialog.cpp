#include "qt/pages/coincontroldialog.h"
#include "ui_coincontroldialog.h"

#include "interfaces/coincontrol.h"
#include "interfaces/wallet.h"
#include "key/pubkey.h"
#include "primitives/transaction.h"
#include "qt/models/optionsmodel.h"
#include "qt/models/walletmodel.h"
#include "qt/util/corvaneunits.h"
#include "script/script.h"
#include "script/standard.h"

#include <QLabel>

#include <algorithm>
#include <vector>

namespace {

interfaces::CCoinControl g_coinControl;

// Marks an estimate; the clipboard copies of the labels drop it.
const QString ASYMP_UTF8 = QString::fromUtf8("\xE2\x89\x88");

// Estimated sizes of what a payment adds: an input spending a compressed or an uncompressed key, an output, and
// the transaction's fixed part.
constexpr unsigned int INPUT_BYTES = 148;
constexpr unsigned int INPUT_BYTES_UNCOMPRESSED = 180;
constexpr unsigned int OUTPUT_BYTES = 34;
constexpr unsigned int TX_OVERHEAD_BYTES = 10;
// Change this large is never dust at any sensible relay fee, so it is not tested.
constexpr CAmount MIN_CHANGE = 1000000;

// The output a recipient or the change would get, for the dust test: the size of a pay-to-key-hash output.
CTxOut DummyOutput(CAmount nValue) { return CTxOut(nValue, CScript() << std::vector<unsigned char>(24, 0)); }

unsigned int InputBytes(WalletModel& model, const CTxOut& txout)
{
    CTxDestination dest;
    if (ExtractDestination(txout.scriptPubKey, dest)) {
        if (const CKeyID* keyID = boost::get<CKeyID>(&dest)) {
            CPubKey pubkey;
            if (model.getPubKey(*keyID, pubkey) && pubkey.size() == CPubKey::PUBLIC_KEY_SIZE) {
                return INPUT_BYTES_UNCOMPRESSED;
            }
        }
    }
    return INPUT_BYTES;
}

// What the chosen outputs come to for the pay amounts.
struct Summary {
    unsigned int nQuantity = 0;
    CAmount nAmount = 0;
    unsigned int nBytes = 0;
    CAmount nPayFee = 0;
    CAmount nAfterFee = 0;
    CAmount nChange = 0;
    CAmount nPayAmount = 0;
    bool fDust = false;
};

Summary Summarise(WalletModel& model, interfaces::CCoinControl& coinControl, const QList<CAmount>& payAmounts,
                  bool fSubtractFeeFromAmount)
{
    interfaces::Wallet& wallet = model.wallet();
    const CFeeRate minRelayFee = wallet.getMinRelayFee();
    Summary s;

    for (const CAmount amount : payAmounts) {
        s.nPayAmount += amount;
        if (amount > 0 && DummyOutput(amount).IsDust(minRelayFee)) s.fDust = true;
    }

    std::vector<COutPoint> vOutpoints;
    coinControl.ListSelected(vOutpoints);
    std::vector<interfaces::WalletCoin> vCoins;
    model.getOutputs(vOutpoints, vCoins);
    unsigned int nBytesInputs = 0;
    for (const interfaces::WalletCoin& coin : vCoins) {
        // Spent from elsewhere since it was chosen (another window, the console): no longer choosable.
        if (model.isSpent(coin.outpoint)) {
            coinControl.UnSelect(coin.outpoint);
            continue;
        }
        s.nQuantity++;
        s.nAmount += coin.txout.nValue;
        nBytesInputs += InputBytes(model, coin.txout);
    }
    if (s.nQuantity == 0) return s;

    // One output per recipient and always one for the change.
    const unsigned int nOutputs = payAmounts.isEmpty() ? 2 : payAmounts.size() + 1;
    s.nBytes = nBytesInputs + nOutputs * OUTPUT_BYTES + TX_OVERHEAD_BYTES;
    const bool fExact = fSubtractFeeFromAmount && s.nAmount == s.nPayAmount;
    if (fExact) s.nBytes -= OUTPUT_BYTES;

    s.nPayFee = wallet.getMinFee(s.nBytes);
    if (s.nPayFee > 0 && coinControl.nMinimumTotalFee > s.nPayFee) s.nPayFee = coinControl.nMinimumTotalFee;

    if (s.nPayAmount > 0) {
        s.nChange = s.nAmount - s.nPayAmount;
        if (!fSubtractFeeFromAmount) s.nChange -= s.nPayFee;
        if (s.nChange > 0 && s.nChange < MIN_CHANGE) {
            const CTxOut change = DummyOutput(s.nChange);
            if (change.IsDust(minRelayFee)) {
                if (fSubtractFeeFromAmount) {
                    // The recipients pay the fee: the change is kept and brought up to what may be relayed.
                    s.nChange = change.GetDustThreshold(minRelayFee);
                } else {
                    s.nPayFee += s.nChange;
                    s.nChange = 0;
                }
            }
        }
        if (s.nChange == 0 && !fSubtractFeeFromAmount) s.nBytes -= OUTPUT_BYTES;
    }
    s.nAfterFee = std::max<CAmount>(s.nAmount - s.nPayFee, 0);
    return s;
}

} // namespace

interfaces::CCoinControl* CoinControlDialog::coinControl = &g_coinControl;
QList<CAmount> CoinControlDialog::payAmounts;
bool CoinControlDialog::fSubtractFeeFromAmount = false;

CoinControlDialog::CoinControlDialog(const PlatformStyle* platformStyleIn, QWidget* parent)
    : QDialog(parent), ui(new Ui::CoinControlDialog), platformStyle(platformStyleIn)
{
    ui->setupUi(this);
}

CoinControlDialog::~CoinControlDialog() = default;

void CoinControlDialog::setModel(WalletModel* modelIn)
{
    model = modelIn;
    if (model && model->getOptionsModel() && model->getAddressTableModel()) updateLabels(model, this);
}

void CoinControlDialog::updateLabels(WalletModel* model, QDialog* dialog)
{
    if (!model) return;
    const Summary s = Summarise(*model, *coinControl, payAmounts, fSubtractFeeFromAmount);
    const int nDisplayUnit = model->getOptionsModel() ? model->getOptionsModel()->getDisplayUnit() : 0;

    const bool fPaying = s.nPayAmount > 0;
    // A fee the user fixed with the minimum total fee is exact; one computed from the estimated size is not.
    const bool fApprox = s.nPayFee > 0 && coinControl->nMinimumTotalFee < s.nPayFee;
    const QString approx = fApprox ? ASYMP_UTF8 : QString();
    const QString approxChange = fApprox && s.nChange > 0 && !fSubtractFeeFromAmount ? ASYMP_UTF8 : QString();
    const double dFeeVary = s.nBytes != 0 ? double(s.nPayFee) / s.nBytes : 0;
    const QString toolTipVary = tr("Can vary +/- %1 mirell(s) per input.").arg(dFeeVary);
    const QString toolTipDust =
        tr("This label turns red if any recipient receives an amount smaller than the current dust threshold.");

    // The value labels; each caption is named after its value label with "Text" appended. The send page's form
    // carries the same names, and a label a form lacks is left out.
    struct LabelRow {
        const char* pszName;
        QString text;
        QString toolTip;      // null: the label keeps its own
        bool fCaptionToolTip; // the caption shows the value label's tool tip
        bool fOnlyWhenPaying; // enabled, with its caption, only while there is something to pay
    };
    const LabelRow rows[] = {
        {"labelCoinControlQuantity", QString::number(s.nQuantity), QString(), false, false},
        {"labelCoinControlAmount", CorvaneUnits::formatWithUnit(nDisplayUnit, s.nAmount), QString(), false, false},
        {"labelCoinControlFee", approx + CorvaneUnits::formatWithUnit(nDisplayUnit, s.nPayFee), toolTipVary, true,
         false},
        {"labelCoinControlAfterFee", approx + CorvaneUnits::formatWithUnit(nDisplayUnit, s.nAfterFee), toolTipVary,
         true, false},
        {"labelCoinControlBytes", (s.nBytes > 0 ? ASYMP_UTF8 : QString()) + QString::number(s.nBytes), QString(), true,
         false},
        {"labelCoinControlLowOutput", s.fDust ? tr("yes") : tr("no"), toolTipDust, true, true},
        {"labelCoinControlChange", approxChange + CorvaneUnits::formatWithUnit(nDisplayUnit, s.nChange), toolTipVary,
         true, true},
    };
    for (const LabelRow& row : rows) {
        QLabel* value = dialog->findChild<QLabel*>(row.pszName);
        QLabel* caption = dialog->findChild<QLabel*>(QString(row.pszName) + "Text");
        if (value) {
            value->setText(row.text);
            if (!row.toolTip.isNull()) value->setToolTip(row.toolTip);
            if (row.fOnlyWhenPaying) value->setEnabled(fPaying);
        }
        if (caption) {
            if (row.fCaptionToolTip && value) caption->setToolTip(value->toolTip());
            if (row.fOnlyWhenPaying) caption->setEnabled(fPaying);
        }
    }
    if (QLabel* dust = dialog->findChild<QLabel*>("labelCoinControlLowOutput")) {
        dust->setStyleSheet(s.fDust ? "color:red;" : "");
    }

    if (QLabel* insuffFunds = dialog->findChild<QLabel*>("labelCoinControlInsuffFunds")) {
        insuffFunds->setVisible(s.nChange < 0);
    }
}
