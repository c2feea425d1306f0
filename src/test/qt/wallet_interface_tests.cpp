// The GUI's door into a wallet over a real (file-less) wallet: its state, that its reads never wait on a lock a
// core thread holds, the passphrase operations with the staking-only flag, and its notifications.
#include "interfaces/handler.h"
#include "interfaces/wallet.h"
#include "key/dstencode.h"
#include "node/validation.h"
#include "primitives/hash.h"
#include "primitives/key.h"
#include "script/standard.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/regtestkeys.h"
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

    qttest::RegtestKeys m_keys; // for the keys of the encrypted wallet

private Q_SLOTS:
    void cleanup() { fWalletUnlockStakingOnly = false; }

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

    // The balance poll never waits, and reads only when something may have moved the balances.
    void balancePollNeverWaits()
    {
        CWallet wallet;
        std::unique_ptr<interfaces::Wallet> iface = interfaces::MakeWallet(wallet);
        interfaces::WalletBalances balances;
        balances.nBalance = 123;
        int nNumBlocks = 5;
        for (CCriticalSection* cs : {&cs_main, &wallet.cs_walletData}) {
            CLockHolder holder(*cs);
            QVERIFY(!iface->tryGetBalances(balances, nNumBlocks, true));
            QCOMPARE(nNumBlocks, 5);
            QCOMPARE(balances.nBalance, CAmount(123));
        }
        QVERIFY(iface->tryGetBalances(balances, nNumBlocks, false));
        QCOMPARE(nNumBlocks, -1); // this binary's chain is empty
        QCOMPARE(balances.nBalance, CAmount(0));
        QVERIFY(!iface->tryGetBalances(balances, nNumBlocks, false));
        QVERIFY(iface->tryGetBalances(balances, nNumBlocks, true));
    }

    // A message signed with a wallet key recovers to that key over the magic-text hash; a key the wallet lacks, or
    // one it keeps locked, signs nothing.
    void signMessage()
    {
        CWallet wallet;
        CKey key, other;
        key.MakeNewKey(true);
        other.MakeNewKey(true);
        QVERIFY(wallet.AddKeyPubKey(key, key.GetPubKey()));
        std::unique_ptr<interfaces::Wallet> iface = interfaces::MakeWallet(wallet);
        using Result = interfaces::Wallet::SignMessageResult;

        std::vector<unsigned char> vchSig;
        QCOMPARE(int(iface->signMessage(key.GetPubKey().GetID(), "hello", vchSig)), int(Result::OK));
        CHashWriter ss(SERIALIZE_HASH, 0);
        ss << std::string("SabreLon Signed Message:\n") << std::string("hello");
        CPubKey recovered;
        QVERIFY(recovered.RecoverCompact(ss.GetHash(), vchSig));
        QCOMPARE(recovered, key.GetPubKey());

        QCOMPARE(int(iface->signMessage(other.GetPubKey().GetID(), "hello", vchSig)), int(Result::NoKey));
        QVERIFY(iface->encryptWallet(SecureString("pass")));
        QCOMPARE(int(iface->signMessage(key.GetPubKey().GetID(), "hello", vchSig)), int(Result::NoKey));
    }

    // The key and ownership queries of coin control, and the fee settings the send page writes back: a watched
    // script is the wallet's but not spendable, and the written globals are what the wallet reports.
    void keyOwnershipAndFeeSettings()
    {
        CWallet wallet;
        CKey key, other;
        key.MakeNewKey(false);
        other.MakeNewKey(true);
        QVERIFY(wallet.AddKeyPubKey(key, key.GetPubKey()));
        QVERIFY(wallet.AddWatchOnly(GetScriptForDestination(other.GetPubKey().GetID())));
        std::unique_ptr<interfaces::Wallet> iface = interfaces::MakeWallet(wallet);

        CPubKey pubkey;
        QVERIFY(iface->getPubKey(key.GetPubKey().GetID(), pubkey));
        QCOMPARE(pubkey.size(), 65u);
        QVERIFY(!iface->getPubKey(other.GetPubKey().GetID(), pubkey));
        QVERIFY(iface->isSpendable(CTxDestination(key.GetPubKey().GetID())));
        QVERIFY(!iface->isSpendable(CTxDestination(other.GetPubKey().GetID())));

        QCOMPARE(iface->getRequiredFee(1000), CWallet::GetRequiredFee(1000));
        QVERIFY(iface->getMinFee(226) > 0);
        const unsigned int nTargetBefore = iface->getTxConfirmTarget();
        const CFeeRate payTxFeeBefore = iface->getPayTxFee();
        iface->setTxConfirmTarget(25);
        iface->setPayTxFee(CFeeRate(20000));
        QCOMPARE(nTxConfirmTarget, 25u);
        QCOMPARE(payTxFee.GetFeePerK(), CAmount(20000));
        iface->setTxConfirmTarget(nTargetBefore);
        iface->setPayTxFee(payTxFeeBefore);
    }

    // Encrypting, locking, unlocking fully or for staking only, and changing the passphrase, each announced.
    void passphraseOperations()
    {
        CWallet wallet;
        CKey key;
        key.MakeNewKey(true);
        QVERIFY(wallet.AddKeyPubKey(key, key.GetPubKey()));
        std::unique_ptr<interfaces::Wallet> iface = interfaces::MakeWallet(wallet);
        int nNotices = 0;
        std::unique_ptr<interfaces::Handler> handler = iface->handleStatusChanged([&] { ++nNotices; });
        const auto status = [&] { return int(iface->getEncryptionStatus()); };
        const SecureString pass("correct horse"), other("battery staple");

        // A plain wallet is neither locked nor unlocked, and a refused unlock leaves the flag alone.
        QVERIFY(!iface->lock());
        QVERIFY(!wallet.IsCrypted());
        QVERIFY(!iface->unlock(pass, true));
        QVERIFY(!iface->isUnlockStakingOnly());
        QCOMPARE(nNotices, 0);

        QVERIFY(iface->encryptWallet(pass));
        QCOMPARE(status(), int(interfaces::EncryptionStatus::Locked));
        QVERIFY(nNotices > 0);
        QVERIFY(!iface->encryptWallet(other));

        nNotices = 0;
        QVERIFY(!iface->unlock(other, true));
        QVERIFY(!iface->isUnlockStakingOnly());
        QVERIFY(iface->unlock(pass, true));
        QCOMPARE(status(), int(interfaces::EncryptionStatus::UnlockedForStakingOnly));
        QVERIFY(fWalletUnlockStakingOnly);
        QVERIFY(iface->lock());
        QCOMPARE(status(), int(interfaces::EncryptionStatus::Locked));
        QCOMPARE(nNotices, 2);
        QVERIFY(iface->unlock(pass, false));
        QCOMPARE(status(), int(interfaces::EncryptionStatus::Unlocked));
        QVERIFY(!fWalletUnlockStakingOnly);

        // A change locks first, whatever its outcome.
        QVERIFY(!iface->changePassphrase(other, pass));
        QCOMPARE(status(), int(interfaces::EncryptionStatus::Locked));
        QVERIFY(iface->changePassphrase(pass, other));
        QCOMPARE(status(), int(interfaces::EncryptionStatus::Locked));
        QVERIFY(!iface->unlock(pass, false));
        QVERIFY(iface->unlock(other, false));

        // A wallet without a file has nothing to back up.
        QVERIFY(!iface->backupWallet("/tmp/corvane-backup-never-written.dat"));
    }

    // The address book's, the watch-only state's and the progress notifications, as the GUI receives them.
    void walletNotifications()
    {
        CWallet wallet;
        std::unique_ptr<interfaces::Wallet> iface = interfaces::MakeWallet(wallet);
        std::string strAddress, strLabel, strPurpose;
        bool fIsMine = true;
        int nStatus = -1;
        std::unique_ptr<interfaces::Handler> book =
            iface->handleAddressBookChanged([&](const std::string& address, const std::string& label, bool isMine,
                                                const std::string& purpose, interfaces::TxChange status) {
                strAddress = address;
                strLabel = label;
                fIsMine = isMine;
                strPurpose = purpose;
                nStatus = int(status);
            });
        const CTxDestination dest = CKeyID(uint160(std::vector<unsigned char>(20, 0x42)));
        wallet.SetAddressBook(dest, "shop", "send"); // false: without a file nothing is written
        QCOMPARE(strAddress, EncodeDestination(dest));
        QCOMPARE(strLabel, std::string("shop"));
        QVERIFY(!fIsMine);
        QCOMPARE(strPurpose, std::string("send"));
        QCOMPARE(nStatus, int(interfaces::TxChange::New));

        std::vector<bool> vWatchOnly;
        std::unique_ptr<interfaces::Handler> watch =
            iface->handleWatchOnlyChanged([&](bool fHave) { vWatchOnly.push_back(fHave); });
        const CScript script = GetScriptForDestination(dest);
        QVERIFY(!iface->haveWatchOnly());
        QVERIFY(wallet.AddWatchOnly(script));
        QVERIFY(iface->haveWatchOnly());
        QVERIFY(wallet.RemoveWatchOnly(script));
        QCOMPARE(vWatchOnly, (std::vector<bool>{true, false}));

        std::vector<int> vProgress;
        std::unique_ptr<interfaces::Handler> progress =
            iface->handleShowProgress([&](const std::string&, int n) { vProgress.push_back(n); });
        wallet.NotifyWalletProgress("Rescanning...", 0);
        progress.reset();
        wallet.NotifyWalletProgress("Rescanning...", 100);
        QCOMPARE(vProgress, std::vector<int>{0});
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
