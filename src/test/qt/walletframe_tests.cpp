// The wallet frame and its view inside the main window, over a fake node and a wallet model on a fake wallet: the
// placeholder and wallet actions that do nothing before a wallet is added, one view per name, the actions the
// window enables, the backup's messages, the passphrase dialog each action opens, the encryption indicator
// following the wallet, and the out-of-sync state handed to a view added later.
#include "qt/app/walletframe.h"

#include "key/config.h"
#include "qt/app/corvanegui.h"
#include "qt/app/walletview.h"
#include "qt/models/clientmodel.h"
#include "qt/models/optionsmodel.h"
#include "qt/models/recentrequeststablemodel.h"
#include "qt/models/sendcoinsrecipient.h"
#include "qt/models/transactiontablemodel.h"
#include "qt/models/walletmodel.h"
#include "qt/pages/askpassphrasedialog.h"
#include "qt/pages/openuridialog.h"
#include "qt/pages/overviewpage.h"
#include "qt/pages/receivecoinsdialog.h"
#include "qt/pages/sendcoinsdialog.h"
#include "qt/pages/signverifymessagedialog.h"
#include "qt/pages/transactionview.h"
#include "test/qt/corethread.h"
#include "test/qt/fakenode.h"
#include "test/qt/fakewallet.h"
#include "test/qt/mainwindowtestcase.h"
#include "test/qt/modalanswers.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/wallettxfixture.h"
#include "util/utiltime.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <memory>
#include <utility>

namespace {

using Status = interfaces::EncryptionStatus;

const SecureString PASSPHRASE("old one");

interfaces::BlockTip Tip(int nHeight, int64_t nTime)
{
    interfaces::BlockTip tip;
    tip.nHeight = nHeight;
    tip.nTime = nTime;
    return tip;
}

} // namespace

class WalletFrameTests : public qttest::MainWindowTestCase
{
    Q_OBJECT

    // A running main window with its client model, and a wallet model ready to be added.
    struct Window {
        qttest::FakeNode node;
        std::unique_ptr<CorvaneGUI> gui;
        std::unique_ptr<ClientModel> clientModel;
        qttest::FakeWallet* wallet = nullptr; // owned by the wallet model
        std::unique_ptr<WalletModel> walletModel;

        Window(const WalletFrameTests& t, Status status = Status::Unencrypted)
        {
            node.nLastBlockTime = GetTime();
            node.makeWallet = [] { return std::make_unique<qttest::FakeWallet>(); };
            gui = std::make_unique<CorvaneGUI>(node, &GetConfig(), t.platformStyle.get(), t.networkStyle.get());
            clientModel = std::make_unique<ClientModel>(node, nullptr);
            gui->setClientModel(clientModel.get());
            walletModel = makeModel(status);
        }
        ~Window()
        {
            // As the application shuts down: the views go first, then the models.
            gui->removeAllWallets();
            walletModel.reset();
            gui->setClientModel(nullptr);
        }
        std::unique_ptr<WalletModel> makeModel(Status status)
        {
            auto fake = std::make_unique<qttest::FakeWallet>();
            wallet = fake.get();
            wallet->status = status;
            wallet->strPassphrase = PASSPHRASE;
            wallet->fHDEnabled = true;
            return std::make_unique<WalletModel>(nullptr, std::move(fake), nullptr);
        }
        // As the application adds the wallet.
        bool add()
        {
            return gui->addWallet(CorvaneGUI::DEFAULT_WALLET, walletModel.get()) &&
                   gui->setCurrentWallet(CorvaneGUI::DEFAULT_WALLET);
        }
        WalletFrame* frame() const { return gui->findChild<WalletFrame*>("walletFrame"); }
        QAction* action(const QString& text) const
        {
            for (QAction* a : gui->findChildren<QAction*>()) {
                if (a->text() == text) return a;
            }
            qFatal("no action %s", qPrintable(text));
            return nullptr;
        }
    };

private Q_SLOTS:
    void initTestCase()
    {
        MainWindowTestCase::initTestCase();
        qRegisterMetaType<CAmount>("CAmount");
    }

    // Before a wallet is added the frame shows its placeholder and the wallet actions do nothing.
    void placeholderBeforeAddWallet()
    {
        Window w(*this);
        WalletFrame* frame = w.frame();
        QVERIFY(frame);
        QCOMPARE(w.gui->centralWidget(), static_cast<QWidget*>(frame));
        QVERIFY(!frame->currentWalletView());
        const QLabel* placeholder = qobject_cast<QLabel*>(frame->findChild<QStackedWidget*>()->currentWidget());
        QVERIFY(placeholder);
        QCOMPARE(placeholder->text(), QString("No wallet has been loaded."));
        for (const char* text : {"&Encrypt Wallet...", "&Backup Wallet...", "&Change Passphrase..."})
            QVERIFY2(!w.action(text)->isEnabled(), text);

        qttest::ModalAnswers answers;
        answers.closeAny();
        frame->encryptWallet(true);
        frame->backupWallet();
        frame->changePassphrase();
        frame->unlockWallet();
        frame->lockWallet();
        QCoreApplication::processEvents();
        QCOMPARE(answers.titles, QStringList());
        QVERIFY(w.wallet->vCalls.empty());
    }

    // One view per name; the wallet's own actions are enabled with it.
    void oneViewPerName()
    {
        Window w(*this);
        QVERIFY(!w.gui->addWallet(CorvaneGUI::DEFAULT_WALLET, nullptr));
        QVERIFY(w.gui->addWallet(CorvaneGUI::DEFAULT_WALLET, w.walletModel.get()));
        QVERIFY(!w.frame()->currentWalletView()); // added, not yet shown
        QVERIFY(w.gui->setCurrentWallet(CorvaneGUI::DEFAULT_WALLET));
        WalletView* view = w.frame()->currentWalletView();
        QVERIFY(view);
        QCOMPARE(view->getWalletModel(), w.walletModel.get());

        std::unique_ptr<WalletModel> second = w.makeModel(Status::Unencrypted);
        QVERIFY(!w.gui->addWallet(CorvaneGUI::DEFAULT_WALLET, second.get()));
        QCOMPARE(w.frame()->findChild<QStackedWidget*>()->count(), 2); // the placeholder and the one view
        QCOMPARE(w.frame()->currentWalletView(), view);
        QVERIFY(!w.gui->setCurrentWallet("other"));
        QVERIFY(!w.frame()->removeWallet("other"));

        QVERIFY(w.action("&Encrypt Wallet...")->isEnabled());
        QVERIFY(w.action("&Backup Wallet...")->isEnabled());
        QVERIFY(!w.action("&Change Passphrase...")->isEnabled()); // nothing to change on a plain wallet
        QVERIFY(!w.action("&Unlock Wallet...")->isVisible());
        QVERIFY(!w.action("&Lock Wallet")->isVisible());
        QVERIFY(w.action("Open &URI...")->isEnabled());
        // The view opens on its overview page.
        QVERIFY(w.action("&Overview")->isEnabled());
        QVERIFY(qobject_cast<OverviewPage*>(view->currentWidget()));
        QCOMPARE(view->indexOf(view->currentWidget()), 0);
        QVERIFY(w.action("Sign &message...")->isEnabled());
        QVERIFY(w.action("&Verify message...")->isEnabled());
        QVERIFY(w.action("&Transactions")->isEnabled());
        QVERIFY(w.action("&Send")->isEnabled());
        // The address books are windows of the view, shown by their actions.
        const std::pair<const char*, const char*> vBooks[] = {{"&Sending addresses...", "Sending addresses"},
                                                              {"&Receiving addresses...", "Receiving addresses"}};
        for (const auto& book : vBooks) {
            QVERIFY2(w.action(book.first)->isEnabled(), book.first);
            w.action(book.first)->trigger();
            QDialog* window = nullptr;
            for (QDialog* dialog : view->findChildren<QDialog*>()) {
                if (dialog->windowTitle() == book.second) window = dialog;
            }
            QVERIFY2(window && window->isVisible(), book.second);
            window->close();
        }
        // The view reports the wallet's HD state to the status bar.
        QCOMPARE(w.gui->findChild<QLabel*>("labelWalletHDStatusIcon")->toolTip(),
                 QString("HD key generation is <b>enabled</b>"));

        w.gui->removeAllWallets();
        QVERIFY(!w.frame()->currentWalletView());
        QVERIFY(!w.action("&Encrypt Wallet...")->isEnabled());
        QVERIFY(!w.action("Sign &message...")->isEnabled());
        QVERIFY(!w.action("&Transactions")->isEnabled());
        QVERIFY(!w.action("&Send")->isEnabled());
        QVERIFY(!w.action("Open &URI...")->isEnabled());
        QVERIFY(w.add()); // the name is free again
        second.reset();
    }

    // The send action shows the send page, after the transactions page; an address for it lands in its entry,
    // payment requests reach it through the frame, and its messages reach the main window.
    void sendPage()
    {
        Window w(*this);
        QVERIFY(!w.frame()->handlePaymentRequest(SendCoinsRecipient("a", "", 1, "")));
        QVERIFY(w.add());
        WalletView* view = w.frame()->currentWalletView();
        w.action("&Send")->trigger();
        SendCoinsDialog* page = qobject_cast<SendCoinsDialog*>(view->currentWidget());
        QVERIFY(page);
        QCOMPARE(view->indexOf(page), 3);

        w.frame()->gotoOverviewPage();
        w.frame()->gotoSendCoinsPage("someaddress");
        QCOMPARE(view->currentWidget(), static_cast<QWidget*>(page));
        QLineEdit* payTo = page->findChild<QLineEdit*>("payTo");
        QVERIFY(payTo);
        QCOMPARE(payTo->text(), QString("someaddress"));
        QVERIFY(w.frame()->handlePaymentRequest(SendCoinsRecipient("other", "", 1, "")));

        // A warning of the page becomes the main window's modal box.
        qttest::ModalAnswers answers;
        answers.box(QMessageBox::Ok);
        Q_EMIT page->message("Send Coins", "The amount exceeds your balance.", 0x10000401);
        QVERIFY(answers.done());
        QCOMPARE(answers.texts, QStringList{"The amount exceeds your balance."});
    }

    // Open URI runs the dialog and passes on only an accepted URI; a payment request for the window fills the send
    // page and shows it, and is refused without a wallet.
    void openURIAndPaymentRequests()
    {
        Window w(*this);
        const SendCoinsRecipient recipient("payee-address", "Tea shop", 150000000, "");
        QVERIFY(!w.gui->handlePaymentRequest(recipient));
        QVERIFY(w.add());
        QSignalSpy uris(w.gui.get(), &CorvaneGUI::receivedURI);
        for (const bool fAccept : {false, true}) {
            qttest::ModalAnswers answers;
            answers.then<OpenURIDialog>([fAccept](OpenURIDialog* dlg) {
                QTest::keyClicks(dlg->findChild<QLineEdit*>("uriEdit"), "corvane:?label=x");
                QPushButton* button = dlg->findChild<QDialogButtonBox*>()->button(fAccept ? QDialogButtonBox::Ok
                                                                                          : QDialogButtonBox::Cancel);
                button->click();
            });
            w.action("Open &URI...")->trigger();
            QVERIFY(answers.done());
            QCOMPARE(answers.titles, QStringList{"Open URI"});
        }
        QCOMPARE(uris.size(), 1);
        QCOMPARE(uris[0][0].toString(), QString("corvane:?label=x"));
        // A request file, as the file button writes it, is passed on as its path.
        qttest::ModalAnswers fileAnswer;
        fileAnswer.then<OpenURIDialog>([](OpenURIDialog* dlg) {
            const QByteArray url = QUrl::toPercentEncoding(QUrl::fromLocalFile("/tmp/a b.req").toString());
            QTest::keyClicks(dlg->findChild<QLineEdit*>("uriEdit"), "corvane:?r=" + QString::fromLatin1(url));
            dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        w.action("Open &URI...")->trigger();
        QVERIFY(fileAnswer.done());
        QCOMPARE(uris.size(), 2);
        QCOMPARE(uris[1][0].toString(), QString("/tmp/a b.req"));

        w.gui->showMinimized();
        QVERIFY(w.gui->handlePaymentRequest(recipient));
        WalletView* view = w.frame()->currentWalletView();
        SendCoinsDialog* page = qobject_cast<SendCoinsDialog*>(view->currentWidget());
        QVERIFY(page);
        QVERIFY(w.action("&Send")->isChecked());
        QVERIFY(!w.gui->isMinimized());
        QCOMPARE(page->findChild<QLineEdit*>("payTo")->text(), QString("payee-address"));
        QCOMPARE(page->findChild<QLineEdit*>("addAsLabel")->text(), QString("Tea shop"));
    }

    // The history action shows the transactions page: the history above its export button, which asks for a file.
    void historyPage()
    {
        Window w(*this);
        QVERIFY(w.add());
        w.action("&Transactions")->trigger();
        QWidget* page = w.frame()->currentWalletView()->currentWidget();
        QVERIFY(page->findChild<TransactionView*>());
        QPushButton* exportButton = page->findChild<QPushButton*>();
        QVERIFY(exportButton);
        QCOMPARE(exportButton->text(), QString("&Export"));
        QCOMPARE(exportButton->toolTip(), QString("Export the data in the current tab to a file"));

        qttest::ModalAnswers answers;
        answers.then<QFileDialog>([](QFileDialog* dlg) { dlg->reject(); });
        exportButton->click();
        QVERIFY(answers.done());
        QCOMPARE(answers.titles, QStringList{"Export Transaction History"});
    }

    // The receive page is the view's third page, over the wallet's payment requests.
    void receivePage()
    {
        qttest::FakeNode optionsNode;
        OptionsModel options(optionsNode);
        Window w(*this);
        w.walletModel = std::make_unique<WalletModel>(nullptr, std::make_unique<qttest::FakeWallet>(), &options);
        QVERIFY(w.add());
        WalletView* view = w.frame()->currentWalletView();
        // The tool bar's action and the tray menu's both lead there, and go with the wallet.
        for (const QAction* action : w.gui->findChildren<QAction*>()) {
            if (action->text() == "&Receive") QVERIFY(action->isEnabled());
        }
        w.action("&Receive")->trigger();
        ReceiveCoinsDialog* page = qobject_cast<ReceiveCoinsDialog*>(view->currentWidget());
        QVERIFY(page);
        QCOMPARE(view->indexOf(page), 2);
        QCOMPARE(page->findChild<QTableView*>("recentRequestsView")->model(),
                 static_cast<QAbstractItemModel*>(w.walletModel->getRecentRequestsTableModel()));

        w.gui->removeAllWallets();
        for (const QAction* action : w.gui->findChildren<QAction*>()) {
            if (action->text() == "&Receive") QVERIFY(!action->isEnabled());
        }
    }

    // A request on a locked wallet with no key to spare asks for the passphrase: declined, the page says why;
    // given, the request is made on a new key and the wallet is locked again.
    void receiveOnLockedWallet()
    {
        qttest::FakeNode optionsNode;
        OptionsModel options(optionsNode);
        Window w(*this);
        auto fake = std::make_unique<qttest::FakeWallet>();
        qttest::FakeWallet* wallet = fake.get();
        wallet->status = Status::Locked;
        wallet->strPassphrase = PASSPHRASE;
        w.walletModel = std::make_unique<WalletModel>(nullptr, std::move(fake), &options);
        QVERIFY(w.add());
        w.action("&Receive")->trigger();
        QWidget* page = w.frame()->currentWalletView()->currentWidget();
        page->findChild<QLineEdit*>("reqLabel")->setText("rent");
        QPushButton* request = page->findChild<QPushButton*>("receiveButton");

        qttest::ModalAnswers declined;
        declined.then<AskPassphraseDialog>([](AskPassphraseDialog* dlg) { dlg->reject(); }).box(QMessageBox::Ok);
        request->click();
        QVERIFY(declined.done());
        QCOMPARE(declined.titles, (QStringList{"Unlock wallet", "Request payment"}));
        QCOMPARE(declined.texts[1], QString("Could not unlock wallet."));
        QCOMPARE(page->findChild<QLineEdit*>("reqLabel")->text(), QString("rent"));
        QCOMPARE(w.walletModel->getRecentRequestsTableModel()->rowCount(), 0);

        qttest::ModalAnswers given;
        given.then<AskPassphraseDialog>([](AskPassphraseDialog* dlg) {
            dlg->findChild<QLineEdit*>("passEdit1")->setText("old one");
            dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        request->click();
        QVERIFY(given.done());
        QCOMPARE(w.walletModel->getRecentRequestsTableModel()->rowCount(), 1);
        QCOMPARE(w.walletModel->getRecentRequestsTableModel()->entry(0).recipient.label, QString("rent"));
        QCOMPARE(int(wallet->status), int(Status::Locked));
        for (QDialog* dlg : page->findChildren<QDialog*>())
            dlg->close();
    }

    // Each message action opens a dialog of its own on its tab, over the wallet's model, deleted when closed.
    void messageActionsOpenTheirTab()
    {
        Window w(*this);
        QVERIFY(w.add());
        const struct {
            const char* action;
            int nTab;
        } cases[] = {{"Sign &message...", 0}, {"&Verify message...", 1}};
        for (const auto& c : cases) {
            w.action(c.action)->trigger();
            const QList<SignVerifyMessageDialog*> dialogs = w.gui->findChildren<SignVerifyMessageDialog*>();
            QCOMPARE(dialogs.size(), 1);
            SignVerifyMessageDialog* dlg = dialogs.front();
            QVERIFY(dlg->isVisible());
            QCOMPARE(dlg->findChild<QTabWidget*>("tabWidget")->currentIndex(), c.nTab);
            QPointer<SignVerifyMessageDialog> guard(dlg);
            dlg->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY2(guard.isNull(), c.action);
        }
    }

    // The backup asks for a file; a copy that cannot be written is a modal error naming the path, a written one
    // a passing notice, a cancelled dialog nothing.
    void backup()
    {
        Window w(*this);
        w.wallet->strUnwritablePrefix = "/proc/";
        QVERIFY(w.add());
        QAction* backupAction = w.action("&Backup Wallet...");
        const auto chooseFile = [](const QString& path) {
            return [path](QFileDialog* dlg) {
                QCOMPARE(dlg->nameFilters(), QStringList{"Wallet Data (*.dat)"});
                dlg->selectFile(path);
                static_cast<QDialog*>(dlg)->accept(); // protected in QFileDialog
            };
        };

        qttest::ModalAnswers failed;
        failed.then<QFileDialog>(chooseFile("/proc/corvane-backup.dat")).box(QMessageBox::Ok);
        backupAction->trigger();
        QVERIFY(failed.done());
        QCOMPARE(failed.titles, (QStringList{"Backup Wallet", "Corvane - Backup Failed"}));
        QCOMPARE(failed.texts[1], QString("There was an error trying to save the wallet data to "
                                          "/proc/corvane-backup.dat."));
        QCOMPARE(failed.icons[1], int(QMessageBox::Critical));

        const QString strGood = QDir::temp().filePath("corvane-backup.dat");
        qttest::ModalAnswers written;
        written.then<QFileDialog>(chooseFile(strGood)).closeAny();
        backupAction->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(written.titles, QStringList{"Backup Wallet"}); // a notice, no box

        qttest::ModalAnswers cancelled;
        cancelled.then<QFileDialog>([](QFileDialog* dlg) { dlg->reject(); });
        backupAction->trigger();
        QCOMPARE(w.wallet->vBackups,
                 (std::vector<std::string>{"/proc/corvane-backup.dat", strGood.toLocal8Bit().toStdString()}));
    }

    // Encrypt opens the dialog in its encrypt mode; turned down, the wallet stays plain and the action unchecked.
    void encryptActionOpensEncryptMode()
    {
        Window w(*this);
        QVERIFY(w.add());
        qttest::ModalAnswers answers;
        answers.then<AskPassphraseDialog>([](AskPassphraseDialog* dlg) { dlg->reject(); });
        w.action("&Encrypt Wallet...")->trigger();
        QCOMPARE(answers.titles, QStringList{"Encrypt wallet"});
        QVERIFY(!w.action("&Encrypt Wallet...")->isChecked());
        QCOMPARE(int(w.wallet->status), int(Status::Unencrypted));
    }

    // On a locked wallet unlock opens the dialog in its unlock mode; once unlocked, the indicator and the actions
    // follow, unlock does nothing more, and lock locks it again.
    void unlockAndLock()
    {
        Window w(*this, Status::Locked);
        QVERIFY(w.add());
        QAction* unlock = w.action("&Unlock Wallet...");
        QAction* lock = w.action("&Lock Wallet");
        QVERIFY(unlock->isVisible() && unlock->isEnabled());
        QVERIFY(!lock->isVisible());
        QVERIFY(w.action("&Change Passphrase...")->isEnabled());
        QVERIFY(!w.action("&Encrypt Wallet...")->isEnabled());

        bool fStakingBoxShown = false, fStakingBoxTicked = true;
        qttest::ModalAnswers answers;
        answers.then<AskPassphraseDialog>([&](AskPassphraseDialog* dlg) {
            const QCheckBox* staking = dlg->findChild<QCheckBox*>("stakingCheckBox");
            fStakingBoxShown = staking->isVisible();
            fStakingBoxTicked = staking->isChecked();
            dlg->findChild<QLineEdit*>("passEdit1")->setText("old one");
            dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        unlock->trigger();
        QCOMPARE(answers.titles, QStringList{"Unlock wallet"});
        QVERIFY(fStakingBoxShown);
        QVERIFY(!fStakingBoxTicked);
        QCOMPARE(int(w.wallet->status), int(Status::Unlocked));
        QCoreApplication::processEvents(); // the key store's notification
        QVERIFY(!unlock->isVisible());
        QVERIFY(lock->isVisible());
        QCOMPARE(w.gui->findChild<QLabel*>("labelEncryptionIcon")->toolTip(),
                 QString("Wallet is <b>encrypted</b> and currently <b>unlocked</b>"));

        qttest::ModalAnswers none;
        none.closeAny();
        w.frame()->unlockWallet();
        QCoreApplication::processEvents();
        QCOMPARE(none.titles, QStringList());

        lock->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(int(w.wallet->status), int(Status::Locked));
        QVERIFY(unlock->isVisible());
        QVERIFY(!lock->isVisible());
    }

    // An operation that needs the keys of a locked wallet asks for them in the unlock mode.
    void requiredUnlockAsksInUnlockMode()
    {
        Window w(*this, Status::Locked);
        QVERIFY(w.add());
        qttest::ModalAnswers answers;
        answers.then<AskPassphraseDialog>([](AskPassphraseDialog* dlg) { dlg->reject(); });
        WalletModel::UnlockContext ctx = w.walletModel->requestUnlock();
        QCOMPARE(answers.titles, QStringList{"Unlock wallet"});
        QVERIFY(!ctx.isValid());
    }

    // The window's out-of-sync state, reported before the wallet was added, reaches the new view.
    void outOfSyncStateReachesLaterView()
    {
        Window w(*this);
        const int64_t nNow = GetTime();
        qttest::OnCoreThreadAndDeliver([&] { w.node.fireBlockTip(false, Tip(10, nNow - 2 * 60 * 60)); });
        QVERIFY(w.add());
        QVERIFY(w.frame()->currentWalletView()->outOfSyncWarningShown());
        const QPushButton* warning = w.frame()->currentWalletView()->findChild<QPushButton*>("labelWalletStatus");
        QVERIFY(warning && !warning->isHidden());

        qttest::OnCoreThreadAndDeliver([&] { w.node.fireBlockTip(false, Tip(11, nNow)); });
        QVERIFY(!w.frame()->currentWalletView()->outOfSyncWarningShown());
        QVERIFY(warning->isHidden());
    }

    // A new transaction's rows raise one notice, for the first row, and none while the node catches up.
    void newRowsRaiseOneNotice()
    {
        Window w(*this);
        QVERIFY(w.add());
        WalletView* view = w.frame()->currentWalletView();
        QSignalSpy spy(view, &WalletView::incomingTransaction);
        const auto receive = [&](int nSeed) {
            const uint256 hash = qttest::AddTx(*w.wallet,
                                               qttest::MakeWalletTx(nSeed, qttest::TxKind::Normal, {MINE_NONE},
                                                                    {{2 * qttest::COIN_C, MINE_SPENDABLE, "addrA"},
                                                                     {qttest::COIN_C, MINE_SPENDABLE, "addrB"}},
                                                                    0, 3 * qttest::COIN_C),
                                               1);
            qttest::OnCoreThreadAndDeliver([&] { w.wallet->transactionChanged.fire(hash, interfaces::TxChange::New); });
        };
        w.node.fInitialBlockDownload = true;
        receive(1);
        QCOMPARE(spy.count(), 0);
        w.node.fInitialBlockDownload = false;
        receive(2);
        QCOMPARE(w.walletModel->getTransactionTableModel()->rowCount(), 4);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(2).value<CAmount>(), 2 * qttest::COIN_C);
        QCOMPARE(spy.at(0).at(3).toString(), QString("Received with"));
        QCOMPARE(spy.at(0).at(4).toString(), QString("addrA"));
    }
};

CORVANE_QT_TEST(WalletFrameTests)

#include "walletframe_tests.moc"
