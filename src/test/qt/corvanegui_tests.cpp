// The main window against a fake node: how messages are presented (captions, icons, buttons, box or notice), a
// question asked from a core thread answered in a box without deadlock, the status bar's connection and block
// indicators following the node's notifications, the action set with and without a wallet, dropped URIs and the
// shutdown poll.
#include "qt/app/corvanegui.h"

#include "interfaces/handler.h"
#include "interfaces/node.h"
#include "interfaces/wallet.h"
#include "key/config.h"
#include "qt/models/clientmodel.h"
#include "qt/models/optionsmodel.h"
#include "qt/pages/optionsdialog.h"
#include "qt/pages/rpcconsole.h"
#include "test/qt/corethread.h"
#include "test/qt/fakenode.h"
#include "test/qt/fakewallet.h"
#include "test/qt/mainwindowtestcase.h"
#include "test/qt/qttest_registry.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWindowStateChangeEvent>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// The node's message-box flags as the node defines them.
const unsigned int ICON_WARNING = 0x1, ICON_ERROR = 0x2, BTN_OK = 0x400, BTN_ABORT = 0x40000, MODAL = 0x10000000,
                   SECURE = 0x40000000, MSG_WARNING = 0x10000401, MSG_ERROR = 0x10000402;

// The fixed present of these tests. Tip and header times are written as NOW minus an age in
// seconds, so an expected text such as "90 minutes(s) behind" follows from the row alone once
// SetMockTime(NOW) has stopped the clock.
const int64_t NOW = 1700000000;

using qttest::FakeNode;
using qttest::OnCoreThread;

// The wallet's staking figures as the test sets them; the window gets a view of them from the node.
struct StakingState {
    // Counted in base units, 100000000 to the coin, so 150000000 is 1.5 coins and the window shows
    // 1.
    uint64_t nWeight = 0;
    // While set, tryGetStakeWeight fails at once, standing in for a wallet whose locks are held
    // elsewhere.
    bool fLocksBusy = false;
    // Zero stands for a wallet that has not searched yet; the rows that expect "Staking." use 16.
    int64_t nSearchInterval = 0;
    interfaces::EncryptionStatus status = interfaces::EncryptionStatus::Unencrypted;
};

// Hides the wider fake of the same name and overrides what the staking, encryption and transaction
// displays may ask for. It keeps no figures of its own, so a wallet created earlier still answers
// with what the test has set since.
class FakeWallet : public qttest::FakeWallet
{
public:
    // Takes a reference, not a copy: the StakingState must outlive each wallet made from it.
    // Window ensures this by declaring its state ahead of the GUI that is destroyed first.
    explicit FakeWallet(const StakingState& state) : m_state(state) {}
    interfaces::EncryptionStatus getEncryptionStatus() override { return m_state.status; }
    bool hdEnabled() override { return false; }
    // On failure nWeight is left untouched, so a caller that ignored the result would go on with
    // whatever its variable held before. stakeWeightKeptWhileLocksBusy relies on this refusal to
    // check that the earlier reading survives.
    bool tryGetStakeWeight(uint64_t& nWeight) override
    {
        if (m_state.fLocksBusy) return false;
        nWeight = m_state.nWeight;
        return true;
    }
    int64_t getLastCoinStakeSearchInterval() override { return m_state.nSearchInterval; }
    bool tryGetTxNotice(const uint256&, interfaces::WalletTxNotice&) override { return false; }
    // The callback is dropped and the returned handler has nothing to undo on disconnect, so this
    // wallet never announces a transaction. The caller still gets a real handler object to own.
    std::unique_ptr<interfaces::Handler> handleTransactionChanged(TransactionChangedFn) override
    {
        return interfaces::MakeHandler([] {});
    }

private:
    const StakingState& m_state;
};

// The progress of 0.25 is what blocksIndicator reads back from the progress bar as 250000000, a
// quarter of a range of 1000000000. Changing it here changes that expectation.
interfaces::BlockTip Tip(int nHeight, int64_t nTime)
{
    interfaces::BlockTip tip;
    tip.nHeight = nHeight;
    tip.nTime = nTime;
    tip.dVerificationProgress = 0.25;
    return tip;
}

// The picture a status-bar label shows.
QImage Shown(const QLabel* label) { return label->pixmap(Qt::ReturnByValue).toImage(); }

// Separators become a dash so that a comparison checks the grouping of a menu as well as its
// entries and their order. Hidden and disabled actions are listed too; tests that care about those
// states ask the action itself.
QStringList ActionTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QString("—") : action->text());
    return texts;
}

// The title must match exactly, including the "&" of the mnemonic, or the result is null. Callers
// use the menu without checking it, so a renamed menu has to be renamed in the tests as well.
const QMenu* MenuNamed(const QMainWindow& window, const QString& title)
{
    for (const QAction* action : window.menuBar()->actions()) {
        if (action->text() == title) return action->menu();
    }
    return nullptr;
}

} // namespace

// Each test builds its own Window, so no widget or node state passes from one to the next; the
// styles are inherited from the base class. A slot ending in _data fills the table for the test of
// the same name, which then runs once per row.
class CorvaneGUITests : public qttest::MainWindowTestCase
{
    Q_OBJECT

    QImage StatusIcon(const QString& strResource) const
    {
        // Goes through the same style object the window was given and renders at 16 by 16, so the
        // result can be compared pixel by pixel with what Shown takes from a label. A label drawn
        // at another size would not match.
        return platformStyle->SingleColorIcon(strResource).pixmap(16, 16).toImage();
    }

    // A main window with the fakes it depends on. Member order is part of the design: destruction
    // runs backwards, so the client model goes first, then the GUI, the options, the staking
    // figures and last the node that the others refer to.
    struct Window {
        FakeNode node;
        StakingState staking;
        // Null unless both constructor flags are set; the client model is then built with a null
        // options model.
        std::unique_ptr<OptionsModel> options;
        std::unique_ptr<CorvaneGUI> gui;
        std::unique_ptr<ClientModel> model;
        // fWithOptions has an effect only together with fWithModel, because the constructor
        // returns before the options are made when no model is wanted. Tests that must set node or
        // staking values before the first reading pass false and attach a model of their own.
        Window(const CorvaneGUITests& t, bool fWithModel, bool fWithOptions = false)
        {
            // Installed before the GUI exists, so any wallet the window asks the node for reads
            // this Window's staking figures. The lambda captures this, so a Window has to stay
            // where it was constructed.
            node.makeWallet = [this] { return std::make_unique<FakeWallet>(staking); };
            gui = std::make_unique<CorvaneGUI>(node, &GetConfig(), t.platformStyle.get(), t.networkStyle.get());
            if (!fWithModel) return;
            node.nLastBlockTime = NOW;
            if (fWithOptions) options = std::make_unique<OptionsModel>(node);
            model = std::make_unique<ClientModel>(node, options.get());
            gui->setClientModel(model.get());
        }
        // Goes through setData, the path an edit in a view takes. It needs a Window built with
        // both flags, since options is null otherwise.
        void setOption(OptionsModel::OptionRow row, bool fValue) { options->setData(options->index(row, 0), fValue); }
        // Searches the whole tree below the window by object name and gives null when nothing
        // matches. Where two widgets share a name, as with "progressBar", the search has to start
        // from a narrower parent instead.
        template <typename T> T* child(const char* name) const { return gui->findChild<T*>(name); }
    };

private Q_SLOTS:
    // The style is a set of bits: MSG_ERROR, 0x10000402, is MODAL, BTN_OK and ICON_ERROR together.
    // The rows show that the icon and notify class follow the icon bits, that the box follows
    // MODAL or SECURE, and that the default caption depends on the style as a whole.
    void messageView_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<uint>("style");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("notifyClass");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<bool>("box");
        const int ok = QMessageBox::Ok;
        QTest::newRow("error") << "" << MSG_ERROR << "Corvane - Error" << int(QMessageBox::Critical) << 2 << ok << true;
        QTest::newRow("warning") << "" << MSG_WARNING << "Corvane - Warning" << int(QMessageBox::Warning) << 1 << ok
                                 << true;
        QTest::newRow("information") << "" << 0u << "Corvane - Information" << int(QMessageBox::Information) << 0 << ok
                                     << false;
        QTest::newRow("titled notice") << "Backup Successful" << 0u << "Corvane - Backup Successful"
                                       << int(QMessageBox::Information) << 0 << ok << false;
        // Only the error icon bit is set, which equals none of MSG_ERROR, MSG_WARNING or 0. The
        // icon and notify class still follow the bit, but no word is added to the caption.
        QTest::newRow("other style, no title: caption alone")
            << "" << ICON_ERROR << "Corvane" << int(QMessageBox::Critical) << 2 << ok << false;
        QTest::newRow("modal without buttons gets OK")
            << "" << MODAL << "Corvane" << int(QMessageBox::Information) << 0 << ok << true;
        // A given title takes the place of the word derived from the style. The button bits pass
        // through unchanged because BTN_OK and BTN_ABORT have the same values as QMessageBox::Ok
        // and QMessageBox::Abort.
        QTest::newRow("question with its buttons")
            << "Confirm" << (MODAL | ICON_WARNING | BTN_OK | BTN_ABORT) << "Corvane - Confirm"
            << int(QMessageBox::Warning) << 1 << int(QMessageBox::Ok | QMessageBox::Abort) << true;
        QTest::newRow("error bit wins over warning")
            << "" << (MODAL | ICON_ERROR | ICON_WARNING) << "Corvane" << int(QMessageBox::Critical) << 2 << ok << true;
        // SECURE must not take part in the choice of caption: with it set the style no longer
        // equals MSG_ERROR, yet the caption is still the error one.
        QTest::newRow("secure error") << "" << (MSG_ERROR | SECURE) << "Corvane - Error" << int(QMessageBox::Critical)
                                      << 2 << ok << true;
        // Apart from SECURE the style is 0, which in the "information" row is a mere notice; the
        // bit alone turns it into a box.
        QTest::newRow("secure notice becomes a box")
            << "" << SECURE << "Corvane - Information" << int(QMessageBox::Information) << 0 << ok << true;
    }
    // DescribeMessage is static and returns plain values, so the rules can be checked without
    // opening a window or a box.
    void messageView()
    {
        QFETCH(QString, title);
        QFETCH(uint, style);
        const CorvaneGUI::MessageView view = CorvaneGUI::DescribeMessage(title, style);
        QTEST(view.strCaption, "caption");
        QTEST(int(view.icon), "icon");
        QTEST(view.nNotifyClass, "notifyClass");
        QTEST(int(view.buttons), "buttons");
        QTEST(view.fBox, "box");
    }

    // A modal message asked by a core thread waits for the user's answer in a box on the GUI thread; a notice does
    // not wait and answers false.
    void coreQuestionAnsweredInBox()
    {
        Window w(*this, true);
        QCOMPARE(w.node.handlerCount(), size_t(8)); // the window's two and the model's six
        QString strSeenTitle;
        int nSeenIcon = -1;
        // A modal box runs a nested event loop on the GUI thread, and this timer keeps firing
        // inside it. It finds the open box, records its caption and icon and clicks OK; without it
        // the box would wait for ever.
        QTimer answerer;
        connect(&answerer, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            strSeenTitle = box->windowTitle();
            nSeenIcon = box->icon();
            box->button(QMessageBox::Ok)->click();
        });
        answerer.start(10);

        // Set after fAnswer is written, so once the GUI thread sees it the core thread has its
        // answer and the join below returns promptly.
        std::atomic<bool> fDone{false};
        bool fAnswer = false;
        std::thread core([&] {
            fAnswer = w.node.fireQuestion("Reindex?", "ignored", "", MSG_ERROR);
            fDone = true;
        });
        // Keeps the GUI event loop turning while the core thread is blocked in its question.
        // Joining at this point instead would deadlock: the box needs this thread, and the core
        // thread needs the box.
        QTRY_VERIFY_WITH_TIMEOUT(fDone, 20000);
        core.join();
        QVERIFY(fAnswer);
        QCOMPARE(strSeenTitle, QString("Corvane - Error"));
        QCOMPARE(nSeenIcon, int(QMessageBox::Critical));

        // Asked on the GUI thread itself, the box runs by a direct call instead of waiting on its own thread.
        strSeenTitle.clear();
        QVERIFY(w.node.fireMessageBox("Disk almost full", "", MSG_WARNING));
        QCOMPARE(strSeenTitle, QString("Corvane - Warning"));

        // Starts as true so that the false checked below can only have come from the call.
        bool fNoticeAnswer = true;
        OnCoreThread([&] { fNoticeAnswer = w.node.fireMessageBox("Backup done", "Backup Successful", 0); });
        QVERIFY(!fNoticeAnswer);
        // Lets whatever the notice queued for the GUI thread run while the window still exists.
        QCoreApplication::processEvents();
    }

    // The rows sit around the steps of the icon: 1 and 3 share one picture, 4 moves to the next,
    // and 9 and 10 lie on either side of the last step. As an unsigned number -1 is very large and
    // so lands in the top group.
    void connectionsIndicator_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("icon");
        QTest::newRow("none") << 0 << ":/icons/connect_0";
        QTest::newRow("one") << 1 << ":/icons/connect_1";
        QTest::newRow("three") << 3 << ":/icons/connect_1";
        QTest::newRow("four") << 4 << ":/icons/connect_2";
        QTest::newRow("nine") << 9 << ":/icons/connect_3";
        QTest::newRow("ten") << 10 << ":/icons/connect_4";
        QTest::newRow("negative, compared unsigned") << -1 << ":/icons/connect_4";
    }
    void connectionsIndicator()
    {
        QFETCH(int, count);
        QFETCH(QString, icon);
        Window w(*this, true);
        // The notification arrives from another thread and reaches the window through the GUI
        // thread's event queue, so the label changes only once the events have been processed.
        OnCoreThread([&] { w.node.fireNumConnectionsChanged(count); });
        QCoreApplication::processEvents();
        QLabel* label = w.child<QLabel>("connectionsControl");
        QCOMPARE(Shown(label), StatusIcon(icon));
        if (count >= 0) QCOMPARE(label->toolTip(), QString("%1 active connection(s) to Corvane network").arg(count));
    }

    // The tip's age decides between "up to date" and the progress bar with the spinner, which turns only when the
    // height changed.
    void blocksIndicator()
    {
        // Ages are measured against the mocked clock. With the real one, a tip near NOW would be
        // far in the past and no row could count as up to date.
        SetMockTime(NOW);
        Window w(*this, true);
        w.node.nConnectionsOut = 8;  // the block source is the network
        w.node.nHeaderTipTime = NOW; // headers are in sync, so their label stays out of the way
        QLabel* icon = w.child<QLabel>("labelBlocksIcon");
        QLabel* label = w.child<QLabel>("progressBarLabel");
        QProgressBar* bar = w.gui->statusBar()->findChild<QProgressBar*>("progressBar"); // the overlay has one too
        // Fires the tip from a core thread, as a node would, then runs the queued update. When the
        // lambda returns, the widgets already show the new state.
        const auto tip = [&](int nHeight, int64_t nAgeSecs) {
            OnCoreThread([&] { w.node.fireBlockTip(false, Tip(nHeight, NOW - nAgeSecs)); });
            QCoreApplication::processEvents();
        };

        // One minute below the limit: 5340 seconds still counts as up to date, while the 5400
        // seconds of the next tip does not.
        tip(100, 89 * 60);
        QVERIFY(icon->toolTip().startsWith("<nobr>Up to date.<br>Processed 100 block(s)"));
        QCOMPARE(Shown(icon), StatusIcon(":/icons/synced"));
        // The window is never shown in this test, so isVisible would be false for each child.
        // isVisibleTo asks whether the widget would appear if the window did.
        QVERIFY(!bar->isVisibleTo(w.gui.get()));
        QVERIFY(!label->isVisibleTo(w.gui.get()));

        tip(101, 90 * 60);
        QVERIFY(bar->isVisibleTo(w.gui.get()));
        QCOMPARE(label->text(), QString("Synchronizing with network..."));
        QCOMPARE(bar->format(), QString("90 minutes(s) behind"));
        QCOMPARE(bar->value(), 250000000);
        QVERIFY(icon->toolTip().startsWith("<nobr>Catching up...<br>Processed 101 block(s)"));
        QVERIFY(icon->toolTip().endsWith("Transactions after this will not yet be visible.</nobr>"));
        QCOMPARE(Shown(icon), StatusIcon(":/movies/spinner-000"));

        tip(101, 2 * 60 * 60); // same height: the spinner stays
        QCOMPARE(Shown(icon), StatusIcon(":/movies/spinner-000"));
        // A new height with an unchanged age: the picture moves one step on, which shows that the
        // height and not the notification drives the spinner.
        tip(102, 2 * 60 * 60);
        QCOMPARE(Shown(icon), StatusIcon(":/movies/spinner-001"));
        // The 34 new heights from 103 to 136 lead from picture 001 to 035, the last of the 36
        // pictures numbered from 000.
        for (int nHeight = 103; nHeight < 103 + 34; nHeight++)
            tip(nHeight, 2 * 60 * 60);
        QCOMPARE(Shown(icon), StatusIcon(":/movies/spinner-035"));
        tip(200, 2 * 60 * 60); // 36 changes bring it round
        QCOMPARE(Shown(icon), StatusIcon(":/movies/spinner-000"));
    }

    // With peers, a header notification only updates the headers label, and only once the best header is at least
    // 25 block spacings old.
    void headersSyncLabel()
    {
        SetMockTime(NOW);
        Window w(*this, true);
        w.node.nConnectionsOut = 8;
        QLabel* label = w.child<QLabel>("progressBarLabel");
        // A marker text that the window itself would not write, so finding it again proves the
        // label was left alone.
        label->setText("before");
        w.node.nHeaderTipHeight = 1000;
        // One second short of the limit. Twenty-five spacings make 15000 seconds, which is 600
        // seconds a block.
        w.node.nHeaderTipTime = NOW - 14999;
        OnCoreThread([&] { w.node.fireHeaderTip(false, Tip(1000, NOW - 14999)); });
        QCoreApplication::processEvents();
        QCOMPARE(label->text(), QString("before"));

        w.node.nHeaderTipTime = NOW - 15000;
        OnCoreThread([&] { w.node.fireHeaderTip(false, Tip(1000, NOW - 15000)); });
        QCoreApplication::processEvents();
        // The percentage agrees with the known height over the estimated one: 15000 seconds at 600
        // a block leaves 25 headers to come, and 1000 / 1025 is 97.56%, shown as 97.6.
        QCOMPARE(label->text(), QString("Syncing Headers (97.6%)..."));
    }

    void walletDisabledWindow()
    {
        // Has to come before the Window, whose constructor builds the title, menus and toolbars
        // that are compared below; no model is attached afterwards.
        ForceSetArg("-disablewallet", "1");
        Window w(*this, false);
        QCOMPARE(w.gui->windowTitle(), QString("Corvane - Node [regtest]"));
        QCOMPARE(ActionTexts(MenuNamed(*w.gui, "&File")), QStringList{"E&xit"});
        QCOMPARE(ActionTexts(MenuNamed(*w.gui, "&Settings")), QStringList{"&Options..."});
        QCOMPARE(ActionTexts(MenuNamed(*w.gui, "&Help")),
                 (QStringList{"&Command-line options", "—", "&About Corvane", "About &Qt"}));
        QVERIFY(w.gui->findChildren<QToolBar*>().isEmpty());
        QVERIFY(!w.child<QLabel>("labelEncryptionIcon")->isVisibleTo(w.gui.get()));
        QVERIFY(!w.child<QLabel>("labelWalletHDStatusIcon")->isVisibleTo(w.gui.get()));
    }

    void walletEnabledWindow()
    {
        // Built without a client model, so what is checked here is what the constructor alone sets
        // up.
        Window w(*this, false);
        QCOMPARE(w.gui->windowTitle(), QString("Corvane - Wallet [regtest]"));
        QCOMPARE(ActionTexts(MenuNamed(*w.gui, "&File")),
                 (QStringList{"Open &URI...", "&Backup Wallet...", "Sign &message...", "&Verify message...", "—",
                              "&Sending addresses...", "&Receiving addresses...", "—", "E&xit"}));
        QCOMPARE(ActionTexts(MenuNamed(*w.gui, "&Settings")),
                 (QStringList{"&Encrypt Wallet...", "&Change Passphrase...", "&Unlock Wallet...", "&Lock Wallet", "—",
                              "&Options..."}));
        QCOMPARE(ActionTexts(MenuNamed(*w.gui, "&Help")),
                 (QStringList{"&Debug window", "&Command-line options", "—", "&About Corvane", "About &Qt"}));

        const QList<QToolBar*> toolbars = w.gui->findChildren<QToolBar*>();
        QCOMPARE(toolbars.size(), 1);
        QCOMPARE(toolbars[0]->windowTitle(), QString("Tabs toolbar"));
        QVERIFY(!toolbars[0]->isMovable());
        // Text and shortcut are joined into one string per action, so a single comparison covers
        // the order of the tabs, their names and their keys.
        QStringList tabs;
        for (const QAction* action : toolbars[0]->actions()) {
            tabs << action->text() + " " + action->shortcut().toString();
            QCOMPARE(action->toolTip(), action->statusTip());
        }
        QCOMPARE(tabs, (QStringList{"&Overview Alt+1", "&Send Alt+2", "&Receive Alt+3", "&Transactions Alt+4"}));
        QVERIFY(toolbars[0]->actions()[0]->isChecked());
        QCOMPARE(toolbars[0]->actions()[2]->statusTip(),
                 QString("Request payments (generates QR codes and corvane: URIs)"));

        // Without a client model and a wallet model no wallet can be added: its actions stay disabled.
        QVERIFY(!w.gui->addWallet(CorvaneGUI::DEFAULT_WALLET, nullptr));
        for (const QAction* action : toolbars[0]->actions())
            QVERIFY(!action->isEnabled());
        QVERIFY(!w.gui->setCurrentWallet(CorvaneGUI::DEFAULT_WALLET));
    }

    // The numbers are the values handed to setEncryptionStatus. Unlock and lock exclude each
    // other, and neither is offered for a wallet that has no encryption.
    void encryptionIndicator_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("iconShown");
        QTest::addColumn<bool>("encryptChecked");
        QTest::addColumn<bool>("unlockVisible");
        QTest::addColumn<bool>("lockVisible");
        QTest::newRow("not encrypted") << 0 << false << false << false << false;
        QTest::newRow("locked") << 1 << true << true << true << false;
        QTest::newRow("unlocked") << 2 << true << true << false << true;
    }
    void encryptionIndicator()
    {
        QFETCH(int, status);
        Window w(*this, false);
        w.gui->setEncryptionStatus(status);
        QAction* encrypt = nullptr;
        QAction* unlock = nullptr;
        QAction* lock = nullptr;
        for (QAction* action : MenuNamed(*w.gui, "&Settings")->actions()) {
            if (action->text() == "&Encrypt Wallet...") encrypt = action;
            if (action->text() == "&Unlock Wallet...") unlock = action;
            if (action->text() == "&Lock Wallet") lock = action;
        }
        QVERIFY(encrypt && unlock && lock);
        // isHidden reports whether the label itself was hidden, so it gives a useful answer
        // although the window is not on screen. For the actions below isVisible is enough, since
        // it does not depend on a shown window.
        QTEST(!w.child<QLabel>("labelEncryptionIcon")->isHidden(), "iconShown");
        QTEST(encrypt->isChecked(), "encryptChecked");
        // Encrypting is offered once: afterwards the entry stays checked to show the state but can
        // no longer be triggered.
        QCOMPARE(encrypt->isEnabled(), status == 0);
        QTEST(unlock->isVisible(), "unlockVisible");
        QTEST(lock->isVisible(), "lockVisible");
        // Any other value changes nothing.
        w.gui->setEncryptionStatus(7);
        QTEST(encrypt->isChecked(), "encryptChecked");
    }

    // The staking indicator: the weight and network weight in whole coins and the expected time in its unit while
    // the wallet searches, else the first reason that applies.
    void stakingIndicator_data()
    {
        QTest::addColumn<qulonglong>("weight");
        QTest::addColumn<qulonglong>("networkWeight");
        QTest::addColumn<qlonglong>("searchInterval");
        QTest::addColumn<int>("peers");
        QTest::addColumn<bool>("initialDownload");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("toolTip");
        // The cast in the helper below cuts off the fraction, and the added 1 lifts the time back
        // over the boundary. For 60 seconds, 60 / 66.912 x 150000000 is cut to 134505021 and
        // becomes 134505022, which gives slightly more than 60. Without it the row would fall just
        // under 60 and be shown in seconds.
        const qulonglong weight = 150000000; // 1.5 coins: shown as 1
        // The network weight that makes 66.912 x network / weight come out at the given number of seconds.
        const auto network = [weight](double secs) { return qulonglong(secs / 66.912 * weight) + 1; };
        const QString staking = "Staking.<br>Your weight is 1<br>Network weight is %1<br>Expected time to earn "
                                "reward is %2";
        // The four staking rows check both sides of a change of unit. Times are cut, not rounded:
        // 86399 seconds is almost 24 hours but reads "23 hour(s)", and one second more reads "1
        // day(s)".
        QTest::newRow("59 s") << weight << network(59) << 16LL << 8 << false << 0
                              << staking.arg(network(59) / 100000000).arg("59 second(s)");
        QTest::newRow("60 s") << weight << network(60) << 16LL << 8 << false << 0
                              << staking.arg(network(60) / 100000000).arg("1 minute(s)");
        QTest::newRow("86399 s") << weight << network(86399) << 16LL << 8 << false << 0
                                 << staking.arg(network(86399) / 100000000).arg("23 hour(s)");
        QTest::newRow("86400 s") << weight << network(86400) << 16LL << 8 << false << 0
                                 << staking.arg(network(86400) / 100000000).arg("1 day(s)");
        // Several reasons hold at once here: no peers, initial download, and a locked wallet. The
        // row therefore fixes the order, with offline reported ahead of the others; the next row
        // gives it peers and syncing comes up.
        QTest::newRow("offline first") << weight << 0ULL << 0LL << 0 << true << 1
                                       << "Not staking because wallet is offline";
        QTest::newRow("syncing") << weight << 0ULL << 0LL << 8 << true << 1 << "Not staking because wallet is syncing";
        // The wallet is locked as well, so this row puts missing coins ahead of the lock.
        QTest::newRow("no mature coins") << 0ULL << 0ULL << 16LL << 8 << false << 1
                                         << "Not staking because you don't have mature coins";
        QTest::newRow("locked") << weight << 0ULL << 0LL << 8 << false << 1 << "Not staking because wallet is locked";
        // Unlocked, online, synced and with weight, but the search interval is still 0: no
        // particular reason applies and the text names none.
        QTest::newRow("before the first search") << weight << 0ULL << 0LL << 8 << false << 2 << "Not staking";
    }
    void stakingIndicator()
    {
        QFETCH(qulonglong, weight);
        QFETCH(qulonglong, networkWeight);
        QFETCH(qlonglong, searchInterval);
        QFETCH(int, peers);
        QFETCH(bool, initialDownload);
        QFETCH(int, status);
        // Created without a model so that the figures can be filled in first; attaching the model
        // takes the first reading, and later changes would need another one.
        Window w(*this, false);
        w.staking.nWeight = weight;
        w.staking.nSearchInterval = searchInterval;
        w.staking.status = interfaces::EncryptionStatus(status);
        w.node.nNetworkStakeWeight = networkWeight;
        w.node.nConnectionsOut = peers;
        w.node.fInitialBlockDownload = initialDownload;
        // Declared after the Window and so destroyed before it, the same order Window keeps for a
        // model of its own.
        ClientModel model(w.node, nullptr);
        w.gui->setClientModel(&model); // reads the indicator at once
        QLabel* label = w.child<QLabel>("labelStakingIcon");
        QTEST(label->toolTip(), "toolTip");
        const bool fStaking = label->toolTip().startsWith("Staking.");
        QCOMPARE(Shown(label), StatusIcon(fStaking ? ":/icons/staking_on" : ":/icons/staking_off"));
    }

    // A busy chain or wallet keeps the weight read last instead of waiting for it.
    void stakeWeightKeptWhileLocksBusy()
    {
        Window w(*this, false);
        w.staking.nWeight = 300000000;
        w.staking.nSearchInterval = 16;
        w.node.nConnectionsOut = 8;
        w.node.nNetworkStakeWeight = 1000000000;
        ClientModel model(w.node, nullptr);
        w.gui->setClientModel(&model);
        QLabel* label = w.child<QLabel>("labelStakingIcon");
        QVERIFY(label->toolTip().startsWith("Staking.<br>Your weight is 3<br>"));
        // The weight drops to 0 while it cannot be read. If the window took a failed reading for a
        // value, the tooltip would change to the missing-coins text.
        w.staking.nWeight = 0;
        w.staking.fLocksBusy = true;
        // The indicator's own timer asks again.
        QTimer* timer = label->findChild<QTimer*>();
        QVERIFY(timer);
        // Emits timeout directly, so the connected update runs inside this call and the test need
        // not wait for the interval.
        QVERIFY(QMetaMethod::fromSignal(&QTimer::timeout).invoke(timer));
        QVERIFY(label->toolTip().startsWith("Staking.<br>Your weight is 3<br>"));
        // With the locks free the next tick reads the 0 that was set earlier, which shows that the
        // old weight was kept only for as long as it could not be refreshed.
        w.staking.fLocksBusy = false;
        QVERIFY(QMetaMethod::fromSignal(&QTimer::timeout).invoke(timer));
        QCOMPARE(label->toolTip(), QString("Not staking because you don't have mature coins"));
    }

    void closeAndMinimise()
    {
        {
            // Minimise on close off: closing ends the event loop.
            Window w(*this, true, true);
            w.setOption(OptionsModel::MinimizeOnClose, false);
            w.gui->show();
            // Queued, so that the close happens once exec is running. A close before that would
            // have no event loop to end, and exec would then not return.
            QTimer::singleShot(0, w.gui.get(), &QWidget::close);
            QCOMPARE(QApplication::exec(), 0);
        }
        {
            // On: the window is minimised and stays open.
            Window w(*this, true, true);
            w.setOption(OptionsModel::MinimizeOnClose, true);
            w.gui->show();
            QCloseEvent close;
            // The cast reaches event through QObject, where it is public. Calling it directly
            // handles the close before the next line, so the checks need no waiting.
            static_cast<QObject*>(w.gui.get())->event(&close);
            // An ignored close event is what keeps the window open; minimising alone would not
            // stop it from closing.
            QVERIFY(!close.isAccepted());
            QVERIFY(w.gui->isMinimized());
            QVERIFY(w.gui->isVisible());
        }
        {
            // Minimise to tray: a window that becomes minimised is hidden on the next turn of the event loop.
            Window w(*this, true, true);
            w.setOption(OptionsModel::MinimizeToTray, true);
            w.gui->show();
            w.gui->setWindowState(Qt::WindowMinimized);
            // The event carries the state before the change, while the window already reports the
            // new one. The pair, from no state to minimised, is what marks the moment of
            // minimising.
            QWindowStateChangeEvent change(Qt::WindowNoState);
            static_cast<QObject*>(w.gui.get())->event(&change);
            QTRY_VERIFY(w.gui->isHidden());
        }
    }

    void trayMenuAndModelDetach()
    {
        Window w(*this, true);
        QMenu* menu = w.gui->findChild<QSystemTrayIcon*>()->contextMenu();
        QVERIFY(menu);
        QCOMPARE(ActionTexts(menu),
                 (QStringList{"&Show / Hide", "—", "&Send", "&Receive", "—", "Sign &message...", "&Verify message...",
                              "—", "&Options...", "&Debug window", "—", "E&xit"}));
        // Kept so that it can be read after the menu has been emptied. This works only while
        // something other than the menu owns the action, since QMenu::clear deletes the actions
        // the menu owns itself.
        QAction* toggle = menu->actions()[0];
        QVERIFY(toggle->isEnabled());
        // Passing null detaches the model: the tray menu loses its entries and the show and hide
        // action is disabled, so neither can act on a model that is going away.
        w.gui->setClientModel(nullptr);
        QVERIFY(menu->actions().isEmpty());
        QVERIFY(!toggle->isEnabled());
    }

    void aboutAndOptionsEnabledByFirstShow()
    {
        Window w(*this, true, true);
        const QMenu* help = MenuNamed(*w.gui, "&Help");
        // Checked to be "About Qt" first, which makes the entry before it, taken by position two
        // lines below, the application's own about action.
        QAction* about = help->actions().last();
        QCOMPARE(about->text(), QString("About &Qt"));
        about = help->actions()[help->actions().size() - 2];
        QAction* options = MenuNamed(*w.gui, "&Settings")->actions().last();
        QVERIFY(!about->isEnabled());
        QVERIFY(!options->isEnabled());
        w.gui->show();
        QVERIFY(about->isEnabled());
        QVERIFY(options->isEnabled());

        // The options action runs the options dialog modally over the window.
        QString strShown;
        // Triggering the action does not return until the dialog closes, so the dialog has to be
        // dismissed from inside its own event loop. The timer waits for it to become the active
        // modal widget, notes the title and rejects it.
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            if (OptionsDialog* dlg = qobject_cast<OptionsDialog*>(QApplication::activeModalWidget())) {
                strShown = dlg->windowTitle();
                poll.stop();
                dlg->reject();
            }
        });
        poll.start(0);
        options->trigger();
        QCOMPARE(strShown, QString("Options"));
    }

    // While the synchronisation display is up, an action's status tip does not replace it.
    void statusTipsHeldBackWhileSyncing()
    {
        SetMockTime(NOW);
        Window w(*this, true);
        w.node.nConnectionsOut = 8;
        w.node.nHeaderTipTime = NOW;
        w.gui->show();
        QStatusTipEvent tip("Quit application");
        // A filter result of false lets the tip through to the status bar, and true swallows it.
        // The same tip is offered before and after the sync display appears, so the display alone
        // makes the difference.
        QVERIFY(!static_cast<QObject*>(w.gui.get())->eventFilter(w.gui.get(), &tip));
        // Four hours is well past the 90 minutes from which blocksIndicator sees the sync display.
        OnCoreThread([&] { w.node.fireBlockTip(false, Tip(10, NOW - 4 * 3600)); });
        QCoreApplication::processEvents();
        QVERIFY(static_cast<QObject*>(w.gui.get())->eventFilter(w.gui.get(), &tip));
    }

    void progressDialog()
    {
        Window w(*this, true);
        QVERIFY(w.gui->findChildren<QProgressDialog*>().isEmpty());
        w.gui->showProgress("Rescanning...", 50); // no dialog yet: ignored
        w.gui->showProgress("Rescanning...", 0);
        QProgressDialog* dialog = nullptr;
        // Looks through the application's top-level widgets, so the dialog is found whatever its
        // parent is.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* candidate = qobject_cast<QProgressDialog*>(widget)) dialog = candidate;
        }
        QVERIFY(dialog);
        QCOMPARE(dialog->labelText(), QString("Rescanning..."));
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        w.gui->showProgress("Rescanning...", 40);
        QCOMPARE(dialog->value(), 40);
        // Turns null when the dialog is destroyed, where the plain pointer would be left dangling
        // and could not be tested.
        QPointer<QProgressDialog> guard(dialog);
        w.gui->showProgress("", 100);
        // Deletion by deleteLater waits for control to return to an event loop. Sending the
        // DeferredDelete events explicitly carries it out here, so the check below sees the
        // result.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
    }

    void incomingTransactionText()
    {
        // The unit decides scale and decimals: 150000000 is 1.50000000 in unit 0, and 250000 is
        // 2.50000 in unit 1. A positive amount gets a plus sign. Label and address are both given,
        // and only the label is printed.
        QCOMPARE(
            CorvaneGUI::IncomingTransactionText("2026-12-19", 0, 150000000, "Received with", "corvane:qabc", "Rent"),
            QString("Date: 2026-12-19\nAmount: +1.50000000 CORV\nType: Received with\nLabel: Rent\n"));
        // Without a label the address takes its line.
        QCOMPARE(CorvaneGUI::IncomingTransactionText("2026-12-19", 1, -250000, "Sent to", "corvane:qxyz", ""),
                 QString("Date: 2026-12-19\nAmount: -2.50000 mCORV\nType: Sent to\nAddress: corvane:qxyz\n"));
        // With neither label nor address that line is left out altogether, and a zero amount
        // carries no sign.
        QCOMPARE(CorvaneGUI::IncomingTransactionText("d", 2, 0, "Mint by stake", "", ""),
                 QString("Date: d\nAmount: 0.00 \u03bcCORV\nType: Mint by stake\n"));
    }

    void droppedUrisInOrder()
    {
        Window w(*this, false);
        // Records each emission with its argument in order, so both the number of URIs and their
        // sequence can be checked after the drop.
        QSignalSpy uris(w.gui.get(), &CorvaneGUI::receivedURI);
        QMimeData mime;
        mime.setUrls({QUrl("corvane:first?amount=1"), QUrl("corvane:second")});
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Straight to the window's handler: a drop sent through the application needs a drag in progress.
        static_cast<QObject*>(w.gui.get())->event(&drop);
        QCOMPARE(uris.count(), 2);
        QCOMPARE(uris[0][0].toString(), QString("corvane:first?amount=1"));
        QCOMPARE(uris[1][0].toString(), QString("corvane:second"));
        QVERIFY(drop.isAccepted());
    }

    void shutdownPollEndsEventLoop()
    {
        Window w(*this, false);
        // With an interval of 0 it asks on each turn of the event loop, so the request made by the
        // single shot is noticed soon after and exec returns.
        QTimer poll;
        connect(&poll, &QTimer::timeout, w.gui.get(), &CorvaneGUI::detectShutdown);
        poll.start(0);
        QTimer::singleShot(0, this, [&] { w.node.startShutdown(); });
        QCOMPARE(QApplication::exec(), 0);
    }

    // The debug window is a window of its own beside a wallet, and the main window's central widget without one.
    void debugWindowPlaceAndShortcuts()
    {
        {
            ForceSetArg("-disablewallet", "1");
            Window w(*this, true);
            QVERIFY(qobject_cast<RPCConsole*>(w.gui->centralWidget()));
            // Put back before the second Window is built; otherwise that one would have the
            // console as its central widget again and no separate debug window to look for.
            ForceSetArg("-disablewallet", "0");
        }
        Window w(*this, true);
        RPCConsole* console = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (RPCConsole* found = qobject_cast<RPCConsole*>(widget)) console = found;
        }
        QVERIFY(console);
        QVERIFY(!console->isVisible());
        // Its timer factory is the one the node was offered.
        QVERIFY(w.node.pRpcTimerFactory != nullptr);

        w.gui->show();
        // A key press triggers a shortcut only in the active window, so the test activates it and
        // waits for that before sending Ctrl+Shift+C.
        QApplication::setActiveWindow(w.gui.get());
        QVERIFY(QTest::qWaitForWindowActive(w.gui.get()));
        QTest::keyClick(w.gui.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(console->isVisible());
        QCOMPARE(console->findChild<QTabWidget*>("tabWidget")->currentIndex(), int(RPCConsole::TabConsole));

        // A shutdown request hides it with the main window's event loop.
        QTimer::singleShot(0, this, [&] {
            // Both calls run inside exec: the request has to be set before detectShutdown looks
            // for it, and the loop has to be running for it to be ended.
            w.node.startShutdown();
            w.gui->detectShutdown();
        });
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!console->isVisible());
        w.gui->setClientModel(nullptr);
    }
};

// The class with Q_OBJECT is defined in a source file rather than a header, so the moc output has
// to be included after it, as the last line does.
CORVANE_QT_TEST(CorvaneGUITests)

#include "corvanegui_tests.moc"
