// The transaction history over a fake wallet of 10,000 and 100,000 records, the mix a staking wallet gathers: stakes
// (the newest still immature), receipts to a dozen own addresses and payments to forty others (half of each
// labelled), payments to self, mined coins, mixed transactions (one in fifty conflicted), two transactions a block, the
// newest ones confirming and the last twenty unconfirmed. The wallet model, the overview page and the history view
// are the program's own, in one stack on the offscreen platform as the wallet's view holds them; each step is timed
// until the events it queued (repaints included) have run:
// - TxHistoryBuild: the wallet model with its transaction table, the overview's recent list and the history view
//   with their default filter, the overview shown as the program opens (the history sorts by date once first
//   shown), after one build over a small history has done what the program does once before its wallet's windows.
//   Counters: the table model's and the models' (table and both pages) heap bytes per record, measured with
//   mallinfo2 around the build (with the timing paused: a read walks the whole heap). The options model stands
//   before and is shared, as the program's is. Target at 100,000: 1 s, 400 bytes a record.
// - TxHistoryModels: the same models without the pages: the wallet model, the history's filter sorted by date and
//   the recent list. Counter: their heap bytes per record. Target at 100,000: 1 s, 400 bytes a record.
// - TxHistoryFirstShow: the history page brought to front for the first time: its sort by date and first paint.
//   Target as a sort: 500 ms at 100,000.
// The steps below run with the history page in front.
// - TxHistoryNewBlock: the chain grows by one empty block; the wallet model's poll finds the new height. 50 ms.
// - TxHistoryIncoming: a new payment to the wallet arrives. 50 ms.
// - TxHistoryStatusChange: an unconfirmed transaction is abandoned and the wallet reports it updated.
// - TxHistorySearch: one more (or one fewer) letter in the history's search field. 150 ms.
// - TxHistorySort/<column>: a click on the history's column header, alternating the order. 500 ms.
// With CORVANE_BENCH_SHOTS set to a directory, each build of the pages leaves a picture of both there.
#include "bench/bench_smoke.h"
#include "consensus/chainparams.h"
#include "key/dstencode.h"
#include "qt/models/optionsmodel.h"
#include "qt/models/recenttransactionsproxy.h"
#include "qt/models/transactionfilterproxy.h"
#include "qt/models/transactiontablemodel.h"
#include "qt/models/walletmodel.h"
#include "qt/pages/overviewpage.h"
#include "qt/pages/transactionview.h"
#include "qt/util/corvaneunits.h"
#include "qt/util/platformstyle.h"
#include "test/qt/fakenode.h"
#include "test/qt/fakewallet.h"
#include "test/qt/wallettxfixture.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPixmap>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const int64_t T0 = 1600000000;
const int64_t SPACING = 600; // seconds between two transactions
const int OWN_ADDRESSES = 12;
const int FOREIGN_ADDRESSES = 40;
const int UNCONFIRMED = 20;
const int MATURITY = 50;

std::string Address(int n) { return EncodeDestination(qttest::FakeWallet::MakeFakeKey(n).GetID()); }
std::string Own(int i) { return Address(1 + i % OWN_ADDRESSES); }
std::string Foreign(int i) { return Address(1000 + i % FOREIGN_ADDRESSES); }

// One transaction's place in the chain: its block's height, 0 unconfirmed, -1 conflicted.
struct ChainPlace {
    int nHeight = 0;
    bool fGenerated = false;
    bool fAbandoned = false;
};

struct History {
    std::map<uint256, interfaces::WalletTx> mapTxs;
    std::map<uint256, ChainPlace> mapPlaces;
    std::map<std::string, interfaces::AddressBookRow> mapBook;
    std::vector<uint256> vUnconfirmed;
    int nHeight = 0;

    void add(const interfaces::WalletTx& wtx, const ChainPlace& place)
    {
        mapTxs[wtx.tx.GetHash()] = wtx;
        mapPlaces[wtx.tx.GetHash()] = place;
    }
};

interfaces::WalletTx MakeTx(int i, bool fUnconfirmed, ChainPlace& place)
{
    using namespace qttest;
    const int64_t nTime = T0 + SPACING * i;
    const CAmount nValue = COIN_C / 100 * (1 + i % 9973);
    int nKind = i % 20;
    if (fUnconfirmed && nKind < 8) nKind = 8; // an unconfirmed stake is no row: receive instead
    if (nKind < 8) {
        place.fGenerated = true;
        return MakeWalletTx(i, TxKind::CoinStake, {MINE_SPENDABLE}, {{nValue + COIN_C, MINE_SPENDABLE, Own(i)}}, nValue,
                            nValue + COIN_C, nTime);
    }
    if (nKind < 13)
        return MakeWalletTx(i, TxKind::Normal, {MINE_NONE}, {{nValue, MINE_SPENDABLE, Own(i)}}, 0, nValue, nTime);
    if (nKind < 18) {
        interfaces::WalletTx wtx = MakeWalletTx(i, TxKind::Normal, {MINE_SPENDABLE},
                                                {{nValue, MINE_NONE, Foreign(i)}, {COIN_C, MINE_SPENDABLE, Own(i)}},
                                                nValue + COIN_C + 10000, COIN_C, nTime);
        wtx.nChange = COIN_C;
        return wtx;
    }
    if (nKind == 18) {
        return MakeWalletTx(i, TxKind::Normal, {MINE_SPENDABLE}, {{nValue, MINE_SPENDABLE, Own(i)}}, nValue + 10000,
                            nValue, nTime);
    }
    if ((i / 20) % 2 == 0 && !fUnconfirmed) {
        place.fGenerated = true;
        return MakeWalletTx(i, TxKind::CoinBase, {}, {{50 * COIN_C, MINE_SPENDABLE, Own(i)}}, 0, 50 * COIN_C, nTime);
    }
    // Mixed: an input of ours and one of someone else's; one in fifty lost to a double spend.
    if (i % 4000 == 39 || i % 4000 == 2039) place.nHeight = -1;
    return MakeWalletTx(i, TxKind::Normal, {MINE_SPENDABLE, MINE_NONE}, {{nValue, MINE_NONE, Foreign(i)}}, COIN_C, 0,
                        nTime);
}

std::unique_ptr<History> MakeHistory(int nRecords)
{
    SelectParams("regtest");
    auto history = std::make_unique<History>();
    history->nHeight = 1 + (nRecords - UNCONFIRMED) / 2;
    for (int i = 0; i < nRecords; i++) {
        const bool fUnconfirmed = i >= nRecords - UNCONFIRMED;
        ChainPlace place;
        if (!fUnconfirmed) place.nHeight = 1 + i / 2;
        interfaces::WalletTx wtx = MakeTx(i, fUnconfirmed, place);
        if (place.nHeight < 0) {
            wtx.nDepth = -1;
        } else {
            wtx.nDepth = place.nHeight > 0 ? history->nHeight - place.nHeight + 1 : 0;
        }
        history->add(wtx, place);
        if (fUnconfirmed) history->vUnconfirmed.push_back(wtx.tx.GetHash());
    }
    for (int i = 0; i < OWN_ADDRESSES; i += 2)
        history->mapBook[Own(i)] = {Own(i), "Savings " + std::to_string(i), "receive", true};
    for (int i = 0; i < FOREIGN_ADDRESSES; i += 2)
        history->mapBook[Foreign(i)] = {Foreign(i), "Shop " + std::to_string(i), "send", false};
    return history;
}

// The fake wallet over a shared history: the chain state of each transaction follows the fake's height.
class HistoryWallet : public qttest::FakeWallet
{
public:
    explicit HistoryWallet(History& historyIn) : history(historyIn)
    {
        nNumBlocks = history.nHeight;
        mapAddressBook = history.mapBook;
    }

    bool getWalletTx(const uint256& hash, interfaces::WalletTx& wtx) override
    {
        const auto it = history.mapTxs.find(hash);
        if (it == history.mapTxs.end()) return false;
        wtx = it->second;
        return true;
    }
    void forEachWalletTx(const WalletTxFn& fn) override
    {
        for (const auto& entry : history.mapTxs)
            fn(entry.second);
    }
    bool tryGetTxStatus(const uint256& hash, interfaces::WalletTxStatus& s) override
    {
        const auto it = history.mapPlaces.find(hash);
        if (it == history.mapPlaces.end()) return false;
        const ChainPlace& place = it->second;
        const interfaces::WalletTx& wtx = history.mapTxs.find(hash)->second;
        s.nBlockHeight = place.nHeight > 0 ? place.nHeight : std::numeric_limits<int32_t>::max();
        s.fCoinBase = wtx.tx.IsCoinBase();
        s.fCoinStake = wtx.tx.IsCoinStake();
        s.nTimeReceived = wtx.nTimeReceived;
        s.nLockTime = 0;
        s.fFinal = true;
        s.nDepth = place.nHeight > 0 ? nNumBlocks - place.nHeight + 1 : place.nHeight;
        s.fTrusted = s.nDepth > 0;
        s.fAbandoned = place.fAbandoned;
        s.nBlocksToMaturity = place.fGenerated ? std::max(0, MATURITY + 1 - s.nDepth) : 0;
        s.nRequestCount = 1;
        s.nChainHeight = nNumBlocks;
        s.nAdjustedTime = T0 + SPACING * int64_t(history.mapTxs.size());
        return true;
    }

private:
    History& history;
};

// The heap in use. A read walks every free chunk, tens of milliseconds for a large heap: the timing of the given
// benchmark is paused meanwhile.
size_t HeapInUse(benchmark::State* state)
{
    if (state) state->PauseTiming();
    const struct mallinfo2 info = mallinfo2();
    if (state) state->ResumeTiming();
    return info.uordblks + info.hblkhd;
}

// After many small blocks were freed (a history, windows taken down), the next large allocation first merges them
// all: the builds have that done before they are timed, so that none pays for what went before it. The memory stays
// with the process, as a running program's would.
void MergeFreedHeap()
{
    void* p = std::malloc(64 * 1024);
    benchmark::DoNotOptimize(p);
    std::free(p);
}

// The options model of every benchmark, made once: the program has its options before any wallet. Never
// destroyed, like the windows below.
OptionsModel& TheOptions()
{
    static auto* node = new qttest::FakeNode;
    static auto* options = [] {
        auto* model = new OptionsModel(*node);
        model->setDisplayUnit(CorvaneUnits::CORV);
        return model;
    }();
    return *options;
}

// The program's one platform style, made before the wallet's windows and kept with its recoloured icons.
const PlatformStyle* TheStyle()
{
    static const PlatformStyle* style = PlatformStyle::instantiate("other");
    return style;
}

int Records(const benchmark::State& state)
{
    const int n = int(state.range(0));
    return SmokeRun() ? n / 100 : n;
}

// The wallet model and both pages over a wallet of its own on the history, in one stack as the wallet's view holds
// them: the overview shown, as the program opens, the history built but not painted until it is shown.
struct Windows {
    const PlatformStyle* style = TheStyle();
    OptionsModel& options = TheOptions();
    HistoryWallet* wallet = nullptr;
    std::unique_ptr<WalletModel> model;
    std::unique_ptr<QStackedWidget> stack;
    OverviewPage* overview = nullptr; // both pages are the stack's
    TransactionView* view = nullptr;
    size_t nTableBytes = 0; // heap taken by the wallet model, its transaction table above all

    // The heap is read with the state's timing paused, when one is given.
    explicit Windows(History& history, benchmark::State* state = nullptr)
    {
        auto fake = std::make_unique<HistoryWallet>(history);
        wallet = fake.get();
        const size_t nBefore = HeapInUse(state);
        model = std::make_unique<WalletModel>(style, std::move(fake), &options);
        nTableBytes = HeapInUse(state) - nBefore;
        // The benchmark polls by hand, as a tick would; the first tick learns the chain's height.
        model->findChild<QTimer*>()->stop();
        model->pollBalanceChanged();
        stack = std::make_unique<QStackedWidget>();
        overview = new OverviewPage(style);
        overview->setWalletModel(model.get());
        view = new TransactionView(style);
        view->setModel(model.get());
        stack->addWidget(overview);
        stack->addWidget(view);
        stack->resize(1000, 600);
        stack->show();
        QCoreApplication::processEvents();
        // Pictures of both pages, to compare what they show with those of another build.
        if (const char* pszDir = std::getenv("CORVANE_BENCH_SHOTS")) {
            const QString strRows = QString::number(model->getTransactionTableModel()->rowCount());
            overview->grab().save(QString("%1/overview-%2.png").arg(pszDir, strRows));
            showHistory();
            view->grab().save(QString("%1/history-%2.png").arg(pszDir, strRows));
            stack->setCurrentWidget(overview);
            QCoreApplication::processEvents();
        }
    }
    ~Windows()
    {
        stack.reset();
        model.reset();
        QCoreApplication::processEvents();
    }
    // The history page in front, as the user brings it there to search or sort.
    void showHistory()
    {
        stack->setCurrentWidget(view);
        QCoreApplication::processEvents();
    }
    QTableView* table() const { return view->findChild<QTableView*>(); }
    QLineEdit* search() const
    {
        for (QLineEdit* edit : view->findChildren<QLineEdit*>())
            if (edit->placeholderText().contains("search")) return edit;
        return nullptr;
    }
};

// The histories and the windows over them, kept between the benchmarks of the same size. Never destroyed: the
// windows must not outlive the application, which main destroys before static objects go.
History& TheHistory(int nRecords)
{
    static auto* map = new std::map<int, std::unique_ptr<History>>;
    std::unique_ptr<History>& history = (*map)[nRecords];
    if (!history) history = MakeHistory(nRecords);
    return *history;
}

Windows& TheWindows(int nRecords)
{
    static auto* map = new std::map<int, std::unique_ptr<Windows>>;
    std::unique_ptr<Windows>& windows = (*map)[nRecords];
    if (!windows) {
        windows = std::make_unique<Windows>(TheHistory(nRecords));
        windows->showHistory();
    }
    return *windows;
}

void Counters(benchmark::State& state, const Windows& w)
{
    state.counters["records"] = w.model->getTransactionTableModel()->rowCount();
}

// What the program does once before it builds a wallet's windows, when its splash and main window appear: loading
// the fonts, the icon and image plug-ins and the file types, and recolouring the icons. Done here once over a small
// history, so that the first size measured does not carry it.
void WarmUp()
{
    static const bool fDone = [] {
        Windows windows(TheHistory(100));
        return true;
    }();
    (void)fDone;
}

void TxHistoryBuild(benchmark::State& state)
{
    WarmUp();
    History& history = TheHistory(Records(state));
    MergeFreedHeap();
    size_t nTableBytes = 0, nAllBytes = 0;
    for (auto _ : state) {
        const size_t nBefore = HeapInUse(&state);
        auto windows = std::make_unique<Windows>(history, &state);
        state.PauseTiming();
        nAllBytes = HeapInUse(nullptr) - nBefore;
        nTableBytes = windows->nTableBytes;
        Counters(state, *windows);
        windows.reset();
        MergeFreedHeap();
        state.ResumeTiming();
    }
    const double nRows = state.counters["records"];
    state.counters["table_B_per_record"] = double(nTableBytes) / nRows;
    state.counters["all_B_per_record"] = double(nAllBytes) / nRows;
}
BENCHMARK(TxHistoryBuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The models alone, as the pages set them up: the table, the history's filter sorted by date, the recent list.
void TxHistoryModels(benchmark::State& state)
{
    History& history = TheHistory(Records(state));
    MergeFreedHeap();
    const PlatformStyle* style = TheStyle();
    size_t nBytes = 0;
    int nRows = 0;
    for (auto _ : state) {
        const size_t nBefore = HeapInUse(&state);
        auto model = std::make_unique<WalletModel>(style, std::make_unique<HistoryWallet>(history), &TheOptions());
        auto filter = std::make_unique<TransactionFilterProxy>();
        filter->setSourceModel(model->getTransactionTableModel());
        filter->setDynamicSortFilter(true);
        filter->setSortCaseSensitivity(Qt::CaseInsensitive);
        filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
        filter->setSortRole(Qt::EditRole);
        filter->sort(TransactionTableModel::DateColumn, Qt::DescendingOrder);
        auto recent = std::make_unique<RecentTransactionsProxy>(OverviewPage::NUM_ITEMS);
        recent->setSourceModel(model->getTransactionTableModel());
        nRows = filter->rowCount() + recent->rowCount();
        state.PauseTiming();
        nBytes = HeapInUse(nullptr) - nBefore;
        nRows = model->getTransactionTableModel()->rowCount();
        // Taking them down is no part of the build.
        recent.reset();
        filter.reset();
        model.reset();
        MergeFreedHeap();
        state.ResumeTiming();
    }
    state.counters["records"] = nRows;
    state.counters["models_B_per_record"] = double(nBytes) / nRows;
}
BENCHMARK(TxHistoryModels)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void TxHistoryFirstShow(benchmark::State& state)
{
    WarmUp();
    History& history = TheHistory(Records(state));
    for (auto _ : state) {
        state.PauseTiming();
        auto windows = std::make_unique<Windows>(history);
        state.ResumeTiming();
        windows->showHistory();
        state.PauseTiming();
        Counters(state, *windows);
        windows.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(TxHistoryFirstShow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void TxHistoryNewBlock(benchmark::State& state)
{
    Windows& w = TheWindows(Records(state));
    for (auto _ : state) {
        w.wallet->nNumBlocks++;
        w.model->pollBalanceChanged();
        QCoreApplication::processEvents();
    }
    Counters(state, w);
}
BENCHMARK(TxHistoryNewBlock)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);

void TxHistoryIncoming(benchmark::State& state)
{
    const int nRecords = Records(state);
    History& history = TheHistory(nRecords);
    Windows& w = TheWindows(nRecords);
    int nSeed = 10 * nRecords;
    for (auto _ : state) {
        state.PauseTiming();
        ChainPlace place;
        interfaces::WalletTx wtx = MakeTx(nSeed, true, place);
        wtx.nTime = wtx.nTimeReceived = uint32_t(T0 + SPACING * nRecords + nSeed);
        wtx.nDepth = 0;
        history.add(wtx, place);
        nSeed++;
        state.ResumeTiming();
        w.wallet->transactionChanged.fire(wtx.tx.GetHash(), interfaces::TxChange::New);
        QCoreApplication::processEvents();
    }
    Counters(state, w);
}
BENCHMARK(TxHistoryIncoming)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);

void TxHistoryStatusChange(benchmark::State& state)
{
    const int nRecords = Records(state);
    History& history = TheHistory(nRecords);
    Windows& w = TheWindows(nRecords);
    size_t n = 0;
    for (auto _ : state) {
        const uint256& hash = history.vUnconfirmed[n++ % history.vUnconfirmed.size()];
        ChainPlace& place = history.mapPlaces[hash];
        place.fAbandoned = !place.fAbandoned;
        w.wallet->transactionChanged.fire(hash, interfaces::TxChange::Updated);
        QCoreApplication::processEvents();
    }
    Counters(state, w);
}
BENCHMARK(TxHistoryStatusChange)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);

void TxHistorySearch(benchmark::State& state)
{
    Windows& w = TheWindows(Records(state));
    QLineEdit* search = w.search();
    if (!search) {
        state.SkipWithError("no search field");
        return;
    }
    // An address fragment as the user types it, one letter more each time, then the letters taken back.
    const QString strTarget = QString::fromStdString(Foreign(7)).mid(3, 5);
    int nLength = 0, nStep = 1;
    for (auto _ : state) {
        nLength += nStep;
        if (nLength == strTarget.size() || nLength == 1) nStep = -nStep;
        search->setText(strTarget.left(nLength));
        QCoreApplication::processEvents();
    }
    search->clear();
    QCoreApplication::processEvents();
    Counters(state, w);
}
BENCHMARK(TxHistorySearch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);

void TxHistorySort(benchmark::State& state)
{
    Windows& w = TheWindows(Records(state));
    const int nColumn = int(state.range(1));
    Qt::SortOrder order = Qt::AscendingOrder;
    for (auto _ : state) {
        w.table()->sortByColumn(nColumn, order);
        QCoreApplication::processEvents();
        order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    w.table()->sortByColumn(TransactionTableModel::DateColumn, Qt::DescendingOrder);
    QCoreApplication::processEvents();
    Counters(state, w);
}
BENCHMARK(TxHistorySort)
    ->ArgsProduct({{10000, 100000},
                   {TransactionTableModel::StatusColumn, TransactionTableModel::DateColumn,
                    TransactionTableModel::TypeColumn, TransactionTableModel::AddressColumn,
                    TransactionTableModel::AmountColumn}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

} // namespace
