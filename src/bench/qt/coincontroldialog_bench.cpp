// The coin control dialog over a wallet of 10,000 outputs under 1,000 addresses (half of them labelled, one output
// in a hundred locked), the wallet being the Qt tests' fake with an index of its coins, as the wallet looks
// outputs up by outpoint:
// - CoinControlDialogOpen/<tree mode>: making the dialog, giving it the model, which fills the tree and the
//   summary labels; destroying it is not measured. Target: 2 s.
// - CoinControlDialogClick/<chosen>: checking or unchecking one output row, with that many outputs chosen
//   already, through the item's check state as a click sets it: the dialog's handler updates the choice and
//   recomputes every summary label. Target: 50 ms.
#include "bench/bench_smoke.h"
#include "consensus/chainparams.h"
#include "interfaces/coincontrol.h"
#include "key/dstencode.h"
#include "qt/models/optionsmodel.h"
#include "qt/models/walletmodel.h"
#include "qt/pages/coincontroldialog.h"
#include "qt/util/corvaneunits.h"
#include "qt/util/platformstyle.h"
#include "script/standard.h"
#include "test/qt/fakenode.h"
#include "test/qt/fakewallet.h"

#include <QRadioButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

const int OUTPUTS = SmokeRun() ? 500 : 10000;
const int OUTPUTS_PER_ADDRESS = 10;

// The fake wallet finds outputs by a linear walk; the wallet finds them by transaction id.
class IndexedWallet : public qttest::FakeWallet
{
public:
    std::map<COutPoint, interfaces::WalletCoin> mapIndex;

    std::vector<interfaces::WalletCoin> getCoins(const std::vector<COutPoint>& vOutpoints) override
    {
        std::vector<interfaces::WalletCoin> vCoins;
        for (const COutPoint& outpoint : vOutpoints) {
            const auto it = mapIndex.find(outpoint);
            if (it != mapIndex.end()) vCoins.push_back(it->second);
        }
        return vCoins;
    }
};

uint256 TxId(int n)
{
    std::vector<unsigned char> vch(32, 0x5a);
    for (int i = 0; i < 4; i++)
        vch[i] = (n >> (8 * i)) & 0xff;
    return uint256(vch);
}

struct Wallet {
    qttest::FakeNode node;
    std::unique_ptr<PlatformStyle> style{PlatformStyle::instantiate("other")};
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> model;
    std::vector<COutPoint> vOutpoints;

    Wallet()
    {
        SelectParams("regtest");
        options = std::make_unique<OptionsModel>(node);
        options->setDisplayUnit(CorvaneUnits::CORV);
        auto wallet = std::make_unique<IndexedWallet>();
        for (int i = 0; i < OUTPUTS; i++) {
            const CKeyID keyID = qttest::FakeWallet::MakeFakeKey(i / OUTPUTS_PER_ADDRESS + 1).GetID();
            const std::string strAddress = EncodeDestination(keyID);
            interfaces::WalletCoin coin;
            coin.outpoint = COutPoint(TxId(i), i % 3);
            coin.txout = CTxOut(CAmount(1000000) * (1 + i % 977), GetScriptForDestination(keyID));
            coin.nDepth = 1 + i % 500;
            coin.nTime = 1700000000 + 60 * i;
            coin.fSpendable = coin.fSolvable = true;
            wallet->mapCoins[strAddress].push_back(coin);
            wallet->mapIndex[coin.outpoint] = coin;
            if (i % 100 == 99) {
                wallet->setLockedCoins.insert(coin.outpoint);
            } else {
                vOutpoints.push_back(coin.outpoint);
            }
            if (i % (2 * OUTPUTS_PER_ADDRESS) == 0) {
                wallet->mapAddressBook[strAddress] = {strAddress, "label " + std::to_string(i), "receive", true};
            }
        }
        model = std::make_unique<WalletModel>(style.get(), std::move(wallet), options.get());
    }
};

Wallet& TheWallet()
{
    static Wallet wallet;
    return wallet;
}

std::unique_ptr<CoinControlDialog> Open(Wallet& wallet, bool fTreeMode)
{
    auto dialog = std::make_unique<CoinControlDialog>(wallet.style.get());
    if (fTreeMode) dialog->findChild<QRadioButton*>("radioTreeMode")->click();
    dialog->setModel(wallet.model.get());
    return dialog;
}

void CoinControlDialogOpen(benchmark::State& state)
{
    Wallet& wallet = TheWallet();
    CoinControlDialog::coinControl->SetNull();
    const bool fTreeMode = state.range(0) != 0;
    for (auto _ : state) {
        std::unique_ptr<CoinControlDialog> dialog = Open(wallet, fTreeMode);
        state.PauseTiming();
        if (dialog->findChild<QTreeWidget*>("treeWidget")->topLevelItemCount() == 0) {
            state.SkipWithError("the tree stayed empty");
        }
        dialog.reset();
        state.ResumeTiming();
    }
    state.counters["outputs"] = OUTPUTS;
}
BENCHMARK(CoinControlDialogOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(SmokeRun() ? 1 : 5);

void CoinControlDialogClick(benchmark::State& state)
{
    Wallet& wallet = TheWallet();
    CoinControlDialog::coinControl->SetNull();
    const size_t nChosen = std::min<size_t>(state.range(0), wallet.vOutpoints.size());
    for (size_t i = 1; i < nChosen; i++)
        CoinControlDialog::coinControl->Select(wallet.vOutpoints[i]);
    CoinControlDialog::payAmounts = {100000000};
    std::unique_ptr<CoinControlDialog> dialog = Open(wallet, false);
    // The row of the one output left unchosen.
    QTreeWidgetItem* row = nullptr;
    const QString txid = QString::fromStdString(wallet.vOutpoints[0].hash.GetHex());
    for (QTreeWidgetItemIterator it(dialog->findChild<QTreeWidget*>("treeWidget")); *it; ++it) {
        if ((*it)->text(6) == txid) row = *it;
    }
    if (!row) {
        state.SkipWithError("no row for the output");
        return;
    }
    bool fCheck = true;
    for (auto _ : state) {
        row->setCheckState(0, fCheck ? Qt::Checked : Qt::Unchecked);
        fCheck = !fCheck;
    }
    if (CoinControlDialog::coinControl->IsSelected(wallet.vOutpoints[0]) == fCheck) {
        state.SkipWithError("the click did not reach the choice");
    }
    state.counters["outputs"] = OUTPUTS;
    state.counters["chosen"] = nChosen;
    dialog.reset();
    CoinControlDialog::coinControl->SetNull();
    CoinControlDialog::payAmounts.clear();
}
BENCHMARK(CoinControlDialogClick)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
