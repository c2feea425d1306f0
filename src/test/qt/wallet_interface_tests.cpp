// The GUI's door into a wallet over a real (file-less) wallet: its state, that its reads never wait on a lock a
// core thread holds, and its transaction notification.
#include "interfaces/handler.h"
#include "interfaces/wallet.h"
#include "node/validation.h"
#include "test/qt/qttest_registry.h"
#include "util/sync.h"
#include "wallet/wallet.h"

#include <QTest>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Holds a lock on a thread of its own, as a core thread connecting a block holds cs_main, until released.
class CLockHolder
{
public:
    explicit CLockHolder(CCriticalSection& cs)
        : m_thread([this, &cs] {
              LOCK(cs);
              std::unique_lock<std::mutex> lock(m_mutex);
              m_fHeld = true;
              m_cv.notify_all();
              m_cv.wait(lock, [this] { return m_fRelease; });
          })
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_fHeld; });
    }
    ~CLockHolder()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_fRelease = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_fHeld = false;
    bool m_fRelease = false;
    std::thread m_thread;
};

} // namespace

class WalletInterfaceTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plainWalletState()
    {
        CWallet wallet;
        std::unique_ptr<interfaces::Wallet> iface = interfaces::MakeWallet(wallet);
        QCOMPARE(int(iface->getEncryptionStatus()), int(interfaces::EncryptionStatus::Unencrypted));
        QVERIFY(!iface->hdEnabled());
        WalletTxNoticeCheck(*iface);
    }

    void stakeWeightNeverWaits()
    {
        CWallet wallet;
        std::unique_ptr<interfaces::Wallet> iface = interfaces::MakeWallet(wallet);
        uint64_t nWeight = 123;
        {
            CLockHolder holder(cs_main);
            QVERIFY(!iface->tryGetStakeWeight(nWeight));
            QCOMPARE(nWeight, uint64_t(123));
        }
        {
            CLockHolder holder(wallet.cs_walletData);
            QVERIFY(!iface->tryGetStakeWeight(nWeight));
            QCOMPARE(nWeight, uint64_t(123));
            // The HD state falls back to the last reading instead of waiting.
            QVERIFY(!iface->hdEnabled());
        }
        QVERIFY(iface->tryGetStakeWeight(nWeight));
        QCOMPARE(nWeight, uint64_t(0)); // nothing above the reserve balance
    }

    void transactionChangedUntilHandlerGoes()
    {
        CWallet wallet;
        std::unique_ptr<interfaces::Wallet> iface = interfaces::MakeWallet(wallet);
        uint256 hashSeen;
        int nStatus = -1;
        int nCalls = 0;
        std::unique_ptr<interfaces::Handler> handler =
            iface->handleTransactionChanged([&](const uint256& hash, interfaces::TxChange status) {
                hashSeen = hash;
                nStatus = int(status);
                ++nCalls;
            });
        const uint256 hash = uint256S("0x0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20");
        wallet.NotifyWalletTxChanged(&wallet, hash, CHANGE_DELETED);
        QCOMPARE(nCalls, 1);
        QCOMPARE(hashSeen, hash);
        QCOMPARE(nStatus, int(interfaces::TxChange::Deleted));
        handler.reset();
        wallet.NotifyWalletTxChanged(&wallet, hash, CHANGE_NEW);
        QCOMPARE(nCalls, 1);
    }

private:
    // A transaction the wallet does not hold has no notice.
    static void WalletTxNoticeCheck(interfaces::Wallet& iface)
    {
        interfaces::WalletTxNotice notice;
        notice.strLabel = "untouched";
        QVERIFY(!iface.tryGetTxNotice(uint256(), notice));
        QCOMPARE(notice.strLabel, std::string("untouched"));
    }
};

CORVANE_QT_TEST(WalletInterfaceTests)

#include "wallet_interface_tests.moc"
