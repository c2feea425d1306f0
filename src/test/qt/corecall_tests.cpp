// Work handed from the GUI thread to the core thread: CoreCall runs it on the target's thread, hands back its
// result or exception, and keeps the GUI thread's event loop going meanwhile; without a usable target it runs in
// the caller. The wallet model's slow operations (payment preparation and commit, encryption, unlocking, a
// passphrase change, a backup) run so on the worker it is given, each while a GUI timer still fires.
#include "qt/util/corecall.h"

#include "key/dstencode.h"
#include "qt/models/addresstablemodel.h"
#include "qt/models/walletmodel.h"
#include "qt/models/walletmodeltransaction.h"
#include "test/qt/fakewallet.h"
#include "test/qt/netconfig.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/regtestkeys.h"

#include <QObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

const CAmount COIN_ = 100000000;

// Holds the work that reaches it until the GUI thread opens it; notes the thread the work ran on. A test whose GUI
// thread does not process events while it waits sees the gate time out.
class Gate
{
public:
    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        pThread = QThread::currentThread();
        fTimedOut = !opened.wait_for(lock, std::chrono::seconds(10), [this] { return fOpen; });
    }
    void close()
    {
        std::lock_guard<std::mutex> lock(mutex);
        fOpen = false;
    }
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            fOpen = true;
        }
        opened.notify_all();
    }
    // Opened from a GUI timer that fires only while the caller's event loop runs.
    void openFromEventLoop()
    {
        QTimer::singleShot(1, [this] { open(); });
    }
    QThread* thread()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return pThread;
    }
    bool timedOut()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return fTimedOut;
    }

private:
    std::mutex mutex;
    std::condition_variable opened;
    bool fOpen = false;
    bool fTimedOut = false;
    QThread* pThread = nullptr;
};

// A fake wallet whose slow operations each pass the gate first.
class GatedWallet : public qttest::FakeWallet
{
public:
    explicit GatedWallet(Gate& gateIn) : gate(gateIn) {}

    bool encryptWallet(const SecureString& s) override { return gate.pass(), FakeWallet::encryptWallet(s); }
    bool unlock(const SecureString& s, bool f) override { return gate.pass(), FakeWallet::unlock(s, f); }
    bool changePassphrase(const SecureString& o, const SecureString& n) override
    {
        return gate.pass(), FakeWallet::changePassphrase(o, n);
    }
    bool backupWallet(const std::string& s) override { return gate.pass(), FakeWallet::backupWallet(s); }
    bool createTransaction(const std::vector<interfaces::CRecipient>& v, const interfaces::CCoinControl* c,
                           interfaces::PendingWalletTx& p, CAmount& nFee, int& nPos, std::string& r) override
    {
        gate.pass();
        return FakeWallet::createTransaction(v, c, p, nFee, nPos, r);
    }
    bool commitTransaction(interfaces::PendingWalletTx& p) override
    {
        gate.pass();
        return FakeWallet::commitTransaction(p);
    }
    interfaces::WalletBalances getBalances() override { return gate.pass(), FakeWallet::getBalances(); }
    std::map<std::string, std::vector<interfaces::WalletCoin>> listCoins() override
    {
        return gate.pass(), FakeWallet::listCoins();
    }
    CAmount getAvailableBalance(const interfaces::CCoinControl& c) override
    {
        return gate.pass(), FakeWallet::getAvailableBalance(c);
    }
    bool transactionCanBeAbandoned(const uint256& h) override
    {
        return gate.pass(), FakeWallet::transactionCanBeAbandoned(h);
    }
    bool abandonTransaction(const uint256& h) override { return gate.pass(), FakeWallet::abandonTransaction(h); }
    bool setAddressBook(const std::string& a, const std::string& l, const std::string& p) override
    {
        return gate.pass(), FakeWallet::setAddressBook(a, l, p);
    }

private:
    Gate& gate;
};

// A thread with an event loop and an object living on it, as the application's core thread and its executor.
struct WorkerThread {
    QThread thread;
    QObject* worker = new QObject;
    WorkerThread()
    {
        worker->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
        thread.start();
    }
    ~WorkerThread()
    {
        thread.quit();
        thread.wait();
    }
};

// A wallet model over a gated fake wallet with 10 CORV, a creation fee of 10,000 and a fee ceiling of 1 CORV, its
// worker on a thread of its own; wallet is the test's view of the fake, which the model owns.
struct GatedFixture {
    Gate gate;
    WorkerThread core;
    qttest::FakeWallet* wallet = nullptr;
    std::unique_ptr<WalletModel> model;
    GatedFixture()
    {
        auto fake = std::make_unique<GatedWallet>(gate);
        wallet = fake.get();
        wallet->balances.nBalance = 10 * COIN_;
        wallet->nCreateFee = 10000;
        wallet->nMaxTxFee = COIN_;
        model = std::make_unique<WalletModel>(nullptr, std::move(fake), nullptr);
        model->setWorker(core.worker);
    }
};

} // namespace

class CoreCallTests : public QObject
{
    Q_OBJECT

    qttest::RegtestKeys m_keys;

private Q_SLOTS:
    // What coinsSent carries, for its spy.
    void initTestCase()
    {
        qRegisterMetaType<interfaces::Wallet*>();
        qRegisterMetaType<SendCoinsRecipient>();
    }

    // The work runs on the target's thread while the caller's timers fire, and its result or exception comes back;
    // with no target, a target of the caller's thread or one whose thread has stopped, it runs in the caller.
    void runsOnTheTargetsThread()
    {
        WorkerThread core;
        Gate gate;
        gate.openFromEventLoop();
        const int nAnswer = CoreCall::run(core.worker, [&] {
            gate.pass();
            return 42;
        });
        QCOMPARE(nAnswer, 42);
        QCOMPARE(gate.thread(), &core.thread);
        QVERIFY(!gate.timedOut());

        QVERIFY_EXCEPTION_THROWN(CoreCall::run(core.worker, [] { throw std::runtime_error("refused"); }),
                                 std::runtime_error);

        QObject local;
        QThread stopped;
        QObject* onStopped = new QObject;
        onStopped->moveToThread(&stopped);
        for (QObject* target : {static_cast<QObject*>(nullptr), &local, onStopped}) {
            QThread* ran = nullptr;
            CoreCall::run(target, [&] { ran = QThread::currentThread(); });
            QCOMPARE(ran, QThread::currentThread());
        }
        delete onStopped;
    }

    // Each slow operation of the wallet model reaches the wallet on the worker's thread, with the GUI thread's
    // event loop running until it is done, and answers as the wallet did.
    void walletModelOperationsRunOnTheWorker()
    {
        const QString payee = qttest::NetConfig("regtest", false).address(0x11);
        const struct {
            const char* name;
            std::function<bool(WalletModel&, qttest::FakeWallet&)> run;
        } cases[] = {
            {"encrypt", [](WalletModel& m, qttest::FakeWallet&) { return m.setWalletEncrypted(true, "secret"); }},
            {"unlock",
             [](WalletModel& m, qttest::FakeWallet& w) {
                 w.status = interfaces::EncryptionStatus::Locked;
                 w.strPassphrase = "secret";
                 return m.setWalletLocked(false, "secret") && w.status == interfaces::EncryptionStatus::Unlocked;
             }},
            {"change passphrase",
             [](WalletModel& m, qttest::FakeWallet& w) {
                 w.status = interfaces::EncryptionStatus::Unlocked;
                 w.strPassphrase = "old";
                 return m.changePassphrase("old", "new") && w.strPassphrase == "new";
             }},
            {"backup",
             [](WalletModel& m, qttest::FakeWallet& w) {
                 return m.backupWallet("/tmp/backup.dat") && w.vBackups == std::vector<std::string>{"/tmp/backup.dat"};
             }},
            {"balances", [](WalletModel& m, qttest::FakeWallet&) { return m.getBalances().nBalance == 10 * COIN_; }},
            {"available balance",
             [](WalletModel& m, qttest::FakeWallet& w) {
                 w.nAvailableBalance = 3 * COIN_;
                 const interfaces::CCoinControl coinControl;
                 return m.getBalance(&coinControl) == 3 * COIN_;
             }},
            {"coin list",
             [](WalletModel& m, qttest::FakeWallet& w) {
                 w.mapCoins["addr"].push_back(interfaces::WalletCoin());
                 std::map<QString, std::vector<interfaces::WalletCoin>> mapCoins;
                 m.listCoins(mapCoins);
                 return mapCoins["addr"].size() == 1;
             }},
            {"abandon",
             [](WalletModel& m, qttest::FakeWallet& w) {
                 const uint256 hash = uint256S("ab");
                 w.setAbandonable.insert(hash);
                 return m.abandonTransaction(hash) && w.setAbandoned.count(hash) == 1;
             }},
            {"address book",
             [payee](WalletModel& m, qttest::FakeWallet& w) {
                 return m.getAddressTableModel()->addRow(AddressTableModel::Send, "shop", payee) == payee &&
                        w.mapAddressBook.count(payee.toStdString()) == 1;
             }},
            {"prepare",
             [payee](WalletModel& m, qttest::FakeWallet& w) {
                 WalletModelTransaction transaction({SendCoinsRecipient(payee, "", COIN_, "")});
                 return m.prepareTransaction(transaction, nullptr).status == WalletModel::SendOk &&
                        transaction.getTransactionFee() == w.nCreateFee && w.vCreateCalls.size() == 1;
             }},
        };
        for (const auto& c : cases) {
            GatedFixture f;
            f.gate.openFromEventLoop();
            QVERIFY2(c.run(*f.model, *f.wallet), c.name);
            QVERIFY2(f.gate.thread() == &f.core.thread, c.name);
            QVERIFY2(!f.gate.timedOut(), c.name);
        }
    }

    // A payment prepared and committed through a worker: both steps pass the gate on the worker's thread, and the
    // commit announces the recipient and records it in the address book as without one.
    void paymentThroughTheWorker()
    {
        const QString payee = qttest::NetConfig("regtest", false).address(0x22);
        GatedFixture f;
        Gate& gate = f.gate;
        WalletModel& model = *f.model;
        qttest::FakeWallet& wallet = *f.wallet;

        WalletModelTransaction transaction({SendCoinsRecipient(payee, "shop", COIN_, "thanks")});
        gate.openFromEventLoop();
        QCOMPARE(int(model.prepareTransaction(transaction, nullptr).status), int(WalletModel::SendOk));
        QSignalSpy sent(&model, &WalletModel::coinsSent);
        gate.close();
        gate.openFromEventLoop();
        QCOMPARE(int(model.sendCoins(transaction).status), int(WalletModel::SendOk));
        QCOMPARE(gate.thread(), &f.core.thread);
        QVERIFY(!gate.timedOut());
        QCOMPARE(wallet.vCommitted.size(), size_t(1));
        QCOMPARE(sent.count(), 1);
        QCOMPARE(wallet.vAddressBookWrites, std::vector<std::string>{"shop send"});
    }

    // The address book's notifications that arrive while a write is on the worker wait until the caller is done
    // with it: a dialog writing a label and then an address still sees the row it edits; they are applied at the
    // next turn of the event loop, in order.
    void addressBookNotificationsWaitForTheWrite()
    {
        const QString payee = qttest::NetConfig("regtest", false).address(0x33);
        GatedFixture f;
        AddressTableModel& table = *f.model->getAddressTableModel();
        const int nRows = table.rowCount();
        f.gate.openFromEventLoop();
        QCOMPARE(table.addRow(AddressTableModel::Send, "shop", payee), payee);
        QCOMPARE(table.rowCount(), nRows);
        QCoreApplication::processEvents();
        QCOMPARE(table.rowCount(), nRows + 1);

        const QModelIndex label = table.index(table.lookupAddress(payee), AddressTableModel::LabelColumn);
        f.gate.close();
        f.gate.openFromEventLoop();
        QVERIFY(table.setData(label, "market", Qt::EditRole));
        QCOMPARE(label.data().toString(), QString("shop"));
        QCoreApplication::processEvents();
        QCOMPARE(label.data().toString(), QString("market"));
        QVERIFY(!f.gate.timedOut());
    }
};

CORVANE_QT_TEST(CoreCallTests)

#include "corecall_tests.moc"
