// The GUI's door into a real (file-less) wallet for coin control and the address book: locked outputs listed under
// the address that first received their coins (through every level of change), watch-only and foreign-funded change
// kept apart, which transactions may be abandoned, and the address book read and written by address text.
#include "consensus/chainparams.h"
#include "interfaces/wallet.h"
#include "key/dstencode.h"
#include "node/validation.h"
#include "primitives/key.h"
#include "primitives/transaction.h"
#include "script/standard.h"
#include "test/qt/qttest_registry.h"
#include "test/qt/regtestkeys.h"
#include "util/sync.h"
#include "wallet/wallet.h"

#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

// The genesis block as the active chain's tip while it lives: the wallet's coin listing needs a tip to judge finality.
class CGenesisTip
{
public:
    CGenesisTip() : m_hash(Params().GenesisBlock().GetHash()), m_index(Params().GenesisBlock())
    {
        m_index.pBlockHash = &m_hash;
        LOCK(cs_main);
        chainActive.SetTip(&m_index);
    }
    ~CGenesisTip()
    {
        LOCK(cs_main);
        chainActive.SetTip(nullptr);
    }
    CGenesisTip(const CGenesisTip&) = delete;
    CGenesisTip& operator=(const CGenesisTip&) = delete;

private:
    const uint256 m_hash;
    CBlockIndex m_index;
};

// A key of the wallet, its address text and its script.
struct OwnKey {
    CKeyID id;
    std::string strAddress;
    CScript script;
};

OwnKey AddKey(CWallet& wallet)
{
    CKey key;
    key.MakeNewKey(true);
    wallet.AddKeyPubKey(key, key.GetPubKey());
    OwnKey own;
    own.id = key.GetPubKey().GetID();
    own.strAddress = EncodeDestination(CTxDestination(own.id));
    own.script = GetScriptForDestination(own.id);
    return own;
}

// An unconfirmed transaction outside the memory pool: its first input spends prevout, its one output pays script.
uint256 Pay(CWallet& wallet, const COutPoint& prevout, const CScript& script)
{
    CMutableTransaction mtx;
    mtx.vin.resize(1);
    mtx.vin[0].prevout = prevout;
    mtx.vout.resize(1);
    mtx.vout[0].nValue = ONE_COIN;
    mtx.vout[0].scriptPubKey = script;
    const CTransaction tx(mtx);
    if (!wallet.AddToWallet(CWalletTx(&wallet, tx))) return uint256();
    return tx.GetHash();
}

COutPoint Foreign(unsigned char n) { return COutPoint(uint256S(std::string(64, char('0' + n))), 0); }

} // namespace

class WalletCoinsInterfaceTests : public QObject
{
    Q_OBJECT

    qttest::RegtestKeys m_keys;

private Q_SLOTS:
    void lockedCoinsByOrigin()
    {
        CGenesisTip tip;
        CWallet wallet;
        std::unique_ptr<interfaces::Wallet> iface = interfaces::MakeWallet(wallet);
        const OwnKey a = AddKey(wallet), change1 = AddKey(wallet), change2 = AddKey(wallet), lone = AddKey(wallet);
        wallet.SetAddressBook(a.id, "a", "receive"); // in the book: not change
        const uint256 tx1 = Pay(wallet, Foreign(1), a.script);
        const uint256 tx2 = Pay(wallet, COutPoint(tx1, 0), change1.script);
        const uint256 tx3 = Pay(wallet, COutPoint(tx2, 0), change2.script);
        // Change funded by an output that is not ours stays under its own address.
        const uint256 tx4 = Pay(wallet, Foreign(2), lone.script);
        CKey watched;
        watched.MakeNewKey(true);
        const CScript watchScript = GetScriptForDestination(watched.GetPubKey().GetID());
        QVERIFY(wallet.AddWatchOnly(watchScript));
        const uint256 tx5 = Pay(wallet, Foreign(3), watchScript);
        for (const uint256& hash : {tx1, tx2, tx3, tx4, tx5})
            QVERIFY(!hash.IsNull());

        // Unconfirmed outside the pool: nothing is available until locked.
        QVERIFY(iface->listCoins().empty());
        for (const uint256& hash : {tx3, tx4, tx5})
            iface->lockCoin(COutPoint(hash, 0));
        iface->lockCoin(COutPoint(tx4, 5)); // no such output
        QVERIFY(iface->isLockedCoin(COutPoint(tx3, 0)));
        QCOMPARE(iface->listLockedCoins().size(), size_t(4));

        const std::map<std::string, std::vector<interfaces::WalletCoin>> coins = iface->listCoins();
        QCOMPARE(coins.size(), size_t(2));
        QCOMPARE(coins.at(a.strAddress).size(), size_t(1));
        const interfaces::WalletCoin& coin = coins.at(a.strAddress)[0];
        QCOMPARE(coin.outpoint, COutPoint(tx3, 0));
        QCOMPARE(coin.txout.scriptPubKey, change2.script);
        QCOMPARE(coin.nDepth, 0);
        QVERIFY(coin.fSpendable && coin.fSolvable);
        QCOMPARE(coins.at(lone.strAddress)[0].outpoint, COutPoint(tx4, 0));

        iface->unlockCoin(COutPoint(tx3, 0));
        QVERIFY(!iface->isLockedCoin(COutPoint(tx3, 0)));
        QVERIFY(!iface->listCoins().count(a.strAddress));

        // Looked up by outpoint, in the order given; unknown transactions are skipped.
        const std::vector<interfaces::WalletCoin> found =
            iface->getCoins({COutPoint(tx4, 0), Foreign(9), COutPoint(tx1, 0)});
        QCOMPARE(found.size(), size_t(2));
        QCOMPARE(found[0].outpoint, COutPoint(tx4, 0));
        QCOMPARE(found[1].txout.nValue, ONE_COIN);
        QVERIFY(iface->isSpent(COutPoint(tx1, 0))); // by tx2, unconfirmed but not abandoned
        QVERIFY(!iface->isSpent(COutPoint(tx4, 0)));
    }

    void abandoning()
    {
        CWallet wallet;
        std::unique_ptr<interfaces::Wallet> iface = interfaces::MakeWallet(wallet);
        const OwnKey a = AddKey(wallet);
        const uint256 tx = Pay(wallet, Foreign(1), a.script);
        const uint256 child = Pay(wallet, COutPoint(tx, 0), a.script);
        QVERIFY(!iface->transactionCanBeAbandoned(Foreign(7).hash));
        QVERIFY(iface->transactionCanBeAbandoned(tx));
        QVERIFY(iface->abandonTransaction(tx));
        QVERIFY(!iface->transactionCanBeAbandoned(tx));
        QVERIFY(!iface->transactionCanBeAbandoned(child)); // abandoned with its parent
        QVERIFY(!iface->isSpent(COutPoint(tx, 0)));
    }

    void addressBookByText()
    {
        CWallet wallet;
        std::unique_ptr<interfaces::Wallet> iface = interfaces::MakeWallet(wallet);
        const OwnKey mine = AddKey(wallet);
        const std::string strOther =
            EncodeDestination(CTxDestination(CKeyID(uint160(std::vector<unsigned char>(20, 7)))));
        QVERIFY(!iface->setAddressBook("nonsense", "x", "send"));
        iface->setAddressBook(strOther, "shop", "send");
        iface->setAddressBook(mine.strAddress, "", "");
        CAddressBookData data;
        QVERIFY(wallet.GetAddressBookEntry(mine.id, data));

        const std::vector<interfaces::AddressBookRow> rows = iface->getAddressBook();
        QCOMPARE(rows.size(), size_t(2));
        for (const interfaces::AddressBookRow& row : rows) {
            QCOMPARE(row.fIsMine, row.strAddress == mine.strAddress);
            QCOMPARE(row.strPurpose, std::string(row.fIsMine ? "unknown" : "send"));
        }
        std::string strLabel, strPurpose;
        QVERIFY(iface->getAddressBookEntry(strOther, &strLabel, &strPurpose));
        QCOMPARE(strLabel, std::string("shop"));
        QVERIFY(!iface->getAddressBookEntry("nonsense", nullptr, nullptr));

        CPubKey key;
        QVERIFY(iface->getKeyFromPool(key));
        QVERIFY(wallet.HaveKey(key.GetID()));

        iface->delAddressBook(strOther);
        QVERIFY(!iface->getAddressBookEntry(strOther, nullptr, nullptr));
        QVERIFY(!iface->eraseDestData("nonsense", "rr1"));
        QCOMPARE(iface->getAddressBook().size(), size_t(1));
    }
};

CORVANE_QT_TEST(WalletCoinsInterfaceTests)

#include "wallet_coins_interface_tests.moc"
